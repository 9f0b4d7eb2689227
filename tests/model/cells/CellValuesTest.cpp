/*
 * Tests how TWqCellSet turns the named cells of note items into a grid of values and into CSV
 * lines, and that the file reads back as that grid. MakeItems creates items in the fixture's
 * project and scans them into the cell set, and each test releases them from the set again.
 * FillValueGrid builds a TValueGrid whose row 0 holds the column headings and whose column 0 holds
 * the item captions. BuildCsvLines writes the title, the search text, a blank line, a heading line
 * and one numbered line per item. The last test hands the written file and the expected rows to a
 * Python script.
 */
#include "cells/CellValues.h"

#include "CellNotes.h"
#include "TempDir.h"
#include "cells/UWqCells.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using TRows = std::vector<std::vector<std::string>>;

// Holds quotes and a comma, so the title line shows CSV quoting: each quote doubled and the whole
// field quoted.
constexpr const char* kTitle = "Plan \"B\", 2";
constexpr const char* kSearch = "Tasks - All Items";
// kTitle and kSearch as the first three lines of every file that has lines.
const std::vector<std::string> kHead = {"\"Plan \"\"B\"\", 2\"", "\"Tasks - All Items\"", "\" \""};

// One item to create: its caption, its note tables with cells written as NAME||text (no name
// leaves a plain cell), and whether all its tables give columns or only the first.
struct TItemSpec {
    std::string Caption;
    std::vector<TNoteTable> Tables;
    bool IncludeAllCells = false;
};

class CellValuesTest : public ::testing::Test
{
protected:
    // The items made, scanned into the program's cell set.
    std::vector<TSubdoc*> MakeItems(const std::vector<TItemSpec>& specs)
    {
        TItemList list;
        for (const TItemSpec& spec : specs) {
            TSubdoc& item = F.AddNoteItem(FView, spec.Caption, spec.Tables);
            item.IncludeAllCells = spec.IncludeAllCells;
            list.Items.push_back(&item);
        }
        // The items are scanned into the set before any grid is built from them. A false Verify is
        // recorded as a test failure, but the items are still returned so they can be released.
        EXPECT_TRUE(F.Set.Verify(list, nullptr));
        return list.Items;
    }
    // Grid cells are addressed column first, so this reads them row by row into one table that can
    // be compared with the expected rows at once.
    static TRows Rows(const TValueGrid& grid)
    {
        TRows rows;
        for (int32_t r = 0; r < grid.RowCount; ++r) {
            rows.emplace_back();
            for (int32_t c = 0; c < grid.ColCount; ++c)
                rows.back().push_back(grid.Cell(c, r));
        }
        return rows;
    }

    TCellProject F;
    // Initialised from F, so F must stay declared above it.
    TView& FView = F.Project.AddView("Tasks");
};

// Puts the three fixed lines in front of the expected lines of a case that exports anything.
std::vector<std::string> WithHead(std::vector<std::string> lines)
{
    lines.insert(lines.begin(), kHead.begin(), kHead.end());
    return lines;
}

// One row per rule of the grid and the file, and per mend: quotes doubled, several number cells
// exported as their sum, formula-like texts made texts, numbers left bare.
TEST_F(CellValuesTest, GridAndCsvLinesOfItems)
{
    // With no headings, the columns come from the cell names found. With headings, only those
    // written as NAME=Caption make columns, captioned by the part after the sign.
    struct Case {
        const char* Label;
        std::vector<TItemSpec> Items;
        std::vector<std::string> Headings;
        TRows Grid;
        std::vector<std::string> Csv;
    };
    // Worked numbers: QTY cells 2 and 3 sum to 5, and 1.5 and 2.25 give 3.75 with the larger count
    // of decimals. Cells named X and x share one column worth 1+4=5. COST_PLAN.RATE reads the RATE
    // of the item captioned Cost Plan on every row, so Other shows 7 under Plan Rate.
    const Case cases[] = {
        {"items without named cells and no headings: no column, nothing exported",
         {{"A", {{{"||1"}}}}, {"B", {}}},
         {},
         {{"Items", "<No Cells>"}, {"A", ""}, {"B", ""}},
         {}},
        {"no items", {}, {}, {{"Items", "<No Cells>"}, {"<No Items>", ""}}, {}},
        {"no items under headings", {}, {"RATE=Rate"}, {{"Items", "Rate"}, {"<No Items>", ""}}, {}},
        {"headings choose and caption the columns; a plain line is no column",
         {{"A", {{{"RATE||12", "NOTES||x"}}}}},
         {"RATE=Hourly Rate", "Notes"},
         {{"Items", "Hourly Rate"}, {"A", "12"}},
         WithHead({"\"Item\",\"Item Description\",\"Hourly Rate\"", "\"1\",\"A\",12"})},
        {"several number cells export their sum, a text cell its text",
         {{"A", {{{"QTY||2", "QTY||3"}}}}, {"B", {{{"QTY||n/a"}}}}},
         {},
         {{"Items", "QTY"}, {"A", "5"}, {"B", "n/a"}},
         WithHead({"\"Item\",\"Item Description\",\"QTY\"", "\"1\",\"A\",5", "\"2\",\"B\",\"n/a\""})},
        {"a sum keeps the largest decimals",
         {{"C", {{{"QTY||1.5", "QTY||2.25"}}}}},
         {},
         {{"Items", "QTY"}, {"C", "3.75"}},
         WithHead({"\"Item\",\"Item Description\",\"QTY\"", "\"1\",\"C\",3.75"})},
        {"several texts, a blank and a number among texts",
         {{"D", {{{"S||a", "S||b", "E||", "N||x", "N||4"}}}}},
         {},
         {{"Items", "S", "E", "N"}, {"D", "a,...", "", "4"}},
         WithHead({"\"Item\",\"Item Description\",\"S\",\"E\",\"N\"", "\"1\",\"D\",\"a,...\",,4"})},
        {"quotes doubled, formula-like texts made texts, negative numbers bare",
         {{"Say \"hi\"",
           {{{"T1||He said \"no\", then left", "T2||=1+1", "T3||+x", "T4||-x", "T5||@cmd", "T6||-5"}}}},
          {"=SUM(A1)", {{{"T1||plain"}}}}},
         {},
         {{"Items", "T1", "T2", "T3", "T4", "T5", "T6"},
          {"Say \"hi\"", "He said \"no\", then left", "=1+1", "+x", "-x", "@cmd", "-5"},
          {"=SUM(A1)", "plain", "", "", "", "", ""}},
         WithHead({"\"Item\",\"Item Description\",\"T1\",\"T2\",\"T3\",\"T4\",\"T5\",\"T6\"",
                   "\"1\",\"Say \"\"hi\"\"\",\"He said \"\"no\"\", then left\",\"'=1+1\",\"'+x\",\"'-x\","
                   "\"'@cmd\",-5",
                   "\"2\",\"'=SUM(A1)\",\"plain\",,,,,"})},
        {"a line break inside a cell is one inside its field; a caption led by a tab or carriage return is "
         "no "
         "formula",
         {{"\tTab", {{{"T1||two\u2028lines"}}}}, {"\rReturn", {{{"T1||plain"}}}}},
         {},
         {{"Items", "T1"}, {"\tTab", "two\u2028lines"}, {"\rReturn", "plain"}},
         WithHead({"\"Item\",\"Item Description\",\"T1\"", "\"1\",\"'\tTab\",\"two\r\nlines\"",
                   "\"2\",\"'\rReturn\",\"plain\""})},
        {"columns from the first table unless the item includes all cells",
         {{"F", {{{"A||1"}}, {{"B||2"}}}}, {"G", {{{"C||3"}}, {{"D||4"}}}, true}},
         {},
         {{"Items", "A", "C", "D"}, {"F", "1", "", ""}, {"G", "", "3", "4"}},
         WithHead(
             {"\"Item\",\"Item Description\",\"A\",\"C\",\"D\"", "\"1\",\"F\",1,,", "\"2\",\"G\",,3,4"})},
        {"names a formula cannot take (a letter, function words) still show their cells",
         {{"H", {{{"X||1", "Log||2", "Max||3", "x||4"}}}}},
         {},
         {{"Items", "X", "Log", "Max"}, {"H", "5", "2", "3"}},
         WithHead({"\"Item\",\"Item Description\",\"X\",\"Log\",\"Max\"", "\"1\",\"H\",5,2,3"})},
        {"an aggregate call as a heading: the sum of its name's cells",
         {{"H", {{{"QTY||1", "QTY||2"}}}}},
         {"MAX(QTY)=Largest"},
         {{"Items", "Largest"}, {"H", "3"}},
         WithHead({"\"Item\",\"Item Description\",\"Largest\"", "\"1\",\"H\",3"})},
        {"a heading name with a scope form of its own",
         {{"Cost Plan", {{{"RATE||7"}}}}, {"Other", {{{"RATE||1"}}}}},
         {"COST_PLAN.RATE=Plan Rate", "RATE=Own Rate"},
         {{"Items", "Plan Rate", "Own Rate"}, {"Cost Plan", "7", "7"}, {"Other", "7", "1"}},
         WithHead({"\"Item\",\"Item Description\",\"Plan Rate\",\"Own Rate\"", "\"1\",\"Cost Plan\",7,7",
                   "\"2\",\"Other\",7,1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::vector<TSubdoc*> items = MakeItems(c.Items);
        TValueGrid grid;
        TWqCellSet::FillValueGrid(grid, items, c.Headings);
        EXPECT_EQ(Rows(grid), c.Grid);
        // Rows 1 to ItemCount hold the items in the order given, so row r maps to items[r-1].
        for (int32_t row = 1; row <= grid.ItemCount; ++row)
            EXPECT_EQ(grid.Item(row), items[static_cast<size_t>(row - 1)]);
        // The vector starts non-empty, which shows that BuildCsvLines replaces its contents rather
        // than appending to them; an empty expected list means the old line is gone too.
        std::vector<std::string> lines{"left over"};
        TWqCellSet::BuildCsvLines(lines, items, kSearch, kTitle, c.Headings);
        EXPECT_EQ(lines, c.Csv);
        // Freed items leave the set before the next case makes its own.
        F.Set.ReleaseItems(items);
    }
}

TEST_F(CellValuesTest, AGridKeepsItsItemsByHandle)
{
    const std::vector<TSubdoc*> items = MakeItems({{"A", {{{"X||1"}}}}, {"B", {{{"X||2"}}}}});
    auto gone = std::make_unique<TSubdoc>("Gone", &FView);
    TValueGrid grid;
    // Null entries take no row, so the three non-null items get rows 1 to 3 in order. The item
    // gone was never scanned into the set, yet it still gets a row.
    TWqCellSet::FillValueGrid(grid, {nullptr, items[0], nullptr, items[1], gone.get()}, {});
    EXPECT_EQ(grid.ItemCount, 3); // nil entries are no rows
    EXPECT_EQ(grid.RowOf(items[1]), 2);
    EXPECT_EQ(grid.RowOf(gone.get()), 3);
    // Row 0 is the heading row, and it is also the answer for an item that has no row.
    EXPECT_EQ(grid.RowOf(nullptr), 0);
    EXPECT_EQ(grid.Item(0), nullptr);
    EXPECT_EQ(grid.Item(2), items[1]);
    // Once gone is freed, its row still counts but Item(3) answers nullptr instead of the freed
    // item.
    gone.reset();
    EXPECT_EQ(grid.Item(3), nullptr); // freed since
    // Item also answers nullptr past the last row.
    EXPECT_EQ(grid.Item(4), nullptr);
    F.Set.ReleaseItems(items);
}

// The file as a CSV reader of its own (Python's csv module) reads it: the rows of the grid, with
// the apostrophe a spreadsheet shows in front of formula-like texts.
TEST_F(CellValuesTest, TheFileReadsBackAsTheGrid)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The captions and cells mix everything the file must quote or mark: commas, quotes, a leading
    // =, +, -, @ or tab, empty cells, a U+2028 line separator, non-ASCII letters, and a negative
    // number that must stay a bare number.
    const std::vector<TSubdoc*> items = MakeItems({
        {"Größe \"klein\", rund", {{{"QTY||1.5", "QTY||2.25", "WHO||Smith, J.", "NOTE||=HYPERLINK(\"x\")"}}}},
        {"-minus", {{{"QTY||-4", "WHO||\"quoted\"", "NOTE||line, with \"\"two\"\" quotes"}}}},
        {"@at", {{{"QTY||", "WHO||", "NOTE||+"}}}},
        {"\ttabbed", {{{"WHO||\tlead", "NOTE||first\u2028second, \"third\""}}}},
        {"plain", {}},
    });
    TValueGrid grid;
    TWqCellSet::FillValueGrid(grid, items, {});
    std::vector<std::string> lines;
    TWqCellSet::BuildCsvLines(lines, grid, kSearch, kTitle);

    // What a spreadsheet shows: an apostrophe before what it would take for a formula, and a line
    // break where the note's cell broke its line.
    auto shown = [](std::string text) {
        // U+2028 is three bytes in UTF-8, so three bytes are replaced by CR LF. The search resumes
        // at the inserted text, which no longer holds the separator.
        for (size_t at = text.find("\u2028"); at != std::string::npos; at = text.find("\u2028", at))
            text.replace(at, 3, "\r\n");
        // Only a text starting with =, +, -, @, tab or carriage return gets the apostrophe; an
        // empty text is returned as it is.
        return !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos ? "'" + text
                                                                                           : text;
    };
    // The first three lines are one field each, and the heading line adds the grid's headings from
    // column 1 on.
    TRows expected = {{kTitle}, {kSearch}, {" "}, {"Item", "Item Description"}};
    for (int32_t c = 1; c < grid.ColCount; ++c)
        expected[3].push_back(shown(grid.Cell(c, 0)));
    for (int32_t r = 1; r < grid.RowCount; ++r) {
        // Each item line starts with its 1-based row number, then the caption as shown.
        expected.push_back({std::to_string(r), shown(grid.Cell(0, r))});
        for (int32_t c = 1; c < grid.ColCount; ++c)
            expected.back().push_back(grid.IsNumber(c, r) ? grid.Cell(c, r) : shown(grid.Cell(c, r)));
    }
    // These tie the expected rows to known values: 1.5 plus 2.25 gives 3.75 for the first item,
    // and -4 is taken as a number, not as a formula-like text.
    ASSERT_EQ(grid.Cell(1, 1), "3.75");
    ASSERT_EQ(grid.Cell(1, 2), "-4");
    ASSERT_TRUE(grid.IsNumber(1, 2));

    auto json = [](const TRows& rows) {
        std::string out = "[";
        for (const auto& row : rows) {
            // out holds only the opening bracket before the first row, so each later row is
            // preceded by a comma.
            out += out.size() > 1 ? ",[" : "[";
            for (size_t i = 0; i < row.size(); ++i) {
                out += i ? ",\"" : "\"";
                for (const char ch : row[i]) {
                    if (static_cast<unsigned char>(ch) < 0x20) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
                        out += escaped;
                        continue;
                    }
                    if (ch == '"' || ch == '\\')
                        out += '\\';
                    out += ch;
                }
                out += '"';
            }
            out += ']';
        }
        return out + "]";
    };
    TTempDir dir;
    // The CSV file and the expected JSON are both written to the temporary folder before the
    // script starts, and the test stops if either write fails.
    ASSERT_TRUE(WriteFileBytes(dir.File("UNTITLED.CSV"), CellValues::CsvText(lines)));
    // A copy under the build folder, for opening it in a spreadsheet by hand.
    const std::string exports = std::string(TALLOWIN_TEST_BINARY_DIR) + "/exports";
    std::filesystem::create_directories(exports);
    WriteFileBytes(exports + "/cell-values.csv", CellValues::CsvText(lines));
    ASSERT_TRUE(WriteFileBytes(dir.File("expected.json"), json(expected)));
    QProcess reader;
    // The script gets the CSV path and the JSON path. The test passes on exit code 0, and
    // otherwise the script's output and errors are printed.
    reader.start(python, {QString(TALLOWIN_TEST_SOURCE_DIR) + "/model/cells/CsvReadBack.py",
                          QString::fromStdString(dir.File("UNTITLED.CSV")),
                          QString::fromStdString(dir.File("expected.json"))});
    // Waits at most 60 seconds; a script still running then fails the test.
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardOutput().toStdString()
                                    << reader.readAllStandardError().toStdString();
    F.Set.ReleaseItems(items);
}

} // namespace
