#include "cells/WqFormula.h"

#include "UExceptions.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "cells/CellFormat.h"
#include "cells/UClassToken.h"
#include "cells/UExpression.h"
#include "outline/Subdoc.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// --- name requests ----------------------------------------------------------------------------------

namespace
{

void FillSpec(TWqSumSpec& request)
{
    request.Kind = TClassToken::Classify(request.Token);
    request.FunctionWord = TClassToken::FunctionWord(request.Token, request.Kind);
    request.Name = TClassToken::NameOrArgument(request.Token, request.Kind);
    request.Qualifier = TClassToken::Qualifier(request.Token);
    request.Scope = TClassToken::ScopeKind(request.Token);
    if (request.Kind == TClassToken::tkCellRef)
        for (int i = 0; i < 3; ++i)
            request.Arguments[i] = UtlStr::ParenListInt(request.Token, i);
}

// The items of the sub-trees of `roots` (the roots included), unless they are more than `limit`:
// then false, and the caller looks the name up instead.
template <class TRoots>
bool CollectSubtrees(const TRoots& roots, size_t limit, std::vector<const TSubdoc*>& items)
{
    std::vector<const TSubdoc*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const TSubdoc* item = stack.back();
        stack.pop_back();
        items.push_back(item);
        if (items.size() > limit)
            return false;
        for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
            stack.push_back(*child);
    }
    return true;
}

// The aggregate words a request may carry, as codes.
enum : uint8_t { kwOther, kwSum, kwCount, kwNonBlankCount, kwCellCount, kwMax, kwMin, kwAvg };

uint8_t WordCode(const std::string& word)
{
    if (word == "COUNT")
        return kwCount;
    if (word == "NONBLANKCOUNT")
        return kwNonBlankCount;
    if (word == "CELLCOUNT")
        return kwCellCount;
    if (word == "MAX")
        return kwMax;
    if (word == "MIN")
        return kwMin;
    if (word == "AVG")
        return kwAvg;
    if (word == "SUM" || word.empty())
        return kwSum;
    return kwOther;
}

long double AggregateValueOf(uint8_t word, const TWqSumRec& sum)
{
    switch (word) {
    case kwCount:
        return sum.NumberCount;
    case kwNonBlankCount:
        return sum.NonBlankCount;
    case kwCellCount:
        return sum.CellCount;
    case kwMax:
        return sum.MaxValue;
    case kwMin:
        return sum.MinValue;
    case kwAvg:
        return sum.Average;
    case kwSum:
        return sum.Sum;
    default:
        return 0;
    }
}

// The characters a name or a call word is made of: next to one of them, a name is part of a
// longer token.
bool IsTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' || c == '.';
}

// One left-to-right pass over the upper-case text: at every place where a token may begin, the
// first of the (non-empty, upper-case) names that stands there as a whole token is taken and the
// pass goes on after it. literal(begin, end) gets the runs between names, name(k) each name.
template <class TNames, class TLiteral, class TName>
void ScanNames(std::string_view text, const TNames& names, TLiteral literal, TName name)
{
    const size_t n = text.size();
    size_t i = 0;
    size_t run = 0;
    while (i < n) {
        bool replaced = false;
        if (i == 0 || !IsTokenChar(text[i - 1]))
            for (size_t k = 0; k < names.size(); ++k) {
                const std::string_view token = names[k].first;
                const size_t end = i + token.size();
                if (end > n || text.compare(i, token.size(), token) != 0)
                    continue;
                // A name ends where its token ends; a call ends with its ")".
                if (token.back() != ')' && end < n && (IsTokenChar(text[end]) || text[end] == '('))
                    continue;
                if (run < i)
                    literal(run, i);
                name(k);
                i = end;
                run = end;
                replaced = true;
                break;
            }
        if (!replaced)
            ++i;
    }
    if (run < n)
        literal(run, n);
}

} // namespace

// What one calculation reuses from cell to cell, so that a cell's steps need no new memory.
struct TWqFormula::TScratch {
    std::vector<TWqCell*> Cells;
    TWqSumRec Sum;
    TWqSumSpec Own;
    std::string Expression;
    std::string Text;
    std::string Result;
    std::vector<std::pair<std::string_view, std::string_view>> Replacements;
    std::vector<std::string> UpperCopies;
    std::vector<std::pair<std::string_view, int32_t>> Planned;
    std::vector<std::string> Values;
    std::vector<char> Present;
    // For each formula, the last cell of this calculation that cut it into pieces: cells of one
    // formula whose tokens had values alike take its pieces rather than cutting the text again.
    std::unordered_map<std::string, const TWqCell*> PieceMakers;
};

TWqSumSpec TWqFormula::ParseSumSpec(const std::string& token, TWqCell* cell)
{
    TWqSumSpec request;
    request.Token = UtlStr::UpperCase(token);
    request.Cell = cell;
    request.Item = cell ? cell->Item : nullptr;
    FillSpec(request);
    return request;
}

TWqSumSpec TWqFormula::ParseSumSpec(const std::string& token, TSubdoc* item)
{
    TWqSumSpec request;
    request.Token = UtlStr::UpperCase(token);
    request.Item = item;
    FillSpec(request);
    return request;
}

bool UWqCells::NameMatches(const TWqSumSpec& request, const TWqCell& cell)
{
    return cell.UpperName == request.Name;
}

bool UWqCells::InScope(const TWqSumSpec& request, const TWqCell& cell)
{
    const TSubdoc* mine = request.Item;
    const TSubdoc* its = cell.Item;
    switch (request.Scope) {
    case TClassToken::skName:
        return its == mine;
    case TClassToken::skAtName:
        return its == mine || (mine && mine->IsAncestorOf(its));
    case TClassToken::skNoteName:
        return its && mine && its->ViewSet() == mine->ViewSet() &&
               its->NormalizedCaption() == request.Qualifier;
    case TClassToken::skAtNoteName:
        return its &&
               (its->NormalizedCaption() == request.Qualifier || its->HasAncestorNamed(request.Qualifier));
    case TClassToken::skMyBranch:
        return its && its->IsAncestorOf(mine);
    case TClassToken::skMyView:
        return its && mine && its->View == mine->View;
    case TClassToken::skMySibling:
        if (!its || !mine)
            return false;
        return mine->Parent ? its->Parent == mine->Parent : its->Parent == nullptr;
    case TClassToken::skAtMySibling:
        if (!mine)
            return false;
        return !mine->Parent || (its && mine->Parent->IsAncestorOf(its));
    default:
        return false;
    }
}

void TWqFormula::CollectMatchingCells(const TWqSumSpec& request, std::vector<TWqCell*>& cells)
{
    cells.clear();
    if (request.Kind == TClassToken::tkReserved) {
        if (request.Cell)
            cells.push_back(request.Cell);
        return;
    }
    TWqCellSet* set = WqCellSet();
    if (request.Kind == TClassToken::tkCellRef) {
        std::unique_lock<std::recursive_mutex> lock;
        if (set)
            lock = std::unique_lock<std::recursive_mutex>(set->Lock());
        if (TWqCell* found = TWqCellSet::ResolveReference(request.Cell, request.Token, request.Arguments))
            cells.push_back(found);
        else if (request.Cell)
            request.Cell->Messages.Add(UWqCells::kInvalidReference);
        return;
    }
    if ((request.Kind != TClassToken::tkName && request.Kind != TClassToken::tkAggregate) || !set)
        return;
    std::lock_guard<std::recursive_mutex> lock(set->Lock());
    auto keep = [&request, &cells](TWqCell* cell) {
        if (UWqCells::NameMatches(request, *cell) && UWqCells::InScope(request, *cell))
            cells.push_back(cell);
    };
    if (request.Name.empty()) { // unnamed cells are not indexed by name
        for (TWqCell* cell : set->Cells())
            keep(cell);
        return;
    }
    const std::vector<TWqCell*>* named = set->CellsNamed(request.Name);
    if (!named)
        return;
    // Every request is answered from the cells named so; where the scope names a few items, from
    // those items' cells instead, so that a name many items share costs no more than its scope.
    const TSubdoc* mine = request.Item;
    std::vector<const TSubdoc*> items;
    bool byItems = false;
    switch (request.Scope) {
    case TClassToken::skName:
        if (mine) {
            if (const std::vector<TWqCell*>* own = set->CellsOf(mine))
                for (TWqCell* cell : *own)
                    keep(cell);
            return;
        }
        break;
    case TClassToken::skAtName:
        if (mine)
            byItems = CollectSubtrees(std::vector<const TSubdoc*>{mine}, named->size(), items);
        break;
    case TClassToken::skNoteName: {
        const std::vector<const TSubdoc*>* captioned = nullptr;
        if (set->ItemsCaptioned(request.Qualifier, captioned)) {
            if (!captioned)
                return;
            items = *captioned;
            byItems = true;
        }
        break;
    }
    case TClassToken::skAtNoteName: {
        const std::vector<const TSubdoc*>* captioned = nullptr;
        if (set->ItemsCaptioned(request.Qualifier, captioned)) {
            if (!captioned)
                return;
            byItems = CollectSubtrees(*captioned, named->size(), items);
        }
        break;
    }
    case TClassToken::skMyBranch:
        if (mine) {
            for (const TSubdoc* p = mine->Parent; p; p = p->Parent)
                items.push_back(p);
            byItems = true;
        }
        break;
    case TClassToken::skMySibling:
        if (mine && mine->Parent && mine->Parent->Children.size() <= named->size()) {
            items.assign(mine->Parent->Children.begin(), mine->Parent->Children.end());
            byItems = true;
        }
        break;
    case TClassToken::skAtMySibling:
        if (mine && mine->Parent)
            byItems = CollectSubtrees(mine->Parent->Children, named->size(), items);
        break;
    default:
        break;
    }
    if (!byItems) {
        for (TWqCell* cell : *named)
            keep(cell);
        return;
    }
    std::vector<TWqCell*> candidates;
    for (const TSubdoc* item : items)
        set->AppendCellsOf(item, candidates);
    if (items.size() > 1) {
        // Sub-trees of several captioned items may overlap.
        std::sort(candidates.begin(), candidates.end(), TWqCellSet::EarlierRegistered);
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    for (TWqCell* cell : candidates)
        keep(cell);
}

std::string TWqFormula::CellKeyText(int32_t table, int32_t column, int32_t row)
{
    return std::to_string(table) + "_" + std::to_string(column) + "_" + std::to_string(row);
}

// --- the order of a calculation ---------------------------------------------------------------------

namespace
{

// The order of the last RecalculateAll over registered cells, for the next one from the same
// sources while no cell's links or formula changed since (TWqCell::GraphChanges).
struct TOrderMemo {
    const TWqCellSet* Set = nullptr;
    uint64_t Changes = 0;
    std::vector<TWqCell*> Sources;
    std::vector<TWqCell*> Order;
    bool Circular = false;
};
TOrderMemo GOrderMemo;
// Reports made so far: an order whose making reported something is made again next time, so
// that the report comes again.
uint64_t GReports = 0;

} // namespace

void TWqFormula::RecalculateAll(const std::vector<TSubdoc*>& items, std::vector<TWqCell*>& calculated)
{
    TWqCell start(nullptr);
    const uint64_t mark = TWqCell::NewMark();
    const TWqCellSet* set = WqCellSet();
    bool registered = set != nullptr;
    for (const TSubdoc* item : items)
        if (item)
            for (TWqCell* cell : item->Cells)
                // A source or a constant formula: a cell without precedents that has dependents
                // or a formula (asked in that order, so that most cells are passed over at once).
                if (cell && cell->Precedents.empty() && cell->FWalkMark != mark &&
                    (!cell->Dependents.empty() || cell->HasFormula())) {
                    cell->FWalkMark = mark;
                    start.Dependents.push_back(cell);
                    registered = registered && cell->FSet == set;
                }
    try {
        Calculate(&start, false, calculated, registered);
    } catch (const std::exception& e) {
        Report(UWqCells::kRecalculateCell, e.what(), ecFormula);
    }
    // No cell names the start cell: it leaves no list to clean.
    start.Dependents.clear();
}

void TWqFormula::RecalculateCell(TWqCell* cell, std::vector<TWqCell*>& calculated)
{
    try {
        RecalculateDependentCellValues(cell, cell->IsConstantFormula(), calculated);
    } catch (const std::exception& e) {
        Report(UWqCells::kRecalculateCell, e.what(), ecFormula);
    }
}

// The pending cells of a calculation order (every cell of the order but the cell it starts from)
// and which of them wait on which.
struct TWqFormula::TOrderGraph {
    std::vector<TWqCell*> Pending;
    std::vector<uint8_t> Formula;  // whether each pending cell has a formula
    std::vector<uint32_t> Waiting; // how many pending cells each pending cell still waits on
    std::vector<size_t> First;     // the cells waiting on pending cell k: WaitingOn[First[k], First[k + 1])
    std::vector<uint32_t> WaitingOn;
    std::vector<uint32_t> Ready; // the cells ready, in the order they became so (a queue)
};

namespace
{

// The start cell among the places in the pending cells that LayeredOrder gives.
constexpr uint32_t kStartCell = UINT32_MAX;

} // namespace

// Prefetching tuned for recalculate/N of bench/CellCalcBench.cpp.
void TWqFormula::CollectDownstream(TWqCell* cell, bool includeItself, uint64_t inOrder,
                                   std::vector<TWqCell*>& order)
{
    order.clear();
    if (includeItself) {
        order.push_back(cell);
        cell->FOrderMark = inOrder;
    }
    for (TWqCell* dependent : cell->Dependents) {
        if (dependent->FOrderMark == inOrder)
            Report(UWqCells::kDetermineCalculationOrder, UWqCells::kRedundantCell, ecCoding);
        dependent->FOrderMark = inOrder;
        order.push_back(dependent);
    }
    // The queue's cells lie apart: a cell a few places ahead is fetched, then its list of
    // dependents, then the dependents' marks, so that each turn finds them at hand.
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 8 < order.size())
            __builtin_prefetch(&order[i + 8]->Dependents);
        if (i + 4 < order.size())
            __builtin_prefetch(order[i + 4]->Dependents.data());
        if (i + 2 < order.size())
            for (const TWqCell* ahead : order[i + 2]->Dependents)
                __builtin_prefetch(&ahead->FOrderMark);
        for (TWqCell* dependent : order[i]->Dependents)
            if (dependent->FOrderMark != inOrder) {
                dependent->FOrderMark = inOrder;
                order.push_back(dependent);
            }
    }
}

// Prefetching tuned for recalculate/N of bench/CellCalcBench.cpp.
void TWqFormula::LinkPending(const TWqCell* cell, uint64_t inOrder, TOrderGraph& graph)
{
    const std::vector<TWqCell*>& pending = graph.Pending;
    // For each pending cell, the pending cells waiting on it: first counted, then filled
    // into one array.
    std::vector<size_t>& first = graph.First;
    first.assign(pending.size() + 1, 0);
    for (size_t i = 0; i < pending.size(); ++i)
        pending[i]->FOrderIndex = static_cast<int64_t>(i);
    auto waits = [inOrder, cell](const TWqCell* precedent) {
        return precedent->FOrderMark == inOrder && precedent != cell;
    };
    // Walks over the pending cells fetch a few cells ahead: they lie apart.
    constexpr size_t kAhead = 8;
    auto fetch = [&pending](size_t k) {
        if (k < pending.size()) {
            __builtin_prefetch(&pending[k]->FOrderMark);
            __builtin_prefetch(pending[k]->Precedents.data());
            __builtin_prefetch(pending[k]->Formula.data());
        }
    };
    std::vector<uint32_t>& ready = graph.Ready;
    ready.reserve(pending.size());
    std::vector<uint32_t>& waiting = graph.Waiting;
    waiting.assign(pending.size(), 0);
    for (size_t k = 0; k < std::min(pending.size(), kAhead); ++k)
        fetch(k);
    // Each (precedent, waiting cell) pair once, so that the cells need not be read again.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    edges.reserve(pending.size() * 2);
    // Whether each pending cell has a formula, read while the cell is at hand.
    std::vector<uint8_t>& formula = graph.Formula;
    formula.resize(pending.size());
    for (size_t k = 0; k < pending.size(); ++k) {
        fetch(k + kAhead);
        formula[k] = pending[k]->HasFormula();
        for (TWqCell* precedent : pending[k]->Precedents)
            if (waits(precedent)) {
                ++waiting[k];
                const auto at = static_cast<uint32_t>(precedent->FOrderIndex);
                ++first[at + 1];
                edges.emplace_back(at, static_cast<uint32_t>(k));
            }
        if (waiting[k] == 0)
            ready.push_back(static_cast<uint32_t>(k));
    }
    for (size_t i = 1; i < first.size(); ++i)
        first[i] += first[i - 1];
    graph.WaitingOn.resize(first.back());
    std::vector<size_t> filled(first.begin(), first.end() - 1);
    for (const auto& [at, k] : edges)
        graph.WaitingOn[filled[at]++] = k;
}

// Arrays instead of cell reads, tuned for recalculate/N of bench/CellCalcBench.cpp.
std::vector<uint32_t> TWqFormula::LayeredOrder(TOrderGraph& graph)
{
    const size_t count = graph.Pending.size();
    std::vector<uint32_t>& ready = graph.Ready;
    std::vector<uint32_t>& waiting = graph.Waiting;
    // A cell's layer is one more than the latest layer of the pending cells it waits on (0
    // for none): the layer in which the last of them is done. Worked out in one pass over
    // the cells as they become ready; the layers then take the cells in the pending order,
    // which is the order within each layer.
    std::vector<uint32_t> depth(count, 0);
    uint32_t deepest = 0;
    for (size_t q = 0; q < ready.size(); ++q) {
        const uint32_t at = ready[q];
        const uint32_t next = depth[at] + 1;
        for (size_t w = graph.First[at]; w < graph.First[at + 1]; ++w) {
            const uint32_t waiter = graph.WaitingOn[w];
            depth[waiter] = std::max(depth[waiter], next);
            if (--waiting[waiter] == 0) {
                ready.push_back(waiter);
                deepest = std::max(deepest, next);
            }
        }
    }
    // The done cells as places in the pending cells, the start cell first (kStartCell).
    std::vector<uint32_t> done;
    done.reserve(ready.size() + 1);
    done.push_back(kStartCell);
    if (!ready.empty()) {
        std::vector<size_t> layerStart(static_cast<size_t>(deepest) + 2, 0);
        for (const uint32_t at : ready)
            ++layerStart[depth[at] + 1];
        for (size_t i = 1; i < layerStart.size(); ++i)
            layerStart[i] += layerStart[i - 1];
        done.resize(ready.size() + 1);
        for (size_t k = 0; k < count; ++k)
            if (waiting[k] == 0)
                done[1 + layerStart[depth[k]]++] = static_cast<uint32_t>(k);
    }
    return done;
}

bool TWqFormula::DetermineCalculationOrder(TWqCell* cell, std::vector<TWqCell*>& order, bool includeItself)
{
    bool circular = false;
    try {
        const uint64_t inOrder = TWqCell::NewMark();
        CollectDownstream(cell, includeItself, inOrder, order);

        // Layers of dependence over `all` (the order and the cell): a pending cell is ready when
        // each of its precedents within `all` is done; a layer is every cell made ready by the
        // layers before it, in the order's order.
        const bool cellInOrder = std::find(order.begin(), order.end(), cell) != order.end();
        cell->FOrderMark = inOrder;
        const size_t allCount = order.size() + 1;
        TOrderGraph graph;
        graph.Pending.reserve(order.size());
        for (TWqCell* c : order)
            if (c != cell)
                graph.Pending.push_back(c);
        LinkPending(cell, inOrder, graph);
        std::vector<uint32_t> done = LayeredOrder(graph);
        if (done.size() < allCount)
            circular = true;
        if (!cellInOrder)
            done.erase(done.begin());
        if (done.size() == order.size()) {
            order.clear();
            for (const uint32_t k : done)
                if (k == kStartCell ? cell->HasFormula() : graph.Formula[k] != 0)
                    order.push_back(k == kStartCell ? cell : graph.Pending[k]);
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kDetermineCalculationOrder, e.what(), ecFormula);
    }
    return circular;
}

void TWqFormula::CollectReadyCells(const std::vector<TWqCell*>& done, const std::vector<TWqCell*>& pending,
                                   const std::vector<TWqCell*>& all, std::vector<TWqCell*>& layer)
{
    layer.clear();
    for (TWqCell* cell : pending)
        if (cell->PrecedentsDone(done, all))
            layer.push_back(cell);
}

// --- one cell's calculation -------------------------------------------------------------------------

void TWqFormula::RecalculateDependentCellValues(TWqCell* cell, bool includeItself,
                                                std::vector<TWqCell*>& calculated)
{
    Calculate(cell, includeItself, calculated, false);
}

void TWqFormula::Calculate(TWqCell* cell, bool includeItself, std::vector<TWqCell*>& calculated, bool memo)
{
    calculated.clear();
    TRequestSession session(WqCellSet());
    try {
        std::vector<TWqCell*> order;
        bool circular = false;
        TOrderMemo& known = GOrderMemo;
        const uint64_t changes = TWqCell::GraphChanges();
        const bool current = known.Changes == changes;
        if (memo && current && known.Set == WqCellSet() && known.Sources == cell->Dependents) {
            order = known.Order;
            circular = known.Circular;
        } else {
            const uint64_t reports = GReports;
            circular = DetermineCalculationOrder(cell, order, includeItself);
            known.Set = nullptr;
            if (memo && reports == GReports && TWqCell::GraphChanges() == changes) {
                known.Set = WqCellSet();
                known.Changes = changes;
                known.Sources = cell->Dependents;
                known.Order = order;
                known.Circular = circular;
            }
        }
        TNameValues names;
        TScratch scratch;
        std::string& expression = scratch.Expression;
        // The cells come in the order's order but lie apart: each cell is fetched a few cells
        // ahead, and the lists it points to a little later, so that its turn finds them at hand.
        constexpr size_t kCellsAhead = 6;
        constexpr size_t kListsAhead = 3;
        auto fetchCell = [](const TWqCell* ahead) {
            const char* bytes = reinterpret_cast<const char*>(ahead);
            for (size_t offset = 0; offset < sizeof(TWqCell); offset += 64)
                __builtin_prefetch(bytes + offset);
        };
        auto fetchLists = [](const TWqCell* ahead) {
            __builtin_prefetch(ahead->Formula.data());
            __builtin_prefetch(ahead->FPlanFormula.data());
            __builtin_prefetch(ahead->FPlanText.data());
            __builtin_prefetch(ahead->FPieces.data());
            __builtin_prefetch(ahead->FPlannedRequests.data());
            __builtin_prefetch(ahead->FMatchStart.data());
            __builtin_prefetch(ahead->FMatchCells.data());
            __builtin_prefetch(ahead->CalculatedExpression.data());
        };
        for (size_t k = 0; k < std::min(order.size(), kCellsAhead); ++k)
            fetchCell(order[k]);
        for (size_t k = 0; k < std::min(order.size(), kListsAhead); ++k)
            fetchLists(order[k]);
        for (size_t k = 0; k < order.size(); ++k) {
            TWqCell* c = order[k];
            if (k + kCellsAhead < order.size())
                fetchCell(order[k + kCellsAhead]);
            if (k + kListsAhead < order.size())
                fetchLists(order[k + kListsAhead]);
            if (k + 1 < order.size())
                for (const TWqCell* match : order[k + 1]->FMatchCells)
                    __builtin_prefetch(match);
            c->ClearMessages();
            if (!c->HasFormula())
                continue;
            if (circular && c->IsCircular())
                c->Messages.Add(UWqCells::kCircular);
            calculated.push_back(c);
            bool allBlank = true;
            bool bracketsChecked = false;
            if (!c->FPlanned || c->FPlanFormula != c->Formula)
                try {
                    MakePlan(*c);
                } catch (const std::exception&) {
                    c->FPlanned = false;
                }
            if (c->FPlanned) {
                const size_t count = c->FPlannedRequests.size();
                if (scratch.Values.size() < count)
                    scratch.Values.resize(count);
                for (size_t i = 0; i < count; ++i)
                    scratch.Values[i].clear();
                scratch.Present.assign(count, 1);
                try {
                    allBlank = AssignPlanned(c, scratch);
                } catch (const std::exception&) {
                    c->Messages.Add(UWqCells::kUnableToAssign);
                }
                try {
                    SubstitutePlanned(*c, expression, scratch);
                    bracketsChecked = c->FPiecesMade && c->FPiecesChecked;
                } catch (const std::exception&) {
                    c->Messages.Add(UWqCells::kPossibleCircular);
                }
            } else {
                expression = c->Formula;
                names.resize(static_cast<size_t>(c->RefTokens.Count()));
                for (size_t i = 0; i < names.size(); ++i) {
                    names[i].Name = c->RefTokens[static_cast<int>(i)];
                    names[i].Value.clear();
                }
                try {
                    allBlank = AssignValues(c, names, scratch);
                } catch (const std::exception&) {
                    c->Messages.Add(UWqCells::kUnableToAssign);
                }
                try {
                    Substitute(expression, names, scratch);
                } catch (const std::exception&) {
                    c->Messages.Add(UWqCells::kPossibleCircular);
                }
            }
            if (c->WhatIf && !UtlStr::Trim(c->ValueText).empty())
                c->ReadWhatIfValue();
            else
                c->RecalculateValue(expression, allBlank, bracketsChecked);
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kRecalculateDependentCellValues, e.what(), ecFormula);
    }
}

bool TWqFormula::AssignValuesToVariablesFromSysCells(TWqCell* cell, TNameValues& names)
{
    TScratch scratch;
    return AssignValues(cell, names, scratch);
}

bool TWqFormula::AssignValues(TWqCell* cell, TNameValues& names, TScratch& scratch)
{
    bool allBlank = true;
    try {
        cell->Decimals = 0;
        cell->TextResult.clear();
        // The lines as the cell's reference tokens made them have their requests parsed already.
        const bool parsed = static_cast<int>(names.size()) == cell->RefTokens.Count();
        // The matches of the last dependency rebuild stand while the set is unchanged since.
        const TWqCellSet* set = WqCellSet();
        const bool matched = parsed && set && cell->FMatchSet == set &&
                             cell->FMatchGeneration == set->Generation() &&
                             cell->FMatchStart.size() == names.size() + 1;
        std::vector<TWqCell*>& cells = scratch.Cells;
        TWqSumRec& sum = scratch.Sum;
        for (size_t i = names.size(); i-- > 0;) {
            const TWqSumSpec* cached = parsed ? cell->Request(static_cast<int>(i)) : nullptr;
            if (!cached || cached->Token != names[i].Name) {
                scratch.Own = ParseSumSpec(names[i].Name, cell);
                cached = &scratch.Own;
            }
            const TWqSumSpec& request = *cached;
            sum.SumItem = request.Item;
            if (matched && KeepsMatches(request.Kind) && cached != &scratch.Own)
                AggregateKept(cell, i, request.Kind, sum);
            else {
                CollectMatchingCells(request, cells);
                AggregateCells(cells, sum, false);
            }
            if (TakeSum(cell, WordCode(request.FunctionWord), sum, names[i].Value))
                allBlank = allBlank && sum.AllBlank;
            else
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kAssignValues, e.what(), ecFormula);
    }
    return allBlank;
}

void TWqFormula::AggregateKept(TWqCell* cell, size_t request, uint8_t kind, TWqSumRec& sum)
{
    const uint32_t first = cell->FMatchStart[request];
    const uint32_t count = cell->FMatchStart[request + 1] - first;
    // A reference to a place no cell holds is reported on every calculation, as a new match would.
    if (count == 0 && kind == TClassToken::tkCellRef)
        cell->Messages.Add(UWqCells::kInvalidReference);
    AggregateCells(std::span<TWqCell* const>(cell->FMatchCells.data() + first, count), sum, false);
}

bool TWqFormula::TakeSum(TWqCell* cell, uint8_t word, const TWqSumRec& sum, std::string& value)
{
    if (sum.AnyCells) {
        cell->Decimals = std::max(cell->Decimals, sum.MaxDecimals);
        long double number;
        if (sum.OneText) {
            const std::string& first = sum.FirstText;
            if (first.size() == 5 && first[2] == ':') {
                cell->Decimals = 2;
                number = HoursValue(first);
            } else {
                cell->TextResult = first;
                number = AggregateValueOf(word, sum);
            }
        } else
            number = AggregateValueOf(word, sum);
        value = CellFormat::FormulaNumberText(number);
    }
    if (sum.SumError)
        cell->Messages.Add(sum.ErrorText);
    return sum.AnyCells;
}

void TWqFormula::MakePlan(TWqCell& cell)
{
    cell.FPlanned = false;
    const size_t count = static_cast<size_t>(cell.RefTokens.Count());
    const bool parsed = cell.FRequests.size() == count;
    cell.FPlannedRequests.assign(count, {});
    for (size_t i = 0; i < count; ++i) {
        TWqCell::TPlannedRequest& planned = cell.FPlannedRequests[i];
        if (const TWqSumSpec* request = parsed ? cell.Request(static_cast<int>(i)) : nullptr) {
            planned.Kind = request->Kind;
            planned.Word = WordCode(request->FunctionWord);
            planned.Exact = request->Token == cell.RefTokens[static_cast<int>(i)];
        }
    }
    cell.FPieces.clear();
    cell.FPiecesMade = false;
    cell.FPlanFormula = cell.Formula;
    cell.FPlanned = true;
}

void TWqFormula::MakePieces(TWqCell& cell, TScratch& scratch)
{
    cell.FPiecesMade = false;
    cell.FPiecesChecked = false;
    const TWqCell*& maker = scratch.PieceMakers[cell.FPlanFormula];
    if (maker && maker->FPiecesMade && maker->FPlanFormula == cell.FPlanFormula &&
        maker->FPiecesPresent == scratch.Present && maker->RefTokens.Strings() == cell.RefTokens.Strings()) {
        cell.FPlanText = maker->FPlanText;
        cell.FPieces = maker->FPieces;
        cell.FPiecesChecked = maker->FPiecesChecked;
        cell.FPiecesPresent = scratch.Present;
        cell.FPiecesMade = true;
        return;
    }
    maker = &cell;
    const size_t count = cell.FPlannedRequests.size();
    // The names as Substitute sees them: the tokens with a value, upper case, longest first
    // (names of equal length in their order), the empty ones left out. The tokens come upper
    // case; another gets a copy (room for all of them first, so that no view moves).
    std::vector<std::string>& copies = scratch.UpperCopies;
    copies.clear();
    copies.reserve(count);
    std::vector<std::pair<std::string_view, int32_t>>& upper = scratch.Planned;
    upper.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string& token = cell.RefTokens[static_cast<int>(i)];
        if (token.empty() || !scratch.Present[i])
            continue;
        std::string_view view = token;
        if (std::any_of(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            copies.push_back(UtlStr::UpperCase(token));
            view = copies.back();
        }
        upper.emplace_back(view, static_cast<int32_t>(i));
        // Few names a formula: an insertion sort, stable.
        for (size_t j = upper.size() - 1; j > 0 && upper[j - 1].first.size() < upper[j].first.size(); --j)
            std::swap(upper[j - 1], upper[j]);
    }
    cell.FPieces.clear();
    if (upper.empty()) {
        // Nothing to substitute: the formula stays as it is, letter case and all.
        cell.FPlanText = cell.Formula;
        if (!cell.FPlanText.empty())
            cell.FPieces.push_back({0, static_cast<uint32_t>(cell.FPlanText.size()), -1});
    } else {
        cell.FPlanText = cell.Formula;
        for (char& c : cell.FPlanText)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        ScanNames(
            cell.FPlanText, upper,
            [&cell](size_t begin, size_t end) {
                cell.FPieces.push_back(
                    {static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin), -1});
            },
            [&cell, &upper](size_t k) {
                cell.FPieces.push_back({0, 0, upper[k].second});
            });
    }
    // The brackets of the literal runs; a value adds one level, a negative one's "(".
    int depth = 0;
    bool sound = true;
    for (const TWqCell::TPiece& piece : cell.FPieces)
        for (uint32_t k = 0; sound && piece.Request < 0 && k < piece.Length; ++k) {
            const char c = cell.FPlanText[piece.Begin + k];
            if (c == '@' || c == '[' || c == '{' || c == ']' || c == '}')
                sound = false;
            else if (c == '(')
                sound = ++depth < UWqCells::kMaxBracketDepth - 1;
            else if (c == ')')
                sound = --depth >= 0;
        }
    cell.FPiecesChecked = sound && depth == 0;
    cell.FPiecesPresent = scratch.Present;
    cell.FPiecesMade = true;
}

bool TWqFormula::AssignPlanned(TWqCell* cell, TScratch& scratch)
{
    bool allBlank = true;
    try {
        cell->Decimals = 0;
        cell->TextResult.clear();
        const size_t count = cell->FPlannedRequests.size();
        const TWqCellSet* set = WqCellSet();
        const bool matched = set && cell->FMatchSet == set && cell->FMatchGeneration == set->Generation() &&
                             cell->FMatchStart.size() == count + 1;
        std::vector<TWqCell*>& cells = scratch.Cells;
        TWqSumRec& sum = scratch.Sum;
        for (size_t i = count; i-- > 0;) {
            const TWqCell::TPlannedRequest& planned = cell->FPlannedRequests[i];
            sum.SumItem = cell->Item;
            uint8_t word = planned.Word;
            if (planned.Exact && matched && KeepsMatches(planned.Kind))
                AggregateKept(cell, i, planned.Kind, sum);
            else {
                const TWqSumSpec* request = planned.Exact ? cell->Request(static_cast<int>(i)) : nullptr;
                if (!request) {
                    scratch.Own = ParseSumSpec(cell->RefTokens[static_cast<int>(i)], cell);
                    request = &scratch.Own;
                    word = WordCode(request->FunctionWord);
                }
                sum.SumItem = request->Item;
                CollectMatchingCells(*request, cells);
                AggregateCells(cells, sum, false);
            }
            if (TakeSum(cell, word, sum, scratch.Values[i]))
                allBlank = allBlank && sum.AllBlank;
            else
                scratch.Present[i] = 0;
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kAssignValues, e.what(), ecFormula);
    }
    return allBlank;
}

void TWqFormula::SubstitutePlanned(TWqCell& cell, std::string& expression, TScratch& scratch)
{
    try {
        if (!cell.FPiecesMade || cell.FPiecesPresent != scratch.Present)
            MakePieces(cell, scratch);
        expression.clear();
        for (const TWqCell::TPiece& piece : cell.FPieces)
            if (piece.Request < 0)
                expression.append(cell.FPlanText, piece.Begin, piece.Length);
            else
                for (const char c : scratch.Values[static_cast<size_t>(piece.Request)])
                    expression += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    } catch (const std::exception& e) {
        cell.FPiecesMade = false;
        expression = cell.Formula;
        Report(UWqCells::kSubstituteValues, e.what(), ecFormula);
    }
}

void UWqCells::SortNamesByLength(TNameValues& names)
{
    // Few lines a formula: an insertion sort, stable and without a buffer.
    for (size_t i = 1; i < names.size(); ++i)
        for (size_t j = i; j > 0 && names[j - 1].Name.size() < names[j].Name.size(); --j)
            std::swap(names[j - 1], names[j]);
}

void TWqFormula::SubstituteValuesForVariables(std::string& expression, TNameValues& names)
{
    TScratch scratch;
    Substitute(expression, names, scratch);
}

void TWqFormula::Substitute(std::string& expression, TNameValues& names, TScratch& scratch)
{
    try {
        UWqCells::SortNamesByLength(names);
        // Names and values are upper case as the tokens and numbers come; others get a copy.
        std::vector<std::string>& upper = scratch.UpperCopies;
        upper.clear();
        upper.reserve(names.size() * 2);
        auto upperView = [&upper](const std::string& text) -> std::string_view {
            for (const char c : text)
                if (c >= 'a' && c <= 'z') {
                    upper.push_back(UtlStr::UpperCase(text));
                    return upper.back();
                }
            return text;
        };
        auto& replacements = scratch.Replacements;
        replacements.clear();
        for (const TNameValue& line : names)
            if (!line.Name.empty())
                replacements.emplace_back(upperView(line.Name), upperView(line.Value));
        if (replacements.empty())
            return;
        std::string& text = scratch.Text;
        text.assign(expression);
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        std::string& result = scratch.Result;
        result.clear();
        ScanNames(
            text, replacements,
            [&result, &text](size_t begin, size_t end) { result.append(text, begin, end - begin); },
            [&result, &replacements](size_t k) { result += replacements[k].second; });
        expression.swap(result);
    } catch (const std::exception& e) {
        Report(UWqCells::kSubstituteValues, e.what(), ecFormula);
    }
}

long double TWqFormula::HoursValue(const std::string& text)
{
    const int32_t hours = UtlStr::StrToIntDef(text.substr(0, 2), 0);
    const int32_t minutes = UtlStr::StrToIntDef(text.size() > 3 ? text.substr(3, 2) : std::string(), 0);
    return hours + minutes / 60.0L;
}

namespace
{

// The first bracket error of the expression: its position and message; true when there is none.
// On the way it tells whether brackets other than "(" and ")" and an "@" occur (up to the error).
bool FirstBracketError(const std::string& expression, int& position, std::string& message,
                       bool* otherBrackets = nullptr, bool* at = nullptr)
{
    position = -1;
    message.clear();
    char open[UWqCells::kMaxBracketDepth];
    int depth = 0;
    bool other = false;
    bool sign = false;
    for (size_t j = 0; j < expression.size() && position < 0; ++j) {
        const char c = expression[j];
        if (c == '@')
            sign = true;
        else if (c == '{' || c == '[' || c == '}' || c == ']')
            other = true;
        if (c == '(' || c == '{' || c == '[') {
            if (depth >= UWqCells::kMaxBracketDepth) {
                position = static_cast<int>(j) + 1;
                message = UWqCells::kMaxDepth;
            } else
                open[depth++] = c;
        } else if (c == ')' || c == '}' || c == ']') {
            if (depth == 0) {
                position = static_cast<int>(j) + 1;
                message = UWqCells::kMissingLeft;
                break;
            }
            const char opened = open[--depth];
            if ((c == ')' && opened != '(') || (c == '}' && opened != '{') || (c == ']' && opened != '[')) {
                position = static_cast<int>(j) + 1;
                message = UWqCells::kNoMatch;
            }
        }
    }
    if (position < 0 && depth > 0) {
        position = static_cast<int>(expression.size());
        message = UWqCells::kMissingRight;
    }
    if (otherBrackets)
        *otherBrackets = other;
    if (at)
        *at = sign;
    return position < 0;
}

} // namespace

bool TWqFormula::CheckBrackets(std::string& expression, int& position, std::string& message)
{
    if (!FirstBracketError(expression, position, message))
        return false;
    for (char& c : expression)
        if (c == '[' || c == '{')
            c = '(';
        else if (c == ']' || c == '}')
            c = ')';
    return true;
}

long double TWqFormula::EvaluateFormula(const std::string& expression, int& status, bool bracketsChecked)
{
    status = 0;
    // The evaluator's answer for the expression set: its value, or 0 with the failure's mark.
    auto evaluate = [&status]() -> long double {
        const std::optional<long double> value = UExpression::EvaluateExpression();
        if (!value) {
            status = UExpression::FailureMark();
            return 0;
        }
        status = -1;
        return *value;
    };
    try {
        if (bracketsChecked) {
            UExpression::SetExpression(expression);
            if (expression.size() > UWqCells::kMaxExpressionLength)
                return 0;
            return evaluate();
        }
        // The text is copied only when its brackets are rewritten.
        int position = 0;
        std::string message;
        bool otherBrackets = false;
        bool at = false;
        const bool brackets = FirstBracketError(expression, position, message, &otherBrackets, &at);
        std::string rewritten;
        if (brackets && otherBrackets) {
            rewritten = expression;
            CheckBrackets(rewritten, position, message);
        }
        const std::string& text = rewritten.empty() ? expression : rewritten;
        UExpression::SetExpression(text);
        if (!brackets)
            return 0;
        // The evaluator reads only the first 255 characters, and "@" is no operator: an
        // unresolved scoped name or a call's leading "@" would otherwise read as a value.
        if (text.size() > UWqCells::kMaxExpressionLength || at)
            return 0;
        return evaluate();
    } catch (const std::exception& e) {
        status = 0;
        Report(UWqCells::kEvaluateFormula, e.what(), ecFormula);
        return 0;
    }
}

void TWqCell::RecalculateValue(const std::string& expression, bool allBlank, bool bracketsChecked)
{
    CalculatedExpression = expression;
    if (expression.empty())
        Messages.Add(UWqCells::kUnableToEvaluate + Formula);
    if (HasMessages())
        SetValueText(UWqCells::kError);
    else if (allBlank && !IsConstantFormula())
        ClearValue();
    else if (!TextResult.empty())
        SetValueText(TextResult);
    else {
        int status = 0;
        const long double value = TWqFormula::EvaluateFormula(expression, status, bracketsChecked);
        if (status >= 0) {
            SetValueText(UWqCells::kError);
            Messages.Add(UWqCells::kUnableToEvaluate + expression);
        } else
            try {
                SetValue(Decimals, value);
            } catch (const std::exception& e) {
                SetValueText(UWqCells::kError);
                Messages.Add(std::string(e.what()) + "(" + TRWStr::FloatToStr(static_cast<double>(value)) +
                             ")");
            }
    }
    Evaluated = true;
}

void TWqCell::ReadWhatIfValue()
{
    long double value = 0;
    int32_t decimals = 0;
    if (TClassToken::ParseNumber(ValueText, value, decimals)) {
        try {
            SetValue(decimals, value);
            Evaluated = true;
            return;
        } catch (const std::exception& e) {
            // A typed number that cannot be stored (more than 8 decimals) is an input error too.
            Messages.Add(std::string(e.what()) + "(" + ValueText + ")");
        }
    } else
        Messages.Add(UWqCells::kInvalidWhatIf + ValueText);
    SetValueText(UWqCells::kWhatIfError);
    Evaluated = false;
}

// --- aggregation ------------------------------------------------------------------------------------

void TWqFormula::ClearSum(TWqSumRec& sum)
{
    // Field by field, so that a record used again keeps the room its texts had.
    sum.SumItem = nullptr;
    sum.FirstText.clear();
    sum.JoinedTexts.clear();
    sum.ErrorText.clear();
    sum.TextCount = sum.NumberCount = sum.NonBlankCount = sum.CellCount = sum.MaxDecimals = 0;
    sum.Sum = sum.RoundedSum = sum.MaxValue = sum.MinValue = sum.Average = 0;
    sum.OneText = sum.ManyTexts = sum.OneNumberManyTexts = sum.ManyNumbersMoreTexts = false;
    sum.NumbersOneText = sum.AllNumbers = sum.AllBlank = sum.AnyCells = sum.SumError = false;
}

void TWqFormula::Summarize(const TWqSumSpec& request, TWqSumRec& sum)
{
    ClearSum(sum);
    sum.SumItem = request.Item;
    std::vector<TWqCell*> cells;
    CollectMatchingCells(request, cells);
    Aggregate(cells, sum);
}

void TWqFormula::Aggregate(const std::vector<TWqCell*>& cells, TWqSumRec& sum)
{
    AggregateCells(cells, sum, true);
}

void TWqFormula::AggregateCells(std::span<TWqCell* const> cells, TWqSumRec& sum, bool joinTexts)
{
    TSubdoc* item = sum.SumItem;
    ClearSum(sum);
    sum.SumItem = item;
    sum.AnyCells = !cells.empty();
    for (const TWqCell* cell : cells) {
        if (sum.FirstText.empty())
            sum.FirstText = cell->ValueText;
        if (!cell->ValueText.empty()) {
            if (joinTexts) {
                if (sum.TextCount > 0)
                    sum.JoinedTexts += ",";
                sum.JoinedTexts += cell->ValueText;
            }
            ++sum.TextCount;
        }
        if (cell->IsNumber) {
            const bool first = sum.NumberCount == 0;
            sum.Sum += cell->Value;
            if (first || cell->Value > sum.MaxValue)
                sum.MaxValue = cell->Value;
            if (first || cell->Value < sum.MinValue)
                sum.MinValue = cell->Value;
            if (first || cell->Decimals > sum.MaxDecimals)
                sum.MaxDecimals = cell->Decimals;
            ++sum.NumberCount;
        }
        if (!cell->IsBlank)
            ++sum.NonBlankCount;
        ++sum.CellCount;
    }
    try {
        sum.RoundedSum = CellFormat::RoundTo64(sum.Sum, sum.MaxDecimals);
    } catch (const std::exception& e) {
        sum.SumError = true;
        sum.ErrorText = e.what();
        return;
    }
    sum.Average = sum.NumberCount > 0 ? sum.Sum / sum.NumberCount : 0;
    sum.OneText = sum.TextCount == 1 && sum.NumberCount == 0;
    sum.ManyTexts = sum.TextCount > 1 && sum.NumberCount == 0;
    sum.OneNumberManyTexts = sum.NumberCount == 1 && sum.TextCount > 1;
    sum.ManyNumbersMoreTexts = sum.NumberCount > 1 && sum.NumberCount < sum.TextCount;
    sum.NumbersOneText = sum.NumberCount > 0 && sum.TextCount == 1;
    sum.AllNumbers = sum.NumberCount > 1 && sum.NumberCount == sum.TextCount;
    sum.AllBlank = sum.NonBlankCount == 0;
}

long double TWqFormula::AggregateValue(const std::string& word, const TWqSumRec& sum)
{
    return AggregateValueOf(WordCode(word), sum);
}

std::string TWqFormula::AggregateText(const std::string& word, const TWqSumRec& sum)
{
    if (sum.SumError)
        return UWqCells::kError;
    std::string text;
    try {
        const long double value = CellFormat::RoundTo64(AggregateValue(word, sum), sum.MaxDecimals);
        if (word == "COUNT")
            text = std::to_string(sum.NumberCount);
        else if (word == "NONBLANKCOUNT")
            text = std::to_string(sum.NonBlankCount);
        else if (word == "CELLCOUNT")
            text = std::to_string(sum.CellCount);
        else if (word == "MAX" || word == "MIN" || word == "AVG" || word == "SUM" || word.empty())
            text = CellFormat::MinDecimalsText(sum.MaxDecimals, value);
    } catch (const std::exception&) {
        return UWqCells::kError;
    }
    if (sum.OneText)
        text = sum.FirstText;
    if (sum.ManyTexts)
        text = sum.FirstText + ",...";
    if (sum.AllBlank)
        text.clear();
    return text;
}

void TWqFormula::Report(const char* routine, const std::string& message, uint8_t category)
{
    ++GReports;
    if (TWqCellSet* set = WqCellSet())
        set->Report(routine, message, category);
    else if (TExceptionSet* log = TExceptionSet::Hooked())
        log->Add(UWqCells::kUnit, routine, message, category);
}
