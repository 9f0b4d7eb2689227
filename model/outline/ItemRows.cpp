#include "outline/ItemRows.h"

#include "AsciiText.h"
#include "Ports.h"
#include "UtlStr.h"
#include "mtxMemTable.h"
#include "mtxMemTableIndex.h"
#include "mtxMemTableStore.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{

void ReadKeys(std::string_view lines, TSortedStrings& keys)
{
    keys.Clear();
    if (lines.empty())
        return;
    for (const std::string& key : UtlWP::BytesToStrings(std::string(lines)))
        keys.Add(key);
}

} // namespace

TNoteHdrReader::TColumn TNoteHdrReader::Column(const char* name) const
{
    TColumn column;
    column.Field = FTable.FieldByName(name);
    column.No = column.Field->FieldNo();
    if (column.No < 1 || column.No > FStore->FieldCount() || FStore->IsOutside(column.No))
        return column;
    const TFieldType type = FStore->FieldType(column.No);
    column.Number = type == ftInteger;
    column.Direct = type == ftString || column.Number;
    column.Width = mtxFieldWidth(type, FStore->FieldSize(column.No));
    return column;
}

std::string_view TNoteHdrReader::View(const TColumn& column) const
{
    if (column.Direct && !column.Number) {
        // A text inside the record stops at its terminator or its width, in either layout.
        const uint8_t* slot = FStore->FieldAddress(FRecord, column.No);
        if (!slot || slot[0] == 0)
            return {};
        const char* text = reinterpret_cast<const char*>(slot + 1);
        return std::string_view(text, strnlen(text, static_cast<size_t>(column.Width)));
    }
    const uint8_t* value = nullptr;
    int length = 0;
    if (!FStore->FieldValue(FRecord, column.Field, value, length, FScratch))
        return {};
    return std::string_view(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
}

int32_t TNoteHdrReader::Number(const TColumn& column) const
{
    if (column.Direct && column.Number && column.Width == static_cast<int>(sizeof(int32_t))) {
        const uint8_t* slot = FStore->FieldAddress(FRecord, column.No);
        if (!slot || slot[0] == 0)
            return 0;
        int32_t number = 0;
        std::memcpy(&number, slot + 1, sizeof number);
        return number;
    }
    const uint8_t* value = nullptr;
    int length = 0;
    if (!FStore->FieldValue(FRecord, column.Field, value, length, FScratch))
        return 0;
    if (column.Field->DataType() == ftInteger && length == static_cast<int>(sizeof(int32_t))) {
        int32_t number = 0;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
    return UtlStr::StrToIntDef(std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(length)),
                               0);
}

TNoteHdrReader::TNoteHdrReader(TmtxMemTable& table)
    : FTable(table), FStore(table.Common()), FUserId(UserId().CurrentUserId()), FSK1(Column("NoteHdrSK1")),
      FSK2(Column("NoteHdrSK2")), FSK3(Column("NoteHdrSK3")), FSK4(Column("NoteHdrSK4")),
      FViewSK1(Column("ViewHdrSK1")), FViewSK3(Column("ViewHdrSK3")), FParent(Column("Parent_SK3")),
      FChildIndex(Column("ChildIndex")), FTreeIndex(Column("TreeIndex")), FTreeLevel(Column("TreeLevel")),
      FTreeText(Column("TreeText")), FDescriptor(Column("Descriptor")), FLocation(Column("Location")),
      FLocInclude(Column("LocInclude")), FLocExclude(Column("LocExclude")), FLocSubdirs(Column("LocSubdirs")),
      FLocLocking(Column("LocLocking")), FPageBreak(Column("PageBreak")), FAutoTrim(Column("AutoTrim")),
      FNoAudit(Column("NoAudit")), FNoSearch(Column("NoSearch")), FLandscape(Column("Landscape")),
      FReadOnly(Column("ReadOnly")), FHeader(Column("Header")), FIncludeAllCells(Column("IncludeAllCells")),
      FUseAsTemplate(Column("UseAsTemplate")), FLocAddresses(Column("LocAddresses")),
      FWebAddresses(Column("WebAddresses")), FDocAddresses(Column("DocAddresses")),
      FEmlAddresses(Column("EmlAddresses"))
{
}

const TSharedText& TNoteHdrReader::Shared(TSharedText& last, const TColumn& column) const
{
    // Compared where the record holds it: only a text that differs from the last is copied.
    const std::string_view text = View(column);
    if (last.Text() != text)
        last = std::string(text);
    return last;
}

TSubdoc* TNoteHdrReader::ReadItem(TView& view) const
{
    return ReadRecord(view, FTable.WorkRecordBuffer());
}

TSubdoc* TNoteHdrReader::ReadRecord(TView& view, TmtxRecordHeader* record) const
{
    FRecord = record;
    // The row's own key replaces the one AddItem would make, so none is made.
    TSubdoc* item = view.Items.Include(std::make_unique<TSubdoc>(Text(FTreeText), &view));
    // Keys are taken straight from the record's bytes (a view is valid until the next field read).
    item->NoteHdrSK1 = View(FSK1);
    item->NoteHdrSK2 = View(FSK2); // stamped as StampModified does, with the id taken once
    item->NoteHdrSK6 = FUserId;
    item->NoteHdrSK3 = View(FSK3);
    if (!IsEmpty(FSK4))
        item->NoteHdrSK4 = Text(FSK4);
    item->ViewHdrSK1 = Shared(FLastViewSK1, FViewSK1);
    item->ViewHdrSK3 = Shared(FLastViewSK3, FViewSK3);
    item->Parent_SK3 = View(FParent);
    // Read back so that a save keeps the caption the item was created with.
    item->Descriptor = View(FDescriptor);
    item->ChildIndex = Number(FChildIndex);
    item->TreeIndex = Number(FTreeIndex);
    item->TreeLevel = Number(FTreeLevel);
    if (!IsEmpty(FLocation))
        item->SetLocation(UtlStr::Trim(Text(FLocation)));
    if (!IsEmpty(FLocInclude))
        item->LocInclude = Text(FLocInclude);
    if (!IsEmpty(FLocExclude))
        item->LocExclude = Text(FLocExclude);
    item->LocSubdirs = Is(FLocSubdirs, "SUBDIR");
    item->LocLocking = Is(FLocLocking, "LOCKED");
    item->PageBreak = Is(FPageBreak, "Y");
    item->AutoTrim = Is(FAutoTrim, "Y");
    item->NoAudit = Is(FNoAudit, "Y");
    item->NoSearch = Is(FNoSearch, "Y");
    item->Landscape = Is(FLandscape, "Y");
    item->ReadOnly = Is(FReadOnly, "Y") || (view.ViewSet && view.ViewSet->ReadOnly);
    item->Header = Is(FHeader, "Y");
    item->IncludeAllCells = Is(FIncludeAllCells, "Y");
    item->UseAsTemplate = Is(FUseAsTemplate, "Y");
    ReadKeys(View(FLocAddresses), item->LocAddresses);
    ReadKeys(View(FWebAddresses), item->WebAddresses);
    ReadKeys(View(FDocAddresses), item->DocAddresses);
    ReadKeys(View(FEmlAddresses), item->EmlAddresses);
    return item;
}

int TNoteHdrReader::ReadViewItems(TView& view, const std::string& indexName, const std::string& key) const
{
    FTable.SetIndexName(indexName);
    FTable.CancelRange();
    const TColumn& keyColumn = UtlStr::SameText(indexName, "ViewHdrSK1") ? FViewSK1 : FViewSK3;
    int rows = 0;
    auto readRow = [&] {
        ++rows;
        if (IsEmpty(FSK4))
            ReadRecord(view, FRecord);
    };
    if (key.empty()) {
        // What a range of empty keys holds is the range's business: walk it as it stands.
        FTable.SetRange({TVariant(key)}, {TVariant(key)});
        for (FTable.First(); !FTable.Eof(); FTable.Next()) {
            FRecord = FTable.WorkRecordBuffer();
            readRow();
        }
        FTable.CancelRange();
        return rows;
    }
    // The rows of one key stand together in the index: from the first of them, on while the key
    // holds, which is the range without a range test on every step.
    if (!FTable.FindKey({TVariant(key)}))
        return 0;
    auto holdsKey = [&] { return AsciiSameText(View(keyColumn), key); };
    TmtxIndex* index = FTable.CurrentIndex();
    if (!FTable.HidesRecords() && index && FTable.CurrentPosition() >= 0) {
        // Every row is visible: the stored records are read where they stand, in index order,
        // without stepping the cursor (which stays on the first row of the key).
        // The records stand anywhere in memory: each is asked for some rows ahead of its reading,
        // its header and the data that follow it where it was stored, without reading it yet.
        constexpr int kAheadRows = 16;
        const size_t span = std::min<size_t>(sizeof(TmtxRecordHeader) + FStore->FixedSize(), 1024);
        TmtxReferenceList::TCursor ahead(index->References(), FTable.CurrentPosition() + kAheadRows);
        for (TmtxReferenceList::TCursor cursor(index->References(), FTable.CurrentPosition()); cursor.Valid();
             cursor.Next()) {
            if (ahead.Valid()) {
                const auto* bytes = reinterpret_cast<const char*>(ahead.Record());
                for (size_t offset = 0; offset < span; offset += 64)
                    __builtin_prefetch(bytes + offset);
                ahead.Next();
            }
            FRecord = cursor.Record();
            if (!holdsKey())
                break;
            readRow();
        }
        return rows;
    }
    for (; !FTable.Eof(); FTable.Next()) {
        FRecord = FTable.WorkRecordBuffer();
        if (!holdsKey())
            break;
        readRow();
    }
    return rows;
}
