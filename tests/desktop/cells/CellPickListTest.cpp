// The cell name pick list: its values from the project's drop lists, the entry chosen first, and
// in a view window the keys and clicks that open it, accepting, cancelling and the window or the
// item going while it is open.

#include "cells/CellPickList.h"

#include "CardWindowFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <filesystem>

namespace
{

// Values are looked up in the "{ drop lists }" section only: the Defaults line and a missing
// section give nothing. Names are matched without regard to case, and the first matching line wins
// over the later "STATUS=Later". Quoted values may hold commas. An empty value, an unknown name or
// an empty name gives an empty list.
TEST(CellPickListValuesTest, ValuesComeFromTheDropListsSection)
{
    const TStringLines mappings = {"{ Defaults }",   "STATUS=Open",        "",
                                   "{ drop lists }", "STATUS=Open,Closed", "OWNER=\"Ann Lee\",\"Bo, Jr.\",Cy",
                                   "EMPTY=",         "STATUS=Later"};
    const struct {
        const char* Name;
        QStringList Values;
    } cases[] = {
        {"Status", {"Open", "Closed"}},
        {"STATUS", {"Open", "Closed"}},
        {"owner", {"Ann Lee", "Bo, Jr.", "Cy"}},
        {"Empty", {}},
        {"Due", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DropListValues(mappings, c.Name), c.Values);
    }
    EXPECT_TRUE(DropListValues({"STATUS=Open"}, "Status").isEmpty()) << "no section";
}

// The typed key wins when an entry starts with it, compared without regard to case: 'c' picks
// "Closed" at 2, the first such entry, not "closing" at 3. With no such key, the entry equal to
// the cell's text is chosen ("closed" gives 2); with neither, the first entry (0). An empty list
// gives -1.
TEST(CellPickListValuesTest, TheFirstChoiceFollowsTheCellTextAndTheKey)
{
    const QStringList values = {"Open", "", "Closed", "closing", "Waiting"};
    const struct {
        const char* Name;
        QString Text;
        int Key;
        int Choice;
    } cases[] = {
        {"the cell's text", "closed", 0, 2},
        {"the key wins", "Open", 'W', 4},
        {"the first entry of the key", "", 'c', 2},
        {"a key no entry starts with", "Waiting", 'x', 4},
        {"neither", "Unknown", 0, 0},
        {"an empty entry matches no key", "Unknown", ' ', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(InitialPickListChoice(values, c.Text, c.Key), c.Choice);
    }
    EXPECT_EQ(InitialPickListChoice({}, "x", 'x'), -1);
}

// --- in a view window ---------------------------------------------------------------------------

class PickListTest : public CardWindowTest
{
protected:
    // Every view test reads STATUS's three values from this section; its header differs in case
    // from the one in the values test.
    PickListTest() { FDoc->ViewSet().Mappings = {"{ Drop Lists }", "STATUS=Open,Closed,Waiting"}; }
    // The caret is placed only after focus is on the notes editor, which is where Key sends its
    // key presses.
    TfmMDIChild& OpenOn(TSubdoc* item, const std::string& cell)
    {
        TfmMDIChild& window = Open();
        Select(window, item);
        FMain->activateWindow();
        window.reNotes().setFocus();
        if (!cell.empty())
            CaretToCell(window, cell);
        return window;
    }
    // Takes the last visible pick list among the window's children, or null when none is shown, so
    // a closed list that is not yet deleted counts as gone.
    static TfmDropDown* PickList(TfmMDIChild& window)
    {
        TfmDropDown* found = nullptr;
        for (TfmDropDown* form : window.findChildren<TfmDropDown*>())
            if (form->isVisible())
                found = form;
        return found;
    }
    static void Key(TfmMDIChild& window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(&window.reNotes(), key, mods);
        // Events are processed after each key so that the list has opened or closed before the
        // test looks.
        QApplication::processEvents();
    }
};

TEST_F(PickListTest, CtrlLOpensTheListInANamedCellWithValuesOnly)
{
    const struct {
        const char* Name;
        TSubdoc* Item;
        std::string Cell;
        bool Opens;
    } cases[] = {
        {"named cell with a list", FFirst, "Status", true},
        {"named cell without a list", FFirst, "Due", false},
        {"unnamed cell", FFirst, "", false},
        {"outside a cell", FSecond, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfmMDIChild& window = OpenOn(c.Item, c.Cell);
        // For the unnamed case, the caret is moved to the start of a table cell paragraph that has
        // no name, then synced into the editor.
        if (std::string(c.Name) == "unnamed cell") {
            TWPRichText& text = window.reNotes().RichText();
            for (int p = 0; p < text.ParagraphCount(); ++p)
                if (text.IsTableCell(p) && text.CellName(p).isEmpty())
                    text.SetCPPosition(text.ParagraphStart(p));
            window.reNotes().SyncCaret();
        }
        // The shown text before the key, to prove that Ctrl+L types nothing into the note.
        const std::string before = Shown(window);
        Key(window, Qt::Key_L, Qt::ControlModifier);
        TfmDropDown* list = PickList(window);
        EXPECT_EQ(list != nullptr, c.Opens);
        EXPECT_EQ(Shown(window), before) << "Ctrl+L types nothing";
        if (list) {
            EXPECT_EQ(list->windowTitle().toStdString(), "Cell Name: STATUS");
            ASSERT_EQ(list->ComboBox1()->count(), 3);
            EXPECT_EQ(list->ComboBox1()->currentText().toStdString(), "Open") << "the cell's own text";
            list->close();
        }
        // Each case closes its windows, so the next OpenOn starts from a fresh view window.
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

TEST_F(PickListTest, ATypedKeyChoosesAndEnterOrEscapeCloses)
{
    const struct {
        const char* Name;
        Qt::Key Close;
        std::string Cell;
        bool Modified;
    } cases[] = {
        {"Enter writes the choice", Qt::Key_Return, "Closed", true},
        {"Tab writes the choice", Qt::Key_Tab, "Closed", true},
        {"Escape keeps the text", Qt::Key_Escape, "Open", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cell and the modified flag are reset on each pass, since an accepted case leaves
        // "Closed" stored.
        StoreCells(*FFirst, "The first note", {{"Status", "Open"}});
        FFirst->TextModified = false;
        TfmMDIChild& window = OpenOn(FFirst, "Status");
        // Shift+C opens the list and chooses "Closed", the first value starting with 'c', without
        // typing the letter into the cell.
        Key(window, Qt::Key_C, Qt::ShiftModifier);
        TfmDropDown* list = PickList(window);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ComboBox1()->currentText().toStdString(), "Closed");
        EXPECT_EQ(EditorCell(window, "Status"), "Open") << "the key opened the list and typed nothing";
        QTest::keyClick(list->ComboBox1(), c.Close);
        QApplication::processEvents();
        EXPECT_EQ(PickList(window), nullptr);
        EXPECT_EQ(EditorCell(window, "Status"), c.Cell);
        EXPECT_EQ(FFirst->TextModified, c.Modified);
        EXPECT_EQ(StoredCell(*FFirst, "Status"), c.Cell) << "an accepted choice is committed at once";
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

TEST_F(PickListTest, AClickElsewhereAcceptsOnlyAChoiceThePersonMade)
{
    TfmMDIChild& window = OpenOn(FFirst, "Status");
    Key(window, Qt::Key_W, Qt::ShiftModifier);
    TfmDropDown* list = PickList(window);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ComboBox1()->currentText().toStdString(), "Waiting");
    // Losing activation with only the opening key's choice cancels, so "Waiting" is never written.
    list->FormDeactivate();
    EXPECT_EQ(list->ModalResult(), TfmDropDown::kCancel);
    QApplication::processEvents();
    EXPECT_EQ(EditorCell(window, "Status"), "Open");
    EXPECT_FALSE(FFirst->TextModified);

    Key(window, Qt::Key_L, Qt::ControlModifier);
    list = PickList(window);
    ASSERT_NE(list, nullptr);
    // Down moves to the next entry after "Open"; afterwards the list is gone and "Closed" is in
    // the cell.
    QTest::keyClick(list->ComboBox1(), Qt::Key_Down); // the person's choice: the next entry
    QApplication::processEvents();
    EXPECT_EQ(PickList(window), nullptr);
    EXPECT_EQ(EditorCell(window, "Status"), "Closed");
}

TEST_F(PickListTest, TheListLeavesTheNoteAloneOnceItsItemIsNoLongerShown)
{
    TfmMDIChild& window = OpenOn(FFirst, "Status");
    Key(window, Qt::Key_L, Qt::ControlModifier);
    QPointer<TfmDropDown> list = PickList(window);
    ASSERT_TRUE(list);
    // The fourth item's stored note, to compare after the selection has left it and returned.
    const std::string fourth = StoredBytes(*FFourth);
    Select(window, FFourth);
    // Deleted objects are flushed so that the guarded pointer turns null if the list was deleted
    // later.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list) << "the list went when the selection left its item";
    // The editor now holds the fourth item's note.
    EXPECT_EQ(EditorCell(window, "Status"), "Closed");
    Select(window, FFirst);
    EXPECT_EQ(StoredBytes(*FFourth), fourth);
    EXPECT_FALSE(FFourth->TextModified);
}

TEST_F(PickListTest, TheListGoesWithItsWindow)
{
    TfmMDIChild& window = OpenOn(FFirst, "Status");
    Key(window, Qt::Key_L, Qt::ControlModifier);
    QPointer<TfmDropDown> list = PickList(window);
    ASSERT_TRUE(list);
    FMain->ClientArea()->closeAllSubWindows();
    QApplication::processEvents();
    // Both processing passes run so that a list deleted with its window has gone before the
    // guarded pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list);
    // Closing the window writes nothing into the item: its stored cell keeps "Open".
    EXPECT_EQ(StoredCell(*FFirst, "Status"), "Open");
}

TEST_F(PickListTest, ClicksIntoCellsOpenTheList)
{
    // Both cells empty, so a list opened here starts at its first entry.
    StoreCells(*FThird, "The third note", {{"Status", ""}, {"Due", ""}});
    TfmMDIChild& window = OpenOn(FThird, "");
    // Clicks at the centre of the caret rectangle for the start of the named cell's paragraph, in
    // the editor viewport's coordinates.
    const auto clickAt = [&](const std::string& cell, bool twice) {
        TWPRichText& text = window.reNotes().RichText();
        QTextCursor at(&text.Document());
        at.setPosition(text.ParagraphStart(CellParagraph(text, cell)));
        const QPoint point = window.reNotes().cursorRect(at).center();
        QWidget* viewport = window.reNotes().viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
        if (twice) { // as the window system sends it: the second press comes as the double click
            QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, point);
        }
        QApplication::processEvents();
    };
    clickAt("Due", false);
    EXPECT_EQ(PickList(window), nullptr) << "a cell without a list";
    clickAt("Status", false);
    TfmDropDown* list = PickList(window);
    ASSERT_NE(list, nullptr) << "a click into an empty cell with a list";
    EXPECT_EQ(list->ComboBox1()->currentText().toStdString(), "Open") << "the first entry";
    list->close();
    QApplication::processEvents();

    // The fourth note's cell holds "Waiting", so the double-clicked list opens on that value
    // rather than the first.
    StoreCells(*FFourth, "The fourth note", {{"Status", "Waiting"}});
    Select(window, FFourth);
    clickAt("Status", true);
    list = PickList(window);
    ASSERT_NE(list, nullptr) << "a double click";
    EXPECT_EQ(list->ComboBox1()->currentText().toStdString(), "Waiting");
}

TEST_F(PickListTest, AReadOnlyNoteOpensNoList)
{
    // With the item read-only, Ctrl+L in a cell that has values opens nothing.
    FFirst->ReadOnly = true;
    TfmMDIChild& window = OpenOn(FFirst, "Status");
    Key(window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(PickList(window), nullptr);
}

// A picture of the open pick list, written under the build folder to be looked at by eye.
TEST_F(PickListTest, ScreenshotOfTheOpenPickList)
{
    // The folder is made under the build folder; create_directories is no error when it already
    // exists.
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    TfmMDIChild& window = OpenOn(FFirst, "Status");
    FMain->ClientArea()->subWindowList()[0]->showMaximized();
    // With a window manager, activation comes from it: the pick list must not open before the
    // main window's own activation arrives, or that would take the list's away and cancel it.
    (void)QTest::qWaitForWindowActive(FMain.get());
    CaretToCell(window, "Status");
    Key(window, Qt::Key_L, Qt::ControlModifier);
    QPointer<TfmDropDown> list = PickList(window);
    ASSERT_TRUE(list);
    (void)QTest::qWaitForWindowExposed(list.data());
    QApplication::processEvents();
    ASSERT_TRUE(list);
    // The list is a window of its own: the screen shows it with its frame where the platform has
    // a screen to grab; otherwise it is drawn onto the main window's picture where it stands.
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    // On the offscreen platform, or when the screen grab fails, the picture is composed: the main
    // window's own grab with the list's grab drawn where its frame stands, mapped from global
    // coordinates.
    if (picture.isNull() || QGuiApplication::platformName() == "offscreen") {
        picture = FMain->grab();
        QPainter painter(&picture);
        painter.drawPixmap(FMain->mapFromGlobal(list->frameGeometry().topLeft()), list->grab());
    }
    // The picture must be of a usable size and not all one colour; both windows must also have no
    // control cut off or outside.
    EXPECT_TRUE(SavePicture(picture, folder + "/cell-pick-list.png"));
    EXPECT_TRUE(LooksWhole(*FMain));
    EXPECT_TRUE(LooksWhole(*list));
}

} // namespace
