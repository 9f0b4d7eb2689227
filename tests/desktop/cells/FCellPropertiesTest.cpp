// The cell inspector: what it shows of the cell at the caret of a view window (a table of states
// before and after a calculation), its one instance that the view window's hidden "Cell
// &Properties" entry opens and its caret refills, and a value it cannot show.

#include "cells/FCellProperties.h"

#include "CardWindowFixture.h"
#include "CellNotes.h"
#include "noteeditor/EditorPanels.h"
#include "UVersion.h"
#include "WPFormat.h"
#include "WPRichText.h"
#include "cells/WqFormula.h"
#include "outline/FontSelection.h"
#include "outline/ViewSet.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{

using TLines = std::vector<std::string>;

// Reads every row's text in order, so a whole page compares against one vector in a single
// EXPECT_EQ; an empty list gives an empty vector, which is what the {} columns of the cases
// expect.
TLines Lines(const QListWidget* list)
{
    TLines lines;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// Every test starts from the same First note, stored in the constructor before any window is
// opened, so each inspection reads that note as stored.
class CellPropertiesTest : public CardWindowTest
{
protected:
    CellPropertiesTest()
    {
        InstallCells();
        // First's note: a line, a table of two rows and a line after it.
        TWPRichText note;
        // Each string reads as name|formula|value: "RATE||2" is a value cell named RATE holding 2,
        // "COST|RATE*3|" a named formula, "|1+1|" an unnamed one. LOOP feeds itself and AA and BB
        // feed each other. The table is four columns by two rows, which is the "within (4, 2)" of
        // the Location lines.
        BuildCellNote(note, {{{"RATE||2", "COST|RATE*3|", "LOOP|LOOP+RATE|", "|1+1|"},
                              {"AA|BB+1|", "BB|AA+1|", "", ""}}});
        FFirst->SaveWpBuffer(note);
    }
    // Only one inspector exists per document set, so deleting what CellPropertiesOf returns keeps
    // it from outliving the fixture; when none was opened it returns nullptr and the delete does
    // nothing.
    ~CellPropertiesTest() override { delete CellPropertiesOf(FDocs.get()); }

    // The view's items scanned and calculated from their stored notes.
    void Calculate()
    {
        TItemList all;
        FView->CollectItems(all.Items);
        // Verify has to pass before RecalculateAll, because the cells it scans are the ones the
        // recalculation then works on.
        ASSERT_TRUE(FCells.Verify(all, nullptr));
        std::vector<TWqCell*> calculated;
        // The list of recalculated cells is not read here; the states the tests check are read
        // back through the inspector.
        TWqFormula::RecalculateAll(all.Items, calculated);
    }
    // The caret into the named cell (the first unnamed one for ""), or into the first paragraph for
    // "<text>"; then the window's "Cell &Properties".
    TfmCellProperties* Inspect(TfmMDIChild& window, const std::string& cell)
    {
        // "<text>" puts the caret at position 0, the paragraph above the table, and SyncCaret
        // makes the window take the move before the events run.
        if (cell == "<text>") {
            window.reNotes().RichText().SetCPPosition(0);
            window.reNotes().SyncCaret();
        } else {
            CaretToCell(window, cell);
        }
        // Lets the caret's queued updates run first, so the entry acts on the cell the caret is
        // now in.
        QApplication::processEvents();
        // The entry is hidden (OneInspectorAlwaysOnTopThatTheCaretRefills checks this) but still
        // fires when triggered.
        window.ItemAction("CellProperties1")->trigger();
        return CellPropertiesOf(FDocs.get());
    }
};

// One row per state the inspector tells apart, on both pages that say it.
TEST_F(CellPropertiesTest, ShowCellStates)
{
    // One row of the table below: whether the cells must already be calculated, where the caret
    // goes, and the expected text of the name box and of four pages.
    struct Case {
        const char* Label;
        bool Calculated;
        const char* Caret;
        const char* Name;
        TLines Properties;
        TLines Errors;
        TLines Dependents;
        TLines Dependencies;
    };
    // For AA and BB, which only feed each other, this line follows a blank one on both link pages.
    const std::string notFully = "This cell has not been fully evaluated.";
    // The order matters: the calculation runs once, at the first case marked true, and is never
    // undone, so the two unscanned cases must come first. The last case follows AA to check that
    // leaving the table drops that cell's links.
    const Case cases[] = {
        {"outside a table before a scan", false, "<text>", "<Not in Table>", {"<Not in Table>"}, {}, {}, {}},
        {"a cell of an item never scanned",
         false,
         "COST",
         "<Waiting for Cell Calculations>",
         {"<Waiting for Cell Calculations>"},
         {},
         {},
         {}},
        {"outside a table of a scanned item",
         true,
         "<text>",
         "<Not in Table>",
         {"Cell Unavailable.", "<Not in Table>"},
         {},
         {},
         {}},
        {"a value cell without a formula",
         true,
         "RATE",
         "RATE",
         {"Name....: RATE", "Formula.: ", "Value...: 2", "Decimals: 0", "Location: (0, 0, 0) within (4, 2)",
          "", "RATE is not a calculated cell."},
         {"RATE is not a calculated cell."},
         {"(1, 0, 0) COST under First", "(2, 0, 0) LOOP under First"},
         {}},
        {"a computed cell",
         true,
         "COST",
         "COST",
         {"Name....: COST", "Formula.: RATE*3", "Value...: 6", "Decimals: 0",
          "Location: (1, 0, 0) within (4, 2)", "", "COST has no reported errors."},
         {"Expression as calculated:", "2*3", "", "COST has no reported errors."},
         {},
         {"(0, 0, 0) RATE under First"}},
        {"a circular cell",
         true,
         "LOOP",
         "LOOP",
         {"Name....: LOOP", "Formula.: LOOP+RATE", "Value...: 0", "Decimals: 0",
          "Location: (2, 0, 0) within (4, 2)", "", "LOOP is reporting errors."},
         {"LOOP is reporting errors.", "", "This cell references itself in a circular calculation!"},
         {"(2, 0, 0) LOOP under First"},
         {"(2, 0, 0) LOOP under First", "(0, 0, 0) RATE under First"}},
        {"an unnamed constant formula",
         true,
         "",
         "<Unnamed Cell>",
         {"Name....: <Unnamed Cell>", "Formula.: 1+1", "Value...: 2", "Decimals: 0",
          "Location: (3, 0, 0) within (4, 2)", "", "<Unnamed Cell> has no reported errors."},
         {"Expression as calculated:", "1+1", "", "<Unnamed Cell> has no reported errors."},
         {},
         {}},
        {"a formula nothing feeds",
         true,
         "AA",
         "AA",
         {"Name....: AA", "Formula.: BB+1", "Value...: 0", "Decimals: 0", "Location: (0, 1, 0) within (4, 2)",
          "", "AA has not been evaluated."},
         {"AA has not been evaluated."},
         {"(1, 1, 0) BB under First", "", notFully},
         {"(1, 1, 0) BB under First", "", notFully}},
        {"outside a table after a cell: no links of that cell left",
         true,
         "<text>",
         "<Not in Table>",
         {"Cell Unavailable.", "<Not in Table>"},
         {},
         {},
         {}},
    };
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    bool calculated = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // Calculates lazily and only once, so cases before the first true one see the note as it
        // was stored.
        if (c.Calculated && !calculated) {
            Calculate();
            calculated = true;
        }
        // Each case goes through the entry again; the same instance is refilled, not replaced.
        TfmCellProperties* inspector = Inspect(window, c.Caret);
        ASSERT_NE(inspector, nullptr);
        EXPECT_EQ(inspector->edCellName()->text().toStdString(), c.Name);
        EXPECT_EQ(Lines(inspector->lbProperties()), c.Properties);
        EXPECT_EQ(Lines(inspector->lbErrors()), c.Errors);
        EXPECT_EQ(Lines(inspector->lbDependents()), c.Dependents);
        EXPECT_EQ(Lines(inspector->lbDependencies()), c.Dependencies);
        // The Attributes page is never empty, whatever the state; its contents are checked in
        // TheAttributesPageNamesTheFontsTheTextIsShownIn.
        EXPECT_FALSE(Lines(inspector->lbAttributes()).empty());
        EXPECT_EQ(inspector->Item(), FFirst);
        EXPECT_EQ(inspector->Editor(), &window.reNotes());
        // The window's cell boxes name the cell at the caret.
        auto* boxes = window.findChild<TFormulaPanel*>();
        ASSERT_NE(boxes, nullptr);
        const TWPRichText& text = window.reNotes().RichText();
        // For "<text>" this compares against whatever CellName gives for a paragraph outside the
        // table, so the boxes and the note have to agree there too.
        EXPECT_EQ(boxes->NameEdit()->currentText(), text.CellName(text.CurrentParagraph()));
    }
}

// Values the inspector cannot show: NaN, infinity and the largest long double each give "No
// Value". Showing them must not rewrite the cell.
TEST_F(CellPropertiesTest, AValueItCannotShowIsNoValueAndTheCellStaysAsItWas)
{
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    Calculate();
    TWqCell* rate = TCellProject::Cell(*FFirst, "RATE");
    ASSERT_NE(rate, nullptr);
    for (const long double value :
         {std::numeric_limits<long double>::quiet_NaN(), std::numeric_limits<long double>::infinity(),
          std::numeric_limits<long double>::max()}) {
        // Set straight on the calculated cell, without recalculating, so only the showing of the
        // value is exercised.
        rate->Value = value;
        // A Decimals of 3 checks that the decimals line is still filled from the cell when the
        // value line is not.
        rate->Decimals = 3;
        TfmCellProperties* inspector = Inspect(window, "RATE");
        const TLines properties = Lines(inspector->lbProperties());
        ASSERT_GE(properties.size(), 4u);
        EXPECT_EQ(properties[2], "Value...: No Value");
        EXPECT_EQ(properties[3], "Decimals: 3");
        // NaN never compares equal to itself, so it is checked with isnan; the other two must come
        // back unchanged.
        EXPECT_TRUE(std::isnan(value) ? std::isnan(rate->Value) : rate->Value == value);
        EXPECT_EQ(rate->Decimals, 3);
    }
    // A finite negative fraction is written plainly: -1.25L gives "-1.25".
    EXPECT_EQ(CellValueText(-1.25L), "-1.25");
}

TEST_F(CellPropertiesTest, OneInspectorAlwaysOnTopThatTheCaretRefills)
{
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    Calculate();
    // Nothing exists before the entry is used; the inspector is made on demand.
    EXPECT_EQ(CellPropertiesOf(FDocs.get()), nullptr);
    QAction* entry = window.ItemAction("CellProperties1");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isVisible());
    EXPECT_EQ(entry->text(), "Cell &Properties");

    TfmCellProperties* inspector = Inspect(window, "RATE");
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_FALSE(inspector->isModal());
    EXPECT_TRUE(inspector->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(inspector->windowTitle(), "Cell Properties");
    EXPECT_EQ(inspector->Pages()->currentIndex(), TfmCellProperties::pgProperties);
    // A second use of the entry returns the same pointer, now filled for COST.
    EXPECT_EQ(Inspect(window, "COST"), inspector) << "one inspector, filled again";
    EXPECT_EQ(inspector->edCellName()->text(), "COST");

    // The caret moving to other cells refills it.
    for (const char* name : {"RATE", "LOOP", "COST"}) {
        SCOPED_TRACE(name);
        CaretToCell(window, name);
        QApplication::processEvents();
        EXPECT_EQ(inspector->edCellName()->text().toStdString(), name);
    }

    // Closed, it is forgotten and freed; the entry makes a fresh one.
    QPointer<TfmCellProperties> closed(inspector);
    inspector->close();
    // The document set lets go of the inspector at close, before the deferred delete has run.
    EXPECT_EQ(CellPropertiesOf(FDocs.get()), nullptr);
    // Runs the pending deleteLater events so the freeing can be observed now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    CaretToCell(window, "RATE"); // with none shown the caret makes none
    QApplication::processEvents();
    EXPECT_EQ(CellPropertiesOf(FDocs.get()), nullptr);
    TfmCellProperties* fresh = Inspect(window, "COST");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->edCellName()->text(), "COST");
}

// The Attributes page names the fonts the text is shown in: a font of the text's own, and the
// project's note font where the text or the writing attributes give none.
TEST_F(CellPropertiesTest, TheAttributesPageNamesTheFontsTheTextIsShownIn)
{
    // The project's note font, serif at 13, is what shows wherever a paragraph has no font of its
    // own.
    TFontSelection::SetFont(FDoc->ViewSet().Font0, "DejaVu Serif", "Regular", "13");
    TWPRichText note;
    BuildCellNote(note, {{{"RATE||2", "COST|RATE*3|"}}});
    // Only the RATE paragraph gets a font of its own, a monospace face at 9 points; COST keeps
    // none.
    for (int p = 0; p < note.ParagraphCount(); ++p)
        if (note.CellName(p) == "RATE") {
            // Takes paragraph number p to be the document's block number p, and selects that whole
            // block so the format covers the cell's text.
            QTextCursor cell(note.Document().findBlockByNumber(p));
            cell.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat own;
            WPFormat::SetFontFamily(own, "DejaVu Sans Mono");
            own.setFontPointSize(9);
            cell.mergeCharFormat(own);
        }
    FFirst->SaveWpBuffer(note);
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    Calculate();
    TfmCellProperties* inspector = Inspect(window, "RATE");
    ASSERT_NE(inspector, nullptr);
    const TLines lines = Lines(inspector->lbAttributes());
    // Returns the part of the line after the label; rfind(label, 0) == 0 is a prefix test. A
    // missing label gives "<no line>", so the failure message says what went wrong.
    const auto value = [&lines](const std::string& label) {
        for (const std::string& line : lines)
            if (line.rfind(label, 0) == 0)
                return line.substr(label.size());
        return std::string("<no line>");
    };
    // The paragraph and caret attributes report the cell's own font and size.
    EXPECT_EQ(value("ActivePar FontNo: "), "DejaVu Sans Mono");
    EXPECT_EQ(value("CPAttr^ FontNr: "), "DejaVu Sans Mono");
    EXPECT_EQ(value("ActivePar AttrSz: "), "9");
    EXPECT_EQ(value("CP Attr^ AttrSz: "), "9");
    // The writing attributes (CurrAttr) carry no font, so they report the project's note font:
    // DejaVu Serif, 13.
    EXPECT_EQ(value("CurrAttr FontNr: "), "DejaVu Serif");
    EXPECT_EQ(value("CurrAttr AttrSz: "), "13");
}

TEST_F(CellPropertiesTest, TheAttributesPageOnlyWithTheDebugFlag)
{
    // IsDebug alone decides whether the Attributes tab is shown.
    TVersionInformation version;
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        version.IsDebug = debug;
        // FDocs points at this local object; it is cleared after the loop so that nothing keeps
        // pointing at it once the test ends.
        FDocs->VersionInformation = &version;
        // Opened straight from the document set, without a view window or a caret.
        TfmCellProperties* inspector = ShowCellProperties(*FDocs);
        EXPECT_EQ(inspector->Pages()->isTabVisible(TfmCellProperties::pgAttributes), debug);
        EXPECT_EQ(inspector->Pages()->currentIndex(), TfmCellProperties::pgProperties);
        // All five captions are read, the hidden Attributes one included, to show that hiding a
        // tab does not remove it.
        const QStringList pages = {inspector->Pages()->tabText(0), inspector->Pages()->tabText(1),
                                   inspector->Pages()->tabText(2), inspector->Pages()->tabText(3),
                                   inspector->Pages()->tabText(4)};
        EXPECT_EQ(pages, (QStringList{"Properties", "Attributes", "Errors", "Dependents", "Dependencies"}));
        // Deleting the inspector directly also makes the document set forget it, and that leaves
        // the second pass to create a new one.
        delete inspector;
        EXPECT_EQ(CellPropertiesOf(FDocs.get()), nullptr);
    }
    FDocs->VersionInformation = nullptr;
}

// Pictures of the inspector on a computed cell and on a circular one, written under the build
// folder to be looked at (run once more with QT_SCALE_FACTOR=2 for the doubled ones).
TEST_F(CellPropertiesTest, ScreenshotsOfTheInspector)
{
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    Calculate();
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // Each entry gives a cell, the page to show and the file stem: a computed cell on Properties
    // and the circular one on Errors.
    for (const auto& [cell, page, file] : {std::tuple{"COST", TfmCellProperties::pgProperties, "properties"},
                                           std::tuple{"LOOP", TfmCellProperties::pgErrors, "errors"}}) {
        TfmCellProperties* inspector = Inspect(window, cell);
        ASSERT_NE(inspector, nullptr);
        inspector->Pages()->setCurrentIndex(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
        ASSERT_EQ(inspector->edCellName()->text(), cell);
        QApplication::processEvents();
        // A rounded device pixel ratio, giving "-x1" normally and "-x2" under QT_SCALE_FACTOR=2.
        const int scale = qRound(inspector->devicePixelRatioF());
        EXPECT_TRUE(SavePicture(*inspector,
                                folder + "/cell-properties-" + file + "-x" + std::to_string(scale) + ".png"));
    }
}

} // namespace
