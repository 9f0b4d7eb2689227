#pragma once
// Blob streams of the memory table and the change-log handler base.
//
// TmtxBlobStream holds the value of one memo or blob field of the table's current work buffer
// while it is open: reading it reads the value, writing it (in write or read-and-write mode)
// replaces the value when the stream is freed. The table creates it (CreateBlobStream).
//
// TmtxCustomDeltaHandler walks the records of a versioned table's store and reports each as
// inserted, deleted, modified or unchanged since the last check point; derived handlers
// override the four reports.

#include "DataSet.h"
#include "Streams.h"

class TmtxCustomMemTable;
class TField;
struct TmtxRecordHeader;

inline constexpr const char* mtxSDeltaHandlerNotAssigned =
    "Delta handler is not assigned to any memorytables.";

class TmtxBlobStream : public TMemoryStream
{
public:
    // Raises EMemTableError "Field %s is read only" (for writing into a read-only field while
    // the table is not copying records) and "Dataset is not in edit mode." (for writing while
    // the table is neither editing nor inserting). field must be a blob field of table.
    TmtxBlobStream(TmtxCustomMemTable& table, TField* field, TBlobStreamMode mode);
    // Writes a modified value back into the work buffer; errors go to the table's exception
    // handling, never out of the destructor.
    ~TmtxBlobStream() override;

    int64_t Write(const void* buffer, int64_t count) override;
    bool Modified() const { return FModified; }

private:
    void WriteBack();

    TmtxCustomMemTable& FTable;
    TField* FField;
    int FFieldNo;
    TBlobStreamMode FMode;
    bool FModified = false;
    TmtxRecordHeader* FBuffer = nullptr;
};

class TmtxCustomDeltaHandler
{
public:
    TmtxCustomDeltaHandler() = default;
    virtual ~TmtxCustomDeltaHandler();
    TmtxCustomDeltaHandler(const TmtxCustomDeltaHandler&) = delete;
    TmtxCustomDeltaHandler& operator=(const TmtxCustomDeltaHandler&) = delete;

    TmtxCustomMemTable* Table() const { return FTable; }
    // The record being reported and the oldest version of its chain.
    TmtxRecordHeader* Record() const { return FRecord; }
    TmtxRecordHeader* OldestVersion() const { return FOldest; }

    virtual void InsertedRecord() {}
    virtual void DeletedRecord() {}
    virtual void ModifiedRecord() {}
    virtual void UnmodifiedRecord() {}
    // Raises EMemTableError(mtxSDeltaHandlerNotAssigned) without a table.
    virtual void WalkChangeLog();

private:
    friend class TmtxCustomMemTable;
    TmtxCustomMemTable* FTable = nullptr;
    TmtxRecordHeader* FRecord = nullptr;
    TmtxRecordHeader* FOldest = nullptr;
};
