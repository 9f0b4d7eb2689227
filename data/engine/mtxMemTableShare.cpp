// TmtxCustomMemTable: shared stores, version levels, copying between data sets, automatic
// persistence and the change-log handler link.
#include "mtxMemTable.h"

#include "mtxBlobStream.h"
#include "mtxStreamFormat.h"

#include "FileSystem.h"
#include "URWUtils.h"

namespace
{

// Restores a table setting when the copy ends, also after a failure.
template <typename F> class TOnExit
{
public:
    explicit TOnExit(F f) : FF(std::move(f)) {}
    ~TOnExit()
    {
        // Any exception from the restore step is swallowed: a destructor that throws while another
        // exception unwinds would end the program.
        try {
            FF();
        } catch (...) {
        }
    }
    // Copying is deleted so the restore step runs once, from a single guard.
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;

private:
    F FF;
};

} // namespace

// ---- delta handler, blob stream hooks ----

void TmtxCustomMemTable::SetDeltaHandler(TmtxCustomDeltaHandler* handler)
{
    // Reassigning the same handler returns early; without this, the unhook below would clear the
    // handler's back pointer and the link would then be rebuilt for nothing.
    if (handler == FDeltaHandler)
        return;
    // The link is kept one to one in both directions. The old handler loses its back pointer, and
    // a handler taken from another table is first unhooked there, so no table points at a handler
    // that points elsewhere.
    if (FDeltaHandler)
        FDeltaHandler->FTable = nullptr;
    FDeltaHandler = handler;
    if (handler) {
        if (handler->FTable)
            handler->FTable->FDeltaHandler = nullptr;
        handler->FTable = this;
    }
}

std::unique_ptr<TStream> TmtxCustomMemTable::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    // Only blob fields get the table's own stream. A null field, or a field of any other type,
    // gets the base data set's stream.
    if (!field || !field->IsBlob())
        return TDataSet::CreateBlobStream(field, mode);
    return std::make_unique<TmtxBlobStream>(*this, field, mode);
}

void TmtxCustomMemTable::BlobFieldChanged(TField* field)
{
    if (FWorkRecord)
        return; // a record being loaded or compared, not the view
    // Marks the table modified and raises a field-change event, so bound controls show the new
    // blob content.
    SetModified(true);
    DataEvent(deFieldChange, field);
}

void TmtxCustomMemTable::HandleBlobException()
{
    // Blob stream failures go through the table's common exception handling.
    InternalHandleException();
}

// ---- shared stores ----

void TmtxCustomMemTable::SetAttachedTo(TmtxCustomMemTable* table)
{
    if (table == FAttachedTo)
        return;
    // Attaching to itself is refused before the table is closed, so the failed call leaves it
    // open.
    if (table == this)
        throw EMemTableError(mtxSCantAttachToSelf);
    // Closed first because the store under the table's view and indexes is about to change.
    Close();
    // To leave an earlier share, the table drops its slot in the shared store and takes a fresh
    // store of its own. Its current index goes back to row order because the old order described
    // the shared rows. Passing null ends the call here, leaving the table on its own empty store.
    if (FAttachedTo) {
        FCommon->Detach(this);
        FOwnCommon = std::make_unique<TmtxCommon>(this);
        FCommon = FOwnCommon.get();
        FOwnsStore = true;
        FAttachSlot = FCommon->Attach(this);
        FCurrentIndex = FIndexes->RowOrderIndex();
        FAttachedTo = nullptr;
    }
    if (!table)
        return;
    // Chains are refused. The target must own its store, so every attached table points straight
    // at the table that owns the store.
    if (table->FAttachedTo)
        throw EMemTableError(mtxSCantAttachToAttachment);
    // Tables attached to this one get stores of their own when this store goes.
    FCommon->Detach(this);
    // Releasing the own store destroys it, and the TmtxCommon destructor then calls StoreFreed on
    // every other table still in its slots.
    FOwnCommon.reset();
    FCommon = table->Common();
    FOwnsStore = false;
    // Attach throws when every slot is taken and a table on the store is open. In that case the
    // table rebuilds a store of its own before rethrowing, so it is never left without one.
    try {
        FAttachSlot = FCommon->Attach(this);
    } catch (...) {
        FOwnCommon = std::make_unique<TmtxCommon>(this);
        FCommon = FOwnCommon.get();
        FOwnsStore = true;
        FAttachSlot = FCommon->Attach(this);
        FCurrentIndex = FIndexes->RowOrderIndex();
        throw;
    }
    FAttachedTo = table;
    FCurrentIndex = FIndexes->RowOrderIndex();

    // Field defs are copied whole. Field objects are added only for names the table does not have
    // yet, so its existing fields keep their own settings.
    FieldDefs().Assign(table->FieldDefs());
    const bool hadFields = FieldCount() > 0;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TField* source = table->Fields(i);
        if (FindField(source->FieldName()))
            continue;
        TField* field =
            AddField(source->FieldName(), source->DataType(), source->Size(), source->FieldKind());
        CopyFieldSettings(source, field);
        // This overrides the visibility copied by CopyFieldSettings. With no fields before, the
        // copied fields are visible. If the table already had fields, the new ones are added
        // hidden behind them.
        field->SetVisible(!hadFields);
    }
}

// ---- version levels ----

void TmtxCustomMemTable::BeginVersionLevel()
{
    // A closed table ignores the call. Levels need versioning in the all-since-check-point mode,
    // which keeps every version a level may return to.
    if (!Active())
        return;
    if (!FCommon->EnableVersioning || FCommon->VersioningMode != mtvmAllSinceCheckPoint)
        throw EMemTableError(mtxSTransactionNeedsVersioning);
    // The level counter lives in the shared store, so every table attached to it sees the same
    // nesting.
    ++FCommon->TransactionLevel;
}

void TmtxCustomMemTable::KeepVersionLevel()
{
    // Nothing to keep while closed or at level zero.
    if (!Active() || FCommon->TransactionLevel <= 0)
        return;
    {
        // The guard holds the store lock across the chain walk and the index rebuild. Refresh runs
        // after the lock is released.
        TmtxCommon::TGuard guard(FCommon);
        const int32_t level = FCommon->TransactionLevel;
        // Worked chain at level 2: record(2) -> A(2) -> B(2) -> C(1). `older` is A and `oldest` is
        // B, because B's predecessor is of level 1. A is freed, the record then points at B, and
        // both B and the record drop to level 1. C is untouched.
        for (int id = 0; id < FCommon->RecordCount(); ++id) {
            PmtxRecord record = FCommon->Records(id);
            if (!record)
                continue;
            // Versions made at this level below the record are states in between; the oldest of
            // them stays (it tells an outer undo that the record was inserted in its course), and
            // so does every version of an outer level, which that undo goes back to.
            PmtxRecord older = record->PreviousVersion;
            if (older && older->VersionLevel == level) {
                PmtxRecord oldest = older;
                while (oldest->PreviousVersion && oldest->PreviousVersion->VersionLevel == level)
                    oldest = oldest->PreviousVersion;
                while (older != oldest) {
                    PmtxRecord next = older->PreviousVersion;
                    // The link is cut before freeing. Otherwise FreeRecordBuffer would follow the
                    // chain of a stored version into B and C, which stay.
                    older->PreviousVersion = nullptr;
                    FCommon->FreeRecordBuffer(older, true, true);
                    older = next;
                }
                record->PreviousVersion = oldest;
                oldest->VersionLevel = level - 1;
            }
            if (record->VersionLevel == level)
                record->VersionLevel = level - 1;
        }
        --FCommon->TransactionLevel;
        // Every table on the store re-sorts, because chains and levels changed under all of them.
        FCommon->MarkAllIndexesUnordered();
        FCommon->RebuildAllIndexes();
    }
    Refresh();
}

void TmtxCustomMemTable::UndoVersionLevel()
{
    // Same preconditions as KeepVersionLevel: closed tables and level zero do nothing.
    if (!Active() || FCommon->TransactionLevel <= 0)
        return;
    {
        TmtxCommon::TGuard guard(FCommon);
        const int32_t level = FCommon->TransactionLevel;
        for (int id = 0; id < FCommon->RecordCount(); ++id) {
            PmtxRecord record = FCommon->Records(id);
            // Walks back through the versions of the current level. An unmodified record stops the
            // walk. A record inserted at this level is removed and freed together with its chain.
            // A modified record with no older version stays as it is. Otherwise the older version
            // takes the slot, and the loop tests that version too. Example: record(2, modified) ->
            // A(2, modified) -> B(1) ends with B in the slot.
            while (record && record->VersionLevel == level) {
                if (record->UpdateStatus == mtusUnmodified)
                    break;
                if (record->UpdateStatus == mtusInserted || !record->PreviousVersion) {
                    if (record->UpdateStatus == mtusInserted)
                        FCommon->RemoveRecord(record, true);
                    break;
                }
                PmtxRecord older = record->PreviousVersion;
                // Detached before ReplaceRecord frees the newer buffer, so the version taking its
                // place is not freed along with it.
                record->PreviousVersion = nullptr;
                FCommon->ReplaceRecord(record, older);
                record = older;
            }
        }
        // The deleted count and the changed flag are recounted from the surviving records, since
        // removals and replacements can alter both in ways not tracked above.
        int deleted = 0;
        bool changed = false;
        for (int id = 0; id < FCommon->RecordCount(); ++id) {
            if (PmtxRecord record = FCommon->Records(id)) {
                deleted += record->UpdateStatus == mtusDeleted;
                changed = changed || record->UpdateStatus != mtusUnmodified;
            }
        }
        FCommon->SetDeletedCount(deleted);
        FCommon->SetDataChanged(changed);
        --FCommon->TransactionLevel;
        FCommon->MarkAllIndexesUnordered();
        FCommon->RebuildAllIndexes();
    }
    Refresh();
}

// ---- field settings ----

void TmtxCustomMemTable::CopyFieldSettings(TField* source, TField* target)
{
    // A null source or target is ignored.
    if (!source || !target)
        return;
    target->SetEditMask(source->EditMask());
    target->SetDisplayWidth(source->DisplayWidth());
    target->SetDisplayLabel(source->DisplayLabel());
    target->SetRequired(source->Required());
    target->SetReadOnly(source->ReadOnly());
    target->SetVisible(source->Visible());
    // Runs after the copied settings are applied, so the handler sees them and can override any of
    // them.
    if (OnSetupFieldProperties)
        OnSetupFieldProperties(this, target);
}

// Matches by name over the target's fields. Source fields without a namesake are ignored, and
// target fields without one keep their settings.
void TmtxCustomMemTable::CopyFieldsSettings(TDataSet* source, TDataSet* target)
{
    if (!source || !target)
        return;
    for (int i = 0; i < target->FieldCount(); ++i) {
        TField* field = target->Fields(i);
        if (TField* from = source->FindField(field->FieldName()))
            CopyFieldSettings(from, field);
    }
}

// ---- copying records ----

int TmtxCustomMemTable::CopyRecords(TDataSet* source, TDataSet* target, int limit)
{
    struct TPair {
        TField* Target;
        TField* Source;
    };
    std::vector<TPair> map;
    for (int i = 0; i < target->FieldCount(); ++i) {
        TField* to = target->Fields(i);
        TField* from = source->FindField(to->FieldName());
        // Skips target fields that have no source namesake, lookup fields, and types the store
        // cannot hold.
        if (!from || to->FieldKind() == fkLookup || !mtxFieldTypeSupported(to->DataType()))
            continue;
        // Auto-increment values are copied only into an empty target. When the target already
        // holds rows, these fields are left out of the copy.
        if (to->DataType() == ftAutoInc && !target->IsEmpty())
            continue;
        map.push_back({to, from});
    }
    const bool sourceIsThis = source == this;
    const bool targetIsThis = target == this;
    int total = 0;
    // With an OnProgress handler and a known row count, progress is reported every 100 records;
    // for example, record 250 of 1000 reports 25. Without a handler, or with a count of zero or
    // less, a single 50 is reported up front. A final 100 is reported in every case.
    if (OnProgress) {
        total = source->RecordCount();
        if (total <= 0)
            Progress(50, mtpcCopy);
    } else {
        Progress(50, mtpcCopy);
    }
    int copied = 0;
    // Set false only when the limit stops the copy before the source ends. A limit of zero or less
    // means no limit. Example: limit 500 on an 800-row source copies 500 rows and leaves the flag
    // false.
    LoadedCompletely = true;
    while (!source->Eof()) {
        if (limit > 0 && copied >= limit) {
            LoadedCompletely = false;
            break;
        }
        if (copied % 100 == 0 && total > 0)
            Progress(int(double(copied) / double(total) * 100), mtpcCopy);
        // The save hooks run only when this table is the source. A row refused by OnSaveRecord is
        // skipped and counts neither toward `copied` nor toward the limit.
        if (sourceIsThis && OnSaveRecord && !OnSaveRecord(this)) {
            source->Next();
            continue;
        }
        target->Append();
        for (const auto& [to, from] : map) {
            if (sourceIsThis && OnSaveField)
                OnSaveField(this, from->Index(), from);
            // A null source value clears the target. Same-type blobs copy their bytes and other
            // same-type values copy their variant. Differing types go through text conversion.
            if (from->IsNull())
                to->Clear();
            else if (from->DataType() == to->DataType() && from->IsBlob())
                to->SetBlobBytes(from->BlobBytes());
            else if (from->DataType() == to->DataType())
                to->SetAsVariant(from->AsVariant());
            else
                to->SetAsString(from->AsString());
            // The load hooks run only when this table is the target.
            if (targetIsThis && OnLoadField)
                OnLoadField(this, to->Index(), to);
        }
        // A row refused by OnLoadRecord is cancelled but still counted in `copied`, unlike a row
        // refused by OnSaveRecord.
        if (!targetIsThis || !OnLoadRecord || OnLoadRecord(this))
            target->Post();
        else
            target->Cancel();
        ++copied;
        source->Next();
    }
    Progress(100, mtpcCopy);
    return copied;
}

void TmtxCustomMemTable::CopyStructure(TDataSet* source, unsigned options)
{
    // Every table sharing the store is closed, and then this one, because the store's field layout
    // is about to change.
    FCommon->CloseTablesExcept(nullptr);
    Close();
    TFieldDefs defs;
    // A closed source with no field defs is described from its field objects. Only data fields
    // count here; lookup and calculated fields are handled below.
    if (!source->Active() && source->FieldDefs().Count() == 0) {
        for (int i = 0; i < source->FieldCount(); ++i) {
            TField* f = source->Fields(i);
            if (f->FieldKind() == fkData)
                defs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        }
    } else {
        defs.Assign(source->FieldDefs());
    }
    // The limit is checked against all defs, before unsupported ones are dropped.
    if (defs.Count() > MTX_MAX_FIELDS)
        throw Exception(mtxSTooManyFieldDefs);
    FieldDefs().Clear();
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& d = defs.Items(i);
        if (!mtxFieldTypeSupported(d.DataType))
            continue;
        // With mtcpoOnlyWithFields, defs that have no field object in the source are dropped.
        if ((options & mtcpoOnlyWithFields) && !source->FindField(d.Name))
            continue;
        FieldDefs().Add(d.Name, d.DataType, d.Size, d.Required);
    }
    DestroyFields();
    // Field objects are created from the defs only if the source has field objects; otherwise only
    // the defs are set.
    if (source->FieldCount() > 0) {
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            const TFieldDef& d = FieldDefs().Items(i);
            AddField(d.Name, d.DataType, d.Size, fkData);
        }
    }
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField* f = source->Fields(i);
        // Lookup and calculated fields are copied only when their option bit is set. Apart from
        // the display label, their settings come over only through mtcpoProperties.
        const bool lookup = f->FieldKind() == fkLookup && (options & mtcpoLookup);
        const bool calc = f->FieldKind() == fkCalculated && (options & mtcpoCalculated);
        if (!lookup && !calc)
            continue;
        TField* field = AddField(f->FieldName(), f->DataType(), f->Size(), f->FieldKind());
        field->SetDisplayLabel(f->DisplayLabel());
    }
    if (options & mtcpoProperties)
        CopyFieldsSettings(source, this);
    // Called after the fields are rebuilt, so the auto-increment field is looked up among the new
    // field objects.
    FindAutoIncField();
}

void TmtxCustomMemTable::CopyFromDataSet(TDataSet* source, unsigned options)
{
    // A null source or the table itself is ignored.
    if (!source || source == this)
        return;
    // Append cannot be combined with a structure or property copy. That mix throws before any
    // state is changed.
    if ((options & mtcpoAppend) && (options & (mtcpoStructure | mtcpoProperties)))
        throw EMemTableError(FmtMessage(mtxSIndexDoesNotExist, {IndexName()}));
    SetOperationState(mtxOpLoading);
    if (OnLoad)
        OnLoad(this, mtxStorageDataSet, nullptr);
    // A structure copy closes the table, which is rebuilt below. Without append, an open table is
    // emptied. With append, its rows stay.
    if (options & mtcpoStructure)
        Close();
    else if (!(options & mtcpoAppend) && Active())
        EmptyTable();

    // State is captured before anything changes, so the guard can restore it whether the copy
    // finishes or throws. It restores the read-only bypass, index upkeep, master link, filter and
    // control updates, and closes the source if this call opened it.
    const bool sourceWasActive = source->Active();
    const bool wasFiltered = Filtered();
    TDataSource* master = MasterSource();
    const bool wasEnableIndexes = EnableIndexes;
    // Index upkeep is off for the bulk load, and the indexes are rebuilt once at the end.
    EnableIndexes = false;
    SetIgnoreReadOnly(true);
    DisableControls();
    source->DisableControls();
    TOnExit restore([&] {
        SetIgnoreReadOnly(false);
        EnableIndexes = wasEnableIndexes;
        if (MasterSource() != master)
            SetMasterSource(master);
        if (Filtered() != wasFiltered)
            TDataSet::SetFiltered(wasFiltered);
        source->EnableControls();
        EnableControls();
        if (!sourceWasActive && source->Active())
            source->Close();
        SetOperationState(mtxOpNone);
    });

    if (!source->Active())
        source->Open();
    // A source that cannot give a bookmark is still copied; its position is just not restored.
    TBookmark mark;
    try {
        mark = source->GetBookmark();
    } catch (const Exception&) {
    }
    // This table's filter and master link are switched off for the load; the guard switches both
    // back on.
    TDataSet::SetFiltered(false);
    if (master)
        SetMasterSource(nullptr);
    try {
        // Settles any edit state on the source; a failure there does not stop the copy.
        source->CheckBrowseMode();
    } catch (const Exception&) {
    }
    if (options & mtcpoStructure)
        CopyStructure(source, options);
    if (!Active())
        Open();
    if ((options & mtcpoProperties) && !(options & mtcpoAppend))
        CopyFieldsSettings(source, this);
    // The copy always starts at the first source row.
    if (!source->Bof())
        source->First();
    // LoadedCount is the number of rows CopyRecords counted, capped by LoadLimit.
    LoadedCount = CopyRecords(source, this, LoadLimit);
    First();
    // Index upkeep is switched back on before the guard runs, so that the indexes can be rebuilt
    // from their definitions right here.
    EnableIndexes = wasEnableIndexes;
    FCommon->MarkAllIndexesUnordered();
    FCommon->UpdateIndexesFromDefs();
    try {
        // The source's position is restored only if a bookmark was taken and is still valid;
        // failures are ignored.
        if (!mark.empty() && source->BookmarkValid(mark))
            source->GotoBookmark(mark);
    } catch (const Exception&) {
    }
}

void TmtxCustomMemTable::CopyToDataSet(TDataSet* target)
{
    if (!target || target == this)
        return;
    // The operation state and the OnSave call come before the guard. The guard re-enables
    // controls, closes the target if this call opened it, and clears the state.
    SetOperationState(mtxOpSaving);
    if (OnSave)
        OnSave(this, mtxStorageDataSet, nullptr);
    const bool targetWasActive = target->Active();
    TOnExit restore([&] {
        EnableControls();
        if (!targetWasActive && target->Active())
            target->Close();
        SetOperationState(mtxOpNone);
    });
    DisableControls();
    if (!target->Active())
        target->Open();
    // Both sets are put in browse mode and this table is rewound, so every record is saved, up to
    // SaveLimit.
    target->CheckBrowseMode();
    if (!Active())
        Open();
    CheckBrowseMode();
    First();
    SavedCount = CopyRecords(this, target, SaveLimit);
    target->First();
}

void TmtxCustomMemTable::MergeIntoDataSet(TDataSet* target, const std::string& keyFieldNames,
                                          unsigned options)
{
    // Any pending edit on this table is settled first. A null target, or the table itself, then
    // returns without changing the operation state.
    CheckBrowseMode();
    if (!target || target == this)
        return;
    if (OnSave)
        OnSave(this, mtxStorageDataSet, nullptr);
    const bool targetWasActive = target->Active();
    TOnExit restore([&] {
        EnableControls();
        if (!targetWasActive && target->Active())
            target->Close();
        SetOperationState(mtxOpNone);
    });
    DisableControls();
    if (!target->Active())
        target->Open();
    target->CheckBrowseMode();
    if (!Active())
        Open();
    SetOperationState(mtxOpUpdating);
    TmtxFieldList keys;
    // The key names resolve to fields of this table and are also passed to the target's Locate, so
    // each name must exist in both sets.
    BuildFieldList(keys, keyFieldNames);
    const int total = RecordCount();
    int n = 0;
    First();
    while (!Eof()) {
        // Progress counts skipped rows too, since `n` grows before the OnSaveRecord check.
        if (n % 100 == 0 && total > 0)
            Progress(int(double(n) / double(total) * 100), mtpcUpdate);
        ++n;
        if (OnSaveRecord && !OnSaveRecord(this)) {
            Next();
            continue;
        }
        // One key passes its plain value. Several keys pass an array variant in the order of
        // keyFieldNames; for example, "Id;Code" gives [Id value, Code value].
        TVariant values;
        if (keys.Count() == 1) {
            values = keys.Fields(0)->AsVariant();
        } else {
            std::vector<TVariant> items;
            for (int i = 0; i < keys.Count(); ++i)
                items.push_back(keys.Fields(i)->AsVariant());
            values = TVariant(items);
        }
        // mtmoUpdate edits rows found in the target, and mtmoAppend adds rows it lacks. A row that
        // neither option covers is left alone; with update only, for example, rows missing from
        // the target are skipped.
        const bool found = target->Locate(keyFieldNames, values, 0);
        bool write = false;
        if (found && (options & mtmoUpdate)) {
            target->Edit();
            write = true;
        } else if (!found && (options & mtmoAppend)) {
            target->Append();
            write = true;
        }
        if (write) {
            // Unlike CopyRecords, every name-matched field is written as text, key fields
            // included, and auto-increment and lookup fields are not skipped.
            for (int i = 0; i < target->FieldCount(); ++i) {
                TField* to = target->Fields(i);
                TField* from = FindField(to->FieldName());
                if (!from)
                    continue;
                if (OnSaveField)
                    OnSaveField(this, from->Index(), from);
                if (from->IsNull())
                    to->Clear();
                else
                    to->SetAsString(from->AsString());
            }
            if (!OnLoadRecord || OnLoadRecord(this))
                target->Post();
            else
                target->Cancel();
        }
        Next();
    }
    Progress(100, mtpcUpdate);
}

// ---- persistence ----

void TmtxCustomMemTable::LoadPersistentFile()
{
    // Returns quietly when persistence is off, no file is named, or the file does not exist yet.
    if (!Persistent || PersistentFile.empty())
        return;
    if (!FileSystem().IsFile(PersistentFile))
        return;
    LoadFromFileViaFormat(PersistentFile, PersistentFormat);
    // Cleared so that the next SavePersistentFile writes again.
    FPersistentSaved = false;
    First();
}

void TmtxCustomMemTable::SavePersistentFile()
{
    // FPersistentSaved turns repeat saves into no-ops until a load clears it. A save also needs a
    // format and an open table.
    if (FPersistentSaved || !Persistent || PersistentFile.empty() || !PersistentFormat || !Active())
        return;
    TFileSystem& files = FileSystem();
    // The data goes first to a file of the same name with the extension ".$$$". If writing fails,
    // the persistent file is left untouched.
    const std::string temporary = TPathFileExt::ChangeFileExt(PersistentFile, ".$$$");
    SaveToFileViaFormat(temporary, PersistentFormat);
    auto move = [&](const std::string& from, const std::string& to) {
        if (!files.Rename(from, to))
            throw EMemTableError(FmtMessage(mtxSCannotRenameFile, {from, to}));
    };
    // With a backup, the previous file replaces any older backup. Without one, it is deleted. A
    // failed rename throws, and FPersistentSaved stays false.
    if (PersistentBackup) {
        const std::string backup = TPathFileExt::ChangeFileExt(PersistentFile, PersistentBackupExt);
        files.Delete(backup); // there may be none yet
        if (files.IsFile(PersistentFile))
            move(PersistentFile, backup);
    } else {
        files.Delete(PersistentFile);
    }
    move(temporary, PersistentFile);
    FPersistentSaved = true;
}
