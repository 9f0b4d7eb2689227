#include "QZip.h"

#include "BackgroundWork.h"
#include "MemoryLimit.h"
#include "UEarlyOpen.h"
#include "ULocations.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "ZipArchive.h"

#include <algorithm>
#include <exception>
#include <new>

namespace QZip
{

std::vector<std::string> ProjectMemberFiles()
{
    return {"vm_ProjView.vm2", "vm_NoteView.vm2", "vm_NoteHdr.vm2",  "vm_NoteIndx.vm2", "vm_NoteDocs.vm2",
            "vm_NoteWebs.vm2", "vm_NoteLocs.vm2", "vm_NoteEmls.vm2", "vm_Controls.vm2", "vm_Reports.vm2"};
}

void DefineProjectFiles(TProjectDefn& definition, const TStandardLocations& locations, bool keepBackups)
{
    definition.Define(locations.Projects(), locations.WorkArea(), locations.BackArea(), locations.Template(),
                      locations.Transfer(), locations.VLibrary(), kFilter, kDefaultExt, ProjectMemberFiles(),
                      keepBackups);
}

} // namespace QZip

using namespace QZip;

namespace
{

// The extension of the path's name with its dot ("" when it has none).
std::string ExtractFileExt(const std::string& path)
{
    return path.substr(TPathFileExt::ChangeFileExt(path, "").size());
}

// A path the default extension makes a project file, which alone has a ".~" and a new archive.
bool HasExtension(const std::string& path, const std::string& defaultExt)
{
    return UtlStr::SameText(ExtractFileExt(path), "." + defaultExt);
}

// The packed members in the order of the files to add; empty when one of them is missing.
std::vector<Zip::TPackedEntry> PackedInOrder(std::vector<Zip::TPackedEntry>& packed,
                                             const std::vector<std::string>& files)
{
    std::vector<Zip::TPackedEntry> ordered;
    for (const std::string& file : files) {
        const std::string name = FileNameOfPath(file);
        auto entry = std::find_if(packed.begin(), packed.end(),
                                  [&](const Zip::TPackedEntry& e) { return UtlStr::SameText(e.Name, name); });
        if (entry == packed.end())
            return {};
        ordered.push_back(std::move(*entry));
    }
    return ordered;
}

TModalResult Show(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TMessageRequest request;
    request.Text = text;
    request.Type = type;
    request.Buttons = buttons;
    return Gateway().Message(request);
}

// Shows the hint (when given) and clears the status line when the work the hint tells of ends,
// however it ends: a hint left standing would tell of work that is over.
class TStatusHintScope
{
public:
    explicit TStatusHintScope(const char* hint = nullptr)
    {
        if (hint)
            Gateway().StatusHint(hint);
    }
    ~TStatusHintScope() { Gateway().StatusHint(""); }
    TStatusHintScope(const TStatusHintScope&) = delete;
    TStatusHintScope& operator=(const TStatusHintScope&) = delete;
};

} // namespace

void TProjectDefn::Define(const std::string& dialogFolder, const std::string& workFolder,
                          const std::string& backupFolder, const std::string& templateFolder,
                          const std::string& transferFolder, const std::string& libraryFolder,
                          const std::string& filter, const std::string& defaultExt,
                          const std::vector<std::string>& memberFiles, bool keepBackups)
{
    DialogFolder = dialogFolder;
    WorkFolder = workFolder;
    BackupFolder = backupFolder;
    TemplateFolder = templateFolder;
    TransferFolder = transferFolder;
    LibraryFolder = libraryFolder;
    Filter = filter;
    DefaultExt = defaultExt;
    MemberFiles = memberFiles;
    KeepBackups = keepBackups;
}

void TProjectModule::XceedZip1Status(int percent)
{
    if (!ProgressBar)
        return;
    TProgressState state;
    state.Visible = true;
    state.Position = SecondPass ? 50 + percent / 2 : percent / 2;
    Gateway().Progress(state);
    if (percent == 100)
        SecondPass = true;
}

void TProjectModule::ResetProgress()
{
    if (ProgressBar) {
        TProgressState state;
        state.Visible = true;
        state.Position = 0;
        Gateway().Progress(state);
    }
    SecondPass = false;
}

TProjectManager::TProjectManager(TProjectDefn& definition, const TStandardLocations* locations,
                                 TReporter reporter, TFileSystem& files)
    : FDefn(definition), FLocations(locations), FReporter(std::move(reporter)), FFiles(files),
      FLoadLimit(DefaultLoadLimit())
{
    for (TFileDialogRequest* dialog : {&FModule.OpenDialog, &FModule.SaveDialog}) {
        dialog->InitialDir = FDefn.DialogFolder;
        dialog->Filter = FDefn.Filter;
        dialog->DefaultExt = FDefn.DefaultExt;
    }
    FModule.OpenDialog.Kind = fdOpen;
    FModule.OpenDialog.FileMustExist = true;
    FModule.SaveDialog.Kind = fdSave;
}

void TProjectManager::Report(const std::string& routine, const std::string& message, uint8_t category)
{
    if (FReporter)
        FReporter(kUnit, routine, message, category);
}

void TProjectManager::CallHook(const TProjectHook& hook, const std::string& name)
{
    if (!hook)
        return;
    try {
        hook(*this);
    } catch (const std::exception& e) {
        Report("FProject." + name, e.what(), kMenuCategory);
    }
}

void TProjectManager::SetFileName(const std::string& name)
{
    FFileName = TPathFileExt::ChangeFileExt(name, "." + FDefn.DefaultExt);
    FModule.OpenDialog.FileName = name;
    FModule.SaveDialog.FileName = name;
}

void TProjectManager::RestoreFileName(const std::string& path)
{
    SetFileName(path);
    FFileName = path;
}

std::string TProjectManager::GetFileTitle() const
{
    return TPathFileExt::ChangeFileExt(FileNameOfPath(FFileName), "");
}

std::string TProjectManager::GetTitle()
{
    if (!TablesReady())
        return "";
    std::string title = GetFileTitle();
    return title.empty() ? kUntitled : title;
}

bool TProjectManager::WorkFileExists(const std::string& member)
{
    return std::find(FMembersRead.begin(), FMembersRead.end(), member) != FMembersRead.end() ||
           FFiles.Exists(JoinPath(FDefn.WorkFolder, member));
}

bool TProjectManager::AnyWorkFileExists()
{
    if (FDefn.MemberFiles.empty())
        return true;
    for (const auto& member : FDefn.MemberFiles)
        if (WorkFileExists(member))
            return true;
    return false;
}

bool TProjectManager::AllWorkFilesExist()
{
    for (const auto& member : FDefn.MemberFiles)
        if (!WorkFileExists(member))
            return false;
    return true;
}

bool TProjectManager::CriticalFiles()
{
    for (const auto& member : FDefn.MemberFiles) {
        if (!WorkFileExists(member))
            Report(kCriticalFiles, kMissing + JoinPath(FDefn.WorkFolder, member), kMissingCategory);
    }
    return true;
}

void TProjectManager::DeleteWorkFiles()
{
    if (FDefn.StoreRunning)
        return;
    FMembersRead.clear();
    for (const auto& member : FDefn.MemberFiles) {
        const std::string path = JoinPath(FDefn.WorkFolder, member);
        if (FFiles.Exists(path))
            FFiles.Delete(path);
    }
}

uint64_t TProjectManager::DefaultLoadLimit()
{
    const int64_t memory = MemoryLimit();
    return memory > 0 ? static_cast<uint64_t>(memory) / 4 : UINT64_MAX;
}

bool TProjectManager::ReadsAsArchive(const std::string& path)
{
    const std::string extension = UtlStr::UpperCase(ExtractFileExt(path));
    return extension != ".VTF" && extension != ".VDF" && extension != ".VZF";
}

std::string TProjectManager::TemporaryBackupPath(const std::string& path)
{
    return TPathFileExt::ChangeFileExt(path, kBackupExt);
}

std::string TProjectManager::NewArchivePath(const std::string& path)
{
    return path + kNewArchiveSuffix;
}

bool TProjectManager::RecoveryExists(TFileSystem& files, const TProjectDefn& definition,
                                     const std::string& path)
{
    return HasExtension(path, definition.DefaultExt) && !files.Exists(path) &&
           (files.Exists(NewArchivePath(path)) || files.Exists(TemporaryBackupPath(path)));
}

std::string TProjectManager::BackupPath(const std::string& path, int generation) const
{
    return JoinPath(FDefn.BackupFolder, kCopyPrefix[generation - 1] + FileNameOfPath(path));
}

std::string TProjectManager::ProjectsFolder() const
{
    return FLocations ? FLocations->Projects() : FDefn.DialogFolder;
}

void TProjectManager::PointSaveDialogAtProjects()
{
    // The project keeps its path: only the next Save As proposes the Projects folder.
    FModule.SaveDialog.InitialDir = ProjectsFolder();
    FModule.SaveDialog.FileName = FileNameOfPath(FFileName);
}

bool TProjectManager::NewProject()
{
    if (FDefn.StoreRunning)
        return false;
    DeleteWorkFiles();
    CleanUpOpenViews();
    MakeNewTablesReady();
    SetFileName("");
    ReviseMainMenu();
    return true;
}

void TProjectManager::MakeNewTablesReady()
{
    FPendingLoad.reset();
    FMembersRead.clear();
    if (FTables)
        FTables->LoadTables();
    if (!TablesReady())
        Report(kMakeNewTablesReady, kTablesNotActive);
    ReviseMainMenu();
}

bool TProjectManager::OpenProjectDialog()
{
    if (FDefn.StoreRunning)
        return false;
    DeleteWorkFiles();
    CleanUpOpenViews();
    bool result = false;
    TFileDialogResult chosen;
    if (Gateway().FileDialog(FModule.OpenDialog, chosen) && !chosen.Files.empty()) {
        const std::string file = chosen.Files.front();
        TLoadOutcome outcome = TLoadOutcome::Failed;
        {
            TBusyCursor busy;
            if (FTables)
                FTables->SetName(TPathFileExt::ChangeFileExt(FileNameOfPath(file), ""));
            outcome = LoadProject(file);
        }
        // A refused project was told about already.
        if (outcome == TLoadOutcome::Failed || !CriticalFiles())
            Show(kUnableToOpen, mtWarning, mbOK);
        else
            result = outcome == TLoadOutcome::Loaded;
    }
    ReviseMainMenu();
    return result;
}

bool TProjectManager::OpenProjectFile(const std::string& path)
{
    if (FDefn.StoreRunning)
        return false;
    const TLoadOutcome outcome = LoadProject(path);
    if (outcome == TLoadOutcome::Loaded && CriticalFiles())
        return true;
    if (outcome == TLoadOutcome::Failed)
        Show(kUnableToOpen, mtWarning, mbOK);
    return false;
}

TProjectManager::TLoadOutcome TProjectManager::LoadProject(const std::string& path)
{
    const std::string previousName = FFileName;
    try {
        if (!LoadByExtension(path))
            return FArchiveRefused ? TLoadOutcome::Refused : TLoadOutcome::Failed;
        const bool fromMembers = AnyWorkFileExists();
        SetFileName(path);
        MakeTablesReadyIfAnyExist();
        if (TablesReady())
            return TLoadOutcome::Loaded;
        // Tables that did not all load are never kept: the project could not be stored, and
        // nothing of it may stay behind under its name. Member files were reported as
        // compromised already; a container that did not fill every table was not.
        DeleteWorkFiles();
        RestoreFileName(previousName);
        return fromMembers ? TLoadOutcome::Refused : TLoadOutcome::Failed;
    } catch (const std::bad_alloc&) {
        // The tables free what they had loaded on the way out; the member files go too, so
        // that nothing of this project is taken for another one's.
        FPendingLoad.reset();
        FMembersRead.clear();
        DeleteWorkFiles();
        RestoreFileName(previousName);
        Report(kOpenProject, kOutOfMemory + path);
        Show(kTooLargeToLoad, mtWarning, mbOK);
        return TLoadOutcome::Failed;
    }
}

bool TProjectManager::LoadByExtension(const std::string& path)
{
    FArchiveRefused = false;
    const std::string extension = UtlStr::UpperCase(ExtractFileExt(path));
    if (extension == ".VTF" || extension == ".VDF") {
        // Member files of another project must not replace the container's tables afterwards.
        DeleteWorkFiles();
        return FTables && FTables->LoadContainer(path, extension == ".VDF");
    }
    if (extension == ".VZF")
        return false;
    RemoveStaleCopies(path);
    if (!UnzipProject(RecoverMissingProject(path)))
        return false;
    // An archive that lacks any of the member files is not a whole project: the tables it lacks
    // would come up empty and a store would write them so over what the project held.
    if (!AllWorkFilesExist()) {
        FPendingLoad.reset();
        FMembersRead.clear();
        CriticalFiles();
        Report(kMakeTablesReadyIfAnyExist, kFailedToOpen);
        DeleteWorkFiles();
        return false;
    }
    return true;
}

void TProjectManager::RemoveStaleCopies(const std::string& path)
{
    // A copy is written under its ".part" name and renamed when whole; one left under that name
    // was cut off, and the file it was copied from is still there.
    if (!HasExtension(path, FDefn.DefaultExt))
        return;
    for (const std::string& copy :
         {TFileSystem::PartPath(path), TFileSystem::PartPath(TemporaryBackupPath(path))})
        if (FFiles.Exists(copy))
            FFiles.Delete(copy);
}

std::string TProjectManager::RecoverMissingProject(const std::string& path)
{
    // Only a project file has a ".~" and a new archive of its own: a store writes nothing else.
    if (!HasExtension(path, FDefn.DefaultExt) || FFiles.Exists(path))
        return path;
    // A store cut off before its new archive replaced the path. The new archive is the newer:
    // once complete, it is what the user saved last; a ".~" is the version saved before it.
    const std::string fresh = NewArchivePath(path);
    for (const std::string& candidate : {fresh, TemporaryBackupPath(path)}) {
        if (!FFiles.Exists(candidate))
            continue;
        if (!Zip::IsComplete(FFiles, candidate, FDefn.MemberFiles)) {
            Report(kOpenProject, candidate + kIncompleteLog);
            continue;
        }
        std::string source = candidate;
        if (FFiles.Rename(candidate, path)) {
            FFiles.SyncFolder(TPathFileExt::ExtractFilePathNoSlash(path));
            source = path;
        }
        Report(kOpenProject, path + kRecoveredLog + candidate);
        Show(kRecoveredHead + path + (candidate == fresh ? kRecoveredNewTail : kRecoveredTail), mtWarning,
             mbOK);
        return source;
    }
    return path;
}

bool TProjectManager::UnzipProject(const std::string& path)
{
    int code = kCodeNotExtracted;
    FPendingLoad.reset();
    FMembersRead.clear();
    FArchiveRefused = false;
    std::string why;
    if (FFiles.FolderExists(FDefn.WorkFolder)) {
        // The project named at start-up may have been read while the window was built; only
        // the program's own tables can take what it read.
        TEarlyOpen* early = EarlyOpen();
        if (early && dynamic_cast<TMemClientSet*>(FTables) &&
            early->Serves(path, FLoadLimit, FDefn.MemberFiles))
            code = TakeEarlyOpen(*early, why);
        else
            code = ExtractProject(path, why);
    }
    FModule.ResetProgress();
    if (!why.empty())
        Report(kUnzipProject, path + kRefusedLog + why);
    if (code == Zip::ZIP_TOO_LARGE) {
        Show(kTooLargeToLoad, mtWarning, mbOK);
    } else if (code == Zip::ZIP_DISK_FULL) {
        Show(kNoRoomToOpen, mtWarning, mbOK);
    } else if (code == Zip::ZIP_UNSAFE_ENTRY || code == Zip::ZIP_CORRUPT_ENTRY) {
        // Entries that are damaged or forged: nothing of the archive was loaded or lost.
        Show(kArchiveCompromisedHead + path + kArchiveCompromisedTail + why + kArchiveCompromisedEnd,
             mtWarning, mbOK);
        FArchiveRefused = true;
    }
    return code == 0;
}

int TProjectManager::ExtractProject(const std::string& path, std::string& why)
{
    int code = kCodeNotExtracted;
    const TStatusHintScope hint(kOpeningProject);
    Zip::TExtractOptions options;
    options.Progress = [this](int percent) { FModule.XceedZip1Status(percent); };
    options.MaxBytes = FLoadLimit;
    options.Skipped = [this](const std::string& name) { Report(kUnzipProject, kSkippedEntry + name); };
    options.Refused = [&why](const std::string& reason) { why = reason; };
    // The tables read each member while it is extracted, instead of reading the files back;
    // then no member file is written: nothing reads them before a store, which writes them
    // all anew, and the open deletes them again anyway.
    if (FTables)
        FPendingLoad = FTables->NewMemberLoader();
    std::vector<std::string> extracted;
    if (FPendingLoad) {
        options.WriteFiles = false;
        options.Extracted = &extracted;
        options.Pool = FPendingLoad->Pool();
        options.Consume = [this](const std::string& member, uint64_t size, const Zip::TMemberSource& read) {
            FPendingLoad->Load(member, size, read);
        };
    }
    try {
        code = Zip::Extract(FFiles, path, FDefn.WorkFolder, FDefn.MemberFiles, options);
    } catch (...) {
        FPendingLoad.reset();
        FModule.ResetProgress();
        throw;
    }
    if (code != 0)
        FPendingLoad.reset();
    else if (FPendingLoad)
        FMembersRead = std::move(extracted);
    return code;
}

int TProjectManager::TakeEarlyOpen(TEarlyOpen& early, std::string& why)
{
    const TStatusHintScope hint(kOpeningProject);
    // As an extraction does: member files of an earlier project must never be mistaken for
    // this one's.
    bool cleared = true;
    for (const auto& member : FDefn.MemberFiles) {
        const std::string path = JoinPath(FDefn.WorkFolder, member);
        if (FFiles.Exists(path) && !FFiles.Delete(path))
            cleared = false;
    }
    TEarlyOpen::TResult result = early.Take();
    if (!cleared)
        return Zip::ZIP_CANNOT_WRITE;
    for (const std::string& name : result.Skipped)
        Report(kUnzipProject, kSkippedEntry + name);
    if (result.Error) {
        FModule.ResetProgress();
        std::rethrow_exception(result.Error);
    }
    why = result.Refused;
    if (result.Code == 0) {
        FPendingLoad = std::move(result.Loaded);
        FMembersRead = std::move(result.Extracted);
    }
    return result.Code;
}

void TProjectManager::MakeTablesReadyIfAnyExist()
{
    // Tables read while their member files were extracted are taken as they are; any other
    // call reads the member files.
    std::unique_ptr<TMemberLoader> loaded = std::move(FPendingLoad);
    // Members read in memory are at hand only for the tables that read them.
    if (!loaded)
        FMembersRead.clear();
    if (AnyWorkFileExists() && FTables) {
        if (loaded)
            FTables->LoadTablesFrom(*loaded);
        else
            FTables->LoadTables();
        loaded.reset();
        if (!FTables->TablesReady()) {
            Show(kCompromised, mtWarning, mbOK);
            Report(kMakeTablesReadyIfAnyExist, kFailedToOpen);
        }
    }
    if (FDefn.ReviseMainMenu) {
        try {
            FDefn.ReviseMainMenu(*this);
        } catch (const std::exception& e) {
            Report(kReviseMainMenu, e.what(), kMenuCategory);
        }
    }
}

bool TProjectManager::StoreByExtension(const std::string& path)
{
    if (FDefn.StoreRunning)
        return false;
    // The store shows its own hint while it runs.
    const TStatusHintScope hint;
    // Tables that do not hold the project's objects completely are never stored: the file keeps
    // what was stored last, and the project stays open and modified.
    std::string failure;
    if (FModelWriter && !FModelWriter(failure)) {
        Report(kSaveProject, failure);
        Show(failure, mtError, mbOK);
        return false;
    }
    return ZipToQPK(path);
}

bool TProjectManager::ZipToQPK(const std::string& path)
{
    if (FDefn.StoreRunning)
        return false;
    const std::string temporary = TemporaryBackupPath(path);
    const std::string fresh = NewArchivePath(path);
    bool failed = false;
    bool zipAttempted = false;
    int code = 0;
    TStoreScope scope(*this);
    TStoreOutcome outcome;

    // Tables that are not all ready (a member that could not be read) are never stored: the
    // file they came from still holds what memory lacks.
    if (!TablesReady()) {
        failed = true;
    } else {
        Gateway().StatusHint(kStoringProject);
        scope.Hinted = true;
        outcome = StoreInBackground(path, temporary, fresh);
        if (!outcome.Saved) {
            failed = true;
        } else {
            zipAttempted = true;
            code = outcome.Code;
            if (!outcome.ZipError.empty())
                Report(kZipAdd, outcome.ZipError);
        }
        if (zipAttempted && code != 0) {
            failed = true;
            std::string text;
            switch (code) {
            case kCodeNothingToZip:
                text = kNothingToZip;
                break;
            case kCodeDiskFull:
                text = kDiskFull;
                break;
            case kCodeMissingLibrary:
                text = kMissingDll;
                break;
            case kCodeSystemException:
                text = kSystemException;
                break;
            default:
                text = kFailedOnCodeLog + std::to_string(code);
            }
            Report(kZipToQPK, text);
            if (code == kCodeNothingToZip || code == kCodeBusy)
                Show(kZipException + std::to_string(code) + kZipExceptionTail, mtWarning, 0);
            else
                Show(kSaveTo + path + kFailedOnCode + std::to_string(code), mtError, 0);
        } else if (zipAttempted) {
            failed = !outcome.Placed;
        }
    }

    if (failed)
        RecoverFailedStore(path, temporary, fresh, zipAttempted);

    // The backups were rotated behind the store; a step that failed is told now.
    if (outcome.BackupNotMoved) {
        const TBackupMove& move = *outcome.BackupNotMoved;
        Report(kZipToQPK, kFailedToRotate + move.From);
        Show(kBackupsNotRotated + move.From + " -> " + move.To, mtWarning, mbOK);
    }
    return code == 0 && FFiles.Exists(path) && !failed;
}

TProjectManager::TStoreScope::TStoreScope(TProjectManager& manager) : FManager(manager)
{
    FManager.FDefn.StoreRunning = true;
}

TProjectManager::TStoreScope::~TStoreScope()
{
    FManager.FDefn.StoreRunning = false;
    FManager.FModule.ResetProgress();
    // The hint said the store was running; the gauge at 0 and an empty status line say it ended.
    if (Hinted)
        Gateway().StatusHint("");
}

TProjectManager::TStoreOutcome TProjectManager::StoreInBackground(const std::string& path,
                                                                  const std::string& temporary,
                                                                  const std::string& fresh)
{
    // Everything the work needs of the user-interface thread is taken before it starts.
    const std::string comment = kCommentPrefix + UtlStr::UpperCase(GetTitle());
    std::vector<std::string> files;
    for (auto member = FDefn.MemberFiles.rbegin(); member != FDefn.MemberFiles.rend(); ++member)
        files.push_back(JoinPath(FDefn.WorkFolder, *member));

    TStoreOutcome outcome;
    TBackgroundWork work([this](int percent) { FModule.XceedZip1Status(percent); });
    work.Start([&] {
        // The gauge's two passes: the tables written and deflated, then the archive, whose
        // building and writing each take half of the second pass. Each pass ends with one 100.
        int tablesPercent = 0;
        const Zip::TProgress tablesProgress = [&](int percent) {
            tablesPercent = percent;
            work.Report(percent);
        };
        bool built = false;
        const Zip::TProgress archiveProgress = [&](int percent) {
            work.Report(built ? 50 + percent / 2 : percent / 2);
            built = built || percent == 100;
        };
        std::vector<Zip::TPackedEntry> packed;
        outcome.Saved = FTables->SavePackedTables(packed, tablesProgress);
        if (!outcome.Saved)
            return;
        if (tablesPercent != 100)
            work.Report(100);
        // The new archive is complete on the disk before the previous file is touched, so the
        // path is without a project only between two renames in one folder.
        try {
            // Members deflated while the tables wrote them go in as they are; without them the
            // member files are read back and deflated.
            std::vector<Zip::TPackedEntry> entries = PackedInOrder(packed, files);
            outcome.Code = entries.empty() ? Zip::Build(FFiles, fresh, files, archiveProgress)
                                           : Zip::BuildPacked(FFiles, fresh, entries, archiveProgress);
        } catch (const std::exception& e) {
            outcome.ZipError = e.what();
            outcome.Code = kCodeSystemException;
        }
        // Moving the files and flushing the folder wait for the disk too.
        bool setAside = false;
        if (outcome.Code == 0)
            outcome.Placed = PlaceNewArchive(path, temporary, fresh, setAside);
        // The previous file's ".~" becomes the first backup, or goes; moving it to a backup
        // folder on another disk copies it, which may take as long as the store.
        if (outcome.Placed) {
            // The previous file, which becomes the backup, carries the comment. Its ".~" is its
            // only name now: rewriting its end in place cannot touch the project's file, and
            // nothing of the archive is written again. Nothing reads the comment, so a failure
            // to set it does not fail the store.
            if (FDefn.KeepBackups && setAside)
                Zip::SetComment(FFiles, temporary, comment);
            if (FDefn.KeepBackups)
                outcome.BackupNotMoved = RotateBackups(path, temporary);
            else if (FFiles.Exists(temporary))
                FFiles.Delete(temporary);
        }
    });
    Gateway().WaitForWork(work);
    work.Finish();
    return outcome;
}

bool TProjectManager::PlaceNewArchive(const std::string& path, const std::string& temporary,
                                      const std::string& fresh, bool& setAside)
{
    setAside = false;
    // The previous file takes its ".~" name beside the one it has, and keeps that one until the
    // new archive is renamed over it: the path never goes without a project. A ".~" beside a
    // project file is left from an earlier store and makes room; one without a project file is
    // the only copy of the previous project and stays as it is.
    bool aside = false;
    if (FFiles.Exists(path)) {
        if (FFiles.Exists(temporary))
            FFiles.Delete(temporary);
        // A file system without hard links gets a copy, flushed before the path changes.
        aside =
            !FFiles.Exists(temporary) && (FFiles.Link(path, temporary) || FFiles.CopyWhole(path, temporary));
        if (!aside) {
            Report(kZipToQPK, kFailedToMove);
            return false;
        }
    }
    if (!FFiles.Rename(fresh, path)) {
        Report(kZipToQPK, kFailedToPlace + fresh);
        // The path still holds the previous file: its second name goes again.
        if (aside)
            FFiles.Delete(temporary);
        return false;
    }
    // The rename reaches the disk before the ".~" may go: after a crash the folder holds the
    // previous project or the new one at the path.
    const std::string folder = TPathFileExt::ExtractFilePathNoSlash(path);
    if (!FFiles.SyncFolder(folder))
        Report(kZipToQPK, kFolderNotFlushed + folder);
    setAside = aside;
    return true;
}

void TProjectManager::RecoverFailedStore(const std::string& path, const std::string& temporary,
                                         const std::string& fresh, bool zipAttempted)
{
    if (FFiles.Exists(fresh) && zipAttempted) {
        FFiles.Delete(fresh);
        Report(kZipToQPK, path + kSaveAborted);
    }
    std::string text;
    if (FFiles.Exists(temporary) && !FFiles.Exists(path) && FFiles.Rename(temporary, path)) {
        Report(kZipToQPK, temporary + kRestoredLog);
        text = kRestored;
    } else if (FFiles.Exists(path)) {
        Report(kZipToQPK, path + kPreservedLog);
        text = kPreserved;
    } else if (!FStoreOrigin.empty() && FStoreOrigin != path && FFiles.Exists(FStoreOrigin)) {
        // A store under a new name touches nothing of the file the project came from.
        Report(kZipToQPK, FStoreOrigin + kPreservedLog);
        text = kPreserved;
    } else {
        Report(kZipToQPK, path + kLostLog);
        text = kLost;
    }
    ShowCommitFailure(text);
}

void TProjectManager::ShowCommitFailure(const std::string& text)
{
    Show(kCommitFailed + text + kTerminate, mtError, mbOK);
}

std::optional<TProjectManager::TBackupMove> TProjectManager::RotateBackups(const std::string& path,
                                                                           const std::string& temporary)
{
    // Each step makes room for the next; a step that fails stops the chain, so no generation is
    // overwritten by the one before it. The backup folder may lie on another file system, where
    // a move copies and deletes.
    const std::string copy1 = BackupPath(path, 1), copy2 = BackupPath(path, 2), copy3 = BackupPath(path, 3);
    if (FFiles.Exists(copy3))
        FFiles.Delete(copy3); // a leftover is replaced by the move below
    const std::pair<const std::string*, const std::string*> moves[] = {
        {&copy2, &copy3}, {&copy1, &copy2}, {&temporary, &copy1}};
    for (const auto& [from, to] : moves) {
        if (!FFiles.Exists(*from))
            continue;
        if (!FFiles.Move(*from, *to))
            return TBackupMove{*from, *to};
    }
    FFiles.SyncFolder(FDefn.BackupFolder);
    return std::nullopt;
}

bool TProjectManager::CloseProject()
{
    if (FDefn.StoreRunning)
        return false;
    CleanUpOpenViews();
    bool closing = true;
    if (IsModified()) {
        // Asked also when the tables are not ready: the store then fails and says so, and the
        // project stays open rather than losing its changes unnoticed.
        switch (AskSaveChanges()) {
        case mrYes:
            closing = SaveProject();
            break;
        case mrNo:
            break;
        default:
            closing = false;
        }
    }
    if (closing) {
        CloseViewsOfSet();
        DeleteWorkFiles();
        FSaved = true;
    }
    ReviseMainMenu();
    return closing;
}

TModalResult TProjectManager::AskSaveChanges()
{
    std::string title = GetTitle();
    if (title.empty()) // tables not ready: still name the project
        title = IsNamed() ? GetFileTitle() : kUntitled;
    return Show(kSaveChangesTo + title + "?", mtConfirmation, mbYesNoCancel);
}

bool TProjectManager::SaveProject()
{
    if (FDefn.StoreRunning)
        return false;
    if (FFiles.Exists(FFileName) && FFiles.IsReadOnly(FFileName)) {
        Show(kCannotResave, mtWarning, mbAbort);
        PointSaveDialogAtProjects();
        return false;
    }
    CleanUpOpenViews();
    bool result = false;
    if (!TablesReady()) {
        // Nothing can be written: say so instead of reporting a save that did not happen.
        Report(kSaveProject, kTablesNotActive);
        ShowCommitFailure(FFiles.Exists(FFileName) ? kPreserved : kLost);
    } else if (!IsNamed() || !IsModified() || !FFiles.Exists(FFileName)) {
        result = SaveProjectAs();
    } else {
        result = StoreByExtension(FFileName);
    }
    FSaved = result;
    ReviseMainMenu();
    AfterProjectSaved();
    return result;
}

bool TProjectManager::StoreToCurrentPath()
{
    if (FDefn.StoreRunning)
        return false;
    bool result = StoreByExtension(FFileName);
    FSaved = result;
    return result;
}

bool TProjectManager::SaveProjectAs()
{
    if (FDefn.StoreRunning)
        return false;
    CleanUpOpenViews();
    TFileDialogResult chosen;
    if (!Gateway().FileDialog(FModule.SaveDialog, chosen))
        return false;
    const std::string file = chosen.Files.empty() ? std::string() : chosen.Files.front();
    if (file.empty()) {
        Gateway().StatusHint(kNoFileSpecified);
        return false;
    }
    // The question is for the file as it is written: the name given with the project's extension.
    const std::string target = TPathFileExt::ChangeFileExt(file, "." + FDefn.DefaultExt);
    bool store = true;
    if (FFiles.Exists(target))
        store = ConfirmReplace(target);
    bool result = false;
    if (store) {
        // The project takes the new name only once it is stored there: a failed store leaves it
        // with the name and the file it had.
        const std::string previous = FFileName;
        const bool named = IsNamed();
        SetFileName(file);
        FStoreOrigin = named ? previous : std::string();
        result = StoreByExtension(FFileName);
        FStoreOrigin.clear();
        if (!result)
            RestoreFileName(previous);
    }
    CallHook(FDefn.BuildViewsMenu, "BuildViewsMenu");
    ReviseMainMenu();
    FSaved = result;
    return result;
}

bool TProjectManager::ConfirmReplace(const std::string& path)
{
    if (FFiles.IsReadOnly(path)) {
        Show(kCannotResave, mtWarning, mbAbort);
        PointSaveDialogAtProjects();
        return false;
    }
    return Show(kReplace + TPathFileExt::ChangeFileExt(FileNameOfPath(path), "") + "?", mtConfirmation,
                mbYesNo) == mrYes;
}

bool TProjectManager::SaveAsTemplate()
{
    if (FDefn.StoreRunning)
        return false;
    FModule.OpenDialog.InitialDir = FDefn.TemplateFolder;
    FModule.SaveDialog.InitialDir = FDefn.TemplateFolder;
    bool result = SaveProjectAs();
    FModule.OpenDialog.InitialDir = FDefn.DialogFolder;
    FModule.SaveDialog.InitialDir = FDefn.DialogFolder;
    return result;
}
