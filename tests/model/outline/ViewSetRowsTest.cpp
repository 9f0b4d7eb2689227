// Rows that a load or a save finds holding their values already are left alone; these tests make
// sure that every row that does not hold them is still written, whichever column differs.

#include "FakeWindows.h"
#include "ModelProject.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "UProjectSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace
{

// Fixture for the row tests: it installs the user and gateway seams and gives helpers that add,
// find, read, overwrite and dump rows of the project's memory tables, all found by NoteHdrSK3.
// Value and SetValue act on the row Seek leaves current, so each of them seeks first.
class ViewSetRowsTest : public ::testing::Test
{
protected:
    // Sets only the named columns, as strings, so every column not named keeps whatever a new row
    // starts with.
    void AddRow(const std::string& client, const std::vector<std::pair<std::string, std::string>>& values)
    {
        TmtxMemTable& table = FProject.Table(client);
        table.Append();
        for (const auto& [name, value] : values)
            table.FieldByName(name)->SetAsString(value);
        table.Post();
    }

    // The row of the key in a table, or false.
    bool Seek(const std::string& client, const std::string& sk3)
    {
        TmtxMemTable& table = FProject.Table(client);
        table.SetIndexName("NoteHdrSK3");
        return table.FindKey({TVariant(sk3)});
    }

    // Blob columns are read as their bytes, so list columns such as LocAddresses compare as plain
    // strings. A missing key fails the test but still reads whatever row is current.
    std::string Value(const std::string& client, const std::string& sk3, const std::string& column)
    {
        EXPECT_TRUE(Seek(client, sk3)) << client << " " << sk3;
        TField* field = FProject.Table(client).FieldByName(column);
        return field->IsBlob() ? field->BlobBytes() : field->AsString();
    }

    // "<null>" clears the column, so that an empty column can be told apart from one holding an
    // empty string (""). Blob columns take the value as bytes. The ASSERT returns from this
    // function at once when the key is missing, and leaves the table untouched.
    void SetValue(const std::string& client, const std::string& sk3, const std::string& column,
                  const std::string& value)
    {
        ASSERT_TRUE(Seek(client, sk3)) << client << " " << sk3;
        TmtxMemTable& table = FProject.Table(client);
        table.Edit();
        TField* field = table.FieldByName(column);
        if (value == "<null>")
            field->Clear();
        else if (field->IsBlob())
            field->SetBlobBytes(value);
        else
            field->SetAsString(value);
        table.Post();
    }

    // Every column of every row of the table, by SK3.
    std::map<std::string, std::vector<std::string>> Rows(const std::string& client)
    {
        TmtxMemTable& table = FProject.Table(client);
        std::map<std::string, std::vector<std::string>> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            std::vector<std::string>& row = rows[table.Fields(2)->AsString()];
            for (int i = 0; i < table.FieldCount(); ++i)
                row.push_back(
                    (table.Fields(i)->IsNull() ? "<null>" : "") +
                    (table.Fields(i)->IsBlob() ? table.Fields(i)->BlobBytes() : table.Fields(i)->AsString()));
        }
        return rows;
    }

    // The seam guards are declared before FProject, so they are installed before the project is
    // built and removed only after it is gone.
    TFakeUserId FUser{"WRITER"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TModelProject FProject;
    TViewSet& FSet = FProject.Project();
};

// --- load: NoteIndx positions into NoteHdr -------------------------------------------------------

TEST_F(ViewSetRowsTest, EveryPositionThatDiffersIsCopiedAndEveryNoteIndxRowWithoutItsItemIsDeleted)
{
    // The view row VA, which the NoteIndx rows below name as their view.
    AddRow("memNoteView", {{"ViewHdrSK1", "V1"},
                           {"ViewHdrSK2", "V2"},
                           {"ViewHdrSK3", "VA"},
                           {"ShortID", "Alpha"},
                           {"ViewIndex", "0"}});
    // Per item: the NoteHdr row's position and the NoteIndx row's (view, parent, child index,
    // tree index, tree level); "<null>" leaves the column empty. NoteIndx rows named by a key
    // that has no NoteHdr row sit between them in key order, two of them next to each other,
    // one first and one last, and one that differs from an item's key in letter case only.
    struct TPosition {
        // The row's NoteHdrSK3, and the key the checks seek by.
        const char* Key;
        std::vector<std::string> Item, Index; // empty: no such row
    } rows[] = {
        {"A0", {}, {"VA", "", "0", "0", "0"}},
        {"A1", {"VA", "", "0", "0", "0"}, {"VA", "", "0", "0", "0"}},
        {"A2", {"VA", "", "1", "1", "0"}, {"VA", "A1", "1", "1", "0"}},
        {"A3", {"VA", "", "2", "2", "0"}, {"VB", "", "2", "2", "0"}},
        {"A4", {}, {"VA", "", "0", "0", "0"}},
        {"A5", {}, {"VA", "", "0", "0", "0"}},
        {"A6", {"VA", "", "3", "3", "0"}, {"VA", "", "7", "3", "0"}},
        {"A7", {"VA", "", "4", "4", "0"}, {"VA", "", "4", "9", "0"}},
        {"A8", {"VA", "", "5", "5", "0"}, {"VA", "", "5", "5", "2"}},
        {"A9", {"VA", "", "<null>", "<null>", "<null>"}, {"VA", "", "0", "6", "0"}},
        {"B1", {"VA", "", "6", "7", "0"}, {"VA", "", "<null>", "<null>", "<null>"}},
        {"B2", {"VA", "", "7", "8", "0"}, {"VA", "", "7", "8", "0"}},
        {"b2", {}, {"VA", "", "8", "9", "0"}},
        {"C1", {"VA", "", "8", "9", "0"}, {}},
        {"Z9", {}, {"VA", "", "0", "0", "0"}},
    };
    // Same order as the five values of TPosition.Item and TPosition.Index.
    const char* columns[] = {"ViewHdrSK3", "Parent_SK3", "ChildIndex", "TreeIndex", "TreeLevel"};
    for (const TPosition& row : rows)
        for (const auto& [client, values] :
             {std::pair("memNoteHdr", row.Item), std::pair("memNoteIndx", row.Index)}) {
            if (values.empty())
                continue;
            // Both tables get the same three keys, derived from the key ("1-A1", "2-A1", "A1"), so
            // a NoteIndx row and a NoteHdr row pair up by NoteHdrSK3.
            std::vector<std::pair<std::string, std::string>> fields = {
                {"NoteHdrSK1", std::string("1-") + row.Key},
                {"NoteHdrSK2", std::string("2-") + row.Key},
                {"NoteHdrSK3", row.Key},
                {"ViewHdrSK1", "V1"}};
            // A "<null>" value adds no column at all, so the new row leaves it empty.
            for (size_t c = 0; c < values.size(); ++c)
                if (values[c] != "<null>")
                    fields.push_back({columns[c], values[c]});
            // Only NoteHdr rows carry a caption.
            if (std::string(client) == "memNoteHdr")
                fields.push_back({"TreeText", row.Key});
            AddRow(client, fields);
        }

    ASSERT_TRUE(FSet.LoadFromClient());

    for (const TPosition& row : rows) {
        SCOPED_TRACE(row.Key);
        // A NoteIndx row survives the load only when its key also has a NoteHdr row. A0, A4, A5,
        // Z9 and b2 lose theirs. b2 goes although B2 stays, so keys must match in letter case. C1
        // never had one.
        ASSERT_EQ(Seek("memNoteIndx", row.Key), !row.Item.empty() && !row.Index.empty());
        if (row.Item.empty() || row.Index.empty())
            continue;
        TmtxMemTable& items = FProject.Table("memNoteHdr");
        ASSERT_TRUE(Seek("memNoteHdr", row.Key));
        // Each of the five position columns of the NoteHdr row must end up as NoteIndx had it. For
        // example, A6's ChildIndex goes from 3 to 7, A8's TreeLevel from 0 to 2, and A3's view
        // from VA to VB.
        for (size_t c = 0; c < std::size(columns); ++c) {
            // A number NoteIndx leaves empty is copied as 0.
            const std::string expected = row.Index[c] == "<null>" ? "0" : row.Index[c];
            // B1's NoteIndx row holds no numbers, so its NoteHdr row gets "0", "0" and "0", not
            // its former 6, 7 and 0.
            EXPECT_EQ(items.FieldByName(columns[c])->AsString(), expected) << columns[c];
        }
    }
    // Nine keys have both rows (A1 to A3, A6 to A9, B1, B2). NoteHdr adds C1 to them, for ten.
    EXPECT_EQ(FProject.RowCount("memNoteIndx"), 9);
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 10);
}

// --- save: NoteHdr and NoteIndx rows --------------------------------------------------------------

struct TStaleColumn {
    const char* Client;
    const char* Column;
    const char* Stored; // what the row holds before the save ("<null>": empty)
    // True only for the NoteIndx columns that give the item's place in the tree: view, parent and
    // child index. Rewriting any of these also gives the row a new NoteHdrSK2.
    bool Moved;         // the NoteIndx row gets a new stamp
};

// Lets gtest name each parameter in its messages as Client.Column=Stored.
void PrintTo(const TStaleColumn& c, std::ostream* out)
{
    *out << c.Client << "." << c.Column << "=" << c.Stored;
}

class ViewSetStaleRowTest : public ViewSetRowsTest, public ::testing::WithParamInterface<TStaleColumn>
{
};

TEST_P(ViewSetStaleRowTest, ASaveRewritesAColumnTheRowNoLongerHoldsAndLeavesTheOtherRowsAlone)
{
    // The item is a child of First with a sibling, addresses, a filter and two flags, so most of
    // its columns hold values other than their defaults.
    const TStaleColumn& stale = GetParam();
    TView& view = FProject.AddView("Tasks");
    TSubdoc& first = FProject.AddItem(view, "First");
    TSubdoc& item = FProject.AddItem(view, "Item", &first);
    FProject.AddItem(view, "Second", &first);
    item.LocAddresses.Add("L1");
    item.WebAddresses.Add("W1");
    item.LocInclude = "*.txt";
    item.NoAudit = true;
    item.LocSubdirs = true;
    ASSERT_TRUE(FSet.SaveToClient());
    const auto itemsBefore = Rows("memNoteHdr");
    const auto positionsBefore = Rows("memNoteIndx");

    // Changes one column of the item's row behind the model. The second save must find the change
    // and write the row back as the first save left it.
    SetValue(stale.Client, item.NoteHdrSK3, stale.Column, stale.Stored);
    ASSERT_TRUE(FSet.SaveToClient());

    EXPECT_EQ(Rows("memNoteHdr"), itemsBefore);
    auto positions = Rows("memNoteIndx");
    // Column 1 of a dumped row is taken to be NoteHdrSK2. After checking that a moved row got a
    // new stamp, the old stamp is put back so the rest of the row still compares whole.
    const size_t stamp = 1; // NoteHdrSK2
    if (stale.Moved) {
        EXPECT_NE(positions[item.NoteHdrSK3][stamp], positionsBefore.at(item.NoteHdrSK3)[stamp]);
        positions[item.NoteHdrSK3][stamp] = positionsBefore.at(item.NoteHdrSK3)[stamp];
    }
    EXPECT_EQ(positions, positionsBefore);
}

// Each stored value differs from what the first save wrote for this item. For example, "" for
// Parent_SK3 differs because the item hangs under First, and "<null>" differs from a written empty
// or zero. NoteIndx.ChildIndex is tried both as another number and as empty.
INSTANTIATE_TEST_SUITE_P(EveryWrittenColumn, ViewSetStaleRowTest,
                         ::testing::Values(TStaleColumn{"memNoteHdr", "NoteHdrSK1", "other", false},
                                           TStaleColumn{"memNoteHdr", "NoteHdrSK2", "other", false},
                                           TStaleColumn{"memNoteHdr", "NoteHdrSK4", "SUPERSEDED", false},
                                           TStaleColumn{"memNoteHdr", "NoteHdrSK6", "SOMEONE", false},
                                           TStaleColumn{"memNoteHdr", "ViewHdrSK1", "<null>", false},
                                           TStaleColumn{"memNoteHdr", "ViewHdrSK3", "VX", false},
                                           TStaleColumn{"memNoteHdr", "Parent_SK3", "", false},
                                           TStaleColumn{"memNoteHdr", "ChildIndex", "<null>", false},
                                           TStaleColumn{"memNoteHdr", "TreeIndex", "40", false},
                                           TStaleColumn{"memNoteHdr", "TreeLevel", "0", false},
                                           TStaleColumn{"memNoteHdr", "TreeText", "Old caption", false},
                                           TStaleColumn{"memNoteHdr", "LocInclude", "*.doc", false},
                                           TStaleColumn{"memNoteHdr", "LocSubdirs", "", false},
                                           TStaleColumn{"memNoteHdr", "NoAudit", "N", false},
                                           TStaleColumn{"memNoteHdr", "AutoTrim", "<null>", false},
                                           TStaleColumn{"memNoteHdr", "PivotPoint", "P", false},
                                           TStaleColumn{"memNoteHdr", "LocAddresses", "L1\r\nL2", false},
                                           TStaleColumn{"memNoteHdr", "WebAddresses", "<null>", false},
                                           TStaleColumn{"memNoteHdr", "EmlAddresses", "E1", false},
                                           TStaleColumn{"memNoteIndx", "NoteHdrSK1", "other", false},
                                           TStaleColumn{"memNoteIndx", "NoteHdrSK4", "SUPERSEDED", false},
                                           TStaleColumn{"memNoteIndx", "ViewHdrSK1", "V0", false},
                                           TStaleColumn{"memNoteIndx", "TreeIndex", "<null>", false},
                                           TStaleColumn{"memNoteIndx", "TreeLevel", "5", false},
                                           TStaleColumn{"memNoteIndx", "ViewHdrSK3", "VX", true},
                                           TStaleColumn{"memNoteIndx", "Parent_SK3", "", true},
                                           TStaleColumn{"memNoteIndx", "ChildIndex", "3", true},
                                           TStaleColumn{"memNoteIndx", "ChildIndex", "<null>", true}));

// Both items write to the single row SHARED. Second is written last, so its caption and its child
// index 1 must win. The three saves check this for a row that is new and for one that already
// holds values.
TEST_F(ViewSetRowsTest, TwoItemsWithOneKeyLeaveTheLastOnesRowWhateverTheRowHeldBefore)
{
    TView& view = FProject.AddView("Tasks");
    TSubdoc& first = FProject.AddItem(view, "First");
    TSubdoc& second = FProject.AddItem(view, "Second");
    second.NoteHdrSK3 = first.NoteHdrSK3 = "SHARED";
    for (int save = 0; save < 3; ++save) {
        ASSERT_TRUE(FSet.SaveToClient());
        EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);
        EXPECT_EQ(Value("memNoteHdr", "SHARED", "TreeText"), "Second") << save;
        EXPECT_EQ(Value("memNoteIndx", "SHARED", "ChildIndex"), "1") << save;
    }
}

// Blanks and tabs around a key are trimmed both in the item and in the row it is stored under. The
// empty keys of Bare are generated and also written to its row. Keys already set are kept as they
// are.
TEST_F(ViewSetRowsTest, ASaveTrimsKeysAndMakesTheMissingOnes)
{
    TView& view = FProject.AddView("Tasks");
    TSubdoc& padded = FProject.AddItem(view, "Padded");
    TSubdoc& bare = FProject.AddItem(view, "Bare");
    TSubdoc& kept = FProject.AddItem(view, "Kept");
    padded.NoteHdrSK3 = " \tPADDED ";
    bare.NoteHdrSK1 = bare.NoteHdrSK2 = bare.NoteHdrSK3 = "";
    kept.NoteHdrSK1 = "ONE";
    kept.NoteHdrSK2 = "TWO";
    kept.NoteHdrSK3 = "KEPT";
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(padded.NoteHdrSK3, "PADDED");
    EXPECT_EQ(Value("memNoteHdr", "PADDED", "TreeText"), "Padded");
    for (const TKeyText* key : {&bare.NoteHdrSK1, &bare.NoteHdrSK2, &bare.NoteHdrSK3})
        EXPECT_FALSE(key->empty());
    EXPECT_EQ(Value("memNoteHdr", bare.NoteHdrSK3, "NoteHdrSK1"), bare.NoteHdrSK1);
    EXPECT_EQ(Value("memNoteHdr", bare.NoteHdrSK3, "NoteHdrSK2"), bare.NoteHdrSK2);
    EXPECT_EQ(Value("memNoteHdr", "KEPT", "NoteHdrSK1"), "ONE");
    EXPECT_EQ(Value("memNoteHdr", "KEPT", "NoteHdrSK2"), "TWO");
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 3);
}

// Again takes over the key of the removed item Gone. Gone's row is deleted, and Again's row must
// then be written under that key even though Again was saved before.
TEST_F(ViewSetRowsTest, AnItemAfterARemovedOneWithItsKeyWritesItsRowAnew)
{
    TView& view = FProject.AddView("Tasks");
    TSubdoc& gone = FProject.AddItem(view, "Gone");
    TSubdoc& again = FProject.AddItem(view, "Again");
    ASSERT_TRUE(FSet.SaveToClient());
    again.NoteHdrSK3 = gone.NoteHdrSK3;
    gone.Removed = true;
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(FProject.RowCount("memControls"), 1) << "the removed item's row was deleted";
    EXPECT_EQ(Value("memNoteHdr", gone.NoteHdrSK3, "TreeText"), "Again");
}

// --- saves after a save: only the items whose values changed are looked at -----------------------

struct TItemEdit {
    const char* Name;
    // Changes one value of item between saves. other is passed in so that a move can give item a
    // new parent.
    std::function<void(TSubdoc& item, TSubdoc& other)> Apply;
};

void PrintTo(const TItemEdit& e, std::ostream* out)
{
    *out << e.Name;
}

class ViewSetNextSaveTest : public ViewSetRowsTest, public ::testing::WithParamInterface<TItemEdit>
{
};

// The two saves first bring the table and the model to one state. The edit is then saved, and the
// snapshot is taken right after that save.
TEST_P(ViewSetNextSaveTest, AValueChangedSinceTheLastSaveIsWrittenByTheNextOne)
{
    // The oracle: once the tables change behind the model, a save compares every row with its
    // item; when that save finds something left to write, the save before it missed it.
    TView& view = FProject.AddView("Tasks");
    TSubdoc& first = FProject.AddItem(view, "First");
    TSubdoc& item = FProject.AddItem(view, "Item", &first);
    TSubdoc& other = FProject.AddItem(view, "Other");
    FProject.AddItem(view, "Last", &other);
    item.LocAddresses.Add("L1");
    ASSERT_TRUE(FSet.SaveToClient());
    ASSERT_TRUE(FSet.SaveToClient());

    GetParam().Apply(item, other);
    ASSERT_TRUE(FSet.SaveToClient());
    const auto items = Rows("memNoteHdr");
    const auto positions = Rows("memNoteIndx");
    // A row added behind the model. The save that follows then compares every row with its item,
    // and any difference shows what the save before it left unwritten. The row itself is removed
    // from the comparison below.
    AddRow("memNoteHdr", {{"NoteHdrSK3", "UNRELATED"}});
    ASSERT_TRUE(FSet.SaveToClient());
    auto itemsAfter = Rows("memNoteHdr");
    itemsAfter.erase("UNRELATED");
    EXPECT_EQ(itemsAfter, items);
    EXPECT_EQ(Rows("memNoteIndx"), positions);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWrittenValue, ViewSetNextSaveTest,
    ::testing::Values(TItemEdit{"Caption", [](TSubdoc& item, TSubdoc&) { item.SetCaption("Renamed"); }},
                      TItemEdit{"Descriptor", [](TSubdoc& item, TSubdoc&) { item.Descriptor = "Described"; }},
                      TItemEdit{"Stamp", [](TSubdoc& item, TSubdoc&) { item.NoteHdrSK2 = "NEWER"; }},
                      TItemEdit{"Superseded",
                                [](TSubdoc& item, TSubdoc&) { item.NoteHdrSK4 = "SUPERSEDED"; }},
                      TItemEdit{"Writer", [](TSubdoc& item, TSubdoc&) { item.NoteHdrSK6 = "SOMEONE"; }},
                      TItemEdit{"Filters", [](TSubdoc& item, TSubdoc&) { item.LocExclude = "*.tmp"; }},
                      TItemEdit{"Flag", [](TSubdoc& item, TSubdoc&) { item.Landscape = true; }},
                      TItemEdit{"LastFlag", [](TSubdoc& item, TSubdoc&) { item.ReadOnly = true; }},
                      TItemEdit{"Folder", [](TSubdoc& item, TSubdoc&) { item.SetLocation("/elsewhere"); }},
                      TItemEdit{"WebAddress", [](TSubdoc& item, TSubdoc&) { item.WebAddresses.Add("W2"); }},
                      TItemEdit{"MailAddress", [](TSubdoc& item, TSubdoc&) { item.EmlAddresses.Add("E2"); }},
                      TItemEdit{"Moved", [](TSubdoc& item, TSubdoc& other) {
                                    // Takes Item out of First and puts it first under Other. Its
                                    // parent and child index change, and Last's child index moves
                                    // from 0 to 1.
                                    auto& siblings = item.Parent->Children;
                                    siblings.erase(std::find(siblings.begin(), siblings.end(), &item));
                                    item.Parent = &other;
                                    other.Children.insert(other.Children.begin(), &item);
                                }}));

TEST_F(ViewSetRowsTest, AChangeBehindTheModelIsWrittenOverAlsoAfterANoteStore)
{
    // A note store keeps the other items' rows trusted only when nothing else changed the table
    // before it.
    TView& view = FProject.AddView("Tasks");
    TSubdoc& changed = FProject.AddItem(view, "Changed");
    TSubdoc& noted = FProject.AddItem(view, "Noted");
    ASSERT_TRUE(FSet.SaveToClient());
    // The caption is changed in the table only. The note store that follows must not lead the next
    // save to skip Changed's row.
    SetValue("memNoteHdr", changed.NoteHdrSK3, "TreeText", "Behind the model");
    FProject.StoreNote(noted, "A note");
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(Value("memNoteHdr", changed.NoteHdrSK3, "TreeText"), "Changed");
    EXPECT_EQ(Value("memNoteHdr", noted.NoteHdrSK3, "TreeText"), "Noted");

    // And after a note store alone, a later change of the noted item still reaches its row.
    FProject.StoreNote(noted, "Another note");
    noted.SetCaption("Noted again");
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(Value("memNoteHdr", noted.NoteHdrSK3, "TreeText"), "Noted again");
    EXPECT_EQ(Value("memNoteHdr", changed.NoteHdrSK3, "TreeText"), "Changed");
}

// Gone takes Kept's key and is removed. Deleting Gone's row must leave Kept's row under that key
// with its caption and child index 0.
TEST_F(ViewSetRowsTest, AnUnchangedItemBeforeARemovedOneWithItsKeyKeepsItsRow)
{
    TView& view = FProject.AddView("Tasks");
    TSubdoc& kept = FProject.AddItem(view, "Kept");
    TSubdoc& gone = FProject.AddItem(view, "Gone");
    ASSERT_TRUE(FSet.SaveToClient());
    gone.NoteHdrSK3 = kept.NoteHdrSK3;
    gone.Removed = true;
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(FProject.RowCount("memControls"), 1) << "the removed item's row was deleted";
    EXPECT_EQ(Value("memNoteHdr", kept.NoteHdrSK3, "TreeText"), "Kept");
    EXPECT_EQ(Value("memNoteIndx", kept.NoteHdrSK3, "ChildIndex"), "0");
}

} // namespace
