/*
 * Drives TWPRichText, and the reduced TRichEdit, through their public calls and checks the
 * results, sometimes against a QTextDocument cursor on the same document. Text goes in by typing
 * calls, RTF, HTML or plain text. It comes back as plain text, RTF, HTML, search positions, or
 * paragraph, table-cell, bookmark and field facts. Each test builds its own documents, so no state
 * passes from one test to the next.
 */
#include "RichEdit.h"
#include "RtfReader.h"
#include "WPRichText.h"

#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

TEST(WPRichText, FinderIgnoresCaseAndHonoursWholeWords)
{
    // Expected is a position in UTF-16 units, or -1 for no match; a match that begins before From
    // is skipped.
    struct TCase {
        const char* Text;
        const char* Find;
        int From;
        bool Whole;
        int Expected;
    };
    // From 1, alpha skips position 0 and finds ALPHABET at 11, just past "Alpha beta ", but not as
    // a whole word because B follows it. ß does not match SS, so the Grüße case from 1 finds
    // nothing. x-ray holds no xray, so the hit is at 10. A full stop ends a word, so end is whole
    // at 0.
    const TCase cases[] = {
        {"Alpha beta ALPHABET", "alpha", 0, false, 0},
        {"Alpha beta ALPHABET", "alpha", 1, false, 11},
        {"Alpha beta ALPHABET", "alpha", 1, true, -1},
        {"x-ray and xray", "xray", 0, true, 10},
        {"Grüße GRÜSSE", "grüße", 1, false, -1},
        {"Grüße GRÜSSE", "GRÜSSE", 0, false, 6},
        {"ab", "", 0, false, -1},
        {"end.", "end", 0, true, 0},
        // A combining accent is part of the word it follows; so is a letter beyond the basic
        // plane, read from its two halves.
        {"cafe\u0301 cafe", "cafe", 0, true, 6},
        {"x\U00010428 x", "x", 0, true, 4},
        {"\U00010428x x", "x", 0, true, 4},
        {"\u00abx\u00bb", "x", 0, true, 1},
    };
    // In the accent case the first cafe is not a whole word, and the second starts at 6, after
    // four letters, the accent and a space. A letter beyond the basic plane takes two units, so
    // the lone x sits at 4 in both of those cases.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text + std::string(" / ") + c.Find);
        TWPRichText d;
        d.InsertText(QString::fromUtf8(c.Text));
        EXPECT_EQ(d.Find(QString::fromUtf8(c.Find), c.From, c.Whole), c.Expected);
    }
}

TEST(WPRichText, FindsAcrossParagraphsAtDocumentPositions)
{
    TWPRichText d;
    d.InsertText("one");
    d.InsertParagraphBreak();
    d.InsertTable(1, 2);
    d.Cursor().insertText("cell word");
    d.CaretToEnd();
    d.InsertText("after word");
    int position = d.Find("word", 0, true);
    ASSERT_GE(position, 0);
    EXPECT_EQ(d.ParagraphText(d.ParagraphAt(position)), "cell word");
    EXPECT_TRUE(d.IsTableCell(d.ParagraphAt(position)));
    position = d.Find("word", position + 1, true);
    EXPECT_EQ(d.ParagraphText(d.ParagraphAt(position)), "after word");
    // A raw cursor on the same document selects exactly the word, so Find returns whole-document
    // positions rather than offsets within a paragraph.
    QTextCursor c(&d.Document());
    c.setPosition(position);
    c.setPosition(position + 4, QTextCursor::KeepAnchor);
    EXPECT_EQ(c.selectedText(), "word");
}

TEST(WPRichText, TableCellsReportRowsColumnsAndOneParagraph)
{
    TWPRichText d;
    // Paragraph 0 stays before the table, as the last checks show, and the caret starts in row 0,
    // column 0.
    d.InsertTable(2, 3);
    d.InsertParagraphBreak(); // Enter in a cell gives a line break
    d.InsertText("second line");
    const int p = d.CurrentParagraph();
    EXPECT_TRUE(d.IsTableCell(p));
    EXPECT_EQ(d.CellRow(p), 0);
    EXPECT_EQ(d.CellColumn(p), 0);
    EXPECT_EQ(d.TableRowCount(p), 2);
    EXPECT_EQ(d.TableColumnCount(p), 3);
    EXPECT_EQ(d.ParagraphText(p), QString(QChar(0x2028)) + "second line");
    // Each cell is one paragraph, counted row by row: with 3 columns, p + 4 is row 1, column 1.
    EXPECT_EQ(d.CellRow(p + 4), 1);
    EXPECT_EQ(d.CellColumn(p + 4), 1);
    EXPECT_FALSE(d.IsTableCell(0));
    EXPECT_EQ(d.CellRow(0), -1);
    EXPECT_EQ(d.TableRowCount(0), 0);
}

TEST(WPRichText, BookmarksAndStyles)
{
    TWPRichText d;
    // [A] spans 0 to 2 and [B] spans 7 to 9; position 10 is the start of two, so a range ends just
    // before start plus length.
    d.InsertText("[A]one [B]two");
    d.AddBookmark("[A]", 0, 3);
    d.AddBookmark("[B]", 7, 3);
    d.SetHidden(7, 3, true);
    EXPECT_EQ(d.FindBookmark("[A]"), 0);
    EXPECT_EQ(d.FindBookmark("[B]"), 7);
    EXPECT_EQ(d.FindBookmark("[C]"), -1);
    // NextBookmark finds a bookmark that starts at or after the position, so from 8, inside [B],
    // it finds none; BookmarkNameAt looks inside ranges instead.
    EXPECT_EQ(d.NextBookmark(0), 0);
    EXPECT_EQ(d.NextBookmark(1), 7);
    EXPECT_EQ(d.NextBookmark(8), -1);
    EXPECT_EQ(d.BookmarkNameAt(8), "[B]");
    EXPECT_EQ(d.BookmarkNameAt(4), "");
    EXPECT_TRUE(d.IsHiddenAt(9));
    EXPECT_FALSE(d.IsHiddenAt(10));
    EXPECT_TRUE(d.HasHiddenText());
    // Styles keep the other properties of the characters.
    d.SetBookmarkStyle(0, 13, true);
    EXPECT_TRUE(d.IsHiddenAt(7));
    EXPECT_EQ(d.BookmarkNameAt(1), "[A]");
}

TEST(WPRichText, ParagraphOperations)
{
    TWPRichText d;
    d.LoadFromRtf(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard{\\*\\wpcellname N}\\f0\\b old\\par\\pard second\\par}");
    // The new text keeps the paragraph's font and cell name.
    d.ReplaceParagraphText(0, "new");
    EXPECT_EQ(d.ParagraphText(0), "new");
    EXPECT_EQ(d.ParagraphFontFamily(0), "Arial");
    EXPECT_EQ(d.CellName(0), "N");
    d.SetCellCommand(1, "A*2");
    EXPECT_EQ(d.CellCommand(1), "A*2");
    d.SetCellCommand(1, "");
    EXPECT_EQ(d.CellCommand(1), "");
    EXPECT_TRUE(d.DeleteParagraph(0));
    EXPECT_EQ(d.PlainText(), "second");
    EXPECT_FALSE(d.DeleteParagraph(0)); // the only paragraph stays
    d.InsertParagraphBefore(0);
    EXPECT_EQ(d.PlainText(), "\nsecond");
    d.SetCPPosition(0);
    // From 0 the caret reaches the start of second at 1; no paragraph follows it, so the next move
    // fails.
    EXPECT_TRUE(d.MoveToNextParagraph());
    EXPECT_EQ(d.CPPosition(), 1);
    EXPECT_FALSE(d.MoveToNextParagraph());
    d.CaretToEnd();
    EXPECT_TRUE(d.CPAtEnd());
}

TEST(WPRichText, SelectionAndInsertions)
{
    TWPRichText d;
    d.InsertText("abc def");
    d.SetSelection(4, 3);
    EXPECT_EQ(d.SelectedText(), "def");
    TWPRichText part;
    part.LoadFromRtf(d.SelectionToRtf());
    EXPECT_EQ(part.PlainText(), "def");
    d.DeleteSelection();
    EXPECT_EQ(d.PlainText(), "abc ");
    // InsertData tells RTF, HTML and plain text apart by their content, and only their text shows
    // in the plain text.
    d.InsertData("{\\rtf1 {\\b rtf}}");
    d.InsertData("<html><body><i>html</i></body></html>");
    d.InsertData("text");
    EXPECT_EQ(d.PlainText(), "abc rtfhtmltext");
    d.SelectAll();
    EXPECT_EQ(d.SelectionLength(), d.EndPosition());
    d.HideSelection();
    EXPECT_FALSE(d.HasSelection());
}

TEST(WPRichText, FieldsKeepTheirInstruction)
{
    TWPRichText d;
    d.Header()->InsertText("Page ");
    d.Header()->InsertField("PAGE", "1");
    d.Header()->InsertText(" of ");
    d.Header()->InsertField("NUMPAGES", "9");
    TWPRichText loaded;
    loaded.LoadFromRtf(d.SaveToRtf());
    EXPECT_EQ(loaded.Header()->PlainText(), "Page 1 of 9");
    QTextCursor c(&loaded.Header()->Document());
    // A cursor reports the format of the character before it, so position 6 reads the field result
    // 1 at position 5.
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().stringProperty(WPFormat::PropFieldInst), "PAGE");
}

TEST(WPRichText, HtmlAndPlainExport)
{
    TWPRichText d;
    d.LoadFromRtf("{\\rtf1 {\\b bold} text\\par second}");
    EXPECT_TRUE(d.ToHtml().contains("bold"));
    EXPECT_EQ(d.PlainText(), "bold text\nsecond");
    EXPECT_EQ(d.Lines(), QStringList({"bold text", "second"}));
}

// A twin is handed over once, and only while none of the text's documents changed since it was
// given: a change of the body, a header made or changed, an edit of the format alone.
TEST(WPRichText, ATwinIsHandedOverOnlyWhileTheTextIsUnchanged)
{
    // The twin is a plain-text copy; SetTwin marks the state that later changes are measured from.
    const auto twinOf = [](TWPRichText& text) {
        auto twin = std::make_unique<TWPRichText>();
        twin->LoadFromPlainText(text.PlainText());
        text.SetTwin(std::move(twin));
    };
    struct TCase {
        const char* Change;
        std::function<void(TWPRichText&)> Make;
        bool HandedOver;
    };
    const TCase cases[] = {
        {"none", [](TWPRichText&) {}, true},
        {"caret moved", [](TWPRichText& t) { t.CaretToEnd(); }, true},
        {"body typed in", [](TWPRichText& t) { t.InsertText(QStringLiteral("x")); }, false},
        {"body made bold",
         [](TWPRichText& t) {
             // With undo off, Qt records no undo step, yet this format-only change must still
             // withhold the twin.
             t.Document().setUndoRedoEnabled(false);
             QTextCursor c(&t.Document());
             c.select(QTextCursor::Document);
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             c.mergeCharFormat(bold);
         },
         false},
        {"header made", [](TWPRichText& t) { t.Header(); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Change);
        TWPRichText text;
        text.LoadFromPlainText(QStringLiteral("One\nTwo"));
        twinOf(text);
        c.Make(text);
        // TakeTwin hands the twin over once, so the second call below always comes back empty.
        std::unique_ptr<TWPRichText> twin = text.TakeTwin();
        EXPECT_EQ(twin != nullptr, c.HandedOver);
        if (twin) {
            EXPECT_EQ(twin->PlainText(), QStringLiteral("One\nTwo"));
        }
        EXPECT_EQ(text.TakeTwin(), nullptr); // once
    }
    // A header's change once it is made counts as well; a swap takes the twin along.
    TWPRichText text;
    text.Header()->InsertText(QStringLiteral("H"));
    twinOf(text);
    text.Header()->InsertText(QStringLiteral("I"));
    EXPECT_EQ(text.TakeTwin(), nullptr);
    TWPRichText other;
    twinOf(other);
    TWPRichText swapped;
    // In a swap the twin travels with the content.
    swapped.Swap(other);
    EXPECT_EQ(other.TakeTwin(), nullptr);
    EXPECT_NE(swapped.TakeTwin(), nullptr);
}

TEST(RichEdit, KeepsStandardFormatsOnly)
{
    TWPRichText d;
    d.LoadFromRtf("{\\rtf1{\\*\\tlwpagemode 1}{\\header H}\\pard\\pagebb{\\*\\wpcellname N}{\\b x}"
                  "{\\*\\bkmkstart M}{\\v{\\*\\tlwbkstyle}m}{\\*\\bkmkend M}\\par}");
    TRichEdit edit;
    // The stream keeps bold and hidden text but, as checked below, none of the other properties,
    // the header or the page mode.
    edit.LoadFromStream(d.SaveToRtf());
    const TWPRichText& reduced = edit.Text();
    EXPECT_EQ(reduced.CellName(0), "");
    EXPECT_FALSE(reduced.NewPage(0));
    EXPECT_EQ(reduced.FindBookmark("M"), -1);
    EXPECT_FALSE(reduced.IsBookmarkStyleAt(1));
    EXPECT_TRUE(reduced.IsHiddenAt(1));
    EXPECT_EQ(reduced.Header(), nullptr);
    EXPECT_EQ(reduced.PageMode(), 0);
    // Plain-text mode saves the text with a trailing newline, and the hidden m is included.
    edit.SetPlainText(true);
    EXPECT_EQ(edit.SaveToStream(), "xm\n");
}

} // namespace
