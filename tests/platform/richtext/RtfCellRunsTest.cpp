#include "RtfCellRuns.h"
#include "WPRichText.h"

#include "RichTextDump.h"

#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A canonical note as the program stores it: a line, a table of named cells (some empty, one
// bold, one in a font), a line after it.
std::string ProgramNote()
{
    TWPRichText note;
    note.InsertText("Costs");
    note.InsertParagraphBreak();
    note.InsertTable(2, 3);
    QTextTable* table = note.Cursor().currentTable();
    const char* cells[][3] = {{"QTY", "", "3"},         {"PRICE", "", "2.50"}, {"COST", "QTY*PRICE", ""},
                              {"TAX", "COST*0.2", "1"}, {"", "", "note"},      {"TOTAL", "COST+TAX", "x"}};
    for (int i = 0; i < 6; ++i) {
        QTextCursor cell = table->cellAt(i / 3, i % 3).firstCursorPosition();
        QTextCharFormat format;
        if (i == 3)
            format.setFontWeight(QFont::Bold);
        if (i == 5)
            format.setFontFamilies(QStringList{QStringLiteral("Courier New")});
        cell.insertText(QString::fromLatin1(cells[i][2]), format);
        note.SetCellName(cell.block().blockNumber(), QString::fromLatin1(cells[i][0]));
        note.SetCellCommand(cell.block().blockNumber(), QString::fromLatin1(cells[i][1]));
    }
    note.CaretToEnd();
    note.InsertText("After");
    return note.SaveToRtf();
}

// RTF of a body after a font table naming Arial (f0) and Courier New (f1).
std::string Rtf(const std::string& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Courier New;}}" + body +
           "}";
}

// A row of cells with edges 1000 twips apart, ended by \row.
std::string Row(const std::vector<std::string>& cells)
{
    std::string row = "\\trowd\\trgaph108";
    for (size_t i = 0; i < cells.size(); ++i)
        row += "\\cellx" + std::to_string(1000 * (i + 1));
    for (const std::string& cell : cells)
        row += cell;
    return row + "\\row\n";
}

// The cells of the note a writer may give new texts in its bytes: those whose run Find calls plain
// and holds the paragraph's very text, while the "\cell"s answer the document's table paragraphs
// one for one (as many, the same columns). Empty when they do not.
std::vector<size_t> Replaceable(const std::string& rtf, const std::vector<RtfCellRuns::TCellRun>& runs,
                                const std::vector<TWPRichText::TTableCell>& cells)
{
    std::vector<size_t> replaceable;
    if (runs.size() != cells.size())
        return replaceable;
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].Column != cells[i].Column)
            return {};
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].Plain &&
            rtf.substr(runs[i].Begin, runs[i].End - runs[i].Begin) == cells[i].Text.toStdString())
            replaceable.push_back(i);
    return replaceable;
}

// Every new text written into the bytes in place of a replaceable cell's run reads back as the
// document of the note with the text put into that cell's paragraph; a note the program wrote
// comes out byte for byte as that document saves. Returns the number of replaceable cells.
size_t CheckReplacements(const std::string& label, const std::string& rtf)
{
    TWPRichText original;
    original.LoadFromRtf(rtf);
    const bool canonical = original.SaveToRtf() == rtf;
    const std::vector<TWPRichText::TTableCell> cells = original.TableCells();
    std::vector<RtfCellRuns::TCellRun> runs;
    RtfCellRuns::Find(rtf, runs);
    const std::vector<size_t> replaceable = Replaceable(rtf, runs, cells);
    for (const size_t k : replaceable)
        for (const std::string text : {"7", "", "Error", "-12.50", " 3 ", "a{b}\\c"}) {
            SCOPED_TRACE(label + ", cell " + std::to_string(k) + " := \"" + text + "\"");
            std::string encoded;
            EXPECT_TRUE(RtfCellRuns::EncodeText(text, encoded));
            const std::string written = RtfCellRuns::Replace(rtf, {{&runs[k], encoded}});
            TWPRichText expected;
            expected.LoadFromRtf(rtf);
            expected.ReplaceParagraphText(cells[k].Paragraph, QString::fromStdString(text));
            TWPRichText read;
            read.LoadFromRtf(written);
            EXPECT_EQ(DumpRichText(read), DumpRichText(expected));
            if (canonical) {
                EXPECT_EQ(written, expected.SaveToRtf());
            }
        }
    return replaceable.size();
}

// Notes of many forms: the cells whose text may be replaced in the bytes, and that doing so gives
// what the document gives.
TEST(RtfCellRuns, ReplacedRunsReadAsTheDocumentWithTheTextReplaced)
{
    struct Case {
        const char* Label;
        std::string Rtf;
        size_t Replaceable; // cells whose run may be replaced
        bool Found = true;  // Find answers
    };
    const Case cases[] = {
        {"a note the program wrote (but for the cells with formats)", ProgramNote(), 4},
        {"after words with and without a blank",
         Rtf(Row({"\\pard\\intbl 5\\cell", "\\pard\\intbl\\cell", "\\pard\\intbl\\li20 x\\cell"})), 3},
        {"character formats of the body's group",
         Rtf(Row({"\\pard\\intbl\\b 5\\cell", "\\pard\\intbl\\b\\f1\\fs30\\cell",
                  "\\pard\\intbl\\plain\\i 2\\cell"})),
         3},
        {"a font the document writes in", Rtf(Row({"\\pard\\intbl\\f0 5\\cell", "\\pard\\intbl\\f0\\cell"})),
         2},
        {"names and commands before the text",
         Rtf(Row({"\\pard\\intbl{\\*\\wpcellname A}{\\*\\wpcellcom 1+1}2\\cell",
                  "\\pard\\intbl{\\wpcellname B}\\cell"})),
         2},
        {"line ends",
         Rtf(Row({"\\pard\\intbl\n5\\cell", "\\pard\\intbl\r\n\\cell", "\\pard\\intbl 1\n2\\cell"})), 2},
        {"text of other kinds before the run",
         Rtf(Row({"\\pard\\intbl a\\{b\\cell", "\\pard\\intbl\\tab 5\\cell", "\\pard\\intbl\\'e9t\\cell",
                  "\\pard\\intbl{\\b 1}2\\cell", "\\pard\\intbl 1{\\*\\unknown 2}\\cell"})),
         0},
        {"a field before the run",
         Rtf(Row({"\\pard\\intbl{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}5\\cell"})), 0},
        {"fallback characters of \\u",
         Rtf(Row({"\\pard\\intbl\\u8364?5\\cell", "\\pard\\intbl\\u8364 \\cell", "\\pard\\intbl\\u53 5\\cell",
                  "\\pard\\intbl 4\\cell"})),
         1},
        {"\\uc2 drops a table word", Rtf("\\uc2\\u53\\intbl 5\\cell\\row\\pard\\par"), 0},
        {"a bookmark over the text", Rtf(Row({"\\pard\\intbl{\\*\\bkmkstart m}5\\cell{\\*\\bkmkend m}"})), 1},
        {"a bookmark before an empty cell",
         Rtf(Row({"\\pard\\intbl{\\*\\bkmkstart m}\\cell{\\*\\bkmkend m}"})), 0},
        {"text outside a table paragraph", Rtf(Row({"\\pard\\intbl 1\\cell", "\\pard 5\\cell"})), 1},
        {"binary data with braces", Rtf("{\\*\\blob\\bin3 }}{}" + Row({"\\pard\\intbl 5\\cell"})), 1},
        {"two tables", Rtf(Row({"\\pard\\intbl 1\\cell"}) + "\\pard x\\par" + Row({"\\pard\\intbl 2\\cell"})),
         2},
        {"a cell mark with formats", Rtf(Row({"\\pard\\intbl 1\\cell", "{\\pard\\intbl\\b 5\\cell}"})), 0,
         false},
        {"a table in the header",
         Rtf("{\\header " + Row({"\\pard\\intbl 1\\cell"}) + "}" + Row({"\\pard\\intbl 2\\cell"})), 0, false},
        {"merged cells",
         Rtf("\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\pard\\intbl 1\\cell\\pard\\intbl\\cell\\row"), 0,
         false},
        {"a row without cells", Rtf("\\trowd\\cellx1000\\row\\pard\\par"), 0, false},
        {"no RTF", "5\\cell", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::vector<RtfCellRuns::TCellRun> runs;
        EXPECT_EQ(RtfCellRuns::Find(c.Rtf, runs), c.Found);
        EXPECT_EQ(CheckReplacements(c.Label, c.Rtf), c.Replaceable);
    }
}

TEST(RtfCellRuns, TextsAreWrittenAsPlainCharacters)
{
    struct Case {
        const char* Text;
        bool Plain;
        const char* Encoded;
    };
    const Case cases[] = {{"12.50", true, "12.50"},           {"", true, ""},
                          {"a{b}\\c", true, "a\\{b\\}\\\\c"}, {"tab\there", false, ""},
                          {"caf\xC3\xA9", false, ""},         {"line\n", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string encoded;
        EXPECT_EQ(RtfCellRuns::EncodeText(c.Text, encoded), c.Plain);
        if (c.Plain) {
            EXPECT_EQ(encoded, c.Encoded);
        }
    }
}

TEST(RtfCellRuns, OnlyBytesWithATableWordMayHoldATable)
{
    struct Case {
        std::string Bytes;
        bool Tables;
    };
    const Case cases[] = {{Rtf("\\pard plain text\\par"), false},
                          {Rtf(Row({"\\pard\\intbl 1\\cell"})), true},
                          {Rtf("\\pard\\intbl lone\\par"), true},
                          {Rtf("\\itap1 x\\par"), true},
                          {"plain text, no RTF", false},
                          {"ends in a backslash\\", false},
                          {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(RtfCellRuns::MayHoldTables(c.Bytes), c.Tables);
        if (!c.Tables) {
            TWPRichText note;
            note.LoadFromRtf(c.Bytes);
            EXPECT_TRUE(note.TableCells().empty());
        }
    }
}

} // namespace
