// Reading many fields of a record in one pass against the store's own reading of each field
// (TmtxCommon::FieldValue): every field of every stored record and of the work buffer must read
// the same, in every layout a table can have.

#include "mtxRecordFields.h"

#include "mtxMemTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

struct TFieldSpec {
    std::string Name;
    TFieldType Type;
    int Size;
};

// Texts of every width class (inside, variable, long enough to go outside in a balanced table),
// numbers, a flag, a note and a blob.
std::vector<TFieldSpec> MixedFields()
{
    return {{"Key", ftString, 20}, {"Name", ftString, 100}, {"Flag", ftString, 1}, {"Pair", ftString, 3},
            {"Kind", ftString, 8}, {"Num", ftInteger, 0},   {"Price", ftFloat, 0}, {"Ok", ftBoolean, 0},
            {"Note", ftMemo, 0},   {"Data", ftBlob, 0},     {"Tail", ftString, 4}};
}

// So many wide texts that the offsets of head and runs no longer fit 15 bits.
std::vector<TFieldSpec> WideFields()
{
    std::vector<TFieldSpec> fields = {{"Key", ftString, 20}, {"Num", ftInteger, 0}, {"Note", ftMemo, 0}};
    for (int i = 0; i < 40; ++i)
        fields.push_back({"Wide" + std::to_string(i), ftString, 1000});
    return fields;
}

struct TLayoutCase {
    const char* Name;
    std::vector<TFieldSpec> Fields;
    bool Compact;
    TmtxPerformance Performance;
};

std::string RandomText(std::mt19937& random, size_t limit)
{
    std::string text(random() % (limit + 1), 'a');
    for (char& c : text)
        c = static_cast<char>('a' + random() % 26);
    return text;
}

// Rows with nulls, empty texts, texts that repeat (which a compact store shares), notes of every
// size (one too large to keep in the record) and edits that make records outgrow their room.
void Fill(TmtxMemTable& table, const std::vector<TFieldSpec>& fields, int rows)
{
    std::mt19937 random(7);
    const char* kinds[] = {"alpha", "beta", "gamma"};
    for (int row = 0; row < rows; ++row) {
        table.Append();
        for (const TFieldSpec& spec : fields) {
            TField* field = table.FieldByName(spec.Name);
            const unsigned roll = random() % 10;
            if (roll == 0 && spec.Name != "Key")
                continue; // null
            switch (spec.Type) {
            case ftInteger:
                field->SetAsInteger(static_cast<int32_t>(random()) - 1000);
                break;
            case ftFloat:
                field->SetAsFloat(row * 0.5);
                break;
            case ftBoolean:
                field->SetAsBoolean(roll % 2 == 0);
                break;
            case ftMemo:
            case ftBlob:
                field->SetBlobBytes(row == 3 ? std::string(70000, 'n') : RandomText(random, roll * 40));
                break;
            default:
                if (spec.Name == "Key")
                    field->SetAsString("K" + std::to_string(100000 + row));
                else if (spec.Name == "Kind" || spec.Name.rfind("Wide", 0) == 0)
                    field->SetAsString(roll == 1 ? "" : kinds[random() % 3]);
                else
                    field->SetAsString(RandomText(random, static_cast<size_t>(spec.Size)));
            }
        }
        table.Post();
    }
    // Longer texts into some rows, so that their records move head and runs into a block of their
    // own, and some values made null.
    table.SetIndexName("");
    int row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row) {
        if (row % 7 != 0)
            continue;
        table.Edit();
        for (const TFieldSpec& spec : fields)
            if (spec.Type == ftString && spec.Name != "Key")
                table.FieldByName(spec.Name)->SetAsString(std::string(static_cast<size_t>(spec.Size), 'w'));
        if (TField* num = table.FindField("Num"))
            num->Clear();
        table.Post();
    }
}

std::string Shown(const TmtxRecordFields::TValue& value)
{
    return value.Present ? "[" + std::string(value.Text()) + "]" : "<null>";
}

// Every field of the record read both ways.
void ExpectSameValues(TmtxMemTable& table, const TmtxRecordFields& reader,
                      const std::vector<const TField*>& fields, PmtxRecord record, const std::string& where)
{
    std::vector<TmtxRecordFields::TValue> values(fields.size());
    reader.Read(record, values.data());
    std::string scratch;
    for (size_t k = 0; k < fields.size(); ++k) {
        TmtxRecordFields::TValue expected;
        expected.Present =
            table.Common()->FieldValue(record, fields[k], expected.Bytes, expected.Length, scratch);
        if (!expected.Present)
            expected.Length = 0;
        ASSERT_EQ(Shown(values[k]), Shown(expected)) << where << ", field " << fields[k]->FieldName();
        ASSERT_EQ(values[k].Length, expected.Length) << where << ", field " << fields[k]->FieldName();
        if (fields[k]->DataType() == ftInteger && expected.Present) {
            int32_t number = 0;
            std::memcpy(&number, expected.Bytes, sizeof number);
            EXPECT_EQ(values[k].Integer(), number) << where;
        }
    }
}

TEST(mtxRecordFieldsTest, ReadsWhatTheStoreReadsInEveryLayout)
{
    const std::vector<TLayoutCase> cases = {
        {"compact", MixedFields(), true, mtpfFast},
        {"compact, long texts outside", MixedFields(), true, mtpfBalanced},
        {"compact, compressed outside", MixedFields(), true, mtpfSmall},
        {"compact, four-byte references", WideFields(), true, mtpfFast},
        {"full layout", MixedFields(), false, mtpfFast},
        {"full layout, long texts outside", MixedFields(), false, mtpfBalanced},
    };
    for (const TLayoutCase& layout : cases) {
        SCOPED_TRACE(layout.Name);
        TmtxMemTable table;
        for (const TFieldSpec& spec : layout.Fields)
            table.FieldDefs().Add(spec.Name, spec.Type, spec.Size, false);
        table.CompactStorage = layout.Compact;
        table.SetPerformance(layout.Performance);
        table.CreateTable();
        table.Open();
        // More rows than a store looks at before it settles which texts it shares.
        Fill(table, layout.Fields, 700);

        // The fields in an order of their own, one asked for twice and a missing one.
        std::vector<const TField*> fields;
        for (auto it = layout.Fields.rbegin(); it != layout.Fields.rend(); ++it)
            fields.push_back(table.FieldByName(it->Name));
        fields.push_back(table.FieldByName(layout.Fields.front().Name));
        const TmtxRecordFields reader(*table.Common(), fields);
        fields.push_back(nullptr);
        const TmtxRecordFields withMissing(*table.Common(), fields);
        fields.pop_back();

        TmtxCommon& store = *table.Common();
        for (int id = 0; id < store.RecordCount(); ++id) {
            if (PmtxRecord record = store.Records(id))
                ExpectSameValues(table, reader, fields, record, "record " + std::to_string(id));
            if (HasFatalFailure())
                return;
        }
        // The work buffer is of the full layout whatever the store keeps.
        table.First();
        table.Next();
        ExpectSameValues(table, reader, fields, table.WorkRecordBuffer(), "work buffer");
        EXPECT_EQ(reader.ReadsCompactDirectly(), layout.Compact)
            << "the compact layout was not read directly";

        std::vector<TmtxRecordFields::TValue> values(fields.size() + 1);
        withMissing.Read(store.Records(0), values.data());
        EXPECT_FALSE(values.back().Present);
        withMissing.Read(nullptr, values.data());
        for (const TmtxRecordFields::TValue& value : values)
            EXPECT_FALSE(value.Present);
    }
}

} // namespace
