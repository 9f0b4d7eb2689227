// The main window's edit commands on real view windows: the clipboard keys wherever the focus is
// in a view window, Clone, Undo, Find, Replace and Repeat Last Find through the dialog runner,
// Isolate Item Tree, and pictures of tiled windows.

#include "main/FMain.h"

#include "widgets/DialogRunner.h"
#include "noteeditor/EditorPanels.h"
#include "viewwindow/FMDIChild.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "noteeditor/FindReplace.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/FontSelection.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>

namespace
{

// Unlike the fake-window tests, these open real view windows, in a main window shown at a fixed
// size so that focus and keys reach them. The project has the items First and Second at the top,
// and Third under Second.
class MainEditWindowsTest : public TMainWindowFixture
{
protected:
    MainEditWindowsTest()
    {
        OpenMainWindow({.Size = {1100, 760}});
        FDoc = NewProject("Plan");
        FView = AddView(*FDoc, "Tasks");
        FFirst = AddItem("First", nullptr);
        FSecond = AddItem("Second", nullptr);
        FThird = AddItem("Third", FSecond);
        Store(*FFirst, "The first note");
        Store(*FSecond, "The second note\nsecond line");
        // The modified flag is cleared after the setup, so the checks in the tests see only their
        // own changes.
        FDoc->ProjectManager().SetModified(false);
    }

    TSubdoc* AddItem(const std::string& caption, TSubdoc* parent)
    {
        // A null parent adds the item at the top level; the tree is renumbered after each
        // addition.
        TSubdoc* item = FView->Items.AddItemUnder(parent, caption);
        FView->RenumberTree();
        return item;
    }
    static void Store(TSubdoc& item, const std::string& text)
    {
        // The plain text is loaded into a rich-text note and saved as the item's note; "\n" splits
        // it into paragraphs.
        TWPRichText note;
        note.LoadFromPlainText(QString::fromStdString(text));
        item.SaveWpBuffer(note);
    }

    // The view's window, active in the active main window, the command states refreshed.
    TfmMDIChild& Open()
    {
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, *FView);
        EXPECT_NE(port, nullptr);
        FMain->activateWindow();
        // The main window must be active before the key and focus steps; otherwise the key clicks
        // and setFocus calls would not reach the child window's controls.
        EXPECT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
        QApplication::processEvents();
        FMain->UpdateMenuItems();
        // Dynamic cast, since the port NewViewWindow returns is used here as the real child
        // window.
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    void Select(TfmMDIChild& window, TSubdoc* item)
    {
        // The node is found by the item's handle. Events are then processed so that the window
        // loads that item's note before any text steps.
        window.tvOutline().Select(UtlTV::FindNodeByData(window.tvOutline(), item->Handle()));
        QApplication::processEvents();
    }
    static QString Text(TfmMDIChild& window) { return window.reNotes().toPlainText(); }
    // The note editor focused with the characters from..to selected.
    static void SelectText(TfmMDIChild& window, int from, int to)
    {
        window.reNotes().setFocus();
        // The anchor goes to "from" and the position to "to"; equal values just place the caret.
        // For example, 4..9 in "The first note" selects "first".
        QTextCursor cursor = window.reNotes().textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        window.reNotes().setTextCursor(cursor);
    }
    static std::vector<std::string> Captions(TOutline& outline)
    {
        std::vector<std::string> captions;
        // Walks the outline depth-first, with each parent before its children and captions
        // trimmed, so the initial tree reads First, Second, Third.
        std::function<void(TNodeHandle)> walk = [&](TNodeHandle parent) {
            for (int i = 0; i < outline.ChildCount(parent); ++i) {
                const TNodeHandle node = outline.Child(parent, i);
                captions.push_back(UtlStr::Trim(outline.Text(node)));
                walk(node);
            }
        };
        walk(0);
        return captions;
    }

    TComDoc* FDoc = nullptr;
    TView* FView = nullptr;
    TSubdoc* FFirst = nullptr;
    TSubdoc* FSecond = nullptr;
    TSubdoc* FThird = nullptr;
};

TEST_F(MainEditWindowsTest, ClipboardKeysReachTheCommandsWhereverTheFocusIsInAViewWindow)
{
    TfmMDIChild& window = Open();
    // Cell-naming mode makes the formula panel's name box exist, which the edit-box steps need.
    FMain->Action("sbCellNaming")->trigger(); // shows the cell boxes
    QApplication::processEvents();
    QComboBox* nameCombo = window.findChild<TFormulaPanel*>()->NameEdit();
    QLineEdit* nameBox = nameCombo->lineEdit();
    ASSERT_NE(nameBox, nullptr);
    TOutlineView& outline = window.tvOutline();

    // The steps run in order and share the clipboard and the text. The copied text "first" is
    // pasted at the start ("firstThe first note"), the paste is undone, and "The " is cut, leaving
    // "first note".
    const struct {
        const char* Step;
        std::function<QWidget*()> Focus; // prepares and returns the focused control
        Qt::Key Key;
        const char* Command;
        std::function<void()> Check;
    } steps[] = {
        {"copy an item",
         [&] {
             outline.setFocus();
             return static_cast<QWidget*>(&outline);
         },
         Qt::Key_C, "miCopy",
         [&] {
             EXPECT_EQ(FDocs->ItemClipboard.ClipboardItem, outline.Selected());
             EXPECT_TRUE(FDocs->ItemClipboard.ClipboardCopyMode);
         }},
        {"cut an item",
         [&] {
             outline.setFocus();
             return static_cast<QWidget*>(&outline);
         },
         Qt::Key_X, "miCut", [&] { EXPECT_FALSE(FDocs->ItemClipboard.ClipboardCopyMode); }},
        {"paste an item",
         [&] {
             // Copy mode is forced back on after the cut step, so the paste duplicates First
             // rather than moving it.
             FDocs->ItemClipboard.ClipboardCopyMode = true;
             outline.setFocus();
             return static_cast<QWidget*>(&outline);
         },
         Qt::Key_V, "miPaste",
         [&] {
             EXPECT_EQ(Captions(outline), (std::vector<std::string>{"First", "First", "Second", "Third"}));
         }},
        {"copy text",
         [&] {
             Select(window, FFirst);
             SelectText(window, 4, 9);
             return static_cast<QWidget*>(&window.reNotes());
         },
         Qt::Key_C, "miCopy", [&] { EXPECT_EQ(QApplication::clipboard()->text(), "first"); }},
        {"paste text",
         [&] {
             SelectText(window, 0, 0);
             return static_cast<QWidget*>(&window.reNotes());
         },
         Qt::Key_V, "miPaste", [&] { EXPECT_EQ(Text(window), "firstThe first note") << "pasted once"; }},
        {"undo the paste", [&] { return static_cast<QWidget*>(&window.reNotes()); }, Qt::Key_Z,
         "miUndoTyping",
         [&] {
             EXPECT_EQ(Text(window), "The first note");
             EXPECT_TRUE(window.reNotes().hasFocus());
         }},
        {"cut text",
         [&] {
             SelectText(window, 0, 4);
             return static_cast<QWidget*>(&window.reNotes());
         },
         Qt::Key_X, "miCut",
         [&] {
             EXPECT_EQ(Text(window), "first note");
             EXPECT_EQ(QApplication::clipboard()->text(), "The ");
         }},
        {"copy from an edit box",
         [&] {
             nameBox->setFocus();
             nameBox->setText("Total");
             nameBox->selectAll();
             // The name box belongs to an editable combo box, and the test expects the combo box
             // itself to be the focus widget.
             return static_cast<QWidget*>(nameCombo);
         },
         Qt::Key_C, "miCopy", [&] { EXPECT_EQ(QApplication::clipboard()->text(), "Total"); }},
        {"paste into an edit box",
         [&] {
             nameBox->setFocus();
             nameBox->setText("Sum");
             nameBox->end(false);
             return static_cast<QWidget*>(nameCombo);
         },
         Qt::Key_V, "miPaste", [&] { EXPECT_EQ(nameBox->text(), "SumTotal") << "pasted once"; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        QWidget* focus = step.Focus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        ASSERT_TRUE(FMain->Action(step.Command)->isEnabled());
        // The spy counts triggers of the command. Exactly one proves the key went through the main
        // window's command, and "pasted once" checks that the control did not also act on the key.
        QSignalSpy triggered(FMain->Action(step.Command), &QAction::triggered);
        QTest::keyClick(focus, step.Key, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(triggered.count(), 1) << "the key reached the main window's command";
        step.Check();
    }

    // A text control the commands do not know (an editor opened over the outline, say) keeps its
    // keys.
    auto* other = new QLineEdit("inline", &window);
    other->show();
    other->setFocus();
    other->selectAll();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), other);
    QSignalSpy copied(FMain->Action("miCopy"), &QAction::triggered);
    QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied.count(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "inline");
}

TEST_F(MainEditWindowsTest, CloneInTheNoteCopiesTheSelectionAndPastesOnlyIntoAnEmptyParagraph)
{
    TfmMDIChild& window = Open();
    // The clipboard is cleared so that "first" afterwards can only come from Clone.
    QApplication::clipboard()->clear();
    SelectText(window, 4, 9);
    // With text selected, Clone copies it; the caret's paragraph has text, so nothing is pasted.
    FMain->Action("miClone")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "first");
    EXPECT_EQ(Text(window), "The first note") << "the caret's paragraph has text: nothing pasted";

    // On an empty paragraph the copy is pasted at once (nothing selected: the clipboard keeps
    // what it had).
    window.reNotes().moveCursor(QTextCursor::End);
    // Return at the end makes an empty paragraph. Clone then pastes the clipboard's "first" there
    // at once.
    QTest::keyClick(&window.reNotes(), Qt::Key_Return);
    FMain->Action("miClone")->trigger();
    EXPECT_EQ(Text(window), "The first note\nfirst");

    // With the outline focused the selected item is copied and pasted.
    window.tvOutline().setFocus();
    // With the outline focused, the item clone duplicates the selected item, First, as the first
    // item.
    FMain->Action("sbCloneItem")->trigger();
    EXPECT_EQ(Captions(window.tvOutline()), (std::vector<std::string>{"First", "First", "Second", "Third"}));
}

TEST_F(MainEditWindowsTest, FindReplaceAndRepeatWorkInTheNoteThroughTheirDialogs)
{
    TfmMDIChild& window = Open();
    Select(window, FSecond);
    window.tvOutline().setFocus();

    // Find from an outline focus starts at the start of the text.
    std::vector<std::string> found;
    // The handler types "SECOND" and presses Find Next three times. Case is ignored, so "second"
    // is found at 4 and, after "The second note" and its line break, at 16. The third search
    // fails, leaves the selection at 16 and reports once.
    TDialogHandlerGuard find(FindReplace::kFindDialog, [&](QDialog& dialog) {
        auto& box = static_cast<TFindDialog&>(dialog);
        box.FindEdit()->setText("SECOND");
        for (int i = 0; i < 3; ++i) {
            dialog.findChild<QPushButton*>("btnFindNext")->click();
            found.push_back(std::to_string(window.reNotes().textCursor().selectionStart()));
        }
        dialog.findChild<QPushButton*>("btnCancel")->click();
    });
    FMain->Action("miFind")->trigger();
    // After the dialog, focus moves to the note, even though the search began with the outline
    // focused.
    EXPECT_TRUE(window.reNotes().hasFocus());
    EXPECT_EQ(found, (std::vector<std::string>{"4", "16", "16"})) << "the third search finds nothing more";
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Text, "Cannot find \"SECOND\".");
    EXPECT_EQ(FMain->LastFind.Text, "SECOND");

    // Repeat Last Find goes on from the caret with the last search.
    SelectText(window, 0, 0);
    FMain->Action("miRepeatLastFind")->trigger();
    EXPECT_EQ(window.reNotes().textCursor().selectedText(), "second");
    EXPECT_EQ(window.reNotes().textCursor().selectionStart(), 4);

    // Match case and whole words, then Replace All as one undo step.
    TDialogHandlerGuard replace(FindReplace::kReplaceDialog, [&](QDialog& dialog) {
        auto& box = static_cast<TFindDialog&>(dialog);
        box.FindEdit()->setText("second");
        box.ReplaceEdit()->setText("2nd");
        dialog.findChild<QCheckBox*>("cbMatchCase")->setChecked(true);
        dialog.findChild<QCheckBox*>("cbWholeWord")->setChecked(true);
        dialog.findChild<QPushButton*>("btnReplaceAll")->click();
        dialog.reject();
    });
    FGateway.Calls.clear();
    FMain->Action("miReplace")->trigger();
    EXPECT_EQ(Text(window), "The 2nd note\n2nd line");
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Text, "2 occurrence(s) replaced.");
    EXPECT_TRUE(FSecond->TextModified) << "a replacement is an edit of the note";
    FMain->Action("miUndoTyping")->trigger();
    EXPECT_EQ(Text(window), "The second note\nsecond line");
}

TEST(FindReplaceTest, SearchesFollowTheirOptions)
{
    QTextEdit editor;
    // The occurrences begin at 0 ("Cat"), 4 (inside "catalog"), 12 ("cat") and 16 ("CAT"). From 1,
    // whole words skip "catalog" and give 12. Searching up from 12 finds 4, or 0 with whole words.
    // "dog" and the empty text find nothing.
    editor.setPlainText("Cat catalog cat CAT");
    const struct {
        const char* Text;
        bool MatchCase, WholeWord, Up;
        int From;  // caret before the search
        int Found; // selection start, -1 for none
    } cases[] = {
        {"cat", false, false, false, 0, 0},  {"cat", false, false, false, 1, 4},
        {"cat", true, false, false, 0, 4},   {"cat", false, true, false, 1, 12},
        {"cat", true, true, false, 0, 12},   {"CAT", true, false, false, 0, 16},
        {"cat", false, false, true, 12, 4},  {"cat", false, true, true, 12, 0},
        {"dog", false, false, false, 0, -1}, {"", false, false, false, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " from " + std::to_string(c.From));
        QTextCursor caret = editor.textCursor();
        caret.setPosition(c.From);
        editor.setTextCursor(caret);
        // The options are the text, match case, whole word and search up, in that order.
        const bool any = FindNext(editor, {c.Text, c.MatchCase, c.WholeWord, c.Up});
        EXPECT_EQ(any, c.Found >= 0);
        if (any) {
            EXPECT_EQ(editor.textCursor().selectionStart(), c.Found);
        } else {
            EXPECT_EQ(editor.textCursor().position(), c.From) << "the caret stays";
        }
    }

    // Replace goes occurrence by occurrence; a replacement that holds the text is not found again.
    editor.setPlainText("ab ab ab");
    QTextCursor start = editor.textCursor();
    start.setPosition(0);
    editor.setTextCursor(start);
    const TFindOptions ab{"ab", false, false, false};
    // The first "ab" is selected at 0. ReplaceNext writes "xab" and then selects the next
    // occurrence at 4, not the "ab" it just wrote at 1.
    ASSERT_TRUE(FindNext(editor, ab));
    EXPECT_TRUE(ReplaceNext(editor, ab, "xab"));
    EXPECT_EQ(editor.toPlainText(), "xab ab ab");
    EXPECT_EQ(editor.textCursor().selectionStart(), 4);
    // Replace All counts three: the "ab" inside "xab" and the two others. The inserted "abab" is
    // not searched again, so "xab ab ab" becomes "xabab abab abab".
    EXPECT_EQ(ReplaceAll(editor, ab, "abab"), 3);
    EXPECT_EQ(editor.toPlainText(), "xabab abab abab");
    editor.setReadOnly(true);
    // A read-only editor replaces nothing and reports zero.
    EXPECT_EQ(ReplaceAll(editor, ab, "-"), 0);
    EXPECT_EQ(editor.toPlainText(), "xabab abab abab");
}

TEST_F(MainEditWindowsTest, IsolateItemTreeShowsOnlyTheSelectedSubTreeUntilSwitchedOff)
{
    TfmMDIChild& window = Open();
    Select(window, FSecond);
    QAction* isolate = FMain->Action("sbIsolate");
    ASSERT_TRUE(isolate->isEnabled());
    isolate->trigger();
    // Isolation shows only the selected item's subtree, Second with Third under it, and the
    // command stays checked while the view is isolated.
    ASSERT_TRUE(isolate->isChecked());
    EXPECT_TRUE(FView->IsIsolated());
    EXPECT_EQ(Captions(window.tvOutline()), (std::vector<std::string>{"Second", "Third"}));
    EXPECT_EQ(window.CurrentItem(), FSecond) << "the selection stays on the item";

    // Triggering the command again restores the whole tree, with the selection still on Second.
    isolate->trigger();
    EXPECT_FALSE(FView->IsIsolated());
    EXPECT_EQ(Captions(window.tvOutline()), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(window.CurrentItem(), FSecond);
}

TEST_F(MainEditWindowsTest, ChangeOrientationTurnsTheWindowIntoCardsAndBack)
{
    TfmMDIChild& window = Open();
    const bool card = window.CardView();
    FMain->Action("sbCardView")->trigger();
    EXPECT_NE(window.CardView(), card);
    // The navigator panel is shown only in card mode, so its visibility follows the new
    // orientation.
    EXPECT_EQ(window.pnlNavigator()->isVisible(), !card) << "card mode shows the navigator";
    FMain->Action("sbCardView")->trigger();
    EXPECT_EQ(window.CardView(), card);
}

TEST_F(MainEditWindowsTest, DefaultFontSelectionMarksTheProjectAndShowsTheNewFontsOnTheButtons)
{
    TfmMDIChild& window = Open();
    TViewSet& set = FDoc->ViewSet();
    QWidget* seenChild = nullptr;
    // The hook gets the project's view set and the active child window. It changes font 1 so that
    // the test can see the change reach the window's font button.
    FMain->Hooks.EditFonts = [&](TViewSet& viewSet, QWidget* activeChild) {
        EXPECT_EQ(&viewSet, &set);
        seenChild = activeChild;
        viewSet.Font(1) = QFont("Courier New", 14);
    };
    FDoc->ProjectManager().SetModified(false);
    FMain->Action("miDefaultFontSelection")->trigger();
    EXPECT_EQ(seenChild, &window);
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    EXPECT_FALSE(FDocs->IsUpdating());
    auto* button = window.findChild<QToolButton*>("bbFont1");
    ASSERT_NE(button, nullptr);
    // The button's tool tip is expected to read the text TFontSelection gives for the new font.
    EXPECT_EQ(button->toolTip().toStdString(), TFontSelection::FontText(set.Font(1)));
}

// Pictures of two view windows tiled each way, written under the build folder to be looked at.
TEST_F(MainEditWindowsTest, ScreenshotsOfTiledViewWindows)
{
    // The pictures go to a screenshots folder under the build folder the test is built with; the
    // folder is created if missing.
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    Open();
    // A second view is added straight to the view set with its own serial key, so there are two
    // windows to tile.
    TView* notes = FDoc->ViewSet().AddView();
    notes->LongId = "Notes";
    notes->ViewHdrSK3 = NewSerialKey();
    TSubdoc* item = notes->Items.AddItemUnder(nullptr, "Reading list");
    Store(*item, "Books to read this winter");
    TClassView::NewViewWindow(*FMain, *notes);
    QApplication::processEvents();
    FMain->Action("miTileHorizontally")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, folder + "/main-tiled-side-by-side.png"));
    FMain->Action("miTileVertically")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, folder + "/main-tiled-stacked.png"));

    // The find and replace dialogs.
    for (const char* name : {FindReplace::kFindDialog, FindReplace::kReplaceDialog}) {
        // The handler fills in a search word, saves a picture of the dialog under the dialog's
        // name, and rejects it so the command returns.
        TDialogHandlerGuard grab(name, [&](QDialog& dialog) {
            static_cast<TFindDialog&>(dialog).FindEdit()->setText("winter");
            QApplication::processEvents();
            EXPECT_TRUE(SavePicture(dialog, folder + "/" + name + ".png"));
            dialog.reject();
        });
        FMain->Action(std::string(name) == FindReplace::kFindDialog ? "miFind" : "miReplace")->trigger();
    }
}

} // namespace
