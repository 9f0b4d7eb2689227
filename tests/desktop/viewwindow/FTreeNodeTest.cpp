// The caption dialog: where it is placed, what the node's text becomes however it is closed, and
// the date button.

#include "viewwindow/FTreeNode.h"

#include "Clock.h"
#include "widgets/DialogRunner.h"
#include "FixedClock.h"
#include "viewwindow/OutlineView.h"
#include "Seam.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

// The expected points equal a quarter of the window's width in from its left and half its height
// down from its top, in integer arithmetic, then moved to fit the available area. For example,
// (100, 200, 400, 300) gives 100 + 400/4 = 200 and 200 + 300/2 = 350; with 403 by 301 the
// divisions truncate to 100 and 150, so the point stays the same.
TEST(NewItemDialogPlaceTest, QuarterInAndHalfDownFromTheViewWindowWithinTheScreen)
{
    // Most cases share this screen and main window, and every case uses the 300 by 100 dialog.
    const QRect screen(0, 0, 1280, 900);
    const QRect main(10, 20, 1000, 700);
    const QSize dialog(300, 100);
    const struct {
        const char* Name;
        QRect Main;
        QRect Window;
        QRect Available;
        std::optional<QPoint> Place;
    } cases[] = {
        {"inside: a quarter in, half down", main, QRect(100, 200, 400, 300), screen, QPoint(200, 350)},
        {"a window of odd size rounds down", main, QRect(100, 200, 403, 301), screen, QPoint(200, 350)},
        {"starting below the main window's bottom: no dialog", main, QRect(100, 600, 400, 600), screen,
         std::nullopt},
        {"starting right of the main window: no dialog", main, QRect(800, 100, 1200, 200), screen,
         std::nullopt},
        {"at the main window's bottom edge: shown, lifted onto the screen", main, QRect(100, 520, 400, 400),
         QRect(0, 0, 1280, 800), QPoint(200, 700)},
        {"starting below the screen's available bottom: no dialog", main, QRect(100, 200, 400, 500),
         QRect(0, 0, 1280, 400), std::nullopt},
        {"near the screen's right edge: moved left to fit", main, QRect(700, 100, 1000, 200),
         QRect(0, 0, 1000, 900), QPoint(700, 200)},
        {"on a second screen to the right", QRect(1300, 20, 1000, 700), QRect(1400, 100, 400, 200),
         QRect(1280, 0, 1280, 900), QPoint(1500, 200)},
    };
    for (const auto& c : cases) {
        // Names the failing case in the report, since all cases run in one test.
        SCOPED_TRACE(c.Name);
        // std::nullopt stands for "no dialog"; at the bottom edge, 520 + 400/2 = 720 plus a
        // 100-high dialog passes the available bottom of 800, so it is lifted to 700; near the
        // right edge, 700 + 1000/4 = 950 plus 300 passes 1000, so it is moved to 700.
        EXPECT_EQ(UtlTN::DialogPlace(c.Main, c.Window, c.Available, dialog), c.Place);
    }
}

// The tree is shown at a real size and place, since the dialog's place depends on its geometry;
// FOther is selected so each test can see that editing moves the selection to FNode.
class NewItemDialogTest : public ::testing::Test
{
protected:
    NewItemDialogTest()
    {
        FTree.resize(400, 300);
        FTree.move(50, 50);
        FTree.show();
        // The blanks around the caption let the tests tell the trimmed text shown in the dialog
        // from the untrimmed text kept in the node.
        FNode = FTree.Insert(0, -1, "  Old caption ", 0);
        FOther = FTree.Insert(0, -1, "Other", 0);
        FTree.Select(FOther);
    }

    // Runs the dialog with the handler working it.
    void Edit(const std::function<void(TfmAddingNode&)>& work)
    {
        TDialogHandlerGuard guard(FTreeNode::kDialogName, [&](QDialog& dialog) {
            // A reference dynamic_cast throws std::bad_cast if the dialog with that name is of
            // another type, so a wrong dialog fails loudly.
            auto& form = dynamic_cast<TfmAddingNode&>(dialog);
            EXPECT_EQ(form.windowTitle(), "Rename Item");
            // Counts the dialogs shown, so a test can check that each call opened exactly one.
            ++FShown;
            work(form);
        });
        // Runs in rename mode, which the title check above expects as "Rename Item".
        UtlTN::EditNodeText(FTreeNode::kRenameItem, FTree, FNode);
        // The handler must have answered every dialog; none may be left waiting.
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }

    // A fixed moment on 5 March 2026, so the date button's text is known in advance: "05-Mar-26".
    TFixedClock FClock{EncodeDate(2026, 3, 5) + 0.75};
    // Declared after FClock, so it is built after the clock and destroyed before it, and the
    // installed clock never dangles.
    TSeamGuard<TClock> FClockGuard{&FClock, InstallClock};
    TOutlineView FTree;
    TNodeHandle FNode = 0;
    TNodeHandle FOther = 0;
    int FShown = 0;
};

TEST_F(NewItemDialogTest, WhatIsTypedBecomesTheNodesTextHoweverTheDialogCloses)
{
    const struct {
        const char* Name;
        const char* Typed;
        bool Ok;
        std::string Text;
    } cases[] = {
        {"typed and OK", "New caption", true, "New caption"},
        {"typed and closed without OK", "Closed anyway", false, "Closed anyway"},
        {"cleared: the old text stays", "", true, "  Old caption "},
        {"blanks only: the old text stays", "   ", false, "  Old caption "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Restores the caption, because the previous case changed it.
        FTree.SetText(FNode, "  Old caption ");
        Edit([&](TfmAddingNode& form) {
            EXPECT_EQ(form.Edit1()->text(), "Old caption") << "the dialog starts with the text trimmed";
            // Clears first, so what is typed replaces the trimmed caption instead of adding to it.
            form.Edit1()->clear();
            QTest::keyClicks(form.Edit1(), c.Typed);
            // OK and reject lead to the same result: the cases expect the typed text either way.
            if (c.Ok)
                form.BitBtn1()->click();
            else
                form.reject();
        });
        // An empty or blank-only entry leaves the old, untrimmed text "  Old caption " in place.
        EXPECT_EQ(FTree.Text(FNode), c.Text);
        EXPECT_EQ(FTree.Selected(), FNode) << "the node edited becomes the selected node";
    }
    // Four cases, each showing the dialog once.
    EXPECT_EQ(FShown, 4);
}

TEST_F(NewItemDialogTest, TheDateButtonAppendsToWhatWasTypedOrReplacesTheText)
{
    const struct {
        const char* Name;
        const char* Typed; // nullptr: nothing typed
        int Presses;
        const char* Text;
    } cases[] = {
        {"before typing: the date replaces the old text", nullptr, 1, "05-Mar-26"},
        {"twice without typing: one date", nullptr, 2, "05-Mar-26"},
        {"after a word and a blank: appended directly", "Visit ", 1, "Visit 05-Mar-26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FTree.SetText(FNode, "Old caption");
        Edit([&](TfmAddingNode& form) {
            if (c.Typed) {
                form.Edit1()->clear();
                QTest::keyClicks(form.Edit1(), c.Typed);
            }
            // Two presses without typing still give one date, so a press replaces a text that
            // holds only a date instead of appending to it.
            for (int i = 0; i < c.Presses; ++i)
                form.btnDate()->click();
            form.BitBtn1()->click();
        });
        EXPECT_EQ(FTree.Text(FNode), c.Text);
    }
}

TEST_F(NewItemDialogTest, AWindowBelowTheScreenShowsNoDialogAndKeepsTheText)
{
    QScreen* screen = FTree.screen();
    ASSERT_NE(screen, nullptr);
    // Puts the tree 200 pixels below the screen's available bottom, where DialogPlace returns no
    // place.
    FTree.move(20, screen->availableGeometry().bottom() + 200);
    // Unlike Edit, no handler is installed here; the check below relies on the list of unanswered
    // dialogs staying empty when nothing was shown.
    TScriptedDialogsGuard scripted;
    UtlTN::EditNodeText(FTreeNode::kNewItem, FTree, FNode);
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty()) << "no dialog was shown";
    // The node keeps its untrimmed text.
    EXPECT_EQ(FTree.Text(FNode), "  Old caption ");
}

} // namespace
