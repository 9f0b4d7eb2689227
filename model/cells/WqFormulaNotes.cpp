// Calculated cell values written into notes, and the Run Table Computations command's model part.

#include "cells/WqFormula.h"

#include "AsciiText.h"
#include "UExceptions.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/ItemList.h"
#include "outline/Subdoc.h"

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

// The text a cell shows reads as the text already (blanks and the audit marker aside).
bool ReadsAs(std::string_view shown, const std::string& text, const std::string& marker)
{
    if (!marker.empty() && shown.starts_with(marker))
        shown.remove_prefix(marker.size());
    return AsciiTrimView(shown) == text;
}

// Writes the text into the paragraph unless it reads so already; a paragraph in the default
// "Arial" takes the control's writing font first. True when written.
bool WriteCellText(TWPRichText& control, int p, const std::string& text, const std::string& marker)
{
    if (ReadsAs(UWqCells::Utf8(control.ParagraphText(p)), text, marker))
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

// Two cells of the list stand at one place.
bool SharePlaces(const std::vector<TWqCell*>& cells)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> places;
    places.reserve(cells.size());
    for (const TWqCell* cell : cells)
        if (cell)
            places.emplace_back(cell->Table, cell->Row, cell->Column);
    std::sort(places.begin(), places.end());
    return std::adjacent_find(places.begin(), places.end()) != places.end();
}

// Writes the values of the item's cells into the stored bytes of its kept note, each in place of
// the cell's text there, and stores them when one changed: what writing them into the note's
// document and storing that reads back as. False, with nothing written, when a value cannot be
// written so (a cell whose text is no plain run, a character that needs more than plain text, two
// cells of one place, the item's cells changed since the scan): the caller writes the document.
bool WriteIntoStoredNote(TSubdoc& item, const TKeptNote& note)
{
    if (item.Cells != note.Cells || SharePlaces(item.Cells))
        return false;
    const std::string marker = std::string(UWqCells::kMarker) + item.NoteHdrSK1 + "]";
    const std::string_view stored = note.Stored;
    std::vector<std::string> encoded(item.Cells.size());
    std::vector<RtfCellRuns::TEdit> edits;
    std::string shown;
    for (size_t i = 0; i < item.Cells.size(); ++i) {
        const TWqCell* cell = item.Cells[i];
        if (!cell || !ShownText(*cell, shown))
            continue;
        const RtfCellRuns::TCellRun& run = note.Runs[i];
        if (!run.Plain)
            return false;
        if (ReadsAs(stored.substr(run.Begin, run.End - run.Begin), shown, marker))
            continue;
        if (!RtfCellRuns::EncodeText(shown, encoded[i]))
            return false;
        edits.push_back({&run, encoded[i]});
    }
    if (!edits.empty())
        item.StoreNoteBytes(RtfCellRuns::Replace(stored, edits));
    return true;
}

} // namespace

bool TWqFormula::WriteAtScannedPlaces(TSubdoc& item, TWPRichText& text)
{
    // Two cells of one place would both show the later one: the general way handles that.
    if (SharePlaces(item.Cells))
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

void TWqFormula::WriteKeptNote(TSubdoc& item, TKeptNote& note)
{
    std::unique_ptr<TWPRichText> text = std::move(note.Text);
    if (!text) {
        if (WriteIntoStoredNote(item, note)) {
            note = TKeptNote{};
            return;
        }
        text = item.CheckOutStoredNote(note.Stored);
        text->Document().setUndoRedoEnabled(false);
        note = TKeptNote{};
    }
    const bool changed = WriteAtScannedPlaces(item, *text);
    item.CheckInText(std::move(text), changed);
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
        if (!item->Cells.empty())
            WriteKeptNote(*item, note->second);
    }
    TClassView::WriteCellValues(loadAgain);
    for (auto& [item, note] : kept)
        if (note.Text)
            item->CheckInText(std::move(note.Text), false);
}
