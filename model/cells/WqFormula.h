#pragma once
// Cell calculation: TWqFormula finds which cells must be computed and in which order, detects
// circular references, turns every reference token of a formula into a value by aggregating the
// cells the token names (TWqSumSpec, TWqSumRec), substitutes the values into the formula, checks
// its brackets, evaluates it with the expression evaluator, stores the result in the cell and
// writes "Error" or the values into the table cells of a note.
//
// Stateless class methods over the program's cell set (WqCellSet); user-interface thread only,
// since the evaluator is not re-entrant.

#include "UClassToken.h"
#include "UWqCells.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TExceptionSet;
class TSubdoc;
class TWPRichText;

namespace UWqCells
{
inline constexpr const char* kEvaluateFormula = "EvaluateFormula";
inline constexpr const char* kRecalculateCell = "RecalculateCell";
inline constexpr const char* kRecalculateDependentCellValues = "RecalculateDependentCellValues";
inline constexpr const char* kDetermineCalculationOrder = "DetermineCalculationOrder";
inline constexpr const char* kAssignValues = "AssignValuesToVariablesFromSysCells";
inline constexpr const char* kSubstituteValues = "SubstituteValuesForVariables";
inline constexpr const char* kAssertCalculatedCellValues = "AssertCalculatedCellValues";
inline constexpr const char* kRedundantCell = "Redundant Cell";
inline constexpr const char* kCircular = "This cell references itself in a circular calculation!";
inline constexpr const char* kUnableToEvaluate = "Unable to evaluate ";
inline constexpr const char* kUnableToAssign = "Unable to apply value assignments.";
inline constexpr const char* kPossibleCircular = "Possible circular reference encountered.";
inline constexpr const char* kInvalidWhatIf = "Invalid WhatIf Value: ";
inline constexpr const char* kError = "Error";
inline constexpr const char* kWhatIfError = "CV_ERR";
inline constexpr const char* kMaxDepth = "Maximum parenthetic depth exceeded!";
inline constexpr const char* kMissingLeft = "Missing left parenthesis!";
inline constexpr const char* kNoMatch = "Parentheses do not match!";
inline constexpr const char* kMissingRight = "Missing right parenthesis!";
// The evaluator reads this many characters of an expression; a longer one is not evaluated.
inline constexpr size_t kMaxExpressionLength = 255;
inline constexpr int kMaxBracketDepth = 100;
} // namespace UWqCells

// The aggregate of the cells one name request matched.
struct TWqSumRec {
    TSubdoc* SumItem = nullptr; // the request's item
    std::string FirstText;      // the first non-empty ValueText
    std::string JoinedTexts;    // the non-empty ValueTexts joined with ","
    int32_t TextCount = 0;
    long double Sum = 0;
    long double RoundedSum = 0;
    long double MaxValue = 0;
    long double MinValue = 0;
    long double Average = 0;
    int32_t NumberCount = 0;
    int32_t NonBlankCount = 0;
    int32_t CellCount = 0;
    int32_t MaxDecimals = 0;
    std::string ErrorText;
    bool OneText = false;
    bool ManyTexts = false;
    bool OneNumberManyTexts = false;
    bool ManyNumbersMoreTexts = false;
    bool NumbersOneText = false;
    bool AllNumbers = false;
    bool AllBlank = false;
    bool AnyCells = false;
    bool SumError = false;
};

// A formula's reference tokens with their values during one calculation (token=value).
struct TNameValue {
    std::string Name;
    std::string Value;
};
using TNameValues = std::vector<TNameValue>;

namespace UWqCells
{
// The cell lies in the request's scope (0 to 8).
bool InScope(const TWqSumSpec& request, const TWqCell& cell);
// The cell's UpperName is the request's Name.
bool NameMatches(const TWqSumSpec& request, const TWqCell& cell);
// Longest names first; names of equal length keep their order.
void SortNamesByLength(TNameValues& names);
} // namespace UWqCells

class TWqFormula
{
public:
    TWqFormula() = delete;

    // --- name requests ---------------------------------------------------------------------------
    static TWqSumSpec ParseSumSpec(const std::string& token, TWqCell* cell);
    static TWqSumSpec ParseSumSpec(const std::string& token, TSubdoc* item);
    // Names and aggregate calls: every registered cell in scope with the name, in registration
    // order. A cell reference: the cell it names, or the message "Invalid col/row reference!" on
    // the asking cell. Other kinds: none.
    static void CollectMatchingCells(const TWqSumSpec& request, std::vector<TWqCell*>& cells);
    static std::string CellKeyText(int32_t table, int32_t column, int32_t row);
    // A rebuild of the dependencies keeps the matches of requests of this kind (names, aggregate
    // calls and cell references), which stand for new ones while the cell set is unchanged.
    static bool KeepsMatches(uint8_t kind)
    {
        return kind == TClassToken::tkName || kind == TClassToken::tkAggregate ||
               kind == TClassToken::tkCellRef;
    }

    // --- calculation -----------------------------------------------------------------------------
    // Computes every cell downstream of the source cells and constant formulas of the items; the
    // computed cells in `calculated`.
    static void RecalculateAll(const std::vector<TSubdoc*>& items, std::vector<TWqCell*>& calculated);
    static void RecalculateCell(TWqCell* cell, std::vector<TWqCell*>& calculated);
    static void RecalculateDependentCellValues(TWqCell* cell, bool includeItself,
                                               std::vector<TWqCell*>& calculated);
    // The cells to compute after the cell (the cell too when includeItself), layer by layer of
    // dependence when that covers them all; else (a cycle) in breadth-first order of dependence.
    // True when the cells form a cycle.
    static bool DetermineCalculationOrder(TWqCell* cell, std::vector<TWqCell*>& order, bool includeItself);
    // Every pending cell whose precedents within `all` are all done, in pending order.
    static void CollectReadyCells(const std::vector<TWqCell*>& done, const std::vector<TWqCell*>& pending,
                                  const std::vector<TWqCell*>& all, std::vector<TWqCell*>& layer);
    // Fills the token=value lines from the cells the tokens name (a token naming no cell loses its
    // line); sets the cell's Decimals and TextResult. True when every named cell is blank.
    static bool AssignValuesToVariablesFromSysCells(TWqCell* cell, TNameValues& names);
    // Replaces every name that stands as a whole token by its value, longest names first, in one
    // left-to-right pass that never looks into an inserted value; the result is upper case.
    static void SubstituteValuesForVariables(std::string& expression, TNameValues& names);
    // Hours + minutes / 60 of "hh:mm".
    static long double HoursValue(const std::string& text);
    // status -1: success; 0: a failure without position (brackets, an expression longer than
    // kMaxExpressionLength or still holding "@" after substitution, an arithmetic failure); above
    // 0: the evaluator's failure position. The value is 0 on failure.
    // bracketsChecked: the expression is known to pass CheckBrackets unchanged and to hold no "@".
    static long double EvaluateFormula(const std::string& expression, int& status,
                                       bool bracketsChecked = false);
    // Checks the nesting of "(", "[" and "{"; on success rewrites "[" "{" to "(" and "]" "}" to
    // ")". On failure position and message tell where and why.
    static bool CheckBrackets(std::string& expression, int& position, std::string& message);

    // --- aggregation -----------------------------------------------------------------------------
    static void Summarize(const TWqSumSpec& request, TWqSumRec& sum);
    static void Aggregate(const std::vector<TWqCell*>& cells, TWqSumRec& sum);
    static long double AggregateValue(const std::string& word, const TWqSumRec& sum);
    static std::string AggregateText(const std::string& word, const TWqSumRec& sum);
    static void ClearSum(TWqSumRec& sum);

    // --- notes -----------------------------------------------------------------------------------
    // Writes "Error" (a cell with messages) or the value text (a formula cell) into the table cells
    // of the control's text that are the item's cells; true when a text changed. The control's
    // caret and selection are as they were afterwards.
    static bool AssertCalculatedCellValues(TSubdoc& item, TWPRichText& control);
    // Run Table Computations on the current item shown in `editor`, over every item of the open
    // projects (`allItems`): the item is marked modified, every item not scanned yet is scanned,
    // the items the current one depends on (or the current one alone) and the items scanned now
    // are calculated, and the values are written into the editor and into the stored notes of the
    // items of the computed cells. The caller has committed the editor into the item before.
    static void RunTableComputations(TSubdoc& current, TWPRichText& editor, TItemList& allItems);

private:
    struct TScratch;
    // DetermineCalculationOrder in its steps.
    struct TOrderGraph;
    // The cells downstream of the cell (the cell too when includeItself) in breadth-first order of
    // dependence, each marked with inOrder; a dependent the cell lists twice is reported.
    static void CollectDownstream(TWqCell* cell, bool includeItself, uint64_t inOrder,
                                  std::vector<TWqCell*>& order);
    // Fills the graph of graph.Pending: which pending cells (marked inOrder, the cell left out)
    // each waits on, the cells that wait on none, and which have a formula.
    static void LinkPending(const TWqCell* cell, uint64_t inOrder, TOrderGraph& graph);
    // The cells done layer by layer as places in graph.Pending, kStartCell first for the cell the
    // order starts from; a cell on a cycle is never done.
    static std::vector<uint32_t> LayeredOrder(TOrderGraph& graph);
    // RecalculateDependentCellValues; with `memo`, the order of the last such calculation is
    // taken again when it started from the same cells and no cell changed since.
    static void Calculate(TWqCell* cell, bool includeItself, std::vector<TWqCell*>& calculated, bool memo);
    static bool AssignValues(TWqCell* cell, TNameValues& names, TScratch& scratch);
    static void Substitute(std::string& expression, TNameValues& names, TScratch& scratch);
    // The cell's plan (TWqCell::FPlannedRequests) for its current formula and tokens; its pieces
    // come with the first substitution.
    static void MakePlan(TWqCell& cell);
    // The cell's pieces for the tokens scratch.Present marks as having a value.
    static void MakePieces(TWqCell& cell, TScratch& scratch);
    // AssignValues for the cell's own reference tokens along its plan: the value of token i in
    // scratch.Values[i], scratch.Present[i] cleared for a token that names no cell.
    static bool AssignPlanned(TWqCell* cell, TScratch& scratch);
    // The cell's formula with the values of scratch.Values substituted, as Substitute makes it
    // (the pieces made again when another set of tokens has a value).
    static void SubstitutePlanned(TWqCell& cell, std::string& expression, TScratch& scratch);
    // A request's aggregate taken into the cell: its decimals, its text result, a message; the
    // value's text in `value`. False when the request matched no cell.
    static bool TakeSum(TWqCell* cell, uint8_t word, const TWqSumRec& sum, std::string& value);
    // Aggregates the matches the last rebuild kept for the cell's request (KeepsMatches).
    static void AggregateKept(TWqCell* cell, size_t request, uint8_t kind, TWqSumRec& sum);
    // Aggregate; the calculation leaves JoinedTexts empty, since it reads only the counts.
    static void AggregateCells(std::span<TWqCell* const> cells, TWqSumRec& sum, bool joinTexts);
    // AssertCalculatedCellValues for the very text the item's cells were scanned from, unchanged
    // since: each cell is written at its scanned paragraph (ParNr).
    static bool WriteAtScannedPlaces(TSubdoc& item, TWPRichText& text);
    // Writes the values of the item's cells into the note a verify kept for it (into its stored
    // bytes where they can be, else into its document) and stores it when one changed; the note
    // is let go.
    static void WriteKeptNote(TSubdoc& item, TKeptNote& note);
    static void Report(const char* routine, const std::string& message, uint8_t category);
};
