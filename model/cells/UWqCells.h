#pragma once
// Named table cells of item notes. Every table cell of a scanned note becomes a TWqCell (its name,
// its command of formula, number format and what-if word, its value read from the note or
// computed) registered in the program's one cell set, TWqCellSet, which owns every cell. An item
// only refers to the cells of its last scan (TSubdoc::Cells). The set finds cells by place and by
// key, resolves references by column and row, rebuilds every cell's precedents and dependents, and
// releases the cells of items about to be freed. Computing values is TWqFormula's (WqFormula.h).
//
// User-interface thread only; the set's list is locked for every walk all the same, and its lock
// may be taken again by the thread that holds it.

#include "RtfCellRuns.h"
#include "UBaseObj.h"
#include "outline/CellOwner.h"
#include "outline/SortedStrings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QString;
class TExceptionSet;
class TSubdoc;
class TWPRichText;
class TWqCell;
class TWqCellSet;
struct TItemList;
struct TValueGrid;

namespace UWqCells
{
inline constexpr const char* kUnit = "UWqCells";
inline constexpr const char* kVerifyMasterExistence = "VerifyMasterExistence";
inline constexpr const char* kVerifyMasterDependencies = "VerifyMasterDependencies";
inline constexpr const char* kVerify = "Verify";
inline constexpr const char* kCellAtCaret = "CellAtCaret";
inline constexpr const char* kUnnamedCell = "<Unnamed Cell>";
inline constexpr const char* kWhatIf = "WHATIF";
inline constexpr const char* kInvalidReference = "Invalid col/row reference!";
// The hidden marker an audit document puts before each item's text: kMarker + NoteHdrSK1 + "]".
inline constexpr const char* kMarker = "[NMRK:";
} // namespace UWqCells

// One token of a formula resolved into a name request.
struct TWqSumSpec {
    std::string Token;       // upper case
    TWqCell* Cell = nullptr; // the asking cell, or nil
    TSubdoc* Item = nullptr; // the asking item
    uint8_t Kind = 0;        // TClassToken::Classify
    uint8_t Scope = 0;       // TClassToken::ScopeKind
    std::string Qualifier;
    std::string FunctionWord;
    std::string Name;
    int32_t Arguments[3] = {0, 0, 0}; // a cell reference's column, row and table numbers
};

// One table cell of an item's note. Owned by the cell set (or by whoever made it outside a set);
// other cells refer to it through their Precedents and Dependents, and it takes itself out of
// those lists when it is destroyed, so no list ever names a destroyed cell.
class TWqCell : public TBaseObj
{
public:
    explicit TWqCell(TSubdoc* item);
    ~TWqCell() override;
    TWqCell(const TWqCell&) = delete;
    TWqCell& operator=(const TWqCell&) = delete;

    // Name := the trimmed text; UpperName := its upper case (ASCII).
    void SetName(const std::string& text);
    // Splits the command at ";": one part is the formula; two the formula and the format; three
    // add the what-if word ("WHATIF" in any case). Parts are trimmed. A command of four parts or
    // more changes nothing.
    void SetCommand(const std::string& command);
    // The value fields from the cell's text in the note (the item's audit marker removed). A
    // formula cell that was not evaluated holds its text as text; a cell without a formula is a
    // number when its text is one.
    void ReadCellText(const std::string& text);
    // The value fields from a given text (the audit marker removed): a number when it is one.
    void SetValueText(const std::string& text);
    // Stores a computed number: rounded to the decimals (CellFormat::RoundTo64, whose failure
    // leaves the cell unchanged), formatted with the cell's format when it has one (from the
    // value as given), else the rounded value with at least that many decimals.
    void SetValue(int32_t decimals, long double value);
    void ClearValue();
    void ClearMessages();
    // RefTokens := the reference tokens of the formula, each also resolved into its name request
    // (kept for the calculations until the next ParseReferences).
    void ParseReferences();
    // ParseReferences for a formula the other cell has parsed already: its tokens and requests,
    // the requests asked by this cell.
    void TakeReferences(const TWqCell& parsed);
    // The name request of RefTokens[index] as ParseReferences made it; nil when there is none.
    const TWqSumSpec* Request(int index) const;

    bool HasName() const { return !Name.empty(); }
    bool HasFormula() const
    {
        for (const char c : Formula)
            if (static_cast<unsigned char>(c) > ' ')
                return true;
        return false;
    }
    bool HasMessages() const { return !Messages.Empty(); }
    // Appends every transitive precedent not yet in the list, depth first.
    void CollectPrecedents(std::vector<TWqCell*>& list) const;
    // The cell is among its own transitive precedents.
    bool IsCircular() const;
    // At least one dependent and no precedent.
    bool IsSource() const { return !Dependents.empty() && Precedents.empty(); }
    // A formula and no precedent.
    bool IsConstantFormula() const { return HasFormula() && Precedents.empty(); }
    // Every precedent that belongs to `all` is in `done`.
    bool PrecedentsDone(const std::vector<TWqCell*>& done, const std::vector<TWqCell*>& all) const;

    // Computes the cell from the substituted expression (TWqFormula's evaluation); see WqFormula.h.
    // bracketsChecked: the expression is known to pass CheckBrackets unchanged.
    void RecalculateValue(const std::string& expression, bool allBlank, bool bracketsChecked = false);
    // A what-if cell keeps its typed number; another text is an error.
    void ReadWhatIfValue();

    // Table_Column_Row ("1_1_3").
    std::string Key() const;
    // Name, or "<Unnamed Cell>".
    std::string DisplayName() const;
    // "(Column, Row, Table) " + DisplayName + " under " + the item's caption.
    std::string Description() const;
    // "(Column, Row, Table) within (columns, rows)".
    std::string LocationWithin(int32_t columns, int32_t rows) const;

    // What a calculation reads of every cell it passes comes first, the value fields and then the
    // links and marks of the walks, so that a cell costs a calculation few cache lines.
    long double Value = 0;
    int32_t Decimals = 0;
    bool IsNumber = false;
    bool IsText = false;
    bool IsBlank = true;
    bool Evaluated = false; // computed in the current calculation
    std::string ValueText;
    std::vector<TWqCell*> Dependents; // the cells that use this one
    std::vector<TWqCell*> Precedents; // the cells this one's formula uses

private:
    // Scratch marks of the walks over cells; a walk takes a fresh number, so no clearing is needed.
    uint64_t FWalkMark = 0;
    uint64_t FOrderMark = 0;
    int64_t FOrderIndex = 0;

public:
    TSubdoc* Item; // the owning item; nil only for a recalculation's temporary cell
    std::string Formula;
    std::string Name;      // as typed, trimmed
    std::string UpperName; // the form every match uses
    std::string Format;    // number format pattern
    bool HasFormat = false;
    bool WhatIf = false;
    bool Stale = false; // to be removed by the running scan
    std::string TextResult;
    int32_t ParNr = 0; // paragraph number of the cell at scan time
    int32_t Table = 0; // index of the table within the note, 0 for the first
    int32_t Row = 0;   // row and column within the table, 0-based
    int32_t Column = 0;
    std::string CalculatedExpression;
    TSortedStrings RefTokens;
    TSortedStrings Messages;

private:
    friend class TWqCellSet;
    friend class TWqFormula;

    // A number no walk has used yet.
    static uint64_t NewMark();
    // A number that changes whenever the precedents, dependents or formula of a cell may have
    // changed (a rebuild, a new command, a cell registered, renamed or destroyed), so that an
    // order of calculation worked out before stands while it does not.
    static uint64_t GraphChanges();
    static void GraphChanged();
    // The matches and the plan of the previous parse are gone.
    void ForgetMatches();

    std::vector<TWqSumSpec> FRequests; // of RefTokens, in their order
    // The cells each request of a name, an aggregate or a cell reference matched when the
    // dependencies were last rebuilt, one list after the other (request i's from FMatchStart[i]
    // to FMatchStart[i + 1]); they stand for a new match while the set has not changed since.
    std::vector<TWqCell*> FMatchCells;
    std::vector<uint32_t> FMatchStart;
    const TWqCellSet* FMatchSet = nullptr;
    uint64_t FMatchGeneration = 0;

    // The formula as the calculation substitutes into it, made on the first calculation after
    // ParseReferences for the formula it was made from: what each request aggregates, and the
    // upper-case formula cut into its literal runs and the places where the reference tokens'
    // values go, for the tokens that had a value (FPiecesPresent) when it was made; a token that
    // names no cell keeps its text, within which a shorter token's value may stand.
    struct TPiece {
        uint32_t Begin = 0;   // in FPlanText
        uint32_t Length = 0;  // of the literal run, or 0 for a value
        int32_t Request = -1; // the request whose value stands here, or -1 for a literal run
    };
    struct TPlannedRequest {
        uint8_t Kind = 0;
        uint8_t Word = 0;   // the aggregate word's code (TWqFormula)
        bool Exact = false; // the request is the one parsed from the token as it stands
    };
    bool FPlanned = false;
    std::string FPlanFormula;
    std::string FPlanText;
    std::vector<TPiece> FPieces;
    bool FPiecesMade = false;
    // The brackets of the literal runs are sound, none is "[" "{" "]" "}" or "@", and no value
    // can nest too deep: every expression of the pieces passes CheckBrackets unchanged, since a
    // value is a number, in brackets when negative.
    bool FPiecesChecked = false;
    std::vector<char> FPiecesPresent; // for each token, whether it had a value
    std::vector<TPlannedRequest> FPlannedRequests;
    TWqCellSet* FSet = nullptr;               // the set that registered the cell
    uint64_t FSequence = 0;                   // registration order within the set
    size_t FSlot = 0;                         // place in the set's list
    const TSubdoc* FRegisteredItem = nullptr; // the item the set indexes the cell under
    bool FDying = false;
};

// A note a verify scanned with a formula among its cells, handed over for the values written
// next: the stored bytes it was read from with the place of each cell's text in them, or, when a
// formula cell's text has no place there that a value can be written into, the note itself still
// checked out.
struct TKeptNote {
    std::string Stored;
    std::vector<TWqCell*> Cells;             // the item's cells as the scan made them
    std::vector<RtfCellRuns::TCellRun> Runs; // of each of them; Plain when it is the cell's text
    std::unique_ptr<TWPRichText> Text;
    bool Kept() const { return Text || !Cells.empty(); }
};

// The notes a verify kept, by item.
using TKeptNotes = std::unordered_map<TSubdoc*, TKeptNote>;

// The program's cells: a locked list that owns them in the order they were registered, with
// indexes by item and by upper-case name that keep that order.
class TWqCellSet : public TBaseObj, public TCellOwner
{
public:
    // `log` receives the reports of the scans and calculations; without one they go to the log
    // hooked as the program's handler.
    explicit TWqCellSet(TExceptionSet* log = nullptr);
    ~TWqCellSet() override;
    TWqCellSet(const TWqCellSet&) = delete;
    TWqCellSet& operator=(const TWqCellSet&) = delete;

    // Destroys every cell (last first).
    void Clear();
    // A new cell of the item, registered last.
    TWqCell* AddCell(TSubdoc* item);
    // Takes the cell out and destroys it (nothing for a cell that is not registered).
    void RemoveCell(TWqCell* cell);
    bool Contains(const TWqCell* cell) const;
    int Count() const;
    // The registered cells in registration order.
    std::vector<TWqCell*> Cells() const;

    // The item's scan state := -1 and every registered cell of the item Stale.
    void MarkItemCells(TSubdoc* item);
    // Destroys the item's registered cells that are still Stale.
    void SweepStaleCells(TSubdoc* item);
    // Each item's scan state := -1 and its cell list emptied; every registered cell whose item is
    // nil or listed is taken out of the set and destroyed.
    void ReleaseItems(const std::vector<TSubdoc*>& items) override;

    // The last cell of the item's cell list with that place; nil when none.
    static TWqCell* FindCellAt(const TSubdoc* item, int32_t column, int32_t table, int32_t row);
    // The last cell of the item's cell list whose key is the text.
    static TWqCell* FindCellByKey(const TSubdoc* item, const std::string& key);
    // The item's cell at the control's caret; nil when the caret is not in a table cell. The
    // caret, selection and update state of the control are as they were afterwards.
    TWqCell* CellAtCaret(const TSubdoc* item, TWPRichText& control);
    // The cell an RCR, ACR, RCRT or ACRT token of the cell names within the cell's item; nil
    // when none.
    static TWqCell* ResolveReference(const TWqCell* cell, const std::string& token);
    // The same for an upper-case token whose three numbers are read already.
    static TWqCell* ResolveReference(const TWqCell* cell, const std::string& token,
                                     const int32_t (&arguments)[3]);
    // Every transitive precedent of the item's cells into one list (each once).
    static void CollectPrecedents(const TSubdoc* item, std::vector<TWqCell*>& list);

    // --- scans ---------------------------------------------------------------------------------
    // Scans the item's stored note: new cells for its table cells replace its previous ones; the
    // item's scan state becomes its number of tables. Failures are reported (category 9).
    // With `keep`, a note with a formula cell is handed over (after a scan without failure), for a
    // caller that writes values into it next.
    void ScanItem(TSubdoc& item, TExceptionSet* log, TKeptNote* keep = nullptr);
    // Rebuilds the reference tokens, precedents and dependents of the cells. Failures are
    // reported (category 9).
    void VerifyDependencies(const std::vector<TWqCell*>& cells, TExceptionSet* log);
    // Scans every item of the list not scanned yet (appending it to `scanned` when given), then
    // rebuilds the dependencies of every registered cell. False at once while a Verify runs, and
    // after a failure (reported, category 10). With `kept`, the notes of scanned items that have a
    // formula are kept in it (up to kMaxKeptNotes); the caller checks in those still checked out.
    bool Verify(TItemList& items, std::vector<TSubdoc*>* scanned, TKeptNotes* kept = nullptr);
    bool Verifying = false;
    static constexpr size_t kMaxKeptNotes = 2000;

    // --- name lists (each clears its output first) ---------------------------------------------
    // The UpperName of every named cell of the items, item by item, duplicates kept.
    static void CollectCellNames(const std::vector<TSubdoc*>& items, std::vector<std::string>& names);
    // "NAME=name" for each name of CollectCellNames.
    static void ListCellNames(const std::vector<TSubdoc*>& items, std::vector<std::string>& lines);
    // The Name of every named cell in table 0 or of an item with IncludeAllCells, each text once
    // (letter case ignored; the first spelling met stays).
    static void CollectColumnNames(const std::vector<TSubdoc*>& items, std::vector<std::string>& names);
    static void CollectItemCaptions(const std::vector<TSubdoc*>& items, std::vector<std::string>& captions);

    // --- the values of named cells by item (WqCellValues.cpp, CellValues.h) ----------------------
    // The grid of the items' values: the columns are the names of the heading lines "name=caption"
    // (a "=" after the first character) in their order, captioned by their values, or without
    // headings the column names of the items (CollectColumnNames); a value cell is the SUM
    // aggregate text of the item's cells of its column's name, asked for in the item's scope.
    static void FillValueGrid(TValueGrid& grid, const std::vector<TSubdoc*>& items,
                              const std::vector<std::string>& headings);
    // The CSV lines of the grid: the project title, the search text, a blank field, the headings
    // and a line per item (its position, its caption and its values). No lines for a grid without
    // a column or without an item.
    static void BuildCsvLines(std::vector<std::string>& lines, const TValueGrid& grid,
                              const std::string& searchText, const std::string& projectTitle);
    // FillValueGrid, then the lines of that grid.
    static void BuildCsvLines(std::vector<std::string>& lines, const std::vector<TSubdoc*>& items,
                              const std::string& searchText, const std::string& projectTitle,
                              const std::vector<std::string>& headings);

    // --- for the name requests -----------------------------------------------------------------
    std::recursive_mutex& Lock() const { return FLock; }
    // Appends the registered cells of the item in registration order. REQUIRES: the lock held.
    void AppendCellsOf(const TSubdoc* item, std::vector<TWqCell*>& list) const;
    // The registered cells of the item in registration order (nil when none). REQUIRES: the lock
    // held; the list is valid until the set changes.
    const std::vector<TWqCell*>* CellsOf(const TSubdoc* item) const;
    // The registered cells with that upper-case name, in registration order (nil when none).
    // REQUIRES: the lock held; the list is valid until the set changes.
    const std::vector<TWqCell*>* CellsNamed(const std::string& upperName) const;

    // Between BeginRequests and EndRequests (they nest) the set keeps, from the first request
    // that asks, the normalised captions of the items that have cells and of their ancestors, for
    // the requests of one verify or one calculation, during which no caption changes; a cell
    // registered or destroyed meanwhile drops them.
    void BeginRequests();
    void EndRequests();
    // The items of the snapshot with that normalised caption (nil for none); false without a
    // current snapshot. REQUIRES: the lock held.
    bool ItemsCaptioned(const std::string& caption, const std::vector<const TSubdoc*>*& items) const;

    // A number that changes whenever a cell is registered, renamed or destroyed.
    uint64_t Generation() const { return FGeneration; }

    // Registration order (for sorting cells gathered from several indexes).
    static bool EarlierRegistered(const TWqCell* a, const TWqCell* b);

    // Reports to the set's log (or the hooked one).
    void Report(const char* routine, const std::string& message, uint8_t category) const;
    TExceptionSet* Log() const { return FLog; }

private:
    friend class TWqCell;
    // A registered cell's name changed from `oldUpper`.
    void Renamed(TWqCell* cell, const std::string& oldUpper);
    // Takes the cells out of every index and list and destroys them; their neighbours' precedent
    // and dependent lists lose them first, in one pass.
    void DestroyCells(const std::vector<TWqCell*>& cells);
    void Compact() const;

    TExceptionSet* FLog;
    mutable std::recursive_mutex FLock;
    // The registered cells in registration order (holes are nil). They live in blocks of the set
    // rather than each on its own, so that cells scanned together lie together, and a calculation
    // that walks them in their order walks memory in order; a destroyed cell's place is reused.
    mutable std::vector<TWqCell*> FCells;
    std::vector<void*> FBlocks;
    std::vector<void*> FFreePlaces;
    size_t FBlockUsed = 0;
    void* TakePlace();
    void ReturnPlace(void* place);
    mutable size_t FHoles = 0;
    uint64_t FNextSequence = 1;
    std::unordered_map<const TSubdoc*, std::vector<TWqCell*>> FByItem;
    std::unordered_map<std::string, std::vector<TWqCell*>> FByName;
    std::unordered_set<const TWqCell*> FRegistered; // compared, never followed
    mutable std::unordered_map<std::string, std::vector<const TSubdoc*>> FCaptions;
    int FRequestDepth = 0;
    mutable bool FCaptionsValid = false;
    uint64_t FGeneration = 1;
};

// The requests of one verify or calculation over the set (nothing without a set).
class TRequestSession
{
public:
    explicit TRequestSession(TWqCellSet* set) : FSet(set)
    {
        if (FSet)
            FSet->BeginRequests();
    }
    ~TRequestSession()
    {
        if (FSet)
            FSet->EndRequests();
    }
    TRequestSession(const TRequestSession&) = delete;
    TRequestSession& operator=(const TRequestSession&) = delete;

private:
    TWqCellSet* FSet;
};

// The program's cell set (nil before start-up creates it and after shutdown frees it). Installing
// one also makes it the cell owner and lets the item display rescan items and write calculated
// values into shown notes; installing nil takes both away. Returns the set replaced.
TWqCellSet* WqCellSet();
TWqCellSet* InstallWqCellSet(TWqCellSet* set);

namespace UWqCells
{
// The item's first cell whose upper-case name equals the upper-cased name; nil when none.
TWqCell* FindCell(const TSubdoc& item, const std::string& name);
// Some cell of the item has a name of the name=value lines (letter case ignored).
bool HasCellNamedIn(const TSubdoc& item, const std::vector<std::string>& lines);
// Some cell of the item lies in a table row of one cell.
bool HasSingleCellRow(const TSubdoc& item);
// The text of a note as UTF-8, and back. Cell names, commands and values are mostly ASCII: those
// are copied character by character, without the buffers a general conversion makes.
std::string Utf8(const QString& text);
QString FromUtf8(const std::string& text);
} // namespace UWqCells

// Scans one item's stored note into the program's cell set (nothing without one).
void VerifyMasterExistence(TSubdoc& item, TExceptionSet* log);
// Rebuilds the tokens, precedents and dependents of the cells against the program's cell set.
void VerifyMasterDependencies(const std::vector<TWqCell*>& cells, TExceptionSet* log);
