// The report definitions of a project's Reports table: written, found, read and deleted through
// TReportRows over a new project's tables.

#include "projects/ReportRows.h"

#include "Exception.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "QZip.h"
#include "Seam.h"
#include "UMem.h"
#include "mtxMemTable.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Fixture over a new project from TOpenProjects, with the user-id seam pointing at a fake user
// "AUTHOR" so the writer stamp in ReportSK6 is known in advance. Each accessor reaches the Reports
// table again through TReportRows::Client on every call.
class ReportRowsTest : public ::testing::Test
{
protected:
    TViewSet& Project() { return FProject.ViewSet(); }
    // The client is dereferenced without a check, so this accessor is only used on projects that
    // have the table; the last test builds its own view set where Client returns null.
    TMemClient& Client() { return *TReportRows::Client(Project()); }
    TmtxMemTable& Table() { return Client().Table(); }
    // The field of the row at the place.
    std::string Field(const TBookmark& place, const char* name)
    {
        // Moves the table's cursor, so reading a field changes the current row for any later call
        // that relies on it.
        Table().GotoBookmark(place);
        return Table().FieldByName(name)->AsString();
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        // Titles come in the order Rows returns them, which the tests expect to be the order the
        // rows were written.
        for (const TReportRows::TRow& row : TReportRows::Rows(Client()))
            titles.push_back(row.Title);
        return titles;
    }

    // The fake is declared before its guard. Members are destroyed in reverse order, so the seam
    // is reset before the fake goes away.
    TFakeUserId FUser{"AUTHOR"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TOpenProjects FOpen;
    // Initialised from FOpen, which has to be declared above it because members are built in
    // declaration order.
    TComDoc& FProject = FOpen.NewProject();
};

TEST_F(ReportRowsTest, AWrittenRowIsStampedAndAnEditedOneKeepsItsKeys)
{
    ASSERT_NE(TReportRows::Client(Project()), nullptr);
    // Cleared first, so the later IsModified check can only pass because of the post.
    FProject.ProjectManager().SetModified(false);
    // A null place asks for a new row. The empty title becomes kUntitledReport, the three keys are
    // filled and the fake user goes into ReportSK6.
    const TBookmark first = TReportRows::PostRow(Project(), nullptr, "", {"{ Composition }", "OrderBy=RANK"});
    EXPECT_EQ(Field(first, "Title"), UReportRows::kUntitledReport);
    const std::string k1 = Field(first, "ReportSK1"), k2 = Field(first, "ReportSK2"),
                      k3 = Field(first, "ReportSK3");
    EXPECT_FALSE(k1.empty());
    EXPECT_FALSE(k2.empty());
    EXPECT_FALSE(k3.empty());
    EXPECT_EQ(Field(first, "ReportSK6"), "AUTHOR");
    EXPECT_EQ(TReportRows::MappingsAt(Client(), first), (TStringLines{"{ Composition }", "OrderBy=RANK"}));
    EXPECT_TRUE(FProject.ProjectManager().IsModified());

    FProject.ProjectManager().SetModified(false);
    // Passing the first row's place edits that row. The returned bookmark compares equal to it,
    // the count stays at one and all three keys are kept.
    const TBookmark edited =
        TReportRows::PostRow(Project(), &first, "Costs by rank", {"{ Composition }", "OrderBy=COST"});
    EXPECT_EQ(Table().CompareBookmarks(edited, first), 0);
    EXPECT_EQ(Table().RecordCount(), 1);
    EXPECT_EQ(Field(first, "Title"), "Costs by rank");
    EXPECT_EQ(Field(first, "ReportSK1"), k1);
    EXPECT_EQ(Field(first, "ReportSK2"), k2);
    EXPECT_EQ(Field(first, "ReportSK3"), k3);
    EXPECT_TRUE(FProject.ProjectManager().IsModified());

    // A second new row gets keys of its own.
    const TBookmark second = TReportRows::PostRow(Project(), nullptr, "   ", {});
    EXPECT_EQ(Field(second, "Title"), UReportRows::kUntitledReport);
    EXPECT_NE(Field(second, "ReportSK3"), k3);
    EXPECT_NE(Field(second, "ReportSK1"), k1);
    EXPECT_EQ(Field(first, "Title"), "Costs by rank") << "the other row is left alone";
}

TEST_F(ReportRowsTest, ReportsTitledAlikeAreFoundByTheirKeys)
{
    TReportRows::PostRow(Project(), nullptr, "Same", {"first"});
    TReportRows::PostRow(Project(), nullptr, "Other", {"other"});
    TReportRows::PostRow(Project(), nullptr, "Same", {"second"});
    // An index is set first to check that Rows clears it, reads the rows in written order rather
    // than title order, and leaves the cursor at the end.
    Table().SetIndexName("Title");
    const std::vector<TReportRows::TRow> rows = TReportRows::Rows(Client());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Table().IndexName(), "");
    EXPECT_TRUE(Table().Eof());
    EXPECT_EQ(rows[0].Title, "Same");
    EXPECT_EQ(rows[1].Title, "Other");
    EXPECT_EQ(rows[2].Title, "Same");
    EXPECT_NE(rows[0].Key, rows[2].Key);

    // Each case gives a key, a title, whether FindMappings finds a row, and the mappings it fills.
    // A known key finds its row whatever the title; an unknown key fails even when the title
    // matches; titles compare with letter case.
    const struct {
        std::string Key, Title;
        bool Found;
        TStringLines Mappings;
    } cases[] = {
        {rows[0].Key, "Same", true, {"first"}},
        {rows[2].Key, "Same", true, {"second"}},
        {rows[1].Key, "anything", true, {"other"}},
        {"", "Same", true, {"second"}}, // without a key the later row of the title wins
        {"", "same", false, {}},
        {"NOSUCHKEY", "Same", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key + " " + c.Title);
        TStringLines mappings;
        // The mappings start empty for every case, so a miss must leave them empty.
        EXPECT_EQ(TReportRows::FindMappings(Client(), c.Key, c.Title, mappings), c.Found);
        EXPECT_EQ(mappings, c.Mappings);
    }
}

// Every row is named by its place, which the row keeps while others are written and deleted.
TEST_F(ReportRowsTest, RowsAreReadWrittenAndDeletedByTheirPlaces)
{
    for (const char* title : {"A", "B", "C"})
        TReportRows::PostRow(Project(), nullptr, title, {std::string("mappings of ") + title});
    std::vector<TReportRows::TRow> rows = TReportRows::Rows(Client());
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[static_cast<size_t>(i)].Title);
        // IndexOf maps a place back to its position in the list that Rows returned.
        EXPECT_EQ(TReportRows::IndexOf(Client(), rows, rows[static_cast<size_t>(i)].Place), i);
        EXPECT_EQ(TReportRows::MappingsAt(Client(), rows[static_cast<size_t>(i)].Place),
                  TStringLines{"mappings of " + rows[static_cast<size_t>(i)].Title});
    }

    FProject.ProjectManager().SetModified(false);
    const std::string keyOfC = rows[2].Key;
    // Deleting the middle row tests whether the bookmarks of the rows on either side still name
    // them.
    TReportRows::DeleteRow(Project(), rows[1].Place);
    EXPECT_TRUE(FProject.ProjectManager().IsModified()) << "a deleted definition is a change";
    EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "C"}));
    const std::vector<TReportRows::TRow> after = TReportRows::Rows(Client());
    EXPECT_EQ(TReportRows::IndexOf(Client(), after, rows[2].Place), 1) << "C keeps its place";
    EXPECT_EQ(after[1].Key, keyOfC);
    EXPECT_EQ(TReportRows::MappingsAt(Client(), rows[2].Place), TStringLines{"mappings of C"});

    // An edit of the last row stays where it was; a new row goes to the end.
    TReportRows::PostRow(Project(), &rows[2].Place, "C2", {});
    // C is edited through the bookmark taken before the delete and keeps position 1. A new row
    // goes to position 2.
    const TBookmark added = TReportRows::PostRow(Project(), nullptr, "D", {});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "C2", "D"}));
    EXPECT_EQ(TReportRows::IndexOf(Client(), TReportRows::Rows(Client()), added), 2);
}

TEST_F(ReportRowsTest, AnEditOfAnEmptyTableAddsARow)
{
    const TBookmark written = TReportRows::PostRow(Project(), nullptr, "Only", {});
    // Deleting the only row leaves a bookmark that names no row.
    TReportRows::DeleteRow(Project(), written);
    ASSERT_EQ(Table().RecordCount(), 0);
    // The place of a row that is gone: the table has no rows, so the edit adds one.
    TReportRows::PostRow(Project(), &written, "Again", {"x"});
    EXPECT_EQ(Titles(), std::vector<std::string>{"Again"});
}

TEST_F(ReportRowsTest, AProjectWithoutAReportsTableHasNoRowsToWrite)
{
    // A view set built from three nulls has no Reports client.
    TViewSet bare(nullptr, nullptr, nullptr);
    EXPECT_EQ(TReportRows::Client(bare), nullptr);
    // Both writing and deleting throw Exception instead of returning or ignoring.
    EXPECT_THROW(TReportRows::PostRow(bare, nullptr, "Lost", {}), Exception);
    EXPECT_THROW(TReportRows::DeleteRow(bare, TBookmark{}), Exception);
}

} // namespace
