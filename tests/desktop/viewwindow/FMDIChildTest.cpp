// The view window over a real project: creation from parameters, the note shown and committed as
// the selection moves, notes left alone keeping their bytes, the card heading line and the keys.

#include "viewwindow/FMDIChild.h"

#include "noteeditor/EditorPanels.h"
#include "main/FMain.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "RtfDocument.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Streams.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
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

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace
{

// Builds a small project for every test: the main window, a project "Plan" with one view "Tasks",
// and three items, where First and Second sit at the top level and Third sits under Second. First
// and Second get a plain-text note and Third has none. The modified flags of the project and the
// view are cleared last, after everything is stored, so each test starts from an unmodified
// project and can check that only its own steps set them.
class ViewWindowTest : public TMainWindowFixture
{
protected:
    ViewWindowTest()
    {
        OpenMainWindow();
        FDoc = NewProject("Plan");
        FView = AddView(*FDoc, "Tasks");
        FFirst = AddItem("First", nullptr);
        FSecond = AddItem("Second", nullptr);
        FThird = AddItem("Third", FSecond);
        Store(*FFirst, "The first note");
        Store(*FSecond, "The second note");
        FDoc->ProjectManager().SetModified(false);
        FView->Modified = false;
    }

    // Adds the item under the given parent (nullptr puts it at the top level) and renumbers the
    // view's tree before handing the new item back.
    TSubdoc* AddItem(const std::string& caption, TSubdoc* parent)
    {
        TSubdoc* item = FView->Items.AddItemUnder(parent, caption);
        FView->RenumberTree();
        return item;
    }
    // Loads the plain text into a fresh rich-text buffer and saves that buffer as the item's
    // stored note.
    static void Store(TSubdoc& item, const std::string& text)
    {
        TWPRichText note;
        note.LoadFromPlainText(QString::fromStdString(text));
        item.SaveWpBuffer(note);
    }
    // The raw bytes of the item's stored note stream, compared before and after a window has shown
    // the note to prove it was not rewritten.
    static std::string StoredBytes(TSubdoc& item) { return item.CreateWpStream()->Bytes(); }

    // Opens the view through the class view's factory, as the program does. Events are processed
    // so that setup queued by the window runs before the test looks at it. The port is expected to
    // be a TfmMDIChild.
    TfmMDIChild& Open()
    {
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, *FView);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    // Finds the outline node whose data is the item's handle and selects it. Processing events
    // lets the selection change reach the note pane, which commits the note being left and shows
    // the new one.
    void Select(TfmMDIChild& window, TSubdoc* item)
    {
        window.tvOutline().Select(UtlTV::FindNodeByData(window.tvOutline(), item->Handle()));
        QApplication::processEvents();
    }

    // Owned by the project and the view, not by the fixture.
    TComDoc* FDoc = nullptr;
    TView* FView = nullptr;
    TSubdoc* FFirst = nullptr;
    TSubdoc* FSecond = nullptr;
    TSubdoc* FThird = nullptr;
};

// Third sits under Second, so the outline's top level holds only the two items First and Second.
TEST_F(ViewWindowTest, AWindowOfAViewShowsItsOutlineAndTheFirstNote)
{
    TfmMDIChild& window = Open();
    EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 1);
    EXPECT_EQ(window.tvOutline().ChildCount(0), 2);
    EXPECT_EQ(window.CurrentItem(), FFirst);
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "The first note");
    EXPECT_EQ(window.GetBaseView(), FView);
    EXPECT_EQ(window.GetFirstView(), FView);
    EXPECT_TRUE(window.AllViewsOpen());
    // The subwindow frame, not only the child, keeps the window's minimum height.
    EXPECT_GE(FMain->ClientArea()->subWindowList()[0]->minimumHeight(), FMDIChild::kMinimumHeight);
    // isVisible is used here because the window is shown in the client area by now.
    EXPECT_FALSE(window.pgctrlNotes()->tabBar()->isVisible())
        << "a build that is not private shows the note page alone";
}

// The note pane shows the note on the pages it prints on: the note's paper and margins (an item in
// landscape turns its paper), and a paragraph that begins a new page on the next page.
TEST_F(ViewWindowTest, TheNoteIsShownOnThePagesItPrintsOn)
{
    // Two paragraphs, with the second, index 1, set to begin a new page.
    TWPRichText note;
    note.LoadFromPlainText(QStringLiteral("On the first page\nOn the second page"));
    note.SetNewPage(1, true);
    FSecond->SaveWpBuffer(note);
    FSecond->Landscape = true;
    TfmMDIChild& window = Open();
    TNoteEditor& editor = window.reNotes();
    EXPECT_TRUE(editor.PageLayout());
    const QTextDocument& first = *editor.document();
    const int dpiX = editor.logicalDpiX();
    const int dpiY = editor.logicalDpiY();
    // Converts twips to pixels at 1440 twips per inch, rounded to the nearest pixel. For example,
    // 12240 twips at 96 dpi gives 12240 * 96 / 1440 = 816 pixels.
    const auto pixels = [](int twips, int dpi) {
        return static_cast<int>(std::lround(twips * dpi / 1440.0));
    };
    // First is in portrait: the page is the paper's width, and its height is the paper's height
    // plus the gap drawn between pages.
    EXPECT_EQ(first.pageSize(), QSizeF(pixels(12240, dpiX), pixels(15840, dpiY) + TNoteEditor::PageGap));
    EXPECT_EQ(editor.PageGeometry().Margins,
              QMargins(pixels(1880, dpiX), pixels(1440, dpiY), pixels(1880, dpiX), pixels(1440, dpiY)));

    // Second is in landscape, so its paper's dimensions swap. The width is 15840 twips measured in
    // x dpi, and the band height is 12240 twips measured in y dpi, plus the gap.
    Select(window, FSecond);
    const QTextDocument& second = *editor.document();
    const qreal band = pixels(12240, dpiY) + TNoteEditor::PageGap;
    EXPECT_EQ(second.pageSize(), QSizeF(pixels(15840, dpiX), band));
    // The second paragraph should start on page two: one band down, then one more gap, then the
    // top margin. One pixel of slack allows for rounding in the layout.
    EXPECT_NEAR(second.documentLayout()->blockBoundingRect(second.lastBlock()).top(),
                band + TNoteEditor::PageGap + pixels(1440, dpiY), 1);
}

// A project opened at start-up makes its windows before the main window is shown: their first
// note appears once the main window shows, so nothing typed there replaces an unseen note.
TEST_F(ViewWindowTest, AWindowMadeWhileTheMainWindowIsHiddenShowsItsNoteOnceItAppears)
{
    // Hidden before the window is made, as during start-up.
    FMain->hide();
    TfmMDIChild& window = Open();
    ASSERT_EQ(window.CurrentItem(), FFirst);
    // The item is already current, but its note is not loaded while the main window is hidden.
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "");
    FMain->show();
    QApplication::processEvents();
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "The first note");
    // Typing into the note shown after the main window appears must land in the First note. Moving
    // to Second commits the text, and the check-out then reads back what was stored.
    window.reNotes().setFocus();
    window.reNotes().moveCursor(QTextCursor::End);
    QTest::keyClicks(&window.reNotes(), "!");
    Select(window, FSecond);
    TNoteCheckOut stored(*FFirst);
    EXPECT_EQ(stored.Text().PlainText().toStdString(), "The first note!");
}

TEST_F(ViewWindowTest, WhatIsTypedIsCommittedWhenTheSelectionMovesAndShownAgain)
{
    TfmMDIChild& window = Open();
    window.reNotes().setFocus();
    window.reNotes().moveCursor(QTextCursor::End);
    QTest::keyClicks(&window.reNotes(), " and more");
    // A single keystroke marks both the item's text and the whole project as modified.
    EXPECT_TRUE(FFirst->TextModified);
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    Select(window, FSecond);
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "The second note");
    // Reads the stored note rather than the editor, so this shows the text was committed on
    // leaving and not merely kept in the pane.
    TNoteCheckOut stored(*FFirst);
    EXPECT_EQ(stored.Text().PlainText().toStdString(), "The first note and more");
    Select(window, FFirst);
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "The first note and more");
}

TEST_F(ViewWindowTest, ANoteOnlyLookedAtKeepsItsBytesAndCaretKeysChangeNothing)
{
    // Hand-written RTF, in a form other than the one the editor writes. Any re-save by the window
    // would therefore change these bytes.
    const std::string bytes = "{\\rtf1\\ansi {\\fonttbl{\\f0 Times;}}\\f0\\fs30 Hand {\\b written}\\par}";
    // Stores the bytes as they are. The note's header stamp is captured afterwards, and the
    // project's modified flag is cleared again after the raw store.
    FSecond->ReleaseWpStream(std::make_unique<TMemoryStream>(bytes), true);
    const std::string stamp = FSecond->NoteHdrSK2;
    FDoc->ProjectManager().SetModified(false);
    TfmMDIChild& window = Open();
    Select(window, FSecond);
    window.reNotes().setFocus();
    // Caret movement only; none of these keys edits text.
    for (int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_End, Qt::Key_Home, Qt::Key_Left})
        QTest::keyClick(&window.reNotes(), static_cast<Qt::Key>(key));
    EXPECT_FALSE(FSecond->TextModified);
    EXPECT_FALSE(FDoc->ProjectManager().IsModified());
    // Leaving the note is the point where a modified note would be committed, so the bytes and the
    // stamp are compared after it.
    Select(window, FFirst);
    EXPECT_EQ(StoredBytes(*FSecond), bytes);
    EXPECT_EQ(FSecond->NoteHdrSK2, stamp);
}

// The font a character of the note is drawn in: what its format leaves open comes from the
// document's default font.
QFont ShownFontAt(const TNoteEditor& editor, int position)
{
    // QTextCursor::charFormat gives the format of the character before the cursor. Placing the
    // cursor at position and stepping one character forward therefore gives the format of the
    // character at position. For example, position 0 moves to 1 and reads the format of the first
    // character. resolve fills anything the format leaves unset from the document's default font.
    QTextCursor at(editor.document());
    at.setPosition(position);
    at.movePosition(QTextCursor::NextCharacter);
    return at.charFormat().font().resolve(editor.document()->defaultFont());
}

// Text typed into a note in the project's base font: its family, size and style. A note's own
// text keeps its own style.
TEST_F(ViewWindowTest, TextTypedIntoANoteTakesTheBaseFontWithItsStyle)
{
    // Makes the project's base font, Font0 of the view set, a bold italic 14-point serif.
    TFontSelection::SetFont(FDoc->ViewSet().Font0, "DejaVu Serif", "Bold Italic", "14");
    TfmMDIChild& window = Open();
    // The main window is activated so the simulated key presses reach the focused editor.
    FMain->activateWindow();
    window.tvOutline().expandAll();
    Select(window, FThird); // a note never written
    TNoteEditor& editor = window.reNotes();
    editor.setFocus();
    QTest::keyClicks(&editor, "Typed");
    ASSERT_EQ(editor.RichText().PlainText().toStdString(), "Typed");
    // Every one of the five typed characters is checked, not just the first.
    for (int position = 0; position < 5; ++position) {
        const QFont shown = ShownFontAt(editor, position);
        EXPECT_EQ(shown.family(), "DejaVu Serif");
        EXPECT_EQ(shown.pointSize(), 14);
        EXPECT_TRUE(shown.bold());
        EXPECT_TRUE(shown.italic());
    }
    // Kept as it was typed.
    Select(window, FFirst);
    // First's own stored text was plain, and it must not pick up the base font's bold or italic.
    EXPECT_TRUE(ShownFontAt(editor, 0).bold() == false && ShownFontAt(editor, 0).italic() == false)
        << "a note's own regular text stays regular";
    TNoteCheckOut stored(*FThird);
    // The stored note of Third, read back after leaving it. Stepping past the first character
    // reads the format of the 'T'.
    QTextCursor typed(&stored.Text().Document());
    typed.movePosition(QTextCursor::NextCharacter);
    // At least DemiBold, so any bold weight passes.
    EXPECT_GE(typed.charFormat().fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(typed.charFormat().fontItalic());
}

// Ctrl+B, Ctrl+I and Ctrl+U toggle bold, italic and underline of the selected text, and of what is
// typed next; the note is changed.
TEST_F(ViewWindowTest, CtrlBIAndUToggleTheStyleOfTheNote)
{
    // Each row holds a shortcut letter, a name for the trace, and a test for whether that style is
    // on in a font.
    const struct {
        Qt::Key Key;
        const char* Name;
        bool (*On)(const QFont&);
    } keys[] = {
        {Qt::Key_B, "bold", [](const QFont& f) { return f.bold(); }},
        {Qt::Key_I, "italic", [](const QFont& f) { return f.italic(); }},
        {Qt::Key_U, "underline", [](const QFont& f) { return f.underline(); }},
    };
    TfmMDIChild& window = Open();
    FMain->activateWindow();
    TNoteEditor& editor = window.reNotes();
    editor.setFocus();
    ASSERT_EQ(editor.RichText().PlainText().toStdString(), "The first note");
    for (const auto& key : keys) {
        SCOPED_TRACE(key.Name);
        QTextCursor word(editor.document());
        // "The first note" holds "first" at positions 4 to 8. The selection anchors at 4 and ends
        // at 9, just after the 't'.
        word.setPosition(4);
        word.setPosition(9, QTextCursor::KeepAnchor); // "first"
        editor.setTextCursor(word);
        QTest::keyClick(&editor, key.Key, Qt::ControlModifier);
        EXPECT_TRUE(key.On(ShownFontAt(editor, 4)));
        EXPECT_TRUE(key.On(ShownFontAt(editor, 8)));
        // Positions 3 and 9 are the spaces on either side of the word, which must stay unstyled.
        EXPECT_FALSE(key.On(ShownFontAt(editor, 3)));
        EXPECT_FALSE(key.On(ShownFontAt(editor, 9)));
        EXPECT_TRUE(FFirst->TextModified);
        // A second press on the same selection turns the style off again.
        QTest::keyClick(&editor, key.Key, Qt::ControlModifier);
        EXPECT_FALSE(key.On(ShownFontAt(editor, 4)));

        // With no selection, the shortcut sets the style for what is typed next: 'x' is typed with
        // the style on, and 'y' after toggling it off.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClick(&editor, key.Key, Qt::ControlModifier);
        QTest::keyClicks(&editor, "x");
        // characterCount includes the final paragraph separator, so count minus 2 is the last
        // typed character. In the first round, "The first notex" has 15 characters, the count is
        // 16, and end is 14, the 'x'. The 'y' then sits at end + 1.
        const int end = editor.document()->characterCount() - 2;
        EXPECT_TRUE(key.On(ShownFontAt(editor, end)));
        QTest::keyClick(&editor, key.Key, Qt::ControlModifier);
        QTest::keyClicks(&editor, "y");
        EXPECT_FALSE(key.On(ShownFontAt(editor, end + 1)));
    }
    // Each of the three rounds appends "xy", and the selection toggles leave the text itself
    // unchanged.
    EXPECT_EQ(editor.RichText().PlainText().toStdString(), "The first notexyxyxy");
}

TEST_F(ViewWindowTest, CtrlDownShowsTheNextItemAndKeepsTheFocusInTheNote)
{
    TfmMDIChild& window = Open();
    FMain->activateWindow();
    window.reNotes().setFocus();
    // Ctrl+Down is sent to the note editor, not to the outline, and it still moves the outline's
    // selection.
    QTest::keyClick(&window.reNotes(), Qt::Key_Down, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(window.CurrentItem(), FSecond);
    EXPECT_EQ(window.reNotes().RichText().PlainText().toStdString(), "The second note");
    // The next note opens with the caret at its start.
    EXPECT_EQ(window.reNotes().RichText().CPPosition(), 0);
    QTest::keyClick(&window.reNotes(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(window.CurrentItem(), FFirst);
}

// Notes too large to lay out, and notes large enough to load in steps, are shown without a byte of
// them changing: the message stands in place of the one, nothing can be typed over it, and moving
// on commits nothing of either. Screenshots of both, and of a bulleted note, go to the build folder.
TEST_F(ViewWindowTest, LargeNotesAreShownWithoutChangingTheStoredNotes)
{
    // A single word one character longer than RtfDocument::MaxWordLength, which makes the editor
    // refuse to lay the note out.
    Store(*FFirst, std::string(static_cast<size_t>(RtfDocument::MaxWordLength) + 1, 'w'));
    std::string prose;
    // Numbered lines are added until the text reaches at least 1 MiB (1 << 20 bytes). The
    // assertion below confirms it is above SyncLoadBytes, so the note loads in steps.
    for (int n = 0; prose.size() < (1u << 20); ++n)
        prose += "Line " + std::to_string(n) + " of a long note, as a person writes it.\n";
    Store(*FSecond, prose);
    TWPRichText bullets;
    bullets.LoadFromPlainText(
        QStringLiteral("Things to do\nOrder the paper\nCall the printer\nAfter the list"));
    // Paragraphs 1 and 2, counting from 0, which are the two middle lines, become bullets. The
    // first and last lines stay plain.
    bullets.SetBulletList(1, true);
    bullets.SetBulletList(2, true);
    FThird->SaveWpBuffer(bullets);
    // Cleared after the stores, so the flags checked at the end reflect only what the window did.
    FDoc->ProjectManager().SetModified(false);
    FView->Modified = false;
    // Byte snapshots and the header stamp, taken before any window opens.
    const std::string first = StoredBytes(*FFirst);
    const std::string second = StoredBytes(*FSecond);
    const std::string third = StoredBytes(*FThird);
    const std::string stamp = FFirst->NoteHdrSK2;
    ASSERT_GT(second.size(), TNoteEditor::SyncLoadBytes);
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);

    TfmMDIChild& window = Open();
    FMain->ClientArea()->subWindowList()[0]->showMaximized();
    window.tvOutline().expandAll();
    Select(window, FFirst);
    TNoteEditor& editor = window.reNotes();
    ASSERT_EQ(window.CurrentItem(), FFirst);
    // The refusal message takes the note's place, and the editor is read-only, so the typing
    // attempted next changes nothing.
    EXPECT_TRUE(editor.NoteRefused());
    EXPECT_TRUE(editor.toPlainText().startsWith(QStringLiteral("This note is too large to show.")));
    EXPECT_TRUE(editor.isReadOnly());
    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("typed"));
    EXPECT_TRUE(SavePicture(*FMain, folder + "/note-too-large.png"));

    Select(window, FSecond);
    EXPECT_EQ(StoredBytes(*FFirst), first);
    EXPECT_EQ(FFirst->NoteHdrSK2, stamp);
    // Waits up to 600000 ms, ten minutes, for the stepwise load to finish before the contents are
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.LoadingNote(); }, 600'000));
    EXPECT_FALSE(editor.NoteRefused());
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_EQ(window.Editor().PlainText().left(8), QStringLiteral("Line 0 o"));
    // Every line of the text ends in a newline, and the final one starts no paragraph. The
    // paragraph count therefore equals the count of '\n' characters.
    EXPECT_EQ(window.Editor().ParagraphCount(),
              std::count(prose.begin(), prose.end(), '\n')); // the last line end starts none
    EXPECT_TRUE(SavePicture(*FMain, folder + "/note-large.png"));

    Select(window, FThird);
    EXPECT_TRUE(SavePicture(*FMain, folder + "/note-bullets.png"));
    // Back to First after each of the three notes has been shown. None of the stored bytes or the
    // modified flags may have changed.
    Select(window, FFirst);
    EXPECT_EQ(StoredBytes(*FFirst), first);
    EXPECT_EQ(StoredBytes(*FSecond), second);
    EXPECT_EQ(StoredBytes(*FThird), third);
    EXPECT_FALSE(FDoc->ProjectManager().IsModified());
    EXPECT_FALSE(FView->Modified);
}

TEST_F(ViewWindowTest, ButtonsFollowTheSectionsOfTheParameters)
{
    // Each case gives the section lines of the parameters and which of the Update, Confirm and
    // Drop buttons should be visible. "Update Values" and "Update Actions" each show Update,
    // "Confirmation Values" shows Confirm, and "Drop Actions" shows Drop. "Drop Values" alone
    // shows none of them.
    const struct {
        std::vector<std::string> Sections;
        bool Update, Confirm, Drop;
    } cases[] = {
        {{}, false, false, false},
        {{"{ Update Values }", "a=1"}, true, false, false},
        {{"{ Update Actions }", "a=1"}, true, false, false},
        {{"{ Confirmation Values }", "a=1", "{ Drop Actions }", "b=2"}, false, true, true},
        {{"{ Drop Values }", "b=2"}, false, false, false},
    };
    for (const auto& c : cases) {
        TCreationParameters parameters;
        parameters.LoadFromView(*FView);
        parameters.Sections = c.Sections;
        // Built straight from the parameters and never shown.
        TfmMDIChild window(parameters);
        // isHidden is used because the window is never shown: isVisible would report false for
        // every child of an unshown window.
        EXPECT_EQ(!window.findChild<QPushButton*>("bbUpdate")->isHidden(), c.Update);
        EXPECT_EQ(!window.findChild<QPushButton*>("bbConfirm")->isHidden(), c.Confirm);
        EXPECT_EQ(!window.findChild<QPushButton*>("bbDrop")->isHidden(), c.Drop);
        // bbAdd is expected to be visible in every case, because the window covers a whole view.
        EXPECT_FALSE(window.findChild<QPushButton*>("bbAdd")->isHidden()) << "a window of a whole view";
    }
}

// A window whose widgets were built ahead (while the start project is read) becomes the window of
// the parameters and items it is given, as a window built for them does: its name, its buttons,
// its outline and its first note.
TEST_F(ViewWindowTest, AWindowBuiltAheadBecomesTheWindowOfItsParameters)
{
    // The same button rules as the previous test, checked for a window built ahead and for one
    // built for its parameters.
    const struct {
        std::vector<std::string> Sections;
        bool Update, Confirm, Drop;
    } cases[] = {
        {{}, false, false, false},
        {{"{ Update Values }", "a=1", "{ Confirmation Values }", "b=2"}, true, true, false},
        {{"{ Drop Actions }", "b=2"}, false, false, true},
    };
    std::vector<TSubdoc*> items;
    // Collected once and handed to every window built in the loop.
    FView->CollectItems(items);
    for (const bool ahead : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ahead ? "built ahead, " : "built for them, ") +
                         std::to_string(c.Sections.size()) + " section lines");
            TCreationParameters parameters;
            parameters.LoadFromView(*FView);
            parameters.WindowName = "cfAhead";
            parameters.Sections = c.Sections;
            // Prepare builds the widgets ahead with the base font. CreateMDIChild is expected to
            // hand back that same window when one is given, and to build a new one when given
            // nullptr.
            TfmMDIChild* prepared = ahead ? TfmMDIChild::Prepare(FDoc->ViewSet().Font0) : nullptr;
            // The unique_ptr deletes each case's window at the end of its iteration, so no window
            // carries over into the next case.
            std::unique_ptr<TfmMDIChild> window(TfmMDIChild::CreateMDIChild(items, parameters, prepared));
            if (ahead) {
                EXPECT_EQ(window.get(), prepared);
            }
            EXPECT_EQ(window->objectName().toStdString(), "cfAhead");
            EXPECT_EQ(!window->findChild<QPushButton*>("bbUpdate")->isHidden(), c.Update);
            EXPECT_EQ(!window->findChild<QPushButton*>("bbConfirm")->isHidden(), c.Confirm);
            EXPECT_EQ(!window->findChild<QPushButton*>("bbDrop")->isHidden(), c.Drop);
            EXPECT_EQ(window->tvOutline().ChildCount(0), 2);
            EXPECT_EQ(window->CurrentItem(), FFirst);
            // Like a start-up window, the first note appears only once the window is shown.
            window->show();
            QApplication::processEvents();
            EXPECT_EQ(window->reNotes().RichText().PlainText().toStdString(), "The first note");
        }
}

// The main window's own factory takes the window built ahead: the view's window is made from it.
TEST_F(ViewWindowTest, TheMainWindowOpensAViewInTheWindowItBuiltAhead)
{
    // Lists top-level TfmMDIChild widgets. A window built ahead stays top-level until it is put
    // into the client area.
    const auto builtAhead = [] {
        std::vector<TfmMDIChild*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TfmMDIChild*>(widget))
                windows.push_back(window);
        return windows;
    };
    ASSERT_TRUE(builtAhead().empty());
    // The main window builds one hidden window ahead.
    FMain->PrepareViewWindow();
    const std::vector<TfmMDIChild*> ahead = builtAhead();
    ASSERT_EQ(ahead.size(), 1u);
    EXPECT_FALSE(ahead[0]->isVisible());
    TfmMDIChild& first = Open();
    EXPECT_EQ(&first, ahead[0]);
    // Once opened, the prepared window is no longer top-level, so none is waiting for the next
    // view.
    EXPECT_TRUE(builtAhead().empty()) << "the window went into the client area";
    EXPECT_EQ(first.tvOutline().ChildCount(0), 2);
    EXPECT_EQ(first.CurrentItem(), FFirst);
    EXPECT_EQ(first.reNotes().RichText().PlainText().toStdString(), "The first note");
    // Without one built ahead the next window is built for its view.
    TView* other = AddView(*FDoc, "Other");
    other->Items.AddItemUnder(nullptr, "Lone");
    other->RenumberTree();
    TViewWindowPort* port = TClassView::NewViewWindow(*FMain, *other);
    ASSERT_NE(port, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(port->Outline().ChildCount(0), 1);
    EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 2);
}

// Without the formula box the formula panel keeps half its height: the name box and the table
// buttons on its first row still get their full height.
TEST_F(ViewWindowTest, AFormulaPanelWithoutTheFormulaBoxHoldsItsFirstRowWhole)
{
    // Both states of the start-up record's FormulaEditShown are checked, and each builds a fresh
    // window from the same parameters.
    for (const bool shown : {false, true}) {
        FDocs->StartupRecord.FormulaEditShown = shown;
        TCreationParameters parameters;
        parameters.LoadFromView(*FView);
        TfmMDIChild window(parameters);
        auto* panel = window.findChild<TFormulaPanel*>("wpFormulaPanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->FormulaEdit()->isHidden(), !shown);
        QWidget* name = panel->findChild<QWidget*>("NameEdit");
        QWidget* buttons = panel->findChild<QWidget*>("wpTableBar");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(buttons, nullptr);
        // The first row is as tall as the taller of the name box and the table button bar.
        const int firstRow = std::max(name->sizeHint().height(), buttons->sizeHint().height());
        // The extra 2 pixels allow for the row's margins.
        EXPECT_GE(panel->maximumHeight(), firstRow + 2) << "the first row and its margins"
                                                        << "shown " << shown;
        if (!shown) {
            // With the box hidden, the panel stays below the first row plus the box's own height,
            // so the hidden box takes no room.
            EXPECT_LT(panel->maximumHeight(), firstRow + panel->FormulaEdit()->sizeHint().height())
                << "the hidden box takes no room";
        }
    }
}

TEST_F(ViewWindowTest, CardModeShowsTheNavigatorAndTheHeadingLine)
{
    TfmMDIChild& window = Open();
    // The headings come from the base view's own parameters (a new window's copy starts without).
    FView->Parameters.Sections = {"{ Line Headings }", "Due=Due date,10"};
    // Card mode is switched by the field, and LayoutViewWindow(true) applies it.
    window.FCardView = true;
    window.LayoutViewWindow(true);
    EXPECT_FALSE(window.pnlNavigator()->isHidden());
    EXPECT_FALSE(window.sbStatusLine()->isHidden());
    // A 75-space indent, then "Due date" padded to its width of 10, then a two-space separator: 8
    // + 2 + 2 = 12 characters.
    EXPECT_EQ(window.sbStatusLine()->text().toStdString(), std::string(75, ' ') + "Due date    ");
    window.FCardView = false;
    window.LayoutViewWindow(true);
    EXPECT_TRUE(window.pnlNavigator()->isHidden());
    EXPECT_TRUE(window.sbStatusLine()->isHidden());
}

// Each line reads key=title,width. The title is padded with spaces or cut to its width, and two
// spaces follow it. A line with no width, or one that is not a number, gets width 12. For example,
// "A much longer title,6" is cut to "A much" and then followed by two spaces. No lines at all
// leaves only the 75-space indent.
TEST(CardHeadingLineTest, TitlesArePaddedOrCutToTheirWidths)
{
    const std::string indent(75, ' ');
    const struct {
        TStringLines Lines;
        std::string Expected;
    } cases[] = {
        {{}, indent},
        {{"a=Deadline,8"}, indent + "Deadline  "},
        {{"a=Single"}, indent + std::string(12, ' ') + "  "},
        {{"a=A much longer title,6"}, indent + "A much  "},
        {{"a=Owner,x"}, indent + "Owner       " + "  "},
        {{"a=One,3", "b=Two,5"}, indent + "One  " + "Two    "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardHeadingLine(c.Lines), c.Expected) << (c.Lines.empty() ? "" : c.Lines[0]);
}

TEST_F(ViewWindowTest, ClosingCommitsTheNoteAndTheManualKeepsItsProject)
{
    // The project is made the manual, to check that closing its only window neither drops the
    // manual nor closes the project.
    FDocs->ManualDocument = FDoc;
    TfmMDIChild& window = Open();
    window.reNotes().setFocus();
    window.reNotes().moveCursor(QTextCursor::End);
    QTest::keyClicks(&window.reNotes(), "!");
    // Closing the subwindow frame directly, with the editor still holding the typed "!".
    FMain->ClientArea()->subWindowList()[0]->close();
    QApplication::processEvents();
    EXPECT_EQ(FDocs->ManualDocument, FDoc) << "the manual is still the manual without a window";
    EXPECT_EQ(FDocs->DocumentCount(), 1) << "the project stays open";
    // The close committed the edit to the stored note.
    TNoteCheckOut stored(*FFirst);
    EXPECT_EQ(stored.Text().PlainText().toStdString(), "The first note!");
}

} // namespace

namespace
{

// Pictures of a view window in outline and in card mode, with a note holding a table, written
// under the build folder to be looked at by eye.
// A caption wider than the note side is cut at its end to fit: selecting its item leaves the
// outline and the note their widths.
TEST_F(ViewWindowTest, ALongCaptionIsCutToFitAndLeavesThePanesTheirWidths)
{
    // Repeated, numbered phrases until the caption is at least 600 characters long.
    std::string caption;
    for (int i = 1; caption.size() < 600; ++i)
        caption += "A heading that goes on and on, part " + std::to_string(i) + "; ";
    TSubdoc* wordy = AddItem(caption, nullptr);
    TfmMDIChild& window = Open();
    // Found by object name: the splitter between outline and note, and the caption panel above the
    // note.
    auto* splitter = window.findChild<QSplitter*>("Splitter1");
    auto* panel = window.findChild<TCaptionPanel*>("wpCaptionPanel");
    ASSERT_NE(splitter, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->text(), "First");
    // The pane sizes and the window width are recorded before the long caption is selected.
    const QList<int> panes = splitter->sizes();
    const int width = window.width();

    Select(window, wordy);
    EXPECT_EQ(splitter->sizes(), panes);
    EXPECT_EQ(window.width(), width);
    // Caption keeps the whole text, while text holds only the part shown.
    EXPECT_EQ(panel->Caption().toStdString(), caption);
    const QString shown = panel->text();
    // The shown text ends in the horizontal ellipsis character U+2026.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // rfind with position 0 tests for a prefix: the shown text without its ellipsis must be the
    // start of the caption.
    EXPECT_TRUE(caption.rfind(shown.chopped(1).toStdString(), 0) == 0) << "the caption's start";
    // The cut text fits inside the panel's contents width.
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());

    // Wider, the window shows more of it; the next item shows its caption whole.
    QMdiSubWindow* frame = FMain->ClientArea()->subWindowList()[0];
    // Widening the subwindow frame by 200 pixels gives the panel more room, so the cut is redone
    // with more of the caption.
    frame->resize(frame->width() + 200, frame->height());
    QApplication::processEvents();
    EXPECT_GT(panel->text().size(), shown.size());
    Select(window, FSecond);
    // A short caption is shown whole, with no ellipsis.
    EXPECT_EQ(panel->text(), "Second");
}

TEST_F(ViewWindowTest, ScreenshotsOfAViewWindow)
{
    TWPRichText note;
    // A heading paragraph, a two-column table of three rows with cell edges at 2500 and 5000
    // twips, and a closing paragraph.
    note.LoadFromRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Quarterly figures\\par "
                     "\\trowd\\cellx2500\\cellx5000\\intbl Region\\cell\\intbl Total\\cell\\row "
                     "\\trowd\\cellx2500\\cellx5000\\intbl North\\cell\\intbl 1,250\\cell\\row "
                     "\\trowd\\cellx2500\\cellx5000\\intbl South\\cell\\intbl 980\\cell\\row "
                     "\\pard After the table.\\par}");
    FFirst->SaveWpBuffer(note);
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    TfmMDIChild& window = Open();
    QMdiSubWindow* sub = FMain->ClientArea()->subWindowList()[0];
    // Maximized so the pictures show the whole window.
    sub->showMaximized();
    window.tvOutline().expandAll();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, folder + "/view-outline.png"));
    // The same window is switched to card mode for the second picture.
    window.FCardView = true;
    window.LayoutViewWindow(true);
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, folder + "/view-card.png"));
}

} // namespace

namespace
{

TEST_F(ViewWindowTest, ClosingEveryWindowAtOnceOutsideTheEventLoopIsSafe)
{
    Open();
    // A second window of the same view, so two subwindows are open at once.
    TClassView::NewViewWindow(*FMain, *FView);
    ASSERT_EQ(FMain->ClientArea()->subWindowList().size(), 2);
    FMain->ClientArea()->closeAllSubWindows();
    QApplication::processEvents();
    // Deletions requested with deleteLater stay pending when processEvents runs outside an event
    // loop. Sending DeferredDelete runs them, so the windows are really gone before the checks.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FMain->ClientArea()->subWindowList().isEmpty());
    // The menus are updated with no view window left at all.
    EXPECT_TRUE(FMain->UpdateMenuItems());
}

} // namespace

namespace
{

TEST_F(ViewWindowTest, TheParametersGiveTheWindowItsNameAndPlace)
{
    // Each case gives a position and size, plus which of them the test checks. The all-zero case
    // checks only that the window sits at the origin. The case with a negative Top checks only the
    // size.
    const struct {
        int Top, Left, Width, Height;
        bool Placed, Sized;
    } cases[] = {
        {10, 20, 420, 360, true, true},
        {0, 0, 0, 0, true, false},
        {-1, 5, 420, 360, false, true},
    };
    for (const auto& c : cases) {
        TCreationParameters parameters;
        parameters.LoadFromView(*FView);
        parameters.WindowName = "cfNamed";
        parameters.Top = c.Top;
        parameters.Left = c.Left;
        parameters.Width = c.Width;
        parameters.Height = c.Height;
        std::vector<TSubdoc*> items;
        FView->CollectItems(items);
        // Creates the window through the main window directly from the items and the parameters,
        // and SubWindowOf finds its frame in the client area.
        TViewWindowPort* port = FMain->CreateViewWindow(items, parameters);
        ASSERT_NE(port, nullptr);
        QMdiSubWindow* window = FMain->SubWindowOf(port);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(port->WindowName(), "cfNamed");
        if (c.Placed) {
            EXPECT_EQ(window->pos(), QPoint(c.Left, c.Top));
        }
        if (c.Sized) {
            EXPECT_EQ(window->size(), QSize(c.Width, c.Height));
        }
        // The minimum height holds in every case, including the one asking for zero height.
        EXPECT_GE(window->height(), FMDIChild::kMinimumHeight);
        // Each case's window is closed, with events processed, before the next case opens its own.
        window->close();
        QApplication::processEvents();
    }
}

} // namespace
