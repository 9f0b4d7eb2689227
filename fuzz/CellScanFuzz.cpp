// Stores outside RTF bytes as the notes of three items (FuzzSupport.h gives the framing: one note
// after another; the second item is the first one's child, the third a root) and runs what "Run
// Table Computations" runs over them: the cell set's verify scans every note for named cells and
// their formulas and links them, and the computation of the first item's cells writes the values
// into its editor and into the stored notes. Beyond not crashing or hanging: the cells the set
// holds are exactly those of the items' last scans, and writing values changes no note's tables:
// scanned again, every note has the same cells (places, names and commands) as before, and so has
// the editor.
#include "FuzzSupport.h"

#include "Seam.h"
#include "UExceptions.h"
#include "WPRichText.h"
#include "cells/UWqCells.h"
#include "cells/WqFormula.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

// The item's cells as its last scan made them: place, name and command, one line each.
std::string CellLines(const TSubdoc& item)
{
    std::string lines;
    for (const TWqCell* cell : item.Cells)
        lines += cell->Key() + " [" + cell->Name + "] [" + cell->Formula + "] [" + cell->Format + "] " +
                 std::to_string(cell->WhatIf) + "\n";
    return lines;
}

// The table cells of a text: place, name and command, one line each.
std::string TableLines(const TWPRichText& text)
{
    std::string lines;
    for (const TWPRichText::TTableCell& cell : text.TableCells())
        lines += std::to_string(cell.Row) + "_" + std::to_string(cell.Column) + " [" +
                 cell.Name.toStdString() + "] [" + cell.Command.toStdString() + "]\n";
    return lines;
}

// The set holds each item's cells of its last scan, and nothing else.
void CheckSet(const TWqCellSet& set, const std::vector<TSubdoc*>& items)
{
    size_t cells = 0;
    for (const TSubdoc* item : items) {
        for (const TWqCell* cell : item->Cells)
            if (!set.Contains(cell) || cell->Item != item)
                Fail("an item names a cell the set does not hold for it", item->TreeText);
        cells += item->Cells.size();
    }
    if (size_t(set.Count()) != cells)
        Fail("the set holds cells that no item names");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::EnsureApplication();
    FuzzSupport::InstallQuietGateway();
    std::vector<std::string> notes =
        FuzzSupport::SplitMembers(std::string_view(reinterpret_cast<const char*>(data), size));
    notes.resize(3);

    TExceptionSet log;
    auto tables = FuzzSupport::NewTables(&log, std::string(FuzzSupport::Scratch()) + "/none", 1);
    if (!FuzzSupport::LoadMembers(*tables, {}))
        Fail("empty tables are not ready");
    TViewSet project(nullptr, &log, nullptr);
    project.Tables = tables.get();
    TView* view = project.AddView();
    view->LongId = view->ShortId = "Sheets";
    view->ViewHdrSK3 = NewSerialKey();
    std::vector<TSubdoc*> items;
    for (size_t i = 0; i < notes.size(); ++i) {
        TSubdoc* item = view->Items.AddItemUnder(i == 1 ? items[0] : nullptr, i == 0   ? "Rates"
                                                                              : i == 1 ? "Costs"
                                                                                       : "Totals");
        item->ReleaseWpStream(std::make_unique<TMemoryStream>(notes[i]), true);
        items.push_back(item);
    }
    view->RenumberTree();

    {
        TWqCellSet set(&log);
        TSeamGuard<TWqCellSet> installed(&set, InstallWqCellSet);
        TItemList all;
        all.Items = items;
        set.Verify(all, nullptr);
        CheckSet(set, items);
        std::vector<std::string> before;
        for (TSubdoc* item : items)
            before.push_back(CellLines(*item));

        TSubdoc& current = *items[0];
        TWPRichText editor;
        current.LoadWpBuffer(editor, 0);
        const std::string editorBefore = TableLines(editor);
        TWqFormula::RunTableComputations(current, editor, all);
        CheckSet(set, items);
        if (TableLines(editor) != editorBefore)
            Fail("writing values changed the editor's tables", editorBefore + "\n" + TableLines(editor));

        for (size_t i = 0; i < items.size(); ++i) {
            set.ScanItem(*items[i], &log);
            const std::string after = CellLines(*items[i]);
            if (after != before[i])
                Fail("writing values changed a note's cells", before[i] + "\n" + after);
        }
        CheckSet(set, items);
        set.ReleaseItems(items);
    }
    project.ClearViews();
    return 0;
}
