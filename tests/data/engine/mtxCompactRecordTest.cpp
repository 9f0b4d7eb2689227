// Stored records in the compact layout against records of the full layout: a table with compact
// storage must show, order, find and save exactly what the same table without it does.

#include "LargeBlocks.h"
#include "mtxMemTable.h"

#include "WorkPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{

struct TFieldSpec {
    const char* Name;
    TFieldType Type;
    int Size;
};

// Texts of every width class (a byte or two inside, a few, a key, a caption), numbers, dates, a
// flag, a note and a blob.
const std::vector<TFieldSpec> kFields = {
    {"Key", ftString, 20},   {"Name", ftString, 40}, {"Flag", ftString, 1}, {"Pair", ftString, 3},
    {"Code", ftString, 4},   {"Tag", ftString, 5},   {"Num", ftInteger, 0}, {"Price", ftFloat, 0},
    {"When", ftDateTime, 0}, {"Ok", ftBoolean, 0},   {"Note", ftMemo, 0},   {"Data", ftBlob, 0},
};

void Define(TmtxMemTable& table, bool compact)
{
    for (const TFieldSpec& f : kFields)
        table.FieldDefs().Add(f.Name, f.Type, f.Size, false);
    table.IndexDefs().Add("ixKey", "Key", ixUnique);
    table.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
    table.IndexDefs().Add("ixNum", "Num;Tag", ixDescending);
    table.IndexDefs().Add("ixCode", "Code;Pair", 0);
    table.CompactStorage = compact;
}

// One table's rows, every field of every visible row in the order of the given index ("" is the
// row order), nulls marked.
std::vector<std::string> Dump(TmtxMemTable& table, const std::string& index)
{
    table.SetIndexName(index);
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (const TFieldSpec& f : kFields) {
            TField* field = table.FieldByName(f.Name);
            row += field->IsNull() ? "<null>" : (field->IsBlob() ? field->BlobBytes() : field->AsString());
            row += '|';
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Saved(TmtxMemTable& table)
{
    TmtxBinaryStreamFormat format;
    TMemoryStream stream;
    table.SaveToStreamViaFormat(stream, &format);
    return stream.Bytes();
}

// The full table and the compact one, opened; every verb does the same to both.
struct TTwin {
    TmtxMemTable Full, Compact;

    TTwin()
    {
        Define(Full, false);
        Define(Compact, true);
        for (TmtxMemTable* table : {&Full, &Compact}) {
            table->CreateTable();
            table->Open();
        }
    }
    // Runs the step on both tables; both must fail alike (the error texts are compared).
    void Both(const std::function<void(TmtxMemTable&)>& step)
    {
        std::string errors[2];
        int i = 0;
        for (TmtxMemTable* table : {&Full, &Compact}) {
            try {
                step(*table);
            } catch (const Exception& e) {
                errors[i] = e.Message();
                if (table->State() == dsEdit || table->State() == dsInsert)
                    table->Cancel();
            }
            ++i;
        }
        ASSERT_EQ(errors[0], errors[1]);
    }
    void ExpectSame(const std::string& when)
    {
        SCOPED_TRACE(when);
        for (const char* index : {"", "ixKey", "ixName", "ixNum", "ixCode"})
            ASSERT_EQ(Dump(Full, index), Dump(Compact, index)) << index;
        Full.SetIndexName("");
        Compact.SetIndexName("");
        ASSERT_EQ(Saved(Full), Saved(Compact));
        // The compact table really holds compact records.
        TmtxCommon* store = Compact.Common();
        for (int id = 0; id < store->RecordCount(); ++id) {
            if (PmtxRecord record = store->Records(id)) {
                ASSERT_TRUE(TmtxCommon::IsCompact(record)) << "record " << id;
            }
        }
    }
};

// Values of one row; an absent optional is null.
struct TRow {
    std::optional<std::string> Texts[6]; // Key, Name, Flag, Pair, Code, Tag
    std::optional<int> Num;
    std::optional<double> Price;
    std::optional<double> When;
    std::optional<bool> Ok;
    std::optional<std::string> Note, Data;
};

void Write(TmtxMemTable& table, const TRow& row)
{
    for (int i = 0; i < 6; ++i) {
        TField* field = table.FieldByName(kFields[size_t(i)].Name);
        row.Texts[i] ? field->SetAsString(*row.Texts[i]) : field->Clear();
    }
    TField* f = table.FieldByName("Num");
    row.Num ? f->SetAsInteger(*row.Num) : f->Clear();
    f = table.FieldByName("Price");
    row.Price ? f->SetAsFloat(*row.Price) : f->Clear();
    f = table.FieldByName("When");
    row.When ? f->SetAsDateTime(*row.When) : f->Clear();
    f = table.FieldByName("Ok");
    row.Ok ? f->SetAsBoolean(*row.Ok) : f->Clear();
    f = table.FieldByName("Note");
    row.Note ? f->SetBlobBytes(*row.Note) : f->Clear();
    f = table.FieldByName("Data");
    row.Data ? f->SetBlobBytes(*row.Data) : f->Clear();
}

TEST(mtxCompactRecord, ASeededSequenceOfEditsLeavesBothLayoutsAlike)
{
    TTwin twin;
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Texts of any length up to past their field's width (cut there alike), with multi-byte
    // characters, and now and then empty.
    auto text = [&](int size) -> std::optional<std::string> {
        if (pick(6) == 0)
            return std::nullopt;
        std::string value;
        const int length = pick(size + 4);
        for (int i = 0; i < length; ++i)
            value += pick(9) == 0 ? "\xC3\xA9" : std::string(1, char('a' + pick(26)));
        return value;
    };
    // Notes mostly short, now and then larger than a record keeps in its own allocation.
    auto blob = [&]() -> std::optional<std::string> {
        const int kind = pick(10);
        if (kind == 0)
            return std::nullopt;
        if (kind == 1)
            return std::string(70000 + pick(100), char(pick(256)));
        std::string bytes(size_t(pick(1500)), '\0');
        for (char& c : bytes)
            c = char(pick(256));
        return bytes;
    };
    auto row = [&]() {
        TRow r;
        r.Texts[0] = "K" + std::to_string(pick(300));
        for (int i = 1; i < 6; ++i)
            r.Texts[i] = text(kFields[size_t(i)].Size);
        if (pick(5))
            r.Num = pick(2000) - 1000;
        if (pick(5))
            r.Price = pick(100000) / 8.0;
        if (pick(5))
            r.When = 45000 + pick(1000) / 4.0;
        if (pick(5))
            r.Ok = pick(2);
        r.Note = blob();
        r.Data = pick(3) ? blob() : std::nullopt;
        return r;
    };
    auto locate = [&](TmtxMemTable& table, const std::string& key) {
        table.SetIndexName("");
        return table.Locate("Key", TVariant(key), 0);
    };
    for (int step = 0; step < 1500; ++step) {
        const int op = pick(12);
        if (op < 5) {
            const TRow r = row();
            const bool insert = pick(3) == 0;
            twin.Both([&](TmtxMemTable& table) {
                insert ? table.Insert() : table.Append();
                Write(table, r);
                table.Post();
            });
        } else if (op < 9) {
            // Change some fields of a row: texts grow and shrink, values come and go.
            const std::string key = "K" + std::to_string(pick(300));
            TRow r = row();
            const int mask = pick(1 << 12);
            twin.Both([&](TmtxMemTable& table) {
                if (!locate(table, key))
                    return;
                table.Edit();
                for (int i = 1; i < 6; ++i)
                    if (mask & (1 << i)) {
                        TField* field = table.FieldByName(kFields[size_t(i)].Name);
                        r.Texts[i] ? field->SetAsString(*r.Texts[i]) : field->Clear();
                    }
                if (mask & (1 << 6))
                    r.Num ? table.FieldByName("Num")->SetAsInteger(*r.Num)
                          : table.FieldByName("Num")->Clear();
                if (mask & (1 << 7))
                    r.Note ? table.FieldByName("Note")->SetBlobBytes(*r.Note)
                           : table.FieldByName("Note")->Clear();
                if (mask & (1 << 8))
                    r.Data ? table.FieldByName("Data")->SetBlobBytes(*r.Data)
                           : table.FieldByName("Data")->Clear();
                if (mask & (1 << 9))
                    table.FieldByName("Key")->SetAsString(*r.Texts[0]); // may collide: refused alike
                table.Post();
            });
        } else if (op < 11) {
            const std::string key = "K" + std::to_string(pick(300));
            twin.Both([&](TmtxMemTable& table) {
                if (locate(table, key))
                    table.Delete();
            });
        } else {
            // Searches and ranges give the same rows.
            const std::optional<std::string> name = text(40);
            const int num = pick(2000) - 1000;
            std::vector<std::string> found[2];
            int i = 0;
            for (TmtxMemTable* table : {&twin.Full, &twin.Compact}) {
                table->SetIndexName("ixName");
                if (table->FindKey({name ? TVariant(*name) : TVariant()}))
                    found[i].push_back(table->FieldByName("Key")->AsString());
                table->SetIndexName("ixNum");
                table->SetRange({TVariant(num + 50)}, {TVariant(num)});
                for (table->First(); !table->Eof(); table->Next())
                    found[i].push_back(table->FieldByName("Key")->AsString());
                table->CancelRange();
                ++i;
            }
            ASSERT_EQ(found[0], found[1]) << "step " << step;
        }
        if (step % 100 == 99)
            twin.ExpectSame("step " + std::to_string(step));
    }
    twin.ExpectSame("the end");

    // What either saves loads into either layout alike.
    const std::string bytes = Saved(twin.Full);
    TmtxMemTable full, compact;
    Define(full, false);
    Define(compact, true);
    for (TmtxMemTable* table : {&full, &compact}) {
        TmtxBinaryStreamFormat format;
        TMemoryStream stream(bytes);
        table->LoadFromStreamViaFormat(stream, &format);
    }
    for (const char* index : {"", "ixKey", "ixName", "ixNum", "ixCode"})
        EXPECT_EQ(Dump(full, index), Dump(compact, index)) << index;
    compact.SetIndexName("");
    EXPECT_EQ(Saved(compact), bytes);
}

// Texts at the edges of their fields' widths read back, sort and save as the full layout has them.
TEST(mtxCompactRecord, TextsAtTheEdgesOfTheirWidths)
{
    const struct {
        int Size;
        std::optional<std::string> Value;
        std::optional<std::string> Read; // what a read gives back (cut to the size)
    } cases[] = {
        {1, std::nullopt, std::nullopt},
        {1, "", ""},
        {1, "Y", "Y"},
        {4, "abcd", "abcd"},
        {4, "abcde", "abcd"},
        {5, "", ""},
        {5, "abcde", "abcde"},
        {20, "20000101000000000001", "20000101000000000001"},
        {20, std::string(25, 'x'), std::string(20, 'x')},
        {20, "a\xC3\xA9", "a\xC3\xA9"},
        {300, std::string(300, 'w'), std::string(300, 'w')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + " " + c.Value.value_or("<null>"));
        TmtxMemTable tables[2];
        for (int i = 0; i < 2; ++i) {
            TmtxMemTable& table = tables[i];
            table.FieldDefs().Add("Text", ftString, c.Size, false);
            table.FieldDefs().Add("After", ftInteger, 0, false);
            table.CompactStorage = i == 1;
            table.CreateTable();
            table.Open();
            table.Append();
            c.Value ? table.FieldByName("Text")->SetAsString(*c.Value) : table.FieldByName("Text")->Clear();
            table.FieldByName("After")->SetAsInteger(7);
            table.Post();
            table.First();
            TField* text = table.FieldByName("Text");
            EXPECT_EQ(text->IsNull(), !c.Read.has_value());
            if (c.Read) {
                EXPECT_EQ(text->AsString(), *c.Read);
            }
            EXPECT_EQ(table.FieldByName("After")->AsInteger(), 7);
        }
        EXPECT_EQ(Saved(tables[0]), Saved(tables[1]));
    }
}

// Many wide texts: offsets within a record pass 16 bits, and every text still reads back.
TEST(mtxCompactRecord, RecordsLargerThanSixtyFourKiB)
{
    TmtxMemTable tables[2];
    for (int i = 0; i < 2; ++i) {
        TmtxMemTable& table = tables[i];
        for (int f = 0; f < 12; ++f)
            table.FieldDefs().Add("T" + std::to_string(f), ftString, 8000, false);
        table.IndexDefs().Add("ixLast", "T11", 0);
        table.CompactStorage = i == 1;
        table.CreateTable();
        table.Open();
        for (int row = 0; row < 3; ++row) {
            table.Append();
            for (int f = 0; f < 12; ++f)
                table.Fields(f)->SetAsString(std::string(size_t(8000 - row - f), char('a' + row + f)));
            table.Post();
        }
        // Grow the first row's texts to their widths, which no longer fits where they were.
        table.SetIndexName("");
        table.First();
        table.Edit();
        for (int f = 0; f < 12; ++f)
            table.Fields(f)->SetAsString(std::string(8000, char('A' + f)));
        table.Post();
        table.SetIndexName("ixLast");
        table.First();
        EXPECT_EQ(table.Fields(11)->AsString(), std::string(8000, 'L'));
        EXPECT_EQ(table.Fields(0)->AsString(), std::string(8000, 'A'));
    }
    EXPECT_EQ(Saved(tables[0]), Saved(tables[1]));
}

// A post that needs more room than the stored record has keeps the record where it is: the
// indexes and bookmarks that name it stay good, and its note stays with it.
TEST(mtxCompactRecord, ARecordThatOutgrowsItsRoomStaysWhereItIs)
{
    TmtxMemTable table;
    Define(table, true);
    table.CreateTable();
    table.Open();
    // Names that no two rows share: the store keeps names in the records, none shared.
    for (int i = 0; i < 1000; ++i) {
        table.Append();
        table.FieldByName("Key")->SetAsString("other" + std::to_string(i));
        table.FieldByName("Name")->SetAsString("a name of its own " + std::to_string(i));
        table.Post();
    }
    table.Append();
    table.FieldByName("Key")->SetAsString("k");
    table.FieldByName("Name")->SetAsString("short");
    table.FieldByName("Note")->SetBlobBytes("the note");
    table.Post();
    TmtxCommon* store = table.Common();
    ASSERT_TRUE(table.Locate("Key", TVariant("k"), 0));
    PmtxRecord stored = store->StoredRecordOf(table.WorkRecordBuffer());
    ASSERT_TRUE(TmtxCommon::IsCompact(stored));
    const TBookmark mark = table.GetBookmark();
    const uint8_t* data = stored->Data;

    const struct {
        const char* Name;
        bool Moves; // the values outgrow the room they have
    } steps[] = {{"s", false},
                 {"short", false},
                 {"a caption longer than the first one was", true},
                 {"a caption longer than the first one was!", true},
                 {"x", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        table.Edit();
        table.FieldByName("Name")->SetAsString(step.Name);
        table.Post();
        EXPECT_EQ(store->Records(stored->RecordId), stored);
        EXPECT_EQ(stored->Data != data, step.Moves);
        data = stored->Data;
        table.SetIndexName("ixName");
        ASSERT_TRUE(table.FindKey({TVariant(std::string(step.Name))}));
        EXPECT_EQ(table.FieldByName("Note")->BlobBytes(), "the note");
        EXPECT_TRUE(table.BookmarkValid(mark));
        table.SetIndexName("");
    }
}

// Only a post writes into a stored record of the compact layout: a field written straight into one
// is refused and the record keeps its value.
TEST(mtxCompactRecord, WritingStraightIntoAStoredRecordIsRefused)
{
    TmtxMemTable table;
    Define(table, true);
    table.CreateTable();
    table.Open();
    table.Append();
    table.FieldByName("Key")->SetAsString("k");
    table.Post();
    PmtxRecord stored = table.Common()->Records(0);
    table.SetWorkRecord(stored);
    EXPECT_THROW(table.FieldByName("Key")->SetAsString("other"), EMemTableError);
    EXPECT_EQ(table.FieldByName("Key")->AsString(), "k");
    table.SetWorkRecord(nullptr);
}

// Versions of compact records: an undone level brings every older value back, notes included.
TEST(mtxCompactRecord, VersionsOfCompactRecordsUndoAndKeep)
{
    TTwin twin;
    auto add = [&](const std::string& key, const std::string& name, const std::string& note) {
        twin.Both([&](TmtxMemTable& t) {
            t.Append();
            t.FieldByName("Key")->SetAsString(key);
            t.FieldByName("Name")->SetAsString(name);
            t.FieldByName("Note")->SetBlobBytes(note);
            t.Post();
        });
    };
    auto change = [&](const std::string& key, const std::string& name, const std::string& note) {
        twin.Both([&](TmtxMemTable& t) {
            t.SetIndexName("");
            ASSERT_TRUE(t.Locate("Key", TVariant(key), 0));
            t.Edit();
            t.FieldByName("Name")->SetAsString(name);
            t.FieldByName("Note")->SetBlobBytes(note);
            t.Post();
        });
    };
    add("1", "one", "first note");
    add("2", "two", std::string(70000, 'n'));
    twin.Both([](TmtxMemTable& t) {
        t.SetEnableVersioning(true);
        t.SetVersioningMode(mtvmAllSinceCheckPoint);
        t.BeginVersionLevel();
    });
    change("1", "one, and then a good deal longer", "second note");
    change("2", "2", "");
    add("3", "three", "third");
    twin.Both([](TmtxMemTable& t) { t.BeginVersionLevel(); });
    change("1", "1", std::string(2000, 'x'));
    twin.Both([](TmtxMemTable& t) {
        t.SetIndexName("");
        ASSERT_TRUE(t.Locate("Key", TVariant("3"), 0));
        t.Delete();
    });
    twin.ExpectSame("inner level");
    twin.Both([](TmtxMemTable& t) { t.KeepVersionLevel(); });
    twin.ExpectSame("inner level kept");
    twin.Both([](TmtxMemTable& t) { t.UndoVersionLevel(); });
    twin.ExpectSame("outer level undone");
    EXPECT_EQ(
        Dump(twin.Compact, "ixKey"),
        (std::vector<std::string>{"1|one|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|first note|"
                                  "<null>|",
                                  "2|two|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|" +
                                      std::string(70000, 'n') + "|<null>|"}));
}

// A table attached to a compact store reads and writes the owner's records; calculated fields that
// an index sorts by live in the compact records too.
TEST(mtxCompactRecord, AttachedTablesAndCalculatedFields)
{
    std::vector<std::string> orders[2];
    for (int compact = 0; compact < 2; ++compact) {
        SCOPED_TRACE(compact);
        TmtxMemTable owner;
        owner.AddField("Key", ftString, 20, fkData);
        owner.AddField("Name", ftString, 40, fkData);
        owner.AddField("Backwards", ftString, 40, fkCalculated);
        owner.OnCalcFields = [](TDataSet* dataSet) {
            const std::string name = dataSet->FieldByName("Name")->AsString();
            dataSet->FieldByName("Backwards")->SetAsString(std::string(name.rbegin(), name.rend()));
        };
        owner.CompactStorage = compact == 1;
        owner.SetAttachMaxCount(2);
        owner.Open();
        owner.AddIndex("ixBackwards", "Backwards", 0);
        owner.SetIndexName("ixBackwards");
        for (const char* name : {"delta", "alpha", "charlie", "bravo"}) {
            owner.Append();
            owner.FieldByName("Key")->SetAsString(std::string("k") + name);
            owner.FieldByName("Name")->SetAsString(name);
            owner.Post();
        }
        TmtxMemTable second;
        second.AddField("Key", ftString, 20, fkData);
        second.AddField("Name", ftString, 40, fkData);
        second.SetAttachedTo(&owner);
        second.Open();
        ASSERT_TRUE(second.Locate("Key", TVariant("kalpha"), 0));
        second.Edit();
        second.FieldByName("Name")->SetAsString("zulu, now a longer name than before");
        second.Post();
        owner.Refresh();
        for (owner.First(); !owner.Eof(); owner.Next())
            orders[compact].push_back(owner.FieldByName("Backwards")->AsString());
        ASSERT_TRUE(owner.Locate("Key", TVariant("kalpha"), 0));
        EXPECT_EQ(owner.FieldByName("Name")->AsString(), "zulu, now a longer name than before");
    }
    EXPECT_EQ(orders[0], orders[1]);
    std::sort(orders[1].begin(), orders[1].end());
    EXPECT_EQ(orders[1],
              (std::vector<std::string>{"atled", "eilrahc", "erofeb naht eman regnol a won ,uluz", "ovarb"}));
}

} // namespace

namespace
{

// The arena hands out blocks that never overlap and gives a chunk back when its last block goes.
TEST(mtxRecordArena, BlocksStayApartAndChunksGoBackWhenEmpty)
{
    TmtxRecordArena arena;
    std::mt19937 random(11);
    struct TBlock {
        uint8_t* Memory;
        size_t Size;
        uint16_t Chunk;
        uint8_t Fill;
    };
    std::vector<TBlock> blocks;
    auto verify = [&](const TBlock& b) {
        for (size_t i = 0; i < b.Size; ++i)
            if (b.Memory[i] != b.Fill)
                return false;
        return true;
    };
    // Sizes of records, with one now and then too large to share a chunk.
    for (int i = 0; i < 3000; ++i) {
        const size_t size = random() % 50 == 0 ? 100000 + random() % 1000 : 40 + random() % 1500;
        TBlock b{nullptr, size, 0, static_cast<uint8_t>(i)};
        b.Memory = static_cast<uint8_t*>(arena.Allocate(size, b.Chunk));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b.Memory) % 8, 0u);
        std::memset(b.Memory, b.Fill, size);
        blocks.push_back(b);
        if (random() % 3 == 0) {
            const size_t gone = random() % blocks.size();
            ASSERT_TRUE(verify(blocks[gone])) << i;
            arena.Release(blocks[gone].Memory, blocks[gone].Chunk);
            blocks.erase(blocks.begin() + std::ptrdiff_t(gone));
        }
    }
    for (const TBlock& b : blocks)
        ASSERT_TRUE(verify(b));
    const size_t held = arena.HeldBytes();
    EXPECT_GT(held, 0u);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (const TBlock& b : blocks)
        arena.Release(b.Memory, b.Chunk);
    // What is left is at most the chunk that blocks are cut from now, emptied for the next one
    // (by then a large block: the arena has filled its small chunks).
    EXPECT_LE(arena.HeldBytes(), LargeBlocks::kBlockBytes);
    uint16_t chunk = 0;
    void* again = arena.Allocate(64, chunk);
    EXPECT_NE(again, nullptr);
    arena.Release(again, chunk);
}

// An arena told that a large table's records are coming takes a large block for the first of them;
// one told of a small table, or of nothing, starts with a small chunk.
TEST(mtxRecordArena, AnExpectedLargeTableStartsInALargeBlock)
{
    struct TCase {
        size_t Expected;
        bool Large;
    };
    for (const TCase& c : {TCase{0, false}, TCase{64 * 1024, false}, TCase{LargeBlocks::kBlockBytes, true},
                           TCase{size_t(64) << 20, true}}) {
        SCOPED_TRACE(c.Expected);
        TmtxRecordArena arena;
        if (c.Expected > 0)
            arena.Expect(c.Expected);
        uint16_t chunk = 0;
        void* first = arena.Allocate(100, chunk);
        ASSERT_NE(first, nullptr);
        if (c.Large)
            EXPECT_GE(arena.HeldBytes(), LargeBlocks::kBlockBytes / 2);
        else
            EXPECT_LT(arena.HeldBytes(), LargeBlocks::kBlockBytes / 2);
        arena.Release(first, chunk);
    }
}

// Emptying a compact table leaves its store holding no record memory beyond one chunk; a table
// large enough to go on in large blocks reads back whole across both kinds of chunk.
TEST(mtxRecordArena, EmptyingACompactTableGivesItsRecordsBack)
{
    for (const int records : {2000, 12000}) {
        SCOPED_TRACE(records);
        TmtxMemTable table;
        Define(table, true);
        table.CreateTable();
        table.Open();
        for (int i = 0; i < records; ++i) {
            table.Append();
            table.FieldByName("Key")->SetAsString("K" + std::to_string(i));
            table.FieldByName("Note")->SetBlobBytes(std::string(500, char('a' + i % 26)));
            table.Post();
        }
        EXPECT_GT(table.Common()->ArenaBytes(), size_t(records) * 500u);
        int read = 0;
        for (table.First(); !table.Eof(); table.Next(), ++read) {
            const int key = std::stoi(table.FieldByName("Key")->AsString().substr(1));
            ASSERT_EQ(table.FieldByName("Note")->BlobBytes(), std::string(500, char('a' + key % 26)));
        }
        EXPECT_EQ(read, records);
        table.EmptyTable();
        EXPECT_LE(table.Common()->ArenaBytes(), records > 4000 ? LargeBlocks::kBlockBytes : 256u * 1024u);
    }
}

} // namespace

namespace
{

// What a stored record's outside field reads as: null, present without a value, or the bytes.
std::string OutsideState(TmtxCommon& store, PmtxRecord record, TField* field)
{
    const uint8_t* value = nullptr;
    int length = 0;
    std::string scratch;
    if (!store.FieldValue(record, field, value, length, scratch))
        return "<null>";
    PmtxOutsideValue own = store.OwnOutsideValue(record, field->FieldNo());
    return (own ? "own:" : "none:") + std::string(reinterpret_cast<const char*>(value), size_t(length));
}

// Every state an outside value can be in reads the same from a compact record as from a record
// of the full layout, after it is stored, copied as an older version, and freed.
TEST(mtxCompactRecord, OutsideValuesInEveryState)
{
    const std::string large(70000, 'L');
    const struct {
        const char* Name;
        uint8_t Flag;
        std::optional<std::string> Value;
    } cases[] = {
        {"null", 0, std::nullopt},   {"present without a value", 2, std::nullopt},
        {"empty", 2, std::string()}, {"small", 2, std::string("a note")},
        {"large", 2, large},         {"null flag over a value", 0, std::string("stale")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> states[2];
        for (int compact = 0; compact < 2; ++compact) {
            TmtxMemTable table;
            table.FieldDefs().Add("Key", ftString, 20, false);
            table.FieldDefs().Add("Note", ftMemo, 0, false);
            table.CompactStorage = compact == 1;
            table.CreateTable();
            table.Open();
            TmtxCommon& store = *table.Common();
            TField* note = table.FieldByName("Note");
            PmtxRecord buffer = store.AllocRecordBuffer();
            uint8_t* slot = store.FieldAddress(buffer, note);
            if (c.Value)
                store.SetOwnOutsideValue(buffer, 2,
                                         mtxNewOutsideValue(c.Value->data(), int32_t(c.Value->size())));
            slot[0] = c.Flag;
            PmtxRecord stored = store.NewStoredRecord(buffer, true);
            store.AddRecord(stored);
            EXPECT_EQ(TmtxCommon::IsCompact(stored), compact == 1);
            states[compact].push_back(OutsideState(store, stored, note));
            PmtxRecord older = store.DuplicateRecordBuffer(stored, true);
            states[compact].push_back(OutsideState(store, older, note));
            store.FreeOwnOutsideValue(stored, 2);
            states[compact].push_back(OutsideState(store, stored, note));
            store.FreeRecordBuffer(older);
            store.FreeRecordBuffer(buffer);
        }
        EXPECT_EQ(states[0], states[1]);
    }
}

} // namespace

namespace
{

// A text that many records hold alike (a view's key, say) is kept once and shared by them; texts
// that hardly repeat stay in their records. Either way a table reads, sorts and saves as one of
// the full layout does.
TEST(mtxCompactRecord, TextsManyRecordsHoldAreKeptOnce)
{
    TTwin twin;
    for (int i = 0; i < 3000; ++i) {
        twin.Both([&](TmtxMemTable& t) {
            t.Append();
            t.FieldByName("Key")->SetAsString("K" + std::to_string(i));
            t.FieldByName("Name")->SetAsString(i % 3 == 0 ? "the first view's key, 40 characters long"
                                                          : "view " + std::to_string(i % 3));
            t.FieldByName("Code")->SetAsString("");
            t.FieldByName("Tag")->SetAsString("T" + std::to_string(i * 7919 % 3001));
            t.Post();
        });
    }
    twin.ExpectSame("many rows");
    TmtxCommon& store = *twin.Compact.Common();
    TField* name = twin.Compact.FieldByName("Name");
    TField* tag = twin.Compact.FieldByName("Tag");
    const uint8_t* firstName = store.FieldAddress(store.Records(0), name);
    const uint8_t* firstTag = store.FieldAddress(store.Records(0), tag);
    int sharedNames = 0, sharedTags = 0;
    for (int id = 3; id < store.RecordCount(); id += 3) {
        sharedNames += store.FieldAddress(store.Records(id), name) == firstName;
        sharedTags += store.FieldAddress(store.Records(id), tag) == firstTag;
    }
    EXPECT_EQ(sharedNames, 999);
    EXPECT_EQ(sharedTags, 0);
    // Emptied and filled again, the table shares what its new rows hold alike.
    twin.Both([](TmtxMemTable& t) { t.EmptyTable(); });
    for (int i = 0; i < 10; ++i)
        twin.Both([&](TmtxMemTable& t) {
            t.Append();
            t.FieldByName("Key")->SetAsString("again" + std::to_string(i));
            t.FieldByName("Name")->SetAsString("a name after the emptying");
            t.Post();
        });
    twin.ExpectSame("after emptying");
}

} // namespace

namespace
{

// The versions a stream keeps for its records (changes and deletions since the check point) load
// into compact records as into records of the full layout, each chain in its order.
TEST(mtxCompactRecord, OlderVersionsFromAStream)
{
    TmtxBinaryStreamFormat format;
    format.sfDeltas = sfSaveDeltas | sfLoadDeltas;
    TmtxMemTable source;
    Define(source, false);
    source.CreateTable();
    source.Open();
    for (int i = 0; i < 6; ++i) {
        source.Append();
        source.FieldByName("Key")->SetAsString("K" + std::to_string(i));
        source.FieldByName("Name")->SetAsString("name " + std::to_string(i));
        source.FieldByName("Note")->SetBlobBytes(std::string(size_t(100 * i), 'n'));
        source.Post();
    }
    source.SetEnableVersioning(true);
    source.SetVersioningMode(mtvmAllSinceCheckPoint);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 6; i += 2) {
            ASSERT_TRUE(source.Locate("Key", TVariant("K" + std::to_string(i)), 0));
            source.Edit();
            source.FieldByName("Name")->SetAsString("round " + std::to_string(round) +
                                                    std::string(size_t(i * 5), '!'));
            source.FieldByName("Note")->SetBlobBytes(std::string(size_t(30 * round), 'r'));
            source.Post();
        }
    ASSERT_TRUE(source.Locate("Key", TVariant("K3"), 0));
    source.Delete();
    TMemoryStream saved;
    source.SaveToStreamViaFormat(saved, &format);

    std::vector<std::string> chains[2];
    std::string resaved[2];
    for (int compact = 0; compact < 2; ++compact) {
        TmtxMemTable target;
        Define(target, compact == 1);
        TMemoryStream in(saved.Bytes());
        target.LoadFromStreamViaFormat(in, &format);
        TmtxCommon* store = target.Common();
        for (int id = 0; id < store->RecordCount(); ++id) {
            std::string chain;
            for (PmtxRecord version = store->Records(id); version; version = version->PreviousVersion) {
                EXPECT_EQ(TmtxCommon::IsCompact(version), compact == 1);
                target.SetWorkRecord(version);
                chain += std::to_string(version->UpdateStatus) + ":" +
                         target.FieldByName("Name")->AsString() + "/" +
                         target.FieldByName("Note")->BlobBytes() + ";";
                target.SetWorkRecord(nullptr);
            }
            chains[compact].push_back(chain);
        }
        TMemoryStream out;
        target.SaveToStreamViaFormat(out, &format);
        resaved[compact] = out.Bytes();
    }
    EXPECT_EQ(chains[0], chains[1]);
    // The first record's chain runs from the last change back to the row as it was first stored.
    ASSERT_FALSE(chains[1].empty());
    EXPECT_EQ(chains[1][0].find("round 2"), 2u);
    EXPECT_NE(chains[1][0].find(":name 0/;"), std::string::npos);
    EXPECT_EQ(resaved[0], resaved[1]);
    EXPECT_EQ(resaved[1], saved.Bytes());
}

// A load on a work pool copies the records into the compact layout on several threads while the
// stream is still read. It must keep exactly what a load on one thread keeps: the same records in
// the same order, each value whole, also when the stream breaks off or a limit stops the load.
TEST(mtxCompactRecord, ALoadOnAPoolKeepsWhatALoadOnOneThreadKeeps)
{
    TmtxBinaryStreamFormat format;
    format.sfDeltas = sfSaveDeltas | sfLoadDeltas;
    TmtxMemTable source;
    Define(source, true);
    source.CreateTable();
    source.Open();
    // Large enough that the load hands its records to other threads: notes of every size (none,
    // empty, a few bytes, about a KiB, some past the size kept inside a record), tags many rows
    // share, a blob now and then.
    std::mt19937 random(17);
    const int rows = 5000;
    for (int i = 0; i < rows; ++i) {
        source.Append();
        source.FieldByName("Key")->SetAsString("K" + std::to_string(i));
        source.FieldByName("Name")->SetAsString("item " + std::to_string(random() % 100000));
        source.FieldByName("Tag")->SetAsString(i % 3 ? "tag" + std::to_string(i % 4) : "");
        source.FieldByName("Num")->SetAsInteger(static_cast<int32_t>(i));
        const unsigned kind = random() % 40;
        if (kind == 0)
            source.FieldByName("Note")->SetBlobBytes(
                std::string(70000 + random() % 5000, char('a' + i % 26)));
        else if (kind == 1)
            source.FieldByName("Note")->SetBlobBytes("");
        else if (kind != 2)
            source.FieldByName("Note")->SetBlobBytes(std::string(random() % 2000, char('a' + i % 26)) +
                                                     std::to_string(i));
        if (kind % 7 == 3)
            source.FieldByName("Data")->SetBlobBytes(std::string(300, char(i)));
        source.Post();
    }
    // Some rows with older versions, which take another way into the store.
    source.SetEnableVersioning(true);
    source.SetVersioningMode(mtvmAllSinceCheckPoint);
    for (int i = 0; i < rows; i += 97) {
        ASSERT_TRUE(source.Locate("Key", TVariant("K" + std::to_string(i)), 0));
        source.Edit();
        source.FieldByName("Note")->SetBlobBytes("changed " + std::to_string(i));
        source.Post();
    }
    TMemoryStream saved;
    source.SaveToStreamViaFormat(saved, &format);
    const std::string bytes = saved.Bytes();
    ASSERT_GT(bytes.size(), size_t(6) << 20);

    struct TCase {
        const char* Name;
        size_t Length; // of the stream read
        int Limit;     // LoadLimit
    };
    const TCase cases[] = {
        {"whole", bytes.size(), 0},
        {"broken off", bytes.size() * 3 / 5, 0},
        {"stopped by a limit", bytes.size(), 3001},
    };
    TWorkPool pool(4);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        struct TLoad {
            TmtxMemTable Table;
            std::string Error;
        } serial, parallel;
        parallel.Table.WorkPool = &pool;
        for (TLoad* load : {&serial, &parallel}) {
            Define(load->Table, true);
            load->Table.LoadLimit = c.Limit;
            TMemoryStream in(bytes.substr(0, c.Length));
            try {
                load->Table.LoadFromStreamViaFormat(in, &format);
            } catch (const Exception& e) {
                load->Error = e.Message();
            }
        }
        parallel.Table.WorkPool = nullptr;
        EXPECT_EQ(parallel.Error, serial.Error);
        EXPECT_EQ(parallel.Error.empty(), c.Length == bytes.size());
        EXPECT_EQ(parallel.Table.LoadedCompletely, c.Length == bytes.size() && c.Limit == 0);
        EXPECT_EQ(parallel.Table.LoadedCount, serial.Table.LoadedCount);
        ASSERT_EQ(parallel.Table.RecordCount(), serial.Table.RecordCount());
        EXPECT_GT(parallel.Table.RecordCount(), 2000);
        if (c.Limit > 0) {
            EXPECT_EQ(parallel.Table.RecordCount(), c.Limit);
        }
        EXPECT_EQ(Dump(parallel.Table, ""), Dump(serial.Table, ""));
        EXPECT_EQ(Dump(parallel.Table, "ixName"), Dump(serial.Table, "ixName"));
        EXPECT_EQ(Saved(parallel.Table), Saved(serial.Table));
        // With their older versions too.
        TMemoryStream resaved[2];
        serial.Table.SaveToStreamViaFormat(resaved[0], &format);
        parallel.Table.SaveToStreamViaFormat(resaved[1], &format);
        EXPECT_EQ(resaved[1].Bytes(), resaved[0].Bytes());
    }
}

} // namespace
