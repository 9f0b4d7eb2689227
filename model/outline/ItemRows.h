#pragma once
// Items from NoteHdr rows: the columns an item takes when a project is loaded, read through
// fields looked up once for a whole walk over the table.

#include <string>

class TField;
class TSubdoc;
class TView;
class TmtxMemTable;

class TNoteHdrReader
{
public:
    // REQUIRES: the table has the NoteHdr columns (the project schema) and stays open while the
    // reader is used.
    explicit TNoteHdrReader(TmtxMemTable& table);

    // A new item of the view from the table's current row: the item is appended to the view's set
    // with the row's caption and takes the row's keys (its modification stamp with the current
    // user id), view keys, tree position (numbers that are no integer read as 0), folder settings,
    // flags ("Y"; read-only also in a read-only project) and reference keys. Not linked into any
    // tree. The row's NoteHdrSK4 is not looked at: callers skip superseded rows.
    TSubdoc* ReadItem(TView& view) const;

private:
    TField* FSK1;
    TField* FSK2;
    TField* FSK3;
    TField* FSK4;
    TField* FViewSK1;
    TField* FViewSK3;
    TField* FParent;
    TField* FChildIndex;
    TField* FTreeIndex;
    TField* FTreeLevel;
    TField* FTreeText;
    TField* FLocation;
    TField* FLocInclude;
    TField* FLocExclude;
    TField* FLocSubdirs;
    TField* FLocLocking;
    TField* FPageBreak;
    TField* FAutoTrim;
    TField* FNoAudit;
    TField* FNoSearch;
    TField* FLandscape;
    TField* FReadOnly;
    TField* FHeader;
    TField* FIncludeAllCells;
    TField* FUseAsTemplate;
    TField* FLocAddresses;
    TField* FWebAddresses;
    TField* FDocAddresses;
    TField* FEmlAddresses;
};
