#include "UStartup.h"

#include "Exception.h"
#include "widgets/DialogHooks.h"
#include "main/FMain.h"
#include "dialogs/FProjectOptions.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "Ports.h"
#include "ProgramFile.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "QZip.h"
#include "TempFolder.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "ULocations.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UVersion.h"
#include "cells/UWqCells.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "references/ItemLocations.h"
#include "tools/UTools.h"

#include <QGuiApplication>

#include <cstring>
#include <vector>

namespace UStartup
{

std::unique_ptr<TSystemParameterSet> SystemParameterSet;
std::unique_ptr<TVersionInformation> VersionInformation;
std::unique_ptr<TFileWriter> LogWriter;
std::unique_ptr<TExceptionSet> ExceptionSet;
std::unique_ptr<TStandardLocations> StandardLocations;
std::unique_ptr<TMultiDoc> MultiDoc;
std::unique_ptr<TTableSet> TableSet;
std::unique_ptr<TWqCellSet> WqCellSet;
std::unique_ptr<TToolSet> ToolSet;

namespace
{

struct TStoredSetting {
    const char* Section;
    const char* Key;
    const char* Default;
};

// The stored settings, in registration order. [Identification] LocalUserID follows with a new
// serial key as its default, then [Identification] LocalUsername.
const TStoredSetting kStoredSettings[] = {
    {"Font0", "FontName", "Arial"},
    {"Font0", "FontStyle", "Regular"},
    {"Font0", "FontSize", "10"},
    {"Font1", "FontName", "Arial"},
    {"Font1", "FontStyle", "Regular"},
    {"Font1", "FontSize", "10"},
    {"Font2", "FontName", "Arial"},
    {"Font2", "FontStyle", "Regular"},
    {"Font2", "FontSize", "10"},
    {"Font3", "FontName", "Arial"},
    {"Font3", "FontStyle", "Regular"},
    {"Font3", "FontSize", "10"},
    {"Font4", "FontName", "Arial"},
    {"Font4", "FontStyle", "Regular"},
    {"Font4", "FontSize", "10"},
    {"Application", "MaximizeOnStartup", "NO"},
    {"Application", "RestoreLastProject", "NO"},
    {"Application", "AddPersonalOrganizer", "NO"},
    {"Application", "AddToolsMenu", "NO"},
    {"DistributedProcessing", "DP_Address", "127.0.0.1"},
    {"DistributedProcessing", "DP_Username", "username"},
    {"DistributedProcessing", "DP_Password", "mossgate"},
    {"DistributedProcessing", "DP_Port", "21"},
    {"DistributedProcessing", "DP_UploadDirectory", "c:\\temp\\Uploads"},
    {"DistributedProcessing", "DP_DownloadDirectory", "c:\\temp\\Downloads"},
    {"DistributedProcessing", "DP_Mode", "Local"},
    {"FileSpecs", "LastProjectClosed", ""},
    {"ProjectDefaults", "MaximizeOnOpen", "NO"},
    {"ProjectDefaults", "EnableToolMenu", "NO"},
    {"ProjectDefaults", "AddImportedReferences", "NO"},
    {"ProjectDefaults", "AddExternalReferences", "NO"},
};

constexpr uint8_t kStoredKind = 2;

// A template whose application or file part could name a folder outside Applications: a part
// holding a separator, or a part that is "..". Other dots are ordinary name characters.
bool UnsafeTemplateName(const std::string& application, const std::string& file)
{
    for (const std::string* part : {&application, &file})
        if (part->find_first_of("/\\") != std::string::npos || *part == "..")
            return true;
    return false;
}

// True when both files hold the same bytes.
bool SameContent(TFileSystem& files, const std::string& a, const std::string& b)
{
    std::string left, right;
    return files.ReadFile(a, left) && files.ReadFile(b, right) && left == right;
}

// A new serial key as the default user id; "" (reported) when no key can be made.
std::string NewUserID()
{
    try {
        return TAbstractSerialKey::AskNow();
    } catch (const std::exception& e) {
        ExceptionSet->Add(kUnit, kStartup, e.what(), kSystemCategory);
        return {};
    }
}

void Report(TExceptionSet* log, const std::string& unit, const std::string& routine,
            const std::string& message, uint8_t category)
{
    if (log)
        log->Add(unit, routine, message, category);
}

} // namespace

TStartupRecord ConfiguredRecord(bool singleProject)
{
    TStartupRecord record;
    record.ProgramName = TVersionInformation::ExeBaseName();
    record.Title = "Tallowin II";
    record.ProductCode = "Tallowin";
    record.Copyright = "Copyright (c) the Tallowin authors";
    record.SingleProject = singleProject;
    // The hand-over, view editing and the formula box follow the opposite of single-project mode.
    record.ProxyHandOver = !record.SingleProject;
    record.ViewEditing = !record.SingleProject;
    record.FormulaEditShown = !record.SingleProject;
    record.Configuration = "Tallowin";
    record.DefaultProject = "Corporate\\Support Tickets.QPK";
    record.ToolsMenu = true;
    record.IniFileName = "";
    record.DefaultViewCount = 1;
    record.DefaultViews[0].ShortId = "View 1";
    record.DefaultViews[0].LongId = "View 1";
    record.KeepBackups = true;
    return record;
}

int LastCharPos(const std::string& text, char c)
{
    const size_t position = text.rfind(c);
    return position == std::string::npos ? 0 : static_cast<int>(position) + 1;
}

bool FileCopy(const std::string& source, const std::string& target, TExceptionSet* log)
{
    TFileSystem& files = FileSystem();
    std::string bytes;
    if (!files.ReadFile(source, bytes)) {
        Report(log, kCopyUnit, kFileCopy, "Cannot open file \"" + source + "\".", kStorageCategory);
        return false;
    }
    std::unique_ptr<TFileSink> out = files.Create(target);
    if (!out) {
        Report(log, kCopyUnit, kFileCopy, "Cannot create file \"" + target + "\".", kStorageCategory);
        return false;
    }
    const bool written = out->Write(bytes.data(), bytes.size());
    const bool closed = out->Close();
    if (!written || !closed) {
        Report(log, kCopyUnit, kFileCopy, "Error writing file \"" + target + "\".", kStorageCategory);
        return false;
    }
    return !bytes.empty();
}

void InstallApplicationPackages(const std::string& folder, const std::string& mask, TExceptionSet* log)
{
    struct TTemplate {
        std::string Source, Folder, Target;
    };
    TFileSystem& files = FileSystem();
    std::vector<std::string> names;
    files.ListFolder(folder, names);
    std::vector<TTemplate> templates;
    for (const std::string& name : names) {
        if (!TRWUtils::MatchesMask(name, mask) || name.find('_') == std::string::npos)
            continue;
        const size_t split = static_cast<size_t>(LastCharPos(name, '_')) - 1;
        const std::string application = name.substr(0, split), file = name.substr(split + 1);
        if (UnsafeTemplateName(application, file)) {
            Report(log, kUnit, kInstallPackages, kTemplateRefused + name, kStorageCategory);
            continue;
        }
        const std::string applicationFolder = folder + "/" + kApplicationsFolder + "/" + application;
        templates.push_back({folder + "/" + name, applicationFolder, applicationFolder + "/" + file});
    }
    for (const auto& entry : templates)
        files.ForceFolders(entry.Folder);
    for (const auto& entry : templates) {
        // Only a file itself: never a folder, nor a link that could lead anywhere.
        if (!files.IsFile(entry.Source) || files.IsLink(entry.Source))
            continue;
        if (!FileCopy(entry.Source, entry.Target, log))
            continue;
        // The template goes only when its copy holds every byte of it.
        if (SameContent(files, entry.Source, entry.Target))
            files.Delete(entry.Source);
        else
            Report(log, kUnit, kInstallPackages, kTemplateNotVerified + entry.Source, kStorageCategory);
    }
}

namespace
{

// Who is working: the id of the settings, stamped into every row this run writes.
class TSettingsUserId : public TUserIdPort
{
public:
    std::string CurrentUserId() override { return ::CurrentUserId(SystemParameterSet.get()); }
};

TSettingsUserId SettingsUserId;
std::unique_ptr<TToolApprovals> ToolApprovals; // kept in the settings file, beside the tool set
TfmMain* AttachedWindow = nullptr;             // the main window start-up attached, detached at shutdown
QMetaObject::Connection Activation;
std::unique_ptr<TWordPadEditorPort> EditorPort; // the audits' note editor, over the main window

// The start project: the one project file named on the command line, opened with its windows;
// otherwise, when the settings ask for it, the project closed last, loaded without windows.
void OpenStartProject(bool failed, bool& startLoaded)
{
    // A project file that a cut-off save left missing counts as there: its open takes it back
    // from what the save left and tells the user.
    const auto openable = [](const std::string& path) {
        return FileSystem().IsFile(path) ||
               TProjectManager::RecoveryExists(FileSystem(), MultiDoc->ProjectDefn(), path);
    };
    const std::vector<std::string> arguments = ProgramArguments(); // the program's path first
    if (arguments.size() == 2 && !failed && openable(arguments[1])) {
        MultiDoc->OpenProject(MainWindow(), arguments[1], false);
        return;
    }
    const TSystemParameter* restore = SystemParameterSet->Find("Application", "RestoreLastProject");
    const std::string last = SystemParameterSet->GetValue("FileSpecs", "LastProjectClosed");
    if (!restore || !restore->AsBoolean() || last.empty() || !openable(last))
        return;
    TComDoc* document = MultiDoc->NewDocument();
    if (!document->ProjectManager().OpenProjectFile(last))
        return;
    const bool loaded = document->ViewSet().LoadFromClient();
    document->ProjectManager().DeleteWorkFiles();
    if (!loaded) {
        // A project the model cannot read completely is never kept open: a store would write the
        // tables without what the model lacks.
        TMessageRequest request;
        request.Text = UMultiDoc::kNotReadCompletely + last;
        request.Type = mtError;
        request.Buttons = mbOK;
        Gateway().Message(request);
        MultiDoc->CloseDocument(document);
        return;
    }
    MultiDoc->InvalidateViewsMenu();
    startLoaded = true;
}

} // namespace

bool Startup(TStartupRecord& record, TfmMain* mainWindow, const std::function<void()>& beforeProject)
{
    const std::string programPath = ProgramFilePath();
    const std::string programFolder = TPathFileExt::ExeDir();

    SystemParameterSet = std::make_unique<TSystemParameterSet>(record.IniFileName);

    VersionInformation = std::make_unique<TVersionInformation>();
    VersionInformation->ProductName = record.Title;
    VersionInformation->LegalCopyright = record.Copyright;

    LogWriter = std::make_unique<TFileWriter>(TFWUtils::DefaultLogName(), FW_SHARED);

    ExceptionSet = std::make_unique<TExceptionSet>();
    ExceptionSet->LinkToExceptionLog(LogWriter.get());
    ExceptionSet->KeepSessionLines(LogWriter.get());
    ExceptionSet->HookApplication();
    ExceptionSet->StartSession(std::to_string(ProcessId()));
    // The log above lives in the temporary folder; when that is a fallback the user hears of it once.
    TempFolder().TellFallback();

    StandardLocations =
        std::make_unique<TStandardLocations>(programFolder, programFolder, ExceptionSet.get());
    StandardLocations->CheckDirectories();
    StandardLocations->RegisterParameters(*SystemParameterSet);
    // The tool set fills the main window's Tools menu; before a tool runs, the open views are
    // committed and the active note's text is taken.
    ToolSet = std::make_unique<TToolSet>(
        mainWindow ? mainWindow->ToolsMenu() : nullptr, ExceptionSet.get(),
        [mainWindow] {
            if (mainWindow)
                mainWindow->CleanUpOpenViews();
        },
        StandardLocations->LocalDIR(), "");
    ToolApprovals = std::make_unique<TSettingsToolApprovals>(SystemParameterSet->FileName());
    ToolSet->Approvals = ToolApprovals.get();

    TableSet = std::make_unique<TTableSet>(kTableSetPrefix, ExceptionSet.get());
    DefineProjectTables(*TableSet);
    TableSet->RegisterDataSets(*SystemParameterSet);

    for (const auto& setting : kStoredSettings)
        SystemParameterSet->Register(setting.Section, setting.Key, setting.Default, kStoredKind);
    SystemParameterSet->Register(kIdentification, kLocalUserID, NewUserID(), kStoredKind);
    SystemParameterSet->Register(kIdentification, "LocalUsername", "", kStoredKind);
    SystemParameterSet->Load();
    WqCellSet = std::make_unique<TWqCellSet>(ExceptionSet.get());
    InstallWqCellSet(WqCellSet.get());
    // The activation handler comes here once the model provides it; the main window sets the
    // definition's hooks.
    MultiDoc = std::make_unique<TMultiDoc>(SystemParameterSet.get(), mainWindow != nullptr, record,
                                           ExceptionSet.get(), TableSet.get(), StandardLocations.get(),
                                           VersionInformation.get(), ToolSet.get());
    QZip::DefineProjectFiles(MultiDoc->ProjectDefn(), *StandardLocations, record.KeepBackups);
    InstallUserId(&SettingsUserId);
    InstallItemLocationMigration();
    if (mainWindow) {
        // The main window's hooks, its command states and the activation handler.
        AttachedWindow = mainWindow;
        mainWindow->Attach(MultiDoc.get());
        // The project options dialog, on its tools page for Customize Tools.
        mainWindow->SetProjectOptions([mainWindow](TViewSet& viewSet, bool toolsPage) {
            if (MultiDoc)
                FProjectOptions::ShowModal(*MultiDoc, &viewSet, toolsPage, mainWindow);
        });
        InstallMainWindow(mainWindow);
        EditorPort = std::make_unique<TWordPadEditorPort>(mainWindow);
        InstallNoteEditor(EditorPort.get());
        Activation = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, mainWindow,
                                      [mainWindow](Qt::ApplicationState state) {
                                          if (state == Qt::ApplicationActive)
                                              mainWindow->OpenProxyProject();
                                      });
    }

    bool failed = false;
    bool startLoaded = false;
    const std::string manualPath =
        TPathFileExt::ChangeFileExt(programPath, TStandardLocations::kManualExtension);
    if (mainWindow)
        MultiDoc->CloseAll(); // nothing is open yet: resets the brackets and the special projects

    const bool renew = TRWUtils::SwitchValue(kTemplateSwitch, kTemplateSwitchDefault) == kRenew;
    if (renew) {
        InstallApplicationPackages(programFolder, kProjectMask, ExceptionSet.get());
        InstallApplicationPackages(programFolder, kClipMask, ExceptionSet.get());
    }
    // The manual is a project file: a folder or anything else of its name is no manual.
    if (!FileSystem().IsFile(manualPath))
        failed = true;
    if (renew && !failed) {
        TComDoc* manual = MultiDoc->NewDocument();
        if (manual->ProjectManager().OpenProjectFile(manualPath)) {
            const bool loaded = manual->ViewSet().LoadFromClient();
            manual->ProjectManager().DeleteWorkFiles();
            if (loaded) {
                MultiDoc->ManualDocument = manual;
                manual->ViewSet().ReadOnly = true;
                startLoaded = true;
            } else {
                // A manual the model cannot read is not kept open.
                MultiDoc->CloseDocument(manual);
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    if (renew && !failed && record.KeepBackups && record.ProxyHandOver)
        TRWUtils::RegisterFileType(kFileTypeExtension, kFileTypeName, kFileTypeDescription, programPath, 0,
                                   true);
    if (beforeProject && !failed)
        beforeProject();
    if (mainWindow)
        OpenStartProject(failed, startLoaded);

    if (mainWindow) {
        mainWindow->ProjectLoadedAtStart = startLoaded;
        // The program block shows the frame before the start project is read: its first show
        // found no project to open the views of.
        if (!failed)
            mainWindow->OpenStartViewsWhenShown();
    }
    if (failed) {
        TMessageRequest request;
        request.Text = kReinstall;
        request.Type = mtError;
        request.Buttons = mbOK;
        Gateway().Message(request);
    }
    return !failed;
}

void Shutdown()
{
    const std::string programFolder = TPathFileExt::ExeDir();
    try {
        if (SystemParameterSet)
            SystemParameterSet->Save();
        TFileSystem& files = FileSystem();
        if (!files.SetCurrentFolder(programFolder))
            throw Exception(kNoProgramFolder + programFolder + ": " + std::strerror(files.LastError()));
    } catch (const std::exception& e) {
        Report(ExceptionSet.get(), kUnit, kShutdown, e.what(), kSystemCategory);
    }
    if (ExceptionSet)
        ExceptionSet->EndSession(kNormalTermination);

    // Projects still open are freed without questions: the main window closed them all on the
    // ordinary path, and what they record now is no longer stored.
    if (AttachedWindow) {
        QObject::disconnect(Activation);
        InstallMainWindow(nullptr);
        InstallNoteEditor(nullptr);
        EditorPort.reset();
        AttachedWindow->Attach(nullptr);
        AttachedWindow = nullptr;
    }
    MultiDoc.reset();
    InstallReferenceMigration(nullptr);
    InstallUserId(nullptr);
    TableSet.reset();
    VersionInformation.reset();
    StandardLocations.reset();
    ToolSet.reset();
    ToolApprovals.reset();
    if (WqCellSet) {
        InstallWqCellSet(nullptr);
        WqCellSet.reset();
    }
    SystemParameterSet.reset();

    // The exception log goes last: everything freed before may still report to it. The writer's
    // back link lets go of it first; destroying it unhooks it from uncaught exceptions.
    if (LogWriter)
        LogWriter->SetExceptions(nullptr);
    ExceptionSet.reset();
}

} // namespace UStartup
