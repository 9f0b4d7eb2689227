/*
 * Keeps the cells of formula tables in a registry. TWqCellSet constructs each TWqCell in pooled
 * raw storage, gives it a registration sequence and a slot, and indexes it by its item and by its
 * upper-cased name. A cell turns its command text into formula, format and what-if flag, reads or
 * sets its value text, and parses its formula into reference tokens and one sum request per token.
 * Precedents and Dependents link cells into a graph, walked iteratively with walk marks from
 * NewMark, and each structural change bumps a global change counter. Cells die only through
 * DestroyCells, which unlinks neighbours and indexes before the storage is reused.
 */
#include "cells/UWqCells.h"

#include "UExceptions.h"
#include "URWUtils.h"
#include "ULineBreaker.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "cells/CellFormat.h"
#include "cells/UClassToken.h"
#include "cells/WqFormula.h"
#include "outline/ItemDisplayHooks.h"
#include "outline/Subdoc.h"
#include "richtext/UtlWP.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <string_view>
#include <unordered_set>

namespace
{

// The set WqCellSet returns: null until InstallWqCellSet stores one.
TWqCellSet* InstalledSet = nullptr;

void EraseOne(std::vector<TWqCell*>& list, const TWqCell* cell)
{
    // Only the first occurrence is removed; an absent cell leaves the list unchanged.
    const auto at = std::find(list.begin(), list.end(), cell);
    if (at != list.end())
        list.erase(at);
}

std::string MarkerOf(const TSubdoc* item)
{
    // A null item gives kMarker followed directly by "]".
    return std::string(UWqCells::kMarker) + (item ? item->NoteHdrSK1 : std::string()) + "]";
}

// A cell's text without the item's audit marker in front, trimmed.
std::string WithoutMarker(const std::string& text, const TSubdoc* item)
{
    // Only a text that begins as every marker does can carry the item's.
    const std::string_view marker = UWqCells::kMarker;
    // A text that does not begin with kMarker cannot carry any item's marker and is only trimmed.
    if (text.compare(0, marker.size(), marker) != 0)
        return UtlStr::Trim(text);
    return UtlStr::Trim(UtlWP::StripPrefix(text, MarkerOf(item)));
}

} // namespace

// --- the cell ---------------------------------------------------------------------------------------

uint64_t TWqCell::NewMark()
{
    // The counter starts at 0 and is pre-incremented, so each call returns a fresh value and the
    // first is 1. A walk can therefore tell "visited in this walk" from any earlier mark.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

namespace
{

// Starts at 1 and only grows. Comparing two readings of GraphChanges shows whether any link, name
// or command changed between them; relaxed order suffices because only the count matters.
std::atomic<uint64_t> GGraphChanges{1};

} // namespace

uint64_t TWqCell::GraphChanges()
{
    return GGraphChanges.load(std::memory_order_relaxed);
}

void TWqCell::GraphChanged()
{
    GGraphChanges.fetch_add(1, std::memory_order_relaxed);
}

TWqCell::TWqCell(TSubdoc* item) : Item(item) {}

TWqCell::~TWqCell()
{
    // A cell is unlinked from both lists of each neighbour, since a neighbour may list it as both
    // precedent and dependent. Self-links are skipped because this cell's own lists die with it.
    if (!Precedents.empty() || !Dependents.empty())
        GraphChanged();
    for (TWqCell* precedent : Precedents)
        if (precedent != this) {
            EraseOne(precedent->Dependents, this);
            EraseOne(precedent->Precedents, this);
        }
    for (TWqCell* dependent : Dependents)
        if (dependent != this) {
            EraseOne(dependent->Precedents, this);
            EraseOne(dependent->Dependents, this);
        }
}

void TWqCell::SetName(const std::string& text)
{
    const std::string old = UpperName;
    Name = UtlStr::Trim(text);
    UpperName = UtlStr::UpperCase(Name);
    // Only a change of the upper-cased name re-indexes the cell: renaming "total" to "Total"
    // updates Name but not FByName.
    if (FSet && old != UpperName)
        FSet->Renamed(this, old);
}

void TWqCell::SetCommand(const std::string& command)
{
    // Counted as a graph change whatever the command holds, even when the part count below leaves
    // every field as it was.
    GraphChanged();
    if (command.find(';') == std::string::npos) {
        // One part (or none): the formula alone.
        Formula = UtlStr::Trim(command);
        Format.clear();
        WhatIf = false;
        HasFormat = false;
        return;
    }
    TLineBreaker breaker;
    breaker.SetDelimiters(";", "");
    breaker.Break(command);
    const std::vector<std::string>& parts = breaker.Parts();
    // For example "A+B; 0.00; whatif" gives formula "A+B", format "0.00", and a WhatIf set when
    // the trimmed, upper-cased third part equals kWhatIf. Four or more parts return early, leaving
    // Formula, Format, WhatIf and HasFormat unchanged.
    switch (parts.size()) {
    case 0:
        Formula.clear();
        Format.clear();
        WhatIf = false;
        break;
    case 1:
        // A single part from a text that contains ";" keeps the whole trimmed command as the
        // formula, separators included.
        Formula = UtlStr::Trim(command);
        Format.clear();
        WhatIf = false;
        break;
    case 2:
        Formula = UtlStr::Trim(parts[0]);
        Format = UtlStr::Trim(parts[1]);
        WhatIf = false;
        break;
    case 3:
        Formula = UtlStr::Trim(parts[0]);
        Format = UtlStr::Trim(parts[1]);
        WhatIf = UtlStr::UpperCase(UtlStr::Trim(parts[2])) == UWqCells::kWhatIf;
        break;
    default:
        return;
    }
    HasFormat = !Format.empty();
}

void TWqCell::ReadCellText(const std::string& text)
{
    ValueText = WithoutMarker(text, Item);
    IsNumber = false;
    IsText = false;
    IsBlank = ValueText.empty();
    // A formula cell keeps its text unparsed. Until it is evaluated it counts as text with value
    // 0; once evaluated it keeps the Value and Decimals its calculation set.
    if (HasFormula()) {
        if (!Evaluated) {
            IsText = true;
            Value = 0;
            Decimals = 0;
        }
        return;
    }
    long double value = 0;
    int32_t decimals = 0;
    // An empty text fails ParseNumber, so a blank plain cell ends up IsBlank and IsText, while
    // SetValueText leaves IsText false for a blank cell.
    IsNumber = TClassToken::ParseNumber(ValueText, value, decimals);
    IsText = !IsNumber;
    Value = value;
    Decimals = decimals;
}

void TWqCell::SetValueText(const std::string& text)
{
    ValueText = WithoutMarker(text, Item);
    IsNumber = false;
    IsText = false;
    IsBlank = ValueText.empty();
    Value = 0;
    Decimals = 0;
    if (IsBlank)
        return;
    long double value = 0;
    int32_t decimals = 0;
    IsNumber = TClassToken::ParseNumber(ValueText, value, decimals);
    IsText = !IsNumber;
    Value = value;
    Decimals = decimals;
}

void TWqCell::SetValue(int32_t decimals, long double value)
{
    // The stored Value stays unrounded. Only the shown text uses the rounded value: the cell's
    // Format when it has one, else the fewest decimals for the given count.
    const long double rounded = CellFormat::RoundTo64(value, decimals);
    Value = value;
    ValueText =
        HasFormat ? CellFormat::FormatNumber(Format, value) : CellFormat::MinDecimalsText(decimals, rounded);
    Decimals = decimals;
    IsNumber = true;
    IsText = false;
    IsBlank = false;
}

void TWqCell::ClearValue()
{
    ValueText.clear();
    IsBlank = true;
    Value = 0;
    Decimals = 0;
}

void TWqCell::ClearMessages()
{
    Messages.Clear();
    // Resetting Evaluated makes the next ReadCellText treat a formula cell as not yet calculated.
    Evaluated = false;
    CalculatedExpression.clear();
}

void TWqCell::ParseReferences()
{
    std::vector<std::string> tokens;
    // Each token gets one request in the same order, so Request(i) belongs to the i-th reference
    // token. Matches from an earlier parse are dropped because they refer to the old tokens.
    TClassToken::CollectTokens(Formula, tokens);
    RefTokens.Clear();
    for (const std::string& token : tokens)
        RefTokens.Add(token);
    ForgetMatches();
    FRequests.clear();
    FRequests.reserve(static_cast<size_t>(RefTokens.Count()));
    for (const std::string& token : RefTokens)
        FRequests.push_back(TWqFormula::ParseSumSpec(token, this));
}

void TWqCell::TakeReferences(const TWqCell& parsed)
{
    // Copying from itself would be a self-assignment of both lists, so the cell re-parses its own
    // formula instead.
    if (&parsed == this) {
        ParseReferences();
        return;
    }
    RefTokens = parsed.RefTokens;
    ForgetMatches();
    // A request's parse reads its token alone; only the asking cell and item are this cell's.
    FRequests = parsed.FRequests;
    for (TWqSumSpec& request : FRequests) {
        // The copied requests still name the source cell and item; they are rebound to this cell.
        request.Cell = this;
        request.Item = Item;
    }
}

void TWqCell::ForgetMatches()
{
    FMatchCells.clear();
    FMatchStart.clear();
    // Clears the cached matches and FPlanned, so the next use has to match and plan again.
    FMatchSet = nullptr;
    FPlanned = false;
}

const TWqSumSpec* TWqCell::Request(int index) const
{
    // Any index outside the request list gives null.
    return index >= 0 && static_cast<size_t>(index) < FRequests.size()
               ? &FRequests[static_cast<size_t>(index)]
               : nullptr;
}

namespace
{

// Appends the transitive precedents of the cell not marked yet, depth first (pre-order), marking
// them; iterative, so long chains need no deep stack.
void CollectMarked(const TWqCell* cell, std::vector<TWqCell*>& list, uint64_t mark, uint64_t TWqCell::*field)
{
    // Each stack entry pairs a cell with the index of its next precedent to visit. The start cell
    // is not marked, so it enters the list only when a cycle leads back to it: for A to B to A the
    // list becomes B, A.
    std::vector<std::pair<const TWqCell*, size_t>> stack{{cell, 0}};
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        if (next >= current->Precedents.size()) {
            stack.pop_back();
            continue;
        }
        // current and next refer into the stack, so they are used only before emplace_back, which
        // may reallocate it.
        TWqCell* precedent = current->Precedents[next++];
        if (precedent->*field == mark)
            continue;
        precedent->*field = mark;
        list.push_back(precedent);
        stack.emplace_back(precedent, 0);
    }
}

} // namespace

void TWqCell::CollectPrecedents(std::vector<TWqCell*>& list) const
{
    // Cells already in the list are marked first so they are not appended twice. This cell appears
    // in the result only if it lies on a cycle.
    const uint64_t mark = NewMark();
    for (TWqCell* cell : list)
        cell->FWalkMark = mark;
    CollectMarked(this, list, mark, &TWqCell::FWalkMark);
}

bool TWqCell::IsCircular() const
{
    std::vector<TWqCell*> precedents;
    // A cell is circular exactly when it is reachable from its own precedents; a self-link counts.
    CollectMarked(this, precedents, NewMark(), &TWqCell::FWalkMark);
    return std::find(precedents.begin(), precedents.end(), this) != precedents.end();
}

bool TWqCell::PrecedentsDone(const std::vector<TWqCell*>& done, const std::vector<TWqCell*>& all) const
{
    // Precedents outside all are ignored. The cell is ready when each precedent inside all is also
    // in done, which holds trivially for a cell without precedents.
    const std::unordered_set<const TWqCell*> inAll(all.begin(), all.end());
    const std::unordered_set<const TWqCell*> inDone(done.begin(), done.end());
    for (const TWqCell* precedent : Precedents)
        if (inAll.count(precedent) && !inDone.count(precedent))
            return false;
    return true;
}

std::string TWqCell::Key() const
{
    return TWqFormula::CellKeyText(Table, Column, Row);
}

std::string TWqCell::DisplayName() const
{
    return Name.empty() ? UWqCells::kUnnamedCell : Name;
}

namespace
{

// "(Column, Row, Table)" of the cell.
std::string PlaceText(const TWqCell& cell)
{
    // For example, Column 2, Row 3 and Table 0 give "(2, 3, 0)".
    std::string text = "(";
    text += std::to_string(cell.Column);
    text += ", ";
    text += std::to_string(cell.Row);
    text += ", ";
    text += std::to_string(cell.Table);
    text += ")";
    return text;
}

} // namespace

std::string TWqCell::Description() const
{
    // For example "(2, 3, 0) Total under " followed by the item's tree text. With no item, the
    // text ends after "under ".
    std::string text = PlaceText(*this);
    text += " ";
    text += DisplayName();
    text += " under ";
    if (Item)
        text += Item->TreeText;
    return text;
}

std::string TWqCell::LocationWithin(int32_t columns, int32_t rows) const
{
    // For example "(2, 3, 0) within (5, 10)" for a limit of 5 columns and 10 rows.
    std::string text = PlaceText(*this);
    text += " within (";
    text += std::to_string(columns);
    text += ", ";
    text += std::to_string(rows);
    text += ")";
    return text;
}

// --- the cell set -----------------------------------------------------------------------------------

bool TWqCellSet::EarlierRegistered(const TWqCell* a, const TWqCell* b)
{
    // FSequence grows with each AddCell, so this orders cells by registration. Renamed keeps each
    // FByName list sorted with it.
    return a->FSequence < b->FSequence;
}

TWqCellSet::TWqCellSet(TExceptionSet* log) : FLog(log) {}

namespace
{

// Places are taken from raw blocks of this many cells and are given back to the system only in the
// destructor.
constexpr size_t kCellsPerBlock = 512;

} // namespace

TWqCellSet::~TWqCellSet()
{
    // Every cell is destroyed before its block is freed, using the aligned delete that matches the
    // aligned new in TakePlace.
    Clear();
    for (void* block : FBlocks)
        ::operator delete(block, std::align_val_t(alignof(TWqCell)));
}

void* TWqCellSet::TakePlace()
{
    // Freed places are reused last-in first-out before the current block grows. A new block starts
    // only when the last one holds kCellsPerBlock places; only raw memory is returned, with no
    // object constructed in it.
    if (!FFreePlaces.empty()) {
        void* place = FFreePlaces.back();
        FFreePlaces.pop_back();
        return place;
    }
    if (FBlocks.empty() || FBlockUsed == kCellsPerBlock) {
        FBlocks.push_back(
            ::operator new(sizeof(TWqCell) * kCellsPerBlock, std::align_val_t(alignof(TWqCell))));
        FBlockUsed = 0;
    }
    return static_cast<char*>(FBlocks.back()) + sizeof(TWqCell) * FBlockUsed++;
}

void TWqCellSet::ReturnPlace(void* place)
{
    FFreePlaces.push_back(place);
}

void TWqCellSet::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    std::vector<TWqCell*> cells = Cells();
    // Cells lists slots in registration order, so the reversal destroys the newest cells first.
    // FNextSequence is not reset, so later cells still sort after earlier ones.
    std::reverse(cells.begin(), cells.end());
    DestroyCells(cells);
    FCells.clear();
    FHoles = 0;
    FByItem.clear();
    FByName.clear();
    FRegistered.clear();
}

TWqCell* TWqCellSet::AddCell(TSubdoc* item)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    void* place = TakePlace();
    TWqCell* cell;
    // If the constructor throws, the place goes back to the free list and the set is left
    // unchanged.
    try {
        cell = new (place) TWqCell(item);
    } catch (...) {
        ReturnPlace(place);
        throw;
    }
    cell->FSet = this;
    cell->FSequence = FNextSequence++;
    // The slot is the cell's index in FCells; DestroyCells nulls it there, and Compact renumbers
    // it.
    cell->FSlot = FCells.size();
    // The registering item is remembered apart from Item, so the cell can still be found in its
    // FByItem list if Item changes later.
    cell->FRegisteredItem = item;
    FCells.push_back(cell);
    FByItem[item].push_back(cell);
    FRegistered.insert(cell);
    FCaptionsValid = false;
    ++FGeneration;
    TWqCell::GraphChanged();
    return cell;
}

void TWqCellSet::RemoveCell(TWqCell* cell)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // A pointer not in FRegistered, including one already destroyed, is ignored.
    if (FRegistered.count(cell))
        DestroyCells({cell});
}

bool TWqCellSet::Contains(const TWqCell* cell) const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FRegistered.count(cell) > 0;
}

int TWqCellSet::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return static_cast<int>(FRegistered.size());
}

std::vector<TWqCell*> TWqCellSet::Cells() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    std::vector<TWqCell*> cells;
    cells.reserve(FRegistered.size());
    // Holes left by destroyed cells are skipped, and the rest keep their registration order, since
    // Compact preserves order.
    for (TWqCell* cell : FCells)
        if (cell)
            cells.push_back(cell);
    return cells;
}

void TWqCellSet::MarkItemCells(TSubdoc* item)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Marking works in a pair with SweepStaleCells: cells whose Stale flag is still set at the
    // sweep are destroyed, and those cleared in between survive.
    if (item)
        item->SetCalcState(-1);
    const auto cells = FByItem.find(item);
    if (cells != FByItem.end())
        for (TWqCell* cell : cells->second)
            cell->Stale = true;
}

void TWqCellSet::SweepStaleCells(TSubdoc* item)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const auto cells = FByItem.find(item);
    if (cells == FByItem.end())
        return;
    std::vector<TWqCell*> stale;
    for (TWqCell* cell : cells->second)
        if (cell->Stale)
            stale.push_back(cell);
    // Newest first, as Clear does.
    std::reverse(stale.begin(), stale.end());
    DestroyCells(stale);
}

void TWqCellSet::ReleaseItems(const std::vector<TSubdoc*>& items)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const std::unordered_set<const TSubdoc*> listed(items.begin(), items.end());
    // The items lose their cell lists too: nothing may reach a released cell through them.
    for (TSubdoc* item : items)
        if (item) {
            item->SetCalcState(-1);
            item->Cells.clear();
        }
    std::vector<TWqCell*> released;
    // A cell goes when it has no item, or when either its current item or the item it was
    // registered under is listed.
    for (TWqCell* cell : Cells())
        if (!cell->Item || listed.count(cell->Item) || listed.count(cell->FRegisteredItem))
            released.push_back(cell);
    std::reverse(released.begin(), released.end());
    DestroyCells(released);
}

void TWqCellSet::DestroyCells(const std::vector<TWqCell*>& cells)
{
    if (cells.empty())
        return;
    // The caption cache and the generation are invalidated once for the whole batch.
    FCaptions.clear();
    FCaptionsValid = false;
    ++FGeneration;
    TWqCell::GraphChanged();
    // Neighbours lose the dying cells from their lists in one pass each.
    for (TWqCell* cell : cells)
        cell->FDying = true;
    const uint64_t mark = TWqCell::NewMark();
    std::vector<TWqCell*> neighbours;
    // The walk mark collects each surviving neighbour once, however many dying cells it touches.
    // Dying cells are excluded, since their lists are simply cleared below.
    for (TWqCell* cell : cells)
        for (const std::vector<TWqCell*>* list : {&cell->Precedents, &cell->Dependents})
            for (TWqCell* other : *list)
                if (!other->FDying && other->FWalkMark != mark) {
                    other->FWalkMark = mark;
                    neighbours.push_back(other);
                }
    auto dying = [](const TWqCell* c) { return c->FDying; };
    for (TWqCell* other : neighbours) {
        std::erase_if(other->Precedents, dying);
        std::erase_if(other->Dependents, dying);
    }
    // The indexes lose them the same way, each list touched once.
    std::unordered_set<const TSubdoc*> items;
    std::unordered_set<std::string> names;
    for (TWqCell* cell : cells) {
        // With both lists empty, the destructor called below has nothing to unlink and does not
        // count a second graph change.
        cell->Precedents.clear();
        cell->Dependents.clear();
        items.insert(cell->FRegisteredItem);
        if (!cell->UpperName.empty())
            names.insert(cell->UpperName);
    }
    for (const TSubdoc* item : items)
        if (const auto list = FByItem.find(item); list != FByItem.end()) {
            std::erase_if(list->second, dying);
            if (list->second.empty())
                FByItem.erase(list);
        }
    for (const std::string& name : names)
        if (const auto list = FByName.find(name); list != FByName.end()) {
            std::erase_if(list->second, dying);
            if (list->second.empty())
                FByName.erase(list);
        }
    for (TWqCell* cell : cells) {
        FRegistered.erase(cell);
        cell->FSet = nullptr;
        // The slot becomes a hole rather than being erased, so the slots of other cells stay valid
        // until Compact.
        FCells[cell->FSlot] = nullptr;
        ++FHoles;
        cell->~TWqCell();
        ReturnPlace(cell);
    }
    // Compaction runs only with more than 64 holes that also make up over half of FCells: 100
    // holes in 150 slots compact, while 60 holes in 70 slots do not.
    if (FHoles > 64 && FHoles * 2 > FCells.size())
        Compact();
}

void TWqCellSet::Compact() const
{
    // Surviving cells keep their order, and each gets its new index as its slot so later
    // DestroyCells calls null the right entry.
    std::erase(FCells, nullptr);
    for (size_t i = 0; i < FCells.size(); ++i)
        FCells[i]->FSlot = i;
    FHoles = 0;
}

void TWqCellSet::Renamed(TWqCell* cell, const std::string& oldUpper)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    ++FGeneration;
    TWqCell::GraphChanged();
    if (!oldUpper.empty())
        if (const auto list = FByName.find(oldUpper); list != FByName.end()) {
            EraseOne(list->second, cell);
            if (list->second.empty())
                FByName.erase(list);
        }
    if (!cell->UpperName.empty()) {
        std::vector<TWqCell*>& list = FByName[cell->UpperName];
        // A scan names the cells it has just registered: they go last.
        if (list.empty() || EarlierRegistered(list.back(), cell))
            list.push_back(cell);
        else
            list.insert(std::upper_bound(list.begin(), list.end(), cell, EarlierRegistered), cell);
    }
}

void TWqCellSet::AppendCellsOf(const TSubdoc* item, std::vector<TWqCell*>& list) const
{
    const auto cells = FByItem.find(item);
    if (cells != FByItem.end())
        list.insert(list.end(), cells->second.begin(), cells->second.end());
}

void TWqCellSet::BeginRequests()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Requests nest; only the outermost EndRequests drops the caption cache, and an unmatched
    // EndRequests does nothing.
    ++FRequestDepth;
}

void TWqCellSet::EndRequests()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (FRequestDepth > 0 && --FRequestDepth == 0) {
        FCaptions.clear();
        FCaptionsValid = false;
    }
}

bool TWqCellSet::ItemsCaptioned(const std::string& caption, const std::vector<const TSubdoc*>*& items) const
{
    items = nullptr;
    // Outside a request bracket there is no cache, and false tells the caller to search some other
    // way.
    if (FRequestDepth == 0)
        return false;
    if (!FCaptionsValid) {
        FCaptions.clear();
        std::unordered_set<const TSubdoc*> seen;
        // Each item with cells and all its ancestors are indexed by normalized caption. The seen
        // set stops a climb at the first ancestor already indexed, since everything above it is
        // indexed too.
        for (const auto& [item, cells] : FByItem)
            for (const TSubdoc* p = item; p && seen.insert(p).second; p = p->Parent)
                FCaptions[p->NormalizedCaption()].push_back(p);
        FCaptionsValid = true;
    }
    if (const auto found = FCaptions.find(caption); found != FCaptions.end())
        items = &found->second;
    // True with items left null means the cache holds no item with this caption.
    return true;
}

const std::vector<TWqCell*>* TWqCellSet::CellsOf(const TSubdoc* item) const
{
    const auto cells = FByItem.find(item);
    // The returned list is the set's own and changes with it; null when the item has no cells.
    return cells == FByItem.end() ? nullptr : &cells->second;
}

const std::vector<TWqCell*>* TWqCellSet::CellsNamed(const std::string& upperName) const
{
    const auto cells = FByName.find(upperName);
    return cells == FByName.end() ? nullptr : &cells->second;
}

TWqCell* TWqCellSet::FindCellAt(const TSubdoc* item, int32_t column, int32_t table, int32_t row)
{
    if (!item)
        return nullptr;
    // The search runs from the back of the item's own list, so the last cell at that place wins;
    // null entries are skipped.
    for (auto cell = item->Cells.rbegin(); cell != item->Cells.rend(); ++cell)
        if (*cell && (*cell)->Column == column && (*cell)->Table == table && (*cell)->Row == row)
            return *cell;
    return nullptr;
}

TWqCell* TWqCellSet::FindCellByKey(const TSubdoc* item, const std::string& key)
{
    if (!item)
        return nullptr;
    for (auto cell = item->Cells.rbegin(); cell != item->Cells.rend(); ++cell)
        if (*cell && (*cell)->Key() == key)
            return *cell;
    return nullptr;
}

TWqCell* TWqCellSet::CellAtCaret(const TSubdoc* item, TWPRichText& control)
{
    try {
        const int paragraph = control.CurrentParagraph();
        if (!control.IsTableCell(paragraph))
            return nullptr;
        const int column = control.CellColumn(paragraph);
        const int row = control.CellRow(paragraph);
        // The tables begun at or before the caret's paragraph, counted by their first cells; the
        // caret itself never moves.
        int tables = -1;
        for (int p = 0; p <= paragraph; ++p)
            if (control.IsTableCell(p) && control.CellRow(p) == 0 && control.CellColumn(p) == 0)
                ++tables;
        return FindCellAt(item, column, tables, row);
    } catch (const std::exception& e) {
        // Any std::exception from the control is logged under ecSystem, and no cell is returned.
        Report(UWqCells::kCellAtCaret, e.what(), ecSystem);
        return nullptr;
    }
}

TWqCell* TWqCellSet::ResolveReference(const TWqCell* cell, const std::string& token)
{
    const std::string text = UtlStr::UpperCase(token);
    // The first three arguments of the parenthesised list are read after upper-casing, so "rcr("
    // and "RCR(" resolve alike.
    const int32_t arguments[3] = {UtlStr::ParenListInt(text, 0), UtlStr::ParenListInt(text, 1),
                                  UtlStr::ParenListInt(text, 2)};
    return ResolveReference(cell, text, arguments);
}

TWqCell* TWqCellSet::ResolveReference(const TWqCell* cell, const std::string& token,
                                      const int32_t (&arguments)[3])
{
    if (!cell)
        return nullptr;
    const int32_t a0 = arguments[0], a1 = arguments[1], a2 = arguments[2];
    auto startsWith = [&token](const char* word) { return token.rfind(word, 0) == 0; };
    int32_t column, row, table;
    if (startsWith("RCR(")) {
        // Relative references add to the asking cell's place: RCR(-1, 2) at column 3, row 4 looks
        // at column 2, row 6 in the same table.
        column = cell->Column + a0;
        row = cell->Row + a1;
        table = cell->Table;
    } else if (startsWith("ACR(")) {
        column = a0;
        row = a1;
        table = cell->Table;
    } else if (startsWith("RCRT(")) {
        column = cell->Column + a0;
        row = cell->Row + a1;
        table = cell->Table + a2;
    } else if (startsWith("ACRT(")) {
        column = a0;
        row = a1;
        table = a2;
    } else
        return nullptr;
    return FindCellAt(cell->Item, column, table, row);
}

void TWqCellSet::CollectPrecedents(const TSubdoc* item, std::vector<TWqCell*>& list)
{
    if (!item)
        return;
    // The union of all the item's cells' precedents, each listed once. An item cell is included
    // only when another of its cells, or a cycle, leads to it.
    const uint64_t mark = TWqCell::NewMark();
    for (TWqCell* cell : list)
        cell->FWalkMark = mark;
    for (const TWqCell* cell : item->Cells)
        if (cell)
            CollectMarked(cell, list, mark, &TWqCell::FWalkMark);
}

void TWqCellSet::CollectCellNames(const std::vector<TSubdoc*>& items, std::vector<std::string>& names)
{
    // Upper-cased names in item and cell order, duplicates kept.
    names.clear();
    for (const TSubdoc* item : items)
        if (item)
            for (const TWqCell* cell : item->Cells)
                if (cell && cell->HasName())
                    names.push_back(cell->UpperName);
}

void TWqCellSet::ListCellNames(const std::vector<TSubdoc*>& items, std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    CollectCellNames(items, names);
    lines.clear();
    for (const std::string& name : names)
        lines.push_back(name + "=" + UtlStr::LowerCase(name));
}

void TWqCellSet::CollectColumnNames(const std::vector<TSubdoc*>& items, std::vector<std::string>& names)
{
    names.clear();
    std::unordered_set<std::string> seen;
    // Each upper-cased name is kept once, in the spelling it has in its first named cell. Only
    // table 0 counts unless the item includes all cells.
    for (const TSubdoc* item : items)
        if (item)
            for (const TWqCell* cell : item->Cells)
                if (cell && cell->HasName() && (cell->Table == 0 || item->IncludeAllCells) &&
                    seen.insert(cell->UpperName).second)
                    names.push_back(cell->Name);
}

void TWqCellSet::CollectItemCaptions(const std::vector<TSubdoc*>& items, std::vector<std::string>& captions)
{
    captions.clear();
    for (const TSubdoc* item : items)
        if (item)
            captions.push_back(item->TreeText);
}

void TWqCellSet::Report(const char* routine, const std::string& message, uint8_t category) const
{
    // The set's own log comes first, then the hooked one; with neither, the report is dropped.
    if (TExceptionSet* log = FLog ? FLog : TExceptionSet::Hooked())
        log->Add(UWqCells::kUnit, routine, message, category);
}

// --- the program's cell set -------------------------------------------------------------------------

TWqCell* UWqCells::FindCell(const TSubdoc& item, const std::string& name)
{
    // Matching is case-insensitive through the upper-cased name, and the first match in the item's
    // list wins, unlike FindCellAt, where the last one does.
    const std::string upper = UtlStr::UpperCase(name);
    for (TWqCell* cell : item.Cells)
        if (cell && cell->UpperName == upper)
            return cell;
    return nullptr;
}

bool UWqCells::HasCellNamedIn(const TSubdoc& item, const std::vector<std::string>& lines)
{
    for (const TWqCell* cell : item.Cells) {
        if (!cell)
            continue;
        for (const std::string& line : lines) {
            const size_t eq = line.find('=');
            // Only the part before the first "=" of a line is compared, ignoring case; lines
            // without "=" never match.
            if (eq != std::string::npos && UtlStr::SameText(line.substr(0, eq), cell->Name))
                return true;
        }
    }
    return false;
}

bool UWqCells::HasSingleCellRow(const TSubdoc& item)
{
    // Every table cell of a scanned note is a cell of the item, so a row's cells are counted here.
    std::map<std::pair<int32_t, int32_t>, int> cellsInRow;
    for (const TWqCell* cell : item.Cells)
        if (cell)
            ++cellsInRow[{cell->Table, cell->Row}];
    for (const auto& [row, count] : cellsInRow)
        if (count == 1)
            return true;
    return false;
}

TWqCellSet* WqCellSet()
{
    return InstalledSet;
}

TWqCellSet* InstallWqCellSet(TWqCellSet* set)
{
    TWqCellSet* previous = InstalledSet;
    // The previous set is returned so a caller can restore it. Installing null also clears the
    // three display hooks.
    InstalledSet = set;
    InstallCellOwner(set);
    TItemDisplayHooks& hooks = ItemDisplayHooks();
    if (set) {
        // The hooks capture nothing; they work from the item and its cells rather than from the
        // installed set.
        hooks.AssertCalculatedCellValues = [](TWPRichText& text, TSubdoc& item) {
            return TWqFormula::AssertCalculatedCellValues(item, text);
        };
        hooks.VerifyMasterExistence = [](TSubdoc& item) { VerifyMasterExistence(item, nullptr); };
        hooks.CellValueText = [](const TSubdoc& item, const std::string& upperName) {
            const TWqCell* cell = UWqCells::FindCell(item, upperName);
            return cell ? cell->ValueText : std::string();
        };
    } else {
        hooks.AssertCalculatedCellValues = nullptr;
        hooks.VerifyMasterExistence = nullptr;
        hooks.CellValueText = nullptr;
    }
    return previous;
}
