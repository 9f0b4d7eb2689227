#include "RtfDocument.h"
#include "RtfFormats.h"
#include "WPRichText.h"

#include <QHash>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <string>
#include <vector>

// Layout of the RTF we write (one canonical form, so that writing what was read gives
// the same bytes):
//   {\rtf1\ansi\ansicpg1252\uc1
//   {\fonttbl{\f0\fnil\fcharset0 NAME;}...}      fonts in order of first use
//   {\colortbl;\redR\greenG\blueB;...}           colours in order of first use
//   {\*\tlwpagemode N}                           print-header-footer mode 0..3
//   \paperwW\paperhH\marglL\margrR\margtT\margbB[\landscape]
//   \sectd\headeryY\footeryY[\titlepg]
//   header and footer: mode 1 {\header ..}{\footer ..}; mode 2 \titlepg {\headerf}{\footerf}
//     {\header ..}{\footer ..}; mode 3 \titlepg {\headerf ..}{\footerf ..};
//     mode 0 {\*\tlwheader ..}{\*\tlwfooter ..}; an empty one is left out
//   body: every paragraph "\pard PROPS [{\*\wpcellname N}][{\*\wpcellcom C}] RUNS END"
//     with END "\par" (or "{MARK\par}" when the paragraph mark has formats);
//     a table row "\trowd\trgaph108\trleft0 [borders]\cellxX... CELLS \row" with every
//     cell "\pard\intbl PROPS ... RUNS \cell"; runs "{PROPS TEXT}" ("TEXT" without
//     formats), hidden "\v", bookmark style "{\*\tlwbkstyle}", fields
//     "{\field{\*\fldinst I}{\fldrslt RUNS}}", named bookmarks
//     "{\*\bkmkstart N}..{\*\bkmkend N}"; text ASCII, "\tab", "\line", "\page", "\~",
//     escaped "\\", "\{", "\}", anything else "\uN" with an ASCII fallback.
//   }

namespace
{

int ClampTwips(int v)
{
    return std::clamp(v, -31680, 31680 * 4);
}

class TWriter
{
public:
    std::string Write(const TWPRichText& document);

private:
    std::string FOut;
    bool FNeedSpace = false;
    std::vector<QString> FFonts;
    QHash<QString, int> FFontIndex;
    std::vector<int> FColors;
    QHash<int, int> FColorIndex;
    QString FOpenBookmark;

    struct TRun {
        std::string Props;
        QString Field;
        QString Bookmark;
        QString Text;
    };

    void Word(const char* word)
    {
        FOut += '\\';
        FOut += word;
        FNeedSpace = true;
    }
    void Word(const char* word, int value)
    {
        FOut += '\\';
        FOut += word;
        FOut += std::to_string(value);
        FNeedSpace = true;
    }
    void Raw(const char* text)
    {
        FOut += text;
        FNeedSpace = false;
    }
    void Newline()
    {
        FOut += '\n';
        FNeedSpace = false;
    }
    void Text(const QString& text, bool fontName = false);
    int FontIndex(const QString& family);
    int ColorIndex(int rgb);
    std::string CharProps(const TRtfCharProps& p);
    void WriteBody(const QTextDocument& doc);
    void WriteBlock(const QTextBlock& block, bool inTable);
    void WriteParagraphStart(const QTextBlock& block, bool inTable);
    void WriteRuns(const QTextBlock& block);
    void WriteParagraphEnd(const QTextBlock& block, const char* word);
    void WriteTable(const QTextTable& table, const QTextDocument& doc);
    void WriteCell(const QTextTableCell& cell, const QTextDocument& doc);
    void SwitchBookmark(const QString& name);
    std::string Destination(const char* word, bool star, const QTextDocument& doc);
};

void TWriter::Text(const QString& text, bool fontName)
{
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case '\\':
            Raw("\\\\");
            continue;
        case '{':
            Raw("\\{");
            continue;
        case '}':
            Raw("\\}");
            continue;
        case '\t':
            Word("tab");
            continue;
        case 0x2028:
            Word("line");
            continue;
        case 0x000C:
            Word("page");
            continue;
        case 0x00A0:
            Raw("\\~");
            continue;
        default:
            break;
        }
        if (fontName && c == ';') {
            Raw("\\'3b");
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            if (FNeedSpace)
                FOut += ' ';
            FOut += static_cast<char>(c);
            FNeedSpace = false;
            continue;
        }
        // \uN with an ASCII fallback for readers without Unicode.
        FOut += "\\u";
        FOut += std::to_string(c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c));
        char fallback = '?';
        const QString decomposed = qc.decomposition();
        if (!decomposed.isEmpty()) {
            const char16_t d = decomposed.at(0).unicode();
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z'))
                fallback = static_cast<char>(d);
        }
        FOut += fallback;
        FNeedSpace = false;
    }
}

int TWriter::FontIndex(const QString& family)
{
    auto it = FFontIndex.constFind(family);
    if (it != FFontIndex.cend())
        return *it;
    const int index = static_cast<int>(FFonts.size());
    FFonts.push_back(family);
    FFontIndex.insert(family, index);
    return index;
}

int TWriter::ColorIndex(int rgb)
{
    auto it = FColorIndex.constFind(rgb);
    if (it != FColorIndex.cend())
        return *it;
    FColors.push_back(rgb);
    const int index = static_cast<int>(FColors.size()); // 0 is the automatic colour
    FColorIndex.insert(rgb, index);
    return index;
}

std::string TWriter::CharProps(const TRtfCharProps& p)
{
    std::string s;
    auto word = [&](const char* w) {
        s += '\\';
        s += w;
    };
    auto number = [&](const char* w, int v) {
        word(w);
        s += std::to_string(v);
    };
    if (!p.Family.isEmpty())
        number("f", FontIndex(p.Family));
    if (p.HalfPoints > 0)
        number("fs", p.HalfPoints);
    if (p.Bold)
        word("b");
    if (p.Italic)
        word("i");
    if (p.Underline)
        word("ul");
    if (p.Strike)
        word("strike");
    if (p.Vertical == 1)
        word("super");
    else if (p.Vertical == 2)
        word("sub");
    if (p.Foreground >= 0)
        number("cf", ColorIndex(p.Foreground));
    if (p.Background >= 0)
        number("chcbpat", ColorIndex(p.Background));
    if (p.Hidden)
        word("v");
    if (p.BookmarkStyle)
        s += "{\\*\\" + std::string(WPFormat::KeyBookmarkStyle) + "}";
    return s;
}

void TWriter::SwitchBookmark(const QString& name)
{
    if (name == FOpenBookmark)
        return;
    if (!FOpenBookmark.isEmpty()) {
        Raw("{\\*\\bkmkend ");
        Text(FOpenBookmark);
        Raw("}");
    }
    if (!name.isEmpty()) {
        Raw("{\\*\\bkmkstart ");
        Text(name);
        Raw("}");
    }
    FOpenBookmark = name;
}

void TWriter::WriteParagraphStart(const QTextBlock& block, bool inTable)
{
    const TRtfParaProps p = RtfFormats::FromBlockFormat(block.blockFormat(), inTable);
    Word("pard");
    if (inTable)
        Word("intbl");
    if (p.Align == 1)
        Word("qc");
    else if (p.Align == 2)
        Word("qr");
    else if (p.Align == 3)
        Word("qj");
    if (p.LeftIndent)
        Word("li", p.LeftIndent);
    if (p.RightIndent)
        Word("ri", p.RightIndent);
    if (p.FirstIndent)
        Word("fi", p.FirstIndent);
    if (p.SpaceBefore)
        Word("sb", p.SpaceBefore);
    if (p.SpaceAfter)
        Word("sa", p.SpaceAfter);
    if (p.PageBreakBefore)
        Word("pagebb");
    if (!p.CellName.isEmpty()) {
        Raw("{\\*\\");
        Raw(WPFormat::KeyCellName);
        FNeedSpace = true;
        Text(p.CellName);
        Raw("}");
    }
    if (!p.CellCommand.isEmpty()) {
        Raw("{\\*\\");
        Raw(WPFormat::KeyCellCommand);
        FNeedSpace = true;
        Text(p.CellCommand);
        Raw("}");
    }
}

void TWriter::WriteRuns(const QTextBlock& block)
{
    // Neighbouring fragments that write the same are one run.
    std::vector<TRun> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() == 0)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        TRtfCharProps props = RtfFormats::FromCharFormat(format);
        TRun run{CharProps(props), props.FieldInst, format.stringProperty(WPFormat::PropBookmarkName),
                 fragment.text()};
        // Characters a paragraph cannot hold as text (objects) are not kept.
        run.Text.remove(QChar::ObjectReplacementCharacter);
        if (run.Text.isEmpty())
            continue;
        if (!runs.empty() && runs.back().Props == run.Props && runs.back().Field == run.Field &&
            runs.back().Bookmark == run.Bookmark)
            runs.back().Text += run.Text;
        else
            runs.push_back(std::move(run));
    }
    size_t i = 0;
    while (i < runs.size()) {
        const QString field = runs[i].Field;
        if (!field.isEmpty()) {
            SwitchBookmark(runs[i].Bookmark);
            Raw("{\\field{\\*\\fldinst ");
            Text(field);
            Raw("}{\\fldrslt ");
        }
        size_t j = i;
        for (; j < runs.size() && runs[j].Field == field; ++j) {
            const TRun& run = runs[j];
            SwitchBookmark(run.Bookmark);
            if (run.Props.empty())
                Text(run.Text);
            else {
                Raw("{");
                FOut += run.Props;
                FNeedSpace = run.Props.back() != '}';
                Text(run.Text);
                Raw("}");
            }
        }
        if (!field.isEmpty())
            Raw("}}");
        i = j;
    }
}

void TWriter::WriteParagraphEnd(const QTextBlock& block, const char* word)
{
    const std::string mark = CharProps(RtfFormats::FromCharFormat(block.charFormat()));
    if (mark.empty())
        Word(word);
    else {
        Raw("{");
        FOut += mark;
        Word(word);
        Raw("}");
    }
    Newline();
}

void TWriter::WriteBlock(const QTextBlock& block, bool inTable)
{
    WriteParagraphStart(block, inTable);
    WriteRuns(block);
    WriteParagraphEnd(block, "par");
}

void TWriter::WriteCell(const QTextTableCell& cell, const QTextDocument& doc)
{
    QTextBlock block = doc.findBlock(cell.firstPosition());
    const QTextBlock first = block;
    WriteParagraphStart(first, true);
    // A cell holds one paragraph: further paragraphs of the cell join it as lines.
    bool firstBlock = true;
    while (block.isValid() && block.position() <= cell.lastPosition()) {
        if (!firstBlock)
            Word("line");
        WriteRuns(block);
        firstBlock = false;
        block = block.next();
    }
    WriteParagraphEnd(first, "cell");
}

void TWriter::WriteTable(const QTextTable& table, const QTextDocument& doc)
{
    const int rows = table.rows();
    const int columns = table.columns();
    const QTextTableFormat format = table.format();
    std::vector<int> edges;
    const QVariantList stored = format.property(WPFormat::PropCellX).toList();
    if (stored.size() == columns)
        for (const QVariant& v : stored)
            edges.push_back(std::clamp(v.toInt(), 0, 31680 * 4));
    else {
        const WPFormat::TPageSettings page; // default text width when the table has none
        const int width = page.PaperWidth - page.MarginLeft - page.MarginRight;
        for (int c = 1; c <= columns; ++c)
            edges.push_back(width * c / columns);
    }
    const bool border = format.border() > 0;
    for (int r = 0; r < rows; ++r) {
        Word("trowd");
        Word("trgaph", 108);
        Word("trleft", 0);
        for (int c = 0; c < columns; ++c) {
            if (border)
                for (const char* side : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) {
                    Word(side);
                    Word("brdrs");
                    Word("brdrw", 10);
                }
            Word("cellx", edges[c]);
        }
        Newline();
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() == r && cell.column() == c)
                WriteCell(cell, doc);
            else {
                // A cell spanned over by another one is written empty.
                Word("pard");
                Word("intbl");
                Word("cell");
                Newline();
            }
        }
        Word("row");
        Newline();
    }
}

void TWriter::WriteBody(const QTextDocument& doc)
{
    FOpenBookmark.clear();
    QTextFrame* root = doc.rootFrame();
    for (auto it = root->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                WriteTable(*table, doc);
            else
                for (QTextBlock b = doc.findBlock(frame->firstPosition());
                     b.isValid() && b.position() <= frame->lastPosition(); b = b.next())
                    WriteBlock(b, false);
        } else if (it.currentBlock().isValid())
            WriteBlock(it.currentBlock(), false);
    }
    SwitchBookmark(QString());
}

std::string TWriter::Destination(const char* word, bool star, const QTextDocument& doc)
{
    std::string saved;
    saved.swap(FOut);
    FNeedSpace = false;
    WriteBody(doc);
    std::string body;
    body.swap(FOut);
    FOut.swap(saved);
    std::string result = star ? "{\\*\\" : "{\\";
    result += word;
    result += ' ';
    result += body;
    result += "}\n";
    return result;
}

std::string TWriter::Write(const TWPRichText& document)
{
    // Header and footer first (they register fonts and colours too), then the body.
    static const std::string emptyBody = [] {
        TWPRichText empty(false);
        TWriter w;
        w.WriteBody(empty.Document());
        return w.FOut;
    }();
    const int mode = document.PageMode();
    std::string headers;
    auto sub = [&](const TWPRichText* part, const char* word, bool star) {
        if (!part)
            return;
        std::string text = Destination(word, star, part->Document());
        if (text != std::string(star ? "{\\*\\" : "{\\") + word + " " + emptyBody + "}\n")
            headers += text;
    };
    if (mode == WPFormat::PageModeAfterFirst)
        headers += "{\\headerf}{\\footerf}\n";
    if (mode == WPFormat::PageModeNone) {
        sub(document.Header(), WPFormat::KeyPrivateHeader, true);
        sub(document.Footer(), WPFormat::KeyPrivateFooter, true);
    } else if (mode == WPFormat::PageModeFirstOnly) {
        sub(document.Header(), "headerf", false);
        sub(document.Footer(), "footerf", false);
    } else {
        sub(document.Header(), "header", false);
        sub(document.Footer(), "footer", false);
    }
    FOut.clear();
    FNeedSpace = false;
    WriteBody(document.Document());
    std::string body;
    body.swap(FOut);

    const WPFormat::TPageSettings& page = document.Page();
    FOut.reserve(body.size() + headers.size() + 512);
    Raw("{");
    Word("rtf1");
    Word("ansi");
    Word("ansicpg", 1252);
    Word("uc", 1);
    Newline();
    Raw("{");
    Word("fonttbl");
    for (size_t i = 0; i < FFonts.size(); ++i) {
        Raw("{");
        Word("f", static_cast<int>(i));
        Word("fnil");
        Word("fcharset", 0);
        Text(FFonts[i], true);
        Raw(";}");
    }
    Raw("}");
    Newline();
    Raw("{");
    Word("colortbl");
    Raw(";");
    for (int rgb : FColors) {
        Word("red", (rgb >> 16) & 0xFF);
        Word("green", (rgb >> 8) & 0xFF);
        Word("blue", rgb & 0xFF);
        Raw(";");
    }
    Raw("}");
    Newline();
    Raw("{\\*\\");
    Raw(WPFormat::KeyPageMode);
    Raw(" ");
    FOut += std::to_string(mode);
    Raw("}");
    Newline();
    Word("paperw", std::max(1, ClampTwips(page.PaperWidth)));
    Word("paperh", std::max(1, ClampTwips(page.PaperHeight)));
    Word("margl", ClampTwips(page.MarginLeft));
    Word("margr", ClampTwips(page.MarginRight));
    Word("margt", ClampTwips(page.MarginTop));
    Word("margb", ClampTwips(page.MarginBottom));
    if (page.Landscape)
        Word("landscape");
    Newline();
    Word("sectd");
    Word("headery", ClampTwips(page.HeaderMargin));
    Word("footery", ClampTwips(page.FooterMargin));
    if (mode == WPFormat::PageModeAfterFirst || mode == WPFormat::PageModeFirstOnly)
        Word("titlepg");
    Newline();
    FOut += headers;
    FOut += body;
    Raw("}");
    return FOut;
}

} // namespace

namespace RtfDocument
{

std::string Save(const TWPRichText& document)
{
    TWriter writer;
    return writer.Write(document);
}

} // namespace RtfDocument
