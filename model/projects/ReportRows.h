#pragma once
// TReportRows: the report definitions of a project, the rows of its Reports table, and the one
// owner of that table: the Reports menu, the report windows and the report definitions dialog
// read, write and delete its rows only through here. A row holds a title, a Mappings text (see
// FieldMappedViews.h) and the row keys ReportSK1 to ReportSK6. Rows are walked in the table's
// default order (its index name set to empty) and named by their bookmarks, which stay valid
// while the row exists. User-interface thread only.

#include "DataSet.h"
#include "UtlIniList.h"

#include <string>
#include <vector>

class TMemClient;
class TViewSet;

namespace UReportRows
{
// The Reports table of a project and its columns (field names are found ignoring case).
inline constexpr const char* kReportsClient = "memReports";
inline constexpr const char* kReportKeyStem = "ReportSK";
inline constexpr const char* kTitle = "Title";
inline constexpr const char* kMappings = "Mappings";
inline constexpr const char* kUntitledReport = "<Untitled Report>";
} // namespace UReportRows

class TReportRows
{
public:
    TReportRows() = delete;

    struct TRow {
        std::string Key; // ReportSK3
        std::string Title;
        TBookmark Place; // the row's bookmark in the table
    };

    // The project's Reports table; nil when it has none.
    static TMemClient* Client(const TViewSet& project);
    // Every row's key, title and place in the default order (the table's index name set to
    // empty); the table's cursor is left at its end.
    static std::vector<TRow> Rows(TMemClient& client);
    // The index in `rows` of the row at `place`; -1 when none of them is that row.
    static int IndexOf(TMemClient& client, const std::vector<TRow>& rows, const TBookmark& place);
    // The Mappings text of the row at `place`. Raises what the table raises for a place it does
    // not hold.
    static TStringLines MappingsAt(TMemClient& client, const TBookmark& place);
    // The mappings of the report: the row whose key is `key` when the key is not empty, else the
    // last row titled exactly `title`. False when no row fits.
    static bool FindMappings(TMemClient& client, const std::string& key, const std::string& title,
                             TStringLines& mappings);
    // Writes the title and mappings into the row at `place`, or into a new row appended to the
    // table when `place` is nil or the table has no rows, stamped as every written report: an
    // empty title becomes "<Untitled Report>", ReportSK1 and ReportSK3 are kept when present and
    // made when empty (ReportSK3 unique in the table), ReportSK2 likewise, ReportSK6 is the
    // current user; then the project is marked modified. Returns the written row's place. Raises
    // what the table raises (and an Exception when the project has no Reports table), the row
    // left as it was.
    static TBookmark PostRow(TViewSet& project, const TBookmark* place, const std::string& title,
                             const TStringLines& mappings);
    // Deletes the row at `place`; the project is marked modified. Raises what the table raises
    // (and an Exception when the project has no Reports table).
    static void DeleteRow(TViewSet& project, const TBookmark& place);
};
