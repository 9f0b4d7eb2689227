#pragma once
// Items from NoteHdr rows: the columns an item takes when a project is loaded. A load reads
// every row of a project, so the values are read straight from the current record's buffer
// through fields looked up once, without the data-set conversions of each field read.

#include "outline/SharedText.h"

#include <cstdint>
#include <string>
#include <string_view>

class TField;
class TSubdoc;
class TView;
class TmtxCommon;
class TmtxMemTable;
struct TmtxRecordHeader;

class TNoteHdrReader
{
public:
    // REQUIRES: the table has the NoteHdr columns (the project schema) and stays open while the
    // reader is used. The current user id is taken once, here. User-interface thread only.
    explicit TNoteHdrReader(TmtxMemTable& table);

    // A new item of the view from the table's current row: the item is appended to the view's set
    // with the row's caption and takes the row's keys (its modification stamp with the current
    // user id), view keys, tree position (numbers that are no integer read as 0), folder settings,
    // flags ("Y"; read-only also in a read-only project), descriptor and reference keys. Not linked into any
    // tree. The row's NoteHdrSK4 is not looked at: callers skip superseded rows.
    TSubdoc* ReadItem(TView& view) const;
    // The rows whose view key in the index ("ViewHdrSK3" or "ViewHdrSK1") equals the key, as a
    // range of that index gives them (letter case ignored), each row with an empty NoteHdrSK4
    // read into an item of the view in index order. Returns the number of rows in the range,
    // superseded ones included. The table is left on that index without a range.
    int ReadViewItems(TView& view, const std::string& indexName, const std::string& key) const;

private:
    // A column as the reader reads it: text and integer columns held inside the record are read
    // at their null byte (FieldAddress), the others through the store's FieldValue.
    struct TColumn {
        TField* Field = nullptr;
        int No = 0;
        int Width = 0;
        bool Direct = false;
        bool Number = false;
    };
    TColumn Column(const char* name) const;

    // The current record's value of the column: text ("" when null; a view valid until the next
    // read), number (0 when null or no integer), or whether it is exactly the given text.
    std::string_view View(const TColumn& column) const;
    std::string Text(const TColumn& column) const { return std::string(View(column)); }
    int32_t Number(const TColumn& column) const;
    bool Is(const TColumn& column, std::string_view text) const { return View(column) == text; }
    bool IsEmpty(const TColumn& column) const { return View(column).empty(); }
    TSubdoc* ReadRecord(TView& view, TmtxRecordHeader* record) const;
    // The last text, made the current record's value of the column first when that differs.
    const TSharedText& Shared(TSharedText& last, const TColumn& column) const;

    TmtxMemTable& FTable;
    TmtxCommon* FStore;
    std::string FUserId;
    mutable std::string FScratch;
    mutable TmtxRecordHeader* FRecord = nullptr; // the row being read
    // The view keys of the last row read: the rows of a view carry the same ones, which their
    // items then share.
    mutable TSharedText FLastViewSK1, FLastViewSK3;
    TColumn FSK1, FSK2, FSK3, FSK4, FViewSK1, FViewSK3, FParent, FChildIndex, FTreeIndex, FTreeLevel,
        FTreeText, FDescriptor, FLocation, FLocInclude, FLocExclude, FLocSubdirs, FLocLocking, FPageBreak,
        FAutoTrim, FNoAudit, FNoSearch, FLandscape, FReadOnly, FHeader, FIncludeAllCells, FUseAsTemplate,
        FLocAddresses, FWebAddresses, FDocAddresses, FEmlAddresses;
};
