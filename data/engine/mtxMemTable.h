#pragma once
// TmtxMemTable: the program's in-memory table, a TDataSet whose records live in a
// record store (TmtxCommon) and are shown in the order of the current index.
//
// What other units build on:
// - Definitions: FieldDefs() (at most MTX_MAX_FIELDS) and IndexDefs(); CreateTable,
//   Open, Close (closing the owner of a store discards its records), EmptyTable.
// - Keys: IndexName / IndexFieldNames, FindKey, SetRange / CancelRange, Locate,
//   Lookup, filters through OnFilterRecord, master links (MasterSource,
//   MasterFields, DetailFields). AddIndex / DeleteIndex.
// - Stream formats derive from TmtxCustomStreamFormat (mtxStreamFormat.h), which
//   SaveToStream / LoadFromStream and the file variants drive. While a
//   format reads records it sets Loading, switches EnableIndexes off, fills
//   records through SetWorkRecord + the fields (or straight in the record,
//   mtxStreamDirect.cpp), appends them with Common()->AppendLoadedRecord,
//   makes the indexes from the definitions read (CreateIndexesFromDefs) and
//   builds each of them once at the end (MarkAllIndexesUnordered +
//   RebuildAllIndexes; in parallel on WorkPool when it is set).
// - Blob streams (CreateBlobStream, TmtxBlobStream in mtxBlobStream.h) work on
//   WorkRecordBuffer() and the store's outside slots.
// - Shared stores: Common(), AttachSlot(), AttachedTo; version levels, copying to and
//   from other data sets, automatic persistence and the change-log handler are in
//   mtxMemTableShare.cpp.
// - The store and the indexes below reach the table only as TmtxStoreListener and
//   TmtxIndexListener; its value events (OnSetupField, OnCompressField,
//   OnDecompressField, OnCompareFields) are its TmtxValueEvents.
//
// Threads: every record read, write, post, delete, search and walk takes the store
// lock; the cursor itself belongs to the thread that uses the table.

#include "mtxMemTableIndex.h"
#include "mtxMemTableStore.h"
#include "mtxStreamFormat.h"

#include "DataSet.h"
#include "Streams.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Storage kinds passed to OnSave and OnLoad.
constexpr int mtxStorageDataSet = 0, mtxStorageStream = 1, mtxStorageFile = 3;

// Operation states of a table (set while a long operation runs).
constexpr int mtxOpNone = 0, mtxOpLoading = 1, mtxOpSaving = 2, mtxOpEmptying = 3, mtxOpSearching = 6,
              mtxOpUpdating = 7, mtxOpSorting = 8;

inline constexpr const char* mtxVersion = "3.00";

class TmtxCustomMemTable;

// Copy options of CopyFromDataSet (a bit set).
constexpr unsigned mtcpoStructure = 1, mtcpoOnlyWithFields = 2, mtcpoProperties = 4, mtcpoLookup = 8,
                   mtcpoCalculated = 16, mtcpoAppend = 32, mtcpoKeepPosition = 64;
// Options of MergeIntoDataSet (a bit set).
constexpr unsigned mtmoUpdate = 1, mtmoAppend = 2;

inline constexpr const char* mtxSCantAttachToSelf = "Cant attach memorytable to it self.";
inline constexpr const char* mtxSCantAttachToAttachment =
    "Cant attach to another table which itself is an attachment.";
inline constexpr const char* mtxSTransactionNeedsVersioning =
    "Transactioning requires multiversion versioning.";
inline constexpr const char* mtxSIndexDoesNotExist = "Index %s does not exist";
inline constexpr const char* mtxSCannotOpenFile = "Cannot open file \"%s\"";
inline constexpr const char* mtxSCannotCreateFile = "Cannot create file \"%s\"";
inline constexpr const char* mtxSCannotRenameFile = "Cannot rename file \"%s\" to \"%s\"";
inline constexpr const char* mtxSCalcFieldsTooLarge =
    "Calculated fields need %s bytes, the records of the owner table hold %s.";

class TmtxCustomDeltaHandler;
class TWorkPool;

class TmtxCustomMemTable : public TDataSet,
                           public TmtxValueEvents,
                           public TmtxStoreListener,
                           public TmtxIndexListener
{
public:
    TmtxCustomMemTable();
    ~TmtxCustomMemTable() override;

    // ---- store, indexes, definitions ----
    TmtxCommon* Common() const { return FCommon; }
    bool OwnsStore() const { return FOwnsStore; }
    int AttachSlot() const { return FAttachSlot; }
    void SetAttachSlot(int slot) { FAttachSlot = slot; }
    TmtxIndexes* Indexes() const { return FIndexes.get(); }
    TIndexDefs& IndexDefs() { return FIndexDefs; }
    TmtxIndex* CurrentIndex() const { return FCurrentIndex; }
    const TmtxFieldList& KeyFieldList() const { return FKeyFieldList; }
    int CurrentPosition() const { return FCurrentPos; }
    void SetCurrentPosition(int value) { FCurrentPos = value; }
    int RepositionTarget() const { return FRepositionTarget; }
    void SetRepositionTarget(int value) { FRepositionTarget = value; }

    // Builds a field list from "Name;Name:CD;..." on this table's fields. Raises the
    // field-not-found error and mtxSCantIndexOnField.
    void BuildFieldList(TmtxFieldList& list, const std::string& fieldNames);
    // Adds option to the fields of list named in fieldNames and removes it from the others.
    void ApplyFieldListOption(TmtxFieldList& list, const std::string& fieldNames,
                              TmtxMemTableCompareOptions option);

    // ---- engine operations ----
    // Raises Exception(mtxSTooManyFieldDefs) for more than MTX_MAX_FIELDS definitions.
    void CreateTable();
    void EmptyTable();
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options);
    void DeleteIndex(const std::string& name);
    // Brings the indexes in step with IndexDefs (removes, adds, rebuilds).
    void SyncIndexesWithDefs();
    // Replaces the indexes by one per index definition, in definition order, without
    // building them (a table with records gets them unordered, for one rebuild later).
    void CreateIndexesFromDefs();
    void LockStore() { FCommon->Lock(); }
    void UnlockStore() { FCommon->Unlock(); }
    // Files are read and written whole through the installed file system (FileSystem.h).
    void SaveToFile(const std::string& fileName) { SaveToFileViaFormat(fileName, DefaultFormat); }
    void SaveToFileViaFormat(const std::string& fileName, TmtxCustomStreamFormat* format);
    void SaveToStream(TStream& stream) { SaveToStreamViaFormat(stream, DefaultFormat); }
    void SaveToStreamViaFormat(TStream& stream, TmtxCustomStreamFormat* format);
    void LoadFromFile(const std::string& fileName) { LoadFromFileViaFormat(fileName, DefaultFormat); }
    void LoadFromFileViaFormat(const std::string& fileName, TmtxCustomStreamFormat* format);
    void LoadFromStream(TStream& stream) { LoadFromStreamViaFormat(stream, DefaultFormat); }
    void LoadFromStreamViaFormat(TStream& stream, TmtxCustomStreamFormat* format);
    // Reports progress to OnProgress when the code is in ProgressFlags.
    void Progress(int percent, TmtxProgressCode code)
    {
        if (OnProgress && (ProgressFlags & mtxProgressBit(code)))
            OnProgress(this, percent, code);
    }

    // ---- keys, ranges, filters, master links ----
    const std::string& IndexName() const { return FIndexName; }
    void SetIndexName(const std::string& name);
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& names);
    bool FindKey(const std::vector<TVariant>& values);
    void SetRange(const std::vector<TVariant>& startValues, const std::vector<TVariant>& endValues);
    void CancelRange();
    bool RangeActive() const { return FRangeActive; }
    bool Locate(const std::string& keyFields, const TVariant& keyValues, TLocateOptions options) override;
    TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                    const std::string& resultFields) override;
    TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
    // Raises SCircularDataLink for a source through which this table is itself linked.
    void SetMasterSource(TDataSource* source);
    std::string MasterFields() const { return FMasterLink.FieldNames(); }
    void SetMasterFields(const std::string& names);
    const std::string& DetailFields() const { return FDetailFields; }
    void SetDetailFields(const std::string& names);
    bool MasterLinkEnabled() const { return FMasterLinkEnabled; }
    void SetMasterLinkEnabled(bool value) { FMasterLinkEnabled = value; }
    bool MasterLinkActive() const;
    TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }
    void SetFiltered(bool value) override;
    void SetFilterText(const std::string& text) override;

    // Visibility of a stored record in this table (deleted versions, range, master
    // link, OnFilterRecord when filtered or forced).
    bool HidesRecords() const;
    bool IsRecordVisible(PmtxRecord record, bool forced = false);

    // ---- record access for engine units ----
    // The record buffer that field reads and writes address now.
    PmtxRecord WorkRecordBuffer();
    // While set, field access addresses this record instead of the one the state chooses.
    void SetWorkRecord(PmtxRecord record) { FWorkRecord = record; }
    PmtxRecord WorkRecord() const { return FWorkRecord; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }
    bool IgnoreReadOnly() const { return FIgnoreReadOnly; }
    void SetIgnoreReadOnly(bool value) { FIgnoreReadOnly = value; }
    int OperationState() const { return FOperationState; }
    void SetOperationState(int value) { FOperationState = value; }
    TField* AutoIncField() const { return FAutoIncField; }
    // Recomputes the calculated fields of a stored record (RecalcOnIndex, Lookup).
    void RecalcRecord(PmtxRecord record);
    // Clears the view and sets the cursor before the first record (used when the store is emptied).
    void ClearView();
    // The store this table was attached to is being freed: the table gets a store of its own.
    void StoreFreed() override;
    bool CursorOpen() const { return FCursorOpen; }
    // Temporary states for engine units (the stream format reads records in the insert state).
    using TDataSet::RestoreState;
    using TDataSet::SetTempState;

    // ---- shared stores, version levels, copying, persistence (mtxMemTableShare.cpp) ----
    TmtxCustomMemTable* AttachedTo() const { return FAttachedTo; }
    // Closes the table and shares the store of table (none: a store of its own again).
    // Raises mtxSCantAttachToSelf, mtxSCantAttachToAttachment, mtxSTableMustBeClosed.
    void SetAttachedTo(TmtxCustomMemTable* table);
    // Raises mtxSTransactionNeedsVersioning unless versioning keeps every version.
    void BeginVersionLevel();
    void KeepVersionLevel();
    void UndoVersionLevel();
    int32_t TransactionLevel() const { return FCommon->TransactionLevel; }
    // options: mtcpo* bits.
    void CopyFromDataSet(TDataSet* source, unsigned options);
    void CopyToDataSet(TDataSet* target);
    // options: mtmo* bits.
    void MergeIntoDataSet(TDataSet* target, const std::string& keyFieldNames, unsigned options);
    void CopyFieldSettings(TField* source, TField* target);
    // CopyFieldSettings for every field of target that source has by name.
    void CopyFieldsSettings(TDataSet* source, TDataSet* target);
    TmtxCustomDeltaHandler* DeltaHandler() const { return FDeltaHandler; }
    // The previous handler forgets the table; the new one leaves its previous table.
    void SetDeltaHandler(TmtxCustomDeltaHandler* handler);

    // ---- published properties ----
    bool AttachedAutoRefresh = true;
    int AttachMaxCount() const { return FCommon->AttachMaxCount(); }
    void SetAttachMaxCount(int value) { FCommon->SetAttachMaxCount(value); }
    int32_t AutoIncMinValue() const { return FCommon->AutoIncMinValue(); }
    void SetAutoIncMinValue(int32_t value) { FCommon->SetAutoIncMinValue(value); }
    bool EnableIndexes = true;
    bool AutoReposition = false;
    bool RecalcOnIndex = false;
    bool RecalcOnFetch = true;
    std::string SortFields;
    TmtxMemTableCompareOptions SortOptions = 0;
    bool ReadOnly = false;
    // Stored records in the compact layout (mtxMemTableStore.h), from the next open of the owner
    // table on: texts take the bytes they hold instead of their fields' widths.
    bool CompactStorage = false;
    // While set (not owned), index rebuilds run their sorts on the pool's threads (see
    // TmtxIndexes::RebuildAll); the owner keeps the pool alive while it is set.
    TWorkPool* WorkPool = nullptr;
    TmtxPerformance Performance() const { return FCommon->Performance; }
    void SetPerformance(TmtxPerformance value) { FCommon->Performance = value; }
    bool Standalone() const { return FCommon->Standalone(); }
    // Only while closed (mtxSTableMustBeClosed) and not attached (mtxSTableIsAttached).
    void SetStandalone(bool value);
    std::string PersistentFile;
    bool StoreDataOnForm = false;
    bool Persistent = false;
    bool PersistentBackup = false;
    std::string PersistentBackupExt;
    TmtxProgressCodes ProgressFlags =
        mtxProgressBit(mtpcLoad) | mtxProgressBit(mtpcSave) | mtxProgressBit(mtpcCopy);
    int LoadLimit = -1;
    int SaveLimit = -1;
    bool LoadedCompletely = false;
    // Text values of the last load that were longer than their fields and were cut to fit.
    int LoadedCutTexts = 0;
    bool SavedCompletely = false;
    int LoadedCount = -1;
    int SavedCount = -1;
    bool EnableVersioning() const { return FCommon->EnableVersioning; }
    void SetEnableVersioning(bool value) { FCommon->EnableVersioning = value; }
    TmtxVersioningMode VersioningMode() const { return FCommon->VersioningMode; }
    void SetVersioningMode(TmtxVersioningMode value) { FCommon->VersioningMode = value; }
    std::string Version() const { return mtxVersion; }
    int32_t LocaleID() const { return FCommon->LocaleID(); }
    void SetLocaleID(int32_t value) { FCommon->SetLocaleID(value); }
    TmtxCustomStreamFormat* DefaultFormat = nullptr;
    TmtxCustomStreamFormat* CommaTextFormat = nullptr;
    TmtxCustomStreamFormat* PersistentFormat = nullptr;
    TmtxCustomStreamFormat* FormFormat = nullptr;

    // ---- published events ----
    std::function<void(TDataSet*, int percent, TmtxProgressCode code)> OnProgress;
    // Whether the record at hand is taken (loaded or copied in, saved or copied out).
    std::function<bool(TDataSet*)> OnLoadRecord, OnSaveRecord;
    std::function<void(TDataSet*, int fieldNo, TField*)> OnLoadField, OnSaveField;
    std::function<void(TDataSet*, TStream&source, TStream&target)> OnCompressBlobStream,
        OnDecompressBlobStream;
    // OnSetupField, OnCompressField, OnDecompressField and OnCompareFields: TmtxValueEvents.
    std::function<void(TDataSet*, TField*)> OnSetupFieldProperties;
    std::function<void(TDataSet*, int storageKind, TStream*)> OnSave, OnLoad;
    // Whether the record at hand enters the index.
    std::function<bool(TDataSet*, TmtxIndex*)> OnFilterIndex;

    // ---- framework operations ----
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool GetIsIndexField(const TField* field) const override;
    // Makes a blob field of the active buffer null (see CloseBlob of the framework).
    void CloseBlob(TField* field);
    // Blob streams report a written value and their failures through these.
    void BlobFieldChanged(TField* field);
    void HandleBlobException();

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    int GetRecordSize() override { return FCommon->RecordBufferSize(); }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override { FCurrentPos = -1; }
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNo(int value) override;
    bool GetCanModify() override { return !ReadOnly; }
    bool IsSequenced() override { return !Filtered(); }
    bool FindRecord(bool restart, bool goForward) override;
    void ClearCalcFields(TRecordBuffer buffer) override;

    void DoOnNewRecord() override;
    void DoBeforeInsert() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;
    void DoBeforeClose() override;
    void DoAfterOpen() override;

private:
    friend class TmtxCustomStreamFormat;
    friend class TmtxCustomBinaryStreamFormat;

    // ---- TmtxStoreListener and TmtxIndexListener ----
    TDataSet& ListenerDataSet() override { return *this; }
    const TmtxValueEvents& ValueEvents() const override { return *this; }
    bool ListenerActive() const override { return Active(); }
    void StoreCloseTable() override;
    void StoreRefreshTable() override;
    void StoreRebuildIndexes() override;
    void StoreMarkIndexesUnordered() override;
    void StoreSyncIndexes() override;
    void StoreRecordChanged(TmtxRecordChange op, PmtxRecord stored, PmtxRecord buffer, int position) override;
    TmtxCommon* IndexStore() const override { return FCommon; }
    void BuildIndexFieldList(TmtxFieldList& list, const std::string& fieldNames) override
    {
        BuildFieldList(list, fieldNames);
    }
    void IndexProgress(int percent, TmtxProgressCode code) override { Progress(percent, code); }
    bool IndexTableOpen() const override { return FCursorOpen; }
    bool IndexesEnabled() const override { return EnableIndexes; }
    bool IndexHidesRecords() const override { return HidesRecords(); }
    bool IndexRecordVisible(PmtxRecord record) override { return IsRecordVisible(record); }
    void PrepareRecordForSearch(PmtxRecord record) override;
    bool AcceptIntoIndex(TmtxIndex* index, PmtxRecord record) override;
    TWorkPool* IndexWorkPool() const override { return WorkPool; }
    bool IndexFilterSet() const override { return bool(OnFilterIndex); }
    bool IsCurrentIndex(const TmtxIndex* index) const override { return FCurrentIndex == index; }
    void IndexRebuilt(TmtxIndex* index) override;
    void RepositionTo(int position) override { FRepositionTarget = position; }
    void IndexRemoved(TmtxIndex* index, TmtxIndex* rowOrder) override;
    // The table behind a listener of the store (every listener of this engine is a table).
    static TmtxCustomMemTable* TableOf(TmtxStoreListener* listener);

    int CopyRecords(TDataSet* source, TDataSet* target, int limit);
    void CopyStructure(TDataSet* source, unsigned options);
    void LoadPersistentFile();
    void SavePersistentFile();

    enum TKeyBufferKind { kbSearch, kbRangeStart, kbRangeEnd, kbMaster, kbCount };
    bool MoveToNextVisible();
    bool MoveToPriorVisible();
    PmtxRecord RecordAt(int position) const;
    PmtxRecord KeyBuffer(TKeyBufferKind kind);
    void FreeKeyBuffers();
    void AssignKeyValues(TKeyBufferKind kind, const std::vector<TVariant>& values);
    bool InRange(PmtxRecord record);
    bool MatchesMasterKey(PmtxRecord record);
    void SelectIndex(TmtxIndex* target);
    void MasterChanged();
    void MasterDisabled();
    void BuildDetailFieldList();
    const TmtxFieldList& MatchList() const;
    void FindAutoIncField();
    int PositionOfBookmark(const TBookmark& bookmark, PmtxRecord& record) const;
    PmtxRecord BookmarkRecord(PmtxRecord buffer) const;
    uint8_t* BookmarkSlot(PmtxRecord buffer) const;
    bool RangeBounds(int& lo, int& hi);
    bool ComputeRangeBounds(int& lo, int& hi);
    bool LocateRecord(const std::string& keyFields, const TVariant& keyValues, TLocateOptions options,
                      int& position);
    void SaveThroughFormat(TStream& stream, TmtxCustomStreamFormat* format);
    void LoadThroughFormat(TStream& stream, TmtxCustomStreamFormat* format);

    TmtxCommon* FCommon;
    std::unique_ptr<TmtxCommon> FOwnCommon;
    bool FOwnsStore = true;
    int FAttachSlot = 0;
    std::unique_ptr<TmtxIndexes> FIndexes;
    TIndexDefs FIndexDefs;
    TmtxIndex* FCurrentIndex = nullptr;
    TmtxFieldList FKeyFieldList;
    int FCurrentPos = -1;
    int FRepositionTarget = -1;
    int FInsertPosition = -1;
    std::array<PmtxRecord, kbCount> FKeyBuffers{};
    PmtxRecord FEditedKeyBuffer = nullptr;
    PmtxRecord FWorkRecord = nullptr;
    PmtxRecord FFilterRecord = nullptr;
    bool FCursorOpen = false;
    bool FLoading = false;
    bool FIgnoreReadOnly = false;
    bool FRangeActive = false;
    bool FMasterLinkEnabled = true;
    bool FAfterOpenRunning = false;
    bool FBeforeCloseDone = false;
    TField* FAutoIncField = nullptr;
    int FOperationState = mtxOpNone;
    std::string FIndexName;
    std::string FIndexFieldNames;
    std::string FDetailFields;
    TmtxFieldList FDetailFieldList;
    TMasterDataLink FMasterLink;
    // Range bounds of the current index, valid while the range, the index and its list stay.
    bool FRangeBoundsKnown = false;
    const TmtxIndex* FRangeBoundsIndex = nullptr;
    uint64_t FRangeBoundsChange = 0;
    bool FRangeBoundsUsable = false;
    int FRangeLo = 0;
    int FRangeHi = 0;
    TmtxCustomMemTable* FAttachedTo = nullptr;
    TmtxCustomDeltaHandler* FDeltaHandler = nullptr;
    bool FPersistentSaved = false;
};

// The table class the program instantiates; all behaviour is in TmtxCustomMemTable.
class TmtxMemTable : public TmtxCustomMemTable
{
public:
    TmtxMemTable() = default;
};
