// The main window over real projects: the Views menu, view windows made through a factory, the
// hooks, Arrange Views and the window-update lock.

#include "main/FMain.h"

#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "IniFile.h"
#include "ProgramFile.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UProjectSchema.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>

namespace
{

// A view window widget for the main window: a fake window port inside a QWidget.
class TTestViewWindow : public QWidget, public TFakeViewWindow
{
};

// Opens a hidden main window and replaces its view window factory with one that builds fake
// windows and counts them in FMade.
class MainWindowViewsTest : public TMainWindowFixture
{
protected:
    MainWindowViewsTest()
    {
        // Turned on before the window is opened; the Tools menu tests below depend on it.
        FRecord.ToolsMenu = true;
        OpenMainWindow({.Show = false});
        FMain->SetViewWindowFactory([this](const std::vector<TSubdoc*>& items, const TCreationParameters& p) {
            auto* window = new TTestViewWindow;
            window->Params = p;
            for (TSubdoc* item : items)
                if (!item->Parent)
                    window->Tree.Insert(0, -1, item->TreeText, item->Handle());
            // Links the fake window to the view whose creation key is built from the project and
            // view keys in the parameters.
            window->BaseView = FDocs->FindViewByCreationKey(p.ProjHdrSK1 + p.ViewHdrSK3);
            ++FMade;
            return window;
        });
    }

    // A project with views of these names (no file).
    TComDoc* AddProject(const std::string& title, const std::vector<std::string>& views)
    {
        TComDoc* doc = NewProject(title);
        for (const std::string& name : views) {
            TView* view = AddView(*doc, name);
            // Loads the view's parameters from the view itself, so the creation parameters handed
            // to the factory describe this view.
            view->Parameters.LoadFromView(*view);
            // Gives each view one item, so the windows made for it have a tree entry.
            view->Items.AddItemUnder(nullptr, name + " item");
        }
        return doc;
    }

    // The entries of a submenu: captions, "-" for separators.
    static std::vector<std::string> Entries(QMenu* menu)
    {
        std::vector<std::string> entries;
        for (QAction* action : menu->actions())
            entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return entries;
    }

    // Number of view windows the factory has built; tests use it to tell a newly opened window
    // from a raised one.
    int FMade = 0;
};

TEST_F(MainWindowViewsTest, TheViewsMenuHasOneSubmenuPerProjectButTheManual)
{
    TComDoc* manual = AddProject("Manual", {"Help"});
    manual->ViewSet().ReadOnly = true;
    FDocs->ManualDocument = manual;
    AddProject("Plan", {"Tasks", "Notes"});
    AddProject("Diary", {});
    ASSERT_TRUE(FMain->BuildViewsMenu());

    const auto submenus = FMain->ViewsMenu()->actions();
    // Three projects but only two submenus, because the read-only manual gets none.
    ASSERT_EQ(submenus.size(), 2);
    EXPECT_EQ(submenus[0]->text().toStdString(), "Plan");
    EXPECT_EQ(submenus[0]->menu()->objectName().toStdString(), "Views1Menu0") << "the manual moved last";
    EXPECT_EQ(submenus[1]->menu()->objectName().toStdString(), "Views1Menu1");
    EXPECT_EQ(Entries(submenus[0]->menu()),
              (std::vector<std::string>{"Regenerate Startup View", "-", "Tasks", "Notes", "-",
                                        "Close Project", "-", "Customize Project"}));
    // Diary has no views, so its view entries and the separator that would follow them drop out,
    // leaving a single separator before Close Project.
    EXPECT_EQ(Entries(submenus[1]->menu()),
              (std::vector<std::string>{"Regenerate Startup View", "-", "Close Project", "-",
                                        "Customize Project"}));
    TView* tasks = FDocs->GetDocument(0)->ViewSet().GetView(0);
    // Every view entry can be found as an action by the view's menu item name.
    ASSERT_NE(FMain->Action(tasks->MenuItemName()), nullptr);

    // Rebuilding reuses the names; single-project mode has no "Customize Project".
    FDocs->StartupRecord.SingleProject = true;
    ASSERT_TRUE(FMain->BuildViewsMenu());
    EXPECT_EQ(FMain->ViewsMenu()->actions().size(), 2);
    EXPECT_EQ(
        Entries(FMain->ViewsMenu()->actions()[0]->menu()),
        (std::vector<std::string>{"Regenerate Startup View", "-", "Tasks", "Notes", "-", "Close Project"}));
    // A rebuild replaces the submenus rather than adding new ones beside them, so each object name
    // appears once.
    EXPECT_EQ(FMain->findChildren<QMenu*>("Views1Menu0").size(), 1);

    // Inside an update bracket nothing is rebuilt.
    FDocs->BeginUpdate();
    // BuildViewsMenu returns false while an update bracket is open; ResetUpdate closes the bracket
    // again for the tests that follow.
    EXPECT_FALSE(FMain->BuildViewsMenu());
    FDocs->ResetUpdate();
}

// The Views and Items menus are empty until a project and one of its windows are open. Opened
// while empty, by key or by mouse, they must still drop down once they hold entries.
TEST_F(MainWindowViewsTest, MenusOpenedWhileEmptyDropDownOnceFilled)
{
    // A view window with an Items menu of its own, as every real one has.
    FMain->SetViewWindowFactory([this](const std::vector<TSubdoc*>&, const TCreationParameters& p) {
        auto* window = new TTestViewWindow;
        window->Params = p;
        window->BaseView = FDocs->FindViewByCreationKey(p.ProjHdrSK1 + p.ViewHdrSK3);
        // The Items menu belongs to the view window, so the main window's Items menu only gains
        // entries once this window is open.
        auto* items = new QMenu("&Items", window);
        items->setObjectName("ItemsMenu");
        items->addAction("Cl&ose View");
        (new QLineEdit(window))->setObjectName("Note");
        return window;
    });
    FMain->resize(900, 600);
    FMain->show();
    FMain->activateWindow();
    // Key presses only reach the menu bar once the window is active, so the test waits for that
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
    QMenuBar* bar = FMain->menuBar();
    const struct {
        const char* Name;
        Qt::Key Key;
        QMenu* Menu;
    } menus[] = {{"Views", Qt::Key_V, FMain->ViewsMenu()}, {"Items", Qt::Key_I, FMain->ItemsMenu()}};
    // Opens the menu from the menu bar and tells whether it dropped down on the screen; closes it
    // again with Escape.
    const auto dropsDown = [&](QMenu* menu, Qt::Key key, bool byMouse) {
        // Keys go to the main window once it is active again after the last menu.
        FMain->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == FMain.get(); }, 1000));
        if (byMouse)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : FMain.get(), key,
                            Qt::AltModifier);
        const bool popped = QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000);
        // Counts as dropped down only if the menu's native window is visible too, not just the
        // widget's visible flag.
        const bool shown = popped && menu->windowHandle() && menu->windowHandle()->isVisible();
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 1000)) << "closed with Escape";
        // Escape can close the menu yet leave the menu bar with an active entry; a second Escape
        // clears it, so the next try starts from the same state.
        if (bar->activeAction())
            QTest::keyClick(bar, Qt::Key_Escape);
        return shown;
    };

    for (const auto& m : menus) {
        ASSERT_TRUE(m.Menu->actions().isEmpty()) << m.Name;
        // While the menus are empty the results are not checked; these tries only put the menus
        // through an empty opening before they are filled.
        for (const bool byMouse : {false, true})
            dropsDown(m.Menu, m.Key, byMouse);
    }

    TComDoc* plan = AddProject("Plan", {"Tasks"});
    ASSERT_TRUE(FMain->BuildViewsMenu());
    // Opening a view window is what fills the Items menu; the Views menu is filled by the rebuild
    // just before.
    FMain->Action(plan->ViewSet().GetView(0)->MenuItemName())->trigger();
    QApplication::processEvents();
    FMain->findChild<QLineEdit*>("Note")->setFocus();
    for (const auto& m : menus) {
        ASSERT_FALSE(m.Menu->actions().isEmpty()) << m.Name;
        for (const bool byMouse : {false, true}) {
            SCOPED_TRACE(std::string(m.Name) + (byMouse ? " by mouse" : " by key"));
            EXPECT_TRUE(dropsDown(m.Menu, m.Key, byMouse));
        }
    }
}

// The first trigger builds one window titled "Project - View"; a second trigger only brings that
// window to the front.
TEST_F(MainWindowViewsTest, AViewEntryOpensItsWindowOnceAndThenRaisesIt)
{
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes"});
    ASSERT_TRUE(FMain->BuildViewsMenu());
    TView* notes = plan->ViewSet().GetView(1);
    QAction* entry = FMain->Action(notes->MenuItemName());
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_EQ(FMade, 1);
    ASSERT_EQ(FMain->ClientArea()->subWindowList().size(), 1);
    EXPECT_EQ(FMain->ClientArea()->subWindowList()[0]->windowTitle().toStdString(), "Plan - Notes");
    ASSERT_EQ(notes->FindViewWindow(), FMain->ViewWindows()[0]);

    // Minimising the window shows that the second trigger sends ShowInFront to the existing window
    // instead of building another.
    FMain->ClientArea()->subWindowList()[0]->showMinimized();
    entry->trigger();
    EXPECT_EQ(FMade, 1) << "no second window";
    EXPECT_EQ(static_cast<TFakeViewWindow*>(
                  static_cast<TTestViewWindow*>(FMain->ClientArea()->subWindowList()[0]->widget()))
                  ->Calls.back(),
              "ShowInFront");

    // An entry whose name no longer names a view still opens its view through the view it holds.
    TView* tasks = plan->ViewSet().GetView(0);
    QAction* tasksEntry = FMain->Action(tasks->MenuItemName());
    // With its object name changed, the entry no longer matches any view by name, yet triggering
    // it still builds the Tasks window, so FMade goes from 1 to 2.
    tasksEntry->setObjectName("miSTALE");
    tasksEntry->trigger();
    EXPECT_EQ(FMade, 2);
}

TEST_F(MainWindowViewsTest, CloseProjectClosesItsWindowsAndRemembersWhichWereOpen)
{
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes"});
    AddProject("Diary", {"Days"});
    ASSERT_TRUE(FMain->BuildViewsMenu());
    FMain->Action(plan->ViewSet().GetView(1)->MenuItemName())->trigger();
    ASSERT_EQ(FMade, 1);
    // Marked unmodified so that Close Project finds no unsaved changes in Plan.
    plan->ProjectManager().SetModified(false);
    QAction* close = nullptr;
    for (QAction* action : FMain->ViewsMenu()->actions()[0]->menu()->actions())
        if (action->text() == "Close Project")
            close = action;
    ASSERT_NE(close, nullptr);
    close->trigger();
    // Lets queued work from the close run before the window list and the menu are checked.
    QApplication::processEvents();
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_TRUE(FMain->ClientArea()->subWindowList().isEmpty());
    ASSERT_EQ(FMain->ViewsMenu()->actions().size(), 1) << "the menu follows the open projects";
    EXPECT_EQ(FMain->ViewsMenu()->actions()[0]->text().toStdString(), "Diary");
}

TEST_F(MainWindowViewsTest, StartViewsFollowTheOpeningOrderOfTheFirstProject)
{
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes", "Later"});
    TViewSet& set = plan->ViewSet();
    // The opening order lists Later and then Tasks; windows are built from the last line up, so
    // ViewWindows ends as [Tasks, Later].
    set.ViewOpeningOrder = {set.GetView(2)->ViewHdrSK3, set.GetView(0)->ViewHdrSK3};
    FMain->AuditOpenViews(&set);
    ASSERT_EQ(FMade, 2);
    const auto windows = FMain->ViewWindows();
    EXPECT_EQ(windows[0]->Parameters().Caption, "Plan - Tasks");
    EXPECT_EQ(windows[1]->Parameters().Caption, "Plan - Later") << "the first line's window opens last";

    // A second project gets only its first view.
    TComDoc* diary = AddProject("Diary", {"Days", "Nights"});
    // Diary's opening order names Nights, but as the second project it opens only its first view,
    // Days, making FMade 3.
    diary->ViewSet().ViewOpeningOrder = {diary->ViewSet().GetView(1)->ViewHdrSK3};
    FMain->AuditOpenViews(&diary->ViewSet());
    ASSERT_EQ(FMade, 3);
    EXPECT_EQ(FMain->ViewWindows()[2]->Parameters().Caption, "Diary - Days");
}

TEST_F(MainWindowViewsTest, AnAffiliatedProjectThatCannotOpenLeavesNothingBehind)
{
    AddProject("Plan", {"Tasks"});
    // A file that exists but does not hold a project, followed below by one that does not exist;
    // neither may add a document or leave the update bracket open.
    std::ofstream(FDir.File("Projects/Broken.QPK")) << "not a project";
    FMain->OpenAffiliatedProject(FDir.File("Projects/Broken.QPK"));
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    FMain->OpenAffiliatedProject(FDir.File("Projects/Missing.QPK"));
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_FALSE(FDocs->IsUpdating());
}

// Pure placement function: given the width and height of the area and a window count, returns one
// rectangle per placed window.
TEST(ArrangeViewsTest, PlacesAreAFunctionOfTheAreaAndTheNumberOfWindows)
{
    EXPECT_TRUE(ArrangeViews(908, 600, 0).empty());
    // With 908 by 600 a single window gets the top-left 600 by 200.
    EXPECT_EQ(ArrangeViews(908, 600, 1), (std::vector<QRect>{QRect(0, 0, 600, 200)}));
    // Two windows: a right column starting at x 600 and 294 wide (the 308 left over, less 14), and
    // a left column 600 wide; both are 592 high, 8 less than the area.
    EXPECT_EQ(ArrangeViews(908, 600, 2),
              (std::vector<QRect>{QRect(600, 0, 294, 592), QRect(0, 0, 600, 592)}));
    // Three windows split the left column into 200 on top and 392 below, 592 in total, beside the
    // same right column.
    const std::vector<QRect> three = {QRect(600, 0, 294, 592), QRect(0, 200, 600, 392),
                                      QRect(0, 0, 600, 200)};
    EXPECT_EQ(ArrangeViews(908, 600, 3), three);
    // Past three the result does not grow: five windows still yield the same three rectangles.
    EXPECT_EQ(ArrangeViews(908, 600, 5), three) << "further windows keep their places";
}

TEST_F(MainWindowViewsTest, ArrangeViewsPlacesRealWindows)
{
    AddProject("Plan", {}); // the command needs an open project
    FMain->resize(1000, 700);
    FMain->show();
    for (int i = 0; i < 3; ++i)
        FMain->ClientArea()->addSubWindow(new QWidget)->show();
    FMain->Action("miArrangeViews")->trigger();
    QApplication::processEvents();
    const QRect area = FMain->ClientArea()->viewport()->rect();
    // Expected places are computed from the viewport's real size, so the test does not depend on
    // frame or menu bar sizes.
    const std::vector<QRect> places = ArrangeViews(area.width(), area.height(), 3);
    const auto stacking = FMain->ClientArea()->subWindowList(QMdiArea::StackingOrder);
    std::vector<QRect> actual;
    // The stacking list runs from bottom to top; reading it backwards puts the topmost window
    // first.
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window)
        actual.push_back((*window)->geometry());
    // The second window of the child order was raised; the placements are those computed.
    std::vector<QRect> sorted = actual, expected = places;
    auto byLeftTop = [](const QRect& a, const QRect& b) {
        return std::make_pair(a.left(), a.top()) < std::make_pair(b.left(), b.top());
    };
    // Both lists are sorted by left and then top, so they compare as sets of places whatever order
    // the windows end up stacked in.
    std::sort(sorted.begin(), sorted.end(), byLeftTop);
    std::sort(expected.begin(), expected.end(), byLeftTop);
    EXPECT_EQ(sorted, expected);
    // Arranging the views also leaves the main window maximised.
    EXPECT_TRUE(FMain->isMaximized());
}

TEST(WinLockTest, OnlyTheOutermostPairTouchesTheWindow)
{
    QWidget window;
    TWin::SetWindow(&window);
    // Two nested locks: only the first disables updates and only the last unlock enables them,
    // with Depth counting the open locks.
    TWin::LockWindowUpdates();
    TWin::LockWindowUpdates();
    EXPECT_FALSE(window.updatesEnabled());
    TWin::UnlockWindowUpdates();
    EXPECT_FALSE(window.updatesEnabled()) << "still locked by the outer pair";
    EXPECT_EQ(TWin::Depth(), 1);
    TWin::UnlockWindowUpdates();
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_EQ(TWin::Depth(), 0);
    TWin::UnlockWindowUpdates(); // an unlock without a lock
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_EQ(TWin::Depth(), 0);
    TWin::SetWindow(nullptr);
}

TEST_F(MainWindowViewsTest, EveryCommandIsAnActionWithItsCaptionShortcutAndHints)
{
    const struct {
        const char* Name;
        const char* Text;
        const char* Shortcut;
        const char* ToolTip;
    } cases[] = {
        {"miOpenProject", "&Open Project", "", ""},
        {"miSaveProjectAs", "Save Project &As...", "", ""},
        {"miCut", "Cu&t", "Ctrl+X", ""},
        {"miClone", "Cl&one", "Ctrl+K", ""},
        {"miRepeatLastFind", "Repeat &Last Find", "F3", ""},
        {"miSearchViews", "&Search Views", "Ctrl+S", ""},
        {"miHeadersFooters", "&Headers && Footers", "", ""},
        {"miCloseAllWindows", "Cl&ose All Windows", "", ""},
        {"sbSave", "Save Project", "", "Save Project"},
        {"sbCellNaming", "Edit Text & Prepare Table Computations", "",
         "Edit Text & Prepare Table Computations"},
        {"sbDownload", "Process Updates", "", "Process Updates"},
    };
    for (const auto& c : cases) {
        QAction* action = FMain->Action(c.Name);
        ASSERT_NE(action, nullptr) << c.Name;
        EXPECT_EQ(action->text().toStdString(), c.Text);
        EXPECT_EQ(action->shortcut().toString().toStdString(), c.Shortcut) << c.Name;
        // An empty ToolTip means this case makes no claim about the tooltip; QAction falls back to
        // its text when none is set.
        if (*c.ToolTip) {
            EXPECT_EQ(action->toolTip().toStdString(), c.ToolTip);
        }
    }
    EXPECT_EQ(FMain->Action("miCut")->statusTip().toStdString(), "Cut to clipboard");
    // Save starts disabled and only a refresh of the menus can enable it.
    EXPECT_FALSE(FMain->Action("sbSave")->isEnabled()) << "disabled until the first refresh";
    EXPECT_TRUE(FMain->Action("sbBasicEntry")->isChecked());
    EXPECT_FALSE(FMain->Action("miDebug")->isVisible());
}

} // namespace

namespace
{

// Pictures of the main window, empty and with two projects open, written under the build folder
// to be looked at by eye.
TEST_F(MainWindowViewsTest, ScreenshotsOfTheMainWindow)
{
    // Pictures go to a screenshots folder under the build directory, made if it is missing.
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    FMain->resize(1100, 700);
    FMain->show();
    // Menu items are brought up to date before the first picture, so the empty window shows its
    // real enabled states.
    FMain->UpdateMenuItems();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, folder + "/main-empty.png"));

    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes"});
    AddProject("Diary", {"Days"});
    FMain->BuildViewsMenu();
    FMain->Action(plan->ViewSet().GetView(0)->MenuItemName())->trigger();
    FMain->Action(FDocs->GetDocument(1)->ViewSet().GetView(0)->MenuItemName())->trigger();
    FMain->Action("miArrangeViews")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, folder + "/main-two-projects.png"));
    QMenu* views = FMain->ViewsMenu();
    // Popped up at the screen origin so the menu is shown and can be grabbed as a picture.
    views->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*views, folder + "/main-views-menu.png"));
    QMenu* submenu = views->actions()[0]->menu();
    submenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*submenu, folder + "/main-views-submenu.png"));
    submenu->hide();
    views->hide();
    // The File menu is found by its object name, as it has no accessor of its own.
    QMenu* file = FMain->findChild<QMenu*>("miFileMenu");
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*file, folder + "/main-file-menu.png"));
    file->hide();
}

} // namespace

namespace
{

TEST_F(MainWindowViewsTest, RefreshMainMenusShowsWhatTheSettingsAskForAndOpensAStartProject)
{
    // Registers each setting with "NO" as its default, then sets the stored values: the organizer
    // on, the Tools menu off.
    FSettings.Register("Application", "AddPersonalOrganizer", "NO", TSystemParameter::kStored)->Value = "YES";
    FSettings.Register("Application", "AddToolsMenu", "NO", TSystemParameter::kStored)->Value = "NO";
    AddProject("Plan", {"Tasks"});
    // Marks a project as loaded at start, so the refresh should open its first view and then clear
    // the flag.
    FMain->ProjectLoadedAtStart = true;
    FMain->RefreshMainMenus();
    EXPECT_TRUE(FMain->Action("miClipboardOrganizer")->isVisible());
    EXPECT_FALSE(FMain->Action("miTools")->isVisible());
    EXPECT_FALSE(FMain->Action("sbDownload")->isVisible()) << "not a private build";
    EXPECT_EQ(FMade, 1) << "the start project's first view";
    EXPECT_FALSE(FMain->ProjectLoadedAtStart);
    FMain->RefreshMainMenus();
    // With the flag cleared, a second refresh opens nothing more.
    EXPECT_EQ(FMade, 1) << "only once";
}

TEST_F(MainWindowViewsTest, FirstShowHidesWhatOnlyAPrivateBuildShows)
{
    // The private-build entries are hidden on first show, so the window must be shown and its
    // events processed before checking.
    FMain->show();
    QApplication::processEvents();
    EXPECT_FALSE(FMain->Action("bbLibrary")->isVisible());
    EXPECT_FALSE(FMain->Action("miReferencesDatabase")->isVisible());
}

TEST_F(MainWindowViewsTest, CommittingWritesEveryOpenProjectIntoItsTables)
{
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    FMain->BuildViewsMenu();
    FMain->Action(plan->ViewSet().GetView(0)->MenuItemName())->trigger();
    ASSERT_EQ(FMade, 1);
    // Before the commit the project's memNoteView table holds no records; afterwards it holds one,
    // for the open view.
    ASSERT_EQ(plan->Tables().ClientByName("memNoteView")->Table().RecordCount(), 0);
    EXPECT_TRUE(FMain->CleanUpOpenViews());
    EXPECT_EQ(plan->Tables().ClientByName("memNoteView")->Table().RecordCount(), 1);
    auto* window = dynamic_cast<TFakeViewWindow*>(FMain->ViewWindows()[0]);
    ASSERT_NE(window, nullptr);
    // The commit also asks the open view window to refresh its subdocuments.
    EXPECT_NE(std::find(window->Calls.begin(), window->Calls.end(), "RefreshSubdocs"), window->Calls.end());

    // Inside a close-all the commit has run already.
    FDocs->BeginCloseAll();
    EXPECT_FALSE(FMain->CleanUpOpenViews());
    FDocs->EndCloseAll();
}

} // namespace
