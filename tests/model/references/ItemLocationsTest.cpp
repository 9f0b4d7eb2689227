// The conversion of folders and web addresses that items of older projects keep as plain texts.

#include "OpenProjects.h"
#include "ReferenceRows.h"
#include "UMem.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "references/DataStore.h"
#include "references/ItemLocations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const char* const kKey = "73895000000000012345";

// Each test gets a new fixture with one new project holding two items, "Old" and "Current".
// FProject binds to FOpen, so FOpen must stay declared before it.
class ItemLocationsTest : public ::testing::Test
{
protected:
    struct TRow {
        std::string SK1, SK2, SK3, Value;
    };
    // Reads every row of the table that the kind maps to, from First to Eof. The three key columns
    // are named by the kind's KeyStem followed by 1, 2 and 3.
    std::vector<TRow> Rows(int kind)
    {
        TmtxMemTable& table = FProject.Tables().ClientByName(UDataStore::KindTable(kind).Client)->Table();
        const std::string stem = UDataStore::KindTable(kind).KeyStem;
        std::vector<TRow> rows;
        for (table.First(); !table.Eof(); table.Next())
            rows.push_back({table.FieldByName(stem + "1")->AsString(),
                            table.FieldByName(stem + "2")->AsString(),
                            table.FieldByName(stem + "3")->AsString(),
                            table.FieldByName(UDataStore::KindTable(kind).ValueColumn)->AsString()});
        return rows;
    }

    TOpenProjects FOpen;
    TComDoc& FProject = FOpen.NewProject();
    TSubdoc& FOld = TOpenProjects::AddItem(FProject, "Old");
    TSubdoc& FCurrent = TOpenProjects::AddItem(FProject, "Current");
};

TEST_F(ItemLocationsTest, PlainTextsBecomeRowsAndLeaveTheItemsLists)
{
    // Old mixes plain texts with a key, while Current holds only the key.
    FOld.LocAddresses.Add("C:\\Projects\\Old");
    FOld.LocAddresses.Add(kKey);
    FOld.WebAddresses.Add("www.example.com");
    FCurrent.LocAddresses.Add(kKey);

    MigrateItemLocations(FProject.ViewSet());
    MigrateItemWebAddresses(FProject.ViewSet());

    const auto folders = Rows(rkLocation);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].Value, "C:\\Projects\\Old");
    // The key made for a new row has twenty characters, the same length as kKey.
    EXPECT_EQ(folders[0].SK3.size(), 20u);
    ASSERT_EQ(Rows(rkWebAddress).size(), 1u);
    EXPECT_EQ(Rows(rkWebAddress)[0].Value, "www.example.com");
    EXPECT_TRUE(FOld.LocAddresses.Empty()) << "keys go with the texts";
    EXPECT_TRUE(FOld.WebAddresses.Empty());
    // A list that holds only keys has nothing to convert. In a list that also holds texts, the
    // keys are removed along with the texts.
    EXPECT_EQ(FCurrent.LocAddresses.Strings(), std::vector<std::string>{kKey}) << "only keys: unchanged";

    // The same text converted again refreshes its row.
    FCurrent.LocAddresses.Add("c:\\projects\\old");
    // The lower-case variant matches the existing row with case ignored. SK1 and SK3 stay the
    // same, SK2 changes and the value takes the newer text.
    MigrateItemLocations(FProject.ViewSet());
    const auto again = Rows(rkLocation);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].SK1, folders[0].SK1);
    EXPECT_EQ(again[0].SK3, folders[0].SK3);
    EXPECT_NE(again[0].SK2, folders[0].SK2);
    EXPECT_EQ(again[0].Value, "c:\\projects\\old");
    EXPECT_TRUE(FCurrent.LocAddresses.Empty());
}

TEST_F(ItemLocationsTest, AReadOnlyProjectGetsNoRowsButItsListsAreEmptied)
{
    // In a read-only project no rows are written, but the plain texts are still removed from the
    // items.
    FProject.ViewSet().ReadOnly = true;
    FOld.LocAddresses.Add("/srv/old");
    MigrateItemLocations(FProject.ViewSet());
    EXPECT_TRUE(Rows(rkLocation).empty());
    EXPECT_TRUE(FOld.LocAddresses.Empty());

    FProject.ViewSet().ReadOnly = false;
    // A text made only of blanks is empty once trimmed, so no row is added.
    AddLocationRow(FProject.ViewSet(), "   ");
    EXPECT_TRUE(Rows(rkLocation).empty());
}

TEST_F(ItemLocationsTest, TheInstalledConversionRunsAtTheEndOfEveryLoad)
{
    FOld.LocAddresses.Add("/srv/old");
    FOld.WebAddresses.Add("www.example.com");
    // Saving first gives the load stored items that still carry the plain texts.
    ASSERT_TRUE(FProject.ViewSet().SaveToClient()) << FOpen.LogText();
    InstallItemLocationMigration();
    const bool loaded = FProject.ViewSet().LoadFromClient();
    // The migration is removed before the ASSERT below, because a failing ASSERT returns early and
    // would leave the migration installed for later tests.
    InstallReferenceMigration(nullptr);
    ASSERT_TRUE(loaded) << FOpen.LogText();

    ASSERT_EQ(Rows(rkLocation).size(), 1u);
    EXPECT_EQ(Rows(rkLocation)[0].Value, "/srv/old");
    ASSERT_EQ(Rows(rkWebAddress).size(), 1u);
    EXPECT_EQ(Rows(rkWebAddress)[0].Value, "www.example.com");
    std::vector<TSubdoc*> items;
    // Every item of the project is checked, not only the two that were given texts.
    FProject.ViewSet().CollectItems(items);
    for (TSubdoc* item : items) {
        EXPECT_TRUE(item->LocAddresses.Empty()) << item->TreeText;
        EXPECT_TRUE(item->WebAddresses.Empty()) << item->TreeText;
    }
}

// Each text converted by two loads of the same stored items: the second load refreshes the rows the
// first one made, whatever the letter case, the blanks around the text or its length.
TEST_F(ItemLocationsTest, ASecondLoadRefreshesTheRowsOfTheFirst)
{
    // The long folder is 125 characters: five for "/srv/" and 120 for the x's.
    const std::string longFolder = "/srv/" + std::string(120, 'x');
    const struct {
        TSubdoc* Item;
        int Kind;
        std::string Text;
    } texts[] = {
        {&FOld, rkLocation, "/srv/plans"},
        {&FCurrent, rkLocation, "/SRV/PLANS"},
        {&FOld, rkLocation, "  /srv/blanks  "},
        {&FOld, rkLocation, longFolder},
        {&FCurrent, rkWebAddress, "www.example.com"},
        {&FOld, rkWebAddress, "WWW.EXAMPLE.COM"},
        {&FOld, rkWebAddress, "http://second.example"},
    };
    for (const auto& text : texts)
        UDataStore::KeyList(text.Item, text.Kind)->Add(text.Text);
    ASSERT_TRUE(FProject.ViewSet().SaveToClient()) << FOpen.LogText();
    InstallItemLocationMigration();
    // Indexed as loads[load][kind][row], where kind 0 is the folder rows and kind 1 is the web
    // address rows.
    std::vector<std::vector<std::vector<TReferenceRow>>> loads;
    // There are three loads, and loads 1 and 2 are each compared with load 0.
    for (int load = 0; load < 3; ++load) {
        const bool loaded = FProject.ViewSet().LoadFromClient();
        EXPECT_TRUE(loaded) << FOpen.LogText();
        loads.push_back({ReferenceRows(FProject, rkLocation), ReferenceRows(FProject, rkWebAddress)});
    }
    InstallReferenceMigration(nullptr);

    ASSERT_EQ(loads[0][0].size(), 3u) << "three folders, one of them in two letter cases";
    ASSERT_EQ(loads[0][1].size(), 2u);
    for (size_t load = 1; load < loads.size(); ++load)
        for (size_t kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE("load " + std::to_string(load) + ", table " + std::to_string(kind));
            // SK2 is not compared, because a refresh changes it, as the first test shows.
            ASSERT_EQ(loads[load][kind].size(), loads[0][kind].size());
            for (size_t row = 0; row < loads[0][kind].size(); ++row) {
                EXPECT_EQ(loads[load][kind][row].SK1, loads[0][kind][row].SK1);
                EXPECT_EQ(loads[load][kind][row].SK3, loads[0][kind][row].SK3);
                EXPECT_EQ(loads[load][kind][row].Value, loads[0][kind][row].Value);
            }
        }
}

TEST_F(ItemLocationsTest, ListLocationsAppendsEachFolderOnceTrimmed)
{
    // Of the five inputs only "   " is dropped. " /a" and "/A" still give two rows, because adding
    // a row does not merge case variants.
    for (const char* folder : {"   ", " /a", "/A", "  /b ", "/C"})
        AddLocationRow(FProject.ViewSet(), folder);
    ASSERT_EQ(Rows(rkLocation).size(), 4u) << "the blank one is not added";
    // The list already holds "/c", so "/C" is treated as a duplicate with case ignored. The two
    // "a" rows yield one entry.
    std::vector<std::string> list{"/c"};
    ListLocations(FProject.ViewSet(), list);
    EXPECT_EQ(list, (std::vector<std::string>{"/c", "/b", "/a"})) << "in Location order, case ignored";
}

TEST_F(ItemLocationsTest, ListScopeLocationsListsTheCurrentProjectOrEveryOne)
{
    TComDoc& other = FOpen.NewProject();
    AddLocationRow(FProject.ViewSet(), "/srv/current");
    AddLocationRow(other.ViewSet(), "/srv/other");
    AddLocationRow(other.ViewSet(), "/SRV/CURRENT");
    FOpen.Docs().CurrentDocument = &FProject;
    const struct {
        int Scope;
        std::vector<std::string> Folders;
    } scopes[] = {
        {0, {"/srv/current"}}, {1, {"/srv/current"}}, {2, {}}, {3, {"/srv/current", "/srv/other"}}, {4, {}},
    };
    for (const auto& scope : scopes) {
        SCOPED_TRACE(scope.Scope);
        // Each call starts from a non-empty list, so these checks also show that the list is
        // cleared first.
        std::vector<std::string> list{"left over"};
        ListScopeLocations(FOpen.Docs(), list, scope.Scope);
        EXPECT_EQ(list, scope.Folders);
    }
    // With no current project, scope 1, which otherwise lists the current project's folders, gives
    // an empty list.
    FOpen.Docs().CurrentDocument = nullptr;
    std::vector<std::string> list{"left over"};
    ListScopeLocations(FOpen.Docs(), list, 1);
    EXPECT_TRUE(list.empty()) << "no current project";
}

} // namespace
