// Calculated cell values written into notes, and the Run Table Computations command's model part.

#include "cells/WqFormula.h"

#include "AsciiText.h"
#include "UExceptions.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "projects/MultiDoc.h"

#include <QTextCursor>

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace
{

// items := the items owning the cells that are still registered in the program's cell set, each
// once, in the order met. The cells are only compared until found registered.
void CollectCalculatedItems(const std::vector<TWqCell*>& cells, std::vector<TSubdoc*>& items)
{
    items.clear();
    const TWqCellSet* set = WqCellSet();
    if (!set)
        return;
    std::unordered_set<const TSubdoc*> met;
    for (const TWqCell* cell : cells)
        if (set->Contains(cell) && cell->Item && met.insert(cell->Item).second)
            items.push_back(cell->Item);
}

// Writes the text into the paragraph unless it reads so already (blanks and the audit marker
// aside); a paragraph in the default "Arial" takes the control's writing font first. True when
// written.
bool WriteCellText(TWPRichText& control, int p, const std::string& text, const std::string& marker)
{
    const std::string shown = UWqCells::Utf8(control.ParagraphText(p));
    std::string_view value = shown;
    if (!marker.empty() && value.starts_with(marker))
        value.remove_prefix(marker.size());
    if (AsciiTrimView(value) == text)
        return false;
    if (control.ParagraphFontFamily(p) == QLatin1String("Arial")) {
        const QTextCharFormat writing = control.WritingAttributes();
        control.SetParagraphFont(p, control.WritingFontFamily(),
                                 writing.hasProperty(QTextFormat::FontPointSize) ? writing.fontPointSize()
                                                                                 : 0);
    }
    control.ReplaceParagraphText(p, UWqCells::FromUtf8(text));
    return true;
}

// What a cell shows: "Error" with messages, its value with a formula; false for neither.
bool ShownText(const TWqCell& cell, std::string& text)
{
    if (cell.HasMessages())
        text = UWqCells::kError;
    else if (cell.HasFormula())
        text = cell.ValueText;
    else
        return false;
    return true;
}

} // namespace

bool TWqFormula::WriteAtScannedPlaces(TSubdoc& item, TWPRichText& text)
{
    // Two cells of one place would both show the later one: the general way handles that.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> places;
    places.reserve(item.Cells.size());
    for (const TWqCell* cell : item.Cells)
        if (cell)
            places.emplace_back(cell->Table, cell->Row, cell->Column);
    std::sort(places.begin(), places.end());
    if (std::adjacent_find(places.begin(), places.end()) != places.end())
        return AssertCalculatedCellValues(item, text);
    const std::string marker = std::string(UWqCells::kMarker) + item.NoteHdrSK1 + "]";
    bool changed = false;
    std::string shown;
    text.BeginUpdate();
    text.BeginEdits();
    try {
        for (const TWqCell* cell : item.Cells)
            if (cell && ShownText(*cell, shown))
                changed = WriteCellText(text, cell->ParNr, shown, marker) || changed;
    } catch (const std::exception& e) {
        Report(UWqCells::kAssertCalculatedCellValues, e.what(), ecFormula);
    }
    text.EndEdits();
    text.EndUpdate();
    return changed;
}

bool TWqFormula::AssertCalculatedCellValues(TSubdoc& item, TWPRichText& control)
{
    // The places are taken before the first write: writing into a shown note may mark its item
    // modified, which empties the item's cell list.
    std::map<std::tuple<int32_t, int32_t, int32_t>, TWqCell*> places;
    for (TWqCell* cell : item.Cells)
        if (cell)
            places[{cell->Table, cell->Row, cell->Column}] = cell; // the last of a place wins
    if (places.empty())
        return false;
    const std::string marker = std::string(UWqCells::kMarker) + item.NoteHdrSK1 + "]";
    bool changed = false;
    const QTextCursor caret = control.Cursor();
    control.BeginUpdate();
    try {
        int32_t table = -1;
        for (const TWPRichText::TTableCell& cell : control.TableCells()) {
            if (cell.Row == 0 && cell.Column == 0)
                ++table;
            const auto found = places.find({table, cell.Row, cell.Column});
            if (found == places.end())
                continue;
            const int p = cell.Paragraph;
            // A text that reads as the value already stays as it is, so showing a note never
            // rewrites it for blanks around a value.
            std::string text;
            if (ShownText(*found->second, text) && WriteCellText(control, p, text, marker))
                changed = true;
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kAssertCalculatedCellValues, e.what(), ecFormula);
    }
    control.Cursor() = caret;
    control.EndUpdate();
    return changed;
}

void TWqFormula::RunTableComputations(TSubdoc& current, TWPRichText& editor, TItemList& allItems)
{
    TWqCellSet* set = WqCellSet();
    if (!set)
        return;
    current.SetModified(true);
    std::vector<TSubdoc*> scanned;
    // The notes scanned now are written next: they stay loaded in between.
    TKeptNotes kept;
    set->Verify(allItems, &scanned, &kept);

    std::vector<TWqCell*> precedents;
    TWqCellSet::CollectPrecedents(&current, precedents);
    std::vector<TSubdoc*> start;
    CollectCalculatedItems(precedents, start);
    if (start.empty())
        start.push_back(&current);
    std::unordered_set<const TSubdoc*> inStart(start.begin(), start.end());
    for (TSubdoc* item : scanned)
        if (inStart.insert(item).second)
            start.push_back(item);

    std::vector<TWqCell*> calculated;
    RecalculateAll(start, calculated);
    AssertCalculatedCellValues(current, editor);
    std::vector<TSubdoc*> written;
    CollectCalculatedItems(calculated, written);
    std::vector<TSubdoc*> loadAgain;
    for (TSubdoc* item : written) {
        const auto note = kept.find(item);
        if (note == kept.end()) {
            loadAgain.push_back(item);
            continue;
        }
        if (!item->Cells.empty()) {
            const bool changed = WriteAtScannedPlaces(*item, *note->second);
            item->CheckInText(std::move(note->second), changed);
        }
    }
    TClassView::WriteCellValues(loadAgain);
    for (auto& [item, note] : kept)
        if (note)
            item->CheckInText(std::move(note), false);
}
