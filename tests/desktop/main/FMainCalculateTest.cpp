// The main window's Run Table Computations over real view windows of a project whose notes hold
// named cells: the active window's note and the other windows show the computed values.

#include "viewwindow/FMDIChild.h"
#include "main/FMain.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "WPRichText.h"
#include "cells/UWqCells.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextCursor>
#include <QTextTable>

namespace
{

class MainWindowCalculateTest : public TMainWindowFixture
{
protected:
    // RATE 2 and FEE 1.50 in Rates feed COST in Costs; once RATE is typed as 4, COST is 4*3+1.50 =
    // 13.50 and OWN is 13.50*2, shown as 27.000 under its ";0.000" suffix.
    MainWindowCalculateTest()
    {
        OpenMainWindow({.Size = {1100, 760}});
        FDoc = NewProject("Plan");
        FView = AddView(*FDoc, "Sheets");
        FRates = AddItem("Rates", {{"RATE", "", "2"}, {"FEE", "", "1.50"}});
        FCosts = AddItem("Costs", {{"COST", "RATES.RATE*3+RATES.FEE", ""}, {"OWN", "COST*2;0.000", ""}});
        FDoc->ProjectManager().SetModified(false);
    }
    ~MainWindowCalculateTest() override { CloseMainWindow(); }

    struct TCell {
        std::string Name, Command, Text;
    };
    // A root item whose note is a line and a one-row table of the cells.
    TSubdoc* AddItem(const std::string& caption, const std::vector<TCell>& cells)
    {
        TSubdoc* item = FView->Items.AddItemUnder(nullptr, caption);
        FView->RenumberTree();
        TWPRichText note;
        note.InsertText(QString::fromStdString(caption));
        note.InsertParagraphBreak();
        // One row with a column per cell; each cell's first block receives its text, and the
        // cell's name and command are set by that block's number.
        note.InsertTable(1, static_cast<int>(cells.size()));
        QTextTable* table = note.Cursor().currentTable();
        for (size_t c = 0; c < cells.size(); ++c) {
            QTextCursor cell = table->cellAt(0, static_cast<int>(c)).firstCursorPosition();
            cell.insertText(QString::fromStdString(cells[c].Text));
            note.SetCellName(cell.block().blockNumber(), QString::fromStdString(cells[c].Name));
            note.SetCellCommand(cell.block().blockNumber(), QString::fromStdString(cells[c].Command));
        }
        item->SaveWpBuffer(note);
        return item;
    }
    // Opens a new window on the view and selects the item's node, so the window's note editor
    // shows that item.
    TfmMDIChild& Open(TSubdoc* selected)
    {
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, *FView);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        auto& window = *dynamic_cast<TfmMDIChild*>(port);
        window.tvOutline().Select(UtlTV::FindNodeByData(window.tvOutline(), selected->Handle()));
        QApplication::processEvents();
        return window;
    }
    void Activate(TfmMDIChild& window)
    {
        FMain->ClientArea()->setActiveSubWindow(FMain->SubWindowOf(&window));
        QApplication::processEvents();
    }
    // Returns -1 when no table cell has that name, which Cell turns into "<no cell>".
    static int CellParagraph(const TWPRichText& text, const std::string& name)
    {
        for (int p = 0; p < text.ParagraphCount(); ++p)
            if (text.IsTableCell(p) && text.CellName(p).toStdString() == name)
                return p;
        return -1;
    }
    static std::string Cell(const TWPRichText& text, const std::string& name)
    {
        const int p = CellParagraph(text, name);
        return p < 0 ? "<no cell>" : text.ParagraphText(p).toStdString();
    }
    // Reads the item's stored note through a checkout instead of any open editor, showing what was
    // committed.
    static std::string Stored(TSubdoc& item, const std::string& name)
    {
        TNoteCheckOut note(item);
        return Cell(note.Text(), name);
    }

    TWqCellSet FCells{&FLog};
    TSeamGuard<TWqCellSet> FCellsGuard{&FCells, InstallWqCellSet};
    TComDoc* FDoc = nullptr;
    TView* FView = nullptr;
    TSubdoc* FRates = nullptr;
    TSubdoc* FCosts = nullptr;
};

TEST_F(MainWindowCalculateTest, TheActiveNoteAndTheOtherWindowsShowTheComputedValues)
{
    TfmMDIChild& costs = Open(FCosts);
    TfmMDIChild& rates = Open(FRates);
    Activate(rates);
    ASSERT_EQ(FMain->ActiveViewWindow(), &rates);

    // A rate typed into the active window's note, not yet committed.
    TWPRichText& editor = rates.reNotes().RichText();
    // Changes only the editor, so the item is marked modified but its stored note still holds 2.
    editor.ReplaceParagraphText(CellParagraph(editor, "RATE"), "4");
    QApplication::processEvents();
    EXPECT_TRUE(FRates->TextModified);

    FMain->Action("sbCalculate")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Stored(*FRates, "RATE"), "4") << "the typed rate was committed";
    EXPECT_EQ(Stored(*FCosts, "COST"), "13.50");
    EXPECT_EQ(Stored(*FCosts, "OWN"), "27.000");
    EXPECT_EQ(Cell(costs.reNotes().RichText(), "COST"), "13.50") << "the other window shows its item again";
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    // The cursor is changed once for the computation and then set back.
    EXPECT_EQ(FGateway.CursorChanges, (std::vector<bool>{true, false}));

    // From the costs window: its own note takes the values.
    Activate(costs);
    TWPRichText& costsEditor = costs.reNotes().RichText();
    // Text typed over a computed cell in the active note is replaced by the computed value.
    costsEditor.ReplaceParagraphText(CellParagraph(costsEditor, "OWN"), "typed over");
    FMain->Action("sbCalculate")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Cell(costsEditor, "OWN"), "27.000");
    EXPECT_EQ(Stored(*FCosts, "OWN"), "27.000");
    // The cell set logged nothing during either run.
    EXPECT_EQ(FLog.Count(), 0);
}

TEST_F(MainWindowCalculateTest, WithoutASelectedItemNothingIsComputed)
{
    TfmMDIChild& rates = Open(FRates);
    Activate(rates);
    // Selecting node 0 leaves no item selected, so the action does nothing: the cursor is not
    // changed, Costs is never scanned, and COST stays empty.
    rates.tvOutline().Select(0);
    QApplication::processEvents();
    FMain->Action("sbCalculate")->trigger();
    EXPECT_TRUE(FGateway.CursorChanges.empty());
    EXPECT_FALSE(FCosts->IsScanned());
    EXPECT_EQ(Stored(*FCosts, "COST"), "");
}

} // namespace
