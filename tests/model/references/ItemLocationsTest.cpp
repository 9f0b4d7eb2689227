// The conversion of folders and web addresses that items of older projects keep as plain texts.

#include "OpenProjects.h"
#include "UMem.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "references/DataStore.h"
#include "references/ItemLocations.h"

#include <gtest/gtest.h>

namespace
{

const char* const kKey = "73895000000000012345";

class ItemLocationsTest : public ::testing::Test
{
protected:
    struct TRow {
        std::string SK1, SK2, SK3, Value;
    };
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
    FOld.LocAddresses.Add("C:\\Projects\\Old");
    FOld.LocAddresses.Add(kKey);
    FOld.WebAddresses.Add("www.example.com");
    FCurrent.LocAddresses.Add(kKey);

    MigrateItemLocations(FProject.ViewSet());
    MigrateItemWebAddresses(FProject.ViewSet());

    const auto folders = Rows(rkLocation);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].Value, "C:\\Projects\\Old");
    EXPECT_EQ(folders[0].SK3.size(), 20u);
    ASSERT_EQ(Rows(rkWebAddress).size(), 1u);
    EXPECT_EQ(Rows(rkWebAddress)[0].Value, "www.example.com");
    EXPECT_TRUE(FOld.LocAddresses.Empty()) << "keys go with the texts";
    EXPECT_TRUE(FOld.WebAddresses.Empty());
    EXPECT_EQ(FCurrent.LocAddresses.Strings(), std::vector<std::string>{kKey}) << "only keys: unchanged";

    // The same text converted again refreshes its row.
    FCurrent.LocAddresses.Add("c:\\projects\\old");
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
    FProject.ViewSet().ReadOnly = true;
    FOld.LocAddresses.Add("/srv/old");
    MigrateItemLocations(FProject.ViewSet());
    EXPECT_TRUE(Rows(rkLocation).empty());
    EXPECT_TRUE(FOld.LocAddresses.Empty());

    FProject.ViewSet().ReadOnly = false;
    AddLocationRow(FProject.ViewSet(), "   ");
    EXPECT_TRUE(Rows(rkLocation).empty());
}

TEST_F(ItemLocationsTest, TheInstalledConversionRunsAtTheEndOfEveryLoad)
{
    FOld.LocAddresses.Add("/srv/old");
    FOld.WebAddresses.Add("www.example.com");
    ASSERT_TRUE(FProject.ViewSet().SaveToClient()) << FOpen.LogText();
    InstallItemLocationMigration();
    const bool loaded = FProject.ViewSet().LoadFromClient();
    InstallReferenceMigration(nullptr);
    ASSERT_TRUE(loaded) << FOpen.LogText();

    ASSERT_EQ(Rows(rkLocation).size(), 1u);
    EXPECT_EQ(Rows(rkLocation)[0].Value, "/srv/old");
    ASSERT_EQ(Rows(rkWebAddress).size(), 1u);
    EXPECT_EQ(Rows(rkWebAddress)[0].Value, "www.example.com");
    std::vector<TSubdoc*> items;
    FProject.ViewSet().CollectItems(items);
    for (TSubdoc* item : items) {
        EXPECT_TRUE(item->LocAddresses.Empty()) << item->TreeText;
        EXPECT_TRUE(item->WebAddresses.Empty()) << item->TreeText;
    }
}

} // namespace
