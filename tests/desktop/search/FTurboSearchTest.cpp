// The Turbo Search dialog over real open projects: its scope entries, the list narrowing as the
// user types, the note preview, the item it returns and the view Create View makes; and the main
// window's command that runs it.

#include "search/FTurboSearch.h"

#include "widgets/DialogRunner.h"
#include "main/FMain.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "noteeditor/NoteEditor.h"
#include "outline/ClassView.h"
#include "outline/UtlTV.h"
#include "viewwindow/FMDIChild.h"
#include "viewwindow/OutlineView.h"
#include "OpenProjects.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "WPRichText.h"
#include "outline/CreationParameters.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Runs the event loop until the dialog's list no longer changes: the notes' texts come from worker
// threads (a hang fails the test instead).
void Settle(const TfmTurboSearch& dialog)
{
    QDeadlineTimer deadline(60000);
    while (dialog.Busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(dialog.Busy()) << "the dialog never settled";
}

// A fake view window that the main window can hold.
class TFakeViewWindowWidget : public QWidget, public TFakeViewWindow
{
};

// The fake main window, keeping the items of each view window it is asked to make.
class TRecordingMainWindow : public TFakeMainWindow
{
public:
    TViewWindowPort* CreateViewWindow(const std::vector<TSubdoc*>& items,
                                      const TCreationParameters& parameters) override
    {
        MadeItems.push_back(items);
        return TFakeMainWindow::CreateViewWindow(items, parameters);
    }
    std::vector<std::vector<TSubdoc*>> MadeItems;
};

class TurboSearchDialogTest : public ::testing::Test
{
protected:
    TurboSearchDialogTest()
    {
        // Plan: view Tasks with "Alpha launch" > "Budget review" (note "capital plan"), and
        //       "Hidden alpha" (omitted from the turbo search); view Notes with "Alpha minutes".
        // Home: view Tasks with "Garden alpha".
        // The manual (read-only): view Tasks with "Using alpha".
        FPlan = &AddProject("Plan");
        FLaunch = &FOpen.AddItem(*FPlan, "Alpha launch");
        FBudget = &AddChild(*FLaunch, "Budget review");
        StoreNote(*FBudget, "capital plan");
        FHidden = &FOpen.AddItem(*FPlan, "Hidden alpha");
        FHidden->NoSearch = true;
        StoreNote(*FHidden, "capital secret");
        TView* notes = FPlan->ViewSet().AddView();
        notes->ShortId = notes->LongId = "Notes";
        FMinutes = notes->Items.AddItemUnder(nullptr, "Alpha minutes");
        FHome = &AddProject("Home");
        FGarden = &FOpen.AddItem(*FHome, "Garden alpha");
        FManual = &AddProject("Tallowin");
        FManual->ViewSet().ReadOnly = true;
        FUsing = &FOpen.AddItem(*FManual, "Using alpha");
        FOpen.Docs().CurrentDocument = FPlan;
    }

    TComDoc& AddProject(const std::string& title)
    {
        TComDoc& project = FOpen.NewProject();
        project.ProjectManager().SetFileName(FOpen.Dir.File(title + ".QPK"));
        return project;
    }
    static TSubdoc& AddChild(TSubdoc& parent, const std::string& caption)
    {
        return *parent.View->Items.AddItemUnder(&parent, caption);
    }
    static void StoreNote(TSubdoc& item, const std::string& text)
    {
        TWPRichText note;
        note.LoadFromPlainText(QString::fromStdString(text));
        item.SaveWpBuffer(note);
    }

    // The texts of the scope entries and of the listed lines.
    static QStringList Scopes(const TfmTurboSearch& dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog.cbProjects()->count(); ++i)
            texts << dialog.cbProjects()->itemText(i);
        return texts;
    }
    static QStringList Lines(const TfmTurboSearch& dialog)
    {
        QStringList texts;
        const QAbstractItemModel* model = dialog.lbDescriptors()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            texts << model->index(i, 0).data().toString();
        return texts;
    }
    static QString Preview(const TfmTurboSearch& dialog)
    {
        return dialog.wpItemNote()->RichText().PlainText();
    }
    // Types the text into the key and waits for the list it gives.
    static void Type(TfmTurboSearch& dialog, const QString& text)
    {
        QTest::keyClicks(dialog.edSearch(), text);
        Settle(dialog);
    }

    // Runs the dialog through the runner with the handler working it.
    TSubdoc* Run(const std::vector<TSubdoc*>& currentView, const std::function<void(TfmTurboSearch&)>& work)
    {
        TDialogHandlerGuard guard(TfmTurboSearch::kObjectName,
                                  [&work](QDialog& dialog) { work(static_cast<TfmTurboSearch&>(dialog)); });
        TSubdoc* found = RunTurboSearch(FOpen.Docs(), currentView, FMain);
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
        return found;
    }

    TFakeUserId FUser{"USER-7"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TOpenProjects FOpen;
    TRecordingMainWindow FMain;
    TComDoc* FPlan;
    TComDoc* FHome;
    TComDoc* FManual;
    TSubdoc* FLaunch;
    TSubdoc* FBudget;
    TSubdoc* FHidden;
    TSubdoc* FMinutes;
    TSubdoc* FGarden;
    TSubdoc* FUsing;
};

TEST_F(TurboSearchDialogTest, EachScopeListsItsItemsAsPathCaptions)
{
    const QString launch = "Tasks - Alpha launch", budget = "Tasks - Alpha launch - Budget review",
                  minutes = "Notes - Alpha minutes", garden = "Tasks - Garden alpha",
                  manual = "Tasks - Using alpha";
    const struct {
        QString Scope;
        QStringList Lines;
    } scopes[] = {
        // The handed-in items in their order.
        {"<CURRENT VIEW ONLY>", {budget, launch}},
        // Every view of the current project, view by view; never the omitted item.
        {"<CURRENT PROJECT>", {launch, budget, minutes}},
        // Every open project, the read-only manual included.
        {"<ALL OPEN PROJECTS>", {launch, budget, minutes, garden, manual}},
        // Each project that is not read-only, by its title.
        {"Plan", {launch, budget, minutes}},
        {"Home", {garden}},
    };
    TfmTurboSearch dialog(FOpen.Docs(), {FBudget, FLaunch, FHidden}, FMain);
    EXPECT_EQ(dialog.windowTitle(), "Turbo Search");
    QStringList expected;
    for (const auto& scope : scopes)
        expected << scope.Scope;
    ASSERT_EQ(Scopes(dialog), expected);
    EXPECT_EQ(dialog.cbProjects()->currentIndex(), 0);
    for (int i = 0; i < dialog.cbProjects()->count(); ++i) {
        SCOPED_TRACE(scopes[i].Scope.toStdString());
        dialog.cbProjects()->setCurrentIndex(i);
        Settle(dialog);
        EXPECT_EQ(Lines(dialog), scopes[i].Lines);
        EXPECT_EQ(dialog.lbDescriptors()->currentIndex().row(), 0) << "the first line is selected";
    }

    // A scope change keeps the key.
    dialog.cbProjects()->setCurrentIndex(1);
    Type(dialog, "min");
    EXPECT_EQ(Lines(dialog), QStringList{minutes});
    dialog.cbProjects()->setCurrentIndex(4);
    Settle(dialog);
    EXPECT_EQ(Lines(dialog), QStringList{});
    EXPECT_EQ(Preview(dialog), "");
}

TEST_F(TurboSearchDialogTest, TheScopesOfOneProjectAndOfTheManual)
{
    FOpen.Docs().CloseDocument(FManual);
    FOpen.Docs().CloseDocument(FHome);
    FOpen.Docs().CurrentDocument = FPlan;
    {
        // One project and no view window: the current project only.
        TfmTurboSearch dialog(FOpen.Docs(), {}, FMain);
        EXPECT_EQ(Scopes(dialog), QStringList{"<CURRENT PROJECT>"});
        EXPECT_EQ(Lines(dialog).size(), 3);
    }
    {
        TfmTurboSearch dialog(FOpen.Docs(), {FLaunch}, FMain);
        EXPECT_EQ(Scopes(dialog), (QStringList{"<CURRENT VIEW ONLY>", "<CURRENT PROJECT>"}));
        EXPECT_EQ(Lines(dialog), QStringList{"Tasks - Alpha launch"});
    }
    // The manual current: its title only, listing its items.
    FManual = &AddProject("Tallowin");
    FManual->ViewSet().ReadOnly = true;
    FOpen.AddItem(*FManual, "Reading");
    FOpen.Docs().CurrentDocument = FManual;
    TfmTurboSearch dialog(FOpen.Docs(), {FLaunch}, FMain);
    EXPECT_EQ(Scopes(dialog), QStringList{"Tallowin"});
    EXPECT_EQ(Lines(dialog), QStringList{"Tasks - Reading"});
}

TEST_F(TurboSearchDialogTest, TypingNarrowsTheListAndPreviewsTheSelectedNote)
{
    TfmTurboSearch dialog(FOpen.Docs(), {}, FMain);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(dialog.edSearch()->hasFocus());
    EXPECT_TRUE(dialog.cbIncludeText()->isChecked());
    EXPECT_TRUE(dialog.cbShowItemNote()->isChecked());
    EXPECT_TRUE(dialog.bbGo()->isDefault());

    const struct {
        QString Typed;
        QStringList Lines;
        bool CreateView;
    } steps[] = {
        {"a",
         {"Tasks - Alpha launch", "Tasks - Alpha launch - Budget review", "Notes - Alpha minutes"},
         false},
        {"l",
         {"Tasks - Alpha launch", "Tasks - Alpha launch - Budget review", "Notes - Alpha minutes"},
         false},
        {"p",
         {"Tasks - Alpha launch", "Tasks - Alpha launch - Budget review", "Notes - Alpha minutes"},
         true},
        {" ",
         {"Tasks - Alpha launch", "Tasks - Alpha launch - Budget review", "Notes - Alpha minutes"},
         true},
        // A word of the note of "Budget review" alone.
        {"c", {"Tasks - Alpha launch", "Tasks - Alpha launch - Budget review"}, true},
        {"apital", {"Tasks - Alpha launch - Budget review"}, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Typed.toStdString());
        Type(dialog, step.Typed);
        EXPECT_EQ(Lines(dialog), step.Lines);
        EXPECT_EQ(dialog.bbCreateView()->isEnabled(), step.CreateView);
        EXPECT_EQ(dialog.lbDescriptors()->currentIndex().row(), 0);
    }
    EXPECT_EQ(dialog.edSearch()->text(), "alp capital");
    EXPECT_EQ(Preview(dialog), "capital plan");

    // Without the notes the word of the note finds nothing.
    dialog.cbIncludeText()->click();
    Settle(dialog);
    EXPECT_FALSE(dialog.Filter().IncludeNotes());
    EXPECT_EQ(Lines(dialog), QStringList{});
    EXPECT_EQ(Preview(dialog), "");
    EXPECT_TRUE(dialog.edSearch()->hasFocus());

    // Deleting back to "alp": Down and Up move the selection, not the caret, and preview.
    dialog.cbIncludeText()->click();
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(dialog.edSearch(), Qt::Key_Backspace);
    Settle(dialog);
    EXPECT_EQ(Lines(dialog).size(), 3);
    EXPECT_EQ(Preview(dialog), "");
    QTest::keyClick(dialog.edSearch(), Qt::Key_Down);
    EXPECT_EQ(dialog.lbDescriptors()->currentIndex().row(), 1);
    EXPECT_EQ(Preview(dialog), "capital plan");
    EXPECT_EQ(dialog.edSearch()->cursorPosition(), 3);
    QTest::keyClick(dialog.edSearch(), Qt::Key_Down);
    QTest::keyClick(dialog.edSearch(), Qt::Key_Down);
    EXPECT_EQ(dialog.lbDescriptors()->currentIndex().row(), 2) << "the last line stays selected";
    QTest::keyClick(dialog.edSearch(), Qt::Key_Up);
    EXPECT_EQ(dialog.lbDescriptors()->currentIndex().row(), 1);
    EXPECT_EQ(dialog.edSearch()->cursorPosition(), 3);

    // Hiding the preview empties it; showing it again shows the selected note.
    dialog.cbShowItemNote()->click();
    EXPECT_FALSE(dialog.Panel3()->isVisible());
    EXPECT_EQ(Preview(dialog), "");
    dialog.cbShowItemNote()->click();
    EXPECT_TRUE(dialog.Panel3()->isVisible());
    EXPECT_EQ(Preview(dialog), "capital plan");
    // A click on a line previews its note.
    const QModelIndex first = dialog.lbDescriptors()->model()->index(0, 0);
    QTest::mouseClick(dialog.lbDescriptors()->viewport(), Qt::LeftButton, {},
                      dialog.lbDescriptors()->visualRect(first).center());
    EXPECT_EQ(Preview(dialog), "");
}

TEST_F(TurboSearchDialogTest, AnOmittedItemIsNeverListed)
{
    TfmTurboSearch dialog(FOpen.Docs(), {FHidden, FLaunch}, FMain);
    for (const QString key : {"", "hidden", "secret", "alpha", "capital"})
        for (int scope = 0; scope < dialog.cbProjects()->count(); ++scope) {
            SCOPED_TRACE((key + " in " + dialog.cbProjects()->itemText(scope)).toStdString());
            dialog.cbProjects()->setCurrentIndex(scope);
            dialog.edSearch()->setText(key);
            Settle(dialog);
            EXPECT_FALSE(Lines(dialog).join("|").contains("Hidden"));
        }
}

TEST_F(TurboSearchDialogTest, GoAndDoubleClickReturnTheItemAndCreateViewReturnsNone)
{
    using TWork = std::function<void(TfmTurboSearch&)>;
    const struct {
        const char* Way;
        TWork Work;
        TSubdoc* Found;
    } ways[] = {
        {"GO returns the selected line's item",
         [](TfmTurboSearch& dialog) {
             Type(dialog, "minutes");
             dialog.bbGo()->click();
         },
         FMinutes},
        {"Enter in the key is GO",
         [](TfmTurboSearch& dialog) {
             Type(dialog, "budget");
             QTest::keyClick(dialog.edSearch(), Qt::Key_Return);
         },
         FBudget},
        {"a double-click returns the line clicked",
         [](TfmTurboSearch& dialog) {
             dialog.show();
             QListView* list = dialog.lbDescriptors();
             const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         },
         FMinutes},
        {"Cancel", [](TfmTurboSearch& dialog) { dialog.BitBtn1()->click(); }, nullptr},
        {"Escape", [](TfmTurboSearch& dialog) { QTest::keyClick(dialog.edSearch(), Qt::Key_Escape); },
         nullptr},
        {"GO with nothing listed",
         [](TfmTurboSearch& dialog) {
             Type(dialog, "nothing like it");
             dialog.bbGo()->click();
         },
         nullptr},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        EXPECT_EQ(Run({}, way.Work), way.Found);
    }
    EXPECT_TRUE(FMain.Calls.empty());

    // Create View: a window of the listed items captioned with the key upper-cased; the items of
    // one view name that view and its project.
    TSubdoc* found = Run({}, [](TfmTurboSearch& dialog) {
        Type(dialog, "Alpha la");
        dialog.bbCreateView()->click();
    });
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(FMain.Calls, std::vector<std::string>{"CreateViewWindow Search Key: ALPHA LA"});
    EXPECT_EQ(FMain.MadeItems.back(), (std::vector<TSubdoc*>{FLaunch, FBudget}));
    EXPECT_EQ(FMain.Windows.back()->Params.ViewHdrSK3, FLaunch->View->ViewHdrSK3);
    EXPECT_EQ(FMain.Windows.back()->Params.ProjHdrSK1, FPlan->ViewSet().ProjHdrSK1);
    // Items of several views name none.
    Run({}, [](TfmTurboSearch& dialog) {
        Type(dialog, "alpha");
        dialog.cbProjects()->setCurrentIndex(1);
        dialog.bbCreateView()->click();
    });
    ASSERT_EQ(FMain.Calls.size(), 2u);
    EXPECT_EQ(FMain.Calls.back(), "CreateViewWindow Search Key: ALPHA");
    EXPECT_EQ(FMain.MadeItems.back(), (std::vector<TSubdoc*>{FLaunch, FBudget, FMinutes, FGarden, FUsing}));
    EXPECT_EQ(FMain.Windows.back()->Params.ViewHdrSK3, "");
    EXPECT_EQ(FMain.Windows.back()->Params.ProjHdrSK1, "");
    // A key of blanks lists every item; Create View then makes no window and closes.
    found = Run({}, [](TfmTurboSearch& dialog) {
        Type(dialog, "   ");
        EXPECT_EQ(Lines(dialog).size(), 3);
        EXPECT_TRUE(dialog.bbCreateView()->isEnabled());
        dialog.bbCreateView()->click();
    });
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(FMain.Calls.size(), 2u);
}

// "&GO" and "Create View" pressed while the notes' texts are still being extracted for the key
// typed wait for the key's list, then act on it.
TEST_F(TurboSearchDialogTest, GoAndCreateViewPressedBeforeTheListIsInActOnTheKeysList)
{
    const auto waitForClose = [](TfmTurboSearch& dialog) {
        QDeadlineTimer deadline(60000);
        while (dialog.isVisible() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    TSubdoc* found = Run({}, [&](TfmTurboSearch& dialog) {
        QTest::keyClicks(dialog.edSearch(), "capital");
        ASSERT_TRUE(dialog.Busy()) << "no note has been read yet";
        EXPECT_EQ(Lines(dialog).size(), 3) << "the list of the empty key stands meanwhile";
        dialog.bbGo()->click();
        EXPECT_TRUE(dialog.isVisible());
        waitForClose(dialog);
    });
    EXPECT_EQ(found, FBudget);

    // A note changed since: its text is extracted again, the others come from the cache.
    StoreNote(*FMinutes, "capital minutes");
    found = Run({}, [&](TfmTurboSearch& dialog) {
        QTest::keyClicks(dialog.edSearch(), "capital");
        ASSERT_TRUE(dialog.Busy());
        dialog.bbCreateView()->click();
        waitForClose(dialog);
        EXPECT_EQ(dialog.Runner().Extracted(), 1);
    });
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(FMain.Calls, std::vector<std::string>{"CreateViewWindow Search Key: CAPITAL"});
    EXPECT_EQ(FMain.MadeItems.back(), (std::vector<TSubdoc*>{FBudget, FMinutes}));
}

// The main window's Turbo Search command runs the dialog over its projects, offering the active
// view window's items, and shows the item chosen.
TEST(TurboSearchCommandTest, TheMainWindowRunsTheDialogAndSelectsTheItemFound)
{
    TScriptedGateway gateway;
    TSeamGuard<TGateway> gatewayGuard{&gateway, InstallGateway};
    TFakeUserId user{"USER-8"};
    TSeamGuard<TUserIdPort> userGuard{&user, InstallUserId};
    TOpenProjects open;
    TComDoc& plan = open.NewProject();
    plan.ProjectManager().SetFileName(open.Dir.File("Plan.QPK"));
    TView& tasks = TOpenProjects::ViewOf(plan);
    tasks.Parameters.LoadFromView(tasks);
    TSubdoc& first = TOpenProjects::AddItem(plan, "First");
    TSubdoc& wanted = TOpenProjects::AddItem(plan, "Wanted");
    TfmMain window;
    window.Attach(&open.Docs());
    window.SetViewWindowFactory(
        [&](const std::vector<TSubdoc*>& items, const TCreationParameters& parameters) {
            auto* view = new TFakeViewWindowWidget;
            view->Params = parameters;
            view->BaseView = &tasks;
            for (TSubdoc* item : items)
                view->Tree.Insert(0, -1, item->TreeText, item->Handle());
            view->Tree.Select(view->Tree.Child(0, 0));
            return view;
        });
    TMainWindowPort* previous = InstallMainWindow(&window);
    window.UpdateMenuItems();

    QStringList scopes;
    TDialogHandlerGuard guard(TfmTurboSearch::kObjectName, [&](QDialog& shown) {
        auto& dialog = static_cast<TfmTurboSearch&>(shown);
        for (int i = 0; i < dialog.cbProjects()->count(); ++i)
            scopes << dialog.cbProjects()->itemText(i);
        QTest::keyClicks(dialog.edSearch(), "want");
        Settle(dialog);
        dialog.bbGo()->click();
    });
    window.Action("miTurboSearch")->trigger();
    EXPECT_EQ(scopes, QStringList{"<CURRENT PROJECT>"}) << "no view window: no current view";
    ASSERT_EQ(window.ClientArea()->subWindowList().size(), 1) << "the item's view was opened";
    auto* shown =
        dynamic_cast<TFakeViewWindowWidget*>(window.ClientArea()->subWindowList().front()->widget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Tree.Data(shown->Tree.Selected()), wanted.Handle());
    EXPECT_NE(first.Handle(), wanted.Handle());

    InstallMainWindow(previous);
    window.ClientArea()->closeAllSubWindows();
    window.Attach(nullptr);
}

// A picture of the dialog with a filtered list and a note in the preview, written under the
// build folder to be looked at (run once more with QT_SCALE_FACTOR=2 for the doubled one).
TEST_F(TurboSearchDialogTest, ScreenshotOfTheFilteredList)
{
    for (int i = 0; i < 12; ++i)
        AddChild(*FLaunch, "Milestone " + std::to_string(i + 1) + " of the alpha launch plan");
    TfmTurboSearch dialog(FOpen.Docs(), {FLaunch, FBudget}, FMain);
    dialog.cbProjects()->setCurrentIndex(1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Type(dialog, "alpha pla");
    ASSERT_EQ(Lines(dialog).size(), 13);
    ASSERT_EQ(Preview(dialog), "capital plan");
    QApplication::processEvents();
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const int scale = qRound(dialog.devicePixelRatioF());
    const std::string file = folder + "/turbo-search-x" + std::to_string(scale) + ".png";
    EXPECT_TRUE(SavePicture(dialog, file));
}

// A note typed into, undone, pasted into and undone again in a view window's editor: each Turbo
// Search after a change (the command commits the open views first) finds the note by what it says
// then, and not by what it said before, and extracts again only that note's text.
class TurboSearchAcrossDialogsTest : public TMainWindowFixture
{
protected:
    TurboSearchAcrossDialogsTest()
    {
        OpenMainWindow({.Size = {900, 600}});
        FDoc = NewProject("Plan");
        FView = AddView(*FDoc, "Tasks");
        FFirst = FView->Items.AddItemUnder(nullptr, "First");
        FSecond = FView->Items.AddItemUnder(nullptr, "Second");
        FView->RenumberTree();
        for (auto [item, text] : {std::pair{FFirst, "first note"}, std::pair{FSecond, "second note"}}) {
            TWPRichText note;
            note.LoadFromPlainText(text);
            item->SaveWpBuffer(note);
        }
    }

    // The lines each key lists in a new Turbo Search dialog, and what that dialog extracted.
    std::vector<QStringList> Search(const std::vector<QString>& keys, int& extracted)
    {
        std::vector<QStringList> lines;
        TDialogHandlerGuard guard(TfmTurboSearch::kObjectName, [&](QDialog& shown) {
            auto& dialog = static_cast<TfmTurboSearch&>(shown);
            dialog.cbProjects()->setCurrentIndex(dialog.cbProjects()->findText("<CURRENT PROJECT>"));
            for (const QString& key : keys) {
                dialog.edSearch()->setText(key);
                Settle(dialog);
                QStringList listed;
                const QAbstractItemModel* model = dialog.lbDescriptors()->model();
                for (int i = 0; i < model->rowCount(); ++i)
                    listed << model->index(i, 0).data().toString();
                lines.push_back(listed);
            }
            extracted = dialog.Runner().Extracted();
            dialog.BitBtn1()->click();
        });
        FMain->Action("miTurboSearch")->trigger();
        return lines;
    }

    TComDoc* FDoc = nullptr;
    TView* FView = nullptr;
    TSubdoc* FFirst = nullptr;
    TSubdoc* FSecond = nullptr;
};

TEST_F(TurboSearchAcrossDialogsTest, AChangedNoteIsFoundByItsNewWordsAndNotItsOldOnes)
{
    TViewWindowPort* port = TClassView::NewViewWindow(*FMain, *FView);
    auto* window = dynamic_cast<TfmMDIChild*>(port);
    ASSERT_NE(window, nullptr);
    FMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
    window->tvOutline().Select(UtlTV::FindNodeByData(window->tvOutline(), FFirst->Handle()));
    QApplication::processEvents();
    TNoteEditor& editor = window->reNotes();
    const QStringList first{"Tasks - First"}, none;
    int extracted = 0;
    ASSERT_EQ(Search({"first note", "walnut"}, extracted), (std::vector<QStringList>{first, none}));
    EXPECT_EQ(extracted, 2);

    const struct {
        const char* Change;
        std::function<void()> Make;
        std::vector<QString> Keys;
        std::vector<QStringList> Lines;
    } steps[] = {
        {"walnut typed",
         [&] {
             editor.setFocus();
             editor.moveCursor(QTextCursor::End);
             QTest::keyClicks(&editor, " walnut");
         },
         {"walnut", "first note"},
         {first, first}},
        {"the typing undone",
         [&] { FMain->Action("miUndoTyping")->trigger(); },
         {"walnut", "first note"},
         {none, first}},
        {"chestnut pasted",
         [&] {
             QApplication::clipboard()->setText("chestnut ");
             editor.moveCursor(QTextCursor::Start);
             FMain->Action("miPaste")->trigger();
         },
         {"chestnut", "chestnut first"},
         {first, first}},
        {"the paste undone",
         [&] { FMain->Action("miUndoTyping")->trigger(); },
         {"chestnut", "first"},
         {none, first}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        // The dialog took the focus: the editor gets it back as a click into it would give it.
        FMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
        editor.setFocus();
        ASSERT_TRUE(editor.hasFocus());
        step.Make();
        QApplication::processEvents();
        EXPECT_EQ(Search(step.Keys, extracted), step.Lines);
        EXPECT_EQ(extracted, 1) << "the second note's text comes from the cache";
    }
    EXPECT_EQ(FSecond->TreeText, "Second");
}

} // namespace
