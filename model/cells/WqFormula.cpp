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
}

// The items of the sub-trees of `roots` (the roots included), unless they are more than `limit`:
// then false, and the caller looks the name up instead.
bool CollectSubtrees(const std::vector<TSubdoc*>& roots, size_t limit, std::vector<const TSubdoc*>& items)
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

} // namespace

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
        if (TWqCell* found = TWqCellSet::ResolveReference(request.Cell, request.Token))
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
            items.push_back(mine);
            byItems = true;
        }
        break;
    case TClassToken::skAtName:
        if (mine)
            byItems = CollectSubtrees({const_cast<TSubdoc*>(mine)}, named->size(), items);
        break;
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
    if (items.size() > 1)
        std::sort(candidates.begin(), candidates.end(), TWqCellSet::EarlierRegistered);
    for (TWqCell* cell : candidates)
        keep(cell);
}

std::string TWqFormula::CellKeyText(int32_t table, int32_t column, int32_t row)
{
    return std::to_string(table) + "_" + std::to_string(column) + "_" + std::to_string(row);
}

// --- the order of a calculation ---------------------------------------------------------------------

void TWqFormula::RecalculateAll(const std::vector<TSubdoc*>& items, std::vector<TWqCell*>& calculated)
{
    TWqCell start(nullptr);
    const uint64_t mark = TWqCell::NewMark();
    for (const TSubdoc* item : items)
        if (item)
            for (TWqCell* cell : item->Cells)
                if (cell && cell->FWalkMark != mark && (cell->IsSource() || cell->IsConstantFormula())) {
                    cell->FWalkMark = mark;
                    start.Dependents.push_back(cell);
                }
    RecalculateCell(&start, calculated);
}

void TWqFormula::RecalculateCell(TWqCell* cell, std::vector<TWqCell*>& calculated)
{
    try {
        RecalculateDependentCellValues(cell, cell->IsConstantFormula(), calculated);
    } catch (const std::exception& e) {
        Report(UWqCells::kRecalculateCell, e.what(), ecFormula);
    }
}

void TWqFormula::DetermineCalculationOrder(TWqCell* cell, std::vector<TWqCell*>& order, bool& circular,
                                           bool includeItself)
{
    try {
        order.clear();
        const uint64_t inOrder = TWqCell::NewMark();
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
        for (size_t i = 0; i < order.size(); ++i)
            for (TWqCell* dependent : order[i]->Dependents)
                if (dependent->FOrderMark != inOrder) {
                    dependent->FOrderMark = inOrder;
                    order.push_back(dependent);
                }

        // Layers of dependence over `all` (the order and the cell): a pending cell is ready when
        // each of its precedents within `all` is done; a layer is every cell made ready by the
        // layers before it, in the order's order.
        const bool cellInOrder = std::find(order.begin(), order.end(), cell) != order.end();
        cell->FOrderMark = inOrder;
        const size_t allCount = order.size() + 1;
        std::vector<TWqCell*> pending;
        pending.reserve(order.size());
        for (TWqCell* c : order)
            if (c != cell)
                pending.push_back(c);
        const uint64_t doneMark = TWqCell::NewMark();
        cell->FDoneMark = doneMark;
        std::vector<TWqCell*> done{cell};
        std::vector<std::vector<TWqCell*>> waitingOn(pending.size());
        std::vector<TWqCell*> layer;
        for (size_t i = 0; i < pending.size(); ++i)
            pending[i]->FOrderIndex = static_cast<int64_t>(i);
        for (TWqCell* c : pending) {
            c->FWaiting = 0;
            for (TWqCell* precedent : c->Precedents)
                if (precedent->FOrderMark == inOrder && precedent != cell) {
                    ++c->FWaiting;
                    waitingOn[static_cast<size_t>(precedent->FOrderIndex)].push_back(c);
                }
            if (c->FWaiting == 0)
                layer.push_back(c);
        }
        while (!layer.empty()) {
            for (TWqCell* c : layer) {
                c->FDoneMark = doneMark;
                done.push_back(c);
            }
            std::vector<TWqCell*> next;
            for (TWqCell* c : layer)
                for (TWqCell* waiting : waitingOn[static_cast<size_t>(c->FOrderIndex)])
                    if (--waiting->FWaiting == 0)
                        next.push_back(waiting);
            std::sort(next.begin(), next.end(),
                      [](const TWqCell* a, const TWqCell* b) { return a->FOrderIndex < b->FOrderIndex; });
            layer = std::move(next);
        }
        if (done.size() < allCount)
            circular = true;
        if (!cellInOrder)
            done.erase(done.begin());
        if (done.size() == order.size()) {
            order.clear();
            for (TWqCell* c : done)
                if (c->HasFormula())
                    order.push_back(c);
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kDetermineCalculationOrder, e.what(), ecFormula);
    }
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
    calculated.clear();
    try {
        std::vector<TWqCell*> order;
        bool circular = false;
        DetermineCalculationOrder(cell, order, circular, includeItself);
        for (TWqCell* c : order) {
            std::string expression = c->Formula;
            c->ClearMessages();
            if (!c->HasFormula())
                continue;
            if (circular && c->IsCircular())
                c->Messages.Add(UWqCells::kCircular);
            calculated.push_back(c);
            TNameValues names;
            names.reserve(static_cast<size_t>(c->RefTokens.Count()));
            for (const std::string& token : c->RefTokens)
                names.push_back({token, std::string()});
            bool allBlank = true;
            try {
                AssignValuesToVariablesFromSysCells(c, names, allBlank);
            } catch (const std::exception&) {
                c->Messages.Add(UWqCells::kUnableToAssign);
            }
            try {
                SubstituteValuesForVariables(expression, names);
            } catch (const std::exception&) {
                c->Messages.Add(UWqCells::kPossibleCircular);
            }
            if (c->WhatIf && !UtlStr::Trim(c->ValueText).empty())
                c->ReadWhatIfValue();
            else
                c->RecalculateValue(expression, allBlank);
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kRecalculateDependentCellValues, e.what(), ecFormula);
    }
}

void TWqFormula::AssignValuesToVariablesFromSysCells(TWqCell* cell, TNameValues& names, bool& allBlank)
{
    try {
        cell->Decimals = 0;
        cell->TextResult.clear();
        allBlank = true;
        for (size_t i = names.size(); i-- > 0;) {
            const TWqSumSpec request = ParseSumSpec(names[i].Name, cell);
            TWqSumRec sum;
            Summarize(request, sum);
            if (sum.AnyCells) {
                cell->Decimals = std::max(cell->Decimals, sum.MaxDecimals);
                long double value;
                if (sum.OneText) {
                    const std::string& first = sum.FirstText;
                    if (first.size() == 5 && first[2] == ':') {
                        cell->Decimals = 2;
                        value = HoursValue(first);
                    } else {
                        cell->TextResult = first;
                        value = AggregateValue(request.FunctionWord, sum);
                    }
                } else
                    value = AggregateValue(request.FunctionWord, sum);
                names[i].Value = CellFormat::FormulaNumberText(value);
                if (!sum.AllBlank)
                    allBlank = false;
            }
            if (sum.SumError)
                cell->Messages.Add(sum.ErrorText);
            if (!sum.AnyCells)
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
        }
    } catch (const std::exception& e) {
        Report(UWqCells::kAssignValues, e.what(), ecFormula);
    }
}

void UWqCells::SortNamesByLength(TNameValues& names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const TNameValue& a, const TNameValue& b) { return a.Name.size() > b.Name.size(); });
}

namespace
{

// The characters a name or a call word is made of: next to one of them, a name is part of a
// longer token.
bool IsTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' || c == '.';
}

} // namespace

void TWqFormula::SubstituteValuesForVariables(std::string& expression, TNameValues& names)
{
    try {
        UWqCells::SortNamesByLength(names);
        std::vector<std::pair<std::string, std::string>> replacements;
        for (const TNameValue& line : names)
            if (!line.Name.empty())
                replacements.emplace_back(UtlStr::UpperCase(line.Name), UtlStr::UpperCase(line.Value));
        if (replacements.empty())
            return;
        const std::string text = UtlStr::UpperCase(expression);
        std::string result;
        result.reserve(text.size() + 16);
        const size_t n = text.size();
        size_t i = 0;
        while (i < n) {
            bool replaced = false;
            if (i == 0 || !IsTokenChar(text[i - 1]))
                for (const auto& [name, value] : replacements) {
                    const size_t end = i + name.size();
                    if (end > n || text.compare(i, name.size(), name) != 0)
                        continue;
                    // A name ends where its token ends; a call ends with its ")".
                    if (name.back() != ')' && end < n && (IsTokenChar(text[end]) || text[end] == '('))
                        continue;
                    result += value;
                    i = end;
                    replaced = true;
                    break;
                }
            if (!replaced)
                result += text[i++];
        }
        expression = std::move(result);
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

bool TWqFormula::CheckBrackets(std::string& expression, int& position, std::string& message)
{
    position = -1;
    message.clear();
    std::vector<char> open;
    for (size_t j = 0; j < expression.size() && position < 0; ++j) {
        const char c = expression[j];
        if (c == '(' || c == '{' || c == '[') {
            if (static_cast<int>(open.size()) >= UWqCells::kMaxBracketDepth) {
                position = static_cast<int>(j) + 1;
                message = UWqCells::kMaxDepth;
            } else
                open.push_back(c);
        } else if (c == ')' || c == '}' || c == ']') {
            if (open.empty()) {
                position = static_cast<int>(j) + 1;
                message = UWqCells::kMissingLeft;
                break;
            }
            const char opened = open.back();
            open.pop_back();
            if ((c == ')' && opened != '(') || (c == '}' && opened != '{') || (c == ']' && opened != '[')) {
                position = static_cast<int>(j) + 1;
                message = UWqCells::kNoMatch;
            }
        }
    }
    if (position < 0 && !open.empty()) {
        position = static_cast<int>(expression.size());
        message = UWqCells::kMissingRight;
    }
    if (position >= 0)
        return false;
    for (char& c : expression)
        if (c == '[' || c == '{')
            c = '(';
        else if (c == ']' || c == '}')
            c = ')';
    return true;
}

long double TWqFormula::EvaluateFormula(const std::string& expression, int& status)
{
    status = 0;
    try {
        std::string text = expression;
        int position = 0;
        std::string message;
        const bool brackets = CheckBrackets(text, position, message);
        UExpression::SetExpression(text);
        if (!brackets)
            return 0;
        // The evaluator reads only the first 255 characters, and "@" is no operator: an
        // unresolved scoped name or a call's leading "@" would otherwise read as a value.
        if (text.size() > UWqCells::kMaxExpressionLength || text.find('@') != std::string::npos)
            return 0;
        bool ok = false;
        const long double value = UExpression::EvaluateExpression(ok);
        if (!ok) {
            status = UExpression::FailureMark();
            return 0;
        }
        status = -1;
        return value;
    } catch (const std::exception& e) {
        status = 0;
        Report(UWqCells::kEvaluateFormula, e.what(), ecFormula);
        return 0;
    }
}

void TWqCell::RecalculateValue(const std::string& expression, bool allBlank)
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
        const long double value = TWqFormula::EvaluateFormula(expression, status);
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
    sum = TWqSumRec();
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
    TSubdoc* item = sum.SumItem;
    ClearSum(sum);
    sum.SumItem = item;
    sum.AnyCells = !cells.empty();
    for (const TWqCell* cell : cells) {
        if (sum.FirstText.empty())
            sum.FirstText = cell->ValueText;
        if (!cell->ValueText.empty()) {
            if (sum.TextCount > 0)
                sum.JoinedTexts += ",";
            sum.JoinedTexts += cell->ValueText;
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
    if (word == "COUNT")
        return sum.NumberCount;
    if (word == "NONBLANKCOUNT")
        return sum.NonBlankCount;
    if (word == "CELLCOUNT")
        return sum.CellCount;
    if (word == "MAX")
        return sum.MaxValue;
    if (word == "MIN")
        return sum.MinValue;
    if (word == "AVG")
        return sum.Average;
    if (word == "SUM" || word.empty())
        return sum.Sum;
    return 0;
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
    if (TWqCellSet* set = WqCellSet())
        set->Report(routine, message, category);
    else if (TExceptionSet* log = TExceptionSet::Hooked())
        log->Add(UWqCells::kUnit, routine, message, category);
}
