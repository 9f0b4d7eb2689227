// Records read and written straight in their buffers give the same bytes and the same records
// as records read and written through their fields (which a field event forces).

#include "mtxMemTable.h"
#include "mtxStreamFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Each entry is a name, a type and a size. Define passes the size to FieldDefs().Add unchanged,
// except for the text fields when it is asked for a narrower width.
const std::vector<std::tuple<std::string, TFieldType, int>> kFields = {
    {"Name", ftString, 12}, {"Wide", ftString, 40},   {"Count", ftInteger, 0}, {"Serial", ftAutoInc, 0},
    {"Flag", ftBoolean, 0}, {"Small", ftSmallint, 0}, {"Price", ftFloat, 0},   {"When", ftDateTime, 0},
    {"Note", ftMemo, 0},    {"Data", ftBlob, 0},      {"Raw", ftBytes, 6},
};

// A textSize above zero replaces the width of every ftString field (Name 12, Wide 40), and all
// other types keep their own size. For example, Define(t, 3) gives both texts a width of 3, so
// loading a stream saved from the default widths has to cut them.
void Define(TmtxMemTable& table, int textSize = 0)
{
    for (const auto& [name, type, size] : kFields)
        table.FieldDefs().Add(name, type, textSize > 0 && type == ftString ? textSize : size, false);
}

// Rows of every type, each value null now and then; texts with multi-byte characters, blobs with
// every byte value.
void Fill(TmtxMemTable& table, int rows)
{
    // The fixed seed gives the same rows on every run. The calls inside set and inside each lambda
    // happen in a fixed order, so the sequence of values is reproducible.
    std::mt19937 random(3);
    std::string binary;
    // binary holds each byte value from 0 to 255 once, so blobs and notes carry the zero byte and
    // the high bytes.
    for (int c = 0; c < 256; ++c)
        binary.push_back(static_cast<char>(c));
    for (int i = 0; i < rows; ++i) {
        table.Append();
        // About one draw in five (random() % 5 == 0) skips the assignment and leaves that field
        // null. The draw happens before assign, so a skipped field still consumes one number.
        auto set = [&](const char* name, auto assign) {
            if (random() % 5 != 0)
                assign(table.FieldByName(name));
        };
        set("Name", [&](TField* f) { f->SetAsString(std::string(random() % 9, 'a') + "\xC3\xA9t\xC3\xA9"); });
        set("Wide", [&](TField* f) { f->SetAsString("wide \xE2\x82\xAC " + std::to_string(random())); });
        set("Count", [&](TField* f) { f->SetAsInteger(static_cast<int32_t>(random()) - 1000000); });
        set("Serial", [&](TField* f) { f->SetAsInteger(i * 3); });
        set("Flag", [&](TField* f) { f->SetAsBoolean(random() % 2); });
        set("Small", [&](TField* f) { f->SetAsInteger(static_cast<int32_t>(random() % 60000) - 30000); });
        set("Price", [&](TField* f) { f->SetAsFloat(static_cast<double>(random() % 10000) / 7); });
        set("When", [&](TField* f) { f->SetAsDateTime(45000.25 + i); });
        set("Note", [&](TField* f) { f->SetBlobBytes(std::string(random() % 300, 'n') + binary); });
        set("Data", [&](TField* f) { f->SetBlobBytes(random() % 3 ? binary : std::string()); });
        set("Raw", [&](TField* f) { f->SetAsString("raw"); });
        table.Post();
    }
}

std::string Save(TmtxMemTable& table, TmtxBinaryStreamFormat& format, bool throughFields)
{
    // Any handler, even an empty one, sends the save through the fields. It is cleared after the
    // save, so a later save of the same table goes direct again.
    if (throughFields)
        table.OnSaveField = [](TDataSet*, int, TField*) {};
    TMemoryStream stream;
    table.SaveToStreamViaFormat(stream, &format);
    table.OnSaveField = nullptr;
    return stream.Bytes();
}

void Load(TmtxMemTable& table, TmtxBinaryStreamFormat& format, const std::string& bytes, bool throughFields)
{
    if (throughFields)
        table.OnLoadField = [](TDataSet*, int, TField*) {};
    TMemoryStream stream(bytes);
    table.LoadFromStreamViaFormat(stream, &format);
    table.OnLoadField = nullptr;
}

// Every stored record's field values (the fixed part up to the calculated fields, then the
// outside values), in record-id order.
std::vector<std::string> Records(TmtxMemTable& table)
{
    TmtxCommon* store = table.Common();
    std::vector<std::string> records;
    for (int id = 0; id < store->RecordCount(); ++id) {
        PmtxRecord record = store->Records(id);
        // The fixed part of the record is taken only up to CalcStart, so the calculated fields
        // that follow it are left out of the comparison.
        std::string bytes(reinterpret_cast<const char*>(record->Data), size_t(store->CalcStart()));
        for (int no = 1; no <= store->FieldCount(); ++no) {
            if (!store->IsOutside(no))
                continue;
            bytes += char(store->FieldAddress(record, no)[0]);
            PmtxOutsideValue value = store->OwnOutsideValue(record, no);
            bytes += value ? std::string(reinterpret_cast<const char*>(mtxOutsideBytes(value)),
                                         size_t(mtxOutsideLength(value)))
                           : "<none>";
        }
        records.push_back(bytes);
    }
    return records;
}

TEST(mtxStreamDirectTest, SavesAndLoadsEqualThoseThroughTheFields)
{
    TmtxBinaryStreamFormat format;
    TmtxMemTable source;
    Define(source);
    source.CreateTable();
    source.Open();
    Fill(source, 300);
    // The direct save runs with no field events. The save through the fields must then give the
    // very same bytes.
    const std::string direct = Save(source, format, false);
    EXPECT_EQ(direct, Save(source, format, true));

    TmtxMemTable straight, fielded;
    // Both tables start without definitions and take them from the stream. One loads direct and
    // one loads through the fields.
    Load(straight, format, direct, false);
    Load(fielded, format, direct, true);
    EXPECT_EQ(Records(straight), Records(fielded));
    EXPECT_EQ(Records(straight), Records(source));
    // Serial is an ftAutoInc that Fill sets to i * 3, so both load paths must arrive at the same
    // maximum as the source.
    EXPECT_EQ(straight.Common()->AutoIncMax(), fielded.Common()->AutoIncMax());
    EXPECT_EQ(straight.Common()->AutoIncMax(), source.Common()->AutoIncMax());
}

TEST(mtxStreamDirectTest, TextsLongerThanTheirFieldAreCutAlikeOnBothPaths)
{
    // A stream without field definitions loads into the table's own, narrower fields.
    TmtxBinaryStreamFormat format;
    TmtxMemTable source;
    Define(source);
    source.CreateTable();
    source.Open();
    Fill(source, 200);
    // With sfLoadDef alone the save leaves out the field definitions. The flags are restored
    // before loading, so the loads fall back on each table's own fields.
    format.sfDef = sfLoadDef;
    const std::string bytes = Save(source, format, false);
    format.sfDef = sfSaveDef | sfLoadDef;

    // Name values hold 5 to 13 bytes and Wide values at least 10 bytes, so every width here cuts
    // some texts. At width 1 a Name with no leading 'a' is cut inside its first two-byte
    // character.
    for (int size : {1, 3, 5, 8}) {
        SCOPED_TRACE(size);
        TmtxMemTable straight, fielded;
        for (TmtxMemTable* table : {&straight, &fielded}) {
            Define(*table, size);
            table->CreateTable();
            table->Open();
        }
        Load(straight, format, bytes, false);
        Load(fielded, format, bytes, true);
        // Cutting must not drop rows, so all 200 records have to arrive.
        ASSERT_EQ(straight.RecordCount(), 200);
        EXPECT_EQ(Records(straight), Records(fielded));
        // A count above zero shows that cutting happened, and equal counts show that both paths
        // cut the same texts.
        EXPECT_GT(straight.LoadedCutTexts, 0);
        EXPECT_EQ(straight.LoadedCutTexts, fielded.LoadedCutTexts);
    }
}

} // namespace
