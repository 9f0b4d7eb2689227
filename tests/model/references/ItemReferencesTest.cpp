// What a view window shows of its item's references.

#include "OpenProjects.h"
#include "UMem.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "references/ItemReferences.h"

#include <gtest/gtest.h>

namespace
{

// Checks LoadItemReferences, which reloads a TDataStoreSet with every reference of an item's
// project and returns what the item's view shows: whether the pages and the notes bar are visible,
// which kinds have a page, each kind's lines and the listing of the kind asked for. The fixture
// opens one project holding one item. AddRow puts reference rows in the project's tables, and the
// item links a row by adding its third key to one of its address lists. Each test loads into the
// same FSet more than once, so each later count also shows that a load replaces the set's
// contents.
class ItemReferencesTest : public ::testing::Test
{
protected:
    // Writes one row into the table the kind maps to. The three key columns get "1"+sk3, "2"+sk3
    // and sk3, so AddRow(rkLocation, "L1", ...) stores 1L1, 2L1 and L1, and the value column gets
    // value.
    void AddRow(int kind, const std::string& sk3, const std::string& value)
    {
        const UDataStore::TKindTable columns = UDataStore::KindTable(kind);
        TmtxMemTable& table = FProject.Tables().ClientByName(columns.Client)->Table();
        table.Append();
        table.FieldByName(std::string(columns.KeyStem) + "1")->SetAsString("1" + sk3);
        table.FieldByName(std::string(columns.KeyStem) + "2")->SetAsString("2" + sk3);
        table.FieldByName(std::string(columns.KeyStem) + "3")->SetAsString(sk3);
        table.FieldByName(columns.ValueColumn)->SetAsString(value);
        table.Post();
    }
    static std::vector<std::string> Texts(const std::vector<TReferenceLine>& lines)
    {
        std::vector<std::string> texts;
        for (const TReferenceLine& line : lines)
            texts.push_back(line.Text);
        return texts;
    }

    TOpenProjects FOpen;
    // Members are built in declaration order: FOpen must come before FProject, and FProject before
    // FItem, because each initializer uses the member above it.
    TComDoc& FProject = FOpen.NewProject();
    TSubdoc& FItem = TOpenProjects::AddItem(FProject, "Item");
    TDataStoreSet FSet;
};

TEST_F(ItemReferencesTest, TheListsHoldTheItemsReferencesByKind)
{
    AddRow(rkLocation, "L1", "/plans");
    // L2 stays unlinked, so it is loaded into the set but must not appear in the item's location
    // list.
    AddRow(rkLocation, "L2", "/unused");
    AddRow(rkWebAddress, "W1", "http://example.com");
    AddRow(rkDocument, "D1", "report.txt");
    FItem.LocAddresses.Add("L1");
    FItem.WebAddresses.Add("W1");
    FItem.DocAddresses.Add("D1");

    // Asking for the web-address kind makes Listing hold the web lines, while Lists still holds
    // every kind.
    const TItemReferences shown = LoadItemReferences(FSet, &FItem, rkWebAddress);

    EXPECT_TRUE(shown.PagesVisible);
    EXPECT_TRUE(shown.NotesBarVisible);
    EXPECT_EQ(shown.KindShown, (std::array<bool, 5>{false, true, true, true, false}));
    EXPECT_EQ(Texts(shown.Lists[rkLocation]), std::vector<std::string>{"/plans"});
    EXPECT_EQ(Texts(shown.Lists[rkDocument]), std::vector<std::string>{"report.txt"});
    EXPECT_TRUE(shown.Lists[rkEmail].empty());
    EXPECT_EQ(Texts(shown.Listing), std::vector<std::string>{"http://example.com"});
    ASSERT_EQ(FSet.Count(), 4) << "the set holds all of the project's references";
    EXPECT_TRUE(FSet.Contains(shown.Lists[rkLocation][0].Reference));

    // Shown again, the set is loaded anew, not appended to.
    const TItemReferences again = LoadItemReferences(FSet, &FItem, rkLocation);
    EXPECT_EQ(FSet.Count(), 4);
    EXPECT_EQ(Texts(again.Listing), std::vector<std::string>{"/plans"});
}

TEST_F(ItemReferencesTest, EmailAddressesAloneShowThePagesButNotTheBar)
{
    AddRow(rkEmail, "E1", "ann@example.org");
    FItem.EmlAddresses.Add("E1");
    const TItemReferences shown = LoadItemReferences(FSet, &FItem, rkEmail);
    EXPECT_TRUE(shown.PagesVisible);
    EXPECT_FALSE(shown.NotesBarVisible);
    EXPECT_EQ(shown.KindShown, (std::array<bool, 5>{false, false, false, false, true}));
    EXPECT_EQ(Texts(shown.Listing), std::vector<std::string>{"ann@example.org"});
}

TEST_F(ItemReferencesTest, NoItemOrAClosedProjectLeavesTheSetEmpty)
{
    AddRow(rkLocation, "L1", "/plans");
    FItem.LocAddresses.Add("L1");
    LoadItemReferences(FSet, &FItem, rkLocation);
    ASSERT_EQ(FSet.Count(), 1);

    // A null item hides the pages and empties the set that the previous load filled.
    const TItemReferences none = LoadItemReferences(FSet, nullptr, rkLocation);
    EXPECT_FALSE(none.PagesVisible);
    EXPECT_EQ(FSet.Count(), 0);

    // An item of a project that is not among the program's open projects.
    TOpenProjects other;
    TComDoc& elsewhere = other.NewProject();
    TSubdoc& stray = TOpenProjects::AddItem(elsewhere, "Stray");
    stray.LocAddresses.Add("L1");
    // Reloading for FItem refills the set to one store, so the check after the stray load shows
    // that load emptying it.
    LoadItemReferences(FSet, &FItem, rkLocation);
    ASSERT_EQ(FSet.Count(), 1);
    const TItemReferences shown = LoadItemReferences(FSet, &stray, rkLocation);
    EXPECT_TRUE(shown.PagesVisible) << "the pages follow the item's keys";
    EXPECT_TRUE(shown.Lists[rkLocation].empty());
    EXPECT_EQ(FSet.Count(), 0) << "no reference of another project is kept";
}

} // namespace
