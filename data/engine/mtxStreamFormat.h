#pragma once
// Stream formats of the memory table: how a table's definitions and records are saved to a
// stream and loaded from one. TmtxCustomStreamFormat is the framework (flag sets, the save and
// load sequences, field selection, events); TmtxCustomBinaryStreamFormat writes and reads the
// binary table stream of mtxTableStream.h; TmtxBinaryStreamFormat is the one the program uses.
//
// The table drives a format (TmtxCustomMemTable::SaveToStream and the others): it hands over
// its stream, calls PrepareSave, Save and FinishSave (FinishSave also when Save raised) or
// PrepareLoad, Load and FinishLoad, and forgets the stream afterwards. FinishSave and
// FinishLoad release everything the Prepare step took (lock, controls, work stream, the
// table's saved settings), also after a failure, and may safely run when Prepare failed.
//
// A failed load raises to the caller and leaves LoadedCompletely false on the table: the
// definitions and records read so far stay, but a caller can tell the table is incomplete.

#include "Streams.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TField;
class TmtxCustomMemTable;
class TValueReader;
class TValueWriter;
class TTableStreamReader;
struct TStreamValue;
enum class TStreamValueKind;

inline constexpr const char* mtxSCouldntDetermineFieldCount = "Couldnt determine field count for load.";
inline constexpr const char* mtxSStreamFormatVersion = "1.00";
inline constexpr const char* mtxSBinaryStreamFormatVersion = "3.00";
inline constexpr int mtxMinBufferSize = 16384;

// Members of the flag properties; each property holds a subset of its own members.
using TmtxStreamFlags = unsigned;
constexpr TmtxStreamFlags sfSaveUsingIndex = 1u << 0;
constexpr TmtxStreamFlags sfSaveData = 1u << 1, sfLoadData = 1u << 2;
constexpr TmtxStreamFlags sfSaveCalculated = 1u << 3, sfLoadCalculated = 1u << 4;
constexpr TmtxStreamFlags sfSaveLookup = 1u << 5, sfLoadLookup = 1u << 6;
constexpr TmtxStreamFlags sfSaveNonVisible = 1u << 7, sfLoadNonVisible = 1u << 8;
constexpr TmtxStreamFlags sfSaveBlobs = 1u << 9, sfLoadBlobs = 1u << 10;
constexpr TmtxStreamFlags sfSaveDef = 1u << 11, sfLoadDef = 1u << 12;
constexpr TmtxStreamFlags sfSaveIndexDef = 1u << 13, sfLoadIndexDef = 1u << 14;
constexpr TmtxStreamFlags sfSaveFiltered = 1u << 15;
constexpr TmtxStreamFlags sfSaveIgnoreRange = 1u << 16;
constexpr TmtxStreamFlags sfSaveIgnoreMasterDetail = 1u << 17;
constexpr TmtxStreamFlags sfSaveDeltas = 1u << 18, sfLoadDeltas = 1u << 19;
constexpr TmtxStreamFlags sfSaveDontFilterDeltas = 1u << 20;
constexpr TmtxStreamFlags sfSaveAppend = 1u << 21, sfSaveInsert = 1u << 22;
constexpr TmtxStreamFlags sfSaveFieldKind = 1u << 23, sfLoadFieldKind = 1u << 24;
constexpr TmtxStreamFlags sfLoadFromStart = 1u << 25;

// Runs each release step even when an earlier one raised; Finish raises the first error.
class TReleaseSteps
{
public:
    template <typename F> void Run(F step)
    {
        try {
            step();
        } catch (...) {
            if (!FFirst)
                FFirst = std::current_exception();
        }
    }
    bool Failed() const { return FFirst != nullptr; }
    void Finish()
    {
        if (FFirst)
            std::rethrow_exception(FFirst);
    }

private:
    std::exception_ptr FFirst;
};

using TmtxFormatNotifyEvent = std::function<void(class TmtxCustomStreamFormat* sender)>;
// (table, uncompressed stream, compressed stream) / (table, compressed stream, decompressed stream)
using TmtxCompressEvent = std::function<void(TDataSet* dataSet, TStream& source, TStream& target)>;

class TmtxCustomStreamFormat
{
public:
    TmtxCustomStreamFormat();
    virtual ~TmtxCustomStreamFormat();
    TmtxCustomStreamFormat(const TmtxCustomStreamFormat&) = delete;
    TmtxCustomStreamFormat& operator=(const TmtxCustomStreamFormat&) = delete;

    // Copies the fifteen flag properties sfData .. sfFromStart (not sfUsingIndex, BufferSize
    // or the events).
    void Assign(const TmtxCustomStreamFormat& source);

    // The stream of the save or load under way; the table sets and clears it.
    TStream* Stream() const { return FStream; }
    void SetStream(TStream* stream) { FStream = stream; }
    // A save to an existing file appends to it.
    virtual bool SaveAppends() const { return (sfAppend & sfSaveAppend) != 0; }

    virtual std::string Version() const { return mtxSStreamFormatVersion; }
    void SetVersion(const std::string&) {}
    int BufferSize() const { return FBufferSize; }
    void SetBufferSize(int value) { FBufferSize = value < mtxMinBufferSize ? mtxMinBufferSize : value; }

    virtual void SelectSaveFields(TmtxCustomMemTable& table);
    virtual void PrepareSave(TmtxCustomMemTable& table);
    virtual void WriteDefinitions(TmtxCustomMemTable&) {}
    virtual void WriteRecords(TmtxCustomMemTable&) {}
    virtual void Save(TmtxCustomMemTable& table);
    virtual void FinishSave(TmtxCustomMemTable& table);
    virtual void ListFieldNames(TmtxCustomMemTable& table, std::vector<std::string>& names);
    virtual void SelectLoadFields(TmtxCustomMemTable& table);
    virtual void MatchLoadField(TmtxCustomMemTable&, int /*position*/, const std::string& /*name*/) {}
    virtual void PrepareLoad(TmtxCustomMemTable& table);
    virtual void ReadDefinitions(TmtxCustomMemTable&) {}
    virtual void ReadRecords(TmtxCustomMemTable&) {}
    virtual void Load(TmtxCustomMemTable& table);
    virtual void FinishLoad(TmtxCustomMemTable& table);

    // Flag properties with their defaults.
    TmtxStreamFlags sfUsingIndex = sfSaveUsingIndex;
    TmtxStreamFlags sfData = sfSaveData | sfLoadData;
    TmtxStreamFlags sfCalculated = 0;
    TmtxStreamFlags sfLookup = 0;
    TmtxStreamFlags sfNonVisible = sfSaveNonVisible | sfLoadNonVisible;
    TmtxStreamFlags sfBlobs = sfSaveBlobs | sfLoadBlobs;
    TmtxStreamFlags sfDef = sfSaveDef | sfLoadDef;
    TmtxStreamFlags sfIndexDef = sfSaveIndexDef | sfLoadIndexDef;
    TmtxStreamFlags sfFiltered = sfSaveFiltered;
    TmtxStreamFlags sfIgnoreRange = sfSaveIgnoreRange;
    TmtxStreamFlags sfIgnoreMasterDetail = sfSaveIgnoreMasterDetail;
    TmtxStreamFlags sfDeltas = 0;
    TmtxStreamFlags sfDontFilterDeltas = 0;
    TmtxStreamFlags sfAppend = 0;
    TmtxStreamFlags sfFieldKind = sfSaveFieldKind;
    TmtxStreamFlags sfFromStart = sfLoadFromStart;

    TmtxFormatNotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
    TmtxCompressEvent OnCompress, OnDeCompress;

protected:
    static constexpr int NotSaved = -1;
    // The stream written to or read from: Stream(), or the format's own memory stream while a
    // compression event is assigned.
    TStream* WorkStream() const { return FWorkStream; }
    // Per field of the table: its position when saved, NotSaved otherwise.
    const std::vector<int>& SaveMap() const { return FSaveMap; }
    int LoadFieldCount() const { return FLoadFieldCount; }
    // Marks the save or load under way as failed: Finish steps then raise no error of their
    // own, so that the first error reaches the caller.
    void MarkFailed() { FFailed = true; }
    bool Failed() const { return FFailed; }
    void FinishStep(TReleaseSteps& steps);

private:
    void ReleaseSave(TmtxCustomMemTable& table);
    void ReleaseLoad(TmtxCustomMemTable& table);

    TStream* FStream = nullptr;
    TStream* FWorkStream = nullptr;
    std::unique_ptr<TMemoryStream> FOwnWorkStream;
    std::vector<int> FSaveMap;
    int FLoadFieldCount = 0;
    int FBufferSize = mtxMinBufferSize;

    // What the table was like before the save or load, restored at its end.
    bool FFailed = false;
    bool FSavePrepared = false;
    bool FLoadPrepared = false;
    bool FWasFiltered = false;
    bool FRangeSuspended = false;
    bool FMasterLinkSuspended = false;
    bool FWasPersistent = false;
    bool FWasEnableIndexes = true;
    std::vector<uint8_t> FBookmark;
    bool FHaveBookmark = false;
};

// The binary table stream: "TPF0", format version 251 (older versions load too).
class TmtxCustomBinaryStreamFormat : public TmtxCustomStreamFormat
{
public:
    TmtxCustomBinaryStreamFormat();
    ~TmtxCustomBinaryStreamFormat() override;

    std::string Version() const override { return mtxSBinaryStreamFormatVersion; }

    void PrepareSave(TmtxCustomMemTable& table) override;
    void WriteDefinitions(TmtxCustomMemTable& table) override;
    void WriteRecords(TmtxCustomMemTable& table) override;
    void FinishSave(TmtxCustomMemTable& table) override;
    void PrepareLoad(TmtxCustomMemTable& table) override;
    void ReadDefinitions(TmtxCustomMemTable& table) override;
    void ReadRecords(TmtxCustomMemTable& table) override;
    void FinishLoad(TmtxCustomMemTable& table) override;

    // The format version of the stream being read (0 before a load).
    int StreamVersion() const { return FStreamVersion; }

private:
    void WriteRecordVersion(TmtxCustomMemTable& table, void* record, bool first);
    void ReadRecordVersion(TmtxCustomMemTable& table, void* record, bool first);
    void ReadFieldValue(TmtxCustomMemTable& table, TField* field);
    // The field's value as the stream writes a value of its kind, read through the field. A text
    // is copied into `text`, which the value views: it must outlive the value.
    static TStreamValue FieldStreamValue(TField& field, TStreamValueKind kind, std::string& text);

    // Records read and written straight in their buffers (mtxStreamDirect.cpp): the same bytes
    // as through the fields, without a field call or a temporary string per value.
    struct TDirectField {
        TField* Field;
        int FieldNo;
        int Offset;   // of the field's null byte (its outside slot for a blob) in the data area
        int Width;    // value bytes of a field held inside (a text's size + 1)
        uint8_t Kind; // how the value travels (see mtxStreamDirect.cpp)
    };
    // The plan for the fields of the table (the saved ones when writing); empty when values must
    // go through the fields (field events, calculated or non-data fields, compressed values).
    std::vector<TDirectField> PlanDirect(TmtxCustomMemTable& table, bool loading) const;
    void ReadRecordDirect(TmtxCustomMemTable& table, void* record);
    // ReadRecords with the copying of the records into the compact layout on the table's work
    // pool, beside the reading (mtxStreamFormat.cpp); the same records in the same order.
    bool BatchesPay(TmtxCustomMemTable& table) const;
    void ReadRecordsInBatches(TmtxCustomMemTable& table);
    // One record (with its versions) read into `record`, a buffer initialised by the store.
    void ReadRecordVersions(TmtxCustomMemTable& table, void* record);
    void WriteRecordDirect(TmtxCustomMemTable& table, void* record);
    std::vector<TDirectField> FDirect;

    std::unique_ptr<TValueWriter> FWriter;
    std::unique_ptr<TValueReader> FReader;
    std::unique_ptr<TTableStreamReader> FTableReader;
    int FStreamVersion = 0;
    int64_t FWorkSize = 0;
    int64_t FReadStart = 0; // where in the work stream the reader began
    int FProgressCounter = 0;
    bool FIndexDefsRead = false;
};

// The format the program instantiates; everything is in its bases.
class TmtxBinaryStreamFormat : public TmtxCustomBinaryStreamFormat
{
public:
    TmtxBinaryStreamFormat() = default;
};
