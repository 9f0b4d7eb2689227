/*
 * Implements an in-memory table dataset whose records live in a TmtxCommon store that several
 * tables can share. A table either owns its store (FOwnsStore) or is attached to another table's
 * store, and the store calls back into each attached table through the Store* methods. Navigation
 * keeps FCurrentPos as a position in FCurrentIndex's reference list, with -1 before the first row
 * and Count() after the last. Field reads and writes go to the buffer WorkRecordBuffer picks for
 * the current state, and posts and deletes pass through the store so that every attached table's
 * indexes follow. Most methods hold a TmtxCommon::TGuard on the store while they touch records.
 */
#include "mtxMemTable.h"
#include "AsciiText.h"
#include "FileSystem.h"

#include <algorithm>
#include <cstring>

namespace
{

// The file a save creates, as a stream the save writes in order: the bytes go to the file as they
// come, so that a large table is never held a second time in memory. Written bytes cannot be read
// back or written over; a write the file refuses throws.
class TFileWriteStream : public TStream
{
public:
    // Holds references to the sink and the file name, so both must outlive the stream; the save
    // keeps them as locals around the whole write.
    TFileWriteStream(TFileSink& sink, const std::string& fileName) : FSink(sink), FFileName(fileName) {}

    int64_t Read(void*, int64_t) override { return 0; }
    // A non-positive count writes nothing and returns 0. Any other count goes straight to the
    // sink, and FSize grows by the bytes accepted, so Size() and Seek() always report the end of
    // what was written.
    int64_t Write(const void* buffer, int64_t count) override
    {
        if (count <= 0)
            return 0;
        if (!FSink.Write(static_cast<const char*>(buffer), static_cast<size_t>(count)))
            Refuse();
        FSize += count;
        return count;
    }
    // The end is the only position.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // Beginning takes the offset as absolute; every other origin is taken relative to FSize,
        // which is also the current position. With 100 bytes written, Seek(100, Beginning),
        // Seek(0, End) and Seek(0, Current) each return 100, while Seek(-1, Current) throws.
        if ((origin == TSeekOrigin::Beginning ? offset : FSize + offset) != FSize)
            Refuse();
        return FSize;
    }
    int64_t Size() const override { return FSize; }
    // Only the present size is accepted, so a format that truncates or pre-extends the stream gets
    // the file error instead.
    void SetSize(int64_t size) override
    {
        if (size != FSize)
            Refuse();
    }
    // Declared noreturn, so callers such as the save after a failed Close need no code after the
    // call.
    [[noreturn]] void Refuse() const { throw EMemTableError(FmtMessage(mtxSCannotCreateFile, {FFileName})); }

private:
    TFileSink& FSink;
    const std::string& FFileName;
    int64_t FSize = 0;
};

} // namespace

// The store is created before Attach, which hands back this table's slot for bookmark bytes, and
// the index set is created afterwards with its row-order index as the starting current index.
TmtxCustomMemTable::TmtxCustomMemTable()
{
    FOwnCommon = std::make_unique<TmtxCommon>(this);
    FCommon = FOwnCommon.get();
    FAttachSlot = FCommon->Attach(this);
    FIndexes = std::make_unique<TmtxIndexes>(this);
    FCurrentIndex = FIndexes->RowOrderIndex();
    FMasterLink.OnMasterChange = [this] { MasterChanged(); };
    FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

// Close runs first with its exceptions swallowed, because a destructor must not throw. The
// master-link callbacks are cleared before the data source is dropped, so unlinking cannot call
// back into a table being destroyed. Indexes go before the table detaches, and the owned store, if
// any, is freed last.
TmtxCustomMemTable::~TmtxCustomMemTable()
{
    try {
        Close();
    } catch (...) {
    }
    SetDeltaHandler(nullptr);
    FMasterLink.OnMasterChange = nullptr;
    FMasterLink.OnMasterDisable = nullptr;
    FMasterLink.SetDataSource(nullptr);
    FreeKeyBuffers();
    FIndexes.reset();
    FCommon->Detach(this);
    FOwnCommon.reset();
}

// Returns null for a listener that is not a memory table; EmptyTable relies on this to skip other
// listeners and empty slots.
TmtxCustomMemTable* TmtxCustomMemTable::TableOf(TmtxStoreListener* listener)
{
    return dynamic_cast<TmtxCustomMemTable*>(listener);
}

void TmtxCustomMemTable::StoreCloseTable()
{
    if (Active())
        Close();
}

// Refreshes only in browse state, so a table with an edit or insert pending is left as it is.
void TmtxCustomMemTable::StoreRefreshTable()
{
    if (Active() && State() == dsBrowse)
        Refresh();
}

void TmtxCustomMemTable::StoreRebuildIndexes()
{
    if (Active())
        FIndexes->RebuildAll();
}

void TmtxCustomMemTable::StoreMarkIndexesUnordered()
{
    if (Active())
        FIndexes->MarkAllUnordered();
}

void TmtxCustomMemTable::StoreSyncIndexes()
{
    if (Active())
        SyncIndexesWithDefs();
}

// Indexes exist only while the cursor is open, because InternalOpen builds them and InternalClose
// clears them.
void TmtxCustomMemTable::StoreRecordChanged(TmtxRecordChange op, PmtxRecord stored, PmtxRecord buffer,
                                            int position)
{
    if (FCursorOpen)
        FIndexes->ApplyRecordChange(op, stored, buffer, position);
}

// Key fields that are calculated or lookups hold no value until the record is recalculated, so
// this runs before the record is compared; BuildFieldList sets RecalcOnIndex.
void TmtxCustomMemTable::PrepareRecordForSearch(PmtxRecord record)
{
    if (RecalcOnIndex)
        RecalcRecord(record);
}

bool TmtxCustomMemTable::AcceptIntoIndex(TmtxIndex* index, PmtxRecord record)
{
    if (!OnFilterIndex)
        return true;
    // Field reads inside the handler read the record offered.
    bool accept = true;
    // The previous work record is saved rather than cleared, and it is restored on both the normal
    // and the throwing path, so an outer caller that also set FWorkRecord gets its own record
    // back.
    PmtxRecord old = FWorkRecord;
    FWorkRecord = record;
    try {
        accept = OnFilterIndex(this, index);
    } catch (...) {
        FWorkRecord = old;
        throw;
    }
    FWorkRecord = old;
    return accept;
}

// Keeps the position on a row that still exists. If the rebuilt current index shrank from 10 rows
// to 5 while positioned at 7, the position becomes 4; an empty index gives -1, before the first
// row.
void TmtxCustomMemTable::IndexRebuilt(TmtxIndex* index)
{
    if (FCurrentIndex == index && FCurrentPos >= index->Count())
        FCurrentPos = index->Count() - 1;
}

// Cached range bounds belong to the index they were found in, so they are dropped whatever index
// goes. If the current index is removed, the table falls back to row order and takes that index's
// key fields.
void TmtxCustomMemTable::IndexRemoved(TmtxIndex* index, TmtxIndex* rowOrder)
{
    FRangeBoundsKnown = false;
    if (FCurrentIndex == index) {
        FCurrentIndex = rowOrder;
        rowOrder->FieldList().CopyTo(FKeyFieldList);
    }
}

// The store this table was attached to is going away. The table closes, drops its indexes and
// continues as the owner of a fresh empty store with a new attach slot, so it no longer refers to
// the old store.
void TmtxCustomMemTable::StoreFreed()
{
    try {
        Close();
    } catch (...) {
    }
    FIndexes->Clear();
    FOwnCommon = std::make_unique<TmtxCommon>(this);
    FCommon = FOwnCommon.get();
    FOwnsStore = true;
    FAttachSlot = FCommon->Attach(this);
    FCurrentIndex = FIndexes->RowOrderIndex();
    FAttachedTo = nullptr;
}

// ---- field lists ----

void TmtxCustomMemTable::BuildFieldList(TmtxFieldList& list, const std::string& fieldNames)
{
    // Each entry is a field name, optionally followed by a colon and option letters C, D, N, P and
    // L in either case; other letters are ignored. For example "Name:cd" gives a case-insensitive
    // descending key on Name. The list is cleared first, so after a throw it holds only the fields
    // before the failing entry.
    list.Clear();
    for (const std::string& entry : ExtractFieldNames(fieldNames)) {
        std::string name = entry;
        TmtxMemTableCompareOptions options = 0;
        size_t colon = entry.find(':');
        if (colon != std::string::npos) {
            name = AsciiTrim(entry.substr(0, colon));
            for (char c : entry.substr(colon + 1)) {
                switch (c) {
                case 'C':
                case 'c':
                    options |= mtcoCaseInsensitive;
                    break;
                case 'D':
                case 'd':
                    options |= mtcoDescending;
                    break;
                case 'N':
                case 'n':
                    options |= mtcoIgnoreNullKey;
                    break;
                case 'P':
                case 'p':
                    options |= mtcoPartialKey;
                    break;
                case 'L':
                case 'l':
                    options |= mtcoIgnoreLocale;
                    break;
                default:
                    break;
                }
            }
        }
        // The name is trimmed only when a colon was present; an entry without one is looked up
        // exactly as written.
        TField* field = FindField(name);
        if (!field)
            throw EDatabaseError(FmtMessage(SFieldNotFound, {Name(), name}));
        if (!mtxFieldTypeIndexable(field->DataType()))
            throw EMemTableError(FmtMessage(mtxSCantIndexOnField, {field->DisplayName()}));
        // Any calculated or lookup key field turns RecalcOnIndex on, and nothing here turns it off
        // again.
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
            RecalcOnIndex = true;
        list.Add(field, options);
    }
}

// Sets the option on every list field named in fieldNames and clears it on all the others, so one
// call fully defines that option. Names are compared case-insensitively on the part before any
// colon. With list (A, B) and names "b:x", B gains the option and A loses it.
void TmtxCustomMemTable::ApplyFieldListOption(TmtxFieldList& list, const std::string& fieldNames,
                                              TmtxMemTableCompareOptions option)
{
    std::vector<std::string> names = ExtractFieldNames(fieldNames);
    for (int i = 0; i < list.Count(); ++i) {
        bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return AsciiSameText(n.substr(0, n.find(':')), list.Fields(i)->FieldName());
        });
        list.SetOptions(i, named ? list.Options(i) | option : list.Options(i) & ~option);
    }
}

// ---- engine operations ----

void TmtxCustomMemTable::FindAutoIncField()
{
    // Takes the first ftAutoInc field in field order; with none, the pointer stays null and
    // auto-increment handling is skipped.
    FAutoIncField = nullptr;
    for (int i = 0; i < FieldCount(); ++i) {
        if (Fields(i)->DataType() == ftAutoInc) {
            FAutoIncField = Fields(i);
            break;
        }
    }
}

// Closes every table on the shared store, including this one, before the structure changes. With
// no field definitions, they are derived from the data fields of the persistent fields, and
// calculated and lookup fields are skipped. Fields are then recreated and indexes rebuilt from the
// index definitions.
void TmtxCustomMemTable::CreateTable()
{
    FCommon->CloseTablesExcept(nullptr);
    Close();
    if (FieldDefs().Count() > MTX_MAX_FIELDS)
        throw Exception(mtxSTooManyFieldDefs);
    if (FieldDefs().Count() == 0) {
        for (int i = 0; i < FieldCount(); ++i) {
            TField* field = Fields(i);
            if (field->FieldKind() == fkData)
                FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
        }
    }
    FIndexes->Clear();
    FCurrentIndex = FIndexes->RowOrderIndex();
    FKeyFieldList.Clear();
    DestroyFields();
    CreateFields();
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        FIndexes->AddFromDef(FIndexDefs.Items(i));
    FindAutoIncField();
}

// Position -1 puts the cursor before the first row, so the resync starts from the top.
void TmtxCustomMemTable::ClearView()
{
    FCurrentPos = -1;
    ClearBuffers();
    if (Active())
        ResyncView();
}

// Empties the shared store for every attached table. In the first pass each open table cancels a
// pending edit, drops its buffers and empties its indexes, so nothing still refers to a record
// when EmptyStore frees them. In the second pass the views are reset once the store is empty.
// Controls are disabled throughout, the operation state is restored on any exit, and the 100
// percent progress call happens only on success.
void TmtxCustomMemTable::EmptyTable()
{
    Progress(0, mtpcEmpty);
    const int oldState = FOperationState;
    FOperationState = mtxOpEmptying;
    DisableControls();
    try {
        TmtxCommon::TGuard guard(FCommon);
        std::vector<TmtxCustomMemTable*> tables;
        // The open tables are collected first, so both passes visit the same set.
        for (int i = 0; i < FCommon->AttachMaxCount(); ++i) {
            TmtxCustomMemTable* table = TableOf(FCommon->AttachedTable(i));
            if (table && table->CursorOpen())
                tables.push_back(table);
        }
        for (TmtxCustomMemTable* table : tables) {
            if (table->State() == dsEdit || table->State() == dsInsert)
                table->Cancel();
            table->ClearBuffers();
            table->Indexes()->EmptyAll();
            table->FCurrentPos = -1;
        }
        FCommon->EmptyStore();
        for (TmtxCustomMemTable* table : tables)
            if (table->Active() && table->State() != dsOpening)
                table->ClearView();
    } catch (...) {
        EnableControls();
        FOperationState = oldState;
        throw;
    }
    EnableControls();
    FOperationState = oldState;
    Progress(100, mtpcEmpty);
}

// The definition is appended and then synced. If the sync fails, the appended definition, which is
// the last one, is removed and the sync retried; an error from the retry is swallowed so that the
// first error reaches the caller.
void TmtxCustomMemTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options)
{
    FIndexDefs.Add(name, fields, options);
    FIndexDefs.Updated = true;
    try {
        SyncIndexesWithDefs();
    } catch (...) {
        FIndexDefs.Delete(FIndexDefs.Count() - 1);
        try {
            SyncIndexesWithDefs();
        } catch (...) {
        }
        throw;
    }
}

// Keeps every definition whose name does not match exactly, so all definitions with that name go.
// Only the definitions change here; SyncIndexesWithDefs removes the live index.
void TmtxCustomMemTable::DeleteIndex(const std::string& name)
{
    TIndexDefs kept;
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        if (FIndexDefs.Items(i).Name != name)
            kept.Add(FIndexDefs.Items(i).Name, FIndexDefs.Items(i).Fields, FIndexDefs.Items(i).Options);
    FIndexDefs.Assign(kept);
    FIndexDefs.Updated = true;
}

// Brings the live indexes in line with the definitions in three steps: remove those without a
// definition, add those missing, and rebuild any that are unordered. The view is resynced only if
// the current index was removed or rebuilt, and only in browse state.
void TmtxCustomMemTable::SyncIndexesWithDefs()
{
    if (FieldCount() == 0)
        return; // indexes are made when the table has fields (at the latest when it opens)
    TmtxCommon::TGuard guard(FCommon);
    bool refresh = false;
    // Walks backwards so a removal does not shift items not yet visited; item 0 is never removed.
    for (int i = FIndexes->Count() - 1; i >= 1; --i) {
        TmtxIndex* index = FIndexes->Items(i);
        if (FIndexDefs.IndexOf(index->Name()) < 0) {
            if (index == FCurrentIndex) {
                // Clearing the stored field names keeps a later reopen from selecting an index
                // that no longer exists.
                FIndexFieldNames.clear();
                refresh = true;
            }
            FIndexes->Remove(index);
        }
    }
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        if (!FIndexes->FindByName(FIndexDefs.Items(i).Name))
            FIndexes->AddFromDef(FIndexDefs.Items(i));
    for (int i = 0; i < FIndexes->Count(); ++i) {
        TmtxIndex* index = FIndexes->Items(i);
        if (!index->Ordered()) {
            index->Rebuild();
            if (index == FCurrentIndex && Active())
                refresh = true;
        }
    }
    if (refresh && Active() && State() == dsBrowse)
        ResyncView();
}

void TmtxCustomMemTable::CreateIndexesFromDefs()
{
    if (FieldCount() == 0)
        return; // indexes are made when the table has fields (at the latest when it opens)
    TmtxCommon::TGuard guard(FCommon);
    FIndexes->Clear();
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        FIndexes->AddFromDef(FIndexDefs.Items(i));
}

// Standalone mode belongs to the store, so it can change only while the table is closed and only
// on the table that owns the store.
void TmtxCustomMemTable::SetStandalone(bool value)
{
    if (Active())
        throw EMemTableError(mtxSTableMustBeClosed);
    if (!FOwnsStore)
        throw EMemTableError(mtxSTableIsAttached);
    FCommon->SetStandalone(value);
}

// Calls PrepareSave, Save and FinishSave in that order. FinishSave also runs when Save throws,
// with its own error swallowed so that the save error propagates. If PrepareSave throws,
// FinishSave does not run. On every exit the format's stream pointer is reset, so the format never
// keeps the caller's stream, which may be a local.
void TmtxCustomMemTable::SaveThroughFormat(TStream& stream, TmtxCustomStreamFormat* format)
{
    if (!format)
        throw EMemTableError(mtxSNoFormat);
    format->SetStream(&stream);
    try {
        format->PrepareSave(*this);
        try {
            format->Save(*this);
        } catch (...) {
            try {
                format->FinishSave(*this);
            } catch (...) {
            }
            throw;
        }
        format->FinishSave(*this);
    } catch (...) {
        format->SetStream(nullptr);
        throw;
    }
    format->SetStream(nullptr);
}

// Mirrors the save sequence with PrepareLoad, Load and FinishLoad, and follows the same rules for
// failures and for detaching the stream.
void TmtxCustomMemTable::LoadThroughFormat(TStream& stream, TmtxCustomStreamFormat* format)
{
    if (!format)
        throw EMemTableError(mtxSNoFormat);
    format->SetStream(&stream);
    try {
        format->PrepareLoad(*this);
        try {
            format->Load(*this);
        } catch (...) {
            try {
                format->FinishLoad(*this);
            } catch (...) {
            }
            throw;
        }
        format->FinishLoad(*this);
    } catch (...) {
        format->SetStream(nullptr);
        throw;
    }
    format->SetStream(nullptr);
}

// A format that does not append writes straight into a new file through TFileWriteStream. An
// appending format gets a memory stream holding the file's present bytes, and the whole stream is
// written back at the end. OnSave sees the stream before the format writes to it.
void TmtxCustomMemTable::SaveToFileViaFormat(const std::string& fileName, TmtxCustomStreamFormat* format)
{
    CheckActive();
    if (!format)
        throw EMemTableError(mtxSNoFormat);
    // The file is written through the installed file system as the format writes; a format that
    // appends builds the stream in memory, from the file's present contents.
    TFileSystem& files = FileSystem();
    if (!format->SaveAppends()) {
        std::unique_ptr<TFileSink> sink = files.Create(fileName);
        if (!sink)
            throw EMemTableError(FmtMessage(mtxSCannotCreateFile, {fileName}));
        TFileWriteStream stream(*sink, fileName);
        if (OnSave)
            OnSave(this, mtxStorageFile, &stream);
        try {
            SaveThroughFormat(stream, format);
        } catch (...) {
            // A failed save leaves the file with what was written.
            sink->Close();
            throw;
        }
        // A failed close is reported with the same file error as a refused write. On the failure
        // path above, the close result is ignored so that the save's own error propagates.
        if (!sink->Close())
            stream.Refuse();
        return;
    }
    TMemoryStream stream;
    if (files.IsFile(fileName)) {
        std::string bytes;
        if (!files.ReadFile(fileName, bytes))
            throw EMemTableError(FmtMessage(mtxSCannotOpenFile, {fileName}));
        // The existing bytes are written into the stream first, so the format's output follows
        // them.
        stream.WriteString(bytes);
    }
    auto write = [&] {
        if (!files.WriteFile(fileName, stream.Bytes()))
            throw EMemTableError(FmtMessage(mtxSCannotCreateFile, {fileName}));
    };
    if (OnSave)
        OnSave(this, mtxStorageFile, &stream);
    try {
        SaveThroughFormat(stream, format);
    } catch (...) {
        // A failed save leaves the file with what was written, as writing it directly would.
        try {
            // Only an Exception from writing the file back is swallowed, so the save error that
            // caused the failure propagates.
            write();
        } catch (const Exception&) {
        }
        throw;
    }
    write();
}

// OnSave runs before the format is checked, so the handler is called even when SaveThroughFormat
// then throws for a missing format.
void TmtxCustomMemTable::SaveToStreamViaFormat(TStream& stream, TmtxCustomStreamFormat* format)
{
    CheckActive();
    if (OnSave)
        OnSave(this, mtxStorageStream, &stream);
    SaveThroughFormat(stream, format);
}

// Unlike saving, this does not require an active table. The whole file is read into a memory
// stream first, so the format loads from memory.
void TmtxCustomMemTable::LoadFromFileViaFormat(const std::string& fileName, TmtxCustomStreamFormat* format)
{
    if (!format)
        throw EMemTableError(mtxSNoFormat);
    std::string bytes;
    if (!FileSystem().ReadFile(fileName, bytes))
        throw EMemTableError(FmtMessage(mtxSCannotOpenFile, {fileName}));
    TMemoryStream stream(std::move(bytes));
    if (OnLoad)
        OnLoad(this, mtxStorageFile, &stream);
    LoadThroughFormat(stream, format);
}

void TmtxCustomMemTable::LoadFromStreamViaFormat(TStream& stream, TmtxCustomStreamFormat* format)
{
    if (OnLoad)
        OnLoad(this, mtxStorageStream, &stream);
    LoadThroughFormat(stream, format);
}

// ---- record buffers ----

TRecordBuffer TmtxCustomMemTable::AllocRecordBuffer()
{
    // Buffers come from the shared store, so a table attached to another table's store gets
    // buffers with the owner's record layout.
    return AsBuffer(FCommon->AllocRecordBuffer());
}

// The caller's pointer is nulled so a freed buffer cannot be used again through it.
void TmtxCustomMemTable::FreeRecordBuffer(TRecordBuffer& buffer)
{
    PmtxRecord record = AsRecord(buffer);
    FCommon->FreeRecordBuffer(record, true, false);
    buffer = nullptr;
}

void TmtxCustomMemTable::InternalInitRecord(TRecordBuffer buffer)
{
    PmtxRecord record = AsRecord(buffer);
    // The outside values the buffer holds are released before the buffer is reset.
    FCommon->ReleaseOwnOutsideValues(record);
    FCommon->InitRecordBuffer(record);
}

// Only the calculated-field area is zeroed; the data fields and the bookmark slots stay as they
// are.
void TmtxCustomMemTable::ClearCalcFields(TRecordBuffer buffer)
{
    if (buffer && CalcFieldsSize() > 0)
        std::memset(FCommon->CalcArea(AsRecord(buffer)), 0, static_cast<size_t>(CalcFieldsSize()));
}

void TmtxCustomMemTable::RecalcRecord(PmtxRecord record)
{
    if (record && CalcFieldsSize() > 0)
        GetCalcFields(AsBuffer(record));
}

// Positions are positions in the current index, so the same number names different records under
// different indexes.
PmtxRecord TmtxCustomMemTable::RecordAt(int position) const
{
    return FCurrentIndex->References().At(position);
}

// Every record buffer holds one bookmark slot for each attached table, placed at BookmarkStart
// plus the table's attach slot times mtxBookmarkSlotSize; the table in slot 2 uses the bytes
// starting at BookmarkStart + 2 * mtxBookmarkSlotSize.
uint8_t* TmtxCustomMemTable::BookmarkSlot(PmtxRecord buffer) const
{
    return buffer->Data + FCommon->BookmarkStart() + FAttachSlot * mtxBookmarkSlotSize;
}

// The slot keeps record id + 1 (0 for none) and the unique id of the stored record.
PmtxRecord TmtxCustomMemTable::BookmarkRecord(PmtxRecord buffer) const
{
    if (!buffer)
        return nullptr;
    const uint8_t* slot = BookmarkSlot(buffer);
    int32_t id1 = 0, unique = 0;
    std::memcpy(&id1, slot, 4);
    std::memcpy(&unique, slot + 4, 4);
    PmtxRecord record = FCommon->Records(id1 - 1);
    // The unique id check rejects a slot that names a record id now held by a different record.
    return record && record->UniqueId == unique ? record : nullptr;
}

TGetResult TmtxCustomMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool)
{
    TmtxCommon::TGuard guard(FCommon);
    TGetResult result = grOK;
    const int count = FCurrentIndex->Count();
    switch (mode) {
    case gmCurrent:
        // A current row that is past the end, before the start or hidden reports EOF or BOF here,
        // and it ends as grError below, because gmCurrent must find a row.
        if (FCurrentPos >= count)
            result = grEOF;
        else if (FCurrentPos < 0)
            result = grBOF;
        else if (!IsRecordVisible(RecordAt(FCurrentPos)))
            result = grEOF;
        break;
    case gmNext:
        result = MoveToNextVisible() ? grOK : grEOF;
        break;
    case gmPrior:
        result = MoveToPriorVisible() ? grOK : grBOF;
        break;
    }
    if (result == grOK) {
        PmtxRecord record = AsRecord(buffer);
        PmtxRecord stored = RecordAt(FCurrentPos);
        FCommon->ReleaseOwnOutsideValues(record);
        FCommon->InitRecordBuffer(record, false); // the fixed part is copied next
        FCommon->CopyRecordBuffer(stored, record);
        // Position records where the row was fetched; InternalSetToRecord and GetRecNo use it.
        record->Position = FCurrentPos;
        // The buffer is a copy and not the stored record, so the stored flag is cleared.
        record->StateFlags &= static_cast<uint8_t>(~mtxStoredRecord);
        uint8_t* slot = BookmarkSlot(record);
        // Id plus one keeps 0 meaning no record; record 0 writes 1 into the slot.
        const int32_t id1 = stored->RecordId + 1;
        std::memcpy(slot, &id1, 4);
        std::memcpy(slot + 4, &stored->UniqueId, 4);
        slot[8] = bfCurrent;
        if (RecalcOnFetch)
            GetCalcFields(buffer);
    } else if (mode == gmCurrent) {
        result = grError;
    }
    return result;
}

// Without hidden records this is a plain step. With a range, a position before the range's start
// jumps to just before it. For example, with 10 rows, a range covering positions 3 to 5, and the
// position at -1, the scan starts at 3. If none of 3, 4 and 5 is visible, reaching 6 parks the
// position at 9, so the next call returns false at once.
bool TmtxCustomMemTable::MoveToNextVisible()
{
    const int count = FCurrentIndex->Count();
    if (FCurrentPos >= count - 1)
        return false;
    if (!HidesRecords()) {
        ++FCurrentPos;
        return true;
    }
    int lo = 0, hi = count;
    if (RangeBounds(lo, hi) && FCurrentPos + 1 < lo)
        FCurrentPos = lo - 1;
    TmtxReferenceList::TCursor cursor(FCurrentIndex->References(), FCurrentPos + 1);
    for (; cursor.Valid(); cursor.Next()) {
        FCurrentPos = cursor.Position();
        if (FCurrentPos >= hi) {
            FCurrentPos = count - 1; // nothing beyond the range's end is visible
            return false;
        }
        if (IsRecordVisible(cursor.Record()))
            return true;
    }
    return false;
}

// The position is first capped at Count(), the after-last value InternalLast sets. With a range, a
// position beyond the range's end jumps to the end so the scan starts at its last row. Falling
// before the range's start parks the position at 0, so the next call returns false at once.
bool TmtxCustomMemTable::MoveToPriorVisible()
{
    const int count = FCurrentIndex->Count();
    if (FCurrentPos > count)
        FCurrentPos = count;
    if (FCurrentPos <= 0)
        return false;
    if (!HidesRecords()) {
        --FCurrentPos;
        return true;
    }
    int lo = 0, hi = count;
    if (RangeBounds(lo, hi) && FCurrentPos - 1 >= hi)
        FCurrentPos = hi;
    if (FCurrentPos <= 0)
        return false;
    TmtxReferenceList::TCursor cursor(FCurrentIndex->References(), FCurrentPos - 1);
    for (; cursor.Valid(); cursor.Prior()) {
        FCurrentPos = cursor.Position();
        if (FCurrentPos < lo) {
            FCurrentPos = 0; // nothing before the range's start is visible
            return false;
        }
        if (IsRecordVisible(cursor.Record()))
            return true;
    }
    return false;
}

void TmtxCustomMemTable::InternalLast()
{
    // One past the last row, so the following gmPrior fetch lands on the last visible row.
    FCurrentPos = FCurrentIndex->Count();
}

// Nothing moves if the buffer's bookmark no longer names a stored record. The fetch position is
// tried first because checking it takes one lookup; only when that row now holds another record is
// the index searched.
void TmtxCustomMemTable::InternalSetToRecord(TRecordBuffer buffer)
{
    PmtxRecord record = AsRecord(buffer);
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord stored = BookmarkRecord(record);
    if (!stored)
        return;
    const int hint = record->Position;
    if (hint >= 0 && hint < FCurrentIndex->Count() && RecordAt(hint) == stored) {
        FCurrentPos = hint;
        return;
    }
    const int position = FCurrentIndex->FindRecordPosition(stored, true);
    if (position >= 0)
        FCurrentPos = position;
}

void TmtxCustomMemTable::InternalInitFieldDefs()
{
    // An attached table copies the owner's definitions, since it reads the owner's records.
    if (!FOwnsStore) {
        FieldDefs().Assign(FCommon->Owner()->ListenerDataSet().FieldDefs());
        FindAutoIncField();
        return;
    }
    if (!DefaultFields())
        InitFieldDefsFromFields();
    FindAutoIncField();
    // Setting the maximum to one below the minimum makes the first new record get exactly the
    // minimum; with a minimum of 1 the maximum becomes 0 and DoOnNewRecord assigns 1.
    FCommon->SetAutoIncMax(FCommon->AutoIncMinValue() - 1);
}

void TmtxCustomMemTable::InternalOpen()
{
    // An attached table needs the owner's store laid out, so the owner is opened first if it is
    // not active.
    if (!FOwnsStore && !FCommon->Owner()->ListenerActive())
        FCommon->Owner()->ListenerDataSet().Open();
    TmtxCommon::TGuard guard(FCommon);
    InternalInitFieldDefs();
    if (FieldDefs().Count() > MTX_MAX_FIELDS)
        throw Exception(mtxSTooManyFieldDefs);
    if (DefaultFields()) {
        if (FOwnsStore && FieldDefs().Count() == 0)
            throw EMemTableError(mtxSNoFields);
        CreateFields();
        FindAutoIncField();
    } else {
        // Persistent fields of an attached table address the owner's records: each must be
        // one of the owner's fields, and the calculated ones must fit the owner's records.
        BindFields();
        // The calculated fields must fit between CalcStart and BookmarkStart of the owner's
        // layout; if the owner left 16 bytes and this table's calculated fields need 24, the open
        // throws with both sizes in the message.
        if (!FOwnsStore && CalcFieldsSize() > FCommon->BookmarkStart() - FCommon->CalcStart())
            throw EMemTableError(FmtMessage(
                mtxSCalcFieldsTooLarge, {std::to_string(CalcFieldsSize()),
                                         std::to_string(FCommon->BookmarkStart() - FCommon->CalcStart())}));
    }
    // Only the owner lays out the store; attached tables use the owner's layout as it is.
    if (FOwnsStore) {
        FCommon->SetCompactStorage(CompactStorage);
        FCommon->BuildLayout(FieldDefs(), CalcFieldsSize(), this);
    }
    FCursorOpen = true;
    FCurrentPos = -1;
    FRepositionTarget = -1;
    FIndexes->Clear();
    FCurrentIndex = FIndexes->RowOrderIndex();
    FKeyFieldList.Clear();
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        FIndexes->AddFromDef(FIndexDefs.Items(i));
    BuildDetailFieldList();
}

// FAfterOpenRunning stops a nested call from running the steps twice. All indexes are marked
// unordered and synced so each is rebuilt over the loaded records. Index field names take
// precedence over an index name when the current index is chosen again. The persistent file loads
// before the base after-open event fires.
void TmtxCustomMemTable::DoAfterOpen()
{
    if (FAfterOpenRunning)
        return;
    FAfterOpenRunning = true;
    try {
        FIndexes->MarkAllUnordered();
        SyncIndexesWithDefs();
        if (!FIndexFieldNames.empty())
            SetIndexFieldNames(FIndexFieldNames);
        else if (!FIndexName.empty())
            SetIndexName(FIndexName);
        ResyncView();
        LoadPersistentFile();
        TDataSet::DoAfterOpen();
    } catch (...) {
        FAfterOpenRunning = false;
        throw;
    }
    FAfterOpenRunning = false;
}

void TmtxCustomMemTable::DoBeforeClose()
{
    // A pending edit is cancelled before the base event and before the persistent file is saved,
    // so only posted records reach the file.
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    TDataSet::DoBeforeClose();
    SavePersistentFile();
}

void TmtxCustomMemTable::InternalClose()
{
    // Only the owner empties the store, and it closes every other table attached to it.
    if (FOwnsStore && FCursorOpen) {
        TmtxCommon::TGuard guard(FCommon);
        FIndexes->EmptyAll();
        FCommon->EmptyStore();
        FCommon->CloseTablesExcept(this);
    }
    FIndexes->Clear();
    FCurrentIndex = FIndexes->RowOrderIndex();
    FKeyFieldList.Clear();
    FCursorOpen = false;
    FRangeActive = false;
    FRangeBoundsKnown = false;
    FCurrentPos = -1;
    FreeKeyBuffers();
    // Default fields are destroyed on close; persistent fields are kept.
    if (DefaultFields())
        DestroyFields();
}

// ---- field access ----

PmtxRecord TmtxCustomMemTable::WorkRecordBuffer()
{
    if (FWorkRecord)
        return FWorkRecord;
    switch (State()) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
        return AsRecord(ActiveBuffer());
    case dsSetKey:
        return FEditedKeyBuffer;
    case dsCalcFields:
        return AsRecord(CalcBuffer());
    case dsFilter:
        return FFilterRecord;
    case dsOldValue: {
        PmtxRecord active = AsRecord(ActiveBuffer());
        if (!active || active->RecordId == -1)
            return active;
        PmtxRecord record = FCommon->StoredRecordOf(active);
        if (!record)
            return active;
        while (record->PreviousVersion)
            record = record->PreviousVersion;
        return record;
    }
    default:
        return nullptr;
    }
}

// The field's first byte is its presence flag, and any nonzero value means a value is present. A
// null target buffer only asks whether the field is non-null. The value is copied after the flag,
// truncated to DataSize and padded with zeros.
bool TmtxCustomMemTable::GetFieldData(TField* field, void* buffer)
{
    if (!FCursorOpen || !field)
        return false;
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord record = WorkRecordBuffer();
    const uint8_t* p = FCommon->FieldAddress(record, field);
    if (!p)
        return false;
    const bool present = p[0] != 0;
    if (!present || !buffer)
        return present;
    const int no = field->FieldNo();
    const size_t target = static_cast<size_t>(field->DataSize());
    // Blob values are not copied here. Other outside values go through OnDecompressField when
    // compressed and a handler exists, and the result is cut to the field's data size.
    if (no > 0 && FCommon->IsOutside(no)) {
        if (field->IsBlob())
            return present;
        PmtxOutsideValue value = FCommon->OutsideValueOf(record, no);
        std::string bytes;
        if (value)
            bytes.assign(reinterpret_cast<const char*>(mtxOutsideBytes(value)),
                         static_cast<size_t>(mtxOutsideLength(value)));
        if (value && FCommon->IsCompressed(no) && OnDecompressField)
            bytes = OnDecompressField(this, field, bytes);
        std::memset(buffer, 0, target);
        std::memcpy(buffer, bytes.data(), std::min(bytes.size(), target));
        return present;
    }
    size_t width =
        no > 0 ? static_cast<size_t>(mtxFieldWidth(FCommon->FieldType(no), FCommon->FieldSize(no))) : target;
    // A compact record's text ends at its terminator, not at the field's width.
    if (no > 0 && TmtxCommon::IsCompact(record) && field->DataType() == ftString)
        width = strnlen(reinterpret_cast<const char*>(p + 1), width);
    std::memset(buffer, 0, target);
    std::memcpy(buffer, p + 1, std::min(width, target));
    return present;
}

void TmtxCustomMemTable::SetFieldData(TField* field, const void* buffer)
{
    if (!FCursorOpen || !field)
        return;
    TmtxCommon::TGuard guard(FCommon);
    const TDataSetState state = State();
    // FWorkRecord allows writes in any state, since index filtering writes into the record it
    // offers.
    if (!FWorkRecord && state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields &&
        state != dsFilter && state != dsNewValue)
        throw EMemTableError(mtxSNotInEditMode);
    // A read-only table still takes key values (FindKey, SetRange on a read-only table).
    if (!FIgnoreReadOnly && state != dsSetKey && (ReadOnly || field->ReadOnly()))
        throw EMemTableError(FmtMessage(mtxSFieldReadOnly, {field->DisplayName()}));
    PmtxRecord record = WorkRecordBuffer();
    uint8_t* p = FCommon->FieldAddress(record, field);
    if (!p)
        return;
    const int no = field->FieldNo();
    // A stored record of the compact layout changes only through a post.
    if (no > 0 && TmtxCommon::IsCompact(record))
        throw EMemTableError(mtxSNotInEditMode);
    if (no > 0 && FCommon->IsOutside(no)) {
        if (!buffer) {
            FCommon->SetOwnOutsideValue(record, no, nullptr);
        } else {
            const int width =
                field->IsBlob() ? 0 : mtxFieldWidth(FCommon->FieldType(no), FCommon->FieldSize(no));
            std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(width));
            // Without a compress handler a string keeps its text plus one terminator byte, so a
            // 20-byte buffer holding "abc" stores 4 bytes. A buffer with no terminator is kept
            // whole.
            if (FCommon->IsCompressed(no)) {
                if (OnCompressField)
                    bytes = OnCompressField(this, field, bytes);
                else if (field->DataType() == ftString)
                    bytes.resize(strnlen(bytes.data(), bytes.size()) + 1 > bytes.size()
                                     ? bytes.size()
                                     : strnlen(bytes.data(), bytes.size()) + 1);
            }
            FCommon->SetOwnOutsideValue(record, no,
                                        mtxNewOutsideValue(bytes.data(), static_cast<int32_t>(bytes.size())));
        }
    } else {
        const size_t width =
            no > 0 ? static_cast<size_t>(mtxFieldWidth(FCommon->FieldType(no), FCommon->FieldSize(no)))
                   : static_cast<size_t>(field->DataSize());
        // A set field gets flag 2 and a null field 0; readers treat any nonzero flag as present.
        p[0] = buffer ? 2 : 0;
        if (buffer)
            std::memcpy(p + 1, buffer, width);
        else
            std::memset(p + 1, 0, width);
    }
    // Field-change events go out only for direct edits, not for calculated, filter or new-value
    // writes, nor for writes into a borrowed work record.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue && !FWorkRecord)
        DataEvent(deFieldChange, field);
}

void TmtxCustomMemTable::CloseBlob(TField* field)
{
    // Returns early when positioned on a stored row in the inactive or edit state; otherwise the
    // active buffer's own blob value is released.
    if (!field || !field->IsBlob() || !ActiveBuffer())
        return;
    if (FCurrentPos >= 0 && FCurrentPos < FCurrentIndex->Count() &&
        (State() == dsInactive || State() == dsEdit))
        return;
    TmtxCommon::TGuard guard(FCommon);
    FCommon->SetOwnOutsideValue(AsRecord(ActiveBuffer()), field->FieldNo(), nullptr);
}

bool TmtxCustomMemTable::GetIsIndexField(const TField* field) const
{
    return FCurrentIndex->FieldList().IndexOf(field) >= 0;
}

// ---- editing ----

void TmtxCustomMemTable::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    TmtxCommon::TGuard guard(FCommon);
    // Adds a record outside the edit cycle. Position -1 appends; otherwise the new record goes in
    // at the current position.
    PmtxRecord copy = FCommon->NewStoredRecord(AsRecord(buffer), false);
    copy->VersionLevel = FCommon->TransactionLevel;
    FCommon->SetDataChanged(true);
    FCommon->AddRecord(copy);
    FCommon->ApplyRecordChange(this, mtrcInsert, copy, nullptr, append ? -1 : FCurrentPos);
}

// An edit checks uniqueness against every record but the one it replaces. With versioning, a copy
// of the stored record becomes the previous version: on every change in mtvmAllSinceCheckPoint
// mode, and otherwise only on the first change of an unmodified record. The indexes are updated
// before the outside values move to the stored record.
void TmtxCustomMemTable::InternalPost()
{
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord work = AsRecord(ActiveBuffer());
    if (!work)
        return;
    if (State() == dsEdit) {
        PmtxRecord stored = FCommon->StoredRecordOf(work);
        if (!stored)
            throw EMemTableError(mtxSInvalidRecord);
        FIndexes->CheckUnique(work, stored);
        if (Modified()) {
            if (FCommon->EnableVersioning &&
                (FCommon->VersioningMode == mtvmAllSinceCheckPoint || work->UpdateStatus == mtusUnmodified)) {
                work->UpdateStatus = mtusModified;
                PmtxRecord previous = FCommon->DuplicateRecordBuffer(stored, true);
                previous->StateFlags |= mtxStoredRecord;
                work->PreviousVersion = previous;
            }
            FCommon->SetDataChanged(true);
        }
        FCommon->ApplyRecordChange(this, mtrcChange, stored, work, FCurrentPos);
        FCommon->MoveOutsideValuesOnPost(work, stored);
        stored->StateFlags |= mtxStoredRecord;
        stored->VersionLevel = FCommon->TransactionLevel;
    } else {
        FIndexes->CheckUnique(work, nullptr);
        PmtxRecord stored = FCommon->NewStoredRecord(work, true);
        const bool appended = GetBookmarkFlag(ActiveBuffer()) == bfEOF;
        bool counterExhausted = false;
        try {
            FCommon->AddRecord(stored);
        } catch (const EMemTableError&) {
            // If AddRecord threw but the record sits at its id, the record was stored and only the
            // counter ran out. It is still indexed and marked changed, and the error is raised
            // afterwards; otherwise the record is freed and the error rethrown.
            if (stored->RecordId < 0 || FCommon->Records(stored->RecordId) != stored) {
                FCommon->FreeRecordBuffer(stored, true, true);
                throw;
            }
            counterExhausted = true;
        }
        stored->VersionLevel = FCommon->TransactionLevel;
        stored->StateFlags |= mtxStoredRecord;
        // A row inserted at the end (bookmark flag bfEOF) is appended; otherwise it goes in at the
        // position captured in DoBeforeInsert.
        FCommon->ApplyRecordChange(this, mtrcInsert, stored, nullptr, appended ? -1 : FInsertPosition);
        FCommon->SetDataChanged(true);
        if (counterExhausted)
            throw EMemTableError(mtxSBookmarkCounter);
    }
}

void TmtxCustomMemTable::InternalDelete()
{
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord active = AsRecord(ActiveBuffer());
    PmtxRecord record = RecordAt(FCurrentPos);
    // The active buffer's stored record takes precedence over the one at the cursor position, and
    // the position is moved to it when found, so the row the user sees is the one deleted.
    PmtxRecord byId = FCommon->StoredRecordOf(active);
    if (byId && byId != record) {
        record = byId;
        const int position = FCurrentIndex->FindRecordPosition(record, false);
        if (position >= 0)
            FCurrentPos = position;
    }
    if (!record)
        return;
    FCommon->ApplyRecordChange(this, mtrcDelete, record, nullptr, FCurrentPos);
    // With versioning the record stays in the store, marked deleted with a copy as its previous
    // version, and the deleted count grows; without versioning it is removed.
    if (FCommon->EnableVersioning) {
        PmtxRecord previous = FCommon->DuplicateRecordBuffer(record, true);
        previous->StateFlags |= mtxStoredRecord;
        record->PreviousVersion = previous;
        record->UpdateStatus = mtusDeleted;
        record->VersionLevel = FCommon->TransactionLevel;
        FCommon->SetDeletedCount(FCommon->DeletedCount() + 1);
    } else {
        FCommon->RemoveRecord(record, true);
    }
    ClearBuffers();
    FCommon->SetDataChanged(true);
}

void TmtxCustomMemTable::InternalCancel()
{
    TmtxCommon::TGuard guard(FCommon);
    FCommon->ReleaseOwnOutsideValues(AsRecord(ActiveBuffer()));
}

void TmtxCustomMemTable::DoOnNewRecord()
{
    // Master field values are copied pairwise into the detail's match fields, up to the shorter of
    // the two lists.
    if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
        const TmtxFieldList& match = MatchList();
        const size_t n = std::min(FMasterLink.Fields().size(), static_cast<size_t>(match.Count()));
        for (size_t i = 0; i < n; ++i)
            match.Fields(static_cast<int>(i))->SetAsVariant(FMasterLink.Fields()[i]->AsVariant());
    }
    TDataSet::DoOnNewRecord();
    // The auto-increment value is set after the base handler, so it overwrites any value the
    // handler gave the field; loading keeps the values being loaded.
    if (FAutoIncField && !FLoading)
        FAutoIncField->SetAsInteger(FCommon->AutoIncMax() + 1);
}

void TmtxCustomMemTable::DoBeforeInsert()
{
    // The record number is captured before the insert begins; InternalPost uses it as the insert
    // position.
    FInsertPosition = GetRecNo();
    TDataSet::DoBeforeInsert();
}

void TmtxCustomMemTable::DoBeforePost()
{
    TDataSet::DoBeforePost();
    // A posted value above the maximum raises it, so with a maximum of 5 and a posted 9 the next
    // new record gets 10.
    if (FAutoIncField && !FAutoIncField->IsNull() && FAutoIncField->AsInteger() > FCommon->AutoIncMax())
        FCommon->SetAutoIncMax(FAutoIncField->AsInteger());
}

void TmtxCustomMemTable::DoAfterPost()
{
    if (AttachedAutoRefresh)
        FCommon->RefreshOtherTables(this);
    // FRepositionTarget of -1 means no target.
    if (AutoReposition && FRepositionTarget >= 0) {
        FCurrentPos = FRepositionTarget;
        ResyncView();
    }
    TDataSet::DoAfterPost();
}

void TmtxCustomMemTable::DoAfterDelete()
{
    if (AttachedAutoRefresh)
        FCommon->RefreshOtherTables(this);
    TDataSet::DoAfterDelete();
}

// ---- bookmarks, counts ----

void TmtxCustomMemTable::GetBookmarkData(TRecordBuffer buffer, TBookmark& data)
{
    // The bookmark holds the 8 slot bytes (id plus one, then unique id) followed by the store's
    // identity; the flag byte is not included.
    data.assign(mtxBookmarkSize, 0);
    const uint8_t* slot = BookmarkSlot(AsRecord(buffer));
    std::memcpy(data.data(), slot, 8);
    const int32_t identity = FCommon->TableIdentity();
    std::memcpy(data.data() + 8, &identity, 4);
}

void TmtxCustomMemTable::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data)
{
    // Bookmarks shorter than 8 bytes are ignored; the identity part is not stored in the slot.
    if (data.size() < 8)
        return;
    std::memcpy(BookmarkSlot(AsRecord(buffer)), data.data(), 8);
}

TBookmarkFlag TmtxCustomMemTable::GetBookmarkFlag(TRecordBuffer buffer)
{
    return static_cast<TBookmarkFlag>(BookmarkSlot(AsRecord(buffer))[8]);
}

void TmtxCustomMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag)
{
    BookmarkSlot(AsRecord(buffer))[8] = flag;
}

// Returns 0 and the stored record when the bookmark is valid, and -1 otherwise. The size must
// match exactly, the identity must be this store's, so a bookmark from another store is rejected,
// and the unique id must still match the record with that id.
int TmtxCustomMemTable::PositionOfBookmark(const TBookmark& bookmark, PmtxRecord& record) const
{
    record = nullptr;
    if (bookmark.size() != static_cast<size_t>(mtxBookmarkSize))
        return -1;
    int32_t id1 = 0, unique = 0, identity = 0;
    std::memcpy(&id1, bookmark.data(), 4);
    std::memcpy(&unique, bookmark.data() + 4, 4);
    std::memcpy(&identity, bookmark.data() + 8, 4);
    if (identity != FCommon->TableIdentity())
        return -1;
    PmtxRecord stored = FCommon->Records(id1 - 1);
    if (!stored || stored->UniqueId != unique)
        return -1;
    record = stored;
    return 0;
}

bool TmtxCustomMemTable::BookmarkValid(const TBookmark& bookmark)
{
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord record;
    return PositionOfBookmark(bookmark, record) == 0;
}

void TmtxCustomMemTable::InternalGotoBookmark(const TBookmark& bookmark)
{
    // An empty bookmark throws; one that is invalid in any other way leaves the position
    // unchanged.
    if (bookmark.empty())
        throw EMemTableError(FmtMessage(mtxSBookmarkNotFound, {"-200"}));
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord record;
    if (PositionOfBookmark(bookmark, record) != 0)
        return;
    const int position = FCurrentIndex->FindRecordPosition(record, true);
    if (position >= 0)
        FCurrentPos = position;
}

// If either bookmark is invalid, both count as equal. Row order compares record ids. Other indexes
// compare keys, then the fetch position, then the record id, and the result is reduced to -1, 0 or
// 1.
int TmtxCustomMemTable::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord ra, rb;
    if (PositionOfBookmark(a, ra) != 0 || PositionOfBookmark(b, rb) != 0)
        return 0;
    int result;
    if (FCurrentIndex->RowOrderKind()) {
        result = (ra->RecordId > rb->RecordId) - (ra->RecordId < rb->RecordId);
    } else {
        result = FCurrentIndex->CompareIndexKeys(ra, rb, nullptr, false, true);
        if (result == 0)
            result = (ra->Position > rb->Position) - (ra->Position < rb->Position);
        if (result == 0)
            result = (ra->RecordId > rb->RecordId) - (ra->RecordId < rb->RecordId);
    }
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int TmtxCustomMemTable::GetRecordCount()
{
    CheckActive();
    TmtxCommon::TGuard guard(FCommon);
    // With records hidden, the count needs a scan of the range, testing each row for visibility.
    if (!HidesRecords())
        return FCurrentIndex->Count();
    int lo = 0, hi = FCurrentIndex->Count();
    RangeBounds(lo, hi);
    int count = 0;
    for (TmtxReferenceList::TCursor cursor(FCurrentIndex->References(), lo);
         cursor.Valid() && cursor.Position() < hi; cursor.Next())
        if (IsRecordVisible(cursor.Record()))
            ++count;
    return count;
}

int TmtxCustomMemTable::GetRecNo()
{
    PmtxRecord active = AsRecord(ActiveBuffer());
    // Record numbers are one-based from the buffer's fetch position, and -1 when inactive, empty,
    // or the buffer has no position.
    if (State() == dsInactive || !active || ViewEmpty() || active->Position < 0)
        return -1;
    return active->Position + 1;
}

void TmtxCustomMemTable::SetRecNo(int value)
{
    const int current = GetRecNo();
    // Values outside 1 to Count() are ignored, and the move is relative to the current record
    // number.
    if (value >= 1 && value <= FCurrentIndex->Count() && value != current)
        MoveBy(value - current);
}

bool TmtxCustomMemTable::FindRecord(bool restart, bool goForward)
{
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    if (!restart)
        UpdateCursorPos();
    bool found = false;
    {
        TmtxCommon::TGuard guard(FCommon);
        const int count = FCurrentIndex->Count();
        // A restart begins before the first row going forward or after the last going backward;
        // otherwise the scan starts next to the current position.
        int position = restart ? (goForward ? -1 : count) : FCurrentPos;
        if (goForward) {
            for (TmtxReferenceList::TCursor cursor(FCurrentIndex->References(), position + 1); cursor.Valid();
                 cursor.Next()) {
                // The visibility test here is called with its second argument set.
                if (IsRecordVisible(cursor.Record(), true)) {
                    FCurrentPos = cursor.Position();
                    found = true;
                    break;
                }
            }
        } else if (position > 0) {
            for (TmtxReferenceList::TCursor cursor(FCurrentIndex->References(),
                                                   std::min(position, count) - 1);
                 cursor.Valid(); cursor.Prior()) {
                if (IsRecordVisible(cursor.Record(), true)) {
                    FCurrentPos = cursor.Position();
                    found = true;
                    break;
                }
            }
        }
    }
    // The guard is released before the view is resynced and the scroll event fires. When nothing
    // is found the position stays where it was and no after-scroll event follows.
    if (found) {
        ResyncView(true);
        SetFound(true);
        DoAfterScroll();
    }
    return found;
}
