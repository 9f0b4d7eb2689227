/*
 * Checks the UtlWP helpers on TWPRichText documents: page-mode names, prefix stripping,
 * size-limited loading, line lists stored as bytes, whole, partial, appended and selected copies,
 * trimming, hidden text, page breaks, default-font replacement and format scrubbing. MakeNote
 * builds the shared sample: a paragraph, a one-row table of three cells each with a name and a
 * command, and a closing paragraph. Cells flattens every cell to name|command|text, so any copy
 * can be compared with NoteCells. Copy tests also compare DumpRichText output and saved RTF
 * between target and source, which checks formats as well as text.
 */
#include "richtext/UtlWP.h"

#include "RichEdit.h"
#include "RichTextDump.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "WPRichText.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{

// A note: an opening paragraph, a three-cell table with names and commands, a closing
// paragraph.
void MakeNote(TWPRichText& d, const QString& opening = "Costs")
{
    d.InsertText(opening);
    d.InsertParagraphBreak();
    d.InsertTable(1, 3);
    const char* names[] = {"RATE", "TOTAL", "GUESS"};
    const char* commands[] = {"1;0.00", "A*2", ";;WHATIF"};
    for (int c = 0; c < 3; ++c) {
        // Relies on InsertTable leaving the caret in the new table; cellAt(0, c) is the c-th cell
        // of its only row.
        QTextCursor cell = d.Cursor().currentTable()->cellAt(0, c).firstCursorPosition();
        cell.insertText(QString::number(c + 1));
        // Names and commands are attached to the cell's paragraph number, not to a character
        // position.
        d.SetCellName(cell.block().blockNumber(), names[c]);
        d.SetCellCommand(cell.block().blockNumber(), commands[c]);
    }
    // Moving to the end leaves the table, so closing becomes a paragraph after it.
    d.CaretToEnd();
    d.InsertText("closing");
}

QStringList Cells(const TWPRichText& d)
{
    QStringList cells;
    // Walks paragraphs in document order, so the cells of several notes come out in the order the
    // notes appear.
    for (int p = 0; p < d.ParagraphCount(); ++p)
        if (d.IsTableCell(p))
            cells << d.CellName(p) + "|" + d.CellCommand(p) + "|" + d.ParagraphText(p);
    return cells;
}

// Matches MakeNote: cell c holds the digit c+1.
const QStringList NoteCells = {"RATE|1;0.00|1", "TOTAL|A*2|2", "GUESS|;;WHATIF|3"};

void AddEmptyParagraphs(TWPRichText& d, int count)
{
    d.CaretToEnd();
    // Each break adds one empty paragraph at the end.
    for (int i = 0; i < count; ++i)
        d.InsertParagraphBreak();
}

TEST(UtlWP_PageMode, TextsAndModes)
{
    const char* texts[] = {"Do Not Print Headers & Footers", "Print on Every Page", "Print After 1st Page",
                           "Print on 1st Page Only"};
    // Mode numbers 0 to 3 index the texts in this order, and ModeOfText maps each text back.
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(UtlWP_PageMode::ModeText(mode), texts[mode]);
        EXPECT_EQ(UtlWP_PageMode::ModeOfText(texts[mode]), mode);
    }
    EXPECT_EQ(UtlWP_PageMode::ModeText(4), "");
    EXPECT_EQ(UtlWP_PageMode::ModeText(-1), "");
    // Matching is exact in letter case: the lower-case text of mode 1 finds nothing and gives 0,
    // the same as the empty text.
    EXPECT_EQ(UtlWP_PageMode::ModeOfText("print on every page"), 0);
    EXPECT_EQ(UtlWP_PageMode::ModeOfText(""), 0);
    std::vector<std::string> list = {"old"};
    // FillList replaces what the list held, and its order is not the mode order: every page, first
    // page only, after first page, none.
    UtlWP_PageMode::FillList(list);
    EXPECT_EQ(list, (std::vector<std::string>{UtlWP_PageMode::EveryPage, UtlWP_PageMode::FirstPageOnly,
                                              UtlWP_PageMode::AfterFirstPage, UtlWP_PageMode::NoHeaders}));
}

TEST(UtlWP, StripPrefix)
{
    EXPECT_EQ(UtlWP::StripPrefix("[NMRK:1]12.5", "[NMRK:1]"), "12.5");
    EXPECT_EQ(UtlWP::StripPrefix("12.5", "[NMRK:1]"), "12.5");
    EXPECT_EQ(UtlWP::StripPrefix("abc", ""), "abc");
    // Only a whole prefix is removed; a text shorter than the prefix comes back as it was.
    EXPECT_EQ(UtlWP::StripPrefix("[NMRK", "[NMRK:1]"), "[NMRK");
}

TEST(UtlWP, LoadLimited)
{
    TWPRichText source;
    source.InsertText("note");
    const std::string rtf = UtlWP::SaveToBytes(source);
    struct TCase {
        int64_t Limit;
        bool Oversize;
    };
    // A limit of zero loads without a limit, a limit equal to the RTF size loads the text, and one
    // byte less replaces the text with OversizeDocument.
    for (const TCase& c : {TCase{0, false}, TCase{static_cast<int64_t>(rtf.size()), false},
                           TCase{static_cast<int64_t>(rtf.size()) - 1, true}}) {
        SCOPED_TRACE(c.Limit);
        TWPRichText d;
        UtlWP::LoadFromBytesLimited(rtf, d, c.Limit);
        EXPECT_EQ(d.PlainText(), c.Oversize ? QString(UtlWP::OversizeDocument) : QString("note"));
    }
    TWPRichText d;
    // Eleven bytes over a limit of ten give the oversize line alone, whatever the bytes are.
    UtlWP::LoadFromBytesLimited("0123456789A", d, 10);
    EXPECT_EQ(d.Lines(), QStringList{UtlWP::OversizeDocument});
}

TEST(UtlWP, StringsInBytes)
{
    const std::vector<std::string> lines = {"b=2", "", "a=1"};
    // Lines are joined with CRLF, with nothing after a last line that is not empty.
    EXPECT_EQ(UtlWP::StringsToBytes(lines), "b=2\r\n\r\na=1");
    EXPECT_EQ(UtlWP::BytesToStrings(UtlWP::StringsToBytes(lines)), lines);
    // Reading accepts LF, CRLF or a lone CR as a line end.
    EXPECT_EQ(UtlWP::BytesToStrings("x\ny\r\nz\r"), (std::vector<std::string>{"x", "y", "z"}));
    // Lists that end with empty lines read back whole (key words "a" and a blank line, say).
    for (const std::vector<std::string>& ending :
         std::vector<std::vector<std::string>>{{""}, {"", ""}, {"a", ""}, {"a", "", ""}, {}}) {
        SCOPED_TRACE(ending.size());
        EXPECT_EQ(UtlWP::BytesToStrings(UtlWP::StringsToBytes(ending)), ending);
    }
    // A final empty line adds one CRLF beyond the join: {"a", ""} gives a, CRLF, CRLF, so reading
    // back restores the empty line.
    EXPECT_EQ(UtlWP::StringsToBytes({"a", ""}), "a\r\n\r\n");
    // The second argument sorts the result.
    EXPECT_EQ(UtlWP::BytesToStrings("b\r\na", true), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(UtlWP::BytesToStrings("").empty());
}

TEST(UtlWP, CopyRichTextKeepsCellsHeaderFooterAndMode)
{
    TWPRichText source;
    MakeNote(source);
    source.Header()->InsertText("head");
    source.Footer()->InsertText("foot");
    source.SetPageMode(3);
    source.SetCPPosition(3);
    TWPRichText target;
    target.InsertText("old text");
    // The target's own text is discarded: its cells and dump equal the source's, and the caret
    // position is copied without moving the source's.
    UtlWP::CopyRichText(source, target);
    EXPECT_EQ(Cells(target), NoteCells);
    EXPECT_EQ(DumpRichText(target), DumpRichText(source));
    EXPECT_EQ(target.CPPosition(), 3);
    EXPECT_EQ(source.CPPosition(), 3);
}

// The copy replaces the target whole, as loading the source's RTF would: a header or footer the
// source lacks is emptied, the page settings, page mode and default font family are the source's,
// an empty source keeps its paragraph's formats. The two are independent afterwards.
TEST(UtlWP, CopyRichTextReplacesTheTargetWhole)
{
    // Landscape with a left margin of 700, which reaches the target only if the copy takes the
    // page settings.
    WPFormat::TPageSettings turned;
    turned.Landscape = true;
    turned.MarginLeft = 700;
    const struct {
        const char* Name;
        std::function<void(TWPRichText&)> Make;
    } cases[] = {
        {"a note with a table",
         [&](TWPRichText& d) {
             MakeNote(d);
             d.SetPage(turned);
             d.SetDefaultFontFamily("Courier New");
         }},
        {"an empty text with a centred paragraph",
         [](TWPRichText& d) {
             QTextBlockFormat centred;
             centred.setAlignment(Qt::AlignHCenter);
             d.Cursor().setBlockFormat(centred);
         }},
        {"a header alone",
         [](TWPRichText& d) {
             d.Header()->InsertText("head");
             d.SetPageMode(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText source;
        c.Make(source);
        TWPRichText target;
        // Every target starts with text, a header, a footer and page mode 3, so each must be
        // replaced by the source's.
        MakeNote(target, "old text");
        target.Header()->InsertText("old head");
        target.Footer()->InsertText("old foot");
        target.SetPageMode(3);
        UtlWP::CopyRichText(source, target);
        // The source's RTF, saved after the copy, is the reference: the target must save to it,
        // dump like a document loaded from it, and stay apart from the source when edited.
        const std::string copied = source.SaveToRtf();
        EXPECT_EQ(target.SaveToRtf(), copied);
        TWPRichText loaded;
        loaded.LoadFromRtf(copied);
        EXPECT_EQ(DumpRichText(target), DumpRichText(loaded));
        EXPECT_EQ(target.Page(), source.Page());
        EXPECT_EQ(target.PageMode(), source.PageMode());
        EXPECT_EQ(target.DefaultFontFamily(), source.DefaultFontFamily());
        // No source sets a footer, so the target's old footer must be emptied.
        EXPECT_EQ(target.Footer()->PlainText(), QString());
        target.CaretToEnd();
        target.InsertText(" edited");
        target.Header()->InsertText("edited ");
        EXPECT_EQ(source.SaveToRtf(), copied);
    }
}

// A large text copied in parts, a few paragraphs between two steps, comes out as the copy made at
// once: a list that runs across the parts stays one list, the tables' cells keep their names, the
// header, footer and page mode come along, the carets stand where the source's stood.
TEST(UtlWP, ACopyInPartsEqualsTheCopyAtOnce)
{
    // Three notes, each followed by a 150-point list and 300 plain lines, make well over a
    // thousand paragraphs, enough for many steps.
    TWPRichText source;
    for (int table = 0; table < 3; ++table) {
        MakeNote(source, "Costs " + QString::number(table));
        source.InsertParagraphBreak();
        source.Cursor().createList(QTextListFormat::ListDisc);
        for (int i = 0; i < 150; ++i) {
            source.InsertText("point " + QString::number(i));
            source.InsertParagraphBreak();
        }
        // An empty block format ends the list before the plain lines.
        source.Cursor().setBlockFormat(QTextBlockFormat());
        for (int i = 0; i < 300; ++i) {
            source.InsertText("line " + QString::number(i));
            source.InsertParagraphBreak();
        }
    }
    source.Header()->InsertText("head");
    source.Footer()->InsertText("foot");
    source.SetPageMode(2);
    source.SetCPPosition(40);

    TWPRichText atOnce;
    UtlWP::CopyRichText(source, atOnce);
    TWPRichText inParts;
    MakeNote(inParts, "old text");
    inParts.Header()->InsertText("old head");
    int steps = 0;
    {
        // The copy object lives in its own block and is destroyed before the checks; the last
        // check finds undo enabled on the target afterwards.
        UtlWP::TCopyInParts copy(source, inParts);
        // A deadline passed already: each step copies as little as a step copies.
        while (!copy.Step(std::chrono::steady_clock::now()))
            ++steps;
    }
    // More than ten steps show the copy was split.
    EXPECT_GT(steps, 10);
    EXPECT_EQ(DumpRichText(inParts), DumpRichText(atOnce));
    EXPECT_EQ(inParts.SaveToRtf(), source.SaveToRtf());
    EXPECT_EQ(Cells(inParts), NoteCells + NoteCells + NoteCells);
    // Finds the first paragraph with that text and returns its list, or null when it is not a list
    // item or is not found.
    const auto listOf = [&](const QString& text) {
        for (QTextBlock b = inParts.Document().begin(); b.isValid(); b = b.next())
            if (b.text() == text)
                return b.textList();
        return static_cast<QTextList*>(nullptr);
    };
    EXPECT_NE(listOf("point 0"), nullptr);
    // The same list object holds points 0 and 140, so the copy kept the list whole.
    EXPECT_EQ(listOf("point 0"), listOf("point 140"));
    EXPECT_EQ(inParts.CPPosition(), 40);
    EXPECT_EQ(source.CPPosition(), 40);
    EXPECT_TRUE(inParts.Document().isUndoRedoEnabled());
}

TEST(UtlWP, AppendRichTextCarriesCellsToTheAppendedParagraphs)
{
    TWPRichText target;
    MakeNote(target, "first");
    TWPRichText source;
    MakeNote(source, "second");
    // The new-page flag on the source's first paragraph must travel to the appended text.
    source.SetNewPage(0, true);
    source.Header()->InsertText("head");
    source.SetPageMode(2);
    UtlWP::AppendRichText(source, target);
    EXPECT_EQ(Cells(target), NoteCells + NoteCells);
    // Find returns a character position, greater than 0 because first precedes it.
    const int second = target.Find("second", 0, false);
    ASSERT_GT(second, 0);
    const int p = target.ParagraphAt(second);
    EXPECT_EQ(target.ParagraphStart(p), second); // a paragraph of its own
    EXPECT_TRUE(target.NewPage(p));
    // The target had no header and no page mode of its own, so these come from the source.
    EXPECT_EQ(target.Header()->PlainText(), "head");
    EXPECT_EQ(target.PageMode(), 2);
    // What was appended stores and reads back the same.
    TWPRichText again;
    // Saving and loading again keeps the names and commands of all six cells.
    again.LoadFromRtf(target.SaveToRtf());
    EXPECT_EQ(Cells(again), NoteCells + NoteCells);
}

TEST(UtlWP, CopySelectionCarriesCells)
{
    TWPRichText d;
    MakeNote(d);
    d.SetSelection(2, d.EndPosition() - 2); // from inside the first paragraph to the end
    TWPRichText note;
    note.InsertText("old");
    // CopySelection replaces old, brings along the cells inside the selection and returns true.
    EXPECT_TRUE(UtlWP::CopySelection(d, note));
    EXPECT_EQ(Cells(note), NoteCells);
    EXPECT_TRUE(note.PlainText().startsWith("sts"));
    EXPECT_TRUE(note.PlainText().endsWith("closing"));
}

// Assembling notes behind hidden bookmark markers and cutting the document apart at
// the markers again gives each note back.
TEST(UtlWP, SectionsBetweenMarkersCopyBack)
{
    TWPRichText document;
    std::vector<QString> markers;
    for (int i = 0; i < 3; ++i) {
        TWPRichText c;
        MakeNote(c, QString("item %1").arg(i));
        AddEmptyParagraphs(c, 2);
        // The two empty paragraphs just added are trimmed, so each note ends with its closing text
        // before the next marker.
        UtlWP::TrimTrailingEmptyParagraphs(c);
        const QString marker = QString("[NMRK:%1]").arg(i);
        c.CaretToStart();
        // The marker is inserted at the start, bookmarked under its own text, hidden and given
        // bookmark style.
        c.InsertText(marker);
        c.AddBookmark(marker, 0, marker.size());
        c.SetHidden(0, marker.size(), true);
        c.SetBookmarkStyle(0, marker.size(), true);
        markers.push_back(marker);
        UtlWP::AppendRichText(c, document);
    }
    TWPRichText saved;
    saved.LoadFromRtf(document.SaveToRtf()); // as the editor would hand it back
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // a is just after marker i, and n is one position before the next marker, or the end for
        // the last note. No other bookmark may lie between them.
        const int a = saved.FindBookmark(markers[i]) + markers[i].size();
        const int n = i == 2 ? saved.EndPosition() : saved.FindBookmark(markers[i + 1]) - 1;
        const int b = saved.NextBookmark(a);
        ASSERT_GT(a, 0);
        ASSERT_GT(n, a);
        EXPECT_TRUE(b < 0 || b >= n);
        saved.SetSelection(a, n - a);
        TWPRichText note;
        UtlWP::CopySelection(saved, note);
        EXPECT_EQ(Cells(note), NoteCells);
        EXPECT_TRUE(note.PlainText().startsWith(QString("item %1").arg(i))) << note.PlainText().toStdString();
        // The hidden marker lies outside the selection, so the note has no hidden text.
        EXPECT_FALSE(note.HasHiddenText());
    }
}

TEST(UtlWP, TrimTrailingEmptyParagraphs)
{
    TWPRichText table;
    MakeNote(table);
    // Selecting from the end back to the start of the last block removes closing, so the document
    // ends with the table and the empty paragraph after it.
    table.Cursor().movePosition(QTextCursor::End);
    table.Cursor().movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    table.Cursor().removeSelectedText(); // the note now ends with the table
    AddEmptyParagraphs(table, 3);
    UtlWP::TrimTrailingEmptyParagraphs(table);
    const int last = table.ParagraphCount() - 1;
    // Trimming stops at one empty paragraph after the table, leaving the last cell second to last.
    EXPECT_TRUE(table.IsTableCell(last - 1));
    EXPECT_EQ(table.ParagraphText(last), "");

    TWPRichText empties;
    AddEmptyParagraphs(empties, 3);
    UtlWP::TrimTrailingEmptyParagraphs(empties);
    // A document of only empty paragraphs keeps one.
    EXPECT_EQ(empties.ParagraphCount(), 1);

    TWPRichText text;
    text.InsertText("words");
    AddEmptyParagraphs(text, 2);
    // A trailing paragraph holding only spaces and tabs counts as empty and is removed too.
    text.InsertText(" \t");
    UtlWP::TrimTrailingEmptyParagraphs(text);
    EXPECT_EQ(text.PlainText(), "words");
}

TEST(UtlWP, HiddenText)
{
    TWPRichText d;
    d.InsertText("[NMRK:1]visible");
    d.SetHidden(0, 8, true);
    d.SetCPPosition(0);
    // MarkHiddenText gives the 8 hidden characters bookmark style and reports a change; the first
    // visible character stays plain.
    EXPECT_TRUE(UtlWP::MarkHiddenText(d));
    EXPECT_TRUE(d.IsBookmarkStyleAt(0));
    EXPECT_TRUE(d.IsBookmarkStyleAt(7));
    EXPECT_FALSE(d.IsBookmarkStyleAt(8));

    QTextCharFormat writing;
    writing.setProperty(WPFormat::PropBookmarkStyle, true);
    // The writing attributes carry bookmark style, so the check after the move shows that
    // MoveOutOfHiddenText also clears it.
    d.SetWritingAttributes(writing);
    d.SetCPPosition(0);
    // From 0 the caret moves past the hidden marker to 8.
    UtlWP::MoveOutOfHiddenText(d);
    EXPECT_EQ(d.CPPosition(), 8);
    EXPECT_FALSE(d.WritingAttributes().hasProperty(WPFormat::PropBookmarkStyle));

    // StripHiddenText removes the marker and returns true; with nothing hidden left, both it and
    // MarkHiddenText return false.
    EXPECT_TRUE(UtlWP::StripHiddenText(d));
    EXPECT_EQ(d.PlainText(), "visible");
    EXPECT_FALSE(UtlWP::StripHiddenText(d));
    EXPECT_FALSE(UtlWP::MarkHiddenText(d));

    TWPRichText all;
    all.InsertText("[M]");
    // Bookmark style alone, without hiding, is enough to move the caret out, and the move stops at
    // the end, 3.
    all.SetBookmarkStyle(0, 3, true);
    all.SetCPPosition(1);
    UtlWP::MoveOutOfHiddenText(all);
    EXPECT_EQ(all.CPPosition(), 3); // not past the end
}

TEST(UtlWP, PageBreaksAndFinalParagraph)
{
    TWPRichText d;
    // Character 12, form feed, serves as the page break: two lead the text and one follows it.
    // Only the leading ones are removed, and a second call finds none.
    d.InsertText(QString(QChar(12)) + QChar(12) + "text" + QChar(12));
    EXPECT_TRUE(UtlWP::RemoveLeadingPageBreaks(d));
    EXPECT_EQ(d.PlainText(), QString("text") + QChar(12));
    EXPECT_FALSE(UtlWP::RemoveLeadingPageBreaks(d));

    d.InsertParagraphBreak();
    // The flag is set on the last paragraph, which ClearFinalPageBreak must clear.
    d.SetNewPage(1, true);
    UtlWP::ClearFinalPageBreak(d);
    EXPECT_FALSE(d.NewPage(1));

    const int before = d.ParagraphCount();
    // EnsureFinalParagraph adds a paragraph after the last one here.
    UtlWP::EnsureFinalParagraph(d);
    EXPECT_EQ(d.ParagraphCount(), before + 1);
}

TEST(UtlWP, ReplaceDefaultFontInEmptyArialParagraphs)
{
    TWPRichText d;
    // Three paragraphs: an empty Arial one, an empty Verdana one and Arial text. Only the first is
    // both empty and in Arial, so only it takes the writing font.
    d.LoadFromRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Verdana;}}{\\f0\\par}{\\f1\\par}\\f0 text\\par}");
    QTextCharFormat writing;
    writing.setFontFamilies(QStringList{"Courier New"});
    writing.setFontPointSize(10);
    d.SetWritingAttributes(writing);
    UtlWP::ReplaceDefaultFont(d);
    EXPECT_EQ(d.ParagraphFontFamily(0), "Courier New");
    EXPECT_EQ(d.ParagraphFontFamily(1), "Verdana");
    EXPECT_EQ(d.ParagraphFontFamily(2), "Arial");
}

// The writing font's style goes with its family and size into the empty paragraphs in the default
// font, also those without a font of their own; text that is there keeps its own style.
TEST(UtlWP, ReplaceDefaultFontGivesEmptyParagraphsTheStyleOfTheDefaultFont)
{
    const struct {
        const char* Label;
        bool Bold, Italic;
    } styles[] = {
        {"regular", false, false}, {"bold", true, false}, {"italic", false, true}, {"both", true, true}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.Label);
        TWPRichText d;
        d.LoadFromRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Verdana;}}{\\f0\\par}{\\f1\\par}\\f0 text\\par}");
        d.SetDefaultFont("DejaVu Serif", 14, style.Bold, style.Italic);
        UtlWP::ReplaceDefaultFont(d);
        const QTextCharFormat replaced = d.Document().begin().charFormat();
        EXPECT_EQ(replaced.fontFamilies().toStringList().value(0), "DejaVu Serif");
        // A weight of DemiBold or more counts as bold.
        EXPECT_EQ(replaced.fontWeight() >= QFont::DemiBold, style.Bold);
        EXPECT_EQ(replaced.fontItalic(), style.Italic);
        // Paragraphs 1 and 2, the empty Verdana one and the text, keep normal weight and no
        // italic.
        for (const int p : {1, 2}) {
            QTextCursor at(d.Document().findBlockByNumber(p));
            at.movePosition(QTextCursor::NextCharacter);
            EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal) << p;
            EXPECT_FALSE(at.charFormat().fontItalic()) << p;
        }

        TWPRichText empty; // a note never written: nothing in it names a font
        empty.SetDefaultFont("DejaVu Serif", 14, style.Bold, style.Italic);
        UtlWP::ReplaceDefaultFont(empty);
        const QTextCharFormat none = empty.Document().begin().charFormat();
        EXPECT_EQ(none.fontFamilies().toStringList().value(0), "DejaVu Serif");
        EXPECT_EQ(none.fontWeight() >= QFont::DemiBold, style.Bold);
        EXPECT_EQ(none.fontItalic(), style.Italic);
    }
}

// Installs a private temporary folder under a test folder for the life of the object.
class TTestTempFolder
{
public:
    // Installs the private folder and keeps the one it replaced, which the destructor puts back.
    TTestTempFolder() : FFolder(FRoot.Path()) { FPrevious = InstallTempFolder(&FFolder); }
    ~TTestTempFolder() { InstallTempFolder(FPrevious); }
    std::string File(const std::string& name) { return FFolder.FilePath(name); }

private:
    // Declared before FFolder, which is built from its path; members are built in declaration
    // order.
    TTempDir FRoot;
    TPrivateTempFolder FFolder;
    TTempFolder* FPrevious = nullptr;
};

TEST(UtlWP, ScrubFormatting)
{
    TTestTempFolder temp;
    // Runs once keeping formatting as RTF and once as plain text.
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        TWPRichText d;
        MakeNote(d);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        d.SetWritingAttributes(bold);
        d.CaretToEnd();
        d.InsertText(" bold");
        d.Header()->InsertText("head");
        d.SetPageMode(1);
        // Scrubbing drops cell names, the header and the page mode; bold survives only when the
        // output is not plain.
        EXPECT_TRUE(UtlWP::ScrubFormatting(d, plain));
        EXPECT_TRUE(Cells(d).join("").indexOf("RATE") < 0);
        EXPECT_TRUE(d.PlainText().contains("closing bold"));
        EXPECT_EQ(d.Header()->PlainText(), "");
        EXPECT_EQ(d.PageMode(), 0);
        const int boldAt = d.Find("bold", 0, false);
        QTextCursor c(&d.Document());
        c.setPosition(boldAt + 1);
        EXPECT_EQ(c.charFormat().fontWeight() >= QFont::Bold, !plain);
        // ScrubFormatting leaves deformat.txt in the installed temporary folder: plain text with
        // one line per paragraph, or RTF.
        const std::string file = ReadFileBytes(temp.File("deformat.txt"));
        if (plain) {
            EXPECT_EQ(file, "Costs\n\n1\n2\n3\nclosing bold\n");
        } else {
            EXPECT_EQ(file.rfind("{\\rtf1", 0), 0u);
        }
    }
}

TEST(UtlWP, ScrubFormattingWithoutATemporaryFolderKeepsTheConvertedText)
{
    TTempDir root;
    // A file at the folder's path keeps the temporary folder from being made.
    WriteFileBytes(root.File("blocker"), "a file where the folder would be");
    TPrivateTempFolder broken(root.File("blocker"));
    TTempFolder* previous = InstallTempFolder(&broken);
    TWPRichText d;
    d.InsertText("x");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    d.SetWritingAttributes(bold);
    d.InsertText("y");
    // The failed write makes ScrubFormatting return false, yet the document already holds the
    // converted text.
    EXPECT_FALSE(UtlWP::ScrubFormatting(d, true));
    EXPECT_EQ(d.PlainText(), "xy");
    // This test installs its folder without TTestTempFolder, so it must restore the previous
    // folder itself.
    InstallTempFolder(previous);
}

} // namespace
