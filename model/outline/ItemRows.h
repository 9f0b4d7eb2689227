#pragma once
// Items from NoteHdr rows: the columns an item takes when a project is loaded. A load reads
// every row of a project, so the values of a row are read straight from its record in one pass
// (TmtxRecordFields), without the data-set conversions of each field read.

#include "mtxRecordFields.h"
#include "outline/SharedText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // The columns an item takes, in the order the reader reads them.
    enum TColumn {
        kSK1,
        kSK2,
        kSK3,
        kSK4,
        kViewSK1,
        kViewSK3,
        kParent,
        kChildIndex,
        kTreeIndex,
        kTreeLevel,
        kTreeText,
        kDescriptor,
        kLocation,
        kLocInclude,
        kLocExclude,
        kLocSubdirs,
        kLocLocking,
        kPageBreak,
        kAutoTrim,
        kNoAudit,
        kNoSearch,
        kLandscape,
        kReadOnly,
        kHeader,
        kIncludeAllCells,
        kUseAsTemplate,
        kLocAddresses,
        kWebAddresses,
        kDocAddresses,
        kEmlAddresses,
        kColumnCount
    };
    static std::vector<const TField*> Fields(TmtxMemTable& table);

    // The values of the record just read (ReadValues): text ("" when null; a view valid until the
    // next read), number (0 when null or no integer), or whether it is exactly the given text.
    void ReadValues(TmtxRecordHeader* record) const { FFields.Read(record, FValues); }
    std::string_view View(TColumn column) const { return FValues[column].Text(); }
    std::string Text(TColumn column) const { return std::string(View(column)); }
    int32_t Number(TColumn column) const;
    bool Is(TColumn column, std::string_view text) const { return View(column) == text; }
    bool IsEmpty(TColumn column) const { return View(column).empty(); }
    // A new item of the view from the values read.
    TSubdoc* MakeItem(TView& view) const;
    // target := the last text, made the value of the column first when that differs.
    void Share(TSharedTextCopier& last, TColumn column, TSharedText& target) const;

    TmtxMemTable& FTable;
    TmtxCommon* FStore;
    mutable TSharedTextCopier FUserId; // the writer of the next save: one text for all the items
    TmtxRecordFields FFields;
    bool FIntegers[3] = {}; // ChildIndex, TreeIndex and TreeLevel are integer columns
    mutable TmtxRecordFields::TValue FValues[kColumnCount];
    // The view keys of the last row read: the rows of a view carry the same ones, which their
    // items then share.
    mutable TSharedTextCopier FLastViewSK1, FLastViewSK3;
};
