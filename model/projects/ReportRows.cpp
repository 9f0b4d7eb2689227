/*
 * Reads and writes the rows of a project's Reports table through the table's own cursor. Rows and
 * FindMappings walk the table in default order by setting its index name to empty. PostRow and
 * DeleteRow reach a row by its bookmark and then mark the project modified. Every method moves the
 * one shared cursor, so a bookmark kept from Rows is how a caller returns to a row after other
 * calls.
 */
#include "projects/ReportRows.h"

#include "Exception.h"
#include "Ports.h"
#include "QZip.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UtlStr.h"
#include "mtxMemTable.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

using namespace UReportRows;

namespace
{

std::string Field(TmtxMemTable& table, const std::string& name)
{
    return table.FieldByName(name)->AsString();
}

// Builds a key column name from the stem; for example, 3 gives "ReportSK3".
std::string KeyField(int n)
{
    return kReportKeyStem + std::to_string(n);
}

// Turns a missing Reports table into an Exception, so PostRow and DeleteRow never work on a null
// client.
TMemClient& ClientOf(const TViewSet& project)
{
    TMemClient* client = TReportRows::Client(project);
    if (!client)
        throw Exception(std::string("The project has no table ") + kReportsClient);
    return *client;
}

} // namespace

TMemClient* TReportRows::Client(const TViewSet& project)
{
    return project.Tables ? project.Tables->ClientByName(kReportsClient) : nullptr;
}

std::vector<TReportRows::TRow> TReportRows::Rows(TMemClient& client)
{
    TmtxMemTable& table = client.Table();
    // The empty index name selects the default order, so this list has the same order that
    // FindMappings walks.
    table.SetIndexName("");
    std::vector<TRow> rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.push_back({Field(table, KeyField(3)), Field(table, kTitle), table.GetBookmark()});
    return rows;
}

int TReportRows::IndexOf(TMemClient& client, const std::vector<TRow>& rows, const TBookmark& place)
{
    // Bookmarks are compared through the table, not by value, and the first match wins.
    for (size_t i = 0; i < rows.size(); ++i)
        if (client.Table().CompareBookmarks(rows[i].Place, place) == 0)
            return static_cast<int>(i);
    return -1;
}

TStringLines TReportRows::MappingsAt(TMemClient& client, const TBookmark& place)
{
    TmtxMemTable& table = client.Table();
    table.GotoBookmark(place);
    return UtlWP::BlobToStrings(*table.FieldByName(kMappings));
}

bool TReportRows::FindMappings(TMemClient& client, const std::string& key, const std::string& title,
                               TStringLines& mappings)
{
    TmtxMemTable& table = client.Table();
    table.SetIndexName("");
    bool found = false;
    for (table.First(); !table.Eof(); table.Next()) {
        // An empty key falls back to the title; with no break in that case, a later row with the
        // same title overwrites mappings, so the last such row wins.
        const bool fits = key.empty() ? Field(table, kTitle) == title : Field(table, KeyField(3)) == key;
        if (fits) {
            mappings = UtlWP::BlobToStrings(*table.FieldByName(kMappings));
            found = true;
            if (!key.empty())
                break;
        }
    }
    return found;
}

TBookmark TReportRows::PostRow(TViewSet& project, const TBookmark* place, const std::string& title,
                               const TStringLines& mappings)
{
    TMemClient& client = ClientOf(project);
    TmtxMemTable& table = client.Table();
    // An empty table holds no row that a bookmark could name, so a given place is ignored there
    // and a row is appended.
    const bool newRow = !place || table.IsEmpty();
    // The keys are made while the table browses: finding a key no row holds moves the cursor.
    std::string k1, k2, k3;
    if (!newRow) {
        table.GotoBookmark(*place);
        k1 = Field(table, KeyField(1));
        k2 = Field(table, KeyField(2));
        k3 = Field(table, KeyField(3));
    }
    // For a new row, k1 to k3 start empty, so all three are made here; MakeUniqueKey checks k3
    // against this client's rows.
    k1 = EnsureSK1Key(k1);
    k2 = EnsureSK2Key(k2);
    k3 = MakeUniqueKey(k3, &client, project.ExceptionSet);
    if (newRow) {
        table.Append();
    } else {
        // The key calls may have moved the cursor, so the row is found again before Edit.
        table.GotoBookmark(*place);
        table.Edit();
    }
    try {
        table.FieldByName(kTitle)->SetAsString(UtlStr::Trim(title).empty() ? std::string(kUntitledReport)
                                                                           : title);
        UtlWP::StringsToBlob(mappings, *table.FieldByName(kMappings));
        table.FieldByName(KeyField(1))->SetAsString(k1);
        table.FieldByName(KeyField(2))->SetAsString(k2);
        table.FieldByName(KeyField(3))->SetAsString(k3);
        table.FieldByName(KeyField(6))->SetAsString(UserId().CurrentUserId());
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    if (project.ProjectManager)
        project.ProjectManager->SetModified(true);
    return table.GetBookmark();
}

void TReportRows::DeleteRow(TViewSet& project, const TBookmark& place)
{
    // ClientOf raises before the table is touched when the project has no Reports table.
    TmtxMemTable& table = ClientOf(project).Table();
    table.GotoBookmark(place);
    table.Delete();
    // A deleted definition is a change of the project like a written one.
    if (project.ProjectManager)
        project.ProjectManager->SetModified(true);
}
