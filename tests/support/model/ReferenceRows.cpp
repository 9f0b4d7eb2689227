/*
 * Reads and writes one reference kind's table of a project. UDataStore::KindTable gives the client
 * name, the stem of the key columns and the value column. AppendReferenceRow fills key columns
 * stem1 to stem3, the descriptor and the value, then posts the row. ReferenceRows selects the
 * stem3 index and reads rows in that order, and ReferenceValues keeps only their values.
 */
#include "ReferenceRows.h"

#include "UMem.h"
#include "mtxMemTable.h"
#include "projects/ComDoc.h"
#include "references/DataStore.h"

namespace
{

TmtxMemTable& TableOf(TComDoc& project, int kind)
{
    return project.Tables().ClientByName(UDataStore::KindTable(kind).Client)->Table();
}

} // namespace

void AppendReferenceRow(TComDoc& project, int kind, const std::string& sk3, const std::string& value,
                        const std::string& descriptor)
{
    TmtxMemTable& table = TableOf(project, kind);
    const std::string stem = UDataStore::KindTable(kind).KeyStem;
    table.Append();
    // The derived keys are cut to 20 characters. For example, sk3 "00000000000000000101" gives SK1
    // "10000000000000000010".
    table.FieldByName(stem + "1")->SetAsString(("1" + sk3).substr(0, 20));
    table.FieldByName(stem + "2")->SetAsString(("2" + sk3).substr(0, 20));
    table.FieldByName(stem + "3")->SetAsString(sk3);
    table.FieldByName("Descriptor")->SetAsString(descriptor);
    table.FieldByName(UDataStore::KindTable(kind).ValueColumn)->SetAsString(value);
    table.Post();
}

void ClearReferenceRows(TComDoc& project, int kind)
{
    TmtxMemTable& table = TableOf(project, kind);
    table.First();
    // There is no Next in this loop. It relies on each Delete leaving the cursor on the following
    // row until Eof.
    while (!table.Eof())
        table.Delete();
}

std::vector<TReferenceRow> ReferenceRows(TComDoc& project, int kind)
{
    TmtxMemTable& table = TableOf(project, kind);
    const std::string stem = UDataStore::KindTable(kind).KeyStem;
    // The index stays selected after this call returns, so later reads of the table also run in
    // SK3 order.
    table.SetIndexName(stem + "3");
    std::vector<TReferenceRow> rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.push_back({table.FieldByName(stem + "1")->AsString(), table.FieldByName(stem + "2")->AsString(),
                        table.FieldByName(stem + "3")->AsString(),
                        table.FieldByName(UDataStore::KindTable(kind).ValueColumn)->AsString(),
                        table.FieldByName("Descriptor")->AsString()});
    return rows;
}

std::vector<std::string> ReferenceValues(TComDoc& project, int kind)
{
    std::vector<std::string> values;
    for (const TReferenceRow& row : ReferenceRows(project, kind))
        values.push_back(row.Value);
    return values;
}
