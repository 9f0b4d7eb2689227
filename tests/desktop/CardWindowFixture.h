#pragma once
// A view window over a real project for the tests of card mode, the view's actions, the cell boxes
// and the pick list: a view "Tasks" with the items First, Second (with the child Third) and
// Fourth, whose notes hold a line of text and a one-row table of named cells; a second view
// "Done"; a fixed clock, a scripted gateway and a recording Run Table Computations.

#include "viewwindow/FMDIChild.h"
#include "main/FMain.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "FixedClock.h"
#include "viewwindow/ItemActions.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Streams.h"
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

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <optional>
#include <utility>
#include <vector>

// Records each run of the main window's Run Table Computations.
class TRecordingComputations : public TTableComputations
{
public:
    void Run(TfmMDIChild& window) override { Runs.push_back(&window); }
    std::vector<TfmMDIChild*> Runs;
};

using TCells = std::vector<std::pair<std::string, std::string>>; // name, text

class CardWindowTest : public TMainWindowFixture
{
protected:
    CardWindowTest()
    {
        OpenMainWindow({.Size = {1100, 760}});
        FDoc = NewProject("Plan");
        FView = AddView("Tasks");
        FDone = AddView("Done");
        FFirst = AddItem(FView, "First", nullptr);
        FSecond = AddItem(FView, "Second", nullptr);
        FThird = AddItem(FView, "Third", FSecond);
        FFourth = AddItem(FView, "Fourth", nullptr);
        StoreCells(*FFirst, "The first note", {{"Status", "Open"}, {"Due", "soon"}, {"", "unnamed"}});
        StoreCells(*FSecond, "The second note", {{"Status", "Waiting"}});
        StoreCells(*FThird, "The third note", {{"Status", ""}});
        StoreCells(*FFourth, "The fourth note", {{"Status", "Closed"}});
        FDoc->ProjectManager().SetModified(false);
        FView->Modified = false;
    }
    ~CardWindowTest() override
    {
        CloseMainWindow();
        FCellsGuard.reset(); // the items released their cells first
    }
    // The program's cell set, for tests of what reaches the cell objects.
    void InstallCells() { FCellsGuard.emplace(&FCells, InstallWqCellSet); }

    TView* AddView(const std::string& longId) { return TMainWindowFixture::AddView(*FDoc, longId); }
    TSubdoc* AddItem(TView* view, const std::string& caption, TSubdoc* parent)
    {
        TSubdoc* item = view->Items.AddItemUnder(parent, caption);
        view->RenumberTree();
        return item;
    }
    // The item's note := the line, then a table of one row with the cells (name, text).
    static void StoreCells(TSubdoc& item, const std::string& line, const TCells& cells)
    {
        TWPRichText note;
        note.LoadFromPlainText(QString::fromStdString(line));
        note.CaretToEnd();
        note.InsertParagraphBreak();
        note.InsertTable(1, static_cast<int>(cells.size()));
        int cell = 0;
        for (int p = 0; p < note.ParagraphCount() && cell < static_cast<int>(cells.size()); ++p) {
            if (!note.IsTableCell(p))
                continue;
            note.SetCellName(p, QString::fromStdString(cells[cell].first));
            note.ReplaceParagraphText(p, QString::fromStdString(cells[cell].second));
            ++cell;
        }
        item.SaveWpBuffer(note);
    }
    // The paragraph of the first cell with the name (letter case ignored); -1 when none.
    static int CellParagraph(const TWPRichText& text, const std::string& name)
    {
        for (int p = 0; p < text.ParagraphCount(); ++p)
            if (text.IsTableCell(p) &&
                text.CellName(p).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                return p;
        return -1;
    }
    static std::string CellText(const TWPRichText& text, const std::string& name)
    {
        const int p = CellParagraph(text, name);
        return p < 0 ? "<no cell>" : text.ParagraphText(p).toStdString();
    }
    // The text of the named cell in the item's stored note.
    static std::string StoredCell(TSubdoc& item, const std::string& name)
    {
        TNoteCheckOut note(item);
        return CellText(note.Text(), name);
    }
    static std::string StoredBytes(TSubdoc& item) { return item.CreateWpStream()->Bytes(); }

    TfmMDIChild& Open(bool card = false)
    {
        FView->Parameters.CardView = card;
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, *FView);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        auto& window = *dynamic_cast<TfmMDIChild*>(port);
        if (card && !window.FCardView) {
            window.FCardView = true;
            window.LayoutViewWindow(true);
        }
        return window;
    }
    void Select(TfmMDIChild& window, TSubdoc* item)
    {
        window.tvOutline().Select(item ? UtlTV::FindNodeByData(window.tvOutline(), item->Handle()) : 0);
        QApplication::processEvents();
    }
    // The caret into the named cell of the shown note, at its start.
    static void CaretToCell(TfmMDIChild& window, const std::string& name, bool atEnd = false)
    {
        TWPRichText& text = window.reNotes().RichText();
        const int p = CellParagraph(text, name);
        ASSERT_GE(p, 0) << name;
        text.SetCPPosition(text.ParagraphStart(p) +
                           (atEnd ? static_cast<int>(text.ParagraphText(p).size()) : 0));
        window.reNotes().SyncCaret();
    }
    std::string EditorCell(TfmMDIChild& window, const std::string& name)
    {
        return CellText(window.reNotes().RichText(), name);
    }
    std::string Shown(TfmMDIChild& window)
    {
        return window.reNotes().RichText().Lines().join("|").toStdString();
    }

    // 2024-02-26 14:05, a leap year's February.
    TFixedClock FClock{EncodeDate(2024, 2, 26) + EncodeTime(14, 5, 0, 0)};
    TSeamGuard<TClock> FClockGuard{&FClock, InstallClock};
    TRecordingComputations FComputations;
    TSeamGuard<TTableComputations> FComputationsGuard{&FComputations, InstallTableComputations};
    TWqCellSet FCells{&FLog};
    std::optional<TSeamGuard<TWqCellSet>> FCellsGuard;
    TComDoc* FDoc = nullptr;
    TView* FView = nullptr;
    TView* FDone = nullptr;
    TSubdoc* FFirst = nullptr;
    TSubdoc* FSecond = nullptr;
    TSubdoc* FThird = nullptr;
    TSubdoc* FFourth = nullptr;
};
