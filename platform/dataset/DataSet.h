#pragma once
// The data-set framework that table engines derive from: field definitions,
// index definitions, fields with their value conversions, one active record
// buffer, the browse/edit/insert state machine, bookmarks and data sources.
//
// What it offers:
// - TField (frozen interface): FieldName, DisplayName, DataType, Size, FieldNo,
//   FieldKind, IsNull, Clear, AsString / AsInteger / AsBoolean / AsFloat /
//   AsCurrency / AsDateTime / AsVariant and their Set... counterparts, GetData /
//   SetData on the native bytes (DataSize bytes). Texts are UTF-8 bytes; a text
//   or byte value longer than the field's Size is cut to it (a text on a
//   character boundary). Memo and blob values go through CreateBlobStream.
// - TDataSet: Open / Close, First / Next / Prior / Last / MoveBy, Append /
//   Insert / Edit / Post / Cancel / Delete, bookmarks, RecordCount / RecNo,
//   FindField / FieldByName, DisableControls / EnableControls, the Before... /
//   After... events, data sources and links (grids, master links).
// - Engines override the protected operations (AllocRecordBuffer, GetRecord,
//   InternalOpen, InternalPost, GetFieldData, SetFieldData, ...). The framework
//   keeps one active record buffer: the view holds at most one record.
//
// Native value bytes (GetData/SetData) by type: String Size+1 zero-terminated;
// SmallInt int16; Integer/AutoInc int32; Word uint16; Boolean uint16 (non-zero
// true); Float/Currency double; BCD 34 bytes, a double in the first 8; Date 8
// bytes, int32 day number (1 = 0001-01-01) in the first 4; Time 8 bytes, int32
// milliseconds of the day in the first 4; DateTime double milliseconds since
// 0001-01-01 minus one day; Bytes Size bytes; VarBytes uint16 length + Size
// bytes. All little-endian host order.

#include "DateTime.h"
#include "Exception.h"
#include "Streams.h"
#include "Variant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Field types, numbered 0 to 22 (the number is stored in table streams).
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor
};
constexpr int FieldTypeCount = 23;

enum TFieldKind : int { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
constexpr int FieldKindCount = 5;

// The names of the field types by type number ("Unknown" .. "Cursor") and of the field kinds by
// kind number ("Data" .. "Aggregate"), as table streams store them.
extern const char* const FieldTypeNames[FieldTypeCount];
extern const char* const FieldKindNames[FieldKindCount];

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsOpening
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode
};

// Index definition options (a bit set).
using TIndexOptions = unsigned;
constexpr TIndexOptions ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8;

// Locate options (a bit set).
using TLocateOptions = unsigned;
constexpr TLocateOptions loCaseInsensitive = 1, loPartialKey = 2;

using TRecordBuffer = uint8_t*;
using TBookmark = std::vector<uint8_t>;

// Framework messages.
inline constexpr const char* SFieldNotFound = "%s: Field '%s' not found";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SCircularDataLink = "Selfreferencing master/detail relations not allowed.";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value";
inline constexpr const char* SInvalidDateTimeValue = "'%s' is not a valid date and time";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SFieldSizeMismatch = "Size mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SNoBlobStreams = "Field '%s' has no blob stream";

// Replaces each %s or %d of fmt, in order, by the next argument.
std::string FmtMessage(std::string_view fmt, std::initializer_list<std::string> args);

class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

class TDataSet;

// A currency amount is the value x 10000 as a 64-bit integer. The amount of a float is its exact
// value x 10000 rounded half to even (0.00005 gives 1); false for a value that is not a number or
// lies beyond the currency range.
bool FloatToCurrency(double value, int64_t& amount);

// Width of a value of the type as the framework handles it (0 for blob types and
// types without a value).
int FieldTypeDataSize(TFieldType type, int size);
bool IsBlobFieldType(TFieldType type);

// The names of a field-name list: separated by ";", the blanks around each skipped, empty names
// left out ("A; B;;C" gives A, B, C).
std::vector<std::string> ExtractFieldNames(const std::string& names);

class TFieldDef
{
public:
    TFieldDef(std::string name, TFieldType type, int size, bool required, int fieldNo)
        : Name(std::move(name)), DataType(type), Size(size), Required(required), FieldNo(fieldNo)
    {
    }
    std::string Name;
    TFieldType DataType;
    int Size;
    bool Required;
    int FieldNo; // position + 1
};

class TFieldDefs
{
public:
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return static_cast<int>(FItems.size()); }
    TFieldDef& Items(int index) { return *FItems.at(static_cast<size_t>(index)); }
    const TFieldDef& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
    // Position of the definition named name (letter case ignored), -1 when absent.
    int IndexOf(const std::string& name) const;
    TFieldDef* Find(const std::string& name);
    void Clear() { FItems.clear(); }
    void Assign(const TFieldDefs& source);
    bool Updated = false;

private:
    std::vector<std::unique_ptr<TFieldDef>> FItems;
};

class TIndexDef
{
public:
    TIndexDef(std::string name, std::string fields, TIndexOptions options)
        : Name(std::move(name)), Fields(std::move(fields)), Options(options)
    {
    }
    std::string Name;
    std::string Fields; // ";"-separated field names, each may carry ":" + option letters
    TIndexOptions Options;
};

class TIndexDefs
{
public:
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    int Count() const { return static_cast<int>(FItems.size()); }
    TIndexDef& Items(int index) { return *FItems.at(static_cast<size_t>(index)); }
    const TIndexDef& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
    int IndexOf(const std::string& name) const; // letter case ignored; -1 when absent
    TIndexDef* Find(const std::string& name);
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }
    void Assign(const TIndexDefs& source);
    bool Updated = false;

private:
    std::vector<std::unique_ptr<TIndexDef>> FItems;
};

// One field of a data set: a view on the value of the record buffer that the
// data set's state selects. Fields belong to their data set.
class TField
{
public:
    TField(TDataSet* dataSet, std::string name, TFieldType type, int size, TFieldKind kind, int fieldNo);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    const std::string& FieldName() const { return FFieldName; }
    const std::string& DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const std::string& text) { FDisplayLabel = text; }
    // The display label, or the field name when there is none.
    const std::string& DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    // Field number: definition position + 1 for data fields, 0 or less otherwise.
    int FieldNo() const { return FFieldNo; }
    TFieldKind FieldKind() const { return FFieldKind; }
    // Position in the data set's field list.
    int Index() const { return FIndex; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    const std::string& EditMask() const { return FEditMask; }
    void SetEditMask(const std::string& value) { FEditMask = value; }
    // The field's own display width, else the type's default.
    int DisplayWidth() const;
    void SetDisplayWidth(int value) { FDisplayWidth = value; }
    // Offset of a calculated field in the calculated part of a record buffer.
    int Offset() const { return FOffset; }
    bool IsBlob() const { return IsBlobFieldType(FDataType); }
    // Bytes of the native value (see the header comment).
    int DataSize() const { return FieldTypeDataSize(FDataType, FSize); }
    bool IsIndexField() const;

    // Native bytes: GetData copies DataSize() bytes into buffer (none when buffer
    // is null) and returns whether a value is present; SetData takes DataSize()
    // bytes from buffer, or makes the field null for a null buffer.
    bool GetData(void* buffer) const;
    void SetData(const void* buffer);

    bool IsNull() const;
    void Clear() { SetData(nullptr); }

    std::string AsString() const;
    void SetAsString(const std::string& value);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    // Date-time number (days since 1899-12-30). A date, time, date-time or text field refuses a
    // value beyond the calendar (SInvalidDateTimeValue).
    double AsDateTime() const;
    void SetAsDateTime(double value);
    TVariant AsVariant() const;
    // Null sets the field null; other kinds are converted by the field's type.
    void SetAsVariant(const TVariant& value);
    // Whole value of a blob or memo field (through the data set's blob stream).
    std::string BlobBytes() const;
    void SetBlobBytes(const std::string& bytes);

private:
    friend class TDataSet;
    std::string ReadText() const;
    void WriteText(const std::string& text);
    void WriteNumber(double value, bool integral);
    [[noreturn]] void AccessError(const char* typeName) const;

    TDataSet* FDataSet;
    std::string FFieldName;
    std::string FDisplayLabel;
    std::string FEditMask;
    TFieldType FDataType;
    int FSize;
    TFieldKind FFieldKind;
    int FFieldNo;
    int FIndex = -1;
    int FOffset = 0;
    int FDisplayWidth = 0;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
};

class TDataSource;

// Observer of a data set through a data source (grids, master links).
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The link's data set is open and the data source is enabled.
    bool Active() const;

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void CheckBrowseMode() {}

private:
    TDataSource* FDataSource = nullptr;
};

// Connects data links to one data set.
class TDataSource
{
public:
    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

private:
    friend class TDataSet;
    friend class TDataLink;
    void Notify(TDataEvent event, TField* field);
    void NotifyActiveChanged();

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
};

// The link of a detail data set to its master: the master fields named by
// FieldNames (";"-separated), resolved on the master when it is open.
class TMasterDataLink : public TDataLink
{
public:
    std::string FieldNames() const { return FFieldNames; }
    void SetFieldNames(const std::string& names);
    const std::vector<TField*>& Fields() const { return FFields; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void DataSetChanged() override;
    void DataSetScrolled() override { DataSetChanged(); }

private:
    void ResolveFields();
    std::string FFieldNames;
    std::vector<TField*> FFields;
};

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
// Whether the current record is shown.
using TFilterRecordEvent = std::function<bool(TDataSet*)>;

class TDataSet
{
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }

    // Definitions and fields.
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int index) const { return FFields.at(static_cast<size_t>(index)).get(); }
    // Letter case ignored; nullptr when absent.
    TField* FindField(const std::string& name) const;
    // As FindField; raises EDatabaseError SFieldNotFound when absent.
    TField* FieldByName(const std::string& name) const;
    // Adds a persistent field (a data field's number is its definition's position + 1).
    TField* AddField(const std::string& name, TFieldType type, int size, TFieldKind kind = fkData);
    // Bytes of the calculated part of a record buffer.
    int CalcFieldsSize() const { return FCalcFieldsSize; }

    // Open and close.
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    // Navigation.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Eof() const { return FEOF; }
    bool Bof() const { return FBOF; }
    bool IsEmpty() const { return FRecordCount == 0 && FState != dsInsert; }
    int RecordCount() { return GetRecordCount(); }
    int RecNo() { return GetRecNo(); }
    void SetRecNoValue(int value) { SetRecNo(value); }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return FFound; }

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert (when the record was changed) or cancels it.
    void CheckBrowseMode();
    bool Modified() const { return FModified; }
    bool CanModify() { return GetCanModify(); }

    // Re-reads the current record (or the nearest one when it is gone).
    void Refresh();
    void Resync();

    // Bookmarks.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // Controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Filtering.
    bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool value) { FFiltered = value; }
    const std::string& Filter() const { return FFilterText; }
    virtual void SetFilterText(const std::string& text) { FFilterText = text; }
    unsigned FilterOptions = 0;

    // Searching (engines provide them).
    virtual bool Locate(const std::string& keyFields, const TVariant& keyValues, TLocateOptions options);
    virtual TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                            const std::string& resultFields);

    // Blob access of a blob field of the current record.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // Field data of the record buffer that the state selects (engines provide them);
    // see TField::GetData / SetData.
    virtual bool GetFieldData(TField* field, void* buffer) = 0;
    virtual void SetFieldData(TField* field, const void* buffer) = 0;

    // Whether the field belongs to the current index (engines provide it).
    virtual bool GetIsIndexField(const TField*) const { return false; }

    // The data source this data set takes its master values from, if any.
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // True when the data set takes part in a chain of data sources leading back to itself.
    bool IsLinkedTo(TDataSource* source) const;

    bool AutoCalcFields = true;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
        AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
        AfterScroll, OnCalcFields, OnNewRecord;
    TFilterRecordEvent OnFilterRecord;

    // Tells the data sources (and through them grids and detail links) of a change.
    void DataEvent(TDataEvent event, TField* field = nullptr);

protected:
    // Engine operations.
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual int GetRecordSize() = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual void InternalHandleException() {}
    virtual int GetRecordCount();
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNo(int) {}
    virtual bool GetCanModify() { return true; }
    virtual bool IsSequenced() { return true; }
    virtual bool FindRecord(bool restart, bool goForward);
    virtual void ClearCalcFields(TRecordBuffer) {}

    // Framework steps an engine may extend.
    virtual void DoBeforeOpen() { Call(BeforeOpen); }
    virtual void DoAfterOpen() { Call(AfterOpen); }
    virtual void DoBeforeClose() { Call(BeforeClose); }
    virtual void DoAfterClose() { Call(AfterClose); }
    virtual void DoBeforeInsert() { Call(BeforeInsert); }
    virtual void DoAfterInsert() { Call(AfterInsert); }
    virtual void DoBeforeEdit() { Call(BeforeEdit); }
    virtual void DoAfterEdit() { Call(AfterEdit); }
    virtual void DoBeforePost() { Call(BeforePost); }
    virtual void DoAfterPost() { Call(AfterPost); }
    virtual void DoBeforeCancel() { Call(BeforeCancel); }
    virtual void DoAfterCancel() { Call(AfterCancel); }
    virtual void DoBeforeDelete() { Call(BeforeDelete); }
    virtual void DoAfterDelete() { Call(AfterDelete); }
    virtual void DoBeforeScroll() { Call(BeforeScroll); }
    virtual void DoAfterScroll() { Call(AfterScroll); }
    virtual void DoOnNewRecord() { Call(OnNewRecord); }
    virtual void DoOnCalcFields() { Call(OnCalcFields); }

    // Helpers for engines.
    TRecordBuffer ActiveBuffer() const { return FRecordCount > 0 || FState == dsInsert ? FBuffer : nullptr; }
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    bool ViewEmpty() const { return FRecordCount == 0; }
    // Discards the view's record (the next read fills it again).
    void ClearBuffers();
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    void SetState(TDataSetState state);
    void SetModified(bool value) { FModified = value; }
    void SetFound(bool value) { FFound = value; }
    void CheckActive() const;
    void CheckInactive() const;
    // Marks the engine's cursor as no longer standing on the active record.
    void CursorPosChanged() { FCursorChanged = true; }
    // Brings the engine's cursor back to the active record.
    void UpdateCursorPos();
    // Reads the record at the cursor into the view (the next or prior one when it is gone).
    void ResyncView(bool centre = false);
    // Computes calculated fields of a buffer (OnCalcFields in the calculated-fields state).
    void GetCalcFields(TRecordBuffer buffer);
    bool DefaultFields() const { return FDefaultFields; }
    void CreateFields();
    void DestroyFields();
    void InitFieldDefsFromFields();
    // Gives each persistent data field the number of the field definition of its name, which
    // must have the field's type and size: a field never addresses a value of another width.
    // Raises SFieldNotFound, SFieldTypeMismatch or SFieldSizeMismatch.
    void BindFields();
    bool IsOpening() const { return FOpening; }

private:
    static void Call(const TDataSetNotifyEvent& event, TDataSet* self)
    {
        if (event)
            event(self);
    }
    void Call(const TDataSetNotifyEvent& event) { Call(event, this); }
    void OpenCursor();
    void CloseCursor();
    void BeginInsertAppend();
    void EndInsertAppend();
    bool ReadIntoView(TGetMode mode);
    void AssignFieldOffsets();

    friend class TDataSource;
    friend class TField;

    std::string FName;
    TFieldDefs FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<TDataSource*> FDataSources;
    TDataSetState FState = dsInactive;
    TRecordBuffer FBuffer = nullptr;
    TRecordBuffer FCalcBuffer = nullptr;
    int FRecordCount = 0;
    int FCalcFieldsSize = 0;
    int FDisableCount = 0;
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    bool FFound = false;
    bool FFiltered = false;
    bool FDefaultFields = false;
    bool FCursorChanged = true;
    bool FOpening = false;
    bool FChangedWhileDisabled = false;
    std::string FFilterText;
};
