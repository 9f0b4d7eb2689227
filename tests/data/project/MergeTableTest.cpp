// The merge of two copies of a table: rows matched by SK3, the newer SK2 winning, the other
// copy's rows added. A merge reads the target's SK3 index once and searches only the rows that
// change something, reading the source from its index; a target whose rows a filter may hide is
// searched row by row, and a source whose rows a filter may hide is walked with its cursor. Every
// way must leave the same rows, index orders, counts and cursors, whatever the letter case of the
// keys, the order the source is read in, duplicates in the source or the kind of its last row.

#include "UMem.h"

#include "ConvertError.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UProjectSchema.h"
#include "UTableSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Six row keys, a title and an index over the title; the SK3 index is the third, as in every
// project table, case-sensitive as the project's own or case-insensitive.
TTableDef MergeDefinition(bool caseInsensitiveSk3)
{
    TTableDef definition("tdMerge");
    for (int i = 1; i <= 6; ++i)
        definition.FieldDefs.Add("SK" + std::to_string(i), ftString, 20, i <= 3);
    definition.FieldDefs.Add("Title", ftString, 40, false);
    definition.IndexDefs.Add("SK1", "SK1", ixCaseInsensitive);
    definition.IndexDefs.Add("SK2", "SK2", ixCaseInsensitive);
    definition.IndexDefs.Add("SK3", "SK3", caseInsensitiveSk3 ? ixCaseInsensitive : ixPrimary);
    definition.IndexDefs.Add("Title", "Title", ixCaseInsensitive);
    return definition;
}

std::unique_ptr<TMemClient> NewClient(const TTableDef& definition, const std::string& name)
{
    auto client = TMemClient::MemCreate(nullptr, name);
    BuildEmptyTable(*client, definition);
    client->Table().Open();
    return client;
}

void AddRow(TmtxMemTable& table, const std::string& sk1, const std::string& sk2, const std::string& sk3,
            const std::string& sk4, const std::string& title)
{
    table.Append();
    table.Fields(0)->SetAsString(sk1);
    table.Fields(1)->SetAsString(sk2);
    table.Fields(2)->SetAsString(sk3);
    if (!sk4.empty())
        table.Fields(3)->SetAsString(sk4);
    table.Fields(5)->SetAsString("USER");
    table.Fields(6)->SetAsString(title);
    table.Post();
}

// The rows of a table in the order of every index, each field as text except the merge stamp
// (SK5), which only has to be there or not.
std::vector<std::string> Snapshot(TmtxMemTable& table)
{
    std::vector<std::string> lines;
    for (const char* index : {"", "SK1", "SK2", "SK3", "Title"}) {
        table.SetIndexName(index);
        lines.push_back(std::string("index ") + index);
        for (table.First(); !table.Eof(); table.Next()) {
            std::string row;
            for (int i = 0; i < table.FieldCount(); ++i) {
                const std::string value = table.Fields(i)->AsString();
                row += (i == 4 ? (value.empty() ? "-" : "stamp") : value) + "|";
            }
            lines.push_back(row);
        }
    }
    return lines;
}

enum class TLastRow { Equal, Newer, Addition };

struct TMergeCase {
    bool CaseInsensitiveSk3;
    const char* SourceIndex; // the order the source is read in
    TLastRow Last;
};

class MergeTableFixture : public ::testing::Test
{
protected:
    MergeTableFixture()
    {
        for (std::string* key : {&FOld, &FMid, &FNew, &FNewer})
            *key = TAbstractSerialKey::AskNow();
    }

    // The local copy: k04 in lower case, K05 only here, K06 superseded, K10 to K40 equal rows and
    // an older k11.
    void FillTarget(TmtxMemTable& table)
    {
        AddRow(table, "L01", FMid, "K01", "", "local 01");
        AddRow(table, "L02", FMid, "K02", "", "local 02");
        AddRow(table, "L03", FMid, "K03", "", "local 03");
        AddRow(table, "L04", FMid, "k04", "", "local 04");
        AddRow(table, "L05", FMid, "K05", "", "local 05");
        AddRow(table, "L06", FMid, "K06", "GONE", "local 06");
        for (int i = 10; i <= 40; ++i)
            AddRow(table, "L" + std::to_string(i), FMid, "K" + std::to_string(i), "",
                   "local " + std::to_string(i));
        // An older k11 beside K11: where letter case does not count, a search lands on k11, the
        // first of the two in the index.
        AddRow(table, "L11b", FOld, "k11", "", "local 11b");
    }

    // The other copy, in the order the rows are added (titles sort the other way round).
    void FillSource(TmtxMemTable& table, TLastRow last)
    {
        int title = 99;
        auto add = [&](const std::string& sk3, const std::string& sk2) {
            AddRow(table, "R" + sk3, sk2, sk3, "", "S" + std::to_string(title--));
        };
        add("K01", FMid); // equal
        add("K02", FNew); // newer: an edit
        add("K03", FOld); // older
        add("K04", FNew); // newer, but the local key is k04
        add("K07", FMid); // only here: an addition
        add("K08", FMid); // an addition, then an edit of the added row
        add("K08", FNewer);
        add("K09", FNew); // an addition, then an older row of the same key
        add("K09", FOld);
        add("K06", FMid); // equal to a superseded row
        for (int i = 10; i < 40; ++i)
            add("K" + std::to_string(i), i == 20 ? FNew : i == 30 ? FOld : FMid);
        if (last == TLastRow::Addition)
            add("K50", FNew);
        else
            add("K40", last == TLastRow::Newer ? FNew : FMid);
    }

    struct TResult {
        int Additions = 0;
        int Edits = 0;
        std::vector<std::string> Target;
        std::string Source; // where the source's cursor ends
    };

    // Which table has a filter that hides nothing (which still makes every search and walk look at
    // the rows' visibility): the target's makes a merge search row by row, the source's makes it
    // walk the source with its cursor.
    enum class TFiltered { None, Target, Source };

    // Merges a fresh source into a fresh target.
    TResult Merge(const TMergeCase& c, TFiltered filtered)
    {
        const TTableDef definition = MergeDefinition(c.CaseInsensitiveSk3);
        auto target = NewClient(definition, "memTarget");
        auto source = NewClient(definition, "memSource");
        FillTarget(target->Table());
        FillSource(source->Table(), c.Last);
        source->Table().SetIndexName(c.SourceIndex);
        target->Table().SetIndexName("Title");
        if (filtered != TFiltered::None) {
            TmtxMemTable& table = (filtered == TFiltered::Target ? target : source)->Table();
            table.OnFilterRecord = [](TDataSet*) { return true; };
            table.SetFiltered(true);
        }
        TResult result;
        MergeTable(*target, *source, result.Additions, result.Edits);
        TmtxMemTable& from = source->Table();
        result.Source = std::string(from.Eof() ? "eof " : "") + (from.Bof() ? "bof " : "") +
                        from.Fields(2)->AsString() + " " + from.Fields(1)->AsString();
        // Where the merge leaves the target's cursor, then its rows.
        result.Target.push_back("current " + target->Table().Fields(2)->AsString() + " found " +
                                (target->Table().Found() ? "yes" : "no") + " index " +
                                target->Table().IndexName());
        target->Table().SetFiltered(false);
        for (std::string& line : Snapshot(target->Table()))
            result.Target.push_back(std::move(line));
        return result;
    }

    std::string FOld, FMid, FNew, FNewer;
};

class MergeTableTest : public MergeTableFixture, public ::testing::WithParamInterface<TMergeCase>
{
};

TEST_P(MergeTableTest, TheIndexReadOnceAgreesWithASearchPerRow)
{
    const TResult searched = Merge(GetParam(), TFiltered::Target);
    EXPECT_EQ(searched.Source.rfind("eof ", 0), 0u) << searched.Source;
    for (TFiltered filtered : {TFiltered::None, TFiltered::Source}) {
        SCOPED_TRACE(filtered == TFiltered::None ? "read from the index" : "walked with the cursor");
        const TResult once = Merge(GetParam(), filtered);
        EXPECT_EQ(once.Additions, searched.Additions);
        EXPECT_EQ(once.Edits, searched.Edits);
        EXPECT_EQ(once.Source, searched.Source);
        EXPECT_EQ(once.Target, searched.Target);
    }
}

// Read in the order the rows were added, the counts follow from the rows: a key that differs from
// the local one in letter case only is another key unless the SK3 index ignores letter case.
TEST_F(MergeTableFixture, CountsFollowFromTheRows)
{
    for (bool caseInsensitive : {false, true})
        for (TLastRow last : {TLastRow::Equal, TLastRow::Newer, TLastRow::Addition}) {
            SCOPED_TRACE(std::to_string(caseInsensitive) + " " + std::to_string(static_cast<int>(last)));
            const TResult result = Merge({caseInsensitive, "", last}, TFiltered::None);
            const int lastAddition = last == TLastRow::Addition ? 1 : 0;
            const int lastEdit = last == TLastRow::Newer ? 1 : 0;
            // K07, K08, K09, and K04 where letter case counts.
            EXPECT_EQ(result.Additions, (caseInsensitive ? 3 : 4) + lastAddition);
            // K02, the second K08, K20, and k04 and k11 where letter case does not count.
            EXPECT_EQ(result.Edits, (caseInsensitive ? 5 : 3) + lastEdit);
        }
}

std::string CaseName(const ::testing::TestParamInfo<TMergeCase>& param)
{
    static const char* const last[] = {"LastEqual", "LastNewer", "LastAdded"};
    return std::string(param.param.CaseInsensitiveSk3 ? "AnyCase" : "ExactCase") + "_By" +
           (*param.param.SourceIndex ? param.param.SourceIndex : "RowOrder") + "_" +
           last[static_cast<int>(param.param.Last)];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTableTest,
    ::testing::Values(TMergeCase{false, "", TLastRow::Equal}, TMergeCase{false, "", TLastRow::Newer},
                      TMergeCase{false, "", TLastRow::Addition}, TMergeCase{true, "", TLastRow::Equal},
                      TMergeCase{true, "", TLastRow::Newer}, TMergeCase{true, "", TLastRow::Addition},
                      TMergeCase{false, "Title", TLastRow::Equal},
                      TMergeCase{false, "Title", TLastRow::Addition},
                      TMergeCase{true, "Title", TLastRow::Newer}, TMergeCase{false, "SK2", TLastRow::Equal}),
    CaseName);

// Equal SK2 texts that are no keys are still refused as the comparison of keys refuses them.
TEST(MergeTableKeys, EqualTextsThatAreNoKeysRaiseAsTheKeyComparisonDoes)
{
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered);
        const TTableDef definition = MergeDefinition(false);
        auto target = NewClient(definition, "memTarget");
        auto source = NewClient(definition, "memSource");
        for (int i = 0; i < 30; ++i)
            AddRow(target->Table(), "L", "NOKEY", "K" + std::to_string(i), "", "");
        AddRow(source->Table(), "R", "NOKEY", "K99", "", ""); // an addition
        AddRow(source->Table(), "R", "NOKEY", "K7", "", "");
        if (filtered) {
            target->Table().OnFilterRecord = [](TDataSet*) { return true; };
            target->Table().SetFiltered(true);
        }
        int additions = 0, edits = 0;
        EXPECT_THROW(MergeTable(*target, *source, additions, edits), EConvertError);
    }
}

} // namespace
