/*
 * Checks that TNoteHdrReader turns rows of the memNoteHdr table into items of a view. The fixture
 * appends rows through AddRow. ReadItem then reads the row under the table's cursor, while
 * ReadViewItems searches an index for a value and adds an item for each matching row. The tests
 * cover which columns an item keeps and how its flags and key lists are parsed, empty numbers,
 * index order and superseded rows, keys that fill their columns, and rows a table filter hides.
 * Every item read takes the fake user's id as NoteHdrSK6, not the row's value.
 */
#include "outline/ItemRows.h"

#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class ItemRowsTest : public ::testing::Test
{
protected:
    // Appends and posts one row. The first three fields get keys numbered by FRows, so the first
    // row holds K1-0, K2-0 and K3-0, and the next holds K1-1 and so on. The named values are set
    // afterwards, so a value for one of those fields replaces the numbered key.
    void AddRow(const std::vector<std::pair<std::string, std::string>>& values)
    {
        TmtxMemTable& table = FProject.Table("memNoteHdr");
        table.Append();
        for (int k = 0; k < 3; ++k)
            table.Fields(k)->SetAsString("K" + std::to_string(k + 1) + "-" + std::to_string(FRows));
        for (const auto& [name, value] : values) {
            TField* field = table.FieldByName(name);
            // Blob columns take the value as raw bytes; all other columns take it as text.
            if (field->IsBlob())
                field->SetBlobBytes(value);
            else
                field->SetAsString(value);
        }
        table.Post();
        ++FRows;
    }

    // The id that every item read carries as NoteHdrSK6, whatever its row holds; the guard
    // installs it through InstallUserId.
    TFakeUserId FUser{"READER"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    TView& FView = FProject.AddView("Loaded");
    int FRows = 0;
};

TEST_F(ItemRowsTest, ARowBecomesAnItemWithEveryColumnItKeeps)
{
    // A lower-case y for NoSearch, lower-case locked for LocLocking and an empty ReadOnly all read
    // as false. The three address lines are split at CRLF and come back sorted ignoring case, with
    // a-KEY dropped as a match of A-key. The padded TreeText keeps its spaces.
    AddRow({{"NoteHdrSK4", ""},
            {"NoteHdrSK6", "WRITER"},
            {"ViewHdrSK1", "V1"},
            {"ViewHdrSK3", "V3"},
            {"Parent_SK3", "P3"},
            {"ChildIndex", "4"},
            {"TreeIndex", "17"},
            {"TreeLevel", "2"},
            {"TreeText", " Caption "},
            {"Descriptor", "Original"},
            {"Location", " /old/place "},
            {"LocInclude", "*.txt"},
            {"LocExclude", "*.bak"},
            {"LocSubdirs", "SUBDIR"},
            {"LocLocking", "locked"},
            {"PageBreak", "Y"},
            {"AutoTrim", "N"},
            {"NoAudit", "Y"},
            {"NoSearch", "y"},
            {"Landscape", "Y"},
            {"ReadOnly", ""},
            {"Header", "Y"},
            {"IncludeAllCells", "Y"},
            {"UseAsTemplate", "Y"},
            {"LocAddresses", "b-key\r\nA-key\r\na-KEY"},
            {"WebAddresses", "w1"},
            {"EmlAddresses", ""}});
    TmtxMemTable& table = FProject.Table("memNoteHdr");
    table.First();
    // The cursor stands on the only row, so ReadItem reads it from the buffer. ReadViewItems then
    // finds the same row through the V3 value and appends a second item, Item(1).
    const TNoteHdrReader reader(table);
    // From the work buffer (the full layout), and from the stored record (the compact one).
    TSubdoc* buffered = reader.ReadItem(FView);
    ASSERT_EQ(reader.ReadViewItems(FView, "ViewHdrSK3", "V3"), 1);
    for (TSubdoc* item : {buffered, FView.Items.Item(1)}) {
        SCOPED_TRACE(item == buffered ? "work buffer" : "stored record");
        EXPECT_TRUE(FView.Items.Contains(item));
        EXPECT_EQ(item->View, &FView);
        EXPECT_EQ(item->TreeText, " Caption ");
        EXPECT_EQ(item->NoteHdrSK1, "K1-0");
        EXPECT_EQ(item->NoteHdrSK2, "K2-0");
        EXPECT_EQ(item->NoteHdrSK3, "K3-0");
        EXPECT_EQ(item->NoteHdrSK6, "READER"); // the writer of the next save
        EXPECT_EQ(item->ViewHdrSK1, "V1");
        EXPECT_EQ(item->ViewHdrSK3, "V3");
        EXPECT_EQ(item->Parent_SK3, "P3");
        EXPECT_EQ(item->ChildIndex, 4);
        EXPECT_EQ(item->TreeIndex, 17);
        EXPECT_EQ(item->TreeLevel, 2);
        EXPECT_EQ(item->LocInclude, "*.txt");
        EXPECT_EQ(item->LocExclude, "*.bak");
        EXPECT_TRUE(item->LocSubdirs);
        EXPECT_FALSE(item->LocLocking); // only "LOCKED" as it stands
        EXPECT_TRUE(item->PageBreak && item->NoAudit && item->Landscape && item->Header &&
                    item->IncludeAllCells && item->UseAsTemplate);
        EXPECT_FALSE(item->AutoTrim || item->NoSearch || item->ReadOnly);
        // The key lists replace the Location column's folder.
        EXPECT_EQ(item->LocAddresses.Strings(), (std::vector<std::string>{"A-key", "b-key"}));
        EXPECT_EQ(item->WebAddresses.Strings(), std::vector<std::string>{"w1"});
        EXPECT_TRUE(item->EmlAddresses.Empty());
        // Parent_SK3 is kept only as a key; reading links no item to a parent.
        EXPECT_EQ(item->Parent, nullptr);
    }
}

TEST_F(ItemRowsTest, EmptyNumbersReadAsZeroAndTheManualIsReadOnly)
{
    // Only two columns are set, so every number and flag column is empty, and the Location column
    // on its own gives no key list.
    AddRow({{"TreeText", "Bare"}, {"Location", " /only/place "}});
    // Because the project is read-only, the item is read-only too, although its row has no
    // ReadOnly value.
    FProject.Project().ReadOnly = true;
    TmtxMemTable& table = FProject.Table("memNoteHdr");
    table.First();
    TSubdoc* item = TNoteHdrReader(table).ReadItem(FView);
    EXPECT_EQ(item->ChildIndex, 0);
    EXPECT_EQ(item->TreeIndex, 0);
    EXPECT_EQ(item->TreeLevel, 0);
    EXPECT_TRUE(item->ReadOnly);
    EXPECT_FALSE(item->AutoTrim || item->Header);
    EXPECT_TRUE(item->LocAddresses.Empty());
}

TEST_F(ItemRowsTest, AViewsRowsAreReadInIndexOrderWithoutSupersededOnes)
{
    // Four rows fall under V-A when case is ignored, and one of them is superseded by its
    // NoteHdrSK4 value. B1 and Z lie outside the range.
    AddRow({{"TreeText", "A1"}, {"ViewHdrSK3", "V-A"}, {"ViewHdrSK1", "S-A"}});
    AddRow({{"TreeText", "B1"}, {"ViewHdrSK3", "V-B"}});
    AddRow({{"TreeText", "A2"}, {"ViewHdrSK3", "v-a"}}); // the index ignores letter case
    AddRow({{"TreeText", "Old"}, {"ViewHdrSK3", "V-A"}, {"NoteHdrSK4", "SUPERSEDED"}});
    AddRow({{"TreeText", "A3"}, {"ViewHdrSK3", "V-A"}});
    AddRow({{"TreeText", "Z"}, {"ViewHdrSK3", "V-Z"}});
    TmtxMemTable& table = FProject.Table("memNoteHdr");
    // The order a range of the index gives.
    std::vector<std::string> ranged, rangedKeys;
    // The expected captions and keys come straight from the table: a range over the same index,
    // skipping rows that have a NoteHdrSK4 value.
    table.SetIndexName("ViewHdrSK3");
    table.SetRange({TVariant("V-A")}, {TVariant("V-A")});
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName("NoteHdrSK4")->AsString().empty()) {
            ranged.push_back(table.FieldByName("TreeText")->AsString());
            rangedKeys.push_back(table.FieldByName("ViewHdrSK3")->AsString() + "/" +
                                 table.FieldByName("ViewHdrSK1")->AsString());
        }
    table.CancelRange();
    ASSERT_EQ(ranged.size(), 3u);

    const TNoteHdrReader reader(table);
    // The call returns 4, one more than the three items it adds; those three match the range above
    // in order.
    EXPECT_EQ(reader.ReadViewItems(FView, "ViewHdrSK3", "V-A"), 4);
    EXPECT_EQ(TModelProject::Outline(FView), ""); // read, not linked
    // Each item keeps its own row's view keys as they are written, though rows alike share them.
    std::vector<std::string> captions, keys;
    for (int i = 0; i < FView.Items.Count(); ++i) {
        captions.push_back(FView.Items.Item(i)->TreeText);
        // A2 keeps its lower-case v-a, and only A1 has a ViewHdrSK1 value, S-A.
        keys.push_back(FView.Items.Item(i)->ViewHdrSK3.Text() + "/" + FView.Items.Item(i)->ViewHdrSK1.Text());
    }
    EXPECT_EQ(captions, ranged);
    EXPECT_EQ(keys, rangedKeys);
    EXPECT_FALSE(table.RangeActive());

    TView& other = FProject.AddView("Other");
    // A value that matches no rows gives 0. ReadViewItems also searches other indexes; in
    // ViewHdrSK1 only A1 has S-A.
    EXPECT_EQ(reader.ReadViewItems(other, "ViewHdrSK3", "V-NONE"), 0);
    EXPECT_EQ(reader.ReadViewItems(other, "ViewHdrSK1", "S-A"), 1);
    ASSERT_EQ(other.Items.Count(), 1);
    EXPECT_EQ(other.Items.Item(0)->TreeText, "A1");
}

TEST_F(ItemRowsTest, KeysAsWideAsTheirColumnsAreReadWhole)
{
    const std::string sk1(20, '1'), sk3(20, '3'), parent(20, 'P'), view(20, 'V');
    // Each key column gets twenty characters, and NoteHdrSK1 here replaces the numbered key that
    // AddRow writes.
    AddRow({{"NoteHdrSK1", sk1},
            {"NoteHdrSK3", sk3},
            {"Parent_SK3", parent},
            {"ViewHdrSK3", view},
            {"TreeText", "Wide"},
            {"PageBreak", "Y"}});
    TmtxMemTable& table = FProject.Table("memNoteHdr");
    table.First();
    const TNoteHdrReader reader(table);
    // From the work buffer, and from the stored record.
    const TSubdoc* buffered = reader.ReadItem(FView);
    ASSERT_EQ(reader.ReadViewItems(FView, "ViewHdrSK3", view), 1);
    // Both ways of reading give the keys whole, not cut short.
    for (const TSubdoc* item : {buffered, static_cast<const TSubdoc*>(FView.Items.Item(1))}) {
        EXPECT_EQ(item->NoteHdrSK1, sk1);
        EXPECT_EQ(item->NoteHdrSK3, sk3);
        EXPECT_EQ(item->Parent_SK3, parent);
        EXPECT_EQ(item->ViewHdrSK3, view);
        EXPECT_EQ(item->TreeText, "Wide");
        EXPECT_TRUE(item->PageBreak);
    }
}

TEST_F(ItemRowsTest, RowsTheTableHidesAreNotRead)
{
    for (const char* caption : {"A1", "Hidden", "A2"})
        AddRow({{"TreeText", caption}, {"ViewHdrSK3", "V-A"}});
    AddRow({{"TreeText", "B1"}, {"ViewHdrSK3", "V-B"}});
    TmtxMemTable& table = FProject.Table("memNoteHdr");
    // The filter hides the row captioned Hidden, so ReadViewItems skips it and counts only the two
    // visible V-A rows.
    table.OnFilterRecord = [](TDataSet* data) {
        return data->FieldByName("TreeText")->AsString() != "Hidden";
    };
    table.SetFiltered(true);

    EXPECT_EQ(TNoteHdrReader(table).ReadViewItems(FView, "ViewHdrSK3", "V-A"), 2);
    std::vector<std::string> captions;
    for (int i = 0; i < FView.Items.Count(); ++i)
        captions.push_back(FView.Items.Item(i)->TreeText);
    // Sorted, because this test checks only which rows were read, not their order.
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<std::string>{"A1", "A2"}));
}

} // namespace
