/*
 * Saves and loads a memory table through a stream, with a base class that brackets each operation
 * and a binary class that writes and reads the table stream. Calls go PrepareSave, Save,
 * FinishSave (or PrepareLoad, Load, FinishLoad). Prepare disables controls, locks the store,
 * suspends filter, range and master link (or persistence and indexes) and picks the work stream,
 * which is a private memory stream when a compress or decompress handler is set. Finish undoes all
 * of this through TReleaseSteps. The binary class reads or writes two definition lists, then a
 * list of records, each a list of versions, and FDirect holds the direct-path plan during
 * WriteRecords and ReadRecords. On large compact loads, TLoadBatches lets work-pool threads copy
 * records into the compact layout while one thread reads, and records still enter the store in
 * stream order.
 */
#include "mtxStreamFormat.h"

#include "mtxMemTable.h"
#include "mtxTableStream.h"

#include "ValueStream.h"
#include "WorkPool.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace
{

// Frees a record and every older version behind it; a null record frees nothing. The older pointer
// is taken and the link cut before each buffer is freed.
void FreeVersionChain(TmtxCommon* store, PmtxRecord record)
{
    while (record) {
        PmtxRecord older = record->PreviousVersion;
        record->PreviousVersion = nullptr;
        store->FreeRecordBuffer(record, true, false);
        record = older;
    }
}

} // namespace

// --- TmtxCustomStreamFormat -----------------------------------------------------

TmtxCustomStreamFormat::TmtxCustomStreamFormat() = default;
TmtxCustomStreamFormat::~TmtxCustomStreamFormat() = default;

// Copies the option sets named here only; streams, handlers and save or load state are left as
// they are.
void TmtxCustomStreamFormat::Assign(const TmtxCustomStreamFormat& source)
{
    sfData = source.sfData;
    sfCalculated = source.sfCalculated;
    sfLookup = source.sfLookup;
    sfNonVisible = source.sfNonVisible;
    sfBlobs = source.sfBlobs;
    sfDef = source.sfDef;
    sfIndexDef = source.sfIndexDef;
    sfFiltered = source.sfFiltered;
    sfIgnoreRange = source.sfIgnoreRange;
    sfIgnoreMasterDetail = source.sfIgnoreMasterDetail;
    sfDeltas = source.sfDeltas;
    sfDontFilterDeltas = source.sfDontFilterDeltas;
    sfAppend = source.sfAppend;
    sfFieldKind = source.sfFieldKind;
    sfFromStart = source.sfFromStart;
}

// FSaveMap[i] is either NotSaved or i itself. A blob field is dropped at once without sfSaveBlobs;
// with it, the field starts as saved, and the field-kind switch can only add to that. For example,
// a visible blob data field is saved even without sfSaveData. A hidden field without
// sfSaveNonVisible is never saved, whatever else holds.
void TmtxCustomStreamFormat::SelectSaveFields(TmtxCustomMemTable& table)
{
    FSaveMap.assign(size_t(table.FieldCount()), NotSaved);
    for (int i = 0; i < table.FieldCount(); ++i) {
        TField* field = table.Fields(i);
        bool saved = false;
        if (IsBlobFieldType(field->DataType())) {
            if (!(sfBlobs & sfSaveBlobs))
                continue;
            saved = true;
        }
        switch (field->FieldKind()) {
        case fkData:
        case fkInternalCalc:
            if (sfData & sfSaveData)
                saved = true;
            break;
        case fkCalculated:
            if (sfCalculated & sfSaveCalculated)
                saved = true;
            break;
        case fkLookup:
            if (sfLookup & sfSaveLookup)
                saved = true;
            break;
        default:
            saved = false;
            break;
        }
        if (!field->Visible() && !(sfNonVisible & sfSaveNonVisible))
            saved = false;
        if (saved)
            FSaveMap[size_t(i)] = i;
    }
}

// FSavePrepared is set right after locking, before anything can raise, so the FinishSave in the
// catch unlocks the store and re-enables controls.
void TmtxCustomStreamFormat::PrepareSave(TmtxCustomMemTable& table)
{
    FFailed = false;
    table.DisableControls();
    table.LockStore();
    FSavePrepared = true;
    try {
        table.SetOperationState(mtxOpSaving);
        table.Progress(0, mtpcSave);

        FWasFiltered = table.Filtered();
        if (FWasFiltered && (sfFiltered & sfSaveFiltered))
            table.TDataSet::SetFiltered(false); // only the flag: the cursor stays where it is
        // The suspended range, filter and master link are remembered so ReleaseSave restores
        // exactly what was switched off.
        FRangeSuspended = table.FRangeActive && (sfIgnoreRange & sfSaveIgnoreRange);
        if (FRangeSuspended)
            table.FRangeActive = false;
        FMasterLinkSuspended = table.MasterLinkActive() && (sfIgnoreMasterDetail & sfSaveIgnoreMasterDetail);
        if (FMasterLinkSuspended)
            table.SetMasterLinkEnabled(false);

        if (!FStream)
            throw EMemTableError(mtxSNoFormat);
        // With a compress handler the records are written to a private memory stream, and
        // FinishSave compresses that into FStream.
        if (OnCompress) {
            FOwnWorkStream = std::make_unique<TMemoryStream>();
            FWorkStream = FOwnWorkStream.get();
        } else {
            FWorkStream = FStream;
        }
        // Append writes after the existing bytes; insert keeps the current position; otherwise the
        // target is emptied first.
        if (sfAppend & sfSaveAppend) {
            FWorkStream->Seek(0, TSeekOrigin::End);
        } else if (!(sfAppend & sfSaveInsert)) {
            FWorkStream->SetSize(0);
            FWorkStream->SetPosition(0);
        }
        SelectSaveFields(table);
    } catch (...) {
        FFailed = true;
        FinishSave(table);
        throw;
    }
}

// Marking the failure makes FinishSave skip compression and keeps release errors from replacing
// the error already on its way.
void TmtxCustomStreamFormat::Save(TmtxCustomMemTable& table)
{
    try {
        if (OnBeforeSave)
            OnBeforeSave(this);
        WriteDefinitions(table);
        WriteRecords(table);
        if (OnAfterSave)
            OnAfterSave(this);
    } catch (...) {
        FFailed = true;
        throw;
    }
}

// Does nothing unless a save is prepared, so a FinishSave after the one run by a failed
// PrepareSave is harmless.
void TmtxCustomStreamFormat::FinishSave(TmtxCustomMemTable& table)
{
    if (!FSavePrepared)
        return;
    TReleaseSteps steps;
    // Compression runs only after a save that did not fail, so a partial work stream never reaches
    // FStream.
    if (OnCompress && FOwnWorkStream && FStream && !FFailed) {
        FOwnWorkStream->Seek(0, TSeekOrigin::End);
        steps.Run([&] { OnCompress(&table, *FOwnWorkStream, *FStream); });
    }
    // steps.Run records a failure rather than stopping (FinishLoad reads Failed() after it), so
    // the release still runs when compression raised.
    steps.Run([&] { ReleaseSave(table); });
    FinishStep(steps);
}

// The table's suspended states are restored and the operation state reset before the store is
// unlocked. FSavePrepared is cleared so a second FinishSave does nothing.
void TmtxCustomStreamFormat::ReleaseSave(TmtxCustomMemTable& table)
{
    TReleaseSteps steps;
    if (FWasFiltered && (sfFiltered & sfSaveFiltered))
        steps.Run([&] { table.TDataSet::SetFiltered(true); });
    if (FRangeSuspended)
        table.FRangeActive = true;
    if (FMasterLinkSuspended)
        table.SetMasterLinkEnabled(true);
    FWasFiltered = FRangeSuspended = FMasterLinkSuspended = false;
    table.SetOperationState(mtxOpNone);
    steps.Run([&] { table.Progress(100, mtpcSave); });
    FSavePrepared = false;
    table.UnlockStore();
    steps.Run([&] { table.EnableControls(); });
    FOwnWorkStream.reset();
    FWorkStream = nullptr;
    FSaveMap.clear();
    steps.Finish();
}

// The display names of every field, in field order; the count of names becomes FLoadFieldCount.
void TmtxCustomStreamFormat::ListFieldNames(TmtxCustomMemTable& table, std::vector<std::string>& names)
{
    names.clear();
    for (int i = 0; i < table.FieldCount(); ++i)
        names.push_back(table.Fields(i)->DisplayName());
}

void TmtxCustomStreamFormat::SelectLoadFields(TmtxCustomMemTable& table)
{
    std::vector<std::string> names;
    ListFieldNames(table, names);
    FLoadFieldCount = int(names.size());
    for (int i = 0; i < FLoadFieldCount; ++i)
        MatchLoadField(table, i, names[size_t(i)]);
}

// Persistence and index upkeep are off for the whole load and restored by ReleaseLoad. A bookmark
// is kept only for an active, non-empty table with AutoReposition.
void TmtxCustomStreamFormat::PrepareLoad(TmtxCustomMemTable& table)
{
    FFailed = false;
    table.DisableControls();
    table.LockStore();
    FLoadPrepared = true;
    try {
        table.SetOperationState(mtxOpLoading);
        // Until a load has read every record, the table must not pass for complete.
        table.LoadedCompletely = false;

        FWasPersistent = table.Persistent;
        FWasEnableIndexes = table.EnableIndexes;
        table.Persistent = false;
        table.EnableIndexes = false;
        table.SetLoading(true);
        FHaveBookmark = false;
        if (table.AutoReposition && table.Active() && !table.IsEmpty()) {
            FBookmark = table.GetBookmark();
            FHaveBookmark = true;
        }
        table.Progress(0, mtpcLoad);

        if (!FStream)
            throw EMemTableError(mtxSNoFormat);
        // The whole source is decompressed here, from position 0 under sfLoadFromStart, and the
        // work stream is rewound to be read from its start.
        if (OnDeCompress) {
            FOwnWorkStream = std::make_unique<TMemoryStream>();
            if (sfFromStart & sfLoadFromStart)
                FStream->SetPosition(0);
            OnDeCompress(&table, *FStream, *FOwnWorkStream);
            FOwnWorkStream->SetPosition(0);
            FWorkStream = FOwnWorkStream.get();
        } else {
            FWorkStream = FStream;
            if (sfFromStart & sfLoadFromStart)
                FWorkStream->SetPosition(0);
        }
        SelectLoadFields(table);
    } catch (...) {
        FFailed = true;
        FinishLoad(table);
        throw;
    }
}

// SelectLoadFields runs again after ReadDefinitions because applied definitions replace the
// table's fields. No fields at all is an error, before any record is read.
void TmtxCustomStreamFormat::Load(TmtxCustomMemTable& table)
{
    try {
        if (OnBeforeLoad)
            OnBeforeLoad(this);
        ReadDefinitions(table);
        SelectLoadFields(table);
        if (FLoadFieldCount <= 0)
            throw EMemTableError(mtxSCouldntDetermineFieldCount);
        ReadRecords(table);
        if (OnAfterLoad)
            OnAfterLoad(this);
    } catch (...) {
        FFailed = true;
        throw;
    }
}

// A load whose release failed is not reported as complete.
void TmtxCustomStreamFormat::FinishLoad(TmtxCustomMemTable& table)
{
    if (!FLoadPrepared)
        return;
    TReleaseSteps steps;
    steps.Run([&] { ReleaseLoad(table); });
    if (steps.Failed())
        table.LoadedCompletely = false;
    FinishStep(steps);
}

// FFailed is cleared so the next operation starts clean; release errors surface only when the
// operation itself succeeded.
void TmtxCustomStreamFormat::FinishStep(TReleaseSteps& steps)
{
    // After a failed Save or Load its error is the one on its way to the caller.
    const bool failed = FFailed;
    FFailed = false;
    if (!failed)
        steps.Finish();
}

// Indexes are switched back on and then, after every loaded record is in, marked unordered and
// rebuilt in one pass. FLoadPrepared is cleared before unlocking, so a second FinishLoad does
// nothing.
void TmtxCustomStreamFormat::ReleaseLoad(TmtxCustomMemTable& table)
{
    TReleaseSteps steps;
    table.Persistent = FWasPersistent;
    table.EnableIndexes = FWasEnableIndexes;
    table.SetLoading(false);
    table.SetOperationState(mtxOpNone);
    FOwnWorkStream.reset();
    FWorkStream = nullptr;
    steps.Run([&] {
        TmtxCommon* store = table.Common();
        store->MarkAllIndexesUnordered();
        store->RebuildAllIndexes();
    });
    FLoadPrepared = false;
    table.UnlockStore();
    // The table returns to its old record when the bookmark still holds, else to the first record
    // under AutoReposition. Controls are re-enabled before the closing Refresh.
    if (table.Active()) {
        steps.Run([&] {
            if (FHaveBookmark && table.BookmarkValid(FBookmark))
                table.GotoBookmark(FBookmark);
            else if (table.AutoReposition)
                table.First();
        });
    }
    FBookmark.clear();
    FHaveBookmark = false;
    steps.Run([&] { table.EnableControls(); });
    steps.Run([&] { table.Progress(100, mtpcLoad); });
    if (table.Active())
        steps.Run([&] { table.Refresh(); });
    steps.Finish();
}

// --- TmtxCustomBinaryStreamFormat -----------------------------------------------

TmtxCustomBinaryStreamFormat::TmtxCustomBinaryStreamFormat() = default;
TmtxCustomBinaryStreamFormat::~TmtxCustomBinaryStreamFormat() = default;

// The base prepares first (locks, work stream); then the writer buffers BufferSize() bytes and
// raises EWriteError on any short write. The header is written at once. On failure FinishSave
// releases the writer and then everything the base prepared.
void TmtxCustomBinaryStreamFormat::PrepareSave(TmtxCustomMemTable& table)
{
    TmtxCustomStreamFormat::PrepareSave(table);
    try {
        TStream* work = WorkStream();
        FWriter = std::make_unique<TValueWriter>(
            [work](const char* data, size_t size) {
                if (work->Write(data, int64_t(size)) != int64_t(size))
                    throw EWriteError(SWriteError);
            },
            size_t(BufferSize()));
        TTableStreamWriter(*FWriter).WriteHeader();
    } catch (...) {
        MarkFailed();
        FinishSave(table);
        throw;
    }
}

// Both lists are always written, empty when their option is off, so a reader always finds the same
// list structure. A field's kind is written as fkData unless sfSaveFieldKind is set.
void TmtxCustomBinaryStreamFormat::WriteDefinitions(TmtxCustomMemTable& table)
{
    TTableStreamWriter writer(*FWriter);
    writer.BeginList();
    if (sfDef & sfSaveDef) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (SaveMap()[size_t(i)] == NotSaved)
                continue;
            const TField* field = table.Fields(i);
            TStreamFieldDef def;
            def.Name = field->FieldName();
            def.FieldType = field->DataType();
            def.Size = field->Size();
            def.DisplayLabel = field->DisplayName();
            def.EditMask = field->EditMask();
            def.DisplayWidth = field->DisplayWidth();
            def.Required = field->Required();
            def.ReadOnly = field->ReadOnly();
            def.Kind = (sfFieldKind & sfSaveFieldKind) ? int(field->FieldKind()) : int(fkData);
            writer.WriteFieldDef(def);
        }
    }
    writer.EndList();
    writer.BeginList();
    if (sfIndexDef & sfSaveIndexDef) {
        const TIndexDefs& defs = table.IndexDefs();
        for (int i = 0; i < defs.Count(); ++i) {
            const TIndexDef& d = defs.Items(i);
            TStreamIndexDef def;
            def.Name = d.Name;
            def.Fields = d.Fields;
            def.Descending = (d.Options & ixDescending) != 0;
            def.CaseInsensitive = (d.Options & ixCaseInsensitive) != 0;
            def.Unique = (d.Options & ixUnique) != 0;
            writer.WriteIndexDef(def);
        }
    }
    writer.EndList();
}

// text owns the string that value.Text views, so the caller must keep text alive until the value
// is written. Currency is given as value.Float from AsFloat.
TStreamValue TmtxCustomBinaryStreamFormat::FieldStreamValue(TField& field, TStreamValueKind kind,
                                                            std::string& text)
{
    TStreamValue value;
    switch (kind) {
    case TStreamValueKind::Integer:
        value.Integer = field.AsInteger();
        break;
    case TStreamValueKind::Boolean:
        value.Boolean = field.AsBoolean();
        break;
    case TStreamValueKind::Float:
    case TStreamValueKind::Currency:
        value.Float = field.AsFloat();
        break;
    case TStreamValueKind::DateTime:
        value.Float = field.AsDateTime();
        break;
    case TStreamValueKind::Text:
        text = field.IsBlob() ? field.BlobBytes() : field.AsString();
        value.Text = text;
        break;
    }
    return value;
}

// The direct plan, when there is one, handles every version, including older ones.
void TmtxCustomBinaryStreamFormat::WriteRecordVersion(TmtxCustomMemTable& table, void* recordPtr, bool first)
{
    if (!FDirect.empty()) {
        WriteRecordDirect(table, recordPtr);
        return;
    }
    auto record = static_cast<PmtxRecord>(recordPtr);
    TmtxCommon* store = table.Common();
    TTableStreamWriter writer(*FWriter);
    table.SetWorkRecord(record);
    writer.WriteStatus(record->UpdateStatus);
    std::string scratch;
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (SaveMap()[size_t(i)] == NotSaved)
            continue;
        TField* field = table.Fields(i);
        // OnSaveField is raised only for a record's newest version.
        if (first && table.OnSaveField)
            table.OnSaveField(&table, i, field);
        const TFieldType type = field->DataType();
        const TStreamValueKind kind = StreamValueKindOf(type);
        TStreamValue value;
        std::string text;
        if (field->IsNull()) {
            writer.WriteNullFlag(true);
            continue;
        }
        // A text or blob held in the record is written from the record's bytes, without a copy.
        const bool direct = kind == TStreamValueKind::Text && field->FieldKind() == fkData &&
                            field->FieldNo() > 0 &&
                            (type == ftString || (IsBlobFieldType(type) && !table.OnDecompressBlobStream));
        const uint8_t* bytes = nullptr;
        int length = 0;
        // When FieldValue yields nothing, the value falls back to the field's own conversion.
        if (direct && store->FieldValue(record, field, bytes, length, scratch))
            value.Text = std::string_view(reinterpret_cast<const char*>(bytes), size_t(length));
        else
            value = FieldStreamValue(*field, kind, text);
        writer.WriteNullFlag(false);
        writer.WriteValue(kind, value);
    }
}

// SavedCount and SavedCompletely are reset first. SavedCompletely stays true unless SaveLimit cuts
// the save short.
void TmtxCustomBinaryStreamFormat::WriteRecords(TmtxCustomMemTable& table)
{
    TTableStreamWriter writer(*FWriter);
    TmtxCommon* store = table.Common();
    table.SavedCount = 0;
    table.SavedCompletely = true;
    writer.BeginList();

    // The order is the current index's when sfSaveUsingIndex is set, else store id order, skipping
    // ids with no record.
    std::vector<PmtxRecord> order;
    if (sfUsingIndex & sfSaveUsingIndex) {
        const TmtxReferenceList& refs = table.CurrentIndex()->References();
        order.reserve(size_t(refs.Count()));
        for (TmtxReferenceList::TCursor c(refs, 0); c.Valid(); c.Next())
            order.push_back(c.Record());
    } else {
        for (int id = 0; id < store->RecordCount(); ++id) {
            if (PmtxRecord r = store->Records(id))
                order.push_back(r);
        }
    }
    const size_t total = order.size();
    // The direct plan is made once per save and cleared after the records, so WriteRecordVersion
    // uses it only inside this loop.
    FDirect = PlanDirect(table, false);
    for (size_t position = 0; position < total; ++position) {
        if (table.SaveLimit > 0 && table.SavedCount >= table.SaveLimit) {
            table.SavedCompletely = false;
            break;
        }
        // Progress every 100 records, e.g. position 500 of 2000 gives 25.
        if (position % 100 == 0)
            table.Progress(int(double(position) / double(total) * 100), mtpcSave);
        PmtxRecord record = order[position];
        table.SetWorkRecord(record);
        // The record is recalculated before its visibility is tested and before it is written.
        table.RecalcRecord(record);
        if (!table.IsRecordVisible(record))
            continue;
        if (table.OnSaveRecord && !table.OnSaveRecord(&table))
            continue;
        // Without sfSaveData only changed records are written.
        if (!(sfData & sfSaveData) && record->UpdateStatus == mtusUnmodified)
            continue;
        // A deleted record whose oldest version was an insert is skipped, so a record inserted and
        // deleted again leaves nothing in the stream.
        if (!(sfDontFilterDeltas & sfSaveDontFilterDeltas) && record->UpdateStatus == mtusDeleted) {
            PmtxRecord oldest = record;
            while (oldest->PreviousVersion)
                oldest = oldest->PreviousVersion;
            if (oldest->UpdateStatus == mtusInserted)
                continue;
        }
        writer.BeginList();
        bool first = true;
        // Versions go newest first; only the newest one is written unless sfSaveDeltas is set.
        for (PmtxRecord version = record; version; version = version->PreviousVersion) {
            WriteRecordVersion(table, version, first);
            first = false;
            if (!(sfDeltas & sfSaveDeltas))
                break;
        }
        writer.EndList();
        ++table.SavedCount;
    }
    FDirect.clear();
    table.SetWorkRecord(nullptr);
    writer.EndList();
}

// failedBefore is taken before the flush. A flush failure marks the save failed so the base does
// not compress partial output, and steps.Finish raises only when no earlier error is on its way.
void TmtxCustomBinaryStreamFormat::FinishSave(TmtxCustomMemTable& table)
{
    TReleaseSteps steps;
    const bool failedBefore = Failed();
    FDirect.clear();
    if (FWriter) {
        // After a failure the target keeps the bytes written so far.
        steps.Run([&] { FWriter->Flush(); });
        FWriter.reset();
    }
    table.SetWorkRecord(nullptr);
    if (steps.Failed())
        MarkFailed();
    steps.Run([&] { TmtxCustomStreamFormat::FinishSave(table); });
    if (!failedBefore)
        steps.Finish();
}

// FReadStart keeps where reading began, for FinishLoad to reposition the stream. The reader is
// limited to the bytes left, clamped at 0, and the header's version is kept.
void TmtxCustomBinaryStreamFormat::PrepareLoad(TmtxCustomMemTable& table)
{
    TmtxCustomStreamFormat::PrepareLoad(table);
    try {
        TStream* work = WorkStream();
        const int64_t position = work->Position();
        FReadStart = position;
        FWorkSize = work->Size();
        FProgressCounter = 0;
        FIndexDefsRead = false;
        FStreamVersion = 0;
        const uint64_t remaining = uint64_t(std::max<int64_t>(0, FWorkSize - position));
        if (auto* memory = dynamic_cast<TMemoryStream*>(work)) {
            // The bytes are in memory already: read them in place.
            FReader = std::make_unique<TValueReader>(memory->Bytes().data() + position, size_t(remaining));
        } else {
            FReader = std::make_unique<TValueReader>(
                [work](char* buffer, size_t size) {
                    const int64_t got = work->Read(buffer, int64_t(size));
                    return got > 0 ? size_t(got) : size_t(0);
                },
                remaining, size_t(BufferSize()));
        }
        FTableReader = std::make_unique<TTableStreamReader>(*FReader);
        FTableReader->ReadHeader();
        FStreamVersion = FTableReader->Version();
    } catch (...) {
        MarkFailed();
        FinishLoad(table);
        throw;
    }
}

// An empty work stream has no definitions and no records, and ReadRecords returns at once for it
// too.
void TmtxCustomBinaryStreamFormat::ReadDefinitions(TmtxCustomMemTable& table)
{
    if (FWorkSize == 0)
        return;
    TTableStreamReader& reader = *FTableReader;
    const bool apply = (sfDef & sfLoadDef) != 0;
    bool applied = false;
    try {
        reader.BeginList();
        while (!reader.AtListEnd()) {
            TStreamFieldDef def;
            reader.ReadFieldDef(def);
            if (!apply)
                continue;
            // The table is closed and its fields replaced only on the first definition, so a
            // stream with no field definitions leaves the table as it was.
            if (!applied) {
                table.Close();
                table.FieldDefs().Clear();
                table.DestroyFields();
                applied = true;
            }
            if (table.FieldDefs().Count() >= MTX_MAX_FIELDS)
                throw Exception(mtxSTooManyFieldDefs);
            table.FieldDefs().Add(def.Name, TFieldType(def.FieldType), def.Size, def.Required);
            TField* field =
                table.AddField(def.Name, TFieldType(def.FieldType), def.Size, TFieldKind(def.Kind));
            field->SetRequired(def.Required);
            field->SetDisplayLabel(def.DisplayLabel);
            field->SetEditMask(def.EditMask);
            field->SetReadOnly(def.ReadOnly);
            field->SetDisplayWidth(def.DisplayWidth);
        }
        reader.EndList();

        // Index definitions are read only when the stream's header says it has them.
        if (reader.HasIndexDefs()) {
            reader.BeginList();
            while (!reader.AtListEnd()) {
                TStreamIndexDef def;
                reader.ReadIndexDef(def);
                if (!apply)
                    continue;
                // Existing indexes are cleared on the first index definition; the indexes
                // themselves are created in FinishLoad.
                if (!FIndexDefsRead) {
                    table.Indexes()->Clear();
                    table.IndexDefs().Clear();
                    FIndexDefsRead = true;
                }
                TIndexOptions options = 0;
                if (def.Descending)
                    options |= ixDescending;
                if (def.CaseInsensitive)
                    options |= ixCaseInsensitive;
                if (def.Unique)
                    options |= ixUnique;
                table.IndexDefs().Add(def.Name, def.Fields, options);
            }
            reader.EndList();
            if (!apply)
                FIndexDefsRead = false;
        }
    } catch (...) {
        // A table closed for new definitions is reopened even when reading raised.
        if (applied) {
            try {
                table.Open();
            } catch (...) {
                // the read error is the one the caller needs to see
            }
        }
        throw;
    }
    if (applied)
        table.Open();
}

// A value the reader reports as absent leaves the field null.
void TmtxCustomBinaryStreamFormat::ReadFieldValue(TmtxCustomMemTable& table, TField* field)
{
    const TFieldType type = field->DataType();
    const TStreamValueKind kind = StreamValueKindOf(type);
    TStreamValue value;
    if (!FTableReader->ReadValue(kind, value)) {
        field->Clear();
        return;
    }
    switch (kind) {
    case TStreamValueKind::Integer:
        field->SetAsInteger(value.Integer);
        // An AutoInc value above the store's maximum raises it, so later inserts do not reuse it.
        if (type == ftAutoInc && table.Common()->AutoIncMax() < value.Integer)
            table.Common()->SetAutoIncMax(value.Integer);
        break;
    case TStreamValueKind::Boolean:
        field->SetAsBoolean(value.Boolean);
        break;
    case TStreamValueKind::Float:
        field->SetAsFloat(value.Float);
        break;
    case TStreamValueKind::Currency:
        // Currency arrives in ten-thousandths, e.g. 12345 becomes 1.2345.
        field->SetAsCurrency(double(value.Currency) / 10000.0);
        break;
    case TStreamValueKind::DateTime:
        field->SetAsDateTime(value.Float);
        break;
    case TStreamValueKind::Text:
        if (IsBlobFieldType(type)) {
            TmtxCommon* store = table.Common();
            const int fieldNo = field->FieldNo();
            // A data blob held outside, with no blob handler, replaces the record's own outside
            // value directly. An empty blob leaves no value.
            if (!table.OnCompressBlobStream && field->FieldKind() == fkData && store->IsOutside(fieldNo)) {
                // Every byte of a blob is kept; no size applies.
                PmtxRecord record = table.WorkRecordBuffer();
                store->FreeOwnOutsideValue(record, fieldNo);
                if (!value.Text.empty()) {
                    store->SetOwnOutsideValue(
                        record, fieldNo, mtxNewOutsideValue(value.Text.data(), int32_t(value.Text.size())));
                }
            } else {
                field->SetBlobBytes(std::string(value.Text));
            }
        } else {
            // A sized text longer than the field is counted in LoadedCutTexts, then cut by
            // SetAsString.
            const bool sized = type == ftString || type == ftBytes || type == ftVarBytes;
            if (sized && value.Text.size() > size_t(std::max(field->Size(), 0)))
                ++table.LoadedCutTexts;
            field->SetAsString(std::string(value.Text)); // cut to the field's size
        }
        break;
    }
}

// The direct plan, when present, reads every version of the record.
void TmtxCustomBinaryStreamFormat::ReadRecordVersion(TmtxCustomMemTable& table, void* recordPtr, bool first)
{
    if (!FDirect.empty()) {
        ReadRecordDirect(table, recordPtr);
        return;
    }
    auto record = static_cast<PmtxRecord>(recordPtr);
    TTableStreamReader& reader = *FTableReader;
    table.SetWorkRecord(record);
    // The update status is in the stream only when it has version lists.
    if (reader.HasVersionLists())
        record->UpdateStatus = uint8_t(reader.ReadStatus());
    for (int i = 0; i < table.FieldCount(); ++i) {
        TField* field = table.Fields(i);
        if (reader.ReadNullFlag())
            field->Clear();
        else
            ReadFieldValue(table, field);
        // OnLoadField is raised only for the newest version.
        if (first && table.OnLoadField)
            table.OnLoadField(&table, i, field);
    }
}

void TmtxCustomBinaryStreamFormat::ReadRecords(TmtxCustomMemTable& table)
{
    if (FWorkSize == 0)
        return;
    TTableStreamReader& reader = *FTableReader;
    TmtxCommon* store = table.Common();
    // Insert state and ignoring read-only let the field setters take values. Both are restored on
    // success and on failure.
    const TDataSetState oldState = table.SetTempState(dsInsert);
    const bool oldIgnoreReadOnly = table.IgnoreReadOnly();
    table.SetIgnoreReadOnly(true);
    PmtxRecord pending = nullptr;
    // With the compact layout each record is read into one buffer of the full layout and stored
    // packed; the buffer serves the next record.
    PmtxRecord reusable = nullptr;
    try {
        // Room is reserved from a guess of one record per record size, plus 2%, e.g. a 10 MB
        // stream with 100-byte records reserves count + 100000 + 2000, capped at INT32_MAX / 2.
        const int recordSize = store->RecordBufferSize();
        if (recordSize > 0) {
            const int64_t n = FWorkSize / recordSize;
            store->ReserveRecords(int(std::min<int64_t>(store->RecordCount() + n + n / 50, INT32_MAX / 2)));
        }
        store->ExpectRecordBytes(size_t(FWorkSize));
        table.LoadedCount = 0;
        table.LoadedCompletely = true;
        table.LoadedCutTexts = 0;
        FDirect = PlanDirect(table, true);
        bool stopped = false;
        reader.BeginList();
        // The batched path reads as much of the list as it can; when it stops early on LoadLimit,
        // LoadedCompletely is false and the loop below does not run.
        if (BatchesPay(table)) {
            ReadRecordsInBatches(table);
            stopped = !table.LoadedCompletely;
        }
        while (!stopped && !reader.AtListEnd()) {
            if (++FProgressCounter % 100 == 0 && FWorkSize > 0)
                table.Progress(int(double(FReader->Position()) / double(FWorkSize) * 100), mtpcLoad);
            // LoadLimit counts records already in the store.
            if (table.LoadLimit > 0 && table.LoadedCount >= table.LoadLimit) {
                table.LoadedCompletely = false;
                stopped = true;
                break;
            }
            pending = reusable ? reusable : store->AllocRecordBuffer();
            reusable = nullptr;
            ReadRecordVersions(table, pending);

            // OnLoadRecord sees the read record as the work record. A rejected record is freed
            // with its older versions.
            bool accept = true;
            if (table.OnLoadRecord) {
                table.SetWorkRecord(pending);
                accept = table.OnLoadRecord(&table);
                table.SetWorkRecord(nullptr);
            }
            if (!accept) {
                FreeVersionChain(store, pending);
                pending = nullptr;
                continue;
            }
            PmtxRecord record = pending;
            // With the compact layout the store gets a packed copy, and the full-layout buffer is
            // kept for the next record.
            if (store->CompactLayout()) {
                record = store->TakeLoadedRecord(pending);
                reusable = pending;
            }
            pending = nullptr;
            try {
                store->AppendLoadedRecord(record); // counts a deleted version too
            } catch (...) {
                // The record is freed unless it is the buffer kept for reuse, which the catch
                // below frees.
                if (record != reusable)
                    FreeVersionChain(store, record);
                throw;
            }
            ++table.LoadedCount;
        }
        // The list's end is read only when every record was read; after a stop the rest stays
        // unread.
        if (!stopped)
            reader.EndList();
    } catch (...) {
        // On any failure the plan, work record, pending and reusable buffers are released, and the
        // table is marked incomplete.
        FDirect.clear();
        table.SetWorkRecord(nullptr);
        FreeVersionChain(store, pending);
        FreeVersionChain(store, reusable);
        table.LoadedCompletely = false;
        table.SetIgnoreReadOnly(oldIgnoreReadOnly);
        table.RestoreState(oldState);
        throw;
    }
    FDirect.clear();
    table.SetWorkRecord(nullptr);
    FreeVersionChain(store, reusable);
    // Unused reserved room is trimmed once the records are in.
    store->TrimRecords();
    table.SetIgnoreReadOnly(oldIgnoreReadOnly);
    table.RestoreState(oldState);
}

// The newest version is read into the given buffer; each older one gets a new buffer linked behind
// the previous.
void TmtxCustomBinaryStreamFormat::ReadRecordVersions(TmtxCustomMemTable& table, void* recordPtr)
{
    auto record = static_cast<PmtxRecord>(recordPtr);
    TTableStreamReader& reader = *FTableReader;
    if (reader.HasVersionLists()) {
        reader.BeginList();
        PmtxRecord last = record;
        ReadRecordVersion(table, record, true);
        while (!reader.AtListEnd()) {
            PmtxRecord older = table.Common()->AllocRecordBuffer();
            last->PreviousVersion = older;
            last = older;
            ReadRecordVersion(table, older, false);
        }
        reader.EndList();
    } else {
        ReadRecordVersion(table, record, true);
    }
    table.SetWorkRecord(nullptr);
}

namespace
{

// Streams smaller than this are read on one thread: the hand-over would cost more than it saves.
constexpr int64_t kBatchedStreamSize = int64_t(4) << 20;
// Records per batch, batches read ahead of the oldest one not yet in the store, helping threads.
constexpr size_t kBatchRecords = 128;
// At most 4 read batches wait in FAhead; beyond that Submit copies on the reading thread.
constexpr size_t kBatchesAhead = 4;
// Helpers are capped at min(3, pool threads - 1).
constexpr int kBatchHelpers = 3;

// Records read in stream order whose copying into the compact layout is left to whichever thread
// takes the batch. The buffers are the batch's own and serve its next records.
struct TLoadBatch {
    // Full-layout buffers, kept across uses of the batch; there may be more of them than Count.
    std::vector<PmtxRecord> Buffers;
    std::vector<TmtxCommon::TLoadedPlan> Plans; // Memory null: the record was taken on reading
    std::vector<int64_t> Lengths;               // FieldCount() + 1 per record
    std::vector<PmtxRecord> Records;            // the compact records, once filled
    std::vector<PmtxOutsideValue> Spent;        // values the records copied, for the reader to free
    // Records read into the batch so far, at most kBatchRecords.
    size_t Count = 0;
    bool Taken = false;  // a thread copies its records
    bool Filled = false; // they are copied
    bool Failed = false; // copying raised
};

// The batches between the reading thread and the helping ones.
class TLoadBatches
{
public:
    // FStride is the count of lengths PlanLoadedRecord writes per record, FieldCount() + 1.
    TLoadBatches(TmtxCommon& store, TmtxCustomMemTable& table)
        : FStore(store), FTable(table), FStride(size_t(store.FieldCount()) + 1)
    {
    }
    // Release fills each unfilled batch before freeing it, so every plan's values are handed over
    // before the memory goes.
    ~TLoadBatches()
    {
        // Whatever was not handed to the store: every plan filled (its values taken) and freed.
        for (auto& batch : FAhead)
            Release(*batch);
        if (FCurrent)
            Release(*FCurrent);
        for (auto& batch : FSpare)
            Release(*batch);
    }
    TLoadBatches(const TLoadBatches&) = delete;
    TLoadBatches& operator=(const TLoadBatches&) = delete;

    // The reading thread: the buffer for the next record, initialised.
    PmtxRecord NextBuffer()
    {
        // A batch comes from FSpare when one is free, else it is made with room for kBatchRecords
        // plans, lengths and records.
        if (!FCurrent) {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FSpare.empty()) {
                FCurrent = std::move(FSpare.back());
                FSpare.pop_back();
            } else {
                FCurrent = std::make_unique<TLoadBatch>();
                FCurrent->Plans.resize(kBatchRecords);
                FCurrent->Lengths.resize(kBatchRecords * FStride);
                FCurrent->Records.resize(kBatchRecords);
            }
        }
        TLoadBatch& batch = *FCurrent;
        // A new buffer is allocated only when the batch has none left at Count; reused batches
        // keep theirs.
        if (batch.Buffers.size() == batch.Count)
            batch.Buffers.push_back(FStore.AllocRecordBuffer());
        return batch.Buffers[batch.Count];
    }

    // The reading thread: the buffer NextBuffer gave holds a record read whole.
    void Add()
    {
        TLoadBatch& batch = *FCurrent;
        const size_t i = batch.Count;
        PmtxRecord buffer = batch.Buffers[i];
        // A record with older versions is packed here on the reading thread, and its empty plan
        // tells Fill to skip it.
        if (buffer->PreviousVersion) {
            // Older versions are rare: the record is taken at once, with its chain.
            batch.Records[i] = FStore.TakeLoadedRecord(buffer);
            batch.Plans[i] = {};
        } else {
            FStore.PlanLoadedRecord(buffer, batch.Plans[i], &batch.Lengths[i * FStride]);
        }
        ++batch.Count;
        // A full batch of 128 records is handed over at once.
        if (batch.Count == kBatchRecords)
            Submit();
    }

    // The reading thread, after the last record: every record goes into the store in order.
    void Finish()
    {
        // A partly filled last batch is submitted too. FDone lets helpers return once no batch is
        // untaken; then each batch left is appended in stream order, waiting as needed.
        if (FCurrent && FCurrent->Count > 0)
            Submit();
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_all();
        while (!FAhead.empty())
            AppendOldest(true);
    }

    // The reading thread, after a failure: the records read whole before it still go into the
    // store, as a load on one thread keeps them; what cannot is freed with the batches.
    void Abandon()
    {
        // If Finish raises, for example on a failed batch, FDone is still set. Waiting for FBusy
        // == 0 keeps any helper out of Fill before the destructor releases the batches.
        try {
            Finish();
        } catch (...) {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_all();
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FBusy == 0; });
    }

    // A helping thread: copies batches until the reading has ended and none is left.
    void Help()
    {
        // Takes the oldest untaken batch under the lock and fills it without the lock. notify_all
        // wakes both a reading thread waiting in AppendOldest and one waiting in Abandon.
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            TLoadBatch* batch = Untaken();
            if (!batch) {
                if (FDone)
                    return;
                FWake.wait(lock);
                continue;
            }
            batch->Taken = true;
            ++FBusy;
            lock.unlock();
            const bool failed = !Fill(*batch);
            lock.lock();
            batch->Failed = failed;
            batch->Filled = true;
            --FBusy;
            FWake.notify_all();
        }
    }

private:
    // The first batch in stream order that no thread has taken; the caller holds FLock.
    TLoadBatch* Untaken()
    {
        for (auto& batch : FAhead)
            if (!batch->Taken)
                return batch.get();
        return nullptr;
    }

    // Plans with null Memory are skipped: records taken on reading, or filled by an earlier Fill.
    // Memory is nulled after each fill so a later Fill from Release does not redo it. On an
    // exception it returns false, and records filled before stay in Records.
    bool Fill(TLoadBatch& batch)
    {
        try {
            // Room for every value the records may copy: nothing raises once a record is begun.
            batch.Spent.reserve(batch.Spent.size() + batch.Count * (FStride - 1));
            for (size_t i = 0; i < batch.Count; ++i) {
                TmtxCommon::TLoadedPlan& plan = batch.Plans[i];
                if (!plan.Memory)
                    continue;
                batch.Records[i] =
                    FStore.FillLoadedRecord(batch.Buffers[i], plan, &batch.Lengths[i * FStride], batch.Spent);
                plan.Memory = nullptr;
            }
            return true;
        } catch (...) {
            return false;
        }
    }

    // FCurrent is moved out, so the next NextBuffer starts another batch.
    void Submit()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FAhead.push_back(std::move(FCurrent));
        }
        FWake.notify_one();
        // The reading never waits for a batch that no thread has taken: it copies one itself.
        while (FAhead.size() > kBatchesAhead)
            AppendOldest(false);
        AppendFilled();
    }

    // Puts the oldest batch's records into the store: copies it when no thread has taken it,
    // else waits for the thread (always: `wait`, or when it is the only way to make room).
    void AppendOldest(bool wait)
    {
        // The untaken batch copied here may not be the oldest. The wait for the front batch
        // happens when wait is set, or when every batch is taken, e.g. 5 batches ahead all taken
        // by helpers.
        std::unique_lock<std::mutex> lock(FLock);
        TLoadBatch* untaken = Untaken();
        if (untaken) {
            untaken->Taken = true;
            lock.unlock();
            untaken->Failed = !Fill(*untaken);
            lock.lock();
            untaken->Filled = true;
        }
        if (wait || !untaken)
            FWake.wait(lock, [this] { return FAhead.front()->Filled; });
        lock.unlock();
        AppendFilled();
    }

    // Only batches filled at the front are appended, so records enter the store in stream order
    // even when helpers finish out of order.
    void AppendFilled()
    {
        for (;;) {
            std::unique_ptr<TLoadBatch> batch;
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (FAhead.empty() || !FAhead.front()->Filled)
                    return;
                batch = std::move(FAhead.front());
                FAhead.pop_front();
            }
            // Freed where they were allocated, so that the reading thread's allocations reuse them.
            FreeSpent(*batch);
            // A failed batch ends the load with mtxSInvalidRecord after its memory is released.
            if (batch->Failed) {
                Release(*batch);
                throw EMemTableError(mtxSInvalidRecord);
            }
            for (size_t i = 0; i < batch->Count; ++i) {
                PmtxRecord record = batch->Records[i];
                batch->Records[i] = nullptr;
                try {
                    FStore.AppendLoadedRecord(record);
                } catch (...) {
                    // The failed record and the rest of the batch are freed, and the batch goes
                    // back to FSpare with Count 0 before rethrowing.
                    FreeVersionChain(&FStore, record);
                    for (size_t j = i + 1; j < batch->Count; ++j)
                        FreeVersionChain(&FStore, std::exchange(batch->Records[j], nullptr));
                    batch->Count = 0;
                    std::lock_guard<std::mutex> lock(FLock);
                    FSpare.push_back(std::move(batch));
                    throw;
                }
                ++FTable.LoadedCount;
            }
            // The batch is reset for reuse, keeping its buffers.
            batch->Count = 0;
            batch->Taken = batch->Filled = false;
            std::lock_guard<std::mutex> lock(FLock);
            FSpare.push_back(std::move(batch));
        }
    }

    static void FreeSpent(TLoadBatch& batch)
    {
        for (PmtxOutsideValue value : batch.Spent)
            mtxFreeOutsideValue(value);
        batch.Spent.clear();
    }

    // Frees a batch that no thread works on: its plans filled, then its records and buffers.
    void Release(TLoadBatch& batch)
    {
        if (!batch.Filled)
            Fill(batch);
        FreeSpent(batch);
        for (size_t i = 0; i < batch.Count; ++i) {
            if (batch.Plans[i].Memory)
                FStore.DropLoadedPlan(batch.Plans[i]); // its fill failed
            FreeVersionChain(&FStore, std::exchange(batch.Records[i], nullptr));
        }
        batch.Count = 0;
        for (PmtxRecord& buffer : batch.Buffers)
            FreeVersionChain(&FStore, std::exchange(buffer, nullptr));
        batch.Buffers.clear();
    }

    TmtxCommon& FStore;
    TmtxCustomMemTable& FTable;
    const size_t FStride;
    // Taken under FLock: FAhead, FSpare, FDone, FBusy and the Taken and Filled flags.
    std::mutex FLock;
    std::condition_variable FWake;
    std::unique_ptr<TLoadBatch> FCurrent;           // being read (the reading thread's)
    std::deque<std::unique_ptr<TLoadBatch>> FAhead; // read, in stream order
    std::vector<std::unique_ptr<TLoadBatch>> FSpare;
    bool FDone = false;
    // Counted so Abandon can wait until no helper is inside Fill.
    int FBusy = 0; // helpers copying a batch
};

} // namespace

// Batches need more than one pool thread, at least 4 MiB of stream and the compact layout.
// OnLoadRecord rules them out, since batched records reach the store without being offered to it.
bool TmtxCustomBinaryStreamFormat::BatchesPay(TmtxCustomMemTable& table) const
{
    return table.WorkPool && table.WorkPool->Threads() > 1 && FWorkSize >= kBatchedStreamSize &&
           table.Common()->CompactLayout() && !table.OnLoadRecord;
}

// The first task reads the stream; the others help copy batches.
void TmtxCustomBinaryStreamFormat::ReadRecordsInBatches(TmtxCustomMemTable& table)
{
    TTableStreamReader& reader = *FTableReader;
    TLoadBatches batches(*table.Common(), table);
    int64_t read = 0;
    std::vector<TWorkPool::TTask> tasks;
    tasks.push_back([&] {
        try {
            while (!reader.AtListEnd()) {
                if (++FProgressCounter % 100 == 0 && FWorkSize > 0)
                    table.Progress(int(double(FReader->Position()) / double(FWorkSize) * 100), mtpcLoad);
                // This limit counts records read, not records already in the store.
                if (table.LoadLimit > 0 && read >= table.LoadLimit) {
                    table.LoadedCompletely = false;
                    break;
                }
                ReadRecordVersions(table, batches.NextBuffer());
                batches.Add();
                ++read;
            }
            batches.Finish();
        } catch (...) {
            table.SetWorkRecord(nullptr);
            batches.Abandon();
            throw;
        }
    });
    const int helpers = std::min(kBatchHelpers, table.WorkPool->Threads() - 1);
    for (int i = 0; i < helpers; ++i)
        tasks.push_back([&] { batches.Help(); });
    table.WorkPool->Run(tasks);
}

// The stream is set to FReadStart plus what the reader consumed, e.g. 100 + 5000 = 5100, even if
// the reader buffered more.
void TmtxCustomBinaryStreamFormat::FinishLoad(TmtxCustomMemTable& table)
{
    TReleaseSteps steps;
    const bool failedBefore = Failed();
    // The stream is left just past what was read (a buffered reader may have read ahead), so that
    // streams saved one after another are read in turn.
    if (FReader && WorkStream())
        steps.Run([&] { WorkStream()->SetPosition(FReadStart + int64_t(FReader->Position())); });
    FTableReader.reset();
    FReader.reset();
    // The indexes are made here and built once, by the rebuild that ends every load.
    if (FIndexDefsRead && table.Active())
        steps.Run([&] { table.CreateIndexesFromDefs(); });
    FIndexDefsRead = false;
    table.SetWorkRecord(nullptr);
    // A failed reposition or index creation marks the load incomplete and failed, before the base
    // release runs.
    if (steps.Failed()) {
        table.LoadedCompletely = false;
        MarkFailed();
    }
    steps.Run([&] { TmtxCustomStreamFormat::FinishLoad(table); });
    if (!failedBefore)
        steps.Finish();
}
