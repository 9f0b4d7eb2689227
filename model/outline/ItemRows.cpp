#include "outline/ItemRows.h"

#include "AsciiText.h"
#include "Ports.h"
#include "UtlStr.h"
#include "mtxMemTable.h"
#include "mtxMemTableIndex.h"
#include "mtxMemTableStore.h"
#include "outline/ItemPool.h"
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

std::vector<const TField*> TNoteHdrReader::Fields(TmtxMemTable& table)
{
    static constexpr const char* kNames[kColumnCount] = {
        "NoteHdrSK1",      "NoteHdrSK2",    "NoteHdrSK3",   "NoteHdrSK4",   "ViewHdrSK1",   "ViewHdrSK3",
        "Parent_SK3",      "ChildIndex",    "TreeIndex",    "TreeLevel",    "TreeText",     "Descriptor",
        "Location",        "LocInclude",    "LocExclude",   "LocSubdirs",   "LocLocking",   "PageBreak",
        "AutoTrim",        "NoAudit",       "NoSearch",     "Landscape",    "ReadOnly",     "Header",
        "IncludeAllCells", "UseAsTemplate", "LocAddresses", "WebAddresses", "DocAddresses", "EmlAddresses"};
    std::vector<const TField*> fields;
    fields.reserve(kColumnCount);
    for (const char* name : kNames)
        fields.push_back(table.FieldByName(name));
    return fields;
}

TNoteHdrReader::TNoteHdrReader(TmtxMemTable& table)
    : FTable(table), FStore(table.Common()), FFields(*FStore, Fields(table))
{
    TSharedText userId;
    userId = UserId().CurrentUserId();
    FUserId.SetText(std::move(userId));
    for (int k = 0; k < 3; ++k)
        FIntegers[k] = table.FieldByName(k == 0   ? "ChildIndex"
                                         : k == 1 ? "TreeIndex"
                                                  : "TreeLevel")
                           ->DataType() == ftInteger;
}

int32_t TNoteHdrReader::Number(TColumn column) const
{
    const TmtxRecordFields::TValue& value = FValues[column];
    if (FIntegers[column - kChildIndex])
        return value.Integer();
    return UtlStr::StrToIntDef(std::string(value.Text()), 0);
}

void TNoteHdrReader::Share(TSharedTextCopier& last, TColumn column, TSharedText& target) const
{
    // Compared where the record holds it: only a text that differs from the last is copied.
    const std::string_view text = View(column);
    if (last.Text().Text() != text) {
        TSharedText made;
        made = std::string(text);
        last.SetText(std::move(made));
    }
    last.CopyTo(target);
}

TSubdoc* TNoteHdrReader::ReadItem(TView& view) const
{
    ReadValues(FTable.WorkRecordBuffer());
    return MakeItem(view);
}

TSubdoc* TNoteHdrReader::MakeItem(TView& view) const
{
    // The row's own key replaces the one AddItem would make, so none is made.
    TSubdoc* item = view.Items.Include(std::make_unique<TSubdoc>(Text(kTreeText), &view));
    // Keys are taken straight from the record's bytes.
    item->NoteHdrSK1 = View(kSK1);
    item->NoteHdrSK2 = View(kSK2); // stamped as StampModified does, with the id taken once
    FUserId.CopyTo(item->NoteHdrSK6);
    item->NoteHdrSK3 = View(kSK3);
    if (!IsEmpty(kSK4))
        item->NoteHdrSK4 = Text(kSK4);
    Share(FLastViewSK1, kViewSK1, item->ViewHdrSK1);
    Share(FLastViewSK3, kViewSK3, item->ViewHdrSK3);
    item->Parent_SK3 = View(kParent);
    // Read back so that a save keeps the caption the item was created with.
    item->Descriptor = View(kDescriptor);
    item->ChildIndex = Number(kChildIndex);
    item->TreeIndex = Number(kTreeIndex);
    item->TreeLevel = Number(kTreeLevel);
    if (!IsEmpty(kLocation))
        item->SetLocation(UtlStr::Trim(Text(kLocation)));
    if (!IsEmpty(kLocInclude))
        item->LocInclude = Text(kLocInclude);
    if (!IsEmpty(kLocExclude))
        item->LocExclude = Text(kLocExclude);
    item->LocSubdirs = Is(kLocSubdirs, "SUBDIR");
    item->LocLocking = Is(kLocLocking, "LOCKED");
    item->PageBreak = Is(kPageBreak, "Y");
    item->AutoTrim = Is(kAutoTrim, "Y");
    item->NoAudit = Is(kNoAudit, "Y");
    item->NoSearch = Is(kNoSearch, "Y");
    item->Landscape = Is(kLandscape, "Y");
    item->ReadOnly = Is(kReadOnly, "Y") || (view.ViewSet && view.ViewSet->ReadOnly);
    item->Header = Is(kHeader, "Y");
    item->IncludeAllCells = Is(kIncludeAllCells, "Y");
    item->UseAsTemplate = Is(kUseAsTemplate, "Y");
    // The key lists replace the Location column's folder; an empty column leaves its list empty
    // without a read.
    for (const auto& [column, keys] :
         {std::pair{kLocAddresses, &item->LocAddresses}, std::pair{kWebAddresses, &item->WebAddresses},
          std::pair{kDocAddresses, &item->DocAddresses}, std::pair{kEmlAddresses, &item->EmlAddresses}}) {
        if (IsEmpty(column))
            keys->Clear();
        else
            ReadKeys(View(column), *keys);
    }
    return item;
}

int TNoteHdrReader::ReadViewItems(TView& view, const std::string& indexName, const std::string& key) const
{
    FTable.SetIndexName(indexName);
    FTable.CancelRange();
    const TColumn keyColumn = UtlStr::SameText(indexName, "ViewHdrSK1") ? kViewSK1 : kViewSK3;
    int rows = 0;
    // REQUIRES: the row's values were read.
    auto readRow = [&] {
        ++rows;
        if (IsEmpty(kSK4))
            MakeItem(view);
    };
    if (key.empty()) {
        // What a range of empty keys holds is the range's business: walk it as it stands.
        FTable.SetRange({TVariant(key)}, {TVariant(key)});
        for (FTable.First(); !FTable.Eof(); FTable.Next()) {
            ReadValues(FTable.WorkRecordBuffer());
            readRow();
        }
        FTable.CancelRange();
        return rows;
    }
    // The rows of one key stand together in the index: from the first of them, on while the key
    // holds, which is the range without a range test on every step.
    if (!FTable.FindKey({TVariant(key)}))
        return 0;
    auto holdsKey = [&] {
        const std::string_view rowKey = View(keyColumn);
        return rowKey == key || AsciiSameText(rowKey, key);
    };
    TmtxIndex* index = FTable.CurrentIndex();
    if (!FTable.HidesRecords() && index && FTable.CurrentPosition() >= 0) {
        // Every row is visible: the stored records are read where they stand, in index order,
        // without stepping the cursor (which stays on the first row of the key).
        // The records stand anywhere in memory: each is asked for some rows ahead of its reading,
        // its header and the head and runs that follow it where it was stored, without reading it
        // yet. Only those are read: the note and other large values stored after them are not.
        constexpr int kAheadRows = 16;
        constexpr size_t kHeadBytes = 256;
        const size_t span = std::min<size_t>(sizeof(TmtxRecordHeader) + FStore->FixedSize(),
                                             sizeof(TmtxRecordHeader) + kHeadBytes);
        // At most the rows from here on make items: a large view's go into large blocks from the first.
        ItemPool::Expect(size_t(index->References().Count() - FTable.CurrentPosition()) * sizeof(TSubdoc));
        TmtxReferenceList::TCursor ahead(index->References(), FTable.CurrentPosition() + kAheadRows);
        for (TmtxReferenceList::TCursor cursor(index->References(), FTable.CurrentPosition()); cursor.Valid();
             cursor.Next()) {
            if (ahead.Valid()) {
                const auto* bytes = reinterpret_cast<const char*>(ahead.Record());
                for (size_t offset = 0; offset < span; offset += 64)
                    __builtin_prefetch(bytes + offset);
                ahead.Next();
            }
            ReadValues(cursor.Record());
            if (!holdsKey())
                break;
            readRow();
        }
        return rows;
    }
    for (; !FTable.Eof(); FTable.Next()) {
        ReadValues(FTable.WorkRecordBuffer());
        if (!holdsKey())
            break;
        readRow();
    }
    return rows;
}
