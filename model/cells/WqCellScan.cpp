// The scans of the cell set: an item's note read into cells, and the precedents and dependents of
// every cell rebuilt from the reference tokens of its formula.

#include "cells/UWqCells.h"

#include "UExceptions.h"
#include "WPRichText.h"
#include "cells/UClassToken.h"
#include "cells/WqFormula.h"
#include "outline/ItemList.h"
#include "outline/Subdoc.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace
{

// Sends a report to the caller's log when one is given; with a null log it goes to the set's own
// Report instead.
void ReportTo(TExceptionSet* log, const TWqCellSet& set, const char* routine, const std::string& message,
              uint8_t category)
{
    if (log)
        log->Add(UWqCells::kUnit, routine, message, category);
    else
        set.Report(routine, message, category);
}

} // namespace

namespace
{

// Keeps the scanned note's bytes with the place of each cell's text in them when every formula
// cell's text is a plain run there that a value can be written into as the document would write
// it (WriteCellText: a paragraph in "Arial" takes another font first, which a run cannot); true
// then. `texts` are the cells' texts as the scan read them.
bool KeepStored(std::string& stored, const std::vector<TWPRichText::TTableCell>& found,
                const std::vector<std::string>& texts, const std::vector<TWqCell*>& cells,
                const TWPRichText& text, TKeptNote& keep)
{
    std::vector<RtfCellRuns::TCellRun> runs;
    // Runs, scanned places and cells are paired by position, so Find must succeed and give exactly
    // one run per place and one cell per place; otherwise nothing is kept.
    if (!RtfCellRuns::Find(stored, runs) || runs.size() != found.size() || cells.size() != found.size())
        return false;
    for (size_t i = 0; i < runs.size(); ++i) {
        RtfCellRuns::TCellRun& run = runs[i];
        if (run.Column != found[i].Column)
            return false;
        // A run stays plain only if its bytes equal the text the scan read and its paragraph's
        // font family is not "Arial".
        run.Plain = run.Plain &&
                    std::string_view(stored).substr(run.Begin, run.End - run.Begin) == texts[i] &&
                    text.ParagraphFontFamily(found[i].Paragraph) != QLatin1String("Arial");
        // A run that is not plain is allowed for a cell without a formula, since no value is
        // written there.
        if (!run.Plain && cells[i]->HasFormula())
            return false;
    }
    // The stored bytes are moved out, so the caller's string is empty after a true result.
    keep.Stored = std::move(stored);
    keep.Cells = cells;
    keep.Runs = std::move(runs);
    return true;
}

} // namespace

void TWqCellSet::ScanItem(TSubdoc& item, TExceptionSet* log, TKeptNote* keep)
{
    std::unique_ptr<TWPRichText> text;
    try {
        // The note is read before the item's cells are marked and its list is cleared. The sweep
        // of stale cells runs on both exit paths that scan.
        std::string stored = item.StoredNote();
        MarkItemCells(&item);
        item.Cells.clear();
        // A cheap check on the stored bytes lets a note without tables skip loading a document.
        if (!RtfCellRuns::MayHoldTables(stored)) {
            // No table, no cells: the note need not be read into a document.
            SweepStaleCells(&item);
            item.SetCalcState(0);
            return;
        }
        // The checked-out document goes back to the item at the end of the method, unless it is
        // handed to `keep`.
        text = item.CheckOutStoredNote(stored);
        const TWPUpdateLock updates(*text);
        // `table` starts at -1 and `tables` at 0, and each cell at row 0, column 0 opens a table.
        // Example: the cells of two tables get Table 0, then 1, and `tables` ends at 2.
        int32_t tables = 0;
        int32_t table = -1;
        const std::vector<TWPRichText::TTableCell> found = text->TableCells();
        std::vector<std::string> texts;
        texts.reserve(found.size());
        for (const TWPRichText::TTableCell& place : found) {
            if (place.Row == 0 && place.Column == 0) {
                ++tables;
                ++table;
            }
            TWqCell* cell = AddCell(&item);
            cell->SetName(UWqCells::Utf8(place.Name));
            cell->SetCommand(UWqCells::Utf8(place.Command));
            cell->Item = &item;
            cell->Row = place.Row;
            cell->Column = place.Column;
            cell->Table = table;
            cell->ParNr = place.Paragraph;
            // The texts run parallel to `found`, so KeepStored can compare each run against what
            // the scan read.
            texts.push_back(UWqCells::Utf8(place.Text));
            cell->ReadCellText(texts.back());
            item.Cells.push_back(cell);
        }
        SweepStaleCells(&item);
        item.SetCalcState(tables);
        // Keeping is tried only when the caller asked for it and at least one cell has a formula.
        if (keep && std::any_of(item.Cells.begin(), item.Cells.end(),
                                [](const TWqCell* c) { return c->HasFormula(); })) {
            // When the runs cannot be kept, the whole document is kept instead. When they can, the
            // code falls through and the document is checked in as usual.
            if (!KeepStored(stored, found, texts, item.Cells, *text, *keep)) {
                // A kept note is written once and stored, never undone: its edits need not be
                // recorded.
                text->Document().setUndoRedoEnabled(false);
                // Ownership of the document moves to the kept note; the early return stops it from
                // being checked in.
                keep->Text = std::move(text);
                return;
            }
        }
    } catch (const std::exception& e) {
        // After a failure, the document is still checked in below if it was loaded.
        ReportTo(log, *this, UWqCells::kVerifyMasterExistence, e.what(), ecSystem);
    }
    if (text)
        item.CheckInText(std::move(text), false);
}

void TWqCellSet::VerifyDependencies(const std::vector<TWqCell*>& cells, TExceptionSet* log)
{
    // The lock is recursive because Verify already holds it when it calls this method.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    TRequestSession session(this);
    TWqCell::GraphChanged();
    try {
        // Cells of one formula share its parse: many cells repeat the formulas of others.
        std::unordered_map<std::string_view, const TWqCell*> parsed;
        parsed.reserve(cells.size());
        for (TWqCell* cell : cells) {
            // The first cell with a given formula text parses it; each later cell with the same
            // text copies that parse.
            const auto [first, fresh] = parsed.try_emplace(cell->Formula, cell);
            if (fresh)
                cell->ParseReferences();
            else
                cell->TakeReferences(*first->second);
            // Every cell's lists are cleared before any precedent is added, because the passes
            // below append to other cells' lists.
            cell->Dependents.clear();
            cell->Precedents.clear();
            cell->Precedents.reserve(static_cast<size_t>(cell->RefTokens.Count()));
        }
        std::vector<TWqCell*> matches;
        for (TWqCell* cell : cells) {
            // A fresh mark per cell lists a precedent once, even if several tokens match it.
            // FMatchCells still keeps each token's matches in full.
            const uint64_t mark = TWqCell::NewMark();
            cell->FMatchCells.clear();
            cell->FMatchCells.reserve(static_cast<size_t>(cell->RefTokens.Count()));
            cell->FMatchStart.reserve(static_cast<size_t>(cell->RefTokens.Count()) + 1);
            // Token i's matches are FMatchCells[FMatchStart[i], FMatchStart[i+1]). Example: tokens
            // matching 3 and 2 kept cells give {0, 3, 5}. A kind whose matches are not kept adds
            // an empty range.
            cell->FMatchStart.assign(1, 0);
            for (int i = 0; i < cell->RefTokens.Count(); ++i) {
                const TWqSumSpec& request = *cell->Request(i);
                TWqFormula::CollectMatchingCells(request, matches);
                for (TWqCell* match : matches)
                    if (match->FWalkMark != mark) {
                        match->FWalkMark = mark;
                        cell->Precedents.push_back(match);
                    }
                if (TWqFormula::KeepsMatches(request.Kind))
                    cell->FMatchCells.insert(cell->FMatchCells.end(), matches.begin(), matches.end());
                cell->FMatchStart.push_back(static_cast<uint32_t>(cell->FMatchCells.size()));
            }
        }
        // Nothing registered, renamed or destroyed a cell meanwhile: the matches are current.
        for (TWqCell* cell : cells) {
            // Set and generation are stamped so that a later calculation can reuse these matches
            // while the generation is unchanged.
            cell->FMatchSet = this;
            cell->FMatchGeneration = FGeneration;
        }
        // Dependents are filled only after every precedent list is complete.
        for (TWqCell* cell : cells)
            for (TWqCell* precedent : cell->Precedents)
                precedent->Dependents.push_back(cell);
    } catch (const std::exception& e) {
        ReportTo(log, *this, UWqCells::kVerifyMasterDependencies, e.what(), ecSystem);
    }
}

bool TWqCellSet::Verify(TItemList& items, std::vector<TSubdoc*>* scanned, TKeptNotes* kept)
{
    // A call made while a verify is running returns false without scanning.
    if (Verifying)
        return false;
    Verifying = true;
    // The guard clears the flag on every exit, exceptions included.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{Verifying};
    try {
        {
            // The items lock covers only the scan and is released before FLock is taken.
            std::lock_guard<std::mutex> itemsLock(items.Lock);
            for (TSubdoc* item : items.Items)
                if (item && !item->IsScanned()) {
                    if (scanned)
                        scanned->push_back(item);
                    TKeptNote note;
                    // A note is offered only while fewer than kMaxKeptNotes are kept; with a null
                    // pointer the note stays unkept.
                    ScanItem(*item, FLog, kept && kept->size() < kMaxKeptNotes ? &note : nullptr);
                    if (note.Kept())
                        (*kept)[item] = std::move(note);
                }
        }
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // Dependencies are rebuilt over every cell of the set, not only over the items just
        // scanned.
        VerifyDependencies(Cells(), FLog);
        return true;
    } catch (const std::exception& e) {
        Report(UWqCells::kVerify, e.what(), ecFormula);
        return false;
    }
}

std::string UWqCells::Utf8(const QString& text)
{
    // Fast path: one byte per code unit while all units are ASCII. Example: "A1" becomes two bytes
    // directly. The first unit of 0x80 or more abandons this and converts the whole text.
    std::string bytes(static_cast<size_t>(text.size()), '\0');
    const QChar* from = text.constData();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (from[i].unicode() >= 0x80)
            return text.toStdString();
        bytes[i] = static_cast<char>(from[i].unicode());
    }
    return bytes;
}

QString UWqCells::FromUtf8(const std::string& text)
{
    // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so only text with a higher byte needs
    // full decoding.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromStdString(text);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void VerifyMasterExistence(TSubdoc& item, TExceptionSet* log)
{
    // Nothing happens without a cell set. Otherwise the caller's log is used, or the set's own log
    // when none is given.
    if (TWqCellSet* set = WqCellSet())
        set->ScanItem(item, log ? log : set->Log());
}

void VerifyMasterDependencies(const std::vector<TWqCell*>& cells, TExceptionSet* log)
{
    if (TWqCellSet* set = WqCellSet())
        set->VerifyDependencies(cells, log ? log : set->Log());
}
