// The main window's project commands (new, new from a template, open, save, close), the clipboard
// organizer, the operations manual, Process Updates and the video clips.

#include "main/FMain.h"

#include "main/ActionNames.h"
#include "dialogs/FApplications.h"
#include "dialogs/FLauncher.h"

#include "FileSystem.h"
#include "Gateway.h"
#include "ProgramFile.h"
#include "QZip.h"
#include "TempFolder.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UtlStr.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"

#include <QAction>
#include <QApplication>

#include <algorithm>

namespace
{

// The update bracket of the open projects for one block.
class TUpdateScope
{
public:
    // The constructor calls BeginUpdate and the destructor calls EndUpdate, so an early return or
    // an exception leaving the block still closes the update bracket it opened.
    explicit TUpdateScope(TMultiDoc* multiDoc) : FMultiDoc(multiDoc) { FMultiDoc->BeginUpdate(); }
    ~TUpdateScope() { FMultiDoc->EndUpdate(); }
    // Copying is forbidden because a copy would call EndUpdate a second time for a single
    // BeginUpdate.
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    // The scope does not own this object, but it calls it in the destructor, so the object must
    // outlive the scope.
    TMultiDoc* FMultiDoc;
};

// Shows the progress panel for one block and gives it back the visibility it had.
class TPanelScope
{
public:
    // The visibility is read before show(). A panel that was hidden is hidden again when the scope
    // ends, and a panel that was already shown stays shown.
    explicit TPanelScope(QWidget* panel) : FPanel(panel), FWasVisible(panel->isVisible()) { panel->show(); }
    ~TPanelScope() { FPanel->setVisible(FWasVisible); }
    TPanelScope(const TPanelScope&) = delete;
    TPanelScope& operator=(const TPanelScope&) = delete;

private:
    QWidget* FPanel;
    bool FWasVisible;
};

// Sends the text to the gateway as an error message with a single OK button. It returns nothing,
// so each caller has to return on its own after calling it.
void ShowError(const std::string& text)
{
    TMessageRequest request;
    request.Text = text;
    request.Type = mtError;
    request.Buttons = mbOK;
    Gateway().Message(request);
}

// This prefix goes in front of the reason that sbDownloadClick passes to Report when it refuses an
// update copy.
constexpr const char* kUpdateRefused = "Process Updates refused: ";

} // namespace

// Each table row joins one action to its handler. A menu item and a speed button often share one
// handler. Routine is the name given to Report if that handler throws.
void TfmMain::ConnectFileCommands()
{
    using namespace ActionNames;
    struct TCommand {
        const char* Name;
        void (TfmMain::*Handler)();
        const char* Routine;
    };
    const TCommand commands[] = {
        {miApplication, &TfmMain::LoadTemplate1Click, "LoadTemplate1Click"},
        {sbNewDefaultProject, &TfmMain::LoadTemplate1Click, "LoadTemplate1Click"},
        {miProject, &TfmMain::FileNewItemClick, "FileNewItemClick"},
        {bbNew, &TfmMain::FileNewItemClick, "FileNewItemClick"},
        {miOpenProject, &TfmMain::FileOpenItemClick, "FileOpenItemClick"},
        {bbOpen, &TfmMain::FileOpenItemClick, "FileOpenItemClick"},
        {miSaveProject, &TfmMain::FileSaveItemClick, "FileSaveItemClick"},
        {sbSave, &TfmMain::FileSaveItemClick, "FileSaveItemClick"},
        {miSaveProjectAs, &TfmMain::FileSaveAsItemClick, "FileSaveAsItemClick"},
        {miCloseAllProjects, &TfmMain::FileCloseAllClick, "FileCloseAllClick"},
        {sbCloseAllProjects, &TfmMain::FileCloseAllClick, "FileCloseAllClick"},
        {sbCloseProject, &TfmMain::sbCloseProjectClick, "sbCloseProjectClick"},
        {miClipboardOrganizer, &TfmMain::Clipboard1Click, "Clipboard1Click"},
        {miContents, &TfmMain::OperationsManual1Click, "OperationsManual1Click"},
        {miSearchContents, &TfmMain::Search1Click, "Search1Click"},
        {sbDownload, &TfmMain::sbDownloadClick, "sbDownloadClick"},
        {miVideoClips, &TfmMain::VideoClips1Click, "VideoClips1Click"},
    };
    // The lambda captures the row by value because the array is local and no longer exists once
    // this function returns.
    for (const TCommand& command : commands)
        connect(Action(command.Name), &QAction::triggered, this, [this, command] {
            // A command that fails is reported and the program goes on.
            try {
                (this->*command.Handler)();
            } catch (const std::exception& e) {
                // A std::exception is reported under the routine name from the table. The signal
                // connection is unaffected, so the command can run again.
                Report(command.Routine, e.what());
            }
        });
}

// --- new projects --------------------------------------------------------------------------------

void TfmMain::LoadTemplate1Click()
{
    // Without the standard locations there is no template folder to look in.
    if (!FMultiDoc || !FMultiDoc->StandardLocations)
        return;
    const std::string applications = FMultiDoc->StandardLocations->Template();
    // In single-project mode the configured default project is taken without a dialog. Otherwise
    // the user picks a template from the folder, and an empty choice is caught by the trim check
    // below.
    std::string name = FMultiDoc->StartupRecord.SingleProject ? FMultiDoc->StartupRecord.DefaultProject
                                                              : ChooseTemplate(applications, this);
    // A name from the configuration may separate its folders with "\".
    std::replace(name.begin(), name.end(), '\\', '/');
    // The path is built before the name is checked, but it is used only after the name is known
    // not to be blank.
    const std::string path = TPathFileExt::AddSlash(applications) + name;
    if (UtlStr::Trim(name).empty()) {
        ShowError(kNoTemplate);
        return;
    }
    // A missing file is reported with its full path instead of being opened.
    if (!FileSystem().IsFile(path)) {
        ShowError(kMissingTemplate + path + kMissingTemplateEnd);
        return;
    }
    // The bracket starts only after both checks, so the early error returns never begin an update.
    TUpdateScope updates(FMultiDoc);
    TComDoc* document = FMultiDoc->NewDocument();
    // If the load fails, the new empty document is closed again, so no blank project is left in
    // the list.
    if (!LoadProjectInto(document, path)) {
        FMultiDoc->CloseDocument(document);
        return;
    }
    // The template stays as it is: the new project is untitled, so that its first save asks.
    document->ProjectManager().SetFileName("");
    // Invalidates the Views menu so that it takes in the new project. Only this project's view set
    // is then audited.
    FMultiDoc->InvalidateViewsMenu();
    AuditOpenViews(&document->ViewSet());
}

void TfmMain::FileNewItemClick()
{
    if (!FMultiDoc)
        return;
    TUpdateScope updates(FMultiDoc);
    FMultiDoc->InvalidateViewsMenu();
    // The title is reset to the bare application name because the project about to be made has no
    // file name yet.
    setWindowTitle(QApplication::applicationName());
    TComDoc* document = FMultiDoc->NewDocument();
    // NewProject runs before LoadFromClient, so the view set is filled from the freshly prepared
    // empty project.
    document->ProjectManager().NewProject();
    document->ViewSet().LoadFromClient();
    AuditOpenViews(&document->ViewSet());
}

// Opens the file into the document and fills its view set. It returns true only if both steps
// succeed. Every caller closes the document when it gets false.
bool TfmMain::LoadProjectInto(TComDoc* document, const std::string& path)
{
    TProjectManager& manager = document->ProjectManager();
    bool loaded = false;
    // If the file cannot be opened, loaded stays false and no message is shown here.
    if (manager.OpenProjectFile(path)) {
        loaded = document->ViewSet().LoadFromClient();
        // A project the model could not read completely is never kept open: a store would write
        // the tables without what the model lacks.
        if (!loaded)
            ShowError(UMultiDoc::kNotReadCompletely + path);
    }
    // Work files are deleted on every path, whether the load succeeded or not.
    manager.DeleteWorkFiles();
    return loaded;
}

// --- open, save, close -------------------------------------------------------------------------------

void TfmMain::FileOpenItemClick()
{
    if (!FMultiDoc)
        return;
    // The open shows the hourglass itself while it loads, not over its file dialog.
    TPanelScope panel(FPanel1);
    Gateway().StatusHint("");
    setWindowTitle(QApplication::applicationName());
    // Here the path is empty and the flag is false. sbDownloadClick instead passes the update
    // copy's path and true.
    FMultiDoc->OpenProject(*this, "", false);
}

void TfmMain::FileSaveItemClick()
{
    SaveCurrentProject(false);
}

void TfmMain::FileSaveAsItemClick()
{
    SaveCurrentProject(true);
}

// Shared by Save and Save As. It does nothing when there is no current project.
void TfmMain::SaveCurrentProject(bool saveAs)
{
    TComDoc* document = FMultiDoc ? FMultiDoc->CurrentDocument : nullptr;
    if (!document)
        return;
    TPanelScope panel(FPanel1);
    TViewSet& viewSet = document->ViewSet();
    // A project being saved for the first time gets a fresh ProjHdrSK3 from MakeUniqueKey, made
    // against the project-view client, before it is written.
    if (document->IsNewProject(FMultiDoc->IsDownloadCopy()))
        viewSet.ProjHdrSK3 = MakeUniqueKey(
            "", document->Tables().ClientByName(UProblemDomain::kProjViewClient), FMultiDoc->ExceptionSet);
    TProjectManager& manager = document->ProjectManager();
    // The view set is marked unmodified only when the save returns true, so a failed or cancelled
    // save keeps the changes flagged.
    if (saveAs ? manager.SaveProjectAs() : manager.SaveProject())
        viewSet.ClearModified();
}

void TfmMain::FileCloseAllClick()
{
    if (!FMultiDoc)
        return;
    {
        // The inner block ends the update and restores the panel before ResetUpdate runs.
        TUpdateScope updates(FMultiDoc);
        TPanelScope panel(FPanel1);
        FMultiDoc->CloseAll();
        FMultiDoc->InvalidateViewsMenu();
    }
    // ResetUpdate runs only after the scope's destructor has already called EndUpdate.
    FMultiDoc->ResetUpdate();
}

void TfmMain::sbCloseProjectClick()
{
    if (!FMultiDoc)
        return;
    TUpdateScope updates(FMultiDoc);
    if (TComDoc* document = FMultiDoc->CurrentDocument) {
        // ClosingViewSet is set before CloseProject. When CloseViewsOfSet is called without a view
        // set, it closes this set's windows, and it clears the field itself.
        ClosingViewSet = &document->ViewSet();
        if (document->ProjectManager().CloseProject()) {
            // If CloseProject returns false, the document stays open and stays in the menu.
            FMultiDoc->CloseDocument(document);
            FMultiDoc->InvalidateViewsMenu();
        }
    }
    // The project of the active window becomes the current one.
    if (TViewWindowPort* active = ActiveViewWindow())
        FMultiDoc->SelectViewSet(active->FirstViewSet());
}

// --- the clipboard organizer and the manual -------------------------------------------------------

void TfmMain::Clipboard1Click()
{
    if (!FMultiDoc || !FMultiDoc->StandardLocations)
        return;
    // The organizer is a project file with a fixed name inside the clip area.
    const std::string path =
        TPathFileExt::AddSlash(FMultiDoc->StandardLocations->ClipArea()) + kOrganizerFile;
    TUpdateScope updates(FMultiDoc);
    // There are three cases. If the organizer is already open, it is only selected. If it is on
    // disk, it is loaded like a template. If it is absent, a new one is built and written there at
    // once.
    if (TComDoc* open = FMultiDoc->FindDocumentByPath(path)) {
        FMultiDoc->SelectViewSet(&open->ViewSet());
        AuditOpenViews(&open->ViewSet());
    } else if (FileSystem().IsFile(path)) {
        TComDoc* document = FMultiDoc->NewDocument();
        if (LoadProjectInto(document, path)) {
            FMultiDoc->InvalidateViewsMenu();
            AuditOpenViews(&document->ViewSet());
        } else {
            FMultiDoc->CloseDocument(document);
        }
    } else {
        TComDoc* document = FMultiDoc->NewDocument();
        TViewSet& viewSet = document->ViewSet();
        TProjectManager& manager = document->ProjectManager();
        // The view templates are replaced by the single organizer view before NewProject and
        // LoadFromClient run.
        viewSet.ClearViewTemplates();
        viewSet.AddViewTemplate(kOrganizerView, kOrganizerView);
        manager.NewProject();
        viewSet.LoadFromClient();
        // Stored at once under its own name, without a dialog.
        manager.SetFileName(path);
        manager.StoreToCurrentPath();
        FMultiDoc->InvalidateViewsMenu();
        AuditOpenViews(&viewSet);
        // Work files are deleted here just as LoadProjectInto deletes them on the other path.
        manager.DeleteWorkFiles();
    }
    // The document is looked up by path after all three cases. If the load failed, nothing is
    // found and OrganizerDocument becomes null.
    FMultiDoc->OrganizerDocument = FMultiDoc->FindDocumentByPath(path);
}

void TfmMain::OperationsManual1Click()
{
    if (!FMultiDoc)
        return;
    // A manual that is already open is reused instead of being loaded a second time.
    if (TComDoc* manual = FMultiDoc->ManualDocument) {
        FMultiDoc->SelectViewSet(&manual->ViewSet());
        // The manual stays open when its window is closed: it gets its window back.
        const TView* first = manual->ViewSet().GetView(0);
        if (first && !first->HasWindow())
            OpenManualView(manual);
        return;
    }
    // The manual sits beside the program file, with the manual extension in place of the
    // program's. If that file is missing, the command does nothing.
    const std::string path =
        TPathFileExt::ChangeFileExt(ProgramFilePath(), TStandardLocations::kManualExtension);
    if (!FileSystem().IsFile(path))
        return;
    TComDoc* manual = FMultiDoc->NewDocument();
    FMultiDoc->ManualDocument = manual;
    // The read-only flag is set before loading. BuildViewsMenu skips read-only sets, so the manual
    // never gets a Views submenu.
    manual->ViewSet().ReadOnly = true;
    if (!LoadProjectInto(manual, path)) {
        FMultiDoc->CloseDocument(manual);
        return;
    }
    OpenManualView(manual);
}

// Only the first view is opened, and it gets manual-view parameters. A manual with no views opens
// no window.
void TfmMain::OpenManualView(TComDoc* manual)
{
    if (TView* first = manual->ViewSet().GetView(0)) {
        first->Parameters.SetManualView();
        first->OpenViewWindow(*this);
    }
}

void TfmMain::Search1Click()
{
    // The manual is opened or brought forward first. After that, FTurboSearch is called if one is
    // set.
    OperationsManual1Click();
    if (FTurboSearch)
        FTurboSearch();
}

// --- Process Updates and the video clips ----------------------------------------------------------

std::string TfmMain::UpdateCopyPath(const std::string& downloadFolder, const std::string& internalId,
                                    std::string& reason)
{
    // Returns the update copy's path, or an empty string with reason filled in. Callers tell the
    // two apart by the empty path.
    reason.clear();
    if (!IsSafeInternalId(internalId, reason)) {
        // The id check's own reason gets a prefix, so the report says what was checked.
        reason = "its internal id " + reason;
        return {};
    }
    // A blank or all-space folder setting refuses the copy before any path is built.
    if (UtlStr::Trim(downloadFolder).empty()) {
        reason = "no download folder is set";
        return {};
    }
    // The path is the download folder, a slash, the internal id and the project extension.
    const std::string path =
        TPathFileExt::AddSlash(downloadFolder) + internalId + UMultiDoc::kProjectExtension;
    // The copy is merged into the open project: only a file that is itself in the download
    // folder may be, never one a link there leads to.
    if (FileSystem().IsLink(path) || !SamePath(FolderOfPath(path), downloadFolder, false)) {
        reason = "the copy does not lie in the download folder: " + path;
        return {};
    }
    return path;
}

std::string TfmMain::DownloadFolder() const
{
    const TSystemParameterSet* settings = FMultiDoc ? FMultiDoc->SystemParameterSet : nullptr;
    // Without settings, or without the entry, an empty string is passed to MapFixedTempPath.
    const std::string folder = settings ? settings->GetValue(kDistributedSection, kDownloadDirectory) : "";
    try {
        return TempFolder().MapFixedTempPath(folder);
    } catch (const ETempFolderError&) {
        // No private temporary folder: no download folder below it either.
        return {};
    }
}

void TfmMain::sbDownloadClick()
{
    TComDoc* document = FMultiDoc ? FMultiDoc->CurrentDocument : nullptr;
    if (!document)
        return;
    // Open views are committed into their projects before the distribution flag is read.
    CleanUpOpenViews();
    const TViewSet& viewSet = document->ViewSet();
    // Projects that are not part of distributed processing are skipped without any message.
    if (!viewSet.IncludeInDistProc)
        return;
    std::string reason;
    const std::string path = UpdateCopyPath(DownloadFolder(), viewSet.InternalId, reason);
    if (path.empty()) {
        // A refusal is sent to Report rather than shown in a dialog.
        Report("sbDownloadClick", kUpdateRefused + reason);
        return;
    }
    // If the path is valid but no file is there yet, nothing happens.
    if (FileSystem().IsFile(path))
        FMultiDoc->OpenProject(*this, path, true);
}

void TfmMain::VideoClips1Click()
{
    if (!FMultiDoc || !FMultiDoc->StandardLocations)
        return;
    // The launcher is given the video folder under the template folder, together with the file
    // mask.
    ShowLauncher(kVideoCaption,
                 TPathFileExt::AddSlash(FMultiDoc->StandardLocations->Template()) + kVideoFolder, kVideoMask,
                 this);
}
