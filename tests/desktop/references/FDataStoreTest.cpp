// The references database window over two real open projects, run through the dialog runner: the
// project list and the tabs, the check marks an item's lists give and what OK writes back, the
// button rules, copying between projects, the delete question, Cancel, the search and the boxes;
// and the main window's hooks that open it.

#include "references/FDataStore.h"

#include "widgets/DialogRunner.h"
#include "main/FMain.h"
#include "ReferencesFixture.h"
#include "viewwindow/ReferencesPage.h"
#include "outline/View.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

using TWork = std::function<void(TfmLocations&)>;

// Helpers that run the references window through the dialog runner and read its project list,
// listed lines and check marks back as plain values, so each test can compare them with one
// expectation.
class ReferencesWindowTest : public ReferencesFixture
{
protected:
    // Runs the window through the runner with the handler working it.
    void Run(TSubdoc* item, int kind, const TWork& work)
    {
        // The handler takes `work` by reference. That holds because the guard, and so the handler,
        // lasts only until Run returns.
        TDialogHandlerGuard guard(TfmLocations::kObjectName,
                                  [&work](QDialog& dialog) { work(static_cast<TfmLocations&>(dialog)); });
        // The handler is called while this call shows the window, so everything in `work` happens
        // before the call returns.
        ShowReferencesDatabase(FOpen.Docs(), kind, item);
        // A dialog that opened with no handler to answer it, such as an unexpected question box,
        // shows up here and fails the test.
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }

    // The combo's texts in order, e.g. {"<ALL>", "Plan", "Home"} when both projects are open with
    // no item.
    static QStringList Projects(const TfmLocations& dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog.cbProjects()->count(); ++i)
            texts << dialog.cbProjects()->itemText(i);
        return texts;
    }
    // The values of the listed lines, and their check marks.
    static std::vector<std::string> Values(TfmLocations& dialog)
    {
        std::vector<std::string> values;
        const QAbstractItemModel* model = dialog.cbListing()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            // A row with no reference gives "<gone>", so a listing out of step with its references
            // fails the comparison rather than dereferencing null.
            const TDataStore* reference = dialog.Database().LineReference(row);
            values.push_back(reference ? reference->Value : "<gone>");
            // The shown text must contain the value, which ties each row's reference to the line a
            // person sees.
            EXPECT_TRUE(
                model->index(row, 0).data().toString().contains(QString::fromStdString(values.back())));
        }
        return values;
    }
    static std::vector<bool> Checks(const TfmLocations& dialog)
    {
        std::vector<bool> checks;
        const QAbstractItemModel* model = dialog.cbListing()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            checks.push_back(model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
        return checks;
    }
    // The line is selected and its check mark toggled with the space bar, as a person does.
    static void Toggle(TfmLocations& dialog, int row)
    {
        QListView* listing = dialog.cbListing();
        // The line must be current first, because the space key acts on the current index of the
        // view.
        listing->setCurrentIndex(listing->model()->index(row, 0));
        QTest::keyClick(listing, Qt::Key_Space);
    }
    static void SelectLine(TfmLocations& dialog, int row)
    {
        // Moves the selection without touching any check mark, unlike Toggle.
        dialog.cbListing()->setCurrentIndex(dialog.cbListing()->model()->index(row, 0));
    }
};

TEST_F(ReferencesWindowTest, AnItemsWindowShowsItsProjectAndOkWritesExactlyTheTickedKeys)
{
    // Every stored row is taken before the run, to show later that OK changed only the item's key
    // lists.
    const auto before = AllRows();
    Run(&FTask, rkWebAddress, [](TfmLocations& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "References Database");
        EXPECT_EQ(Projects(dialog), QStringList{"Plan"});
        EXPECT_EQ(dialog.tcTabs()->currentIndex(), 0);
        EXPECT_EQ(Values(dialog), (std::vector<std::string>{"http://alpha.example", "http://beta.example"}));
        // Alpha is marked because the item already holds its key; beta is not.
        EXPECT_EQ(Checks(dialog), (std::vector<bool>{true, false}));
        EXPECT_FALSE(dialog.bbCopy()->isEnabled()) << "an item copies nothing";
        EXPECT_FALSE(dialog.bbPaste()->isEnabled());
        // Marks beta, so both web keys are expected on the item after OK.
        Toggle(dialog, 1);
        // Tab 1 lists locations; the item's one location starts marked.
        dialog.tcTabs()->setCurrentIndex(1);
        EXPECT_EQ(Values(dialog), std::vector<std::string>{"/srv/plans"});
        EXPECT_EQ(Checks(dialog), std::vector<bool>{true});
        // Unmarks /srv/plans, which leaves the item's location keys empty.
        Toggle(dialog, 0);
        // Tab 2 holds stored documents. It starts unmarked and the toggle below marks it, giving
        // kDocument.
        dialog.tcTabs()->setCurrentIndex(2);
        EXPECT_EQ(Checks(dialog), std::vector<bool>{false});
        Toggle(dialog, 0);
        dialog.tcTabs()->setCurrentIndex(3);
        EXPECT_EQ(Values(dialog), std::vector<std::string>{"team@example.org"});
        EXPECT_EQ(Checks(dialog), std::vector<bool>{true});
        // Close acts as OK here: the marks are written to the item's key lists.
        dialog.bbClose()->click();
    });
    EXPECT_EQ(Keys(FTask.WebAddresses), (std::vector<std::string>{kWebAlpha, kWebBeta}));
    EXPECT_EQ(Keys(FTask.LocAddresses), std::vector<std::string>{});
    EXPECT_EQ(Keys(FTask.DocAddresses), std::vector<std::string>{kDocument});
    EXPECT_EQ(Keys(FTask.EmlAddresses), std::vector<std::string>{kEmail});
    // Only the item's own project is marked modified; Home was never shown.
    EXPECT_TRUE(FPlan.ProjectManager().IsModified());
    EXPECT_FALSE(FHome.ProjectManager().IsModified());
    EXPECT_EQ(AllRows(), before) << "only marks changed: no table is written";
}

TEST_F(ReferencesWindowTest, TwoProjectsOpenOnAllWhereNothingIsAddedOrPasted)
{
    // With no item and rkAll, the window opens on <ALL> and lists the web lines of both projects.
    Run(nullptr, rkAll, [this](TfmLocations& dialog) {
        EXPECT_EQ(Projects(dialog), (QStringList{"<ALL>", "Plan", "Home"}));
        EXPECT_EQ(dialog.cbProjects()->currentIndex(), 0);
        EXPECT_EQ(Values(dialog), (std::vector<std::string>{"http://alpha.example", "http://beta.example",
                                                            "http://home.example"}));
        // With no item, nothing is marked.
        EXPECT_EQ(Checks(dialog), (std::vector<bool>{false, false, false}));
        // Add, Paste and Delete need a single project, so all three are off on <ALL>.
        EXPECT_FALSE(dialog.bbAdd()->isEnabled());
        EXPECT_FALSE(dialog.bbPaste()->isEnabled());
        EXPECT_FALSE(dialog.bbDelete()->isEnabled());
        EXPECT_TRUE(dialog.bbOpen()->isEnabled()) << "the first line is selected";
        EXPECT_TRUE(dialog.bbClose()->isDefault());
        dialog.cbProjects()->setCurrentIndex(2);
        // Choosing Home (index 2) enables Add and narrows the list to Home's one line.
        EXPECT_TRUE(dialog.bbAdd()->isEnabled());
        EXPECT_EQ(Values(dialog), std::vector<std::string>{"http://home.example"});
        // Escape cancels.
        QTest::keyClick(dialog.edSearch(), Qt::Key_Escape);
    });
    EXPECT_FALSE(FPlan.ProjectManager().IsModified());
    EXPECT_FALSE(FHome.ProjectManager().IsModified());
}

TEST_F(ReferencesWindowTest, CopyAndPasteMakeCopiesWithKeysOfTheirOwn)
{
    // Plan's web rows are taken first, to show that copying left the source untouched.
    const auto plan = ReferenceRows(FPlan, rkWebAddress);
    Run(nullptr, rkWebAddress, [](TfmLocations& dialog) {
        // Index 1 is Plan; Copy stays off until a line is marked.
        dialog.cbProjects()->setCurrentIndex(1);
        EXPECT_FALSE(dialog.bbCopy()->isEnabled()) << "nothing marked";
        Toggle(dialog, 0);
        ASSERT_TRUE(dialog.bbCopy()->isEnabled());
        dialog.bbCopy()->click();
        // After a copy, Copy turns off, and Paste stays off in the source project and on <ALL>.
        EXPECT_FALSE(dialog.bbCopy()->isEnabled());
        EXPECT_FALSE(dialog.bbPaste()->isEnabled()) << "not into the project copied from";
        dialog.cbProjects()->setCurrentIndex(0);
        EXPECT_FALSE(dialog.bbPaste()->isEnabled()) << "not into <ALL>";
        dialog.cbProjects()->setCurrentIndex(2);
        ASSERT_TRUE(dialog.bbPaste()->isEnabled());
        // Pasting once turns Paste off again, so a second paste cannot duplicate the copy.
        dialog.bbPaste()->click();
        EXPECT_FALSE(dialog.bbPaste()->isEnabled());
        EXPECT_EQ(Values(dialog), (std::vector<std::string>{"http://alpha.example", "http://home.example"}));
        dialog.bbClose()->click();
    });
    const auto home = ReferenceRows(FHome, rkWebAddress);
    // Home now holds its own row plus the pasted copy, appended as the second row.
    ASSERT_EQ(home.size(), 2u);
    EXPECT_EQ(home[1].Value, "http://alpha.example");
    EXPECT_EQ(home[1].Descriptor, "Alpha site");
    // The copy keeps value and descriptor but gets a new SK3 key, so the two projects never share
    // a key.
    EXPECT_NE(home[1].SK3, kWebAlpha);
    EXPECT_TRUE(FHome.ProjectManager().IsModified());
    EXPECT_FALSE(FPlan.ProjectManager().IsModified()) << "the source did not change";
    EXPECT_EQ(ReferenceRows(FPlan, rkWebAddress), plan);
}

TEST_F(ReferencesWindowTest, DeleteAsksBeforeRemovingTheSelectedReference)
{
    // Each answer runs on the same projects in turn. Yes comes last because it removes beta, which
    // the earlier runs still expect to find.
    const struct {
        TModalResult Answer;
        std::vector<std::string> Left;
    } answers[] = {
        {mrNo, {"http://alpha.example", "http://beta.example"}},
        {mrCancel, {"http://alpha.example", "http://beta.example"}},
        {mrYes, {"http://alpha.example"}},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.Answer);
        // Calls is cleared so each run counts exactly its own question.
        FGateway.Calls.clear();
        FGateway.Answer(answer.Answer);
        Run(nullptr, rkWebAddress, [&answer](TfmLocations& dialog) {
            dialog.cbProjects()->setCurrentIndex(1);
            Toggle(dialog, 0); // a mark enables Delete
            // The selection, not the mark, picks what is removed: the question names beta although
            // alpha is the marked line.
            SelectLine(dialog, 1);
            ASSERT_TRUE(dialog.bbDelete()->isEnabled());
            dialog.bbDelete()->click();
            std::vector<std::string> values = Values(dialog);
            EXPECT_EQ(values, answer.Left);
            dialog.bbClose()->click();
        });
        ASSERT_EQ(FGateway.Calls.size(), 1u);
        EXPECT_EQ(FGateway.Calls[0].Text,
                  "Do you wish to remove\r\nhttp://beta.example\r\nfrom the database?");
        EXPECT_EQ(FGateway.Calls[0].Type, mtWarning);
        EXPECT_EQ(FGateway.Calls[0].Buttons, mbYesNoCancel);
        // Sorted so the comparison does not depend on the order of the stored rows.
        std::vector<std::string> stored = ReferenceValues(FPlan, rkWebAddress);
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, answer.Left);
        // Only Yes changes the project; No and Cancel leave it unmodified.
        EXPECT_EQ(FPlan.ProjectManager().IsModified(), answer.Answer == mrYes);
    }
}

TEST_F(ReferencesWindowTest, CancelStoresNothing)
{
    const auto before = AllRows();
    // Queues the text the Add prompt will receive; PendingAnswers below shows it was taken.
    FGateway.AnswerText("www.gamma.example");
    Run(&FTask, rkWebAddress, [](TfmLocations& dialog) {
        dialog.bbAdd()->click();
        EXPECT_EQ(Values(dialog), (std::vector<std::string>{"http://www.gamma.example",
                                                            "http://alpha.example", "http://beta.example"}))
            << "listed under its descriptor";
        EXPECT_EQ(Checks(dialog), (std::vector<bool>{true, true, false}))
            << "the new one selected and marked";
        EXPECT_EQ(dialog.edDescriptor()->text(), "<no descriptor>");
        QTest::keyClicks(dialog.edDescriptor(), "Gamma");
        EXPECT_EQ(dialog.edDescriptor()->text(), "Gamma") << "what is typed replaces the placeholder";
        // Marks beta as well, so Cancel has both a new line and a new mark to throw away.
        Toggle(dialog, 2);
        dialog.bbCancel()->click();
    });
    // The answer was used, yet no row or key was stored and Plan is not modified.
    EXPECT_EQ(FGateway.PendingAnswers(), 0u);
    EXPECT_EQ(AllRows(), before);
    EXPECT_EQ(Keys(FTask.WebAddresses), std::vector<std::string>{kWebAlpha});
    EXPECT_FALSE(FPlan.ProjectManager().IsModified());
}

TEST_F(ReferencesWindowTest, FilteringKeepsTheMarksAndOkStoresThemWhenNothingIsListed)
{
    Run(&FTask, rkWebAddress, [](TfmLocations& dialog) {
        // Marks beta, so both lines carry a mark before the filter hides either.
        Toggle(dialog, 1);
        const struct {
            const char* Typed;
            std::vector<std::string> Values;
            std::vector<bool> Checks;
        } steps[] = {
            {"s", {"http://alpha.example", "http://beta.example"}, {true, true}},
            {"ite", {"http://alpha.example", "http://beta.example"}, {true, true}},
            {",beta", {"http://beta.example"}, {true}},
            {"zz", {}, {}},
        };
        // keyClicks appends, so the search text grows to "s", "site", "site,beta" and then
        // "site,betazz", which matches nothing.
        for (const auto& step : steps) {
            SCOPED_TRACE(step.Typed);
            QTest::keyClicks(dialog.edSearch(), step.Typed);
            EXPECT_EQ(Values(dialog), step.Values);
            EXPECT_EQ(Checks(dialog), step.Checks);
            // The first listed line is selected whenever one exists; an empty list selects
            // nothing.
            EXPECT_EQ(dialog.SelectedReference() != nullptr, !step.Values.empty()) << "the first line";
        }
        // With nothing listed, the descriptor box is cleared and Open is off. OK still stores both
        // marks, hidden lines included.
        EXPECT_EQ(dialog.edDescriptor()->text(), "");
        EXPECT_FALSE(dialog.bbOpen()->isEnabled());
        dialog.bbClose()->click();
    });
    EXPECT_EQ(Keys(FTask.WebAddresses), (std::vector<std::string>{kWebAlpha, kWebBeta}));
    EXPECT_TRUE(FPlan.ProjectManager().IsModified());
}

TEST_F(ReferencesWindowTest, ArrowsMoveTheSelectionAndTheBoxesEditTheSelectedReference)
{
    // Built directly rather than through the runner, so the test can send real key events and
    // check focus.
    TfmLocations dialog(FOpen.Docs(), rkWebAddress, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // The window must be active for the key clicks and hasFocus checks below to reach their
    // widgets.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(dialog.edSearch()->hasFocus());
    dialog.cbProjects()->setCurrentIndex(1);
    EXPECT_EQ(dialog.edDescriptor()->text(), "Alpha site");

    // Arrow keys typed into the search box move the listing's selection and refill the descriptor
    // box.
    QTest::keyClick(dialog.edSearch(), Qt::Key_Down);
    EXPECT_EQ(dialog.SelectedReference()->Value, "http://beta.example");
    EXPECT_EQ(dialog.edDescriptor()->text(), "beta site");
    QTest::keyClick(dialog.edSearch(), Qt::Key_Down);
    // Down on the last line leaves the selection where it is.
    EXPECT_EQ(dialog.SelectedReference()->Value, "http://beta.example") << "the last line stays";
    QTest::keyClick(dialog.edSearch(), Qt::Key_Up);
    EXPECT_EQ(dialog.SelectedReference()->Value, "http://alpha.example");

    // Enter takes the descriptor and leaves the window open; the listing follows it.
    dialog.edDescriptor()->setFocus();
    dialog.edDescriptor()->setText("Zulu site");
    QTest::keyClick(dialog.edDescriptor(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // The result keeps its initial 0 and the window stays visible, so Enter did not close it;
    // focus moves on to the listing.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.cbListing()->hasFocus());
    EXPECT_EQ(dialog.SelectedReference()->Descriptor, "Zulu site");

    // Leaving a box takes the boxes' texts and lists the changed reference anew, still selected.
    dialog.edKeyWords()->setFocus();
    // Keywords are trimmed and notes split on line breaks when focus leaves, giving {"budget"} and
    // {"second", "note"}.
    dialog.edKeyWords()->setText("  budget  ");
    dialog.reNotes2()->setFocus();
    dialog.reNotes2()->setPlainText("second\nnote");
    dialog.edSearch()->setFocus();
    // The pointer is kept to check, after the tab change, that the same reference took the first
    // notes box.
    TDataStore* alpha = dialog.SelectedReference();
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->Value, "http://alpha.example");
    EXPECT_EQ(alpha->KeyWords, std::vector<std::string>{"budget"});
    EXPECT_EQ(alpha->Note2, (std::vector<std::string>{"second", "note"}));
    // Alpha now lists after beta, because "Zulu site" sorts after "beta site"; its line text ends
    // with its keywords.
    EXPECT_EQ(Values(dialog), (std::vector<std::string>{"http://beta.example", "http://alpha.example"}))
        << "sorted by the new descriptor";
    EXPECT_TRUE(dialog.cbListing()->model()->index(1, 0).data().toString().endsWith("budget"));

    // A change of tab takes the boxes first.
    dialog.reNotes1()->setPlainText("before the tab");
    dialog.tcTabs()->setCurrentIndex(2);
    EXPECT_EQ(alpha->Note1, std::vector<std::string>{"before the tab"});
    EXPECT_EQ(dialog.edDescriptor()->text(), "budget");
    // Export shows only on the stored-documents tab (index 2) and hides again on tab 0.
    EXPECT_TRUE(dialog.bbExport()->isVisibleTo(&dialog)) << "a stored document";
    dialog.tcTabs()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.bbExport()->isVisibleTo(&dialog));

    dialog.bbClose()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The runner path of the other tests is not used here, so Store is called to write the edited
    // descriptor into Plan's rows.
    dialog.Database().Store();
    EXPECT_EQ(ReferenceRows(FPlan, rkWebAddress)[0].Descriptor, "Zulu site");
    EXPECT_TRUE(FPlan.ProjectManager().IsModified());
    EXPECT_FALSE(FHome.ProjectManager().IsModified());
}

// The main window opens the window for its commands and the view windows' "&Select", converting
// the current project's older item references first, and hands "&Select" back when it goes.
TEST_F(ReferencesWindowTest, TheMainWindowOpensTheDatabaseForItsCommandsAndTheViewWindows)
{
    // Clears the installed opener and keeps the previous one, which is put back at the end.
    TShowReferencesDatabase before = InstallReferencesDatabase(nullptr);
    // An older location held on the item; migration must turn it into a row and empty the item's
    // list.
    FTask.LocAddresses.Add("/srv/older");
    FOpen.Docs().CurrentDocument = &FPlan;
    {
        TfmMain window;
        window.Attach(&FOpen.Docs());
        ASSERT_TRUE(ReferencesDatabase());
        ASSERT_TRUE(window.Hooks.MigrateReferences);
        window.Hooks.MigrateReferences(FPlan.ViewSet());
        // Plan's existing location plus the migrated one gives 2 rows.
        EXPECT_EQ(ReferenceValues(FPlan, rkLocation).size(), 2u) << "the older folder became a row";
        EXPECT_TRUE(FTask.LocAddresses.Empty());

        std::vector<std::string> shown;
        // Records the tab and the project list of each window the hooks open, then cancels it.
        TDialogHandlerGuard guard(TfmLocations::kObjectName, [&](QDialog& opened) {
            auto& dialog = static_cast<TfmLocations&>(opened);
            shown.push_back(std::to_string(dialog.tcTabs()->currentIndex()) + " " +
                            Projects(dialog).join(",").toStdString());
            dialog.bbCancel()->click();
        });
        window.Hooks.ShowReferencesDatabase(rkLocation, nullptr);
        ReferencesDatabase()(rkEmail, &FTask);
        // The view hook with no item opens on tab 1 over all projects; the installed opener with
        // FTask opens on tab 3 over Plan only.
        EXPECT_EQ(shown, (std::vector<std::string>{"1 <ALL>,Plan,Home", "3 Plan"}));
        // Detached before the window goes, after which no opener is installed.
        window.Attach(nullptr);
    }
    EXPECT_FALSE(ReferencesDatabase()) << "put back";
    InstallReferencesDatabase(before);
}

// Pictures of the window on each tab, written under the build folder to be looked at (run once more
// with QT_SCALE_FACTOR=2 for the doubled ones).
TEST_F(ReferencesWindowTest, ScreenshotsOfEachTab)
{
    // Fourteen extra web rows, keyed "00000000000000003000" to "...3013", fill the listing so the
    // pictures show a scrolling list.
    for (int i = 0; i < 14; ++i) {
        const std::string key = "0000000000000000" + std::to_string(3000 + i);
        AppendReferenceRow(FPlan, rkWebAddress, key,
                           "https://www.example.com/projects/plan/page" + std::to_string(i),
                           "Plan page " + std::to_string(i));
    }
    AppendReferenceRow(FPlan, rkLocation, "00000000000000004001", "/home/shared/projects/plan/drawings",
                       "drawings");
    // Gives the item the key of "Plan page 2", so the pictures show a marked line.
    FTask.WebAddresses.Add("00000000000000003002");
    TfmLocations dialog(FOpen.Docs(), rkWebAddress, &FTask);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // A device pixel ratio of 1 names files like "references-database-internet-x1.png"; a scale
    // factor of 2 gives "-x2".
    const int scale = qRound(dialog.devicePixelRatioF());
    const char* names[] = {"internet", "network", "stored", "email"};
    for (int tab = 0; tab < 4; ++tab) {
        dialog.tcTabs()->setCurrentIndex(tab);
        SelectLine(dialog, 0);
        // Lets the tab change and the selection paint before the grab.
        QApplication::processEvents();
        const std::string file =
            folder + "/references-database-" + names[tab] + "-x" + std::to_string(scale) + ".png";
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(file)));
    }
}

} // namespace
