// The view set over the project tables: LoadFromClient builds views and items from ProjView,
// NoteView, NoteHdr and NoteIndx; SaveToClient writes them back. Both run on the user-interface
// thread and move the tables' indexes and cursors.
//
// Rows are written through the column lists below: the values an object would give its row are
// compared with what the row holds, and only a row that differs is edited and posted, so saving a
// large project whose items did not change touches no record.

#include "outline/ViewSet.h"

#include "AsciiText.h"
#include "Gateway.h"
#include "Ports.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "mtxMemTableStore.h"
#include "outline/FontSelection.h"
#include "outline/ItemRows.h"
#include "outline/StoredRows.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace
{

using namespace UProblemDomain;

TReferenceMigration& InstalledMigration()
{
    static TReferenceMigration migration;
    return migration;
}

TMemClient& Client(TMemClientSet* tables, const char* name)
{
    TMemClient* client = tables ? tables->ClientByName(name) : nullptr;
    if (!client)
        throw Exception(std::string("The project has no table ") + name);
    return *client;
}

const char* YesOrEmpty(bool flag)
{
    return flag ? "Y" : "";
}

// The lines of a list as a memo's bytes (CR LF between lines).
std::string LinesBytes(const std::vector<std::string>& lines)
{
    return UtlWP::StringsToBytes(lines);
}

// The page mode of a stored text. The column is shorter than the longest mode text, so a mode
// text cut to the column's size stands for that mode.
int PageModeOfStored(const std::string& stored, size_t columnSize)
{
    const std::string text = UtlStr::Trim(stored);
    for (int mode = 0; mode <= 3; ++mode) {
        const std::string full = UtlWP_PageMode::ModeText(mode);
        if (text == full || (full.size() > columnSize && text == UtlStr::Trim(full.substr(0, columnSize))))
            return mode;
    }
    return UtlWP_PageMode::ModeOfText(text);
}

// Values := the user's name for the id (the line "id=name"), replaced or added; an empty name
// removes the id's line. Names compare without regard to letter case.
void SetUserName(TStringLines& lines, const std::string& id, const std::string& name)
{
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        const size_t equals = line->find('=');
        if (equals == std::string::npos || !UtlStr::SameText(line->substr(0, equals), id))
            continue;
        if (name.empty())
            lines.erase(line);
        else
            *line = id + "=" + name;
        return;
    }
    if (!name.empty())
        lines.push_back(id + "=" + name);
}

// One row's worth of column values, written into a table's current row, or a new row, only where
// they differ from what the row holds.
class TRowValues
{
public:
    explicit TRowValues(TmtxMemTable& table) : FTable(table) {}

    // Text and memo columns take the bytes as they stand; integer columns the number.
    void Text(TField* field, std::string value)
    {
        FValues.push_back({field, std::move(value), {}, false, 0, false});
    }
    // As Text, for a value that stays as it is until the row is stored (a field of the item):
    // the row refers to it instead of copying it.
    void Refer(TField* field, std::string_view value)
    {
        FValues.push_back({field, {}, value, true, 0, false});
    }
    void Number(TField* field, int32_t value) { FValues.push_back({field, {}, {}, false, value, true}); }
    void Clear() { FValues.clear(); }

    // With found, the current row is edited when a value differs; otherwise a row is appended.
    // True when a row was posted.
    bool Store(bool found)
    {
        if (found && Equal())
            return false;
        if (found)
            FTable.Edit();
        else
            FTable.Append();
        try {
            for (const TValue& value : FValues) {
                if (value.IsNumber)
                    value.Field->SetAsInteger(value.Number);
                else if (value.Field->IsBlob())
                    value.Field->SetBlobBytes(std::string(value.Value()));
                else
                    value.Field->SetAsString(std::string(value.Value()));
            }
            FTable.Post();
        } catch (...) {
            if (FTable.State() == dsEdit || FTable.State() == dsInsert)
                FTable.Cancel();
            throw;
        }
        return true;
    }

    // The stored record holds every value already (read in place, as Store compares them); false
    // also when a value cannot be read in place.
    bool HeldBy(const TStoredRows& rows, TmtxRecordHeader* record) const
    {
        for (const TValue& value : FValues) {
            if (value.IsNumber) {
                std::optional<int32_t> number;
                if (!rows.Number(record, value.Field, number) || number != value.Number)
                    return false;
            } else {
                std::string_view text;
                if (!rows.Text(record, value.Field, text) || text != value.Value())
                    return false;
            }
        }
        return true;
    }

private:
    struct TValue {
        TField* Field;
        std::string Text;
        std::string_view Referred; // the value when the row refers to it
        bool IsReferred;
        int32_t Number;
        bool IsNumber;
        std::string_view Value() const { return IsReferred ? Referred : std::string_view(Text); }
    };

    bool Equal() const
    {
        for (const TValue& value : FValues) {
            if (value.IsNumber) {
                if (value.Field->IsNull() || value.Field->AsInteger() != value.Number)
                    return false;
            } else if ((value.Field->IsBlob() ? value.Field->BlobBytes() : value.Field->AsString()) !=
                       value.Value()) {
                return false;
            }
        }
        return true;
    }

    TmtxMemTable& FTable;
    std::vector<TValue> FValues;
};

// The NoteHdr and NoteIndx columns an item writes, looked up once per save.
struct TItemColumns {
    explicit TItemColumns(TmtxMemTable& table, bool noteHdr)
        : SK1(table.FieldByName("NoteHdrSK1")), SK2(table.FieldByName("NoteHdrSK2")),
          SK3(table.FieldByName("NoteHdrSK3")), SK4(table.FieldByName("NoteHdrSK4")),
          SK6(table.FieldByName("NoteHdrSK6")), ViewSK1(table.FieldByName("ViewHdrSK1")),
          ViewSK3(table.FieldByName("ViewHdrSK3")), Parent(table.FieldByName("Parent_SK3")),
          ChildIndex(table.FieldByName("ChildIndex")), TreeIndex(table.FieldByName("TreeIndex")),
          TreeLevel(table.FieldByName("TreeLevel"))
    {
        if (!noteHdr)
            return;
        for (const char* name :
             {"TreeText",     "Descriptor",      "Location",      "LocInclude", "LocExclude", "LocSubdirs",
              "LocLocking",   "PageBreak",       "AutoTrim",      "NoAudit",    "NoSearch",   "Landscape",
              "Header",       "IncludeAllCells", "UseAsTemplate", "ReadOnly",   "PivotPoint", "LocAddresses",
              "WebAddresses", "DocAddresses",    "EmlAddresses"})
            Columns.push_back(table.FieldByName(name));
    }

    TField* SK1;
    TField* SK2;
    TField* SK3;
    TField* SK4;
    TField* SK6;
    TField* ViewSK1;
    TField* ViewSK3;
    TField* Parent;
    TField* ChildIndex;
    TField* TreeIndex;
    TField* TreeLevel;
    std::vector<TField*> Columns; // NoteHdr only, in the order of ItemColumnValues
};

// The NoteHdr columns after the tree position, in the order of TItemColumns::Columns, into the
// row (the item's own texts referred to).
void ItemColumnValues(TRowValues& row, const std::vector<TField*>& columns, const TSubdoc& item)
{
    size_t c = 0;
    auto refer = [&](const std::string& value) { row.Refer(columns.at(c++), value); };
    auto text = [&](std::string value) { row.Text(columns.at(c++), std::move(value)); };
    refer(item.TreeText);
    refer(item.Descriptor);
    text(item.GetLocation());
    refer(item.LocInclude);
    refer(item.LocExclude);
    text(item.LocSubdirs ? "SUBDIR" : "");
    text(item.LocLocking ? "LOCKED" : "");
    text(YesOrEmpty(item.PageBreak));
    text(YesOrEmpty(item.AutoTrim));
    text(YesOrEmpty(item.NoAudit));
    text(YesOrEmpty(item.NoSearch));
    text(YesOrEmpty(item.Landscape));
    text(YesOrEmpty(item.Header));
    text(YesOrEmpty(item.IncludeAllCells));
    text(YesOrEmpty(item.UseAsTemplate));
    text(YesOrEmpty(item.ReadOnly));
    text("");
    text(LinesBytes(item.LocAddresses.Strings()));
    text(LinesBytes(item.WebAddresses.Strings()));
    text(LinesBytes(item.DocAddresses.Strings()));
    text(LinesBytes(item.EmlAddresses.Strings()));
}

// The keys and tree position that NoteHdr and NoteIndx rows share.
void TreeValues(TRowValues& row, const TItemColumns& columns, const TSubdoc& item, const TView& view)
{
    row.Refer(columns.SK1, item.NoteHdrSK1);
    row.Refer(columns.SK3, item.NoteHdrSK3);
    row.Refer(columns.SK4, item.NoteHdrSK4.Text());
    row.Refer(columns.ViewSK1, view.ViewHdrSK1);
    row.Refer(columns.ViewSK3, view.ViewHdrSK3);
    row.Refer(columns.Parent, item.Parent_SK3);
    row.Number(columns.ChildIndex, item.ChildIndex);
    row.Number(columns.TreeIndex, item.TreeIndex);
    row.Number(columns.TreeLevel, item.TreeLevel);
}

// A print of every value an item gives its NoteHdr and NoteIndx rows (WriteItem and
// WritePosition below): equal prints mean equal values, but for odds of 2^-64. Never 0.
uint64_t ItemRowPrint(const TSubdoc& item, const TView& view)
{
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    auto mix = [&h](uint64_t word) {
        h ^= word;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    };
    auto text = [&mix](std::string_view value) {
        mix(value.size());
        size_t i = 0;
        for (; i + 8 <= value.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, value.data() + i, 8);
            mix(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, value.data() + i, value.size() - i);
        mix(tail);
    };
    auto lines = [&](const TSortedStrings& keys) {
        mix(keys.Strings().size());
        for (const std::string& key : keys.Strings())
            text(key);
    };
    for (std::string_view value :
         {std::string_view(item.NoteHdrSK1), std::string_view(item.NoteHdrSK2),
          std::string_view(item.NoteHdrSK3), std::string_view(item.NoteHdrSK4.Text()),
          std::string_view(item.NoteHdrSK6.Text()), std::string_view(view.ViewHdrSK1),
          std::string_view(view.ViewHdrSK3), std::string_view(item.Parent_SK3),
          std::string_view(item.TreeText), std::string_view(item.Descriptor),
          std::string_view(item.LocInclude.Text()), std::string_view(item.LocExclude.Text())})
        text(value);
    mix(uint64_t(uint32_t(item.ChildIndex)) | uint64_t(uint32_t(item.TreeIndex)) << 32);
    mix(uint64_t(uint32_t(item.TreeLevel)));
    uint64_t flags = 0;
    for (bool flag :
         {item.LocSubdirs, item.LocLocking, item.PageBreak, item.AutoTrim, item.NoAudit, item.NoSearch,
          item.Landscape, item.Header, item.IncludeAllCells, item.UseAsTemplate, item.ReadOnly})
        flags = flags << 1 | (flag ? 1 : 0);
    mix(flags);
    lines(item.LocAddresses);
    lines(item.WebAddresses);
    lines(item.DocAddresses);
    lines(item.EmlAddresses);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h | 1;
}

// The stored NoteIndx row has the item where it was: same view, parent and child index (the
// item did not move, so the row keeps its stamp).
bool HoldsPlace(const TStoredRows& rows, const TItemColumns& columns, TmtxRecordHeader* row,
                const TSubdoc& item, const TView& view)
{
    std::string_view viewKey, parent;
    std::optional<int32_t> childIndex;
    return rows.Text(row, columns.ViewSK3, viewKey) && viewKey == view.ViewHdrSK3 &&
           rows.Text(row, columns.Parent, parent) && parent == item.Parent_SK3 &&
           rows.Number(row, columns.ChildIndex, childIndex) && childIndex == item.ChildIndex;
}

// The NoteHdr row holds the NoteIndx row's position already: the view key, parent key and
// numbers that ApplyTreePositions would copy (a null number copies as 0).
bool PositionHeld(const TStoredRows& itemRows, const TItemColumns& to, TmtxRecordHeader* item,
                  const TStoredRows& positionRows, const TItemColumns& at, TmtxRecordHeader* position)
{
    for (const auto& [from, into] : {std::pair(at.ViewSK3, to.ViewSK3), std::pair(at.Parent, to.Parent)}) {
        std::string_view copied, held;
        if (!positionRows.Text(position, from, copied) || !itemRows.Text(item, into, held) || copied != held)
            return false;
    }
    for (const auto& [from, into] :
         {std::pair(at.ChildIndex, to.ChildIndex), std::pair(at.TreeIndex, to.TreeIndex),
          std::pair(at.TreeLevel, to.TreeLevel)}) {
        std::optional<int32_t> copied, held;
        if (!positionRows.Number(position, from, copied) || !itemRows.Number(item, into, held) || !held ||
            *held != copied.value_or(0))
            return false;
    }
    return true;
}

// The NoteHdr row of the current NoteIndx row's key holds that row's position already.
bool HoldsPosition(const TStoredRows& itemRows, const TItemColumns& to, const TStoredRows& positionRows,
                   const TItemColumns& at)
{
    TmtxRecordHeader* position = positionRows.Current();
    std::string_view key;
    if (!position || !positionRows.Text(position, at.SK3, key))
        return false;
    TmtxRecordHeader* item = itemRows.Find(key);
    return item && PositionHeld(itemRows, to, item, positionRows, at, position);
}

// Every stored item has its keys before the tree is numbered: numbering gives each child its
// parent's NoteHdrSK3, which an item that was never saved does not have yet. `writer`: the
// current user id, one text for all the items.
void AssignItemKeys(TSubdoc& item, TMemClient& noteHdr, const TSharedText& writer, TExceptionSet* log)
{
    // Each key helper keeps a key that needs nothing: only such keys are passed to it.
    if (item.NoteHdrSK1.empty())
        item.NoteHdrSK1 = EnsureSK1Key(item.NoteHdrSK1);
    if (item.NoteHdrSK2.empty())
        item.NoteHdrSK2 = EnsureSK2Key(item.NoteHdrSK2);
    item.NoteHdrSK6 = writer;
    if (item.NoteHdrSK3.empty() || AsciiBlank(item.NoteHdrSK3.front()) || AsciiBlank(item.NoteHdrSK3.back()))
        item.NoteHdrSK3 = MakeUniqueKey(item.NoteHdrSK3, &noteHdr, log);
}

// The NoteHdr and NoteIndx rows of the items of a save. Rows that hold an item's values already
// are found and compared in place and left alone; only rows to write go through the tables (their
// keys forgotten first).
// REQUIRES: both tables are indexed by kNoteHdrSK3Index; the view set and the tables outlive the
// writer.
class TItemRowsWriter
{
public:
    // With printsTrusted, the rows of an item whose RowPrint its values still give hold those
    // values already (the tables did not change since the prints were taken), except the rows of
    // the deleted keys, which this save deleted.
    TItemRowsWriter(TViewSet& set, TMemClient& noteHdr, TmtxMemTable& positions, std::string userId,
                    bool printsTrusted, std::vector<std::string>& deletedKeys)
        : FSet(set), FNoteHdr(noteHdr), FItems(noteHdr.Table()), FPositions(positions),
          FUserId(std::move(userId)), FItemColumns(FItems, true), FPositionColumns(FPositions, false),
          FItemRow(FItems), FPositionRow(FPositions), FItemRows(FItems), FPositionRows(FPositions),
          FPrintsTrusted(printsTrusted), FDeletedKeys(deletedKeys)
    {
    }

    const std::string& UserId() const { return FUserId; }

    // The rows of a view's items, in the view's order (BeginView, then SaveItem for each of its
    // items, then EndView); a removed item's row is deleted. Rows that the items' prints show to
    // hold their values already are not looked at.
    void BeginView(const TView& view)
    {
        FViewItems.clear();
        view.Items.CopyToList(FViewItems);
    }
    size_t ViewItems() const { return FViewItems.size(); }

    // False, having done nothing, when the item's rows are to be written before the stored rows'
    // keys are collected (CollectKeys).
    bool SaveItem(const TView& view, size_t i)
    {
        const std::vector<TSubdoc*>& items = FViewItems;
        TSubdoc& item = *items[i];
        if (item.Removed) {
            DeleteItem(item);
            return true;
        }
        const uint64_t print = ItemRowPrint(item, view);
        // Of items that share a key the last one's values stand in the row: an item passed over
        // still writes when an item before it wrote that row in this save.
        if (FPrintsTrusted && item.RowPrint == print &&
            (FWrittenKeys.empty() || FWrittenKeys.count(item.NoteHdrSK3) == 0))
            return true;
        if (!FKeysCollected) {
            FKeysWanted = true;
            return false;
        }
        FetchAhead(items, i);
        WriteItem(item, view);
        WritePosition(item, view);
        item.RowPrint = print;
        if (FPrintsTrusted)
            FWrittenKeys.insert(item.NoteHdrSK3);
        return true;
    }

    // False, having done nothing, when rows are to be written before the stored rows' keys are
    // collected (CollectKeys).
    bool EndView(const TView& view)
    {
        // A row deleted for a removed item may have been the row of a live item of the same key
        // that was passed over above: such an item writes its rows again.
        if (FDeletedKeys.empty()) {
            FViewItems.clear();
            return true;
        }
        const std::unordered_set<std::string_view> deleted(FDeletedKeys.begin(), FDeletedKeys.end());
        const auto rewritten = [&](const TSubdoc* item) {
            return !item->Removed && deleted.count(item->NoteHdrSK3) > 0;
        };
        if (!FKeysCollected &&
            (FKeysWanted || std::any_of(FViewItems.begin(), FViewItems.end(), rewritten))) {
            FKeysWanted = true;
            return false;
        }
        const std::vector<TSubdoc*> items = std::move(FViewItems);
        FViewItems.clear();
        for (TSubdoc* item : items)
            if (rewritten(item)) {
                FItemRows.Forget(item->NoteHdrSK3);
                FPositionRows.Forget(item->NoteHdrSK3);
                WriteItem(*item, view);
                WritePosition(*item, view);
                item->RowPrint = ItemRowPrint(*item, view);
            }
        return true;
    }

    // Collects the keys of the stored rows, which the rows written are found by, reading at most
    // `rows` rows a call; true once both tables' keys are collected. Nothing is written while the
    // collection runs, so a collection that spans several parts of a save goes on where it was,
    // unless the tables changed between the parts.
    // SaveItem or EndView asked for the keys, which are not all collected yet.
    bool KeysWanted() const { return FKeysWanted && !FKeysCollected; }
    bool CollectKeys(size_t rows)
    {
        if (!FKeysCollected)
            FKeysCollected = FItemRows.CollectSomeKeys(FItemColumns.SK3, rows) &&
                             FPositionRows.CollectSomeKeys(FPositionColumns.SK3, rows);
        return FKeysCollected;
    }

private:
    // Prefetching tuned for SaveToClient (unchanged and edited) of bench/ViewSetBench.cpp: the
    // items, their keys, the rows' slots and the rows stand anywhere in memory, so each is asked
    // for some items ahead of its use.
    void FetchAhead(const std::vector<TSubdoc*>& ahead, size_t i)
    {
        if (i + 24 < ahead.size())
            __builtin_prefetch(&ahead[i + 24]->NoteHdrSK3);
        if (i + 16 < ahead.size())
            __builtin_prefetch(ahead[i + 16]->NoteHdrSK3.data());
        if (i + 8 < ahead.size()) {
            FItemRows.FetchSlot(ahead[i + 8]->NoteHdrSK3);
            FPositionRows.FetchSlot(ahead[i + 8]->NoteHdrSK3);
        }
        if (i + 4 < ahead.size()) {
            FItemRows.FetchRecord(ahead[i + 4]->NoteHdrSK3);
            FPositionRows.FetchRecord(ahead[i + 4]->NoteHdrSK3);
        }
    }

    void DeleteItem(const TSubdoc& item)
    {
        FItemRows.Forget(item.NoteHdrSK3);
        if (FItems.FindKey({TVariant(item.NoteHdrSK3)}) && FSet.RecordDeletion(FNoteHdr, item.NoteHdrSK3))
            FDeletedKeys.push_back(item.NoteHdrSK3);
    }

    // Compared in place, tuned for SaveToClient unchanged of bench/ViewSetBench.cpp: a NoteHdr
    // row that holds the item's values already is left alone.
    void WriteItem(const TSubdoc& item, const TView& view)
    {
        FItemRow.Clear();
        TreeValues(FItemRow, FItemColumns, item, view);
        FItemRow.Refer(FItemColumns.SK2, item.NoteHdrSK2);
        FItemRow.Refer(FItemColumns.SK6, item.NoteHdrSK6.Text());
        ItemColumnValues(FItemRow, FItemColumns.Columns, item);
        TmtxRecordHeader* stored = FItemRows.Find(item.NoteHdrSK3);
        if (!stored || !FItemRow.HeldBy(FItemRows, stored)) {
            FItemRows.Forget(item.NoteHdrSK3);
            const bool found = FItems.FindKey({TVariant(item.NoteHdrSK3)});
            const std::string before = found ? FItemColumns.SK1->AsString() : std::string();
            // A note is read by its row's NoteHdrSK1: a row given that key, or given another,
            // may change what a search reads under either.
            if (FItemRow.Store(found) && (!found || before != item.NoteHdrSK1)) {
                FSet.NoteTexts.Forget(before);
                FSet.NoteTexts.Forget(item.NoteHdrSK1);
            }
        }
    }

    // Compared in place, tuned for SaveToClient unchanged of bench/ViewSetBench.cpp. A new stamp
    // on the NoteIndx row only when the item moved: the merge of distributed copies takes the
    // newer position.
    void WritePosition(const TSubdoc& item, const TView& view)
    {
        TmtxRecordHeader* placedRow = FPositionRows.Find(item.NoteHdrSK3);
        if (placedRow && HoldsPlace(FPositionRows, FPositionColumns, placedRow, item, view)) {
            FPositionRow.Clear();
            TreeValues(FPositionRow, FPositionColumns, item, view);
            if (FPositionRow.HeldBy(FPositionRows, placedRow))
                return;
        }
        FPositionRows.Forget(item.NoteHdrSK3);
        const bool placed = FPositions.FindKey({TVariant(item.NoteHdrSK3)});
        const bool moved = !placed || FPositionColumns.ViewSK3->AsString() != view.ViewHdrSK3 ||
                           FPositionColumns.Parent->AsString() != item.Parent_SK3 ||
                           FPositionColumns.ChildIndex->AsString() != std::to_string(item.ChildIndex);
        FPositionRow.Clear();
        TreeValues(FPositionRow, FPositionColumns, item, view);
        if (moved) {
            FPositionRow.Text(FPositionColumns.SK2, NewSerialKey());
            FPositionRow.Text(FPositionColumns.SK6, FUserId);
        }
        FPositionRow.Store(placed);
    }

    TViewSet& FSet;
    TMemClient& FNoteHdr;
    TmtxMemTable& FItems;
    TmtxMemTable& FPositions;
    const std::string FUserId;
    const TItemColumns FItemColumns;
    const TItemColumns FPositionColumns;
    TRowValues FItemRow;
    TRowValues FPositionRow;
    TStoredRows FItemRows;
    TStoredRows FPositionRows;
    const bool FPrintsTrusted;
    std::vector<std::string>& FDeletedKeys;
    bool FKeysCollected = false;
    bool FKeysWanted = false;
    std::unordered_set<std::string> FWrittenKeys; // of the items written while prints were trusted
    std::vector<TSubdoc*> FViewItems;             // of the view being written
};

} // namespace

TReferenceMigration InstallReferenceMigration(TReferenceMigration migration)
{
    return std::exchange(InstalledMigration(), std::move(migration));
}

// --- loading ---------------------------------------------------------------------------------

bool TViewSet::LoadFromClient()
{
    try {
        Client(Tables, kNoteHdrClient); // a project without its tables loads nothing
        FPrintStores = {};
        Tables->DeleteAllDuplicateSk3Records();
        // Items waiting to be deleted from the tables outlive the views they still belong to.
        for (TSubdoc* item : RemovedItems)
            if (item->View && item->View->Items.Contains(item))
                KeepDetached(item->View->Items.Remove(item));
        ClearViews();
        LoadProjectRow();
        LoadViews();
        if (Views.empty()) {
            ViewsFromTemplates();
            // A new project's views get their keys now rather than at the first save: the windows
            // opened before that save find their views by these keys, so without them a window of
            // a new project would never count as showing its view (no Add, no project caption).
            TMemClient& noteView = Client(Tables, kNoteViewClient);
            for (const auto& view : Views) {
                view->ViewHdrSK3 = MakeUniqueKey("", &noteView, ExceptionSet);
                view->Parameters.ViewHdrSK3 = view->ViewHdrSK3;
                view->Parameters.ProjHdrSK1 = ProjHdrSK1;
            }
        }
        ApplyTreePositions();
        LoadItems();
        for (const auto& view : Views)
            BuildTree(*view);
        TMemClient& noteHdr = Client(Tables, kNoteHdrClient);
        for (const auto& view : Views)
            if (view->Items.Count() == 0)
                view->NewItemFromTemplate(view->ViewHdrSK3, MakeUniqueKey("", &noteHdr, ExceptionSet));
        if (const TReferenceMigration& migrate = InstalledMigration())
            migrate(*this);
    } catch (const std::exception& e) {
        FLoadFailed = true;
        if (ExceptionSet) {
            ExceptionSet->Add(kUnit, "LoadFromClient", kLoadFailed, ecSystem);
            ExceptionSet->Add(kUnit, "LoadFromClient", e.what(), ecSystem);
        }
        return false;
    }
    FLoadFailed = false;
    return true;
}

void TViewSet::LoadProjectRow()
{
    TmtxMemTable& table = Client(Tables, kProjViewClient).Table();
    table.First();
    if (table.Eof() || !table.FieldByName("ProjHdrSK4")->AsString().empty())
        return;
    auto text = [&table](const char* name) { return table.FieldByName(name)->AsString(); };
    auto lines = [&table](const char* name) { return UtlWP::BlobToStrings(*table.FieldByName(name)); };
    ProjHdrSK1 = EnsureSK1Key(ProjHdrSK1);
    StampModified(text("ProjHdrSK2"));
    ProjHdrSK3 = text("ProjHdrSK3");
    ProjHdrSK4 = text("ProjHdrSK4");
    HeaderText->Clear();
    FooterText->Clear();
    TField* pageMode = table.FieldByName("PageMode");
    if (!UtlStr::Trim(pageMode->AsString()).empty())
        PageMode = PageModeOfStored(pageMode->AsString(), static_cast<size_t>(pageMode->Size()));
    UtlWP::LoadFromBlobLimited(*table.FieldByName("Header"), *HeaderText, 0);
    UtlWP::LoadFromBlobLimited(*table.FieldByName("Footer"), *FooterText, 0);
    TFontSelection::LoadFonts(lines("PageFonts"), *this);
    Defaults = lines("Defaults");
    Mappings = lines("Mappings");
    Usernames = lines("Usernames");
    AffiliatedProjects = lines("AffiliatedProjects");
    ViewOpeningOrder = lines("ViewOpeningOrder");
    MaximizeOnOpening = text("MaximizeOnOpening") == "Y";
    OrganizeOnOpening = text("OrganizeOnOpening") == "Y";
    IncludeInDistProc = text("IncludeInDistProc") == "Y";
    InternalId = text("InternalId");
    ToolList = lines("ToolList");
}

void TViewSet::LoadViews()
{
    TmtxMemTable& table = Client(Tables, kNoteViewClient).Table();
    table.SetIndexName("ViewIndex");
    ClearViews();
    for (table.First(); !table.Eof(); table.Next()) {
        auto text = [&table](const char* name) { return table.FieldByName(name)->AsString(); };
        if (!text("ViewHdrSK4").empty())
            continue;
        TView* view = AddView();
        view->ViewHdrSK1 = text("ViewHdrSK1");
        view->ViewHdrSK2 = text("ViewHdrSK2");
        view->ViewHdrSK3 = text("ViewHdrSK3");
        view->ViewHdrSK4 = text("ViewHdrSK4");
        view->ShortId = text("ShortID");
        view->LongId = text("LongID");
        view->Location = text("Location");
        view->AutoOpen = table.FieldByName("AutoOpen")->AsBoolean();
        view->Parameters.DatedCaption = table.FieldByName("DatedCaption")->AsBoolean();
        view->Parameters.ViewHdrSK3 = view->ViewHdrSK3;
        view->Parameters.ProjHdrSK1 = ProjHdrSK1;
    }
}

void TViewSet::ApplyTreePositions()
{
    TmtxMemTable& items = Client(Tables, kNoteHdrClient).Table();
    TmtxMemTable& positions = Client(Tables, kNoteIndxClient).Table();
    items.SetIndexName(kNoteHdrSK3Index);
    const TItemColumns at(positions, false);
    const TItemColumns to(items, false);
    TRowValues row(items);
    TStoredRows itemRows(items);
    const TStoredRows positionRows(positions);
    // Tables as a save leaves them need nothing: every NoteIndx row's NoteHdr row holds its
    // position. That is told from one walk of both key indexes, the records read in place.
    if (itemRows.MatchAll(to.SK3, positionRows, kNoteHdrSK3Index, at.SK3,
                          [&](TmtxRecordHeader* position, TmtxRecordHeader* item) {
                              return PositionHeld(itemRows, to, item, positionRows, at, position);
                          })) {
        positions.Last();
        positions.Next(); // past the last row, as the walk leaves it
        return;
    }
    // Otherwise a NoteHdr row that holds its position already is found and compared in place; only
    // rows to change or delete go through the tables.
    itemRows.CollectKeys(to.SK3);
    positions.First();
    while (!positions.Eof()) {
        if (HoldsPosition(itemRows, to, positionRows, at)) {
            positions.Next();
            continue;
        }
        if (!items.FindKey({TVariant(at.SK3->AsString())})) {
            positions.Delete(); // the row after it is current now
            continue;
        }
        row.Clear();
        row.Text(to.ViewSK3, at.ViewSK3->AsString());
        row.Text(to.Parent, at.Parent->AsString());
        row.Number(to.ChildIndex, at.ChildIndex->AsInteger());
        row.Number(to.TreeIndex, at.TreeIndex->AsInteger());
        row.Number(to.TreeLevel, at.TreeLevel->AsInteger());
        row.Store(true);
        positions.Next();
    }
}

void TViewSet::LoadItems()
{
    TmtxMemTable& table = Client(Tables, kNoteHdrClient).Table();
    const TNoteHdrReader reader(table);
    // A view's rows are those that carry its third key; only a view that no row names so falls back
    // on the rows of its identity key. A row is one item: the rows another view took already (by
    // its own key, or by the identity key two views share) are not loaded a second time, or two
    // items would be saved into one row and one of them lost.
    std::vector<TView*> byIdentity;
    std::set<std::string> viewKeys;
    bool sharedKey = false; // two views' third keys match when letter case is ignored
    for (const auto& view : Views) {
        view->Items.Clear();
        sharedKey = !viewKeys.insert(UtlStr::UpperCase(view->ViewHdrSK3)).second || sharedKey;
        if (reader.ReadViewItems(*view, "ViewHdrSK3", view->ViewHdrSK3) == 0)
            byIdentity.push_back(view.get());
    }
    auto dropItems = [](TView& view, auto&& drop) {
        std::vector<TSubdoc*> items;
        view.Items.CopyToList(items);
        for (TSubdoc* item : items)
            if (drop(*item))
                view.Items.Remove(item);
    };
    if (sharedKey || !byIdentity.empty()) {
        std::unordered_set<std::string> loaded;
        auto takeRows = [&](TView& view) {
            dropItems(view, [&](const TSubdoc& item) { return !loaded.insert(item.NoteHdrSK3).second; });
        };
        for (const auto& view : Views)
            if (std::find(byIdentity.begin(), byIdentity.end(), view.get()) == byIdentity.end())
                takeRows(*view);
        for (TView* view : byIdentity) {
            reader.ReadViewItems(*view, "ViewHdrSK1", view->ViewHdrSK1);
            takeRows(*view);
        }
    }
    // Rows of items already removed from the project wait for the next save to delete them; they
    // are not loaded again.
    if (RemovedItems.empty())
        return;
    std::set<std::string> removed;
    for (const TSubdoc* item : RemovedItems)
        removed.insert(item->NoteHdrSK3);
    for (const auto& view : Views)
        dropItems(*view, [&](const TSubdoc& item) { return removed.count(item.NoteHdrSK3) > 0; });
}

// --- saving ----------------------------------------------------------------------------------

bool TViewSet::SaveToClient()
{
    TViewSetSave save(*this);
    save.Step(SIZE_MAX);
    return save.Result();
}

bool TViewSet::RowPrintsTrusted() const
{
    if (!FPrintStores[0] || !FPrintStores[1])
        return false;
    const TmtxCommon* stores[2] = {Client(Tables, kNoteHdrClient).Table().Common(),
                                   Client(Tables, kNoteIndxClient).Table().Common()};
    for (size_t t = 0; t < 2; ++t)
        if (stores[t] != FPrintStores[t] || stores[t]->ChangeStamp() != FPrintStamps[t])
            return false;
    return true;
}

void TViewSet::NoteRowWritten(TSubdoc& item, const TmtxCommon& store, uint64_t stampBefore, bool ownRow)
{
    item.RowPrint = 0;
    if (ownRow && FPrintStores[0] == &store && FPrintStamps[0] == stampBefore)
        FPrintStamps[0] = store.ChangeStamp();
    else
        FPrintStores = {};
}

bool TViewSet::SaveToClientIfPossible()
{
    if (!Tables || !Tables->ClientByName(kNoteViewClient))
        return true;
    try {
        // A save that takes longer than a part lets the events run between its parts, so that
        // the windows of a large project do not freeze; a small one ends in its first part,
        // between no events.
        TViewSetSave save(*this);
        const auto part = [&save] {
            return save.Step(TViewSetSave::kPartItems, TViewSetSave::TClock::now() + TViewSetSave::kPartTime);
        };
        if (!part())
            Gateway().RunSteps(part);
        return save.Result();
    } catch (const std::exception& e) {
        ReportSave("SaveToClientIfPossible", e.what());
        return false;
    }
}

bool TViewSet::WriteForStore(std::string& failure)
{
    FSaveFailure.clear();
    if (SaveToClientIfPossible())
        return true;
    failure = FLoadFailed ? std::string(kStoreRefused) : kSaveFailed + FSaveFailure;
    return false;
}

void TViewSet::ReportSave(const char* routine, const std::string& message)
{
    FSaveFailure = message;
    if (ExceptionSet)
        ExceptionSet->Add(kViewSetUnit, routine, message, ecSystem);
}

void TViewSet::SaveProjectRow()
{
    TMemClient& client = Client(Tables, kProjViewClient);
    TmtxMemTable& table = client.Table();
    table.EmptyTable();
    table.SetIndexName("ProjHdrSK3");
    ProjHdrSK1 = EnsureSK1Key(ProjHdrSK1);
    StampModified(EnsureSK2Key(ProjHdrSK2));
    ProjHdrSK3 = MakeUniqueKey(ProjHdrSK3, &client, ExceptionSet);
    if (const TSystemParameter* name =
            SystemParameterSet ? SystemParameterSet->Find(kIdentificationSection, "LocalUsername") : nullptr)
        SetUserName(Usernames, UserId().CurrentUserId(), name->Value);
    TStringLines fonts;
    TFontSelection::SaveFonts(*this, fonts);
    TRowValues row(table);
    auto text = [&](const char* name, const std::string& value) { row.Text(table.FieldByName(name), value); };
    text("ProjHdrSK1", ProjHdrSK1);
    text("ProjHdrSK2", ProjHdrSK2);
    text("ProjHdrSK3", ProjHdrSK3);
    text("ProjHdrSK4", ProjHdrSK4);
    text("ProjHdrSK6", ProjHdrSK6);
    text("PageMode", UtlWP_PageMode::ModeText(PageMode));
    text("Configuration", Configuration);
    text("PageFonts", LinesBytes(fonts));
    text("ToolList", LinesBytes(ToolList));
    text("Usernames", LinesBytes(Usernames));
    text("Defaults", LinesBytes(Defaults));
    text("Mappings", LinesBytes(Mappings));
    text("AffiliatedProjects", LinesBytes(AffiliatedProjects));
    text("ViewOpeningOrder", LinesBytes(ViewOpeningOrder));
    text("MaximizeOnOpening", MaximizeOnOpening ? "Y" : "N");
    text("OrganizeOnOpening", OrganizeOnOpening ? "Y" : "N");
    text("IncludeInDistProc", IncludeInDistProc ? "Y" : "N");
    text("InternalId", InternalId);
    text("Header", UtlWP::SaveToBytes(*HeaderText));
    text("Footer", UtlWP::SaveToBytes(*FooterText));
    row.Store(false);
}

void TViewSet::SaveViews()
{
    TMemClient& client = Client(Tables, kNoteViewClient);
    TmtxMemTable& table = client.Table();
    table.SetIndexName("ViewSK3");
    for (const auto& view : Views) {
        view->ViewHdrSK1 = EnsureSK1Key(view->ViewHdrSK1);
        view->ViewHdrSK2 = EnsureSK2Key(view->ViewHdrSK2);
        view->ViewHdrSK3 = MakeUniqueKey(view->ViewHdrSK3, &client, ExceptionSet);
    }
    table.EmptyTable();
    TRowValues row(table);
    for (size_t i = 0; i < Views.size(); ++i) {
        const TView& view = *Views[i];
        if (view.Parameters.NotStored)
            continue;
        row.Clear();
        auto text = [&](const char* name, const std::string& value) {
            row.Text(table.FieldByName(name), value);
        };
        text("ViewHdrSK1", view.ViewHdrSK1);
        text("ViewHdrSK2", view.ViewHdrSK2);
        text("ViewHdrSK3", view.ViewHdrSK3);
        text("ViewHdrSK4", view.ViewHdrSK4);
        text("ViewHdrSK6", view.ViewHdrSK6);
        text("ShortID", view.ShortIdText());
        text("LongID", view.LongId);
        text("Location", view.Location);
        row.Number(table.FieldByName("ViewIndex"), static_cast<int32_t>(i));
        text("AutoOpen", view.AutoOpen ? "True" : "False");
        text("DatedCaption", view.Parameters.DatedCaption ? "True" : "False");
        row.Store(false);
    }
}

bool TViewSet::RecordDeletion(TMemClient& client, const std::string& key)
{
    TmtxMemTable& table = client.Table();
    if (table.RecordCount() == 0 || table.Fields(2)->AsString() != key)
        return false;
    TMemClient* controls = Tables ? Tables->ClientByName(UProblemDomain::kControlsClient) : nullptr;
    if (!controls)
        throw Exception(std::string("The project has no table ") + UProblemDomain::kControlsClient);
    TmtxMemTable& records = controls->Table();
    const std::string sk3 = MakeUniqueKey("", controls, ExceptionSet);
    records.Append();
    try {
        records.FieldByName("SK1")->SetAsString(EnsureSK1Key(""));
        records.FieldByName("SK2")->SetAsString(EnsureSK2Key(""));
        records.FieldByName("SK3")->SetAsString(sk3);
        records.FieldByName("SK6")->SetAsString(UserId().CurrentUserId());
        records.FieldByName("ControlClient")->SetAsString(client.Name());
        records.FieldByName("ControlSK3")->SetAsString(key);
        records.FieldByName("ControlStatus")->SetAsString(UProblemDomain::kDeleted);
        records.Post();
    } catch (...) {
        records.Cancel();
        throw;
    }
    if (client.Name() == kNoteHdrClient)
        NoteTexts.Forget(table.FieldByName("NoteHdrSK1")->AsString());
    table.Delete();
    return true;
}

bool TViewSet::DeleteView(TView* view)
{
    if (std::none_of(Views.begin(), Views.end(), [view](const auto& v) { return v.get() == view; }))
        return false;
    if (TMemClient* views = Tables ? Tables->ClientByName(kNoteViewClient) : nullptr) {
        views->Table().SetIndexName("ViewSK3");
        if (views->Table().FindKey({TVariant(view->ViewHdrSK3)}))
            RecordDeletion(*views, view->ViewHdrSK3);
    }
    // The view's items go with it, or their rows would stay behind in no view.
    if (TMemClient* notes = Tables ? Tables->ClientByName(kNoteHdrClient) : nullptr) {
        notes->Table().SetIndexName(kNoteHdrSK3Index);
        for (int i = 0; i < view->Items.Count(); ++i) {
            const std::string key = view->Items.Item(i)->NoteHdrSK3;
            if (!key.empty() && notes->Table().FindKey({TVariant(key)}))
                RecordDeletion(*notes, key);
        }
    }
    return RemoveView(view);
}

void TViewSet::SaveRemovedItems(std::vector<std::string>& deletedKeys)
{
    TMemClient& noteHdr = Client(Tables, kNoteHdrClient);
    noteHdr.Table().SetIndexName(kNoteHdrSK3Index);
    Client(Tables, kNoteIndxClient).Table().SetIndexName(kNoteHdrSK3Index);
    for (TSubdoc* item : RemovedItems)
        if (noteHdr.Table().FindKey({TVariant(item->NoteHdrSK3)}) &&
            RecordDeletion(noteHdr, item->NoteHdrSK3))
            deletedKeys.push_back(item->NoteHdrSK3);
    RemovedItems.clear();
}

// --- a save in parts --------------------------------------------------------------------------

// Where a save stands between two parts. The phases follow one another as SaveToClient's steps:
// the project row, the views and the removed items at the start; then the items' keys; then per
// view its tree numbered and its items ordered by it; then per stored view its items' rows; then
// the prints' stores remembered.
struct TViewSetSave::TState {
    enum TPhase { kStart, kKeys, kNumber, kOrder, kBeginView, kWrite, kEndView, kFinish, kEnded };

    explicit TState(TViewSet& set) : Set(set) {}

    TViewSet& Set;
    TPhase Phase = kStart;
    bool Result = false;
    bool PrintsTrusted = false;
    std::vector<std::string> DeletedKeys;
    TMemClient* NoteHdr = nullptr;
    TSharedText Writer; // the current user id, one text for all the items
    std::unique_ptr<TItemRowsWriter> Rows;
    size_t View = 0; // the view the phase is at
    size_t Item = 0; // the next item of that view
    std::unique_ptr<TTreeNumbering> Numbering;
    // The NoteHdr and NoteIndx stores and their change stamps as the last part left them.
    std::array<const TmtxCommon*, 2> LeftStores{};
    std::array<uint64_t, 2> LeftStamps{};
};

// What a part may still do: steps, and time. The clock is read once every kLookEvery steps and
// not before the first kLookEvery, so that a save of fewer steps ends in its first part however
// slow the machine. A part takes at least one step, so that every part gets on.
class TViewSetSave::TBudget
{
public:
    TBudget(size_t items, TClock::time_point until) : FItems(std::max<size_t>(items, 1)), FUntil(until) {}
    // Takes up to n steps, as n calls of Take() would: how many it took, 0 when the part ends.
    size_t Take(size_t n)
    {
        size_t taken = 0;
        while (taken < n && Take())
            ++taken;
        return taken;
    }
    // After a step that may have taken long (sorting a view's items): the next step looks at the
    // clock, if the part has taken its first kLookEvery steps.
    void LookNext() { FNextLook = std::max(FTaken, kLookEvery); }
    // Takes one step; false when the part ends before it.
    bool Take()
    {
        if (FItems == 0)
            return false;
        if (FTaken >= FNextLook) {
            if (FUntil != TClock::time_point::max() && TClock::now() >= FUntil)
                return false;
            FNextLook = FTaken + kLookEvery;
        }
        --FItems;
        ++FTaken;
        return true;
    }

    static constexpr size_t kLookEvery = 64;

private:
    size_t FItems;
    TClock::time_point FUntil;
    size_t FNextLook = kLookEvery;
    size_t FTaken = 0;
};

TViewSetSave::TViewSetSave(TViewSet& set) : FState(std::make_unique<TState>(set)) {}

TViewSetSave::~TViewSetSave() = default;

bool TViewSetSave::Ended() const
{
    return FState->Phase == TState::kEnded;
}

bool TViewSetSave::Result() const
{
    return Ended() && FState->Result;
}

namespace
{

// The NoteHdr and NoteIndx stores of the save's tables and their change stamps.
std::pair<std::array<const TmtxCommon*, 2>, std::array<uint64_t, 2>> ItemStores(const TViewSet& set)
{
    const std::array<const TmtxCommon*, 2> stores{Client(set.Tables, kNoteHdrClient).Table().Common(),
                                                  Client(set.Tables, kNoteIndxClient).Table().Common()};
    return {stores, {stores[0]->ChangeStamp(), stores[1]->ChangeStamp()}};
}

} // namespace

bool TViewSetSave::Step(size_t items, TClock::time_point until)
{
    TState& state = *FState;
    if (state.Phase == TState::kEnded)
        return true;
    TViewSet& set = state.Set;
    TBudget budget(items, until);
    // A part writes no note: the texts kept of the notes stay, but for the rows it deletes or gives
    // other keys, which it forgets as it goes (RecordDeletion, TItemRowsWriter). What ran between
    // two parts tells the cache itself.
    TMemClient* noteHdr = set.Tables ? set.Tables->ClientByName(kNoteHdrClient) : nullptr;
    const TmtxCommon* notes = noteHdr ? noteHdr->Table().Common() : nullptr;
    const uint64_t notesBefore = notes ? notes->ChangeStamp() : 0;
    struct TKeepTexts {
        TViewSet& Set;
        const TmtxCommon* Notes;
        uint64_t Before;
        ~TKeepTexts()
        {
            if (Notes)
                Set.NoteTexts.RowsWritten(*Notes, Before);
        }
    } keepTexts{set, notes, notesBefore};
    try {
        // What ran between two parts may have written the item tables (a view window that loses
        // its activation stores its note): the save starts again, with no print trusted, and so
        // writes what the model holds now over whatever it had written.
        if (state.Phase != TState::kStart &&
            ItemStores(set) != std::pair(state.LeftStores, state.LeftStamps)) {
            state.Rows.reset();
            state.Numbering.reset();
            state.Phase = TState::kStart;
        }
        while (state.Phase != TState::kEnded) {
            if (!RunPhase(budget)) {
                std::tie(state.LeftStores, state.LeftStamps) = ItemStores(set);
                return false;
            }
        }
    } catch (const std::exception& e) {
        state.Phase = TState::kEnded;
        state.Result = false;
        state.Rows.reset();
        state.Numbering.reset();
        set.ReportSave("SaveToClient", e.what());
    }
    return true;
}

bool TViewSetSave::CollectKeys(TBudget& budget)
{
    // The keys of a large project's stored rows take a while to collect: every row is a step, so
    // that the collection too is spread over the parts. The rows are read some at a time.
    constexpr size_t kRowsAtOnce = 64;
    for (;;) {
        const size_t rows = budget.Take(kRowsAtOnce);
        if (rows == 0)
            return false;
        const bool done = FState->Rows->CollectKeys(rows);
        if (done)
            return true;
    }
}

bool TViewSetSave::RunPhase(TBudget& budget)
{
    TState& state = *FState;
    TViewSet& set = state.Set;
    const auto& views = set.Views;
    switch (state.Phase) {
    case TState::kStart: {
        if (!budget.Take())
            return false;
        if (set.FLoadFailed) {
            set.ReportSave("SaveToClient", kStoreRefused);
            state.Phase = TState::kEnded;
            return true;
        }
        state.PrintsTrusted = set.RowPrintsTrusted();
        // Until this save ends well the prints say nothing.
        set.FPrintStores = {};
        set.SaveProjectRow();
        set.SaveViews();
        set.SaveRemovedItems(state.DeletedKeys);
        state.NoteHdr = &Client(set.Tables, kNoteHdrClient);
        TmtxMemTable& positions = Client(set.Tables, kNoteIndxClient).Table();
        state.NoteHdr->Table().SetIndexName(kNoteHdrSK3Index);
        positions.SetIndexName(kNoteHdrSK3Index);
        state.Rows = std::make_unique<TItemRowsWriter>(
            set, *state.NoteHdr, positions, UserId().CurrentUserId(), state.PrintsTrusted, state.DeletedKeys);
        state.Writer = state.Rows->UserId();
        state.Phase = TState::kKeys;
        state.View = state.Item = 0;
        return true;
    }
    case TState::kKeys:
        for (; state.View < views.size(); ++state.View, state.Item = 0) {
            TView& view = *views[state.View];
            if (view.Parameters.NotStored)
                continue;
            for (; state.Item < static_cast<size_t>(view.Items.Count()); ++state.Item) {
                if (!budget.Take())
                    return false;
                AssignItemKeys(*view.Items.Item(static_cast<int>(state.Item)), *state.NoteHdr, state.Writer,
                               set.ExceptionSet);
            }
        }
        state.Phase = TState::kNumber;
        state.View = 0;
        return true;
    case TState::kNumber:
        if (state.View >= views.size()) {
            state.Phase = TState::kBeginView;
            state.View = 0;
            return true;
        }
        if (!state.Numbering)
            state.Numbering = std::make_unique<TTreeNumbering>(*views[state.View]);
        do {
            if (!budget.Take())
                return false;
        } while (!state.Numbering->Step(1));
        state.Numbering.reset();
        state.Phase = TState::kOrder;
        return true;
    case TState::kOrder:
        if (!budget.Take())
            return false;
        views[state.View]->SortItemsByTreeIndex();
        budget.LookNext();
        ++state.View;
        state.Phase = TState::kNumber;
        return true;
    case TState::kBeginView:
        while (state.View < views.size() && views[state.View]->Parameters.NotStored)
            ++state.View;
        if (state.View >= views.size()) {
            state.Phase = TState::kFinish;
            return true;
        }
        if (!budget.Take())
            return false;
        state.Rows->BeginView(*views[state.View]);
        state.Item = 0;
        state.Phase = TState::kWrite;
        return true;
    case TState::kWrite:
        for (; state.Item < state.Rows->ViewItems(); ++state.Item) {
            // A collection the last part began goes on first, so that a part of one step gets on.
            if (state.Rows->KeysWanted() && !CollectKeys(budget))
                return false;
            if (!budget.Take())
                return false;
            while (!state.Rows->SaveItem(*views[state.View], state.Item))
                if (!CollectKeys(budget))
                    return false;
        }
        state.Phase = TState::kEndView;
        return true;
    case TState::kEndView:
        if (state.Rows->KeysWanted() && !CollectKeys(budget))
            return false;
        if (!budget.Take())
            return false;
        while (!state.Rows->EndView(*views[state.View]))
            if (!CollectKeys(budget))
                return false;
        ++state.View;
        state.Phase = TState::kBeginView;
        return true;
    case TState::kFinish:
        state.Rows.reset();
        set.FPrintStores = {Client(set.Tables, kNoteHdrClient).Table().Common(),
                            Client(set.Tables, kNoteIndxClient).Table().Common()};
        for (size_t t = 0; t < set.FPrintStores.size(); ++t)
            set.FPrintStamps[t] = set.FPrintStores[t]->ChangeStamp();
        state.Result = true;
        state.Phase = TState::kEnded;
        return true;
    case TState::kEnded:
        return true;
    }
    return true;
}
