/*
 * Loads a blob field's value from the table's work record into the stream, passing it through the
 * table's decompress handler when one is set. When the stream is freed after a change, it writes
 * the value back through the compress handler. FModified links the constructor, Write and the
 * destructor: opening in write mode or writing in a writing mode sets it. WalkChangeLog visits
 * each record id that has a record, works out its status against its oldest version, and calls one
 * of four virtual reports with Record and OldestVersion set.
 */
#include "mtxBlobStream.h"

#include "mtxMemTable.h"

TmtxBlobStream::TmtxBlobStream(TmtxCustomMemTable& table, TField* field, TBlobStreamMode mode)
    : FTable(table), FField(field), FFieldNo(field->FieldNo()), FMode(mode)
{
    TmtxCommon* store = table.Common();
    TmtxCommon::TGuard guard(store);
    if (mode != bmRead) {
        if (field->ReadOnly() && !table.IgnoreReadOnly())
            throw EMemTableError(FmtMessage(mtxSFieldReadOnly, {field->DisplayName()}));
        if (table.State() != dsEdit && table.State() != dsInsert)
            throw EMemTableError(mtxSNotInEditMode);
    }
    FBuffer = table.WorkRecordBuffer();
    // With no work buffer, or a field kept inside the record, the stream stays empty.
    if (!FBuffer || !store->IsOutside(FFieldNo))
        return;
    if (mode == bmWrite) {
        store->FreeOwnOutsideValue(FBuffer, FFieldNo);
        FModified = true; // the value is whatever is written, nothing when nothing is
        return;
    }
    // The work buffer's own value wins. Otherwise, when the null byte is non-zero, the stored
    // record's value is read.
    PmtxOutsideValue value = store->OwnOutsideValue(FBuffer, FFieldNo);
    if (!value) {
        const uint8_t* nullFlag = store->FieldAddress(FBuffer, FFieldNo);
        if (nullFlag && nullFlag[0] != 0)
            value = store->OutsideValueOf(FBuffer, FFieldNo);
    }
    if (!value)
        return;
    const auto* bytes = mtxOutsideBytes(value);
    const int32_t length = mtxOutsideLength(value);
    if (table.OnDecompressBlobStream) {
        TMemoryStream compressed(std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
        table.OnDecompressBlobStream(&table, compressed, *this);
    } else {
        // The base Write loads the value without setting FModified, so opening to read alone never
        // writes back.
        TMemoryStream::Write(bytes, length);
    }
    // Rewinds so reading starts at the value's first byte.
    SetPosition(0);
}

TmtxBlobStream::~TmtxBlobStream()
{
    if (!FModified)
        return;
    try {
        WriteBack();
    } catch (...) {
        FTable.HandleBlobException();
    }
}

int64_t TmtxBlobStream::Write(const void* buffer, int64_t count)
{
    const int64_t written = TMemoryStream::Write(buffer, count);
    // In read mode the bytes stay in the stream only and are never written back.
    if (FMode != bmRead)
        FModified = true;
    return written;
}

void TmtxBlobStream::WriteBack()
{
    TmtxCommon* store = FTable.Common();
    if (!FBuffer || !store->IsOutside(FFieldNo))
        return;
    TmtxCommon::TGuard guard(store);
    store->FreeOwnOutsideValue(FBuffer, FFieldNo);
    PmtxOutsideValue value = nullptr;
    if (FTable.OnCompressBlobStream) {
        TMemoryStream compressed;
        FTable.OnCompressBlobStream(&FTable, *this, compressed);
        // An empty compressed result, like an empty stream, leaves the field without a value.
        if (compressed.Size() > 0)
            value = mtxNewOutsideValue(compressed.Bytes().data(), int32_t(compressed.Size()));
    } else if (Size() > 0) {
        value = mtxNewOutsideValue(Bytes().data(), int32_t(Size()));
    }
    store->SetOwnOutsideValue(FBuffer, FFieldNo, value); // null flag 2, or 0 without a value
    FTable.BlobFieldChanged(FField);
}

// --- TmtxCustomDeltaHandler ---------------------------------------------------------

TmtxCustomDeltaHandler::~TmtxCustomDeltaHandler()
{
    if (FTable)
        FTable->SetDeltaHandler(nullptr);
}

void TmtxCustomDeltaHandler::WalkChangeLog()
{
    if (!FTable)
        throw EMemTableError(mtxSDeltaHandlerNotAssigned);
    TmtxCommon* store = FTable->Common();
    TmtxCommon::TGuard guard(store);
    for (int id = 0; id < store->RecordCount(); ++id) {
        PmtxRecord record = store->Records(id);
        if (!record)
            continue;
        PmtxRecord oldest = record;
        while (oldest->PreviousVersion)
            oldest = oldest->PreviousVersion;
        int status = record->UpdateStatus;
        // A chain that began with an insert is reported as inserted whatever edits followed, or as
        // unmodified if it was later deleted.
        if (oldest->UpdateStatus == mtusInserted)
            status = status == mtusDeleted ? mtusUnmodified : mtusInserted;
        FRecord = record;
        FOldest = oldest;
        switch (status) {
        case mtusInserted:
            InsertedRecord();
            break;
        case mtusDeleted:
            DeletedRecord();
            break;
        case mtusModified:
            ModifiedRecord();
            break;
        default:
            UnmodifiedRecord();
            break;
        }
    }
    // Cleared so Record and OldestVersion return null outside a walk.
    FRecord = FOldest = nullptr;
}
