#include "outline/ItemRows.h"

#include "Ports.h"
#include "UtlStr.h"
#include "mtxMemTable.h"
#include "mtxMemTableIndex.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace
{

void ReadKeys(const std::string& lines, TSortedStrings& keys)
{
    keys.Clear();
    if (lines.empty())
        return;
    for (const std::string& key : UtlWP::BytesToStrings(lines))
        keys.Add(key);
}

} // namespace

bool TNoteHdrReader::IsEmpty(const TField* field) const
{
    const uint8_t* value = nullptr;
    int length = 0;
    return !FStore->FieldValue(FRecord, field, value, length, FScratch) || length == 0;
}

std::string TNoteHdrReader::Text(const TField* field) const
{
    const uint8_t* value = nullptr;
    int length = 0;
    if (!FStore->FieldValue(FRecord, field, value, length, FScratch))
        return std::string();
    return std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
}

int32_t TNoteHdrReader::Number(const TField* field) const
{
    const uint8_t* value = nullptr;
    int length = 0;
    if (!FStore->FieldValue(FRecord, field, value, length, FScratch))
        return 0;
    if (field->DataType() == ftInteger && length == static_cast<int>(sizeof(int32_t))) {
        int32_t number = 0;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
    return UtlStr::StrToIntDef(std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(length)),
                               0);
}

bool TNoteHdrReader::Is(const TField* field, const char* text) const
{
    const uint8_t* value = nullptr;
    int length = 0;
    return FStore->FieldValue(FRecord, field, value, length, FScratch) &&
           static_cast<size_t>(length) == std::strlen(text) &&
           std::memcmp(value, text, static_cast<size_t>(length)) == 0;
}

TNoteHdrReader::TNoteHdrReader(TmtxMemTable& table)
    : FTable(table), FStore(table.Common()), FUserId(UserId().CurrentUserId()),
      FSK1(table.FieldByName("NoteHdrSK1")), FSK2(table.FieldByName("NoteHdrSK2")),
      FSK3(table.FieldByName("NoteHdrSK3")), FSK4(table.FieldByName("NoteHdrSK4")),
      FViewSK1(table.FieldByName("ViewHdrSK1")), FViewSK3(table.FieldByName("ViewHdrSK3")),
      FParent(table.FieldByName("Parent_SK3")), FChildIndex(table.FieldByName("ChildIndex")),
      FTreeIndex(table.FieldByName("TreeIndex")), FTreeLevel(table.FieldByName("TreeLevel")),
      FTreeText(table.FieldByName("TreeText")), FDescriptor(table.FieldByName("Descriptor")),
      FLocation(table.FieldByName("Location")), FLocInclude(table.FieldByName("LocInclude")),
      FLocExclude(table.FieldByName("LocExclude")), FLocSubdirs(table.FieldByName("LocSubdirs")),
      FLocLocking(table.FieldByName("LocLocking")), FPageBreak(table.FieldByName("PageBreak")),
      FAutoTrim(table.FieldByName("AutoTrim")), FNoAudit(table.FieldByName("NoAudit")),
      FNoSearch(table.FieldByName("NoSearch")), FLandscape(table.FieldByName("Landscape")),
      FReadOnly(table.FieldByName("ReadOnly")), FHeader(table.FieldByName("Header")),
      FIncludeAllCells(table.FieldByName("IncludeAllCells")),
      FUseAsTemplate(table.FieldByName("UseAsTemplate")), FLocAddresses(table.FieldByName("LocAddresses")),
      FWebAddresses(table.FieldByName("WebAddresses")), FDocAddresses(table.FieldByName("DocAddresses")),
      FEmlAddresses(table.FieldByName("EmlAddresses"))
{
}

const TSharedText& TNoteHdrReader::Shared(TSharedText& last, const TField* field) const
{
    // Compared where the record holds it: only a text that differs from the last is copied.
    const uint8_t* value = nullptr;
    int length = 0;
    std::string_view text;
    if (FStore->FieldValue(FRecord, field, value, length, FScratch))
        text = std::string_view(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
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
    item->NoteHdrSK1 = Text(FSK1);
    item->NoteHdrSK2 = Text(FSK2); // stamped as StampModified does, with the id taken once
    item->NoteHdrSK6 = FUserId;
    item->NoteHdrSK3 = Text(FSK3);
    item->NoteHdrSK4 = Text(FSK4);
    item->ViewHdrSK1 = Shared(FLastViewSK1, FViewSK1);
    item->ViewHdrSK3 = Shared(FLastViewSK3, FViewSK3);
    item->Parent_SK3 = Text(FParent);
    // Read back so that a save keeps the caption the item was created with.
    item->Descriptor = Text(FDescriptor);
    item->ChildIndex = Number(FChildIndex);
    item->TreeIndex = Number(FTreeIndex);
    item->TreeLevel = Number(FTreeLevel);
    item->SetLocation(UtlStr::Trim(Text(FLocation)));
    item->LocInclude = Text(FLocInclude);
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
    ReadKeys(Text(FLocAddresses), item->LocAddresses);
    ReadKeys(Text(FWebAddresses), item->WebAddresses);
    ReadKeys(Text(FDocAddresses), item->DocAddresses);
    ReadKeys(Text(FEmlAddresses), item->EmlAddresses);
    return item;
}

int TNoteHdrReader::ReadViewItems(TView& view, const std::string& indexName, const std::string& key) const
{
    FTable.SetIndexName(indexName);
    FTable.CancelRange();
    const TField* keyField = UtlStr::SameText(indexName, "ViewHdrSK1") ? FViewSK1 : FViewSK3;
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
    std::string rowKey;
    auto holdsKey = [&] {
        const uint8_t* value = nullptr;
        int length = 0;
        if (!FStore->FieldValue(FRecord, keyField, value, length, FScratch))
            return false;
        rowKey.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
        return UtlStr::SameText(rowKey, key);
    };
    TmtxIndex* index = FTable.CurrentIndex();
    if (!FTable.HidesRecords() && index && FTable.CurrentPosition() >= 0) {
        // Every row is visible: the stored records are read where they stand, in index order,
        // without stepping the cursor (which stays on the first row of the key).
        // The records stand anywhere in memory: each is asked for some rows ahead of its reading.
        TmtxReferenceList::TCursor ahead(index->References(), FTable.CurrentPosition() + 12);
        for (TmtxReferenceList::TCursor cursor(index->References(), FTable.CurrentPosition()); cursor.Valid();
             cursor.Next()) {
            if (ahead.Valid()) {
                if (const uint8_t* bytes = FStore->FieldAddress(ahead.Record(), 1))
                    for (int offset = 0; offset < FStore->FixedSize(); offset += 64)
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
