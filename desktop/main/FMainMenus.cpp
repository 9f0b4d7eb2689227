// The main window's menus: the table the menu bar is built from, the Views menu of the open
// projects and its entries' handlers, the Window menu's list of windows, the Items menu of the
// active view window, and the command-state refresh.

#include "main/FMain.h"

#include "main/ActionNames.h"
#include "main/MenuModes.h"
#include "main/ToolsMenu.h"

#include "USystemParameters.h"
#include "outline/ClassView.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace
{

using namespace FMain;

// --- the menus ----------------------------------------------------------------------------------

// One entry of a menu: "-" is a separator; a caption whose entries follow with the menu's own
// name as their parent is a submenu.
struct TMenuEntry {
    // A parent is found by the name of a submenu built earlier in the table, so a submenu's entry
    // must come before its items.
    const char* Parent; // object name of the menu the entry belongs to ("" for the menu bar)
    // A caption that starts with "-" is a separator, and any text after the dash becomes part of
    // that separator's object name.
    const char* Caption;
    // Becomes the action's status tip; empty means no tip.
    const char* Hint = "";
    // The text of a key sequence; empty means the action has no shortcut.
    const char* Shortcut = "";
    // When true, the entry makes a QMenu instead of an action, and the entry's own name is then
    // the parent name its items use.
    bool Submenu = false;
};

// The menus in their order. Object names follow MenuItemName of the captions, except for the
// two separators that are shown and hidden with their commands.
const TMenuEntry kMenus[] = {
    {"", "&File", "", "", true},
    {"miFile", "&New", "Create a new project", "", true},
    {"miNew", "&Application"},
    {"miNew", "&Project"},
    {"miFile", "&Open Project", "Open an existing project"},
    {"miFile", "&Save Project", "Save current project"},
    {"miFile", "Save Project &As...", "Save current project as..."},
    {"miFile", "Cl&ose All Projects", "Close all open projects"},
    {"miFile", "-organizer"},
    {"miFile", "Clipboard Or&ganizer", "Open the Organizer"},
    {"miFile", "-"},
    {"miFile", "&Print...", "Audit views...", "", true},
    {"miPrint", "Print &Item", "Audit the current item"},
    {"miPrint", "Print Item &Tree", "Audit the current sub-tree"},
    {"miPrint", "-"},
    {"miPrint", "Print All Items in &View", "Audit the current view"},
    {"miFile", "&Show...", "Show special options...", "", true},
    {"miShow", "Startup View Definition"},
    {"miShow", "&Report Definitions"},
    {"miShow", "-"},
    {"miShow", "&Headers && Footers"},
    {"miShow", "&Printer Setup"},
    {"miShow", "Default &Font Selection"},
    {"miShow", "-references"},
    {"miShow", "References &Database...", "", "", true},
    {"miReferencesDatabase", "&Network"},
    {"miReferencesDatabase", "&Internet"},
    {"miReferencesDatabase", "&Stored Documents"},
    {"miReferencesDatabase", "&Email Addresses"},
    {"miReferencesDatabase", "-"},
    {"miReferencesDatabase", "&All References"},
    {"miFile", "-"},
    {"miFile", "E&xit", "Exit this application"},
    {"", "&Edit", "", "", true},
    {"miEdit", "Cu&t", "Cut to clipboard", "Ctrl+X"},
    {"miEdit", "&Copy", "Copy to clipboard", "Ctrl+C"},
    {"miEdit", "&Paste", "Paste from clipboard", "Ctrl+V"},
    {"miEdit", "Cl&one", "Clone Item or Text", "Ctrl+K"},
    {"miEdit", "&Un-do Typing", "Undo last text change", "Ctrl+Z"},
    {"miEdit", "-"},
    {"miEdit", "&Find", "", "Ctrl+F"},
    {"miEdit", "&Replace", "", "Ctrl+R"},
    {"miEdit", "Repeat &Last Find", "", "F3"},
    {"miEdit", "-"},
    {"miEdit", "Editor &Bars", "Set editor bars", "", true},
    {"miEditorBars", "&Basic", "Show caption bar only"},
    {"miEditorBars", "&Data Entry", "Show bars for data entry"},
    {"miEditorBars", "&Cell Naming", "Show bars for cell naming"},
    {"miEditorBars", "-"},
    {"miEditorBars", "&None", "Show no bars"},
    {"miEdit", "-"},
    {"miEdit", "&Search Views", "Search one or all views", "Ctrl+S"},
    {"miEdit", "-"},
    {"miEdit", "&Turbo Search", "", "Ctrl+T"},
    {"", "&Views", "", "", true},
    {"", "&Items", "", "", true},
    {"", "&Reports", "", "", true},
    {"", "&Tools", "", "", true},
    {"miTools", "-"},
    {"miTools", "Customize Tools"},
    {"", "&Debug", "", "", true},
    {"miDebug", "E&xception Log"},
    {"miDebug", "&Table Editors"},
    {"miDebug", "Scru&b Formatting"},
    {"miDebug", "&Remove Page Breaks"},
    {"miDebug", "System &Parameters"},
    {"", "&Options", "", "", true},
    {"miOptions", "&Project Options"},
    {"miOptions", "-"},
    {"miOptions", "&Application Options"},
    {"", "&Window", "", "", true},
    {"miWindow", "&Cascade", "Arrange windows to overlap"},
    {"miWindow", "Tile &Horizontally", "Arrange windows side-by-side"},
    {"miWindow", "Tile &Vertically", "Arrange windows vertically"},
    {"miWindow", "-"},
    {"miWindow", "&Line Up Icons", "Line up window icons at bottom of main window"},
    {"miWindow", "-"},
    {"miWindow", "A&rrange Views"},
    {"miWindow", "-"},
    {"miWindow", "Cl&ose All Windows", "Close all open windows"},
    {"", "&Help", "", "", true},
    {"miHelp", "&Contents"},
    {"miHelp", "&Search Contents..."},
    {"miHelp", "-"},
    {"miHelp", "&Video Clips"},
    {"miHelp", "-"},
    {"miHelp", "&About...", "About this application..."},
};

} // namespace

// Builds the whole menu bar from kMenus in one pass. The menus vector records each submenu under
// its name so that later entries can find their parent.
void TfmMain::BuildMenus()
{
    std::vector<std::pair<std::string, QMenu*>> menus;
    // The lookup is linear and returns null for an unknown name. The empty menu-bar name is never
    // stored; top-level submenus use menuBar() instead.
    auto menuNamed = [&menus](const std::string& name) -> QMenu* {
        for (const auto& [menuName, menu] : menus)
            if (menuName == name)
                return menu;
        return nullptr;
    };
    for (const TMenuEntry& entry : kMenus) {
        const std::string caption = entry.Caption;
        QMenu* parentMenu = menuNamed(entry.Parent);
        // Using rfind at position 0 tests only whether the caption starts with "-".
        if (caption.rfind('-', 0) == 0) {
            QAction* separator = parentMenu->addSeparator();
            // Two separators come and go with their commands: they carry names.
            if (caption.size() > 1)
                separator->setObjectName(QString::fromStdString("miSeparator" + caption.substr(1)));
            continue;
        }
        // This name, made from the caption by MenuItemName, is the one Action() looks up, as with
        // "miExit" below.
        const std::string name = ActionNames::MenuItemName(caption);
        QAction* action = nullptr;
        if (entry.Submenu) {
            // The Parent string is empty only for entries on the menu bar.
            QMenu* menu = *entry.Parent ? parentMenu->addMenu(QString::fromStdString(caption))
                                        : menuBar()->addMenu(QString::fromStdString(caption));
            // The QMenu takes the name with "Menu" appended, while its menu action takes the plain
            // name at the step below. That way Action(name) finds the action, and menuNamed finds
            // the QMenu through the vector.
            menu->setObjectName(QString::fromStdString(name + "Menu"));
            // Views, Items and Reports are filled and emptied in place. Qt gives a menu that pops up
            // without entries no size at all and then never maps it on the screen again, however
            // full it gets: a menu is never sized to nothing.
            menu->setMinimumSize(1, 1);
            action = menu->menuAction();
            menus.emplace_back(name, menu);
        } else {
            action = parentMenu->addAction(QString::fromStdString(caption));
            if (*entry.Shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(entry.Shortcut)));
        }
        action->setObjectName(QString::fromStdString(name));
        action->setStatusTip(QString::fromUtf8(entry.Hint));
    }
    // These pointers are kept for later use without null checks, so the table must contain these
    // submenus.
    FViewsMenu = menuNamed("miViews");
    FItemsMenu = menuNamed("miItems");
    FReportsMenu = menuNamed("miReports");
    FToolsMenu = menuNamed("miTools");
    FToolsMenuPort = std::make_unique<TToolsMenu>(FToolsMenu, Action("miCustomizeTools"));
    FWindowMenu = menuNamed("miWindow");
    // The print command's default item is "Print Item".
    menuNamed("miPrint")->setDefaultAction(Action("miPrintItem"));
    // All References is the default action of the References Database submenu.
    menuNamed("miReferencesDatabase")->setDefaultAction(Action("miAllReferences"));
    // The debug menu is part of the menu bar but never shown.
    Action("miDebug")->setVisible(false);
    // This separator is added after the table's Window entries, and RebuildWindowList treats
    // everything after it as the list of windows.
    FWindowListSeparator = FWindowMenu->addSeparator();
    FWindowListSeparator->setObjectName("miWindowListSeparator");
    // The window list is rebuilt every time the Window menu is about to open.
    connect(FWindowMenu, &QMenu::aboutToShow, this, &TfmMain::RebuildWindowList);

    // The commands the main window owns itself; the others are connected by their commands.
    connect(Action("miExit"), &QAction::triggered, this, &QWidget::close);
    connect(Action("miArrangeViews"), &QAction::triggered, this, &TfmMain::sbOrganizeViewsClick);
}

// --- menus ---------------------------------------------------------------------------------------------

void TfmMain::OpenStartViewsWhenShown()
{
    // Refreshes only once the window has been shown and a project was loaded at startup.
    if (FShown && ProjectLoadedAtStart)
        RefreshMainMenus();
}

// Applies the application settings to the menus, rebuilds the Views menu, audits the open views
// after a startup load, and refreshes the command states. Clearing ProjectLoadedAtStart at the end
// means the audit runs at most once.
void TfmMain::RefreshMainMenus()
{
    TSystemParameterSet* settings = FMultiDoc ? FMultiDoc->SystemParameterSet : nullptr;
    // A missing parameter set, or a missing parameter, counts as false.
    auto setting = [settings](const char* key) {
        const TSystemParameter* parameter = settings ? settings->Find(kApplicationSection, key) : nullptr;
        return parameter && parameter->AsBoolean();
    };
    const bool organizer = setting("AddPersonalOrganizer");
    Action("miClipboardOrganizer")->setVisible(organizer);
    Action("miSeparatororganizer")->setVisible(organizer);
    Action("miTools")->setVisible(setting("AddToolsMenu"));
    // Outside a private build the download button is hidden. In a private build its visibility is
    // left as it was.
    if (!PrivateBuild())
        Action("sbDownload")->setVisible(false);
    BuildViewsMenu();
    if (ProjectLoadedAtStart)
        AuditOpenViews(nullptr);
    UpdateMenuItems();
    ProjectLoadedAtStart = false;
}

bool TfmMain::BuildViewsMenu()
{
    // Returns false without touching the menu while the projects are inside an update bracket.
    if (!FMultiDoc || FMultiDoc->IsUpdating())
        return false;
    // This only hides the Tools menu; it never shows it again.
    if (!FMultiDoc->StartupRecord.ToolsMenu)
        Action("miTools")->setVisible(false);
    QMdiSubWindow* active = FClientArea->currentSubWindow();
    const bool maximised = active && active->isMaximized();
    // A maximised active window is shown normal for the rebuild and maximised again afterwards,
    // with window updates locked in between.
    if (maximised) {
        TWin::LockWindowUpdates();
        active->showNormal();
    }
    // Every entry goes with its name, so that the names can be used again at once.
    const auto entries = FViewsMenu->actions();
    // Entries are removed last to first. A submenu's items go before the submenu, and deleting the
    // QMenu also frees its menu action.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (QMenu* submenu = (*entry)->menu()) {
            const auto items = submenu->actions();
            for (auto item = items.rbegin(); item != items.rend(); ++item) {
                (*item)->setObjectName(QString());
                submenu->removeAction(*item);
                delete *item;
            }
            submenu->menuAction()->setObjectName(QString());
            submenu->setObjectName(QString());
            FViewsMenu->removeAction(*entry);
            delete submenu;
        } else {
            (*entry)->setObjectName(QString());
            FViewsMenu->removeAction(*entry);
            delete *entry;
        }
    }
    // Duplicates are dropped and special documents moved to the end before any index is taken, so
    // the index in each submenu's name follows GetDocument order.
    if (FMultiDoc->DocumentCount() > 0) {
        FMultiDoc->DropDuplicateDocument();
        FMultiDoc->MoveSpecialDocumentsLast();
    }
    for (int i = 0; i < FMultiDoc->DocumentCount(); ++i) {
        TComDoc* document = FMultiDoc->GetDocument(i);
        // Read-only sets, such as the manual, get no submenu, but their index is still used. For
        // example, with documents 0, 1 and 2 where 1 is read-only, the names end in 0 and 2.
        if (!document->ViewSet().ReadOnly)
            AddProjectSubmenu(document, i);
    }
    if (maximised) {
        if (QMdiSubWindow* window = FClientArea->currentSubWindow())
            window->showMaximized();
        TWin::UnlockWindowUpdates();
    }
    return true;
}

void TfmMain::AddProjectSubmenu(TComDoc* document, int index)
{
    // Both the submenu and its menu action are named with the prefix plus the document index.
    QMenu* submenu = FViewsMenu->addMenu(QString::fromStdString(document->ProjectManager().GetTitle()));
    const QString name = QString::fromStdString(kViewsMenuPrefix + std::to_string(index));
    submenu->setObjectName(name);
    submenu->menuAction()->setObjectName(name);
    // The item carries no project: it regenerates the current project's startup view.
    connect(submenu->addAction(kRegenerateStartupView), &QAction::triggered, this,
            &TfmMain::CreateStartupViewClick);
    submenu->addSeparator();
    TViewSet& viewSet = document->ViewSet();
    for (const auto& view : viewSet.Views) {
        if (!view->Parameters.InViewsMenu)
            continue;
        QAction* item = submenu->addAction(QString::fromStdString(view->LongId));
        item->setObjectName(QString::fromStdString(view->MenuItemName()));
        // The raw view pointer is a fallback for NoteMenuClick, which first looks the view up by
        // the action's name.
        item->setData(QVariant::fromValue(static_cast<void*>(view.get())));
        connect(item, &QAction::triggered, this, [this, item] { NoteMenuClick(item); });
    }
    // ViewCount counts every view, including those kept out of the menu.
    if (viewSet.ViewCount() > 0)
        submenu->addSeparator();
    QAction* close = submenu->addAction(kCloseProject);
    // The document is stored as a raw pointer. NoteMenuCloseProject checks it with FindDocument
    // before using it.
    close->setData(QVariant::fromValue(static_cast<void*>(document)));
    connect(close, &QAction::triggered, this, [this, close] { NoteMenuCloseProject(close); });
    // The customize entry is offered only outside single-project mode.
    if (!FMultiDoc->StartupRecord.SingleProject) {
        submenu->addSeparator();
        QAction* customize = submenu->addAction(kCustomizeProject);
        customize->setData(QVariant::fromValue(static_cast<void*>(document)));
        connect(customize, &QAction::triggered, this, [this, customize] { CustomizeViews1Click(customize); });
    }
}

void TfmMain::RebuildWindowList()
{
    // Everything after the list's separator is the list of child windows.
    const auto actions = FWindowMenu->actions();
    // If the separator is missing, start equals end and nothing is removed.
    const auto start = std::find(actions.begin(), actions.end(), FWindowListSeparator);
    for (auto action = start == actions.end() ? actions.end() : start + 1; action != actions.end();
         ++action) {
        FWindowMenu->removeAction(*action);
        delete *action;
    }
    const auto windows = FClientArea->subWindowList();
    // The separator is hidden when there are no child windows to list.
    FWindowListSeparator->setVisible(!windows.isEmpty());
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        // For example, the second window titled "Notes" is listed as "&2 Notes", with 2 as its
        // accelerator.
        QAction* entry = FWindowMenu->addAction(QString("&%1 %2").arg(number++).arg(window->windowTitle()));
        entry->setCheckable(true);
        // Only the entry for the current sub-window is checked.
        entry->setChecked(window == FClientArea->currentSubWindow());
        connect(entry, &QAction::triggered, this,
                [this, window] { FClientArea->setActiveSubWindow(window); });
    }
}

void TfmMain::ShowItemsMenuOf(QMdiSubWindow* window)
{
    // The active view window's own Items menu takes the place of the empty one.
    FItemsMenu->clear();
    if (!window || !window->widget())
        return;
    // Finds a QMenu named "ItemsMenu" anywhere below the window's widget. addActions shares the
    // child's actions rather than copying them, and without such a menu Items stays empty.
    if (auto* menu = window->widget()->findChild<QMenu*>("ItemsMenu"))
        FItemsMenu->addActions(menu->actions());
}

bool TfmMain::UpdateMenuItems()
{
    // Returns false while updating, and also when the active sub-window is not a view window port.
    if (!FMultiDoc || FMultiDoc->IsUpdating())
        return false;
    QMdiSubWindow* active = FClientArea->currentSubWindow();
    TViewWindowPort* window = PortOf(active);
    if (active && !window)
        return false;
    if (window && FMultiDoc->CurrentDocument) {
        TView* view = window->GetFirstView();
        if (view && FMultiDoc->IsViewOpen(view)) {
            Action("sbCardView")->setChecked(window->CardView());
            Action("sbIsolate")->setChecked(view->IsIsolated());
            // A composed window keeps its own caption ("Startup View", a report's title).
            if (window->IsBaseView() && !window->ShowsComposedList() && view->ViewSet &&
                view->ViewSet->ProjectManager)
                window->SetWindowCaption(view->ViewSet->ProjectManager->GetTitle() + " - " + view->LongId);
            const auto& bars = view->ViewSet->EditorBars;
            // The checked bar button is chosen from EditorBars[5] and [2]. If 5 is set and 2 is
            // clear, Data Entry is checked; if both are set, Cell Naming; if 5 is clear, Basic
            // Entry.
            const char* down = bars[5] && !bars[2]  ? "sbDataEntry"
                               : bars[5] && bars[2] ? "sbCellNaming"
                                                    : "sbBasicEntry";
            Action(down)->setChecked(true);
        }
    }
    // Menu modes are applied even when there is no active window.
    if (FMultiDoc->MenuModes)
        FMultiDoc->MenuModes->Apply();
    return true;
}

bool TfmMain::ShowEditorBars()
{
    TWin::LockWindowUpdates();
    // Editable views that are not isolated get their set's bars. Isolated views get them with the
    // flag true, and an isolated view without a view set gets six false bars. Read-only views that
    // are not isolated are left as they are.
    for (TViewWindowPort* window : ViewWindows()) {
        TViewSet* viewSet = window->FirstViewSet();
        TView* view = window->GetFirstView();
        if (viewSet && !viewSet->ReadOnly && view && !view->IsIsolated())
            window->ArrangeEditorBars(viewSet->EditorBars, false);
        else if (view && view->IsIsolated())
            window->ArrangeEditorBars(viewSet ? viewSet->EditorBars : std::array<bool, 6>{}, true);
    }
    TWin::UnlockWindowUpdates();
    return true;
}

// Finds the view from the action's name, falling back to the pointer stored in the action. The
// marker records how far the method got, for the report.
void TfmMain::NoteMenuClick(QAction* item)
{
    if (!FMultiDoc || !item)
        return;
    std::string marker = "0";
    try {
        marker = "1";
        FMultiDoc->BeginUpdate();
        marker = "2";
        TWin::LockWindowUpdates();
        marker = "3";
        const std::string name = item->objectName().toStdString();
        marker = "4";
        // The key is the name without its first two characters, cut to at most 40. For example,
        // "miAbc" gives "Abc", and a name of two characters or fewer gives an empty key.
        const std::string key = name.size() > 2 ? name.substr(2, 40) : std::string();
        marker = "5";
        TView* view = FMultiDoc->FindViewByKey(key);
        marker = "5.1";
        if (!view)
            view = static_cast<TView*>(item->data().value<void*>());
        marker = "6";
        // Only a view that IsViewOpen accepts is shown. If it already has a window, that window is
        // brought up; otherwise a new view window is made for it.
        if (view && FMultiDoc->IsViewOpen(view)) {
            if (view->HasWindow())
                view->ShowViewWindow();
            else
                TClassView::NewViewWindow(*this, *view);
        }
        marker = "20";
    } catch (const std::exception& e) {
        Report("NoteMenuClick", std::string(e.what()) + "(" + marker + ")");
    }
    // EndUpdate and the unlock run after the catch, so they balance the begin and the lock even
    // when a later step threw.
    FMultiDoc->EndUpdate();
    TWin::UnlockWindowUpdates();
}

// Works like sbCloseProjectClick, but for the document stored in the action instead of the current
// one.
void TfmMain::NoteMenuCloseProject(QAction* item)
{
    if (!FMultiDoc || !item)
        return;
    FMultiDoc->BeginUpdate();
    auto* document = static_cast<TComDoc*>(item->data().value<void*>());
    // FindDocument confirms the stored pointer still names an open document before it is used.
    if (document && FMultiDoc->FindDocument(document)) {
        ClosingViewSet = &document->ViewSet();
        if (document->ProjectManager().CloseProject()) {
            FMultiDoc->CloseDocument(document);
            FMultiDoc->InvalidateViewsMenu();
        }
    }
    FMultiDoc->EndUpdate();
}

void TfmMain::CustomizeViews1Click(QAction* item)
{
    // Without the dialog there is nothing to close the views for.
    if (!FProjectOptions)
        return;
    // Every view window is closed before the dialog opens, even if the document is then not found.
    CloseAllViews();
    auto* document = item ? static_cast<TComDoc*>(item->data().value<void*>()) : nullptr;
    if (document && FMultiDoc && FMultiDoc->FindDocument(document))
        FProjectOptions(document->ViewSet(), false);
}
