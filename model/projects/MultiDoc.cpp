/*
 * Keeps the list of open projects and drives opening, closing and searching them. The first
 * TMultiDoc built becomes the instance that TheMultiDoc returns and the installed update port. The
 * list owns each TComDoc, while CurrentDocument, OrganizerDocument, ManualDocument and CurrentView
 * are borrowed pointers that closing clears. OpenProject makes a document, opens its file and
 * loads the model, then keeps it, drops it, closes it after a copy update, or reroutes it to a
 * local distributed copy. It does all of this inside a BeginUpdate/EndUpdate bracket, so the menus
 * are refreshed once at the end. The collectors walk every project's views for searches and lists.
 */
#include "projects/MultiDoc.h"

#include "FileSystem.h"
#include "Gateway.h"
#include "Ports.h"
#include "UExceptions.h"
#include "UtlStr.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <algorithm>

namespace
{

using namespace UMultiDoc;

// Set by the first constructor only. A later TMultiDoc never replaces it.
TMultiDoc* Instance = nullptr;

TModalResult Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TMessageRequest request;
    request.Text = text;
    request.Type = type;
    request.Buttons = buttons;
    return Gateway().Message(request);
}

} // namespace

TMultiDoc::TMultiDoc(TSystemParameterSet* settings, bool progressBar, const TStartupRecord& record,
                     TExceptionSet* log, const TTableSet* tableSet, const TStandardLocations* locations,
                     TVersionInformation* version, TToolSet* toolSet)
    : StartupRecord(record), ProgressBar(progressBar), SystemParameterSet(settings), ExceptionSet(log),
      TableSet(tableSet), StandardLocations(locations), VersionInformation(version), ToolSet(toolSet),
      ItemClipboard(log), FProjectDefn(std::make_unique<TProjectDefn>()),
      FSpareViewSet(std::make_unique<TViewSet>(settings, log, toolSet))
{
    // Only the first instance installs itself. Later ones act as plain lists.
    if (!Instance) {
        Instance = this;
        InstallUpdatePort(this); // the outline's update brackets reach the program's projects
    }
}

TMultiDoc::~TMultiDoc()
{
    // Documents are freed while the instance and the port are still set.
    FreeAll();
    if (Instance == this) {
        Instance = nullptr;
        // The port is removed only if nothing else has replaced it since.
        if (UpdatePort() == this)
            InstallUpdatePort(nullptr);
    }
}

TMultiDoc* TheMultiDoc()
{
    return Instance;
}

void TMultiDoc::FreeAll()
{
    // The borrowed pointers are cleared first, so none points at a freed document while the list
    // empties from the back.
    CurrentDocument = OrganizerDocument = ManualDocument = nullptr;
    CurrentView = nullptr;
    while (!FDocuments.empty())
        FDocuments.pop_back();
}

void TMultiDoc::DeleteWorkFiles()
{
    // The first document's manager stands for all of them. With no document, a temporary manager
    // with an empty reporter deletes the files.
    if (TComDoc* document = FirstDocument()) {
        document->ProjectManager().DeleteWorkFiles();
        return;
    }
    TProjectManager(*FProjectDefn, StandardLocations, {}).DeleteWorkFiles();
}

void TMultiDoc::Tell(const std::string& text)
{
    Ask(text, mtInformation, mbOK);
}

// --- the list of projects ---------------------------------------------------------------------

TComDoc* TMultiDoc::NewDocument()
{
    auto document = std::make_unique<TComDoc>(SystemParameterSet, ExceptionSet, TableSet, *FProjectDefn,
                                              StandardLocations, VersionInformation, ToolSet);
    TViewSet& viewSet = document->ViewSet();
    // The clamp keeps the count within the list. Example: a DefaultViewCount of 5 with 3 entries
    // adds 3 templates, and -1 adds none.
    const int templates =
        std::clamp(StartupRecord.DefaultViewCount, 0, static_cast<int>(StartupRecord.DefaultViews.size()));
    for (int i = 0; i < templates; ++i) {
        const TDefaultViewRecord& entry = StartupRecord.DefaultViews[static_cast<size_t>(i)];
        viewSet.AddViewTemplate(entry.ShortId, entry.LongId);
    }
    viewSet.ViewEditing = StartupRecord.ViewEditing;
    viewSet.Configuration = StartupRecord.Configuration;
    document->ProjectManager().Module().ProgressBar = ProgressBar;
    // The pending folder is consumed once, by the next document only.
    if (!PendingOpenFolder.empty()) {
        document->ProjectManager().Module().OpenDialog.InitialDir = PendingOpenFolder;
        PendingOpenFolder.clear();
    }
    CurrentDocument = document.get();
    FDocuments.push_back(std::move(document));
    return CurrentDocument;
}

bool TMultiDoc::CloseDocument(TComDoc* document)
{
    const auto at = std::find_if(FDocuments.begin(), FDocuments.end(),
                                 [document](const auto& d) { return d.get() == document; });
    if (at != FDocuments.end()) {
        // The owner is moved out before the erase, so the pointers below can be cleared before the
        // destructor runs.
        std::unique_ptr<TComDoc> closing = std::move(*at);
        FDocuments.erase(at);
        if (OrganizerDocument == document)
            OrganizerDocument = nullptr;
        if (ManualDocument == document)
            ManualDocument = nullptr;
        // A current view that belongs to the closing project is forgotten.
        if (CurrentView && CurrentView->ViewSet == &closing->ViewSet())
            CurrentView = nullptr;
        closing.reset(); // records LastProjectClosed
    }
    // The first document, or null, becomes current even when the document was not found or another
    // document was current. The result is always true.
    CurrentDocument = FirstDocument();
    return true;
}

bool TMultiDoc::CloseAll()
{
    BeginCloseAll();
    bool all = true;
    // The loop walks from the back, so erasing a closed project never shifts an index that is
    // still to be visited.
    for (int i = DocumentCount() - 1; i >= 0; --i) {
        TComDoc* document = GetDocument(i);
        if (!document)
            continue;
        MainWindow().SetClosingViewSet(&document->ViewSet());
        if (document->ViewSet().ReadOnly)
            document->ProjectManager().SetModified(false);
        // A project whose CloseProject fails stays open and makes the result false.
        if (document->ProjectManager().CloseProject())
            CloseDocument(document);
        else
            all = false;
        // Pending messages are handled between closes.
        Gateway().ProcessMessages();
    }
    // Only projects that actually closed are forgotten; CloseDocument has done that.
    ResetUpdate();
    EndCloseAll();
    return all;
}

TComDoc* TMultiDoc::FindDocument(TComDoc* document) const
{
    for (const auto& d : FDocuments)
        if (d.get() == document)
            return document;
    return nullptr;
}

TComDoc* TMultiDoc::GetDocument(int index) const
{
    // An index out of range gives null.
    return index >= 0 && index < DocumentCount() ? FDocuments[static_cast<size_t>(index)].get() : nullptr;
}

TViewSet* TMultiDoc::CurrentViewSet() const
{
    return CurrentDocument ? &CurrentDocument->ViewSet() : nullptr;
}

TComDoc* TMultiDoc::DocumentOfViewSet(const TViewSet* viewSet) const
{
    // The last match wins.
    TComDoc* found = nullptr;
    for (const auto& d : FDocuments)
        if (&d->ViewSet() == viewSet)
            found = d.get();
    return found;
}

TComDoc* TMultiDoc::FindDocumentByPath(const std::string& path) const
{
    for (const auto& d : FDocuments)
        if (SamePath(d->ProjectManager().GetFileName(), path, false))
            return d.get();
    return nullptr;
}

void TMultiDoc::SelectViewSet(const TViewSet* viewSet)
{
    TComDoc* document = DocumentOfViewSet(viewSet);
    // An unknown view set falls back to the first document.
    CurrentDocument = document ? document : FirstDocument();
}

TProjectChoices TMultiDoc::FillProjectCombo() const
{
    TProjectChoices choices;
    for (const auto& d : FDocuments) {
        // Selected is the entry index of the current document. Without a current document it keeps
        // its default.
        if (d.get() == CurrentDocument)
            choices.Selected = static_cast<int>(choices.Entries.size());
        choices.Entries.emplace_back(d->ProjectManager().GetTitle(), d.get());
    }
    return choices;
}

void TMultiDoc::MoveSpecialDocumentsLast()
{
    // The organizer moves first and the manual second, so when both exist the manual ends last.
    // Null specials match nothing.
    for (TComDoc* special : {OrganizerDocument, ManualDocument}) {
        const auto at = std::find_if(FDocuments.begin(), FDocuments.end(),
                                     [special](const auto& d) { return special && d.get() == special; });
        if (at == FDocuments.end())
            continue;
        std::unique_ptr<TComDoc> moving = std::move(*at);
        FDocuments.erase(at);
        FDocuments.push_back(std::move(moving));
    }
}

void TMultiDoc::DropDuplicateDocument()
{
    if (!CurrentDocument)
        return;
    const std::string path = CurrentDocument->ProjectManager().GetFileName();
    const std::string trimmed = UtlStr::Trim(path);
    // An unnamed project, or one whose name is only the extension, is never treated as a
    // duplicate.
    if (trimmed.empty() || trimmed == kProjectExtension)
        return;
    // Only documents before the current one are checked, so the first match is the earliest.
    // CloseDocument sets the first document current, which the next step overrides.
    for (const auto& d : FDocuments) {
        if (d.get() == CurrentDocument)
            break;
        if (SamePath(d->ProjectManager().GetFileName(), path, false)) {
            TComDoc* earliest = d.get();
            CloseDocument(CurrentDocument);
            CurrentDocument = earliest;
            return;
        }
    }
}

bool TMultiDoc::IsAlreadyOpen(TComDoc* document)
{
    // Compared without letter case, skipping the document itself.
    const std::string path = document->ProjectManager().GetFileName();
    for (const auto& d : FDocuments)
        if (d.get() != document && SamePath(d->ProjectManager().GetFileName(), path, true))
            return true;
    return false;
}

TMultiDoc::TLocalCopyCheck TMultiDoc::CheckOpenedLocally(TComDoc* document)
{
    TLocalCopyCheck check;
    // Ids are compared upper-cased. Two blank ids match, but IsDistributedCopy is false for blank
    // ids, so blank projects are never reported.
    const std::string id = UtlStr::UpperCase(document->ViewSet().InternalId);
    for (const auto& d : FDocuments) {
        if (d.get() == document || UtlStr::UpperCase(d->ViewSet().InternalId) != id)
            continue;
        if (d->IsDistributedCopy() || document->IsDistributedCopy()) {
            check.Found = true;
            break;
        }
    }
    if (check.Found)
        check.EditAnyway = Ask(kOpenedLocally, mtWarning, mbYesNoCancel) == mrYes;
    return check;
}

bool TMultiDoc::IsDownloadCopy() const
{
    if (!CurrentDocument)
        return false;
    const std::string title = CurrentDocument->ProjectManager().GetTitle();
    // Any mark anywhere in the title counts.
    for (const char* mark : kDownloadMarks)
        if (title.find(mark) != std::string::npos)
            return true;
    return false;
}

// --- open flow ----------------------------------------------------------------------------------

void TMultiDoc::OpenProject(TMainWindowPort& mainWindow, const std::string& path, bool silent)
{
    // Every path below reaches ForceMenuModes and EndUpdate, which closes this bracket.
    BeginUpdate();
    TComDoc* previous = CurrentDocument;
    TComDoc* document = NewDocument();
    TProjectManager& manager = document->ProjectManager();
    bool opened = false;
    // An empty path opens the dialog. A path with neither the file nor a recovery leaves opened
    // false without asking the manager.
    if (path.empty())
        opened = manager.OpenProjectDialog();
    // A file that a cut-off save left missing is taken back by the open, which says so.
    else if (FileSystem().Exists(path) || TProjectManager::RecoveryExists(FileSystem(), *FProjectDefn, path))
        opened = manager.OpenProjectFile(path);

    if (!opened) {
        // A cancelled or failed open changes nothing else: no windows are opened for it.
        manager.DeleteWorkFiles();
        // A failed open leaves its work files deleted and restores the previous current project.
        DropOpened(document, previous);
    } else {
        // The checks run in order and the first that applies decides: incomplete model, a path
        // already open, a copy update, a local copy found, a distributed copy, and otherwise a
        // plain open.
        const bool loaded = document->ViewSet().LoadFromClient();
        InvalidateViewsMenu();
        TMergeCounts counts;
        TLocalCopyCheck localCopy;
        if (!loaded) {
            // A project the model could not read completely is never kept open: a store would
            // write the tables without what the model lacks.
            Ask(kNotReadCompletely + manager.GetFileName(), mtError, mbOK);
            DropOpened(document, previous);
        } else if (IsAlreadyOpen(document)) {
            Tell(kAlreadyOpen);
            DropOpened(document, previous);
        } else if (UpdateProjectCopy(*document, counts, silent, !silent)) {
            CloseDocument(document);
            mainWindow.ResyncViewWindows();
        } else if ((localCopy = CheckOpenedLocally(document)).Found) {
            if (localCopy.EditAnyway)
                mainWindow.AuditOpenViews(&document->ViewSet());
            else
                DropOpened(document, previous);
        } else if (document->IsDistributedCopy()) {
            OpenDistributedCopy(mainWindow, document);
        } else {
            mainWindow.AuditOpenViews(&document->ViewSet());
        }
        // Every project shares the one work folder: whichever manager deletes its files.
        DeleteWorkFiles();
    }
    ForceMenuModes();
    EndUpdate();
}

void TMultiDoc::DropOpened(TComDoc* opened, TComDoc* previous)
{
    CloseDocument(opened);
    // The previous document is restored only if it is still open. Otherwise CloseDocument's choice
    // of the first document stands.
    if (FindDocument(previous))
        CurrentDocument = previous;
}

void TMultiDoc::OpenDistributedCopy(TMainWindowPort& mainWindow, TComDoc* copy)
{
    const std::string localPath = copy->DistributedCopyPath();
    // The path cannot be empty here, because IsDistributedCopy, checked before this call, needs a
    // non-empty path. When no local copy exists yet, the copy is renamed to the local path and
    // marked modified.
    if (!FileSystem().Exists(localPath)) {
        Tell(kResavedLocally);
        copy->ProjectManager().SetFileName(localPath);
        copy->ProjectManager().SetModified(true);
        mainWindow.AuditOpenViews(&copy->ViewSet());
        return;
    }
    // The local copy is opened as a new document next to the copy.
    TComDoc* local = NewDocument();
    if (!local->ProjectManager().OpenProjectFile(localPath) || !local->ViewSet().LoadFromClient()) {
        // Neither the copy nor an empty project is left behind: the user opens the copy again
        // once the local copy is mended.
        CloseDocument(local);
        CloseDocument(copy);
        Ask(kLocalCopyUnopened + localPath, mtWarning, mbOK);
        return;
    }
    TMergeCounts counts;
    // The counts returned by the update are reported after the copy closes. The local copy is then
    // marked modified.
    UpdateProjectCopy(*copy, counts, false, false);
    CloseDocument(copy);
    Tell(kEditedLocally + std::to_string(counts.Additions) + " added " + std::to_string(counts.Edits) +
         " edited " + std::to_string(counts.Deletions) + " deleted.");
    local->ProjectManager().SetModified(true);
    mainWindow.AuditOpenViews(&local->ViewSet());
}

// --- brackets -------------------------------------------------------------------------------------

void TMultiDoc::EndUpdate()
{
    // Menus are refreshed only when the outermost bracket ends. An extra EndUpdate drives the
    // count negative, and ResetUpdate sets it back to zero.
    --FUpdateCount;
    if (FUpdateCount > 0)
        return;
    if (FViewsMenuPending)
        MainWindow().BuildViewsMenu();
    MainWindow().UpdateMenuItems();
    ResetUpdate();
}

void TMultiDoc::ResetUpdate()
{
    FUpdateCount = 0;
    FViewsMenuPending = false;
}

void TMultiDoc::ForceMenuModes()
{
    // MenuModes may be null, and then nothing is forced.
    if (MenuModes)
        MenuModes->SetForce();
}

void TMultiDoc::BeginCloseAll()
{
    // Only the outermost close-all cleans up the open views.
    if (FCloseAllCount == 0)
        MainWindow().CleanUpOpenViews();
    ++FCloseAllCount;
}

bool TMultiDoc::DeleteView(TView* view)
{
    // The view must belong to an open project and have a view set.
    if (!view || !IsViewOpen(view) || !view->ViewSet)
        return false;
    if (CurrentView == view)
        CurrentView = nullptr;
    return view->ViewSet->DeleteView(view);
}

// --- enumerations ---------------------------------------------------------------------------------

TView* TMultiDoc::CurrentViewIfShown() const
{
    // The current view counts as shown only when some view window shows it as its first view.
    if (!CurrentView)
        return nullptr;
    for (TViewWindowPort* window : MainWindow().ViewWindows())
        if (window->GetFirstView() == CurrentView)
            return CurrentView;
    return nullptr;
}

void TMultiDoc::CollectCurrentView(std::vector<TView*>& list) const
{
    list.clear();
    if (TView* view = CurrentViewIfShown())
        list.push_back(view);
}

void TMultiDoc::CollectCurrentProjectViews(std::vector<TView*>& list) const
{
    list.clear();
    const TViewSet* current = CurrentViewSet();
    // The project whose view set is current contributes all its views. With no current project,
    // the list stays empty.
    for (const auto& d : FDocuments)
        if (&d->ViewSet() == current)
            for (const auto& view : d->ViewSet().Views)
                list.push_back(view.get());
}

void TMultiDoc::CollectShownViews(std::vector<TView*>& list) const
{
    list.clear();
    for (const auto& d : FDocuments)
        for (const auto& view : d->ViewSet().Views)
            if (view->HasWindow())
                list.push_back(view.get());
}

void TMultiDoc::CollectAllViews(std::vector<TView*>& list) const
{
    list.clear();
    for (const auto& d : FDocuments)
        for (const auto& view : d->ViewSet().Views)
            list.push_back(view.get());
}

void TMultiDoc::RestrictSearchViews(std::vector<TView*>& list) const
{
    // Without an active view window the list is left unchanged.
    TViewWindowPort* active = MainWindow().ActiveViewWindow();
    if (!active)
        return;
    const TViewSet* manual = ManualDocument ? &ManualDocument->ViewSet() : nullptr;
    TView* shown = CurrentViewIfShown();
    // When the active window shows the manual and the shown current view belongs to it, the search
    // is narrowed to that one view.
    if (manual && shown && shown->ViewSet == manual && active->FirstViewSet() == manual) {
        list.assign(1, shown);
        return;
    }
    // Otherwise the manual's views and any nulls are removed.
    if (manual)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [manual](TView* v) { return !v || v->ViewSet == manual; }),
                   list.end());
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void TMultiDoc::CollectViewSets(std::vector<TViewSet*>& list) const
{
    list.clear();
    for (const auto& d : FDocuments)
        list.push_back(&d->ViewSet());
}

void TMultiDoc::CollectAllItems(TItemList& list) const
{
    std::vector<TView*> views;
    CollectAllViews(views);
    std::vector<TSubdoc*> items;
    // The views are gathered before locking, and the lock is held while the list is refilled.
    std::lock_guard<std::mutex> guard(list.Lock);
    list.Items.clear();
    for (TView* view : views) {
        view->Items.CopyToList(items);
        list.Items.insert(list.Items.end(), items.begin(), items.end());
    }
}

bool TMultiDoc::IsViewOpen(const TView* view) const
{
    std::vector<TView*> views;
    CollectAllViews(views);
    return std::find(views.begin(), views.end(), view) != views.end();
}

bool TMultiDoc::IsViewSetOpen(const TViewSet* viewSet) const
{
    return DocumentOfViewSet(viewSet) != nullptr;
}

TView* TMultiDoc::FindViewByKey(const std::string& key) const
{
    std::vector<TView*> views;
    CollectAllViews(views);
    TView* found = nullptr;
    // The last view with the key wins.
    for (TView* view : views)
        if (view->ViewKey() == key)
            found = view;
    return found;
}

TView* TMultiDoc::FindViewByCreationKey(const std::string& key) const
{
    std::vector<TView*> views;
    CollectAllViews(views);
    TView* found = nullptr;
    for (TView* view : views)
        if (view->CreationKey() == key)
            found = view;
    return found;
}

TView* TMultiDoc::FindViewByName(const std::string& name, const TViewSet* viewSet) const
{
    std::vector<TView*> views;
    CollectAllViews(views);
    TView* found = nullptr;
    for (TView* view : views)
        if ((!viewSet || view->ViewSet == viewSet) && view->LongId == name)
            found = view;
    return found;
}

void TConvert::NodesToItems(const TOutline& outline, const std::vector<TNodeHandle>& nodes,
                            std::vector<TSubdoc*>& items)
{
    items.clear();
    for (TNodeHandle node : nodes)
        items.push_back(outline.Contains(node) ? TSubdoc::FromHandle(outline.Data(node)) : nullptr);
}
