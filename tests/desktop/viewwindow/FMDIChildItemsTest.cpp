// The item commands of a view window over a real project: where Add Item puts the new item, a view
// template with its default cell values, what Delete Item and Empty View take away in a window of
// a whole view and in a composed window once the project is saved and opened again, the item
// flags through a save, and the item shortcuts wherever the focus is in the window.

#include "viewwindow/FMDIChild.h"

#include "Clock.h"
#include "widgets/DialogRunner.h"
#include "noteeditor/EditorPanels.h"
#include "main/FMain.h"
#include "viewwindow/FTreeNode.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "FixedClock.h"
#include "noteeditor/NoteEditor.h"
#include "Streams.h"
#include "viewwindow/OutlineView.h"
#include "ProgramFile.h"
#include "ProgramOverrideGuard.h"
#include "QZip.h"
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
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextTable>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>

namespace
{

// The outline as text: one node a line, two blanks a level, each node's text without the blanks
// that stand for flags the item has not set.
std::string OutlineText(const TOutline& tree)
{
    // The lines come out in the order CollectNodes fills the list, and the tests compare that text
    // line for line against the order they expect the outline to show.
    std::string text;
    TNodeList nodes;
    UtlTV::CollectNodes(tree, nodes);
    for (const TNodeHandle node : nodes) {
        int level = 0;
        // The level is the number of ancestors, found by climbing Parent until it gives a null
        // handle: a root is level 0, and Third under Second is level 1, so it gets two blanks.
        for (TNodeHandle parent = tree.Parent(node); parent; parent = tree.Parent(parent))
            ++level;
        // Trim takes the blanks off both ends of the node text, so the line holds only the visible
        // caption whatever flag marks lead the text.
        text += std::string(2 * static_cast<size_t>(level), ' ') + UtlStr::Trim(tree.Text(node)) + "\n";
    }
    return text;
}

// A view's item tree as text: its roots and their children by caption, two blanks a level.
std::string TreeText(TView& view)
{
    // The walk uses an explicit stack of item and level pairs instead of recursion.
    std::string text;
    std::vector<std::pair<const TSubdoc*, int>> stack;
    // Roots are pushed last to first so the first root is popped first, which keeps the view's
    // order of roots.
    for (auto root = view.Roots.rbegin(); root != view.Roots.rend(); ++root)
        stack.emplace_back(*root, 0);
    while (!stack.empty()) {
        auto [item, level] = stack.back();
        stack.pop_back();
        // TreeText is the caption as the view's item keeps it, not the outline node's text, so a
        // test that compares both strings checks the window and the model separately.
        text += std::string(2 * static_cast<size_t>(level), ' ') + item->TreeText + "\n";
        // Children are also pushed in reverse and popped before any later sibling of their parent,
        // so a parent comes straight before its children: First, Second, then Third under Second.
        for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
            stack.emplace_back(*child, level + 1);
    }
    return text;
}

// Each test starts with a project named Plan holding view Tasks, with First and Second as roots
// and Third under Second, and view Other, with Elsewhere as its root.
class ItemCommandsTest : public TMainWindowFixture
{
protected:
    ItemCommandsTest()
    {
        // SaveAndReopen and the stores in the tests use Projects/Plan.QPK below the temporary
        // directory, so the folder is made before the project is.
        std::filesystem::create_directories(FDir.File("Projects"));
        OpenMainWindow({.ProjectFiles = true});
        FDoc = NewProject("Plan");
        FView = AddView("Tasks");
        FFirst = AddItem(*FView, "First", nullptr);
        FSecond = AddItem(*FView, "Second", nullptr);
        FThird = AddItem(*FView, "Third", FSecond);
        FOther = AddView("Other");
        AddItem(*FOther, "Elsewhere", nullptr);
        // Cleared so that a later IsModified check reflects only what the test itself did after
        // setup.
        FDoc->ProjectManager().SetModified(false);
    }

    TView* AddView(const std::string& name)
    {
        // Every view a test makes goes through here, so each one also gets its name as its
        // ShortId.
        TView* view = TMainWindowFixture::AddView(*FDoc, name);
        view->ShortId = name;
        return view;
    }
    static TSubdoc* AddItem(TView& view, const std::string& caption, TSubdoc* parent)
    {
        // A null parent adds the item at the top level of the view.
        TSubdoc* item = view.Items.AddItemUnder(parent, caption);
        // The view is renumbered after each single addition, not once after the whole tree is
        // built.
        view.RenumberTree();
        return item;
    }
    static void StoreNote(TSubdoc& item, const std::string& rtf)
    {
        // Loads the RTF into a rich text and saves that into the item's note buffer, so the item
        // has a stored note before any window opens over it.
        TWPRichText note;
        note.LoadFromRtf(rtf);
        item.SaveWpBuffer(note);
    }

    // A window of the whole view.
    TfmMDIChild& Open(TView& view)
    {
        // Opens the window through the class view, as the user would, and processEvents lets it
        // finish showing before the test selects or focuses anything in it.
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, view);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    // A window of a list composed from items of any views (no base view).
    TfmMDIChild& OpenComposed(const std::vector<TSubdoc*>& items)
    {
        // The list may hold items of several views, and with no base view the window is treated as
        // composed rather than as a window of one whole view.
        TCreationParameters parameters;
        parameters.Caption = "Composed";
        parameters.ComposedList = true;
        TViewWindowPort* port = FMain->CreateViewWindow(items, parameters);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    static void Select(TfmMDIChild& window, const TSubdoc* item)
    {
        // A null item selects handle 0, which leaves the outline without a selected node.
        window.tvOutline().Select(item ? UtlTV::FindNodeByData(window.tvOutline(), item->Handle()) : 0);
        QApplication::processEvents();
    }
    void Focus(QWidget& widget)
    {
        // The main window has to be active before setFocus takes hold, and the asserts stop the
        // test instead of sending keys to a widget that does not have the focus.
        FMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
        widget.setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(widget.hasFocus());
    }
    static void Trigger(TfmMDIChild& window, const char* name)
    {
        // The command is found by its action name on the window, so the test fires the same action
        // a menu or a shortcut would, and an unknown name fails with that name in the message.
        QAction* action = window.ItemAction(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        QApplication::processEvents();
    }

    // Saves the project, opens its file as a second project and returns that project's view of
    // the name.
    TView& SaveAndReopen(const std::string& viewName)
    {
        // Open views are cleaned up before the store, so what the windows hold goes into the
        // project first.
        FMain->CleanUpOpenViews();
        EXPECT_TRUE(FDoc->ProjectManager().StoreToCurrentPath());
        // The copy is a second document read from the stored file, so the view it returns shows
        // only what was written, not FDoc's state in memory.
        TComDoc* copy = FDocs->NewDocument();
        EXPECT_TRUE(copy->ProjectManager().OpenProjectFile(FDir.File("Projects/Plan.QPK")));
        EXPECT_TRUE(copy->ViewSet().LoadFromClient());
        for (const auto& view : copy->ViewSet().Views)
            if (view->LongId == viewName)
                return *view;
        // When no view has the name the test is failed and the first view is returned, so the
        // caller still gets a reference to work with.
        ADD_FAILURE() << "no view " << viewName;
        return *copy->ViewSet().Views.front();
    }

    TComDoc* FDoc = nullptr;
    TView* FView = nullptr;
    TView* FOther = nullptr;
    TSubdoc* FFirst = nullptr;
    TSubdoc* FSecond = nullptr;
    TSubdoc* FThird = nullptr;
};

// The caption dialog answered with a text.
class TCaptionAnswer
{
public:
    // While the object lives, any dialog with the caption dialog's name is answered by typing the
    // text into Edit1 and clicking BitBtn1; the tests put it in a scope around a single command so
    // the answer applies to that command alone.
    explicit TCaptionAnswer(const QString& text)
        : FGuard(FTreeNode::kDialogName, [text](QDialog& dialog) {
              auto& form = dynamic_cast<TfmAddingNode&>(dialog);
              form.Edit1()->setText(text);
              form.BitBtn1()->click();
          })
    {
    }

private:
    // The guard holds the handler registration, and the scripted answer ends when the guard is
    // destroyed.
    TDialogHandlerGuard FGuard;
};

// A note refused as too large to show, read in steps from its row, stays in the project as it
// was stored: committing the window, a save and a reopen give it back byte for byte.
TEST_F(ItemCommandsTest, ARefusedNoteSurvivesASaveAndAReopenByteForByte)
{
    // The note is an RTF header and one word of 4u << 20 = 4,194,304 letters 'w', large enough
    // that the editor refuses to show it.
    const std::string word =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + std::string(4u << 20, 'w') + "}";
    FFirst->ReleaseWpStream(std::make_unique<TMemoryStream>(word), true);
    // Giving the item its note is not meant to count as an edit here, so the later IsModified
    // check sees only what the window did.
    FDoc->ProjectManager().SetModified(false);

    TfmMDIChild& window = Open(*FView);
    TNoteEditor& editor = window.reNotes();
    Select(window, FFirst);
    // The note is read in steps, and the wait allows up to 600,000 ms for a note of this size
    // before the test checks that it was refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.LoadingNote(); }, 600'000));
    ASSERT_TRUE(editor.NoteRefused());
    // Moving the selection away is where the window would commit a changed note, and the project
    // must stay unmodified because nothing in the note was changed.
    Select(window, FSecond);
    EXPECT_FALSE(FDoc->ProjectManager().IsModified());

    TView& reopened = SaveAndReopen("Tasks");
    ASSERT_FALSE(reopened.Roots.empty());
    TSubdoc* first = reopened.Roots.front();
    EXPECT_EQ(first->TreeText, "First");
    const std::string bytes = first->CreateWpStream()->Bytes();
    // The sizes are compared first, so a mismatch reports two numbers; the content check uses
    // EXPECT_TRUE so that a failure does not print two 4 MB strings.
    EXPECT_EQ(bytes.size(), word.size());
    EXPECT_TRUE(bytes == word) << "the refused note came back changed";
}

TEST_F(ItemCommandsTest, AddItemPlacesTheNewItemByTheSelection)
{
    // Empty makes a view with no items, Isolated makes First with a child Kept that is the view's
    // only isolated root, and Tree makes First, Second and Third under Second.
    enum TKind { Empty, Isolated, Tree };
    // None selects first, which is null in the empty view; Top selects First, Child selects Third,
    // and Editor selects First and puts the focus in the note editor.
    enum TSelection { None, Top, Child, Editor };
    const struct {
        const char* Name;
        TKind Kind;
        TSelection Selection;
        std::string Outline;
        std::string Tree;
        const char* Message;
    } cases[] = {
        {"empty outline of a whole view: the first top-level item", Empty, None, "Typed\n", "Typed\n",
         nullptr},
        {"top-level selection: right after it", Tree, Top, "First\nTyped\nSecond\n  Third\n",
         "First\nTyped\nSecond\n  Third\n", nullptr},
        {"child selection: right after it under its parent", Tree, Child, "First\nSecond\n  Third\n  Typed\n",
         "First\nSecond\n  Third\n  Typed\n", nullptr},
        {"isolated view: told, nothing added", Isolated, None, "Kept\n", "First\n  Kept\n",
         FMDIChild::kIsolatedView},
        {"note editor focused: the clipboard goes into the note", Tree, Editor, "First\nSecond\n  Third\n",
         "First\nSecond\n  Third\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case makes its own view named after the case, so no case sees the items of another
        // and the fixture's views stay as they were.
        TView* view = AddView(c.Name);
        TSubdoc* first = nullptr;
        TSubdoc* third = nullptr;
        if (c.Kind != Empty)
            first = AddItem(*view, "First", nullptr);
        if (c.Kind == Tree)
            third = AddItem(*view, "Third", AddItem(*view, "Second", nullptr));
        if (c.Kind == Isolated) {
            // The isolated window shows Kept alone, while the view's tree still holds First above
            // it, so the case's expected outline and expected tree differ.
            view->IsolatedRoots = {AddItem(*view, "Kept", first)};
            view->Isolated = true;
        }
        // Cleared so the messages checked after the command are only those of this case.
        FGateway.Calls.clear();
        TfmMDIChild& window = Open(*view);
        Select(window, c.Selection == Child ? third : first);
        if (c.Selection == Editor) {
            // With the note editor focused the command pastes the clipboard into the note instead
            // of adding an item, so the clipboard is filled before the focus moves.
            QApplication::clipboard()->setText("pasted");
            Focus(window.reNotes());
        } else {
            Focus(window.tvOutline());
        }
        // Taken after the window is open, so the count compared later changes only by what the
        // command adds.
        const int itemsBefore = view->Items.Count();
        {
            // The answer lives only around the click; in the isolated and editor cases no caption
            // dialog is expected to use it.
            TCaptionAnswer answer("Typed");
            window.NewSibling1Click();
        }
        EXPECT_EQ(OutlineText(window.tvOutline()), c.Outline);
        EXPECT_EQ(TreeText(*view), c.Tree);
        EXPECT_EQ(FGateway.Messages(),
                  c.Message ? std::vector<std::string>{c.Message} : std::vector<std::string>{});
        // Whether an item was added is read from the expected outline: only the cases whose
        // outline holds Typed add an item, and those must add exactly one.
        const bool added = c.Outline.find("Typed") != std::string::npos;
        EXPECT_EQ(view->Items.Count(), itemsBefore + (added ? 1 : 0));
        if (added) {
            ASSERT_NE(window.CurrentItem(), nullptr);
            EXPECT_EQ(window.CurrentItem()->TreeText, "Typed");
            // The node's text when the item was made: the caption behind the flags' blanks.
            EXPECT_EQ(window.CurrentItem()->Descriptor, "   New Item");
            EXPECT_EQ(window.CurrentItem()->View, view);
            // A command that adds an item marks the project modified, which setup had cleared.
            EXPECT_TRUE(FDoc->ProjectManager().IsModified());
        }
        if (c.Selection == Editor) {
            // In the editor case the selection stays on First and its note holds the clipboard
            // text.
            EXPECT_EQ(window.CurrentItem(), first);
            EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "pasted");
        }
        // Closed at the end of each round, so the next case's window is the only one open over its
        // view.
        window.CloseView();
        QApplication::processEvents();
    }
}

TEST_F(ItemCommandsTest, AChildAddedInTheWindowSurvivesASaveAndReopen)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FSecond);
    Focus(window.tvOutline());
    {
        TCaptionAnswer answer("Typed");
        window.NewChild1Click();
    }
    // The new child comes first under the selected item, in the window and in the view.
    EXPECT_EQ(OutlineText(window.tvOutline()), "First\nSecond\n  Typed\n  Third\n");
    EXPECT_EQ(TreeText(*FView), "First\nSecond\n  Typed\n  Third\n");
    ASSERT_NE(window.CurrentItem(), nullptr);
    EXPECT_EQ(window.CurrentItem()->Parent, FSecond);
    // The caption dialog the command raised was answered by the guard, so none is left waiting.
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());

    TView& reopened = SaveAndReopen("Tasks");
    // The child's place under Second, before Third, is kept in the stored file.
    EXPECT_EQ(TreeText(reopened), "First\nSecond\n  Typed\n  Third\n");
}

TEST_F(ItemCommandsTest, AddItemOnAnEmptyComposedWindowAddsNothing)
{
    TfmMDIChild& window = OpenComposed({});
    // With scripted dialogs on, a dialog opened by the command is not shown to a user but
    // recorded, and TakeUnansweredDialogs reports it.
    TScriptedDialogsGuard scripted;
    window.NewSibling1Click();
    // ChildCount of handle 0 counts the top-level nodes, which stay at none.
    EXPECT_EQ(window.tvOutline().ChildCount(0), 0);
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty()) << "no caption dialog without an item";
}

// A template note: a line of text and a table of named cells, each holding "old".
std::string TemplateNote(const std::vector<const char*>& names)
{
    // The text line comes before the table, so the template's first paragraph is Form and the
    // cells follow it.
    TWPRichText note;
    note.InsertText("Form");
    note.InsertParagraphBreak();
    // One row with a column for each name; the names go into the cells left to right.
    note.InsertTable(1, static_cast<int>(names.size()));
    for (size_t c = 0; c < names.size(); ++c) {
        QTextCursor cell = note.Cursor().currentTable()->cellAt(0, static_cast<int>(c)).firstCursorPosition();
        cell.insertText("old");
        // Each cell is named through the block number of its first paragraph, the paragraph that
        // holds its 'old'.
        note.SetCellName(cell.block().blockNumber(), names[c]);
    }
    return note.SaveToRtf();
}

TEST_F(ItemCommandsTest, ANewTopLevelItemTakesTheViewTemplateWithDefaultsOfTheClock)
{
    // The fixed clock makes the date and time defaults give known values for the whole test, and
    // the guard installs it only for the test's length.
    TFixedClock clock(EncodeDate(2026, 3, 5) + EncodeTime(14, 30, 0, 0));
    TSeamGuard<TClock> clockGuard(&clock, InstallClock);
    TSubdoc* form = AddItem(*FOther, "Task Form", nullptr);
    // The template carries a page break and AutoTrim off, which the new item should take, and
    // read-only, template and no-search marks, which it should not take.
    form->UseAsTemplate = true;
    form->PageBreak = form->ReadOnly = form->NoSearch = true;
    form->AutoTrim = false;
    StoreNote(*form, TemplateNote({"due", "made", "stamp", "owner", "empty", "unlisted"}));
    // The view template line maps the Tasks view's normalized name to the template's caption in
    // lower case; the default lines name cells in upper case, so 'due' takes DUE's value.
    FDoc->ViewSet().Mappings = {"{ View Templates }",
                                FView->NormalizedName() + "=task form",
                                "",
                                "{ Defaults }",
                                "DUE=<NEXTWEEK>",
                                "MADE=<CURRENTDATE>",
                                "STAMP=<hh:nn dd mmm yyyy>",
                                "OWNER=Desk 4",
                                "EMPTY=",
                                ""};

    TfmMDIChild& window = Open(*FView);
    // Second is a top-level item, so the sibling added after it is a top-level item too and gets
    // the template.
    Select(window, FSecond);
    Focus(window.tvOutline());
    {
        TCaptionAnswer answer("Call back");
        window.NewSibling1Click();
    }
    TSubdoc* item = window.CurrentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TreeText, "Call back");
    EXPECT_TRUE(item->PageBreak);
    EXPECT_FALSE(item->AutoTrim);
    EXPECT_FALSE(item->ReadOnly || item->UseAsTemplate || item->NoSearch)
        << "template-only flags stay with the template";
    // The new item's note counts as changed, so it is written into the item when the selection
    // leaves it.
    EXPECT_TRUE(item->TextModified);

    // The note goes into the item when the selection moves on.
    Select(window, FFirst);
    // The cells are gathered in paragraph order, which with one row is their left-to-right order:
    // due, made, stamp, owner, empty, unlisted.
    TNoteCheckOut note(*item);
    QStringList cells;
    for (int p = 0; p < note.Text().ParagraphCount(); ++p)
        if (note.Text().IsTableCell(p))
            cells << note.Text().ParagraphText(p);
    // NEXTWEEK gives the clock's date seven days on, CURRENTDATE the clock's own date, and the
    // format with hh:nn starts with '14:30' at the clock's 14:30; EMPTY= with no value and
    // unlisted with no line both keep 'old'.
    EXPECT_EQ(cells, (QStringList{"2026-03-12", "2026-03-05", "14:30 05 Mar 2026", "Desk 4", "old", "old"}));
    EXPECT_EQ(note.Text().ParagraphText(0), "Form");

    // A child-level item is no top-level item: no template.
    Select(window, FThird);
    {
        TCaptionAnswer answer("Plain");
        window.NewSibling1Click();
    }
    // The new item after Third is a child-level item, so the note shown for it is empty rather
    // than the form.
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "");
}

TEST_F(ItemCommandsTest, DeleteAndEmptyViewRemoveRowsOnlyOfAWholeView)
{
    enum TWindow { Whole, Composed };
    const struct {
        const char* Name;
        TWindow Window;
        const char* Command;
        TModalResult Answer;
        const char* Question;
        std::string Outline;
        std::string Reopened;
    } cases[] = {
        {"delete in a whole view: the item and its child go for good", Whole, "Delete1", mrYes,
         "Delete Second permanently?", "First\n", "First\n"},
        {"delete answered No: nothing goes", Whole, "Delete1", mrNo, "Delete Second permanently?",
         "First\nSecond\n  Third\n", "First\nSecond\n  Third\n"},
        {"delete in a composed window: only the node goes", Composed, "Delete1", mrYes,
         "Remove Second from this view?", "First\nElsewhere\n", "First\nSecond\n  Third\n"},
        // A view that opens empty gets a placeholder item.
        {"empty view of a whole view: every row goes", Whole, "FullTreeRemoval1", mrYes,
         FMDIChild::kEmptyViewWarning, "", "New Item\n"},
        {"empty view answered No: nothing goes", Whole, "FullTreeRemoval1", mrNo,
         FMDIChild::kEmptyViewWarning, "First\nSecond\n  Third\n", "First\nSecond\n  Third\n"},
        {"empty view of a composed window: only its nodes go", Composed, "FullTreeRemoval1", mrYes,
         FMDIChild::kEmptyViewWarning, "", "First\nSecond\n  Third\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh project for each case, saved once before the command.
        FDocs->FreeAll();
        FDoc = FDocs->NewDocument();
        FDoc->ProjectManager().NewProject();
        // The file name is the same one SaveAndReopen stores to and reads back.
        FDoc->ProjectManager().SetFileName(FDir.File("Projects/Plan.QPK"));
        FView = AddView("Tasks");
        FFirst = AddItem(*FView, "First", nullptr);
        FSecond = AddItem(*FView, "Second", nullptr);
        FThird = AddItem(*FView, "Third", FSecond);
        FOther = AddView("Other");
        AddItem(*FOther, "Elsewhere", nullptr);
        // Storing before the command gives a stored starting point, so the reopen shows only what
        // the command changed.
        ASSERT_TRUE(FDoc->ProjectManager().StoreToCurrentPath());

        // The composed window shows an item of the other view too.
        TfmMDIChild& window =
            c.Window == Whole ? Open(*FView) : OpenComposed({FFirst, FSecond, FOther->Roots.front()});
        Select(window, FSecond);
        FGateway.Calls.clear();
        // The gateway answers the single question with this case's Yes or No.
        FGateway.Answer(c.Answer);
        Trigger(window, c.Command);
        EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{c.Question});
        EXPECT_EQ(OutlineText(window.tvOutline()), c.Outline);

        // In a composed window only nodes go, so the reopened Tasks view still holds all three
        // items.
        TView& reopened = SaveAndReopen("Tasks");
        EXPECT_EQ(TreeText(reopened), c.Reopened);
        // Each fixture item must be found by its key in the reopened view exactly when its caption
        // is in the expected tree, which also covers Third going with its parent.
        for (const TSubdoc* item : {FFirst, FSecond, FThird})
            EXPECT_EQ(reopened.Items.FindBySK3(item->NoteHdrSK3) != nullptr,
                      c.Reopened.find(item->TreeText) != std::string::npos)
                << item->TreeText;
        // GetView(1) is taken as the Other view, the second view this case added.
        TView* other = reopened.ViewSet->GetView(1);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(TreeText(*other), "Elsewhere\n") << "another view keeps its items";
        // All windows close before the next case frees the documents they show.
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

TEST_F(ItemCommandsTest, ADeletedChildStaysGoneWhenTheOutlineIsRebuiltAndTheProjectReopened)
{
    // Third, a child, has a child of its own: both go from the window and from the view.
    TSubdoc* deep = AddItem(*FView, "Deep", FThird);
    // The store comes before the keys are read, and the asserts make sure both keys are set so
    // they can be looked up after the reopen.
    ASSERT_TRUE(FDoc->ProjectManager().StoreToCurrentPath());
    const std::string thirdKey = FThird->NoteHdrSK3, deepKey = deep->NoteHdrSK3;
    ASSERT_FALSE(thirdKey.empty());
    ASSERT_FALSE(deepKey.empty());
    TfmMDIChild& window = Open(*FView);
    Select(window, FThird);
    FGateway.Answer(mrYes);
    Trigger(window, "Delete1");
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"Delete Third permanently?"});
    EXPECT_EQ(OutlineText(window.tvOutline()), "First\nSecond\n");
    EXPECT_EQ(TreeText(*FView), "First\nSecond\n");
    // Only First and Second remain of the four items: Deep went with its parent.
    EXPECT_EQ(FView->Items.Count(), 2);
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());

    // Rebuilding reads the outline from the view again, so any node that was only removed from the
    // window would come back here.
    window.RebuildViewWindow();
    QApplication::processEvents();
    EXPECT_EQ(OutlineText(window.tvOutline()), "First\nSecond\n") << "the view no longer has them";

    TView& reopened = SaveAndReopen("Tasks");
    EXPECT_EQ(TreeText(reopened), "First\nSecond\n");
    EXPECT_EQ(reopened.Items.FindBySK3(thirdKey), nullptr);
    EXPECT_EQ(reopened.Items.FindBySK3(deepKey), nullptr);
}

TEST_F(ItemCommandsTest, TheEightFlagsSurviveASaveAndReopen)
{
    const struct {
        const char* Action;
        // A pointer to a bool member lets one loop toggle, read and compare every flag through
        // FSecond->*Flag.
        bool TSubdoc::*Flag;
    } flags[] = {
        {"PageBreak1", &TSubdoc::PageBreak},          {"miNoAudit", &TSubdoc::NoAudit},
        {"miReadOnly", &TSubdoc::ReadOnly},           {"miAutoTrim", &TSubdoc::AutoTrim},
        {"miNoSearch", &TSubdoc::NoSearch},           {"miIncludeAllCells", &TSubdoc::IncludeAllCells},
        {"miUseAsTemplate", &TSubdoc::UseAsTemplate}, {"miLandscape", &TSubdoc::Landscape},
    };
    TfmMDIChild& window = Open(*FView);
    Select(window, FSecond);
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.Action);
        const bool before = FSecond->*flag.Flag;
        // The modified mark is cleared before each toggle, so the check after it proves that this
        // one command set it.
        FDoc->ProjectManager().SetModified(false);
        Trigger(window, flag.Action);
        // Each action flips its flag from whatever value it had.
        EXPECT_NE(FSecond->*flag.Flag, before);
        EXPECT_TRUE(FDoc->ProjectManager().IsModified());
        // Opening the popup menu updates the actions from the selected item, so each checked state
        // must then equal the flag.
        window.PopupMenu1Popup();
        EXPECT_EQ(window.ItemAction(flag.Action)->isChecked(), FSecond->*flag.Flag);
    }
    EXPECT_EQ(window.tvOutline().Text(window.tvOutline().Selected()), FSecond->ItemCaption());
    // After the toggles the editor is read-only while Second is selected.
    EXPECT_TRUE(window.reNotes().isReadOnly());
    // The toggles change only the selected item.
    EXPECT_FALSE(FFirst->PageBreak || FFirst->ReadOnly || FFirst->Landscape);

    TView& reopened = SaveAndReopen("Tasks");
    // The item is found in the reopened view by the key it had before the save.
    TSubdoc* second = reopened.Items.FindBySK3(FSecond->NoteHdrSK3);
    ASSERT_NE(second, nullptr);
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.Action);
        EXPECT_EQ(second->*flag.Flag, FSecond->*flag.Flag);
    }
    // The turned page was stored with the note.
    TNoteCheckOut note(*second);
    // Either the page's landscape mark or paper wider than it is high counts as a turned page.
    EXPECT_TRUE(note.Text().Page().Landscape ||
                note.Text().Page().PaperWidth > note.Text().Page().PaperHeight);
}

TEST_F(ItemCommandsTest, TheItemShortcutsReachTheCommandsWhereverTheFocusIs)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FSecond);
    // Only the fourth editor bar is shown; the test then finds the NameEdit combo box in the
    // window and uses its line edit as a focus target.
    window.ArrangeEditorBars({false, false, false, true, false, false}, false);
    auto* names = window.findChild<QComboBox*>("NameEdit");
    ASSERT_NE(names, nullptr);
    QWidget* nameBox = names->lineEdit();
    // The edit boxes of the References page take these keys for their own clipboard and word
    // commands unless the window claims them.
    auto* descriptorBox = window.findChild<QLineEdit*>("edDescriptor");
    auto* specialNotes = window.findChild<QPlainTextEdit*>("reNotes1");
    ASSERT_NE(descriptorBox, nullptr);
    ASSERT_NE(specialNotes, nullptr);

    const struct {
        const char* Name;
        QWidget* Focus;
        QKeySequence Key;
        std::string Question; // the delete question asked, or ""
        bool RenameDialog;
    } cases[] = {
        {"Ctrl+Del in the note asks to delete the item", &window.reNotes(), QKeySequence("Ctrl+Del"),
         "Delete Second permanently?", false},
        {"Ctrl+Del in the outline", &window.tvOutline(), QKeySequence("Ctrl+Del"),
         "Delete Second permanently?", false},
        {"Ctrl+Del in the cell name box", nameBox, QKeySequence("Ctrl+Del"), "Delete Second permanently?",
         false},
        {"Ctrl+Del in the descriptor box", descriptorBox, QKeySequence("Ctrl+Del"),
         "Delete Second permanently?", false},
        {"Ctrl+Del in the special notes", specialNotes, QKeySequence("Ctrl+Del"),
         "Delete Second permanently?", false},
        {"F2 in the note renames", &window.reNotes(), QKeySequence("F2"), "", true},
        {"F2 in the outline renames", &window.tvOutline(), QKeySequence("F2"), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The note is reset to two words with the caret at its start each round, so a key that
        // reached the editor, such as a word delete, would change the text checked last.
        window.reNotes().RichText().LoadFromPlainText("two words");
        window.reNotes().RichText().CaretToStart();
        window.reNotes().SyncCaret();
        QTabWidget* pages = window.pgctrlNotes();
        // The page that holds the focus target is made current, because a widget on a hidden tab
        // page cannot take the focus.
        for (int page = 0; page < pages->count(); ++page)
            if (pages->widget(page)->isAncestorOf(c.Focus))
                pages->setCurrentIndex(page);
        Focus(*c.Focus);
        FGateway.Calls.clear();
        // Only the delete cases queue a No answer, and the PendingAnswers check fails if the
        // question was never asked and the answer stayed in the queue.
        if (!c.Question.empty())
            FGateway.Answer(mrNo);
        int renames = 0;
        // Rename cases count the caption dialogs and reject each one, so nothing is renamed.
        TDialogHandlerGuard rename(FTreeNode::kDialogName, [&renames](QDialog& dialog) {
            ++renames;
            dialog.reject();
        });
        // Only the sequence's first key combination is sent, since keyClick takes one key and its
        // modifiers.
        const QKeyCombination key = c.Key[0];
        QTest::keyClick(c.Focus, key.key(), key.keyboardModifiers());
        QApplication::processEvents();
        EXPECT_EQ(FGateway.Messages(),
                  c.Question.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Question});
        EXPECT_EQ(renames, c.RenameDialog ? 1 : 0);
        EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "two words")
            << "the note's text is left alone";
        EXPECT_EQ(FGateway.PendingAnswers(), 0u);
    }
}

TEST_F(ItemCommandsTest, CtrlInsInTheNoteCopiesAndShiftInsPastes)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FFirst);
    window.reNotes().RichText().LoadFromPlainText("copy me");
    window.reNotes().selectAll();
    Focus(window.reNotes());
    // Cleared so the copy check cannot pass on text left from an earlier test.
    QApplication::clipboard()->clear();
    QTest::keyClick(&window.reNotes(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "copy me");
    // With the caret at the end, Shift+Ins adds the copied text after the existing text, giving it
    // twice.
    window.reNotes().moveCursor(QTextCursor::End);
    QTest::keyClick(&window.reNotes(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "copy mecopy me");
    // The count is still the fixture's three items.
    EXPECT_EQ(FView->Items.Count(), 3) << "no item added";
}

TEST_F(ItemCommandsTest, ShiftInsAndCtrlInsInTheReferencesPageAddItemsInsteadOfPasting)
{
    TfmMDIChild& window = Open(*FView);
    auto* descriptorBox = window.findChild<QLineEdit*>("edDescriptor");
    auto* specialNotes = window.findChild<QPlainTextEdit*>("reNotes1");
    ASSERT_NE(descriptorBox, nullptr);
    ASSERT_NE(specialNotes, nullptr);
    // A line edit's text is read with text(), and the special notes box's with toPlainText().
    const auto boxText = [](const QWidget* box) {
        if (const auto* line = qobject_cast<const QLineEdit*>(box))
            return line->text();
        return qobject_cast<const QPlainTextEdit*>(box)->toPlainText();
    };

    const struct {
        const char* Name;
        QWidget* Focus;
        Qt::KeyboardModifier Modifier;
        bool Child; // the new item is the selected item's first child, else its next sibling
    } cases[] = {
        {"Shift+Ins in the descriptor box adds an item", descriptorBox, Qt::ShiftModifier, false},
        {"Ctrl+Ins in the special notes adds a child item", specialNotes, Qt::ControlModifier, true},
        {"Shift+Ins in the special notes adds an item", specialNotes, Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(window, FSecond);
        // The References page is made current first, because its boxes must be visible to take the
        // focus.
        window.pgctrlNotes()->setCurrentWidget(window.findChild<QWidget*>("tsReferences"));
        Focus(*c.Focus);
        // The clipboard holds text, so a paste would show up in the box; the last check makes sure
        // none did.
        QApplication::clipboard()->setText("from the clipboard");
        // Read each round, since Second gains a sibling or a child in every case.
        const int items = FView->Items.Count();
        int renames = 0;
        TDialogHandlerGuard rename(FTreeNode::kDialogName, [&renames](QDialog& dialog) {
            ++renames;
            dialog.reject();
        });
        QTest::keyClick(c.Focus, Qt::Key_Insert, c.Modifier);
        QApplication::processEvents();
        // Rejecting the caption dialog still leaves the new item added.
        EXPECT_EQ(renames, 1) << "the caption dialog of the new item";
        EXPECT_EQ(FView->Items.Count(), items + 1);
        TOutlineView& tree = window.tvOutline();
        // The new item's node is left selected, and that selection is how the test finds it.
        const TNodeHandle added = tree.Selected();
        ASSERT_NE(added, 0u);
        EXPECT_NE(UtlTV::ItemOf(tree, added), FSecond);
        // With Ctrl+Ins the new node's parent is Second; with Shift+Ins its parent item is
        // Second's own parent.
        EXPECT_EQ(UtlTV::ItemOf(tree, tree.Parent(added)), c.Child ? FSecond : FSecond->Parent);
        EXPECT_FALSE(boxText(c.Focus).contains("from the clipboard")) << "nothing pasted into the box";
    }
}

TEST_F(ItemCommandsTest, CloneItemCopiesTheSelectedSubTreeRightAfterIt)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FSecond);
    Focus(window.tvOutline());
    Trigger(window, "CloneItem1");
    // The copy takes Second's whole subtree, Third included, and goes right after Second, which
    // makes five items in all.
    EXPECT_EQ(OutlineText(window.tvOutline()), "First\nSecond\n  Third\nSecond\n  Third\n");
    EXPECT_EQ(TreeText(*FView), "First\nSecond\n  Third\nSecond\n  Third\n");
    EXPECT_EQ(FView->Items.Count(), 5);
    EXPECT_NE(window.CurrentItem(), FSecond) << "the copy is selected";
    EXPECT_EQ(window.CurrentItem()->TreeText, "Second");
}

TEST_F(ItemCommandsTest, AddChildRenameHideAndCloneView)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FSecond);
    Focus(window.tvOutline());
    {
        TCaptionAnswer answer("Child");
        Trigger(window, "NewChild1");
    }
    EXPECT_EQ(OutlineText(window.tvOutline()), "First\nSecond\n  Child\n  Third\n");
    EXPECT_EQ(TreeText(*FView), "First\nSecond\n  Child\n  Third\n");
    EXPECT_EQ(window.CurrentItem()->Descriptor, "   Child") << "the node's text after the caption dialog";

    Select(window, FFirst);
    {
        // The blanks around the answer do not reach the stored caption.
        TCaptionAnswer answer("  Renamed  ");
        Trigger(window, "Rename1");
    }
    EXPECT_EQ(FFirst->TreeText, "Renamed");
    EXPECT_EQ(window.tvOutline().Text(window.tvOutline().Selected()), FFirst->ItemCaption());
    // The main window's item-properties button renames too.
    {
        TCaptionAnswer answer("Renamed again");
        QAction* properties = FMain->Action("sbItemProperties");
        // Enabled by hand, because a disabled QAction ignores trigger.
        properties->setEnabled(true);
        properties->trigger();
    }
    EXPECT_EQ(FFirst->TreeText, "Renamed again");

    // First is still selected; hiding takes its node out of this window only.
    Trigger(window, "HideItemTemporarily1");
    EXPECT_EQ(OutlineText(window.tvOutline()), "Second\n  Child\n  Third\n");
    EXPECT_EQ(TreeText(*FView), "Renamed again\nSecond\n  Child\n  Third\n") << "hiding changes no item";

    Trigger(window, "CloneView1");
    // Cloning the window of a whole view opens a second window over it.
    EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 2);
    TfmMDIChild& composed = OpenComposed({FFirst});
    FGateway.Calls.clear();
    // A composed window cannot be cloned: the command gives the kNotCloneable message, and the
    // count stays at the three windows open.
    Trigger(composed, "CloneView1");
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{FMDIChild::kNotCloneable});
    EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 3);
}

// The caption panel after a command that names an item reads as it does once the item is selected
// again: the new name in outline mode, the path down to it in card mode.
TEST_F(ItemCommandsTest, TheCaptionPanelShowsTheNameAnItemWasJustGiven)
{
    const struct {
        const char* Command;
        bool Card;
    } cases[] = {
        {"NewSibling1", false}, {"NewChild1", false}, {"Rename1", false},
        {"NewSibling1", true},  {"Rename1", true},
    };
    // The counter gives each case its own name, Named 1 to Named 5.
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + (c.Card ? " in card mode" : " in outline mode"));
        TfmMDIChild& window = Open(*FView);
        // sbCardView toggles card mode, so it is triggered only when the window is not already in
        // the mode the case asks for.
        if (window.CardView() != c.Card)
            FMain->Action("sbCardView")->trigger();
        ASSERT_EQ(window.CardView(), c.Card);
        Select(window, FSecond);
        Focus(window.tvOutline());
        const std::string name = "Named " + std::to_string(++count);
        {
            TCaptionAnswer answer(QString::fromStdString(name));
            Trigger(window, c.Command);
        }
        TSubdoc* named = window.CurrentItem();
        ASSERT_NE(named, nullptr);
        ASSERT_EQ(named->TreeText, name);
        auto* panel = window.findChild<TCaptionPanel*>(QStringLiteral("wpCaptionPanel"));
        ASSERT_NE(panel, nullptr);
        // The caption is read right after the command, before anything else moves the selection.
        const QString afterCommand = panel->Caption();
        if (c.Card)
            EXPECT_TRUE(afterCommand.endsWith(QString::fromStdString(" - " + name)))
                << afterCommand.toStdString();
        else
            EXPECT_EQ(afterCommand.toStdString(), name);
        // Selecting away and back makes the window show the caption in its usual way, which must
        // equal what the command left.
        Select(window, FFirst);
        Select(window, named);
        EXPECT_EQ(panel->Caption().toStdString(), afterCommand.toStdString())
            << "as the item shows when selected";
        // The second item keeps its own name for the next case.
        if (named == FSecond)
            FSecond->SetCaption("Second");
        window.CloseView();
        QApplication::processEvents();
    }
}

} // namespace

// The drag glue's side of a drop: the nodes and items where the decision puts them, in the
// outlines and in the views' trees.
TEST_F(ItemCommandsTest, DroppedItemsLandInTheOutlineAndTheViewAlike)
{
    enum TTarget { SameWindow, OtherWindow, SecondWindowOfTheView };
    const struct {
        const char* Name;
        const char* Dragged;
        TTarget Window;
        const char* Target; // "" for empty space
        bool OnLabel;
        bool Shift;
        std::string Tasks;
        std::string Other;
    } cases[] = {
        {"within a view onto a later node's label: after it", "First", SameWindow, "Second", true, false,
         "Second\n  Third\nFirst\n", "Elsewhere\n"},
        {"within a view onto a row: its first child", "First", SameWindow, "Third", false, false,
         "Second\n  Third\n    First\n", "Elsewhere\n"},
        {"within a view onto its own child: nothing", "Second", SameWindow, "Third", true, false,
         "First\nSecond\n  Third\n", "Elsewhere\n"},
        {"within a view to empty space: last at the top", "First", SameWindow, "", false, false,
         "Second\n  Third\nFirst\n", "Elsewhere\n"},
        {"into another window: a copy before the target", "Second", OtherWindow, "Elsewhere", true, false,
         "First\nSecond\n  Third\n", "Second\n  Third\nElsewhere\n"},
        {"into another window with Shift held: moved", "Second", OtherWindow, "Elsewhere", true, true,
         "First\n", "Second\n  Third\nElsewhere\n"},
        {"into another window's empty space: a copy at the top", "First", OtherWindow, "", false, false,
         "First\nSecond\n  Third\n", "Elsewhere\nFirst\n"},
        {"into a second window of the view onto its own child, Shift held: nothing", "Second",
         SecondWindowOfTheView, "Third", false, true, "First\nSecond\n  Third\n", "Elsewhere\n"},
        {"into a second window of the view onto its own row, Shift held: nothing", "Second",
         SecondWindowOfTheView, "Second", true, true, "First\nSecond\n  Third\n", "Elsewhere\n"},
    };
    // Checked once before the loop, so every case's drag runs with it on.
    FMain->Action("bbRearrange")->setChecked(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh project for each case, since a move or a copy changes both views.
        FDocs->FreeAll();
        FDoc = FDocs->NewDocument();
        FDoc->ProjectManager().NewProject();
        FView = AddView("Tasks");
        std::map<std::string, TSubdoc*> items;
        items["First"] = AddItem(*FView, "First", nullptr);
        items["Second"] = AddItem(*FView, "Second", nullptr);
        items["Third"] = AddItem(*FView, "Third", items["Second"]);
        FOther = AddView("Other");
        items["Elsewhere"] = AddItem(*FOther, "Elsewhere", nullptr);
        TfmMDIChild& tasks = Open(*FView);
        TfmMDIChild& other = Open(*FOther);
        // A second window over the Tasks view, the target of the last two cases.
        TfmMDIChild& second = Open(*FView);
        TfmMDIChild& target = c.Window == SameWindow ? tasks : c.Window == OtherWindow ? other : second;
        // Expanding shows Third, which some cases aim the drop at in this outline.
        tasks.ExpandTree1Click();

        TOutlineView& tree = tasks.tvOutline();
        const TNodeHandle dragged = UtlTV::FindNodeByData(tree, items.at(c.Dragged)->Handle());
        // The press lands on the centre of the dragged node's row.
        const QPoint press = tree.visualRect(tree.Model().IndexOfNode(dragged)).center();
        // The press starts the drag as the mouse would, selecting the dragged node and telling the
        // view set whether the drag copies.
        tasks.tvOutlineMouseDown(Qt::LeftButton, c.Shift ? Qt::ShiftModifier : Qt::NoModifier, press);
        EXPECT_EQ(FDoc->ViewSet().DragCopies, c.Shift);
        EXPECT_EQ(tree.Selected(), dragged);
        // The target must accept a drag from the Tasks outline before the drop is made, as in a
        // real drag.
        EXPECT_TRUE(target.tvOutlineDragOver(tree.viewport()));
        const TNodeHandle onto =
            *c.Target ? UtlTV::FindNodeByData(target.tvOutline(), items.at(c.Target)->Handle()) : 0;
        target.tvOutlineDragDrop(tasks, dragged, onto, c.OnLabel);

        EXPECT_EQ(OutlineText(tasks.tvOutline()), c.Tasks);
        EXPECT_EQ(TreeText(*FView), c.Tasks);
        if (c.Window == SecondWindowOfTheView) {
            // A second window over the same view shows the same outline as the first.
            EXPECT_EQ(OutlineText(second.tvOutline()), c.Tasks);
        }
        EXPECT_EQ(OutlineText(other.tvOutline()), c.Other);
        EXPECT_EQ(TreeText(*FOther), c.Other);
        // After any copy or move, every item belongs to the view whose list holds it.
        for (TView* view : {FView, FOther})
            for (int i = 0; i < view->Items.Count(); ++i)
                EXPECT_EQ(view->Items.Item(i)->View, view);
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

TEST_F(ItemCommandsTest, OnlyWindowsOfWholeViewsTakeDraggedItemsAndEditorsOnlyText)
{
    TfmMDIChild& tasks = Open(*FView);
    TfmMDIChild& composed = OpenComposed({FFirst});
    // Item drags are accepted only between outlines of windows over whole views.
    EXPECT_TRUE(tasks.tvOutlineDragOver(tasks.tvOutline().viewport()));
    EXPECT_FALSE(composed.tvOutlineDragOver(tasks.tvOutline().viewport())) << "into a composed window";
    EXPECT_FALSE(tasks.tvOutlineDragOver(composed.tvOutline().viewport())) << "out of a composed window";
    EXPECT_FALSE(tasks.tvOutlineDragOver(tasks.reNotes().viewport())) << "from an editor";
    // A note editor accepts a drag from another editor, but not from an outline or from no source
    // widget.
    EXPECT_TRUE(tasks.reNotesDragOver(composed.reNotes().viewport()));
    EXPECT_FALSE(tasks.reNotesDragOver(tasks.tvOutline().viewport()));
    EXPECT_FALSE(tasks.reNotesDragOver(nullptr)) << "from another program";
}

TEST_F(ItemCommandsTest, PrintEntriesAuditThisWindowAfterCommittingAndFindWorksOnItsNote)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FSecond);
    std::vector<std::string> calls;
    // Names the item behind a node, or gives 'none' when the node has no item.
    auto caption = [](TViewWindowPort& w, TNodeHandle node) {
        const TSubdoc* item = UtlTV::ItemOf(w.Outline(), node);
        return item ? item->TreeText : std::string("none");
    };
    // Each audit sees the note committed and the paragraph bookkeeping reset.
    auto stored = [&window](TSubdoc& item) {
        // Checked inside each hook, so it shows the bookkeeping at the moment of the audit.
        EXPECT_EQ(window.LastParagraph, 0u);
        TNoteCheckOut note(item);
        return note.Text().PlainText().toStdString();
    };
    // The hooks stand in for the audits and record what each one was called with, including the
    // note as stored at that moment.
    FMain->Hooks.AuditItem = [&](TViewWindowPort& w, TNodeHandle node) {
        EXPECT_EQ(&w, static_cast<TViewWindowPort*>(&window));
        calls.push_back("Item " + caption(w, node) + " " + stored(*FSecond));
    };
    FMain->Hooks.AuditSubTree = [&](TViewWindowPort& w, TNodeHandle node) {
        EXPECT_EQ(&w, static_cast<TViewWindowPort*>(&window));
        calls.push_back("SubTree " + caption(w, node) + " " + stored(*FSecond));
    };
    FMain->Hooks.AuditCurrentView = [&](TViewWindowPort& w) {
        EXPECT_EQ(&w, static_cast<TViewWindowPort*>(&window));
        calls.push_back("CurrentView " + stored(*FSecond));
    };
    // Two sets of action names run the same three audits, and the number in each expected call
    // follows typed, so each audit must see that round's text.
    const struct {
        const char* Action;
        const char* Call;
    } cases[] = {
        {"AuditCurrentItem1", "Item Second typed 1"}, {"AuditSubTree1", "SubTree Second typed 2"},
        {"AuditCurrentView1", "CurrentView typed 3"}, {"AuditCurrentItem2", "Item Second typed 4"},
        {"AuditSubTree2", "SubTree Second typed 5"},  {"AuditCurrentView2", "CurrentView typed 6"},
    };
    int typed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        calls.clear();
        // What was typed is in the item's note before the audit reads it.
        Focus(window.reNotes());
        // Select-all and then typing replaces the whole note with 'typed N'.
        window.reNotes().selectAll();
        QTest::keyClicks(&window.reNotes(), QString("typed %1").arg(++typed));
        Trigger(window, c.Action);
        EXPECT_EQ(calls, std::vector<std::string>{c.Call});
        // The editor still shows what was typed after the audit.
        EXPECT_EQ(window.reNotes().RichText().PlainText(), QString("typed %1").arg(typed));
    }

    window.reNotes().RichText().LoadFromPlainText("find the word here");
    // The caret starts at the note's start, so the first match of 'word' is the one selected.
    window.reNotes().RichText().CaretToStart();
    window.reNotes().SyncCaret();
    FGateway.Calls.clear();
    // The find dialog is answered by typing 'word', clicking Find Next and closing it.
    TDialogHandlerGuard find("dlgFind", [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("edFindText")->setText("word");
        dialog.findChild<QPushButton*>("btnFindNext")->click();
        dialog.reject();
    });
    Trigger(window, "Find1");
    EXPECT_EQ(window.reNotes().textCursor().selectedText(), "word");
    // LastFind keeps the text searched for.
    EXPECT_EQ(FMain->LastFind.Text, "word");
    EXPECT_TRUE(FGateway.Messages().empty());
}

TEST_F(ItemCommandsTest, InsertFileAddsAnItemWithTheFileAndShowsOnlyUnderTheDebugSwitch)
{
    {
        TfmMDIChild& window = Open(*FView);
        // Without the debug switch the command is hidden.
        EXPECT_FALSE(window.ItemAction("smInsertFileAsNewItem")->isVisible());
        window.CloseView();
        QApplication::processEvents();
    }
    TProgramArgumentsGuard debug({"Tallowin", "-DEBUG", "ON"});
    TfmMDIChild& window = Open(*FView);
    // The switch is cleared right after the window is made and the action stays visible, so its
    // visibility is decided when the window is built.
    debug.Set({});
    EXPECT_TRUE(window.ItemAction("smInsertFileAsNewItem")->isVisible());

    const std::string file = FDir.File("Minutes.TXT");
    {
        std::ofstream out(file);
        out << "Met at noon";
    }
    Select(window, FFirst);
    Focus(window.tvOutline());
    // The gateway answers the file dialog with the file just written.
    FGateway.AnswerFiles({file});
    {
        TCaptionAnswer answer("Minutes");
        Trigger(window, "smInsertFileAsNewItem");
    }
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Kind, "OpenFile");
    // The new item goes right after the selected First.
    EXPECT_EQ(TreeText(*FView), "First\nMinutes\nSecond\n  Third\n");
    TSubdoc* item = window.CurrentItem();
    ASSERT_NE(item, nullptr);
    // Selecting away commits the new item's note, so the checkout reads the file's text.
    Select(window, FSecond);
    TNoteCheckOut note(*item);
    EXPECT_EQ(note.Text().PlainText().toStdString(), "Met at noon");

    // Where no item can be added no file is asked for: it would replace the selected item's note.
    TView* isolated = AddView("Isolated");
    TSubdoc* top = AddItem(*isolated, "Top", nullptr);
    TSubdoc* kept = AddItem(*isolated, "Kept", top);
    isolated->IsolatedRoots = {kept};
    isolated->Isolated = true;
    // The debug switch is on again only while the isolated window is built.
    debug.Set({"Tallowin", "-DEBUG", "ON"});
    TfmMDIChild& isolatedWindow = Open(*isolated);
    debug.Set({});
    Select(isolatedWindow, kept);
    Focus(isolatedWindow.tvOutline());
    FGateway.Calls.clear();
    Trigger(isolatedWindow, "smInsertFileAsNewItem");
    // The isolated view only gives the kIsolatedView message, and no file dialog is opened.
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{FMDIChild::kIsolatedView});
    for (const auto& call : FGateway.Calls)
        EXPECT_NE(call.Kind, "OpenFile");
    EXPECT_EQ(TreeText(*isolated), "Top\n  Kept\n");
}

TEST_F(ItemCommandsTest, ANewChildGetsTheStarterTextOfItsLevel)
{
    // The starter texts lie in the program's folder, named by the configuration.
    TProgramFileGuard program(FDir.File("Tallowin"));
    {
        std::ofstream out(FDir.File("Level1.TXT"));
        out << "Starter of level one";
    }
    // The list is taken by level: Level0.TXT for top-level items, Level1.TXT for children and
    // Level2.TXT for grandchildren; only Level1.TXT is written.
    FDocs->StartupRecord.DefaultViews[0].Unused = {"Level0.TXT", "Level1.TXT", "Level2.TXT"};
    TfmMDIChild& window = Open(*FView);
    Select(window, FFirst);
    Focus(window.tvOutline());
    {
        TCaptionAnswer answer("Child");
        Trigger(window, "NewChild1");
    }
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "Starter of level one");
    // Level 2 names a file that is not there: the note stays empty.
    {
        TCaptionAnswer answer("Grandchild");
        // The outline needs the focus again for the next command, and the new Child is still
        // selected, so Grandchild goes under it.
        Focus(window.tvOutline());
        Trigger(window, "NewChild1");
    }
    EXPECT_EQ(TreeText(*FView), "First\n  Child\n    Grandchild\nSecond\n  Third\n");
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "");
    // The program's folder is split off at a "\" too, as for the settings and the manual
    // (TPathFileExt::ExeDir).
    program.Set(FDir.Path() + "\\Tallowin");
    // Selecting First again makes the next child a level-one child, whose starter file must now be
    // found through the folder split off at the backslash.
    Select(window, FFirst);
    Focus(window.tvOutline());
    {
        TCaptionAnswer answer("Second child");
        Trigger(window, "NewChild1");
    }
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "Starter of level one");
}

TEST_F(ItemCommandsTest, AddItemIsOfferedOnTopLevelNodesOnlyInWindowsOfWholeViews)
{
    TfmMDIChild& whole = Open(*FView);
    Select(whole, FFirst);
    EXPECT_TRUE(whole.ItemAction("NewSibling1")->isEnabled());
    // Composed of First and Second, so First is a top-level node here as well.
    TfmMDIChild& composed = OpenComposed({FFirst, FSecond});
    composed.tvOutline().expandAll();
    Select(composed, FFirst);
    EXPECT_FALSE(composed.ItemAction("NewSibling1")->isEnabled());
    // In a composed window neither NewSibling1 nor AddItem1 is enabled, even on a top-level node.
    EXPECT_FALSE(composed.ItemAction("AddItem1")->isEnabled());
}

TEST_F(ItemCommandsTest, AFontButtonAppliesTheProjectsFontOfTheMomentToTheSelection)
{
    TfmMDIChild& window = Open(*FView);
    Select(window, FFirst);
    window.reNotes().RichText().LoadFromPlainText("styled");
    window.reNotes().selectAll();
    // Font1 is set after the window opens, and the button reads it at click time.
    FDoc->ViewSet().Font1 = QFont("Courier New", 17);
    FDoc->ViewSet().Font1.setBold(true);
    window.bbFontClick(1);
    QTextCursor cursor = window.reNotes().textCursor();
    // Position 2 lies inside 'styled', so the format read there is the selected text's.
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().font().pointSize(), 17);
    EXPECT_TRUE(cursor.charFormat().font().bold());
}

TEST_F(ItemCommandsTest, LandscapeOnAnItemWithoutANoteStoresANoteOfOneEmptyParagraph)
{
    TfmMDIChild& window = Open(*FView);
    window.tvOutline().expandAll();
    Select(window, FThird);
    // Third has no stored note yet, which IsNewRow reports.
    ASSERT_TRUE(FThird->IsNewRow());
    Trigger(window, "miLandscape");
    EXPECT_TRUE(FThird->Landscape);
    EXPECT_FALSE(FThird->IsNewRow());
    TNoteCheckOut note(*FThird);
    // Turning the page stores a note of one empty paragraph with a landscape page, and the item no
    // longer counts as a new row.
    EXPECT_EQ(note.Text().ParagraphCount(), 1);
    EXPECT_EQ(note.Text().PlainText().toStdString(), "");
    EXPECT_TRUE(note.Text().Page().Landscape);
    EXPECT_TRUE(window.reNotes().RichText().Page().Landscape) << "the item is shown turned";
}

TEST_F(ItemCommandsTest, ACopyDroppedIntoAnotherWindowCarriesTheNoteAsLastTyped)
{
    TfmMDIChild& tasks = Open(*FView);
    TfmMDIChild& other = Open(*FOther);
    Select(tasks, FFirst);
    Focus(tasks.reNotes());
    // The typed text is still only in the editor, which TextModified shows.
    QTest::keyClicks(&tasks.reNotes(), "typed, not yet committed");
    ASSERT_TRUE(FFirst->TextModified);
    const TNodeHandle dragged = UtlTV::FindNodeByData(tasks.tvOutline(), FFirst->Handle());
    // A null target drops onto Other's empty space, so the copy goes after Elsewhere as the last
    // root.
    other.tvOutlineDragDrop(tasks, dragged, 0, false);
    ASSERT_EQ(TreeText(*FOther), "Elsewhere\nFirst\n");
    // The copy is Other's last root, an item distinct from First.
    TSubdoc* copy = FOther->Roots.back();
    ASSERT_NE(copy, FFirst);
    TNoteCheckOut note(*copy);
    EXPECT_EQ(note.Text().PlainText().toStdString(), "typed, not yet committed");
}
