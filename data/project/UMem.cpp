#include "UMem.h"

#include "Gateway.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "ULzh.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "UtlStr.h"

#include <algorithm>
#include <new>
#include <set>
#include <string_view>

using namespace UMem;

namespace
{

void ReportTo(TExceptionSet* log, const std::string& routine, const std::string& message)
{
    if (log)
        log->Add(kUnit, routine, message, kStorageCategory);
}

bool SameFieldDefs(const TFieldDefs& a, const TFieldDefs& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TFieldDef& x = a.Items(i);
        const TFieldDef& y = b.Items(i);
        if (x.Name != y.Name || x.DataType != y.DataType || x.Size != y.Size || x.Required != y.Required)
            return false;
    }
    return true;
}

// The index options a member file holds: the stream stores no primary option, so an index
// that differs from its definition only by that one is not a difference.
constexpr TIndexOptions kStoredIndexOptions = ixUnique | ixDescending | ixCaseInsensitive;

bool SameIndexDefs(const TIndexDefs& a, const TIndexDefs& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TIndexDef& x = a.Items(i);
        const TIndexDef& y = b.Items(i);
        if (x.Name != y.Name || x.Fields != y.Fields ||
            (x.Options & kStoredIndexOptions) != (y.Options & kStoredIndexOptions))
            return false;
    }
    return true;
}

// The name of a table's SK3 index: its third index definition.
std::string Sk3IndexName(TmtxMemTable& table)
{
    return table.IndexDefs().Count() > 2 ? table.IndexDefs().Items(2).Name : std::string();
}

// Whether two neighbouring rows, in the order the table's cursor walks them, have one SK3 (the
// field at position 2, as AsString reads it). The keys are read in place from the records of the
// current index; true also when that cannot be done, so that the caller walks the rows itself.
bool MayHaveNeighbouringSk3(TmtxMemTable& table)
{
    TmtxIndex* index = table.CurrentIndex();
    TField* field = table.FieldCount() > 2 ? table.Fields(2) : nullptr;
    // One row or none: the walk is as quick, and Last would clear the Bof that it leaves set.
    if (!index || index->Count() < 2 || !index->Ordered() || table.HidesRecords() || !field ||
        field->DataType() != ftString)
        return true;
    const TmtxCommon& store = *table.Common();
    const size_t size = static_cast<size_t>(std::max(field->Size(), 0));
    std::string scratch;
    std::string previous;
    bool first = true;
    // The records stand anywhere in memory: each key is asked for some rows ahead of its reading.
    TmtxReferenceList::TCursor ahead(index->References(), 32);
    for (TmtxReferenceList::TCursor cursor(index->References(), 0); cursor.Valid(); cursor.Next()) {
        if (ahead.Valid()) {
            __builtin_prefetch(store.FieldAddress(ahead.Record(), field));
            ahead.Next();
        }
        const uint8_t* value = nullptr;
        int length = 0;
        std::string_view key;
        if (store.FieldValue(cursor.Record(), field, value, length, scratch))
            key = std::string_view(reinterpret_cast<const char*>(value),
                                   std::min(static_cast<size_t>(std::max(length, 0)), size));
        if (!first && key == previous)
            return true;
        previous.assign(key);
        first = false;
    }
    return false;
}

} // namespace

// ---- TMemClient ----

TMemClient::TMemClient(TExceptionSet* log, std::string name, TFileSystem& files)
    : FLog(log), FName(std::move(name)), FFiles(files)
{
}

std::unique_ptr<TMemClient> TMemClient::MemCreate(TExceptionSet* log, const std::string& name,
                                                  TFileSystem& files)
{
    std::unique_ptr<TMemClient> client(new TMemClient(log, name, files));
    try {
        client->FFormat = std::make_unique<TmtxBinaryStreamFormat>();
        client->FTable = std::make_unique<TmtxMemTable>();
        client->FTable->SetName(name);
        client->FTable->DefaultFormat = client->FFormat.get();
        // A project's tables are held whole in memory: texts take what they hold, not their widths.
        client->FTable->CompactStorage = true;
    } catch (const Exception& e) {
        client->Report(kMemCreate, e.Message());
    }
    return client;
}

void TMemClient::Report(const std::string& routine, const std::string& message)
{
    ReportTo(FLog, routine, message);
}

void TMemClient::SaveToFile(const std::string& path)
{
    try {
        TMemoryStream stream;
        FTable->SaveToStream(stream);
        if (!FFiles.WriteFile(path, stream.Bytes()))
            throw Exception("Cannot create file \"" + path + "\"");
    } catch (const Exception& e) {
        Report(kSaveToFile, e.Message());
        throw;
    }
}

bool TMemClient::LoadFromFile(const std::string& path)
{
    try {
        std::string bytes;
        if (!FFiles.ReadFile(path, bytes))
            throw Exception("Cannot open file \"" + path + "\"");
        TMemoryStream stream(std::move(bytes));
        FTable->LoadFromStream(stream);
        // A text longer than the size its own file declares was cut on the way in; saving the
        // table would lose the rest for good, so the member counts as damaged.
        if (FTable->LoadedCutTexts > 0)
            throw Exception(path + ": " + std::to_string(FTable->LoadedCutTexts) + kTextsCut);
        FLoadedCompletely = true;
        return true;
    } catch (const Exception& e) {
        Report(kLoadFromFile, e.Message());
        FLoadedCompletely = false;
        return false;
    }
}

// ---- helpers ----

TSchemaDifferences CompareWithSchema(TMemClient& client, const TTableDef& definition)
{
    TmtxMemTable& table = client.Table();
    if (!SameFieldDefs(table.FieldDefs(), definition.FieldDefs))
        return sdFieldsDiffer;
    if (!SameIndexDefs(table.IndexDefs(), definition.IndexDefs))
        return sdIndexesDiffer;
    return 0;
}

void AdoptIndexOptions(TMemClient& client, const TTableDef& definition)
{
    TIndexDefs& defs = client.Table().IndexDefs();
    for (int i = 0; i < defs.Count() && i < definition.IndexDefs.Count(); ++i)
        defs.Items(i).Options = definition.IndexDefs.Items(i).Options;
}

void BuildEmptyTable(TMemClient& client, const TTableDef& definition)
{
    TmtxMemTable& table = client.Table();
    table.Close();
    table.IndexDefs().Clear();
    for (int i = 0; i < definition.IndexDefs.Count(); ++i) {
        const TIndexDef& index = definition.IndexDefs.Items(i);
        table.IndexDefs().Add(index.Name, index.Fields, index.Options);
    }
    table.FieldDefs().Clear();
    for (int i = 0; i < definition.FieldDefs.Count(); ++i) {
        const TFieldDef& field = definition.FieldDefs.Items(i);
        table.FieldDefs().Add(field.Name, field.DataType, field.Size, field.Required);
    }
    table.CreateTable();
    client.SetLoadedCompletely(true);
}

void CopyFieldValues(TMemClient& target, TMemClient& source, int first)
{
    TmtxMemTable& from = source.Table();
    TmtxMemTable& to = target.Table();
    for (int i = first; i < from.FieldCount() && i < to.FieldCount(); ++i) {
        TField* value = from.Fields(i);
        if (value->IsBlob())
            to.Fields(i)->SetBlobBytes(value->BlobBytes());
        else
            to.Fields(i)->SetAsVariant(value->AsVariant());
    }
}

namespace
{

// One source row merged into the target as a key search on the target's current index finds it.
void MergeRow(TMemClient& target, TMemClient& source, int& additions, int& edits)
{
    TmtxMemTable& to = target.Table();
    TmtxMemTable& from = source.Table();
    if (!to.FindKey({TVariant(from.Fields(2)->AsString())})) {
        to.Append();
        CopyFieldValues(target, source, 0);
        to.Post();
        ++additions;
    } else if (TAbstractSerialKey::CompareKeys(to.Fields(1)->AsString(), from.Fields(1)->AsString()) == 2) {
        to.Edit();
        to.Fields(1)->SetAsString(from.Fields(1)->AsString());
        to.Fields(3)->SetAsString("");
        to.Fields(4)->SetAsString(NewSK5Key());
        to.Fields(5)->SetAsString(from.Fields(5)->AsString());
        CopyFieldValues(target, source, 6);
        to.Post();
        ++edits;
    }
}

// A text field's value as the field reads it ("" when null), straight from a record or buffer of
// the store. Valid while the store is locked and the scratch text lives.
std::string_view StoredText(TmtxCommon& store, PmtxRecord record, const TField* field, std::string& scratch)
{
    const uint8_t* value = nullptr;
    int length = 0;
    if (!store.FieldValue(record, field, value, length, scratch))
        return {};
    return {reinterpret_cast<const char*>(value),
            std::min(static_cast<size_t>(length), static_cast<size_t>(field->Size()))};
}

bool IsPlainText(const TField* field)
{
    return field->DataType() == ftString && field->FieldKind() == fkData;
}

char Folded(char c, bool caseInsensitive)
{
    return caseInsensitive && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What a key search of the target's current index finds for an SK3, from one walk of that index:
// the first record of each key in index order, the record a search lands on. Kept only where a
// search compares nothing but the SK3 texts as they stand (or with a-z folded, for a
// case-insensitive index) and hides no record; otherwise Usable is false and every row is searched.
// A merge edits records in place and never changes their SK3, so what was read stays true; a key
// it adds is not here, and a search finds it.
class TSk3Lookup
{
public:
    static constexpr int kBatch = 32; // rows read, hashed and asked for ahead of their turn

    TSk3Lookup(TmtxMemTable& to, TmtxMemTable& from) : FTable(to)
    {
        TmtxIndex* index = to.CurrentIndex();
        if (!index || index->RowOrderKind() || index->FieldList().Count() != 1 || to.FieldCount() < 3 ||
            from.FieldCount() < 3 || &to == &from || to.Common() == from.Common() || to.AttachedTo() ||
            from.AttachedTo() || to.OnCompareFields || to.HidesRecords() || !to.EnableIndexes ||
            !to.Common()->LocaleValid() || to.State() != dsBrowse || from.State() != dsBrowse)
            return;
        FKey = index->FieldList().Fields(0);
        const TmtxMemTableCompareOptions options = index->FieldList().Options(0);
        if (FKey != to.Fields(2) || !IsPlainText(FKey) || !IsPlainText(to.Fields(1)) ||
            !IsPlainText(from.Fields(1)) || !IsPlainText(from.Fields(2)) ||
            (options & ~(mtcoCaseInsensitive | mtcoDescending)) != 0)
            return;
        FCaseInsensitive = (options & mtcoCaseInsensitive) != 0;
        TmtxCommon& store = *to.Common();
        TmtxCommon::TGuard guard(&store);
        size_t slots = 16;
        while (slots < static_cast<size_t>(index->Count()) * 2)
            slots *= 2;
        FSlots.assign(slots, TSlot{});
        // The records and the slots stand anywhere in memory: a batch of keys is read and its slots
        // asked for before any of them is filled, and each record some rows ahead of its reading.
        std::string scratch;
        std::string keys[kBatch];
        uint64_t hashes[kBatch];
        PmtxRecord records[kBatch];
        TmtxReferenceList::TCursor ahead(index->References(), 2 * kBatch);
        TmtxReferenceList::TCursor cursor(index->References(), 0);
        while (cursor.Valid()) {
            int n = 0;
            for (; n < kBatch && cursor.Valid(); cursor.Next()) {
                if (ahead.Valid()) {
                    __builtin_prefetch(store.FieldAddress(ahead.Record(), FKey));
                    ahead.Next();
                }
                keys[n].assign(StoredText(store, cursor.Record(), FKey, scratch));
                if (keys[n].empty())
                    continue; // a search for an empty key is made as it stands
                records[n] = cursor.Record();
                hashes[n] = Hash(keys[n]);
                PrefetchSlot(hashes[n]);
                ++n;
            }
            for (int i = 0; i < n; ++i) {
                TSlot& slot = Probe(keys[i], hashes[i]);
                if (!slot.Record) // the first of equal keys in the index is the one a search finds
                    slot = {hashes[i], records[i]};
            }
        }
        FUsable = true;
    }

    bool Usable() const { return FUsable; }
    // Whether a search must tell what it finds for the SK3: an empty key, or one longer than the
    // field, which the search cuts.
    bool OnlySearchTells(const std::string& sk3) const
    {
        return sk3.empty() || sk3.size() > static_cast<size_t>(FKey->Size());
    }
    uint64_t Hash(std::string_view key) const
    {
        uint64_t hash = 14695981039346656037ull;
        for (char c : key)
            hash = (hash ^ static_cast<uint8_t>(Folded(c, FCaseInsensitive))) * 1099511628211ull;
        return hash;
    }
    void PrefetchSlot(uint64_t hash) const { __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)]); }
    void PrefetchKey(PmtxRecord record) const
    {
        __builtin_prefetch(FTable.Common()->FieldAddress(record, FKey));
    }
    // The record a search for the SK3 (of that hash) finds; null when it finds none or when only a
    // search can tell.
    PmtxRecord Find(const std::string& sk3, uint64_t hash)
    {
        if (OnlySearchTells(sk3))
            return nullptr;
        TmtxCommon::TGuard guard(FTable.Common());
        return Probe(sk3, hash).Record;
    }
    PmtxRecord Find(const std::string& sk3) { return Find(sk3, Hash(sk3)); }
    // The SK2 of a stored record, as its field reads it.
    void SK2(PmtxRecord record, std::string& value)
    {
        TmtxCommon::TGuard guard(FTable.Common());
        value.assign(StoredText(*FTable.Common(), record, FTable.Fields(1), FScratch));
    }

private:
    struct TSlot {
        uint64_t Hash = 0;
        PmtxRecord Record = nullptr;
    };

    bool Equal(std::string_view a, std::string_view b) const
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (Folded(a[i], FCaseInsensitive) != Folded(b[i], FCaseInsensitive))
                return false;
        return true;
    }
    // The slot of the key, or the empty slot where it would go. The store is locked.
    TSlot& Probe(std::string_view key, uint64_t hash)
    {
        const size_t mask = FSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = FSlots[i];
            if (!slot.Record ||
                (slot.Hash == hash && Equal(StoredText(*FTable.Common(), slot.Record, FKey, FScratch), key)))
                return slot;
        }
    }

    TmtxMemTable& FTable;
    TField* FKey = nullptr;
    std::vector<TSlot> FSlots;
    std::string FScratch;
    bool FCaseInsensitive = false;
    bool FUsable = false;
};

} // namespace

// For each source row, in the order of its current index: a row whose SK3 the target lacks is
// appended as it stands (an addition); a row whose SK2 is newer than the target row's updates
// that row in place, which keeps its own SK1 and SK3 and gets a new merge stamp (an edit); an
// older or equal one changes nothing.
//
// A key search per row costs most of a merge of two large copies, almost all of whose rows are
// equal. So the target's SK3 index is read once into a hash table, and a row that it shows to be
// present with an SK2 that is no newer is passed over without a search; every row that adds or
// edits is still searched, and the last row searched again, so that the target's cursor and
// Found end as a search per row leaves them. Equal SK2 texts are at least as new without reading
// the dates they hold, when they are keys at all.
void MergeTable(TMemClient& target, TMemClient& source, int& additions, int& edits)
{
    TmtxMemTable& to = target.Table();
    TmtxMemTable& from = source.Table();
    to.SetIndexName(Sk3IndexName(to));
    from.CancelRange();
    from.First();
    if (from.Eof())
        return;
    // The first row is searched: the search puts a pending edit of the target first.
    MergeRow(target, source, additions, edits);
    from.Next();
    TSk3Lookup lookup(to, from);
    std::string sk3, theirs, mine, scratch; // reused from row to row
    std::string passed;                     // the SK3 of the last row passed over without a search
    // Whether the row needs a search: its SK3 and SK2 are in sk3 and theirs, and `record` is what
    // a search would find (null: it would find none, or only a search can tell).
    const auto needsSearch = [&](PmtxRecord record) {
        if (record) {
            lookup.SK2(record, mine);
            // Texts that are no keys are left to the search, which compares them as they stand.
            if (TAbstractSerialKey::IsKey(mine) && TAbstractSerialKey::IsKey(theirs))
                return mine != theirs && TAbstractSerialKey::CompareKeys(mine, theirs) == 2;
        }
        return true;
    };
    TmtxIndex* order = from.CurrentIndex();
    if (lookup.Usable() && order && order->Count() >= 2 && !from.HidesRecords()) {
        // The other rows straight from the source's index, in its order, the cursor left on the
        // first; a row that needs a search is the source's work record while it is merged. A batch
        // of rows is read and looked up ahead, so that the records and slots they reach are asked
        // for before they are needed; what a row's decision reads of the target (its SK2) is read
        // in its turn, after the rows before it are merged.
        constexpr int kBatch = TSk3Lookup::kBatch;
        std::string keys[kBatch], stamps[kBatch];
        uint64_t hashes[kBatch];
        PmtxRecord rows[kBatch], found[kBatch];
        TmtxCommon& store = *from.Common();
        const PmtxRecord previous = from.WorkRecord();
        try {
            TmtxReferenceList::TCursor ahead(order->References(), 1 + kBatch);
            TmtxReferenceList::TCursor cursor(order->References(), 1);
            while (cursor.Valid()) {
                int n = 0;
                {
                    TmtxCommon::TGuard guard(&store);
                    for (; n < kBatch && cursor.Valid(); ++n, cursor.Next()) {
                        if (ahead.Valid()) {
                            __builtin_prefetch(store.FieldAddress(ahead.Record(), from.Fields(2)));
                            ahead.Next();
                        }
                        rows[n] = cursor.Record();
                        keys[n].assign(StoredText(store, rows[n], from.Fields(2), scratch));
                        stamps[n].assign(StoredText(store, rows[n], from.Fields(1), scratch));
                        hashes[n] = lookup.Hash(keys[n]);
                        lookup.PrefetchSlot(hashes[n]);
                    }
                }
                for (int i = 0; i < n; ++i)
                    if ((found[i] = lookup.Find(keys[i], hashes[i])))
                        lookup.PrefetchKey(found[i]);
                for (int i = 0; i < n; ++i) {
                    sk3.swap(keys[i]);
                    theirs.swap(stamps[i]);
                    if (needsSearch(found[i])) {
                        from.SetWorkRecord(rows[i]);
                        MergeRow(target, source, additions, edits);
                        from.SetWorkRecord(previous);
                        passed.clear();
                    } else {
                        passed.assign(sk3);
                    }
                    sk3.swap(keys[i]);
                    theirs.swap(stamps[i]);
                }
            }
        } catch (...) {
            from.SetWorkRecord(previous);
            throw;
        }
        // Where the walk leaves the cursor: on the last row, past the end.
        from.Last();
    } else {
        while (!from.Eof()) {
            bool search = true;
            if (lookup.Usable()) {
                {
                    TmtxCommon::TGuard guard(from.Common());
                    const PmtxRecord row = from.WorkRecordBuffer();
                    sk3.assign(StoredText(*from.Common(), row, from.Fields(2), scratch));
                    theirs.assign(StoredText(*from.Common(), row, from.Fields(1), scratch));
                }
                search = needsSearch(lookup.Find(sk3));
            }
            if (search) {
                MergeRow(target, source, additions, edits);
                passed.clear();
            } else {
                passed.assign(sk3);
            }
            from.Next();
        }
    }
    if (!passed.empty())
        to.FindKey({TVariant(passed)});
}

namespace
{

// Two or more rows, none hidden, none of them superseded (an SK4 that is not empty): a walk through
// them deletes nothing. Read in place from the records of the current index.
bool NoneSuperseded(TmtxMemTable& table)
{
    TmtxIndex* index = table.CurrentIndex();
    if (!index || index->Count() < 2 || table.FieldCount() < 4 || !IsPlainText(table.Fields(3)) ||
        table.HidesRecords() || table.State() != dsBrowse)
        return false;
    TmtxCommon& store = *table.Common();
    TmtxCommon::TGuard guard(&store);
    const TField* sk4 = table.Fields(3);
    std::string scratch;
    // The records stand anywhere in memory: each is asked for some rows ahead of its reading.
    TmtxReferenceList::TCursor ahead(index->References(), 32);
    for (TmtxReferenceList::TCursor cursor(index->References(), 0); cursor.Valid(); cursor.Next()) {
        if (ahead.Valid()) {
            __builtin_prefetch(store.FieldAddress(ahead.Record(), sk4));
            ahead.Next();
        }
        if (!StoredText(store, cursor.Record(), sk4, scratch).empty())
            return false;
    }
    return true;
}

} // namespace

void PurgeSupersededRows(TMemClient& client)
{
    TmtxMemTable& table = client.Table();
    if (NoneSuperseded(table)) {
        // Nothing to delete: the cursor ends past the last row, as the walk leaves it.
        table.Last();
        table.Next();
        return;
    }
    table.First();
    while (!table.Eof()) {
        if (!table.Fields(3)->AsString().empty())
            table.Delete(); // the row that takes its place is examined next
        else
            table.Next();
    }
}

bool DeleteDuplicateSk3Records(TMemClient& client, TExceptionSet* log)
{
    TmtxMemTable& table = client.Table();
    table.SetIndexName(Sk3IndexName(table));
    if (!MayHaveNeighbouringSk3(table)) {
        // Nothing to delete: the cursor ends past the last row, as the walk leaves it.
        table.Last();
        table.Next();
        return false;
    }
    bool deleted = false;
    table.First();
    while (!table.Eof()) {
        const std::string sk3 = table.Fields(2)->AsString();
        const TBookmark kept = table.GetBookmark();
        table.Next();
        while (!table.Eof() && table.Fields(2)->AsString() == sk3) {
            ReportTo(log, kDeleteDuplicates, client.Name() + ":" + sk3);
            table.Delete();
            deleted = true;
            // Deleting the last row moves back onto the kept one: the group is done.
            if (!table.Eof() && table.CompareBookmarks(table.GetBookmark(), kept) == 0) {
                table.Next();
                break;
            }
        }
    }
    return deleted;
}

// ---- TMemClientSet ----

TMemClientSet::TMemClientSet(TExceptionSet* log, std::string name, TFileSystem& files)
    : FLog(log), FName(std::move(name)), FFiles(files)
{
}

TMemClientSet::~TMemClientSet() = default;

void TMemClientSet::Configure(const std::string& clientPrefix, const std::string& filePrefix,
                              const TTableSet* tableSet, const std::string& workFolder,
                              const std::string& extension)
{
    FClientPrefix = clientPrefix;
    FFilePrefix = filePrefix;
    FTableSet = tableSet;
    FWorkFolder = workFolder;
    FExtension = extension;
}

void TMemClientSet::Report(const std::string& routine, const std::string& message)
{
    ReportTo(FLog, routine, message);
}

TMemClient* TMemClientSet::AddClient(const std::string& name)
{
    FClients.push_back(TMemClient::MemCreate(FLog, name, FFiles));
    return FClients.back().get();
}

TMemClient* TMemClientSet::GetClient(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return FClients[static_cast<size_t>(position)].get();
}

TMemClient* TMemClientSet::ClientByName(const std::string& name) const
{
    for (auto it = FClients.rbegin(); it != FClients.rend(); ++it)
        if ((*it)->Name() == name)
            return it->get();
    return nullptr;
}

bool TMemClientSet::FreeClients()
{
    try {
        FClients.clear();
        return true;
    } catch (const Exception& e) {
        Report(kLoadFromFile, e.Message());
        return false;
    }
}

std::string TMemClientSet::ClientName(const TTableDef& definition) const
{
    return UtlStr::ReplacePrefix(definition.Name(), FTableSet ? FTableSet->Prefix() : std::string(),
                                 FClientPrefix);
}

std::string TMemClientSet::MemberFileName(const TTableDef& definition) const
{
    return UtlStr::ReplacePrefix(definition.Name(), FTableSet ? FTableSet->Prefix() : std::string(),
                                 FFilePrefix) +
           "." + FExtension;
}

std::string TMemClientSet::MemberFileOfClient(const std::string& clientName) const
{
    return UtlStr::ReplacePrefix(clientName, FClientPrefix, FFilePrefix) + "." + FExtension;
}

std::string TMemClientSet::MemberFilePath(const TTableDef& definition) const
{
    return JoinPath(FWorkFolder, MemberFileName(definition));
}

void TMemClientSet::BuildAllEmpty()
{
    FreeClients();
    if (!FTableSet)
        return;
    for (int i = 0; i < FTableSet->Count(); ++i) {
        const TTableDef& definition = FTableSet->GetItem(i);
        BuildEmptyTable(*AddClient(ClientName(definition)), definition);
    }
}

bool TMemClientSet::ActivateAll()
{
    bool result = true;
    for (const auto& client : FClients) {
        try {
            if (!client->Table().Active())
                client->Table().Open();
        } catch (const Exception&) {
            Report("Activate " + FName, kFailedToActivate + client->Name());
            result = false;
        }
    }
    return result;
}

bool TMemClientSet::TablesReady()
{
    if (!FTableSet || FClients.empty() || Count() != FTableSet->Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        TMemClient& client = *FClients[static_cast<size_t>(i)];
        if (!client.LoadedCompletely() || !client.Table().Active() ||
            CompareWithSchema(client, FTableSet->GetItem(i)) != 0)
            return false;
    }
    return true;
}

void TMemClientSet::UpgradeTable(TMemClient& client, const TTableDef& definition, const std::string& path)
{
    auto temporary = TMemClient::MemCreate(FLog, kTempClient, FFiles);
    TmtxMemTable& table = client.Table();
    if (table.Active())
        table.EmptyTable();
    BuildEmptyTable(client, definition);
    if (!temporary->LoadFromFile(path))
        throw Exception(kFailedToLoad + path);
    UpgradeRows(client, *temporary);
}

void TMemClientSet::UpgradeRows(TMemClient& client, TMemClient& source)
{
    const std::string routine = "Upgrade " + FName;
    std::set<std::string> failedFields;
    TmtxMemTable& table = client.Table();
    TmtxMemTable& old = source.Table();
    if (!old.Active())
        old.Open();
    table.Open();
    old.First();
    while (!old.Eof()) {
        try {
            table.Append();
            for (int i = 0; i < table.FieldCount(); ++i) {
                TField* field = table.Fields(i);
                TField* value = old.FindField(field->FieldName());
                if (!value)
                    continue;
                try {
                    if (value->IsNull())
                        field->Clear();
                    else if (field->IsBlob())
                        field->SetBlobBytes(value->BlobBytes());
                    else
                        field->SetAsString(value->AsString());
                } catch (const Exception&) {
                    failedFields.insert(field->FieldName());
                    Report(routine, kFieldAssignmentFailed + client.Name() + ":" + field->FieldName());
                }
            }
            for (int i = 0; i < 3 && i < table.FieldCount(); ++i)
                table.Fields(i)->SetAsString(
                    TAbstractSerialKey::EnsureKey(UtlStr::Trim(table.Fields(i)->AsString())));
            if (TField* view = table.FindField("VIEWHDRSK3"); view && view->IsNull())
                view->SetAsString(kUnknownView);
            table.Post();
        } catch (const Exception&) {
            if (table.State() == dsInsert || table.State() == dsEdit)
                table.Cancel();
            Report(routine, kFailedToAppend + client.Name());
        }
        old.Next();
    }
    for (const auto& name : failedFields)
        Report(routine, kFieldCopyFailed + name);
}

void TMemClientSet::RebuildIndexes(TMemClient& client, const TTableDef& definition)
{
    TmtxMemTable& table = client.Table();
    // Dropping every definition first also drops an index of the same name whose options
    // differ (the SK3 index loses its primary option in a member file).
    table.IndexDefs().Clear();
    table.SyncIndexesWithDefs();
    for (int i = 0; i < definition.IndexDefs.Count(); ++i) {
        const TIndexDef& index = definition.IndexDefs.Items(i);
        table.AddIndex(index.Name, index.Fields, index.Options);
    }
}

void TMemClientSet::CompressTable(TDataSet*, TStream& unCompressed, TStream& compressed)
{
    unCompressed.SetPosition(0);
    std::string packed;
    CompressLHC(unCompressed.ReadRest(), packed);
    compressed.WriteString(packed);
}

void TMemClientSet::DecompressTable(TDataSet*, TStream& compressed, TStream& deCompressed)
{
    compressed.SetPosition(0);
    std::string bytes;
    DecompressLHC(compressed.ReadRest(), bytes);
    deCompressed.WriteString(bytes);
}

bool TMemClientSet::LoadContainer(const std::string& path, bool compressed)
{
    try {
        return LoadContainerTables(path, compressed);
    } catch (const std::bad_alloc&) {
        FreeClients();
        throw;
    }
}

bool TMemClientSet::LoadContainerTables(const std::string& path, bool compressed)
{
    // The rows go into the project's own tables, which exist before the first row is read.
    BuildAllEmpty();
    ActivateAll();

    bool result = true;
    TmtxBinaryStreamFormat format;
    TmtxMemTable container;
    container.DefaultFormat = &format;
    if (compressed) {
        format.OnCompress = [this](TDataSet* d, TStream& s, TStream& t) { CompressTable(d, s, t); };
        format.OnDeCompress = [this](TDataSet* d, TStream& s, TStream& t) { DecompressTable(d, s, t); };
    }
    try {
        std::string bytes;
        if (!FFiles.ReadFile(path, bytes))
            throw Exception("Cannot open file \"" + path + "\"");
        TMemoryStream stream(std::move(bytes));
        container.LoadFromStream(stream);
    } catch (const Exception& e) {
        Report("Load " + FName, kFailedToLoad + path + " on " + e.Message());
        return false;
    }
    try {
        if (!container.Active())
            container.Open();
        container.First();
        while (!container.Eof()) {
            TMemClient* client = ClientByName(container.FieldByName(kContainerFilename)->AsString());
            if (client) {
                TMemoryStream rows(container.FieldByName(kContainerFile)->BlobBytes());
                client->Table().LoadFromStream(rows);
                if (client->Table().LoadedCutTexts > 0) {
                    Report("Load " + FName, client->Name() + ": " +
                                                std::to_string(client->Table().LoadedCutTexts) + kTextsCut);
                    client->SetLoadedCompletely(false);
                    result = false;
                }
            }
            container.Next();
        }
        container.Close();
    } catch (const Exception&) {
        Report("Load " + FName, kFailedOnLoadFromStream);
        result = false;
    }
    // A container's tables come from streams: bring each to its definition, as a load does.
    for (int i = 0; FTableSet && i < Count() && i < FTableSet->Count(); ++i) {
        TMemClient& client = *FClients[static_cast<size_t>(i)];
        const TTableDef& definition = FTableSet->GetItem(i);
        try {
            const TSchemaDifferences differences = CompareWithSchema(client, definition);
            if (differences & sdFieldsDiffer) {
                Report("Load " + FName, kFailedToLoad + client.Name());
                client.SetLoadedCompletely(false);
            } else if (differences & sdIndexesDiffer) {
                RebuildIndexes(client, definition);
            } else {
                AdoptIndexOptions(client, definition);
            }
        } catch (const Exception&) {
            client.SetLoadedCompletely(false);
            result = false;
        }
    }
    return ActivateAll() && result;
}

bool TMemClientSet::DeleteAllDuplicateSk3Records()
{
    bool deleted = false;
    for (const auto& client : FClients)
        deleted = DeleteDuplicateSk3Records(*client, FLog) || deleted;
    if (deleted) {
        TMessageRequest request;
        request.Text = kDuplicateSk3;
        request.Type = mtError;
        request.Buttons = mbOK;
        Gateway().Message(request);
    }
    return deleted;
}
