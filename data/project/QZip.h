#pragma once
// The project file: a zip archive (".QPK") of the ten member files of a project. The manager
// moves one project between that archive and its tables: it extracts the archive into the work
// folder and loads the tables; it saves the tables into member files, zips them into a new
// archive beside the project file (".new") and, once that is complete on disk, gives the
// previous file its ".~" name as well and renames the new one over the path, keeping up to three
// backups. The path holds the previous project until the new one replaces it in one step; an
// open of a project file that is missing (the first store of a new project cut off, or a store
// of an earlier version cut off between its renames) takes back the newest complete file its
// store left. It also carries the project's path, its modified flag, its file dialogs and the
// prompts of new, open, save, save as and close.
//
// Everything a person sees goes through the gateway (Gateway.h); every file operation through a
// TFileSystem. Runs on the user-interface thread only, except the long part of a store (saving
// the tables, deflating and writing the archive), which runs on a thread of its own while the
// gateway waits for it (TGateway::WaitForWork) and shows its progress.

#include "FileSystem.h"
#include "Gateway.h"
#include "UProjectTables.h"
#include "UExceptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TStandardLocations;
class TProjectManager;
class TEarlyOpen;

namespace QZip
{

inline constexpr const char* kUnit = "QZip";
inline constexpr uint8_t kStorageCategory = ecStorage;
inline constexpr uint8_t kMenuCategory = ecSystem;
inline constexpr uint8_t kMissingCategory = ecWarning;

inline constexpr const char* kFilter = "Project Files (*.QPK)|*.QPK";
inline constexpr const char* kDefaultExt = "QPK";
inline constexpr const char* kBackupExt = ".~";
// Appended to the project's path for the new archive while it is being written.
inline constexpr const char* kNewArchiveSuffix = ".new";
inline constexpr const char* kCopyPrefix[3] = {"Copy 1 of ", "Copy 2 of ", "Copy 3 of "};
inline constexpr const char* kCommentPrefix = "Zipped project: ";
inline constexpr const char* kUntitled = "Untitled";

// Status hints.
inline constexpr const char* kOpeningProject = "Opening Project...";
inline constexpr const char* kStoringProject = "Storing Project...";
inline constexpr const char* kNoFileSpecified = "No file specified!";

// Messages.
inline constexpr const char* kUnableToOpen = "Unable to open selected project!";
inline constexpr const char* kCompromised =
    "This project file has been compromised.\r\nProject data has been lost.";
inline constexpr const char* kCannotResave = "This project cannot be re-saved to this location.";
inline constexpr const char* kSaveChangesTo = "Save changes to ";
inline constexpr const char* kReplace = "Replace ";
inline constexpr const char* kZipException = "A zip exception ";
inline constexpr const char* kZipExceptionTail = " has been noted.\r\nPlease try your save operation again.";
inline constexpr const char* kSaveTo = "Save to ";
inline constexpr const char* kFailedOnCode = "\r\nfailed on error code ";
inline constexpr const char* kCommitFailed = "This save operation has failed to commit to disk.\r\n\r\n";
inline constexpr const char* kTerminate = "\r\nPlease terminate this application.";
inline constexpr const char* kRestored = "The last project file has been restored.";
inline constexpr const char* kPreserved = "The last project file has been preserved.";
inline constexpr const char* kLost = "The project file has been lost.";
inline constexpr const char* kTooLargeToLoad = "This project is too large to be loaded on this computer.";
inline constexpr const char* kNoRoomToOpen = "There is not enough free disk space to open this project.";
inline constexpr const char* kRecoveredHead = "The project file ";
inline constexpr const char* kRecoveredTail =
    " was missing: its last save did not complete.\r\nThe version saved before it has been restored.";
inline constexpr const char* kRecoveredNewTail =
    " was missing: its last save was cut off before it put the new file in place.\r\n"
    "The complete file that save wrote has been restored.";
// Before the project's path, and before why its archive was refused.
inline constexpr const char* kArchiveCompromisedHead = "The project file ";
inline constexpr const char* kArchiveCompromisedTail = " has been compromised and was not opened:\r\n";
inline constexpr const char* kArchiveCompromisedEnd =
    ".\r\nThe file has been left as it is; its backups may still open.";
inline constexpr const char* kBackupsNotRotated =
    "The project has been saved, but its backups could not be moved on:\r\n";

// Log texts.
inline constexpr const char* kTablesNotActive = "Tables not active!";
inline constexpr const char* kFailedToOpen = "Project failed to Open";
inline constexpr const char* kFailedToMove = "Failed to move project file to temporary backup!";
inline constexpr const char* kFailedToRotate = "Failed to rotate backup ";
inline constexpr const char* kNothingToZip = "Nothing to Zip!";
inline constexpr const char* kDiskFull = "Disk Full!";
inline constexpr const char* kMissingDll = "Missing XCDZIP32/XCDUNZ32 DLL!";
inline constexpr const char* kSystemException = "Zip operation failed on system exception";
inline constexpr const char* kFailedOnCodeLog = "Zip operation failed on code ";
inline constexpr const char* kMissing = "Missing ";
inline constexpr const char* kSaveAborted = " save aborted.";
inline constexpr const char* kRestoredLog = " restored.";
inline constexpr const char* kPreservedLog = " preserved.";
inline constexpr const char* kLostLog = " lost.";
inline constexpr const char* kRecoveredLog = " recovered from ";
inline constexpr const char* kIncompleteLog = " is incomplete and was not used";
inline constexpr const char* kRefusedLog = " refused: ";
inline constexpr const char* kSkippedEntry = "Skipped archive entry ";
inline constexpr const char* kOutOfMemory = "Out of memory loading ";
inline constexpr const char* kFolderNotFlushed = "Failed to flush folder ";
inline constexpr const char* kFailedToPlace = "Failed to move the new archive into place: ";

// Routines named in the log.
inline constexpr const char* kMakeNewTablesReady = "MakeNewTablesReady";
inline constexpr const char* kMakeTablesReadyIfAnyExist = "MakeTablesReadyIfAnyExist";
inline constexpr const char* kReviseMainMenu = "FProject.ReviseMainMenu";
inline constexpr const char* kZipToQPK = "ZipToQPK";
inline constexpr const char* kZipAdd = "ZipToQPK:Add(xecAll)";
inline constexpr const char* kCriticalFiles = "ProjectManager:CriticalFiles";
inline constexpr const char* kSaveProject = "SaveProject";
inline constexpr const char* kUnzipProject = "UnzipProject";
inline constexpr const char* kOpenProject = "OpenProject";

// Codes of the store that the user is told about in their own words.
inline constexpr int kCodeBusy = 108;
inline constexpr int kCodeNothingToZip = 140;
inline constexpr int kCodeDiskFull = 150;
inline constexpr int kCodeMissingLibrary = 240;
inline constexpr int kCodeSystemException = 1001;
inline constexpr int kCodeNotExtracted = 999;

// The ten member files in their order.
std::vector<std::string> ProjectMemberFiles();

} // namespace QZip

class TProjectDefn;

namespace QZip
{
// Start-up's project file definition: the standard folders (the program's folder is the work
// folder), the project file filter and extension, the ten member files and the backup switch.
// The hooks stay as they are; the main window sets them.
void DefineProjectFiles(TProjectDefn& definition, const TStandardLocations& locations, bool keepBackups);
} // namespace QZip

// A main-window operation handed down to the manager; the sender comes first.
using TProjectHook = std::function<void(TProjectManager& sender)>;
// Writes the open project's objects into its tables before a store. False, with the text to tell
// the user, when the tables do not hold them completely: the store then stops.
using TModelWriter = std::function<bool(std::string& failure)>;

// The program-wide project file definition: folders, filter, member files, the main window's
// hooks and whether backups are kept. Start-up fills it; every manager reads it.
class TProjectDefn
{
public:
    std::string DialogFolder;   // where the file dialogs start (the Projects folder)
    std::string WorkFolder;     // member files are extracted to and written from here
    std::string BackupFolder;   // kept backups
    std::string TemplateFolder; // dialogs start here while saving as a template
    std::string TransferFolder;
    std::string LibraryFolder;
    std::string Filter;
    std::string DefaultExt; // without the dot
    std::vector<std::string> MemberFiles;
    // 1 rebuild the Views menu; 2 refresh the menu state; 3 show the editor bars (held, never
    // called here); 4 commit the open views; 5 close the project's view windows; 6 after a save.
    TProjectHook BuildViewsMenu;
    TProjectHook ReviseMainMenu;
    TProjectHook ShowEditorBars;
    TProjectHook CleanUpOpenViews;
    TProjectHook CloseViewsOfSet;
    TProjectHook AfterProjectSaved;
    bool KeepBackups = false;
    // True while a store of any project runs. Its work deflates and writes in the background
    // while the user interface waits behind a modal progress; until it ends, every operation
    // that stores, opens, closes or clears the work folder's member files refuses to start.
    bool StoreRunning = false;

    void Define(const std::string& dialogFolder, const std::string& workFolder,
                const std::string& backupFolder, const std::string& templateFolder,
                const std::string& transferFolder, const std::string& libraryFolder,
                const std::string& filter, const std::string& defaultExt,
                const std::vector<std::string>& memberFiles, bool keepBackups);
};

// The file dialogs and the zip progress of one manager.
struct TProjectModule {
    TFileDialogRequest OpenDialog;
    TFileDialogRequest SaveDialog;
    bool ProgressBar = false; // the main window's gauge shows the zip progress
    bool SecondPass = false;
    // The zip progress handler: the first pass fills the gauge to 50, the second to 100.
    void XceedZip1Status(int percent);
    void ResetProgress();
};

class TProjectManager
{
public:
    // `definition` must outlive the manager; `locations` may be null (the dialog folder then
    // stands for the Projects folder); `files` defaults to the real file system.
    TProjectManager(TProjectDefn& definition, const TStandardLocations* locations, TReporter reporter,
                    TFileSystem& files = FileSystem());

    // The project's tables (not owned); set by the project after creation.
    void SetTables(TProjectTables* tables) { FTables = tables; }
    TProjectTables* Tables() const { return FTables; }
    TProjectModule& Module() { return FModule; }
    // The writer that every store runs first (none: the tables are stored as they are).
    void SetModelWriter(TModelWriter writer) { FModelWriter = std::move(writer); }
    TProjectDefn& Definition() { return FDefn; }

    bool IsModified() const { return !FSaved; }
    void SetModified(bool flag) { FSaved = !flag; }
    const std::string& GetFileName() const { return FFileName; }
    // The path := name with its extension replaced by the default one; both dialogs get the name.
    void SetFileName(const std::string& name);
    std::string GetFileTitle() const;
    // "" when the tables are not ready, else the file title, else "Untitled".
    std::string GetTitle();
    bool IsNamed() const { return !GetFileTitle().empty(); }
    bool FileExistsOnDisk() { return FFiles.Exists(FFileName); }
    bool TablesReady() { return FTables && FTables->TablesReady(); }
    // A member counts as there when its file is in the work folder or when the last extraction
    // read it straight into the tables without writing its file (see UnzipProject).
    bool AnyWorkFileExists();
    // Every member file is in the work folder (true when the member list is empty).
    bool AllWorkFilesExist();
    bool CriticalFiles();
    // Does nothing while a store runs.
    void DeleteWorkFiles();
    void CleanUpOpenViews() { CallHook(FDefn.CleanUpOpenViews, "CleanUpOpenViews"); }
    void CloseViewsOfSet() { CallHook(FDefn.CloseViewsOfSet, "CloseViewsOfSet"); }
    void AfterProjectSaved() { CallHook(FDefn.AfterProjectSaved, "AfterProjectSaved"); }
    // The main window's menu refresh (a failure is logged).
    void ReviseMainMenu() { CallHook(FDefn.ReviseMainMenu, "ReviseMainMenu"); }

    // The project operations. Each refuses while a store runs (TProjectDefn::StoreRunning): it
    // returns false and does nothing, so a request made while the store waits cannot start a
    // second store or touch the member files the store is writing.
    bool NewProject();
    bool OpenProjectDialog();
    bool OpenProjectFile(const std::string& path);
    bool CloseProject();
    bool SaveProject();
    bool StoreToCurrentPath();
    bool SaveProjectAs();
    bool SaveAsTemplate();

    // Internal steps, public for the document list and for tests. StoreByExtension and ZipToQPK
    // refuse while a store runs, as the operations do.
    bool LoadByExtension(const std::string& path);
    bool StoreByExtension(const std::string& path);
    bool UnzipProject(const std::string& path);
    bool ZipToQPK(const std::string& path);
    void MakeNewTablesReady();
    void MakeTablesReadyIfAnyExist();
    TModalResult AskSaveChanges();
    bool ConfirmReplace(const std::string& path);

    // The temporary backup and kept backup paths of a project path.
    static std::string TemporaryBackupPath(const std::string& path);
    std::string BackupPath(const std::string& path, int generation) const; // 1 to 3
    // Where a store writes the new archive before it moves it into place.
    static std::string NewArchivePath(const std::string& path);
    // True when the project file at the path is missing but a store left its ".~" or its new
    // archive beside it: an open of the path then tries to take the project back from them.
    static bool RecoveryExists(TFileSystem& files, const TProjectDefn& definition, const std::string& path);

    // The most bytes an open extracts: the member files together, which the tables then hold
    // several times over. A quarter of the memory the process can fill, unless set.
    uint64_t LoadLimit() const { return FLoadLimit; }
    // A quarter of what the process can fill; no limit when that is unknown.
    static uint64_t DefaultLoadLimit();
    // True when an open of the path extracts it as a project archive (not a container, nor a
    // ".VZF", which no open reads).
    static bool ReadsAsArchive(const std::string& path);
    void SetLoadLimit(uint64_t bytes) { FLoadLimit = bytes; }

private:
    void Report(const std::string& routine, const std::string& message,
                uint8_t category = QZip::kStorageCategory);
    void CallHook(const TProjectHook& hook, const std::string& name);
    std::string ProjectsFolder() const;
    // After a refused store over a read-only file: Save As proposes the Projects folder.
    void PointSaveDialogAtProjects();
    void ShowCommitFailure(const std::string& text);
    // What the background part of a store gives back: whether the tables were saved, the zip
    // code, the message of an exception the zip raised, and whether the new archive was put in
    // place (PlaceNewArchive).
    struct TBackupMove {
        std::string From;
        std::string To;
    };
    struct TStoreOutcome {
        bool Saved = false;
        int Code = 0;
        std::string ZipError;
        bool Placed = false;
        // The step of the backups' rotation that failed, which stopped it.
        std::optional<TBackupMove> BackupNotMoved;
    };
    // Saves the tables, builds the new archive at `fresh` and, when that succeeded, puts it in
    // place, sets the comment of the previous file (its ".~", which becomes the first backup) and
    // rotates the backups, on a thread of its own while the gateway waits; its progress reaches
    // the module's gauge. Shows nothing; raises what the tables' save raised.
    TStoreOutcome StoreInBackground(const std::string& path, const std::string& temporary,
                                    const std::string& fresh);
    // One store from start to end: marks it running, and afterwards puts the gauge back to 0 and
    // clears the status line that said it was running (also when the store raises).
    class TStoreScope
    {
    public:
        explicit TStoreScope(TProjectManager& manager);
        ~TStoreScope();
        TStoreScope(const TStoreScope&) = delete;
        TStoreScope& operator=(const TStoreScope&) = delete;
        bool Hinted = false; // the status line says "Storing Project..."

    private:
        TProjectManager& FManager;
    };
    // Loaded: the tables hold the whole project. Failed: the open was not made (the caller tells
    // the user it could not open). Refused: the archive was refused as compromised, or it was
    // read but not every table loaded; the user has been told and nothing of it is kept.
    enum class TLoadOutcome { Loaded, Failed, Refused };
    // Loads the project at the path into the tables (LoadByExtension, the path, the tables); a
    // project too large for the memory is freed again and told. Only a project that loaded
    // keeps the path.
    TLoadOutcome LoadProject(const std::string& path);
    // Gives the manager back a path it had before (as it was, without a new extension).
    void RestoreFileName(const std::string& path);
    // The two ways UnzipProject reads the archive: extracting it now, or taking what the early
    // read of the same path read (TEarlyOpen). Each returns the extraction's code and sets `why`
    // to why the archive was refused; a table read that raised raises again here.
    int ExtractProject(const std::string& path, std::string& why);
    int TakeEarlyOpen(TEarlyOpen& early, std::string& why);
    // An open of a project file that is missing: the newest complete file its store left (the
    // new archive, else the ".~") goes back to the path (or is read where it is) and the user is
    // told. Returns the file to read.
    std::string RecoverMissingProject(const std::string& path);
    // Deletes what a copy of the project file or of its ".~" left under its ".part" name when it
    // was cut off (the copy's source is still whole).
    void RemoveStaleCopies(const std::string& path);
    // Gives the previous project file its ".~" name too and renames the new archive over the
    // path, so the path never goes without a project. False when the path is left with the
    // previous file (or without one, when there was none). `setAside`: the ".~" is that previous
    // file (not one an earlier store left without a project file beside it).
    bool PlaceNewArchive(const std::string& path, const std::string& temporary, const std::string& fresh,
                         bool& setAside);
    // Moves the ".~" to the first backup and the older backups one generation on. Shows nothing,
    // so that it can run behind the store; returns the move that failed and stopped the chain.
    std::optional<TBackupMove> RotateBackups(const std::string& path, const std::string& temporary);
    // The failure path of a store: remove a new archive, restore or keep the previous one, tell.
    void RecoverFailedStore(const std::string& path, const std::string& temporary, const std::string& fresh,
                            bool zipAttempted);

    TProjectDefn& FDefn;
    const TStandardLocations* FLocations;
    TReporter FReporter;
    TFileSystem& FFiles;
    TProjectModule FModule;
    TProjectTables* FTables = nullptr;
    // The tables an extraction read, from UnzipProject until MakeTablesReadyIfAnyExist takes them.
    std::unique_ptr<TMemberLoader> FPendingLoad;
    // The last extraction refused its archive as compromised and told the user.
    bool FArchiveRefused = false;
    // The members the last extraction read into FPendingLoad without writing their files; kept
    // until the work files are deleted or another extraction or new project starts.
    std::vector<std::string> FMembersRead;
    bool WorkFileExists(const std::string& member);
    TModelWriter FModelWriter;
    std::string FFileName;
    // While Save As stores under a new name: the project file it was saved in until then.
    std::string FStoreOrigin;
    bool FSaved = true;
    uint64_t FLoadLimit;
};
