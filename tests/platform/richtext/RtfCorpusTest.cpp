// Small RTF files shaped like those word processors and converters write (rtf/), one per
// feature: each loads with the text and the structure the feature holds, and what it saves
// loads again to the same structure and saves to the same bytes.
#include "RtfReader.h"
#include "WPRichText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{

// Reads a corpus file whole, in binary so line ends stay as stored. A file that cannot be opened
// yields an empty string, which the corpus test asserts against.
std::string ReadFile(const std::string& name)
{
    const std::string path = std::string(TALLOWIN_TEST_SOURCE_DIR) + "/platform/richtext/rtf/" + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The characters of the first run of the paragraph with the text.
QTextCharFormat FormatOf(const TWPRichText& d, const QString& text)
{
    // Finds the text from the start. The cursor goes one past the text's first character because a
    // QTextCursor reports the format of the character before it. For example, Obj found at 6 in
    // "Logo: " puts the cursor at 7, which reads the object character's format.
    const int at = d.Find(text, 0, false);
    // QTextCursor takes a non-const document; this cursor only reads.
    QTextCursor c(const_cast<QTextDocument*>(&d.Document()));
    c.setPosition(at + 1);
    return c.charFormat();
}

// Gives one line per cell paragraph, "row,column rowspanxcolumnspan text [name|command]". For
// example, "0,1 1x2 b1 [B|]" is row 0, column 1, one row tall and two columns wide, with name B
// and no command.
QString Cell(const TWPRichText& d, int p)
{
    return QString("%1,%2 %3x%4 %5 [%6|%7]")
        .arg(d.CellRow(p))
        .arg(d.CellColumn(p))
        .arg(d.CellRowSpan(p))
        .arg(d.CellColumnSpan(p))
        .arg(d.ParagraphText(p), d.CellName(p), d.CellCommand(p));
}

// Gives the Cell lines of the table paragraphs in document order; other paragraphs are skipped.
QStringList Cells(const TWPRichText& d)
{
    QStringList cells;
    for (int p = 0; p < d.ParagraphCount(); ++p)
        if (d.IsTableCell(p))
            cells << Cell(d, p);
    return cells;
}

// One corpus file: its expected plain text, where an empty Text skips that comparison, and a check
// run both on the loaded document and on what its save loads as.
struct TFile {
    const char* Name;
    QString Text;
    std::function<void(const TWPRichText&)> Check;
};

// The object replacement character, U+FFFC, which a QTextDocument holds in its text for each
// inline image.
const QString Obj(QChar(0xFFFC));

// One entry per file in rtf/; the tests below go through every entry in this order.
const TFile Files[] = {
    {"deff.rtf", "Default font text\nCourier text",
     [](const TWPRichText& d) {
         // The default font is kept both as the document's own setting and as the Qt document's
         // default font.
         EXPECT_EQ(d.DefaultFontFamily(), "Arial");
         EXPECT_EQ(d.Document().defaultFont().family(), "Arial");
         EXPECT_EQ(d.ParagraphFontFamily(1), "Courier New");
     }},
    {"table-edges.rtf", "Before\na1\nb1\nc1\nwide\nright\nshort\nend\nAfter",
     [](const TWPRichText& d) {
         // Edges 1000 1500 2000 3000: four grid columns; each cell keeps its place in its row.
         EXPECT_EQ(Cells(d), QStringList({"0,0 1x1 a1 [A|1;0.00]", "0,1 1x2 b1 [B|]", "0,2 1x1 c1 [|]",
                                          "1,0 1x2 wide [WIDE|]", "1,1 1x2 right [RIGHT|A*2]",
                                          "2,0 1x1 short [|]", "2,1 1x3 end [|]"}));
         // Paragraph 1 is the first cell, a1, so these ask about the table that holds it.
         EXPECT_EQ(d.TableColumnCount(1), 3);
         EXPECT_EQ(d.TableRowCount(1), 3);
     }},
    {"table-merged.rtf", "\nHeading\nTall\nx\ny\nafter",
     [](const TWPRichText& d) {
         // The merged-in cells are gone from the grid but keep their places in their rows.
         EXPECT_EQ(Cells(d), QStringList({"0,0 1x2 Heading [HEAD|]", "0,2 2x1 Tall [TALL|]", "1,0 1x1 x [X|]",
                                          "1,1 1x1 y [Y|]"}));
         EXPECT_EQ(d.TableColumnCount(1), 3);
     }},
    {"table-wide.rtf", "",
     [](const TWPRichText& d) {
         // Paragraph 0 lies before the table, so paragraph 80 is the 80th cell: column 79, the
         // last of the row.
         EXPECT_EQ(d.TableColumnCount(1), 80);
         EXPECT_EQ(Cell(d, 80), "0,79 1x1 c79 [|]");
     }},
    {"list-modern.rtf", "First bullet\nSub item\nSecond bullet\nPlain paragraph\nThree\nFour",
     [](const TWPRichText& d) {
         EXPECT_EQ(d.ListLevel(0), 0);
         EXPECT_EQ(d.ListLevel(1), 1);
         EXPECT_EQ(d.ListLevel(2), 0);
         // -1 is the level of a paragraph outside any list, here "Plain paragraph".
         EXPECT_EQ(d.ListLevel(3), -1);
         // The sub item numbers as "a)", and the last two paragraphs number "3." and "4.".
         EXPECT_EQ(d.ListItemText(1), "a)");
         EXPECT_EQ(d.ListItemText(4), "3.");
         EXPECT_EQ(d.ListItemText(5), "4.");
         // The two bullets are one list, numbered on across the sub item.
         EXPECT_EQ(d.Document().findBlockByNumber(0).textList(),
                   d.Document().findBlockByNumber(2).textList());
     }},
    {"list-pn.rtf", "Old bullet one\nOld bullet two\nNumbered\nDone",
     [](const TWPRichText& d) {
         EXPECT_EQ(d.ListLevel(0), 0);
         // The old-style bullet reads as U+00B7, and both bullets share one list; "Numbered" gets
         // "1.".
         EXPECT_EQ(d.ListItemText(0), QString(QChar(0x00B7)));
         EXPECT_EQ(d.Document().findBlockByNumber(0).textList(),
                   d.Document().findBlockByNumber(1).textList());
         EXPECT_EQ(d.ListItemText(2), "1.");
         EXPECT_EQ(d.ListLevel(3), -1);
     }},
    {"list-courier-bullet.rtf", "Item one\nItem two",
     [](const TWPRichText& d) {
         EXPECT_EQ(d.ListItemText(0), QString(QChar(0x2022)));
         EXPECT_EQ(d.ListItemText(1), QString(QChar(0x2022)));
         // The list keeps the bullet's font name in its own property.
         EXPECT_EQ(
             d.Document().findBlockByNumber(0).textList()->format().stringProperty(WPFormat::PropListFont),
             "Courier New");
     }},
    {"tabs.rtf", "Name\tCentre\tRight\t12.50",
     [](const TWPRichText& d) {
         const QList<QTextOption::Tab> tabs = d.Document().firstBlock().blockFormat().tabPositions();
         // Four Qt tab stops, one of each type checked, while the raw tab property below is
         // compared as a whole string.
         ASSERT_EQ(tabs.size(), 4);
         EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
         EXPECT_EQ(tabs[1].type, QTextOption::CenterTab);
         EXPECT_EQ(tabs[2].type, QTextOption::RightTab);
         EXPECT_EQ(tabs[3].type, QTextOption::DelimiterTab);
         EXPECT_EQ(d.Document().firstBlock().blockFormat().stringProperty(WPFormat::PropTabs),
                   "1440 0 0;5760 2 1;3600 1 0;7200 3 0;8000 4 0;");
     }},
    {"picture-png.rtf", "Logo: " + Obj + " done",
     [](const TWPRichText& d) {
         const QTextCharFormat f = FormatOf(d, Obj);
         ASSERT_TRUE(f.isImageFormat());
         const QTextImageFormat image = f.toImageFormat();
         EXPECT_EQ(image.stringProperty(WPFormat::PropPictType), "png");
         EXPECT_DOUBLE_EQ(image.width(), 2.0); // 60 twips at 50 percent
         // The picture's bytes are a document resource named after the image with ".data" added.
         // They must start with the PNG signature and decode to a 4 by 2 image.
         const QByteArray bytes =
             d.Document().resource(QTextDocument::UserResource, QUrl(image.name() + ".data")).toByteArray();
         EXPECT_TRUE(bytes.startsWith("\x89PNG"));
         EXPECT_EQ(QImage::fromData(bytes).size(), QSize(4, 2));
     }},
    {"picture-wmf.rtf", "Chart " + Obj + "end",
     [](const TWPRichText& d) {
         const QTextImageFormat image = FormatOf(d, Obj).toImageFormat();
         EXPECT_EQ(image.stringProperty(WPFormat::PropPictType), "wmf");
         // The metafile's bytes must come back exactly as stored.
         EXPECT_EQ(
             d.Document().resource(QTextDocument::UserResource, QUrl(image.name() + ".data")).toByteArray(),
             QByteArray::fromHex("010009000003220000000000"));
     }},
    {"footnote.rtf", "Text with a note1, and a custom one* done.",
     [](const TWPRichText& d) {
         // FormatOf reads the first character of the text found. The '1' and '*' marks carry the
         // footnote texts, while the 'n' of "note1" is plain text with none.
         EXPECT_EQ(FormatOf(d, "1,").stringProperty(WPFormat::PropFootnote), "The note itself.");
         EXPECT_EQ(FormatOf(d, "* done").stringProperty(WPFormat::PropFootnote), "Star note.");
         EXPECT_EQ(FormatOf(d, "note1").stringProperty(WPFormat::PropFootnote), "");
     }},
    {"shape-textbox.rtf", "Before box\nInside the box\nAfter box", [](const TWPRichText&) {}},
    {"character-forms.rtf",
     QString("E = mc2 and H2O, small words, Small Caps, double, word under, dots, hy") + QChar(0x00AD) +
         "phen\nExactly spaced",
     [](const TWPRichText& d) {
         // Superscript and subscript come back as raise amounts of 6 and -4.
         EXPECT_EQ(FormatOf(d, "2 and").intProperty(WPFormat::PropRaise), 6);
         EXPECT_EQ(FormatOf(d, "2O").intProperty(WPFormat::PropRaise), -4);
         EXPECT_EQ(FormatOf(d, "small words").fontCapitalization(), QFont::AllUppercase);
         EXPECT_EQ(FormatOf(d, "Small Caps").fontCapitalization(), QFont::SmallCaps);
         EXPECT_EQ(FormatOf(d, "double").intProperty(WPFormat::PropUnderline), UlDouble);
         EXPECT_EQ(FormatOf(d, "word under").intProperty(WPFormat::PropUnderline), UlWords);
         EXPECT_EQ(FormatOf(d, "dots").underlineStyle(), QTextCharFormat::DotLine);
         const QTextBlockFormat first = d.Document().findBlockByNumber(0).blockFormat();
         // The first paragraph spaces lines at 150 percent; the second, exactly spaced, at a fixed
         // 15.
         EXPECT_EQ(first.lineHeightType(), QTextBlockFormat::ProportionalHeight);
         EXPECT_DOUBLE_EQ(first.lineHeight(), 150.0);
         const QTextBlockFormat second = d.Document().findBlockByNumber(1).blockFormat();
         EXPECT_EQ(second.lineHeightType(), QTextBlockFormat::FixedHeight);
         EXPECT_DOUBLE_EQ(second.lineHeight(), 15.0);
     }},
    {"section-page.rtf", "Landscape A4",
     [](const TWPRichText& d) {
         // Width is above height, matching the landscape flag.
         EXPECT_EQ(d.Page().PaperWidth, 16838);
         EXPECT_EQ(d.Page().PaperHeight, 11906);
         EXPECT_TRUE(d.Page().Landscape);
         EXPECT_EQ(d.Page().MarginLeft, 1000);
     }},
    {"styles.rtf", "Title\nBody with emphasis here",
     [](const TWPRichText& d) {
         const QTextCharFormat title = FormatOf(d, "Title");
         EXPECT_EQ(title.fontWeight(), QFont::Bold);
         EXPECT_DOUBLE_EQ(title.fontPointSize(), 16.0);
         EXPECT_EQ(d.ParagraphFontFamily(0), "Georgia");
         EXPECT_EQ(title.foreground().color(), QColor(0, 0, 255));
         // Only the horizontal bits of the alignment are compared.
         EXPECT_EQ(d.Document().firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                   Qt::AlignHCenter);
         EXPECT_TRUE(FormatOf(d, "emphasis").fontItalic());
         EXPECT_FALSE(FormatOf(d, "Body").fontItalic());
     }},
    {"fields.rtf", QString("Bullet ") + QChar(0x00B7) + " and link text end",
     [](const TWPRichText& d) {
         // The bullet character comes from a Symbol font run. The link's field instruction stays
         // on its result text.
         EXPECT_EQ(FormatOf(d, QString(QChar(0x00B7))).fontFamilies().toStringList().value(0), "Symbol");
         EXPECT_EQ(FormatOf(d, "link text").stringProperty(WPFormat::PropFieldInst),
                   "HYPERLINK \"http://example.invalid/\"");
     }},
    {"blank-destinations.rtf", "Visible body", [](const TWPRichText&) {}},
};

TEST(RtfCorpus, EveryFileLoadsWithItsTextAndStructureAndSavesStably)
{
    for (const TFile& file : Files) {
        SCOPED_TRACE(file.Name);
        const std::string rtf = ReadFile(file.Name);
        // Guards against a missing file, which would otherwise load as an empty document.
        ASSERT_FALSE(rtf.empty());
        TWPRichText d;
        d.LoadFromRtf(rtf);
        if (!file.Text.isEmpty()) {
            EXPECT_EQ(d.PlainText(), file.Text);
        }
        // The plain-text reader must agree with the full load on every file.
        EXPECT_EQ(RtfReader::PlainText(rtf), d.PlainText());
        file.Check(d);
        // The first save need not match the file's bytes. A reload of it must pass the same check
        // and save to exactly the same bytes again.
        const std::string saved = d.SaveToRtf();
        TWPRichText again;
        again.LoadFromRtf(saved);
        EXPECT_EQ(again.PlainText(), d.PlainText());
        file.Check(again);
        EXPECT_EQ(again.SaveToRtf(), saved);
    }
}

// A copy made directly is the document the file loads as, down to its saved bytes: pictures with
// their bytes, lists, tables with their merged cells, fields, footnotes, header, footer and page
// settings. Whatever the copy held before goes.
TEST(RtfCorpus, ACopyOfEveryFileSavesAsTheFileLoaded)
{
    for (const TFile& file : Files) {
        SCOPED_TRACE(file.Name);
        TWPRichText source;
        source.LoadFromRtf(ReadFile(file.Name));
        TWPRichText copy;
        // The copy starts with other text, a header and page mode 1, so Assign must replace all of
        // them rather than add to them.
        copy.LoadFromPlainText(QStringLiteral("what the copy held before\nin two paragraphs"));
        copy.Header()->InsertText(QStringLiteral("an old header"));
        copy.SetPageMode(1);
        copy.Assign(source);
        EXPECT_EQ(copy.PlainText(), source.PlainText());
        EXPECT_EQ(Cells(copy), Cells(source));
        // The saved bytes also carry what PlainText and Cells do not show, such as pictures,
        // lists, header and page settings.
        EXPECT_EQ(copy.SaveToRtf(), source.SaveToRtf());
    }
}

TEST(RtfCorpus, PastedPicturesKeepTheirBytes)
{
    TWPRichText note;
    note.LoadFromRtf(ReadFile("picture-wmf.rtf"));
    note.CaretToEnd();
    // Pastes the PNG file's RTF at the end of the WMF note, so one document holds both picture
    // kinds.
    note.InsertData(ReadFile("picture-png.rtf"));
    const std::string saved = note.SaveToRtf();
    EXPECT_NE(saved.find("\\wmetafile8"), std::string::npos);
    EXPECT_NE(saved.find("\\pngblip"), std::string::npos);
    EXPECT_NE(saved.find("010009000003220000000000"), std::string::npos);
    TWPRichText again;
    again.LoadFromRtf(saved);
    // Each picture is one object character, two in all, and the reload saves unchanged.
    EXPECT_EQ(again.PlainText().count(QChar(0xFFFC)), 2);
    EXPECT_EQ(again.SaveToRtf(), saved);
}

TEST(RtfCorpus, TheProgramsBulletListRoundTrips)
{
    // Set through the class, before the document is built, and checked as U+2022 before use.
    TWPRichText::SetBulletSymbol("Courier New", 149);
    EXPECT_EQ(TWPRichText::BulletCharacter(), QChar(0x2022));
    TWPRichText d;
    d.InsertText("one");
    d.InsertParagraphBreak();
    d.InsertText("two");
    d.SetBulletList(0, true);
    d.SetBulletList(1, true);
    const std::string saved = d.SaveToRtf();
    EXPECT_NE(saved.find("Courier New"), std::string::npos);
    EXPECT_NE(saved.find("{\\leveltext\\'01\\u8226?;}"), std::string::npos) << saved;
    TWPRichText again;
    again.LoadFromRtf(saved);
    EXPECT_EQ(again.ListItemText(0), QString(QChar(0x2022)));
    // Both paragraphs stay in one list after the reload.
    EXPECT_EQ(again.Document().findBlockByNumber(0).textList(),
              again.Document().findBlockByNumber(1).textList());
    EXPECT_EQ(again.Document().firstBlock().textList()->format().stringProperty(WPFormat::PropListFont),
              "Courier New");
    EXPECT_EQ(again.SaveToRtf(), saved);
}

// What the walk over a text's tables lists, one line a paragraph, in the form Cell gives.
QStringList WalkedCells(const TWPRichText& d)
{
    // Formats each cell of the single walk in the same shape as AskedCells, so the two lists
    // compare line for line, order included.
    QStringList cells;
    for (const TWPRichText::TTableCell& cell : d.TableCells())
        cells << QString("%1: %2,%3 %4 [%5|%6]")
                     .arg(cell.Paragraph)
                     .arg(cell.Row)
                     .arg(cell.Column)
                     .arg(cell.Text, cell.Name, cell.Command);
    return cells;
}

// The same lines from the questions about one paragraph at a time.
QStringList AskedCells(const TWPRichText& d)
{
    // Asks the per-paragraph questions of every paragraph that is a table cell, in paragraph
    // order.
    QStringList cells;
    for (int p = 0; p < d.ParagraphCount(); ++p)
        if (d.IsTableCell(p))
            cells << QString("%1: %2,%3 %4 [%5|%6]")
                         .arg(p)
                         .arg(d.CellRow(p))
                         .arg(d.CellColumn(p))
                         .arg(d.ParagraphText(p), d.CellName(p), d.CellCommand(p));
    return cells;
}

TEST(RtfCorpus, TheTableWalkListsEveryCellAsEachParagraphTellsIt)
{
    // The files with tables: cells of several widths, merged cells, a wide row.
    for (const char* name : {"table-edges.rtf", "table-merged.rtf", "table-wide.rtf"}) {
        SCOPED_TRACE(name);
        TWPRichText d;
        d.LoadFromRtf(ReadFile(name));
        const QStringList asked = AskedCells(d);
        // Two empty lists would also be equal, so each file must give some cells.
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_EQ(WalkedCells(d), asked);
    }
    // Built through the document: two tables, one with cells merged across columns and rows and
    // a cell of two paragraphs, a table inside a cell of the other, text between them.
    TWPRichText d;
    d.InsertText("before");
    d.InsertParagraphBreak();
    d.InsertTable(3, 4);
    QTextTable* first = d.Cursor().currentTable();
    ASSERT_NE(first, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            QTextCursor cell = first->cellAt(r, c).firstCursorPosition();
            cell.insertText(QString("t%1%2").arg(r).arg(c));
            d.SetCellName(cell.block().blockNumber(), QString("N%1%2").arg(r).arg(c));
            d.SetCellCommand(cell.block().blockNumber(), QString("C%1%2").arg(r).arg(c));
        }
    // Qt's mergeCells takes row, column, rows and columns. Here row 0's cells at columns 1 and 2
    // become one, then rows 1 and 2 at column 0 become one.
    first->mergeCells(0, 1, 1, 2);
    first->mergeCells(1, 0, 2, 1);
    QTextCursor twoParagraphs = first->cellAt(1, 3).lastCursorPosition();
    // Adds a second paragraph to cell (1,3), which must report that cell's row, column, name and
    // command.
    twoParagraphs.insertBlock();
    twoParagraphs.insertText("second");
    QTextCursor inner = first->cellAt(2, 2).lastCursorPosition();
    // Puts a 2 by 2 table inside cell (2,2); its cell reports its row and column within the nested
    // table.
    QTextTable* nested = inner.insertTable(2, 2);
    nested->cellAt(1, 1).firstCursorPosition().insertText("deep");
    d.SetCellName(nested->cellAt(1, 1).firstCursorPosition().block().blockNumber(), "DEEP");
    // A cursor at the document end is outside every table, so the new paragraph and the second
    // table follow the first table.
    QTextCursor end(&d.Document());
    end.movePosition(QTextCursor::End);
    end.insertBlock();
    end.insertText("between");
    end.insertTable(1, 2)->cellAt(0, 1).firstCursorPosition().insertText("last");
    const QStringList asked = AskedCells(d);
    // The cell below the one merged down counts the merged cell's place in its row.
    EXPECT_TRUE(asked.contains("11: 2,1 t21 [N21|C21]"));
    // The added paragraph of cell (1,3) carries the cell's name and command too, not only the
    // cell's first paragraph.
    EXPECT_TRUE(asked.contains("10: 1,3 second [N13|C13]"));
    EXPECT_TRUE(asked.contains(QString("%1: 1,1 deep [DEEP|]")
                                   .arg(nested->cellAt(1, 1).firstCursorPosition().block().blockNumber())));
    EXPECT_EQ(WalkedCells(d), asked);
    // A text without tables has no cells.
    TWPRichText plain;
    plain.InsertText("no table");
    // A document with no table gives an empty walk.
    EXPECT_TRUE(plain.TableCells().empty());
}

TEST(RtfCorpus, LongNamesAreKeptWhole)
{
    // A 70,000-character name serves as bookmark, cell name and cell command, alongside a
    // 2,000-character font name; all must read back whole.
    const std::string name(70000, 'N');
    const std::string font(2000, 'F');
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 " + font + ";}}\\f0{\\*\\bkmkstart " + name +
                            "}x{\\*\\bkmkend " + name + "}\\trowd\\cellx1000\\pard\\intbl{\\*\\wpcellname " +
                            name + "}{\\*\\wpcellcom " + name + "}y\\cell\\row}";
    TWPRichText d;
    d.LoadFromRtf(rtf);
    // Paragraph 0 holds the bookmarked "x", so the cell with "y" is paragraph 1.
    ASSERT_TRUE(d.IsTableCell(1));
    // EXPECT_TRUE reports only the expression on failure, not the 70,000-character values.
    EXPECT_TRUE(d.CellName(1).toStdString() == name);
    EXPECT_TRUE(d.CellCommand(1).toStdString() == name);
    EXPECT_TRUE(d.BookmarkNameAt(0).toStdString() == name);
    EXPECT_TRUE(d.ParagraphFontFamily(0).toStdString() == font);
    const std::string saved = d.SaveToRtf();
    TWPRichText again;
    again.LoadFromRtf(saved);
    // The document loaded from the first save must save to the same bytes.
    EXPECT_TRUE(again.SaveToRtf() == saved);
}

} // namespace
