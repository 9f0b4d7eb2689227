// The main window's view windows: finding them, making them, opening a project's start views,
// bringing them up to date, refilling the active one's outline, and Arrange Views; the main
// window's layout and the project handed over at start.

#include "main/FMain.h"

#include "viewwindow/FMDIChild.h"

#include "FileSystem.h"
#include "Gateway.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

using namespace FMain;

// Gives up to three places. With a 1000 by 600 area, twoThirds is 992 / 3 * 2 = 660 and third is
// 976 / 3 = 325. One child gets (0, 0, 660, 200). Two children get a right column (660, 0, 325,
// 592) and a left block (0, 0, 660, 592). Three or more get the right column, a block (0, 200,
// 660, 392) and a top strip (0, 0, 660, 200). Zero children get no places.
std::vector<QRect> ArrangeViews(int width, int height, int children)
{
    std::vector<QRect> places;
    const int twoThirds = (width - 8) / 3 * 2;
    const int third = (width - 24) / 3;
    if (children == 1) {
        places.emplace_back(0, 0, twoThirds, height / 3);
    } else if (children == 2) {
        places.emplace_back(twoThirds, 0, third, height - 8);
        places.emplace_back(0, 0, twoThirds, height - 8);
    } else if (children >= 3) {
        const QRect top(0, 0, twoThirds, height / 3);
        places.emplace_back(twoThirds, 0, third, height - 8);
        places.emplace_back(0, top.top() + top.height(), twoThirds, height - top.height() - 8);
        places.push_back(top);
    }
    return places;
}

// --- view windows
// -------------------------------------------------------------------------------------------

TViewWindowPort* TfmMain::PortOf(QMdiSubWindow* window) const
{
    // Returns null for a null sub-window and for one whose widget is not a TViewWindowPort.
    return window ? dynamic_cast<TViewWindowPort*>(window->widget()) : nullptr;
}

// Searches the client area's sub-windows one by one, and returns null when no sub-window holds the
// port.
QMdiSubWindow* TfmMain::SubWindowOf(TViewWindowPort* port) const
{
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (PortOf(window) == port)
            return window;
    return nullptr;
}

std::vector<TViewWindowPort*> TfmMain::ViewWindows()
{
    std::vector<TViewWindowPort*> windows;
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (TViewWindowPort* port = PortOf(window))
            windows.push_back(port);
    return windows;
}

TViewWindowPort* TfmMain::ActiveViewWindow()
{
    return PortOf(FClientArea->currentSubWindow());
}

// Removal compares against the active port. With no active view window nothing is removed, since
// ViewWindows holds no nulls.
std::vector<TViewWindowPort*> TfmMain::CollectViewWindows(bool includeActive)
{
    std::vector<TViewWindowPort*> windows = ViewWindows();
    if (!includeActive)
        windows.erase(std::remove(windows.begin(), windows.end(), ActiveViewWindow()), windows.end());
    return windows;
}

void TfmMain::ResyncViewWindows()
{
    ResyncViewWindows(CollectViewWindows(true));
}

// changed can become true only for a window with a base view, a list of its own and key text to
// check; then a mismatch between its outline data and the base view's item handles forces a
// rebuild. Otherwise the window is rebuilt only when AllViewsOpen is false.
void TfmMain::ResyncViewWindows(const std::vector<TViewWindowPort*>& windows)
{
    for (TViewWindowPort* window : windows) {
        bool changed = false;
        TView* base = window->GetBaseView();
        if (base && !window->ShowsComposedList()) {
            std::vector<TSubdoc*> items;
            base->CollectItems(items);
            const TCreationParameters& parameters = window->Parameters();
            // The concatenation is empty only when both ProjHdrSK1 and ViewHdrSK3 are empty, and
            // then no comparison is made.
            if (!(parameters.ProjHdrSK1 + parameters.ViewHdrSK3).empty()) {
                std::vector<TObjHandle> handles;
                for (TSubdoc* item : items)
                    handles.push_back(item->Handle());
                changed = !UtlTV::SameData(window->Outline(), handles);
            }
        }
        if (!changed && window->AllViewsOpen())
            window->ShowSelectedItem();
        else
            window->RebuildViewWindow();
    }
}

void TfmMain::Cascade()
{
    FClientArea->cascadeSubWindows();
}

// Returns null without a factory, when the factory's widget is not a TViewWindowPort (the widget
// is then deleted), or on a std::exception.
TViewWindowPort* TfmMain::CreateViewWindow(const std::vector<TSubdoc*>& items,
                                           const TCreationParameters& parameters)
{
    if (!FViewWindowFactory)
        return nullptr;
    try {
        QWidget* widget = FViewWindowFactory(items, parameters);
        auto* port = dynamic_cast<TViewWindowPort*>(widget);
        if (!port) {
            delete widget;
            return nullptr;
        }
        QMdiSubWindow* window = FClientArea->addSubWindow(widget);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The icon is made once and shared with PrepareViewWindow, whichever of the two runs
        // first.
        if (FViewWindowIcon.isNull())
            FViewWindowIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
        window->setWindowIcon(FViewWindowIcon);
        window->setWindowTitle(QString::fromStdString(parameters.Caption));
        switch (parameters.WindowState) {
        case 1:
            window->showMinimized();
            break;
        case 2:
            window->showMaximized();
            break;
        default:
            window->show();
        }
        // Position and size are applied after showing, and only when set. A negative Top or Left,
        // or a zero Width or Height, keeps the area's default placement.
        if (parameters.Top >= 0 && parameters.Left >= 0)
            window->move(parameters.Left, parameters.Top);
        if (parameters.Height > 0 && parameters.Width > 0)
            window->resize(parameters.Width, parameters.Height);
        FClientArea->setActiveSubWindow(window);
        return port;
    } catch (const std::exception& e) {
        // The failure is recorded only when there is an exception set; the caller sees just a
        // null.
        if (FMultiDoc && FMultiDoc->ExceptionSet)
            FMultiDoc->ExceptionSet->Add(UProblemDomain::kUnit, "CreateMDIChild", e.what(), ecSystem);
        return nullptr;
    }
}

void TfmMain::PrepareViewWindow()
{
    if (FViewWindowIcon.isNull())
        FViewWindowIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    // The prepared child is made once and kept in FPreparedViewWindow; later calls leave it as it
    // is.
    if (!FPreparedViewWindow)
        FPreparedViewWindow.reset(TfmMDIChild::Prepare(
            TViewSet::DefaultNoteFont(FMultiDoc ? FMultiDoc->SystemParameterSet : nullptr)));
}

void TfmMain::AuditOpenViews(TViewSet*)
{
    if (!FMultiDoc)
        return;
    Gateway().SetBusyCursor(true);
    TWin::LockWindowUpdates();
    TViewWindowPort* focus = nullptr;
    try {
        // Duplicates are dropped before the count, so start views open only when exactly one
        // document remains.
        FMultiDoc->DropDuplicateDocument();
        if (FMultiDoc->DocumentCount() == 1) {
            TComDoc* first = FMultiDoc->FirstDocument();
            TViewSet& viewSet = first->ViewSet();
            // Affiliated projects are opened from a local copy of the list, one per path;
            // OpenAffiliatedProject skips any path that is not a file.
            const TStringLines affiliated = viewSet.AffiliatedProjects;
            for (const std::string& path : affiliated)
                OpenAffiliatedProject(path);
            // Opening affiliated projects may change the current document, so the first document's
            // view set is selected again before its views open.
            FMultiDoc->SelectViewSet(&viewSet);
            std::vector<TView*> views;
            FMultiDoc->CollectAllViews(views);
            const TStringLines order = viewSet.ViewOpeningOrder;
            // The order is walked from its last line to its first, and each match replaces focus.
            // The earliest line that yields a window therefore sets the final focus, and a view
            // whose ViewHdrSK3 matches no line is not opened.
            for (auto line = order.rbegin(); line != order.rend(); ++line)
                for (TView* view : views)
                    if (view->ViewHdrSK3 == *line)
                        if (TViewWindowPort* window = StartWindow(*view))
                            focus = window;
            if (viewSet.MaximizeOnOpening)
                if (TViewWindowPort* startup = CreateStartupView())
                    focus = startup;
            if (focus && viewSet.OrganizeOnOpening)
                sbOrganizeViewsClick();
        }
        // Also reached when there is not exactly one document; the current view set's first view
        // is then opened or brought to the front.
        if (!focus)
            if (TViewSet* current = FMultiDoc->CurrentViewSet(); current && current->ViewCount() > 0)
                focus = StartWindow(*current->GetView(0));
        if (focus)
            if (QMdiSubWindow* window = SubWindowOf(focus))
                FClientArea->setActiveSubWindow(window);
    } catch (const std::exception& e) {
        Report("AuditOpenViews", e.what());
    }
    TWin::UnlockWindowUpdates();
    Gateway().SetBusyCursor(false);
}

// The loop keeps the last matching window; when there is none, TClassView::NewViewWindow makes
// one.
TViewWindowPort* TfmMain::StartWindow(TView& view)
{
    // A project that is open already (the organizer made current again, say) keeps the window of
    // its view: a second window on the same items would lose what the first one holds uncommitted.
    TViewWindowPort* shown = nullptr;
    for (TViewWindowPort* window : ViewWindows())
        if (window->GetBaseView() == &view)
            shown = window;
    if (!shown)
        return TClassView::NewViewWindow(*this, view);
    shown->ShowInFront();
    return shown;
}

void TfmMain::OpenAffiliatedProject(const std::string& path)
{
    if (!FMultiDoc || !FileSystem().IsFile(path))
        return;
    Gateway().SetBusyCursor(true);
    FMultiDoc->BeginUpdate();
    // The previous current document is kept so it can be restored if the new one is closed.
    TComDoc* previous = FMultiDoc->CurrentDocument;
    TComDoc* document = FMultiDoc->NewDocument();
    // A project that cannot be opened leaves no empty project behind, and one that is open
    // already is not loaded a second time.
    if (!document->ProjectManager().OpenProjectFile(path) || FMultiDoc->IsAlreadyOpen(document)) {
        FMultiDoc->CloseDocument(document);
        // Falls back to the first document when the previous one is no longer found.
        FMultiDoc->CurrentDocument =
            FMultiDoc->FindDocument(previous) ? previous : FMultiDoc->FirstDocument();
    } else {
        // A project that opened loads its views from its client, invalidates the views menu and
        // deletes its work files.
        document->ViewSet().LoadFromClient();
        FMultiDoc->InvalidateViewsMenu();
        document->ProjectManager().DeleteWorkFiles();
    }
    FMultiDoc->EndUpdate();
    Gateway().SetBusyCursor(false);
}

void TfmMain::sbOrganizeViewsClick()
{
    showMaximized();
    // The places follow the maximised client area: let the window take its new size first.
    QApplication::sendPostedEvents(this);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // StackingOrder lists the children from bottom to top, so reversing it puts the topmost child
    // first.
    const auto windows = FClientArea->subWindowList(QMdiArea::StackingOrder);
    // Index 0 is the active, topmost child.
    std::vector<QMdiSubWindow*> children(windows.rbegin(), windows.rend());
    TWin::LockWindowUpdates();
    if (!children.empty())
        children[0]->showNormal();
    const QRect area = FClientArea->viewport()->rect();
    const std::vector<QRect> places =
        ArrangeViews(area.width(), area.height(), static_cast<int>(children.size()));
    // Only the first one to three children get places, and with four or more the rest keep their
    // geometry. With three, the topmost goes to the right column, the next to the lower-left block
    // and the third to the top strip.
    for (size_t i = 0; i < places.size(); ++i) {
        children[i]->showNormal();
        children[i]->setGeometry(places[i]);
    }
    if (!children.empty()) {
        // With three or more children, the one in the lower-left block is raised; otherwise it is
        // the topmost child.
        QMdiSubWindow* shown = children.size() >= 3 ? children[1] : children[0];
        shown->show();
        shown->raise();
    }
    TWin::UnlockWindowUpdates();
}

// The selection is remembered by its data handle, and the refill runs inside both update brackets.
// After they close, the node with that handle is selected again, or outline.Child(0, 0) when
// nothing was selected or the handle is gone.
void TfmMain::RefillTreeView(const std::function<void(TViewWindowPort&, TOutline&)>& refill)
{
    TViewWindowPort* window = ActiveViewWindow();
    if (!window || !FMultiDoc)
        return;
    FMultiDoc->BeginUpdate();
    TOutline& outline = window->Outline();
    outline.BeginUpdate();
    Gateway().SetBusyCursor(true);
    const TNodeHandle selected = outline.Selected();
    const TObjHandle item = selected ? outline.Data(selected) : 0;
    refill(*window, outline);
    Gateway().SetBusyCursor(false);
    outline.EndUpdate();
    FMultiDoc->EndUpdate();
    const TNodeHandle again = item ? UtlTV::FindNodeByData(outline, item) : 0;
    outline.Select(again ? again : outline.Child(0, 0));
}

void TfmMain::RepopulateTreeView()
{
    // Clears the tree and refills it from the window's first view; with no first view the tree
    // stays empty.
    RefillTreeView([](TViewWindowPort& window, TOutline& outline) {
        UtlTV::ClearTree(outline);
        if (TView* view = window.GetFirstView())
            view->FillTreeView(outline, window.CardView());
    });
}

void TfmMain::ReorientTreeView()
{
    // Only the root data survives the refill. Roots whose handle no longer resolves to a TSubdoc
    // are dropped, and the rest are refilled using the window's parameters, WithChildren and
    // card-view flag.
    RefillTreeView([](TViewWindowPort& window, TOutline& outline) {
        std::vector<TObjHandle> roots;
        UtlTV::CollectRootData(outline, roots);
        UtlTV::ClearTree(outline);
        std::vector<TSubdoc*> items;
        for (TObjHandle handle : roots)
            if (TSubdoc* root = TSubdoc::FromHandle(handle))
                items.push_back(root);
        TClassView::FillTree(window.Parameters(), items, outline, window.Parameters().WithChildren,
                             window.CardView());
    });
}

void TfmMain::GetMainLayout(TMainWindowLayout& layout) const
{
    layout.ClientWidth = FClientArea->width();
    layout.ClientHeight = FClientArea->height();
    layout.StatusTop = statusBar()->geometry().top();
    layout.StatusHeight = statusBar()->height();
    layout.ToolBarTop = FSpeedPanel->geometry().top();
    layout.ToolBarHeight = FSpeedPanel->height();
}

void TfmMain::OpenProxyProject()
{
    if (!FMultiDoc || !FMultiDoc->StartupRecord.ProxyHandOver)
        return;
    Gateway().SetBusyCursor(true);
    bool downloaded = false;
    std::string title;
    try {
        const std::string file = TPathFileExt::AddSlash(TPathFileExt::ExeDir()) + kProxyFile;
        // The hand-over file names the project on its first line.
        std::string text;
        // A missing file and an unreadable one both leave text empty, so nothing opens and the
        // file stays.
        if (FileSystem().IsFile(file) && !FileSystem().ReadFile(file, text))
            text.clear();
        if (!text.empty()) {
            // The path is opened as it was written: file names here tell letter case apart. Only
            // the mark of a browser's download copy is looked for in any case.
            const std::string path = UtlStr::Trim(text.substr(0, text.find('\n')));
            FMultiDoc->OpenProject(*this, path, false);
            // A download copy keeps its title but loses its file name, so the open project has no
            // file behind it.
            if (UtlStr::UpperCase(path).find(kDownloadMark) != std::string::npos &&
                FMultiDoc->CurrentDocument) {
                downloaded = true;
                title = FMultiDoc->CurrentDocument->ProjectManager().GetTitle();
                FMultiDoc->CurrentDocument->ProjectManager().SetFileName("");
            }
            // The hand-over file is deleted whatever OpenProject did, so it is acted on only once.
            FileSystem().Delete(file);
            RefreshMainMenus();
            activateWindow();
            raise();
        }
        if (downloaded) {
            // The return below skips the release at the end, so the busy cursor is dropped here,
            // before the message shows.
            Gateway().SetBusyCursor(false);
            TMessageRequest request;
            request.Text = title + kDownloadedAsUntitled;
            request.Type = mtInformation;
            request.Buttons = mbOK;
            Gateway().Message(request);
            return;
        }
    } catch (const std::exception& e) {
        Report("OpenProxyProject", e.what());
    }
    Gateway().SetBusyCursor(false);
}
