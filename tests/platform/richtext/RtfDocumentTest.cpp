/*
 * Checks that TWPRichText documents come through RTF saving and loading unchanged, and that
 * RtfDocument's step-by-step load matches a load at once. A shared table of cases builds documents
 * with TBuilder, which chains typed text, paragraph breaks and block formats. Three tests rebuild
 * every case in a fresh document. A round trip must dump the same and save byte for byte the same,
 * a load without the body must equal a whole load with its body cleared, and a stepped TLoad must
 * equal LoadFromRtf. TPieces and TPieceSource hand a TLoad its bytes one read at a time and record
 * each read, so the last tests can check read order, piece sizes, early refusal of oversized
 * notes, and sources that change, go or shrink midway.
 */
#include "RtfDocument.h"
#include "RtfReader.h"
#include "WPRichText.h"

#include "RichTextDump.h"

#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Sets only a one-entry family list and a point size; callers add weight, colour, alignment and
// the rest on top of the returned format.
QTextCharFormat Font(const QString& family, double points)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(points);
    return f;
}

// Makes a document by typing into it.
class TBuilder
{
public:
    // Holds the document by reference, so a builder must not outlive it; every use here is a
    // temporary inside one expression.
    explicit TBuilder(TWPRichText& doc) : FDoc(doc) {}
    // The format is set as the writing attributes before the insert so the typed text takes it; a
    // call with no format passes a default-constructed one, and returning *this lets calls chain.
    TBuilder& Type(const QString& text, const QTextCharFormat& format = QTextCharFormat())
    {
        FDoc.SetWritingAttributes(format);
        FDoc.InsertText(text);
        return *this;
    }
    TBuilder& Par()
    {
        FDoc.InsertParagraphBreak();
        return *this;
    }
    // Changes the block the cursor is in; in a chain it follows Par, so the format lands on the
    // paragraph about to be typed, not the one just ended.
    TBuilder& Block(const QTextBlockFormat& format)
    {
        FDoc.Cursor().setBlockFormat(format);
        return *this;
    }

private:
    // A reference, not a copy: every call edits the caller's document directly.
    TWPRichText& FDoc;
};

// A three-cell table with names and commands, a paragraph before and after it.
void MakeCellTable(TWPRichText& d)
{
    // The table must not be the first thing in the document, so a paragraph of text and a break
    // come before it.
    TBuilder(d).Type("Costs").Par();
    // One row of three columns; the loop below fills columns 0 to 2 from the three parallel
    // arrays, index by index.
    d.InsertTable(1, 3);
    const char* names[] = {"RATE", "TOTAL", "GUESS"};
    const char* commands[] = {"1;0.00", "A*2", ";;WHATIF"};
    const char* texts[] = {"12.50", "25.00", "7"};
    for (int c = 0; c < 3; ++c) {
        // The table is looked up through the document's cursor on every pass, so that cursor must
        // still be inside the table after each insert through the separate cell cursor.
        QTextTable* t = d.Cursor().currentTable();
        QTextCursor cell = t->cellAt(0, c).firstCursorPosition();
        cell.insertText(texts[c]);
        // Cell names and commands are keyed by the number of the paragraph that holds the cell's
        // text, so the number is taken after the text goes in.
        const int paragraph = cell.block().blockNumber();
        d.SetCellName(paragraph, names[c]);
        d.SetCellCommand(paragraph, commands[c]);
    }
    // Moves the caret past the table so that the closing text forms a paragraph after it instead
    // of going into the last cell.
    d.CaretToEnd();
    TBuilder(d).Type("after the table");
}

// The PNG of rtf/picture-png.rtf (4 x 2 pixels) as hexadecimal digits.
constexpr const char* kPng4x2 = "89504e470d0a1a0a0000000d4948445200000004000000020802000000f0caea"
                                "340000001049444154789c63f8cfc000470cc81c006faa07f980dc0028000000"
                                "0049454e44ae426082";

// Name labels failures through SCOPED_TRACE; Make fills a newly made, empty document.
struct TCase {
    const char* Name;
    std::function<void(TWPRichText&)> Make;
};

// Read by the round-trip, load-without-body and stepped-load tests, each of which rebuilds every
// case in a fresh document. The first case does nothing, so an empty document is covered too.
const TCase Cases[] = {
    {"empty", [](TWPRichText&) {}},
    {"fonts and styles",
     [](TWPRichText& d) {
         QTextCharFormat bold = Font("Arial", 11);
         bold.setFontWeight(QFont::Bold);
         QTextCharFormat italic = Font("Times New Roman", 14);
         italic.setFontItalic(true);
         italic.setFontUnderline(true);
         // A size of 9.5 points is 19 half-points, a fractional size that still has to come back
         // exactly.
         QTextCharFormat colour = Font("Courier New", 9.5);
         colour.setForeground(QColor(200, 10, 20));
         colour.setBackground(QColor(255, 255, 0));
         colour.setFontStrikeOut(true);
         QTextCharFormat sup;
         sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
         QTextCharFormat sub;
         sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
         QTextBlockFormat centred;
         centred.setAlignment(Qt::AlignHCenter);
         centred.setLeftMargin(36);
         centred.setRightMargin(18);
         // A negative text indent hangs the first line out from the left margin of 36, so that
         // line starts at 27 while the rest start at 36.
         centred.setTextIndent(-9);
         centred.setTopMargin(6);
         centred.setBottomMargin(12);
         QTextBlockFormat right;
         right.setAlignment(Qt::AlignRight);
         QTextBlockFormat justified;
         justified.setAlignment(Qt::AlignJustify);
         // The second paragraph holds braces and a backslash, which a save must escape, plus
         // superscript and subscript runs, a tab and Cyrillic. The third breaks its line with
         // U+2028 instead of ending the paragraph.
         TBuilder(d)
             .Block(centred)
             .Type("Bold ", bold)
             .Type("italic underlined", italic)
             .Par()
             .Block(right)
             .Type("coloured {braces} \\ back", colour)
             .Type(" x", QTextCharFormat())
             .Type("2", sup)
             .Type(" H", QTextCharFormat())
             .Type("2", sub)
             .Type("O\tтаб")
             .Par()
             .Block(justified)
             .Type("line one")
             .Type(QString(QChar(0x2028)))
             .Type("line two");
         // The font is applied to paragraph 2 after its text exists, so it has to override formats
         // already on that text.
         d.SetParagraphFont(2, "Verdana", 8);
     }},
    {"three-cell table with names and commands", MakeCellTable},
    {"header and footer, every page",
     [](TWPRichText& d) {
         TBuilder(d).Type("Body");
         // Header and Footer give sub-documents of their own, typed with their own builders; each
         // also gets a field given as an instruction and a result.
         TBuilder(*d.Header()).Type("Head ", Font("Arial", 8));
         d.Header()->InsertField("PAGE", "1");
         TBuilder(*d.Footer()).Type("Foot");
         d.Footer()->InsertField("DATE", "2026-01-01");
         // Page modes 0 to 3 each have a case, so every value must survive a save and a load.
         d.SetPageMode(1);
     }},
    {"page mode 0",
     [](TWPRichText& d) {
         TBuilder(*d.Header()).Type("H0");
         TBuilder(*d.Footer()).Type("F0");
         d.SetPageMode(0);
     }},
    {"page mode 2",
     [](TWPRichText& d) {
         TBuilder(*d.Header()).Type("H2");
         d.SetPageMode(2);
     }},
    {"page mode 3",
     [](TWPRichText& d) {
         TBuilder(*d.Footer()).Type("F3");
         d.SetPageMode(3);
     }},
    {"hidden bookmark markers",
     [](TWPRichText& d) {
         const QString m1 = "[NMRK:11111]";
         const QString m2 = "[NMRK:22222]";
         TBuilder(d).Type(m1).Type("first item").Par().Type(m2).Type("second item");
         for (const QString& m : {m1, m2}) {
             // The two markers differ, so each search from position 0 finds its own marker once;
             // the bookmark, hidden flag and bookmark style then cover exactly its characters.
             const int start = d.Find(m, 0, false);
             d.AddBookmark(m, start, m.size());
             d.SetHidden(start, m.size(), true);
             d.SetBookmarkStyle(start, m.size(), true);
         }
     }},
    {"page breaks",
     [](TWPRichText& d) {
         // A form feed character opens the first paragraph, and paragraph 1 is also flagged to
         // begin a new page, so both ways of marking a page break are saved.
         TBuilder(d).Type(QString(QChar(12)) + "after a break").Par().Type("new page");
         d.SetNewPage(1, true);
     }},
    {"non-ASCII text",
     [](TWPRichText& d) {
         // Mixes letters of several scripts, an emoji outside the Basic Multilingual Plane that
         // takes a surrogate pair, and a no-break space.
         TBuilder(d).Type(QString::fromUtf8("Grüße, naïve café – «ÆØÅ» Ελληνικά Русский 中文 😀 \u00a0nbsp"));
     }},
    {"landscape page",
     [](TWPRichText& d) {
         // Only width, height, orientation and left margin are set; every other page setting keeps
         // its default.
         WPFormat::TPageSettings page;
         page.PaperWidth = 15840;
         page.PaperHeight = 12240;
         page.Landscape = true;
         page.MarginLeft = 720;
         d.SetPage(page);
         TBuilder(d).Type("wide");
     }},
    // A picture keeps the character formats it was read with, a font and a colour used by
    // nothing else among them.
    {"a picture in a font and colour of its own",
     [](TWPRichText& d) {
         // The document is read from RTF, not typed, so the picture's group carries font f1, bold
         // and colour cf1, which no text around it uses; the round trip checks that they stay in
         // the font and colour tables.
         d.LoadFromRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}{\\colortbl;\\red0\\green0\\blue255;}"
                       "\\f0 before {\\f1\\b\\cf1{\\pict\\pngblip\\picw4\\pich2 " +
                       std::string(kPng4x2) + "}} after\\par}");
     }},
    // A paragraph whose text is read in several pieces before its mark tells its formats.
    {"a paragraph longer than a piece of text",
     [](TWPRichText& d) {
         // Twelve thousand repetitions of a six-character word make 72000 characters, more than
         // one 65536-character piece, so the text arrives in pieces before the paragraph's end
         // brings its centred format.
         QTextBlockFormat centred;
         centred.setAlignment(Qt::AlignHCenter);
         centred.setLeftMargin(36);
         QTextCharFormat bold = Font("Arial", 11);
         bold.setFontWeight(QFont::Bold);
         TBuilder(d)
             .Type("before")
             .Par()
             .Block(centred)
             .Type(QString("words ").repeated(12000))
             .Type("bold end", bold)
             .Par()
             .Block(QTextBlockFormat())
             .Type("after");
     }},
};

// Three checks per case: a load of the first save dumps like the original, saving that load again
// gives the same bytes, and the reader's plain text of the save equals the document's text.
TEST(RtfDocument, RoundTripsAreLosslessAndStable)
{
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText original;
        c.Make(original);
        const std::string first = original.SaveToRtf();
        TWPRichText loaded;
        loaded.LoadFromRtf(first);
        // Printing the saved RTF with a failure shows the bytes the dumps came from.
        EXPECT_EQ(DumpRichText(loaded), DumpRichText(original)) << first;
        EXPECT_EQ(loaded.SaveToRtf(), first);
        // What the search thread reads equals the document's text.
        EXPECT_EQ(RtfReader::PlainText(first), original.PlainText());
    }
}

// What a save leaves out (an object character that is no picture, a picture whose image is
// gone) puts no font or colour into its tables: a save of what it wrote would not have them.
TEST(RtfDocument, WhatASaveLeavesOutAddsNothingToItsTables)
{
    TWPRichText d;
    TBuilder(d).Type("kept ", Font("Arial", 10));
    QTextCharFormat object = Font("Georgia", 12);
    object.setForeground(QColor(0, 0, 255));
    // Inserted through the cursor with its own format, an object replacement character that is not
    // a picture, in Georgia and blue.
    d.Cursor().insertText(QString(QChar::ObjectReplacementCharacter), object);
    QTextImageFormat missing; // no image of this name was ever added
    missing.setName("no-such-picture");
    missing.setFontFamilies(QStringList{"Verdana"});
    // An image whose name was never added has no data, so the save drops it along with its Verdana
    // family.
    d.Cursor().insertImage(missing);
    const std::string first = d.SaveToRtf();
    EXPECT_EQ(first.find("Georgia"), std::string::npos) << first;
    EXPECT_EQ(first.find("Verdana"), std::string::npos) << first;
    // The blue of the object character would appear in the colour table as red 0, green 0, blue
    // 255.
    EXPECT_EQ(first.find("\\blue255"), std::string::npos) << first;
    TWPRichText again;
    again.LoadFromRtf(first);
    // A load and a second save must give the same bytes, which holds only if the first save wrote
    // no unused table entries.
    EXPECT_EQ(again.SaveToRtf(), first);
}

// A load without the body gives the document a whole load gives, its body emptied, whatever the
// document held before.
TEST(RtfDocument, LoadingAllButTheBodyGivesTheWholeLoadWithoutItsBody)
{
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText original;
        c.Make(original);
        const std::string rtf = original.SaveToRtf();
        TWPRichText expected;
        expected.LoadFromRtf(rtf);
        // The expected result is a whole load with its body cleared afterwards, so headers,
        // footers, page settings and tables still come from the RTF.
        expected.ClearBody();
        TWPRichText loaded;
        // The target starts with a header and a body of its own, so that neither may survive
        // LoadAllButBody.
        loaded.LoadFromRtf("{\\rtf1 {\\header old}old body\\par}");
        RtfDocument::LoadAllButBody(rtf, loaded);
        EXPECT_TRUE(loaded.IsEmpty());
        EXPECT_EQ(DumpRichText(loaded), DumpRichText(expected));
    }
    // The body's text is not read; a header after it, behind a footnote and a shape, still is.
    const std::string late = "{\\rtf1 body {\\super\\chftn}{\\footnote note} words {\\shp{\\*\\shpinst"
                             "{\\shptxt shape text}}}\\par{\\header late header}end}";
    TWPRichText whole;
    whole.LoadFromRtf(late);
    // Confirms that a whole load does find the header placed after the body, the footnote and the
    // shape; without it the comparison below could pass with no header at all.
    ASSERT_EQ(whole.Header()->PlainText(), "late header");
    whole.ClearBody();
    TWPRichText lateLoaded;
    RtfDocument::LoadAllButBody(late, lateLoaded);
    EXPECT_EQ(DumpRichText(lateLoaded), DumpRichText(whole));
    // Plain text is all body.
    TWPRichText plain;
    TBuilder(*plain.Header()).Type("old header");
    // Input that is not RTF is all body, so nothing is read, and the header the document held
    // before is cleared as well.
    RtfDocument::LoadAllButBody("plain words", plain);
    EXPECT_TRUE(plain.IsEmpty());
    EXPECT_TRUE(plain.Header()->IsEmpty());
}

TEST(RtfDocument, TableCellsKeepNamesAndCommands)
{
    TWPRichText d;
    MakeCellTable(d);
    TWPRichText loaded;
    loaded.LoadFromRtf(d.SaveToRtf());
    QStringList seen;
    // Walks every paragraph and keeps only table cells, joining name, command and text, so the
    // list comes out in cell order.
    for (int p = 0; p < loaded.ParagraphCount(); ++p)
        if (loaded.IsTableCell(p))
            seen << loaded.CellName(p) + "=" + loaded.CellCommand(p) + "=" + loaded.ParagraphText(p);
    // The commands hold semicolons and an asterisk, which must come back exactly as they were set.
    EXPECT_EQ(seen, QStringList({"RATE=1;0.00=12.50", "TOTAL=A*2=25.00", "GUESS=;;WHATIF=7"}));
}

TEST(RtfDocument, ReadsForeignRtf)
{
    struct TForeign {
        const char* Name;
        std::string Rtf;
        QString Text;
    };
    const TForeign cases[] = {
        {"code page escapes", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", QString::fromUtf8("café €")},
        {"code page 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", QString::fromUtf8("При")},
        {"font charset", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 X;}}\\f0 \\'b9}", QString::fromUtf8("ą")},
        {"unicode with fallback", "{\\rtf1\\uc1 a\\u8364?b\\uc2\\u8364xyc}", QString::fromUtf8("a€b€c")},
        {"negative unicode", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
        {"shift-jis", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", QString::fromUtf8("あ")},
        {"utf-8 code page", "{\\rtf1\\ansi\\ansicpg65001 \xc3\xa9t\xc3\xa9}", QString::fromUtf8("été")},
        {"paragraphs", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
        {"unknown words and destinations", "{\\rtf1 a\\foo12 b{\\*\\bar hidden}{\\info{\\title t}}c}", "abc"},
        {"word cell names without star",
         "{\\rtf1\\trowd\\cellx1000\\pard\\intbl{\\wpcellname N1}{\\wpcellcom 2*3}x\\cell\\row\\pard after}",
         "\nx\nafter"},
        {"paragraph break inside a cell", "{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\par b\\cell\\row}",
         QString("\na") + QChar(0x2028) + "b\n"},
        {"truncated", "{\\rtf1 abc{\\b def", "abcdef"},
        {"binary data", "{\\rtf1 a{\\pict\\bin4 }}{{ b}c}", QString("a") + QChar(0xFFFC) + "c"},
        {"not rtf", "plain words", "plain words"},
    };
    for (const TForeign& c : cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText d;
        d.LoadFromRtf(c.Rtf);
        EXPECT_EQ(d.PlainText(), c.Text);
        // The reader's own plain text is compared only for input that looks like RTF; the last
        // case is plain words.
        if (RtfReader::LooksLikeRtf(c.Rtf)) {
            EXPECT_EQ(RtfReader::PlainText(c.Rtf), c.Text);
        }
        // Whatever was read writes stably from then on.
        const std::string saved = d.SaveToRtf();
        TWPRichText again;
        again.LoadFromRtf(saved);
        EXPECT_EQ(again.SaveToRtf(), saved);
    }
    TWPRichText cells;
    // cases[9] is the cell-name case; its text starts with an empty paragraph before the table, so
    // paragraph 1 is the cell holding x.
    cells.LoadFromRtf(cases[9].Rtf);
    EXPECT_EQ(cells.CellName(1), "N1");
    EXPECT_EQ(cells.CellCommand(1), "2*3");
}

// What a reader of the RTF sees of each kind of field: its result, kept as the field (its
// instruction on the text), or, where there is no result to keep the field by, the text the
// instruction itself shows (a macro button's display text, a symbol) as plain text.
TEST(RtfDocument, FieldsShowWhatAReaderSees)
{
    const struct {
        const char* Kind;
        std::string Field;
        QString Shown;
        QString Instruction; // of the shown text; empty: plain text
    } cases[] = {
        {"macro button, empty result",
         "{\\field{\\*\\fldinst MACROBUTTON NoMacro [Click here and type name]}{\\fldrslt }}",
         "[Click here and type name]", ""},
        {"macro button, no result", "{\\field{\\*\\fldinst MACROBUTTON DoFieldClick Display words}}",
         "Display words", ""},
        {"macro button, instruction in groups",
         "{\\field\\flddirty{\\*\\fldinst {\\f0 MACROBUTTON  NoMacro }{\\f0 [Type the date]}}{\\fldrslt "
         "{\\f0 }}}",
         "[Type the date]", ""},
        {"macro button, any letter case", "{\\field{\\*\\fldinst macrobutton  Go   two  spaces }}",
         "two  spaces", ""},
        {"macro button without display text", "{\\field{\\*\\fldinst MACROBUTTON NoMacro}{\\fldrslt }}", "",
         ""},
        {"macro button with a result",
         "{\\field{\\*\\fldinst MACROBUTTON X unseen words}{\\fldrslt shown result}}", "shown result",
         "MACROBUTTON X unseen words"},
        {"macro button whose result is a field",
         "{\\field{\\*\\fldinst MACROBUTTON X unseen}{\\fldrslt {\\field{\\*\\fldinst SEQ A}{\\fldrslt 2}}}}",
         "2", "SEQ A"},
        {"text form field",
         "{\\field{\\*\\fldinst {\\f0  FORMTEXT }{\\f0 {\\*\\datafield 8001000000000000055465787431}"
         "{\\*\\formfield{\\fftype0\\ffownhelp{\\*\\ffname Text1}{\\*\\ffdeftext Default}}}}}"
         "{\\fldrslt {\\f0\\lang1024\\noproof John Smith}}}",
         "John Smith", "FORMTEXT"},
        {"check box without a result",
         "{\\field{\\*\\fldinst {FORMCHECKBOX }{{\\*\\formfield{\\fftype1\\ffres25{\\*\\ffname "
         "Check1}}}}}{\\fldrslt }}",
         "", ""},
        {"drop-down list with its result",
         "{\\field{\\*\\fldinst {FORMDROPDOWN }{{\\*\\formfield{\\fftype2{\\*\\ffl Apple}{\\*\\ffl Pear}}}}}"
         "{\\fldrslt {Apple}}}",
         "Apple", "FORMDROPDOWN"},
        {"list number", "{\\field{\\*\\fldinst {LISTNUM LegalDefault \\\\l 2 }}{\\fldrslt {1.1}}}", "1.1",
         "LISTNUM LegalDefault \\l 2"},
        {"sequence number", "{\\field{\\*\\fldinst SEQ Figure \\\\* ARABIC}{\\fldrslt 3}}", "3",
         "SEQ Figure \\* ARABIC"},
        {"automatic number", "{\\field{\\*\\fldinst {AUTONUM }}{\\fldrslt {\\b 4.}}}", "4.", "AUTONUM"},
        {"hyperlink", "{\\field{\\*\\fldinst HYPERLINK \"http://example.invalid/\"}{\\fldrslt {\\ul link}}}",
         "link", "HYPERLINK \"http://example.invalid/\""},
        {"page number", "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}", "7", "PAGE"},
        {"symbol without a result", "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}}",
         QString(QChar(0x00B7)), ""},
        {"symbol with an empty result", "{\\field{\\*\\fldinst SYMBOL 183}{\\fldrslt }}",
         QString(QChar(0x00B7)), ""},
        {"a field that shows nothing without its result", "{\\field{\\*\\fldinst FILLIN \"Your name\"}}", "",
         ""},
    };
    // Macro buttons show their display text only as plain text when there is no result; a result,
    // even a nested field, wins and keeps its instruction.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Each field sits between fixed text, so the expected plain text is always Before: + shown
        // + :after.
        const std::string rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Before:" + c.Field + ":after\\par}";
        const QString text = "Before:" + c.Shown + ":after";
        TWPRichText d;
        d.LoadFromRtf(rtf);
        EXPECT_EQ(d.PlainText().toStdString(), text.toStdString());
        EXPECT_EQ(RtfReader::PlainText(rtf).toStdString(), text.toStdString());
        if (!c.Shown.isEmpty()) {
            // Document() is const, while a cursor needs a non-const document; the cursor here only
            // reads formats.
            QTextCursor at(const_cast<QTextDocument*>(&d.Document()));
            // A cursor's character format is that of the character just before its position, so
            // one past the start of the shown text gives the format of its first character.
            at.setPosition(d.Find(c.Shown, 0, false) + 1);
            EXPECT_EQ(at.charFormat().stringProperty(WPFormat::PropFieldInst).toStdString(),
                      c.Instruction.toStdString());
        }
        // It is written as it is kept, and read again as it was.
        const std::string saved = d.SaveToRtf();
        TWPRichText again;
        again.LoadFromRtf(saved);
        EXPECT_EQ(DumpRichText(again), DumpRichText(d)) << saved;
        EXPECT_EQ(again.SaveToRtf(), saved);
    }
    // The page fields of a header and a footer stay fields beside a macro button's text.
    TWPRichText parts;
    // The header holds a PAGE field and then a macro button with an empty result; the footer holds
    // only a NUMPAGES field.
    parts.LoadFromRtf("{\\rtf1{\\header Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} "
                      "{\\field{\\*\\fldinst MACROBUTTON NoMacro [Title]}{\\fldrslt }}}"
                      "{\\footer {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}}body\\par}");
    ASSERT_NE(parts.Header(), nullptr);
    ASSERT_NE(parts.Footer(), nullptr);
    EXPECT_EQ(parts.Header()->PlainText().toStdString(), "Page 1 [Title]");
    EXPECT_EQ(parts.Footer()->PlainText(), "9");
    QTextCursor page(const_cast<QTextDocument*>(&parts.Header()->Document()));
    // "Page " is five characters, so position 6 is just after the field's 1 and reads the field's
    // format.
    page.setPosition(6);
    EXPECT_EQ(page.charFormat().stringProperty(WPFormat::PropFieldInst), "PAGE");
    QTextCursor pages(const_cast<QTextDocument*>(&parts.Footer()->Document()));
    // Position 1 is just after the 9 that NUMPAGES shows.
    pages.setPosition(1);
    EXPECT_EQ(pages.charFormat().stringProperty(WPFormat::PropFieldInst), "NUMPAGES");
}

TEST(RtfDocument, WritesNonAsciiAsUnicodeWithAsciiFallback)
{
    TWPRichText d;
    // é is U+00E9 (233), whose ASCII fallback is e; 中 is U+4E2D (20013), which has none and falls
    // back to ?.
    d.InsertText(QString::fromUtf8("é中"));
    const std::string rtf = d.SaveToRtf();
    EXPECT_NE(rtf.find("\\u233e"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\u20013?"), std::string::npos) << rtf;
    // Every byte of the saved RTF must be below 0x80, with non-ASCII text only in escapes.
    for (unsigned char c : rtf)
        EXPECT_LT(c, 0x80);
}

TEST(RtfDocument, ListLevelTextsWithUnicodeSaveStablyFromTheFirstSave)
{
    // A level text begins with the count of its characters as a byte escape; ten and thirteen
    // are the codes of line feed and carriage return, which are never text, but as a count they
    // must be read all the same.
    const auto list = [](const std::string& levelText) {
        return "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list\\listtemplateid1"
               "{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext" +
               levelText +
               ";}{\\levelnumbers;}\\fi-360\\li360}{\\listname ;}\\listid1}}"
               "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
               "\\pard\\ls1\\fi-360\\li360 One\\par\\pard\\ls1\\fi-360\\li360 Two\\par}";
    };
    const QString arrow(QChar(0x2192)), section(QChar(0x00A7));
    const struct {
        const char* Name;
        std::string Rtf;
        QString LevelText;
    } cases[] = {
        {"a count above the ten characters that follow", list("\\'0b\\u8594 ?\\u8594 ?\\u8594 ? Note: "),
         arrow + arrow + arrow + " Note: "},
        {"thirteen characters counted, one more after them",
         list("\\'0d\\u167 ?\\'00.\\'01 Section \\u8212 ?"),
         section + QChar(0) + "." + QChar(1) + " Section "},
        {"a count of ten", list("\\'0a\\u8226 ?123456789"), QChar(0x2022) + QString("123456789")},
        {"a count given as a unicode character", list("\\u13 ?\\u8226 ?" + std::string(12, 'x')),
         QChar(0x2022) + QString(12, 'x')},
        {"a count above 127", list("\\'80" + std::string(128, 'y') + "\\u8212 ?"), QString(128, 'y')},
        {"no count", list("\\u8212 ?"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText d;
        d.LoadFromRtf(c.Rtf);
        // The first paragraph must be a list item at all, or the level text cannot be read from
        // it.
        const QTextList* shown = d.Document().findBlockByNumber(0).textList();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->format().stringProperty(WPFormat::PropListText), c.LevelText);
        const std::string first = d.SaveToRtf();
        TWPRichText again;
        again.LoadFromRtf(first);
        EXPECT_EQ(again.SaveToRtf(), first);
    }
}

TEST(RtfDocument, BadInputEndsCleanly)
{
    // Nesting far deeper than the input ever closes; the second input closes 5000 levels and must
    // still yield its text.
    std::string deep(100000, '{');
    std::string deepClosed = "{\\rtf1 " + std::string(5000, '{') + "x" + std::string(5000, '}') + "y}";
    const std::string inputs[] = {
        "",
        "{",
        "}}}}",
        "\\",
        "{\\rtf1\\'",
        "{\\rtf1\\'zz\\u",
        "{\\rtf1\\u99999999999999999999?}",
        "{\\rtf1\\bin999999999}",
        deep,
        deepClosed,
        "{\\rtf1\\trowd" + std::string(1000, 'x') + "\\cell\\cell\\cell\\row\\row}",
        "{\\rtf1{\\header{\\header x}}{\\*\\wpcellname{\\*\\wpcellname y}}}",
        std::string("{\\rtf1 a\0b\xff\xfe}", 13),
    };
    // The only requirement for bad input is that it loads, saves, and saves again to the same
    // bytes.
    for (const std::string& input : inputs) {
        TWPRichText d;
        d.LoadFromRtf(input);
        const std::string saved = d.SaveToRtf();
        TWPRichText again;
        again.LoadFromRtf(saved);
        EXPECT_EQ(again.SaveToRtf(), saved);
    }
    TWPRichText d;
    d.LoadFromRtf(deepClosed);
    // The x at depth 5001 is not kept, while the y in the outer group is.
    EXPECT_EQ(d.PlainText(), "y");
}

TEST(RtfDocument, WideTablesKeepEveryColumn)
{
    // No \cellx appears, so the column count can come only from the 100 \cell words.
    std::string rtf = "{\\rtf1\\trowd\\pard\\intbl";
    for (int i = 0; i < 100; ++i)
        rtf += " c" + std::to_string(i) + "\\cell";
    rtf += "\\row}";
    TWPRichText d;
    d.LoadFromRtf(rtf);
    EXPECT_EQ(d.TableColumnCount(1), 100);
    // Paragraph 0 is the empty one before the table, so the hundredth cell, c99, is paragraph 100
    // and its column, counted from zero, is 99.
    EXPECT_EQ(d.ParagraphText(100), "c99");
    EXPECT_EQ(d.CellColumn(100), 99);
    EXPECT_EQ(RtfReader::PlainText(rtf), d.PlainText());
}

} // namespace

namespace
{

std::string RtfOf(const std::string& body)
{
    // Arial is font 0 and the default, and \fs20 gives 10 points in half-point units; the body is
    // placed just before the closing brace.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + body + "}";
}

// Repeats a 20-character phrase until at least chars are reached, so it can overshoot by up to 19;
// callers take substr where the length must be exact.
std::string Prose(size_t chars)
{
    std::string text;
    while (text.size() < chars)
        text += "formula of the item ";
    return text;
}

} // namespace

// A load in small steps reads what a load at once reads, whatever the document holds; a long run
// of text handed on in pieces makes the same document as one piece would.
TEST(RtfDocumentLoad, StepsGiveTheDocumentALoadAtOnceGives)
{
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const TCase& c : Cases) {
        TWPRichText original;
        c.Make(original);
        inputs.emplace_back(c.Name, original.SaveToRtf());
    }
    // 90000 characters of one paragraph, longer than a piece of text, followed by bold and a
    // second paragraph.
    inputs.emplace_back("a run longer than a piece", RtfOf(Prose(90'000) + " b\\b bold\\b0 c\\par d"));
    // Plain text with CRLF, lone CR and LF line ends and a blank line.
    inputs.emplace_back("plain text", "first line\r\nsecond\rthird\n\nfifth\n");
    inputs.emplace_back("empty", "");
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        TWPRichText atOnce;
        atOnce.LoadFromRtf(bytes);
        TWPRichText stepped;
        // The target starts with text of its own, so a stepped load must replace what was there.
        stepped.LoadFromPlainText("what was there before");
        RtfDocument::TLoad load(bytes, stepped);
        int steps = 0;
        // Step returns true once the load has finished; a budget of 7 per step forces many steps.
        while (!load.Step(7))
            ++steps;
        EXPECT_EQ(load.Refused(), RtfDocument::TLoadLimit::None);
        EXPECT_TRUE(load.Done());
        EXPECT_EQ(DumpRichText(stepped), DumpRichText(atOnce));
        EXPECT_EQ(stepped.SaveToRtf(), atOnce.SaveToRtf());
        // After the load the caret must be at the start, as after a load at once.
        EXPECT_EQ(stepped.CPPosition(), 0);
        if (bytes.size() > 100) {
            EXPECT_GT(steps, 10) << "it went in steps";
        }
    }
    // The reader hands a long run on in pieces.
    struct TRuns : TRtfSink {
        std::vector<qsizetype> Sizes;
        void Text(TRtfTarget, const QString& text, const TRtfCharProps&, const TRtfParaProps&) override
        {
            Sizes.push_back(text.size());
        }
        void ParagraphEnd(TRtfTarget, const TRtfParaProps&, const TRtfCharProps&) override {}
        void CellEnd(TRtfTarget, const TRtfParaProps&, const TRtfCharProps&) override {}
        void RowEnd(TRtfTarget, const TRtfRowProps&) override {}
        void BookmarkStart(TRtfTarget, const QString&) override {}
        void BookmarkEnd(TRtfTarget, const QString&) override {}
        void BeginTarget(TRtfTarget) override {}
        void EndTarget(TRtfTarget) override {}
        void Finish(const WPFormat::TPageSettings&, int, const QString&) override {}
    } runs;
    RtfReader::Parse(RtfOf(std::string(200'000, 'a')), runs); // one word: the reader takes any
    ASSERT_GT(runs.Sizes.size(), 1u);
    EXPECT_EQ(std::accumulate(runs.Sizes.begin(), runs.Sizes.end(), qsizetype(0)), 200'000);
    // Each run is at most 65536 characters, so 200000 characters need at least four runs.
    EXPECT_LE(*std::max_element(runs.Sizes.begin(), runs.Sizes.end()), 65'536);
}

// A note the editor could not lay out is refused as soon as it is seen to be one, and leaves the
// document empty; one just within the limits loads whole.
TEST(RtfDocumentLoad, NotesTooLargeToLayOutAreRefused)
{
    using RtfDocument::TLoadLimit;
    // The limits themselves are used, so each pair of cases sits exactly at a limit and one past
    // it.
    const auto longest = static_cast<size_t>(RtfDocument::MaxParagraphLength);
    const auto word = static_cast<size_t>(RtfDocument::MaxWordLength);
    const struct {
        const char* Name;
        std::string Bytes;
        TLoadLimit Refused;
    } cases[] = {
        {"one long word", RtfOf(std::string(word + 1, 'x')), TLoadLimit::Word},
        {"a word as long as it may be", RtfOf(std::string(word, 'x') + " y"), TLoadLimit::None},
        {"words split by hyphens", RtfOf(std::string(word, 'x') + "-" + std::string(word, 'x')),
         TLoadLimit::None},
        {"a long word in plain text", std::string(word + 1, 'x'), TLoadLimit::Word},
        {"one long paragraph", RtfOf(Prose(longest + 1)), TLoadLimit::Paragraph},
        {"a paragraph as long as it may be", RtfOf(Prose(longest).substr(0, longest) + "\\par next"),
         TLoadLimit::None},
        {"many paragraphs each within the limit",
         RtfOf(Prose(longest - 10).substr(0, longest - 10) + "\\par " +
               Prose(longest - 10).substr(0, longest - 10)),
         TLoadLimit::None},
        {"a long paragraph in a table cell",
         RtfOf("\\trowd\\cellx2000\\cellx4000\\intbl short\\cell\\intbl " + Prose(longest + 1) +
               "\\cell\\row"),
         TLoadLimit::Paragraph},
        {"a long paragraph of plain text", "first\n" + Prose(longest + 1) + "\nlast", TLoadLimit::Paragraph},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText d;
        RtfDocument::TLoad load(c.Bytes, d);
        load.Run();
        EXPECT_TRUE(load.Done());
        EXPECT_EQ(load.Refused(), c.Refused);
        if (c.Refused == TLoadLimit::None) {
            TWPRichText atOnce;
            atOnce.LoadFromRtf(c.Bytes);
            EXPECT_EQ(d.PlainText(), atOnce.PlainText());
        } else {
            EXPECT_TRUE(d.IsEmpty());
            // Refused as soon as seen: far from the end of a long input.
            TWPRichText early;
            // Input starting with a brace is treated as RTF and padded inside its closing brace;
            // plain text is padded at the end.
            const bool rtf = c.Bytes.front() == '{';
            const std::string padded =
                rtf ? c.Bytes.substr(0, c.Bytes.size() - 1) + std::string(4'000'000, ' ') + "}"
                    : c.Bytes + std::string(4'000'000, ' ');
            RtfDocument::TLoad stepped(padded, early);
            // Four million spaces pad the input, so a refusal that came only at the end would
            // leave the position far past the limit checked below.
            while (!stepped.Step(4096)) {
            }
            EXPECT_LT(stepped.Position(), c.Bytes.size() + 300'000);
        }
    }
}

namespace
{

// Bytes handed out a piece at a time by the sources made of them (a load lets go of its source
// once it has read it), each read recorded; `Before` may change the bytes or answer for a read
// (returning Read lets the read go on).
struct TPieces {
    using TRead = RtfDocument::TSource::TRead;
    // Not const: Before may swap the bytes midway to act as a source that changes.
    std::string Bytes;
    std::vector<std::pair<size_t, size_t>> Reads; // offset, bytes appended
    // Counts Size calls, which shows whether a load measured the source again after a change.
    int SizeAsked = 0;
    // Runs before each read; an answer other than Read is returned in place of the read.
    std::function<TRead(TPieces&)> Before;

    explicit TPieces(std::string bytes) : Bytes(std::move(bytes)) {}
    // The source refers to this TPieces, which must therefore outlive every load made from it.
    std::unique_ptr<RtfDocument::TSource> Source();
};

struct TPieceSource : RtfDocument::TSource {
    TPieces& Pieces;

    explicit TPieceSource(TPieces& pieces) : Pieces(pieces) {}
    size_t Size() override
    {
        ++Pieces.SizeAsked;
        return Pieces.Bytes.size();
    }
    TRead Read(size_t offset, size_t count, std::string& to) override
    {
        if (Pieces.Before)
            if (const TRead answer = Pieces.Before(Pieces); answer != TRead::Read)
                return answer;
        // Clamping the offset to the size gives an empty piece for reads past the end, where
        // substr would throw; the recorded size is what was actually appended, which may be less
        // than count.
        const std::string piece = Pieces.Bytes.substr(std::min(offset, Pieces.Bytes.size()), count);
        to += piece;
        Pieces.Reads.emplace_back(offset, piece.size());
        return TRead::Read;
    }
};

std::unique_ptr<RtfDocument::TSource> TPieces::Source()
{
    return std::make_unique<TPieceSource>(*this);
}

// Paragraphs of RTF body text, as many bytes of them as asked and a few more.
std::string ProseBody(size_t bytes)
{
    std::string body;
    // Each line holds a bold group and ends with \par and a newline; lines are added until the
    // body reaches at least the bytes asked for.
    for (int n = 0; body.size() < bytes; ++n)
        body += "Line " + std::to_string(n) + " of a long note, {\\b as} a person writes it.\\par\n";
    return body;
}

std::string ProseRtf(size_t bytes)
{
    return RtfOf(ProseBody(bytes));
}

} // namespace

// A load from a source takes the bytes in pieces, in order and each once, and makes the document
// a load of the bytes at once makes.
TEST(RtfDocumentLoad, ASourceReadInPiecesGivesWhatTheBytesGive)
{
    std::string plain;
    // About 300000 bytes of CRLF lines, more than one read piece.
    for (int n = 0; plain.size() < 300'000; ++n)
        plain += "plain line " + std::to_string(n) + "\r\n";
    std::string scripts;
    // Each line has UTF-8 sequences of two, three and four bytes, which a piece boundary can
    // split. A line ends in CRLF when n is not a multiple of 3 and in a lone CR when it is.
    for (int n = 0; scripts.size() < 200'000; ++n)
        scripts += "Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x9C\x93 \xF0\x9D\x84\x9E " +
                   std::to_string(n) + (n % 3 ? "\r\n" : "\r");
    const std::pair<const char*, std::string> inputs[] = {
        {"empty", ""},
        {"plain text of letters of two to four bytes", scripts},
        {"a line end split between two steps", std::string(4095, 'x') + "\r\nnext\r\n\r\n"},
        {"small RTF", RtfOf("a {\\i small} note\\par second")},
        {"RTF of several pieces", ProseRtf(RtfDocument::TLoad::ReadPieceBytes * 5 / 2)},
        {"plain text past the first bytes", plain},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        TWPRichText atOnce;
        atOnce.LoadFromRtf(bytes);
        TPieces pieces(bytes);
        TWPRichText loaded;
        loaded.LoadFromPlainText("what was there before");
        RtfDocument::TLoad load(pieces.Source(), loaded);
        EXPECT_EQ(load.Size(), bytes.size());
        while (!load.Step(4096)) {
        }
        EXPECT_EQ(load.Refused(), RtfDocument::TLoadLimit::None);
        EXPECT_EQ(load.BytesTaken(), bytes.size());
        EXPECT_EQ(DumpRichText(loaded), DumpRichText(atOnce));
        size_t next = 0;
        // The reads must be contiguous from offset 0, none larger than a piece, and together they
        // must cover every byte exactly once.
        for (const auto& [offset, size] : pieces.Reads) {
            EXPECT_EQ(offset, next);
            EXPECT_LE(size, RtfDocument::TLoad::ReadPieceBytes);
            next = offset + size;
        }
        EXPECT_EQ(next, bytes.size());
        if (bytes.size() > RtfDocument::TLoad::ReadPieceBytes) {
            EXPECT_GT(pieces.Reads.size(), 2u) << "read in pieces";
        }
    }
}

// A note too large to lay out is refused from its first bytes when they show it: the rest is
// never taken from the source. A limit passed only further on is found by the load itself.
TEST(RtfDocumentLoad, ANoteTooLargeIsRefusedFromItsFirstBytes)
{
    using RtfDocument::TLoadLimit;
    // Twelve pieces, so a load that read everything would be easy to tell from one that stopped at
    // the prefix.
    const size_t big = 12 * RtfDocument::TLoad::ReadPieceBytes;
    const auto word = static_cast<size_t>(RtfDocument::MaxWordLength);
    const auto longest = static_cast<size_t>(RtfDocument::MaxParagraphLength);
    const struct {
        const char* Name;
        std::string Bytes;
        TLoadLimit Refused;
        bool FromTheFirstBytes;
    } cases[] = {
        {"RTF of one word", RtfOf(std::string(big, 'w')), TLoadLimit::Word, true},
        {"plain text of one word", std::string(big, 'w'), TLoadLimit::Word, true},
        {"plain text with a long paragraph", "first\n" + Prose(big), TLoadLimit::Paragraph, true},
        {"RTF of one long paragraph", RtfOf(Prose(big)), TLoadLimit::Paragraph, true},
        {"RTF whose long word comes late",
         RtfOf(ProseBody(RtfDocument::TLoad::PrefixBytes) + std::string(word + 1, 'x')), TLoadLimit::Word,
         false},
        {"RTF whose long paragraph comes late",
         RtfOf(ProseBody(RtfDocument::TLoad::PrefixBytes) + Prose(longest + 1)), TLoadLimit::Paragraph,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPieces pieces(c.Bytes);
        TWPRichText loaded;
        RtfDocument::TLoad load(pieces.Source(), loaded);
        while (!load.Step(4096)) {
        }
        EXPECT_EQ(load.Refused(), c.Refused);
        EXPECT_TRUE(loaded.IsEmpty());
        if (c.FromTheFirstBytes) {
            // When the first bytes show the limit, exactly PrefixBytes are taken and nothing more.
            EXPECT_EQ(load.BytesTaken(), RtfDocument::TLoad::PrefixBytes);
        } else {
            EXPECT_EQ(load.BytesTaken(), c.Bytes.size());
        }
    }
}

// Bytes that change between two pieces are taken again from the start; bytes that go end the
// load with an empty document; bytes that end early end the load with what was read.
TEST(RtfDocumentLoad, ASourceThatChangesOrGoesMidwayIsFollowed)
{
    const std::string before = ProseRtf(3 * RtfDocument::TLoad::ReadPieceBytes);
    const std::string after = RtfOf("the note as it was stored meanwhile");

    TPieces changed(before);
    // On the second read the bytes are swapped and Changed is returned; afterwards they equal
    // after, so reads go on normally.
    changed.Before = [&](TPieces& p) {
        if (p.Reads.size() == 1 && p.Bytes != after) {
            p.Bytes = after;
            return TPieces::TRead::Changed;
        }
        return TPieces::TRead::Read;
    };
    TWPRichText loaded;
    RtfDocument::TLoad load(changed.Source(), loaded);
    while (!load.Step(4096)) {
    }
    EXPECT_EQ(load.Refused(), RtfDocument::TLoadLimit::None);
    EXPECT_EQ(loaded.PlainText(), QStringLiteral("the note as it was stored meanwhile"));
    // Size is asked once when the load starts and once more when the bytes are read again after
    // the change.
    EXPECT_EQ(changed.SizeAsked, 2);
    // The first read took PrefixBytes of the old bytes; after the change, all of the new bytes are
    // taken.
    EXPECT_EQ(load.BytesTaken(), RtfDocument::TLoad::PrefixBytes + after.size());

    TPieces going(before);
    // Every read after the first answers Gone.
    going.Before = [](TPieces& p) { return p.Reads.empty() ? TPieces::TRead::Read : TPieces::TRead::Gone; };
    TWPRichText emptied;
    emptied.LoadFromPlainText("what was there before");
    RtfDocument::TLoad gone(going.Source(), emptied);
    while (!gone.Step(4096)) {
    }
    EXPECT_TRUE(gone.Done());
    EXPECT_EQ(gone.Refused(), RtfDocument::TLoadLimit::None);
    // The load still ends Done, with nothing refused, and the document that held text is left
    // empty.
    EXPECT_TRUE(emptied.IsEmpty());

    // Fewer bytes than the size promised: the note ends where they end.
    TPieces cut(RtfOf("kept text") + std::string(100, ' '));
    TWPRichText shortened;
    RtfDocument::TLoad shorter(cut.Source(), shortened);
    // The bytes shrink after the load is made but before it runs, so fewer arrive than the source
    // held at first.
    cut.Bytes.resize(cut.Bytes.size() - 100);
    shorter.Run();
    EXPECT_EQ(shortened.PlainText(), QStringLiteral("kept text"));
}
