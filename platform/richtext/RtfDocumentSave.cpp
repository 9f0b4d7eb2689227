#include "RtfDocument.h"
#include "RtfFormats.h"
#include "WPRichText.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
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
//     formats), a picture "{PROPS{\pict WORDS HEX}}" ("{\pict WORDS HEX}" without formats),
//     hidden "\v", bookmark style "{\*\tlwbkstyle}", fields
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
    QHash<QString, int> FFontIndex; // family -> 1 + its place in FFonts
    std::vector<int> FColors;
    QHash<int, int> FColorIndex;
    QString FOpenBookmark;
    const QTextDocument* FDoc = nullptr;
    int FFootnotes = 0;
    // Lists: the RTF list of every list written and the numbering of its levels.
    struct TListOut {
        std::array<TRtfListLevel, 9> Levels;
        std::array<bool, 9> Given{};
    };
    std::vector<TListOut> FLists;         // list n + 1
    QHash<int, int> FListOfId;            // list id read -> list written
    QHash<const QTextList*, int> FListOf; // lists made here -> list written

    // What a character format of the document written writes, by the format's index: converted
    // once for every format rather than for every fragment and paragraph mark. A document may
    // have a format for nearly every fragment, so each is kept small: its words in one shared
    // string, its rarer parts (field, footnote, bookmark) apart.
    struct TCharOutExtra {
        QString FieldInst;
        QString Footnote;
        QString Bookmark;
    };
    struct TCharOut {
        uint32_t At = 0; // the words at [At, At + Size) of FCharWords
        uint32_t Size = 0;
        int Extra = -2; // place in FCharExtras; -1: none; -2: not converted yet
    };
    const QTextDocument* FCharOutOf = nullptr;
    std::vector<TCharOut> FCharOuts; // by format index
    std::string FCharWords;
    std::vector<TCharOutExtra> FCharExtras;
    std::string_view Words(const TCharOut& out) const
    {
        return std::string_view(FCharWords).substr(out.At, out.Size);
    }
    const TCharOutExtra& Extra(const TCharOut& out) const
    {
        static const TCharOutExtra none;
        return out.Extra >= 0 ? FCharExtras[static_cast<size_t>(out.Extra)] : none;
    }

    // A run: neighbouring fragments that write the same, held until a fragment that writes
    // otherwise comes.
    struct TRun {
        TCharOut Out;
        QString Text;
        std::string Picture; // the picture's RTF (a run of one picture), else empty
    };
    QString FOpenField; // the instruction of the field whose result is being written
    // A cell as the RTF row holds it.
    struct TCellOut {
        TRtfCellDef Def;
        QTextTableCell Cell; // the grid cell shown (invalid: a merged part)
        QString Name, Command, Text;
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
    // REQUIRES: the format is the one of that index in the document; valid until the next call.
    TCharOut CharOut(const QTextDocument* doc, int index, const QTextCharFormat& format);
    void WriteBody(const QTextDocument& doc);
    void WriteBlock(const QTextBlock& block, bool inTable);
    void WriteParagraphStart(const QTextBlock& block, bool inTable);
    void WriteRuns(const QTextBlock& block);
    void WriteRun(const TRun& run);
    // Whether neighbouring fragments of the two formats are one run.
    bool SameRun(const TCharOut& a, const TCharOut& b) const;
    void WriteParagraphEnd(const QTextBlock& block, const char* word);
    void WriteTable(const QTextTable& table, const QTextDocument& doc);
    void WriteCell(const QTextTableCell& cell, const QTextDocument& doc);
    void SwitchBookmark(const QString& name);
    std::string Destination(const char* word, bool star, const QTextDocument& doc);
    std::string Picture(const QTextImageFormat& format) const;
    int ListNumber(const QTextList* list, int& level);
    std::string ListTables();
    void WriteLevelText(std::string& out, const QString& text);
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
        case 0x00AD:
            Raw("\\-");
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
    int& place = FFontIndex[family]; // one look-up; 0 for a family not met before
    if (place == 0) {
        FFonts.push_back(family);
        place = static_cast<int>(FFonts.size());
    }
    return place - 1;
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
    static const char* const underlines[] = {"", "ul", "uldb", "ulw", "uld", "uldash", "ulwave", "ulth"};
    if (p.Underline > 0 && p.Underline < static_cast<int>(std::size(underlines)))
        word(underlines[p.Underline]);
    if (p.Strike)
        word("strike");
    if (p.Vertical == 1)
        word("super");
    else if (p.Vertical == 2)
        word("sub");
    if (p.Raise > 0)
        number("up", p.Raise);
    else if (p.Raise < 0)
        number("dn", -p.Raise);
    if (p.Caps == 1)
        word("caps");
    else if (p.Caps == 2)
        word("scaps");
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
    if (p.LineSpacing) {
        Word("sl", p.LineSpacing);
        Word("slmult", p.LineMultiple ? 1 : 0);
    }
    static const char* const kinds[] = {nullptr, "tqc", "tqr", "tqdec"};
    static const char* const leaders[] = {nullptr, "tldot", "tlhyph", "tlul", "tlth", "tleq", "tlmdot"};
    for (const TRtfTab& t : p.Tabs) {
        if (t.Kind > 0 && t.Kind < 4)
            Word(kinds[t.Kind]);
        if (t.Leader > 0 && t.Leader < 7)
            Word(leaders[t.Leader]);
        Word(t.Kind == 4 ? "tb" : "tx", t.Position);
    }
    if (p.PageBreakBefore)
        Word("pagebb");
    if (const QTextList* list = block.textList()) {
        int level = 0;
        const int number = ListNumber(list, level);
        Word("ls", number);
        Word("ilvl", level);
    }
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

TWriter::TCharOut TWriter::CharOut(const QTextDocument* doc, int index, const QTextCharFormat& format)
{
    if (doc != FCharOutOf) {
        // The header, the footer and the body each index formats of their own.
        FCharOuts.clear();
        FCharWords.clear();
        FCharExtras.clear();
        FCharOutOf = doc;
    }
    TCharOut unindexed;
    TCharOut* place = &unindexed;
    if (index >= 0) {
        if (static_cast<size_t>(index) >= FCharOuts.size())
            FCharOuts.resize(static_cast<size_t>(index) + 1);
        place = &FCharOuts[static_cast<size_t>(index)];
    }
    TCharOut& out = *place;
    if (out.Extra != -2)
        return out;
    const TRtfCharProps props = RtfFormats::FromCharFormat(format);
    const std::string words = CharProps(props);
    out.At = static_cast<uint32_t>(FCharWords.size());
    out.Size = static_cast<uint32_t>(words.size());
    FCharWords += words;
    TCharOutExtra extra{props.FieldInst, props.Footnote, format.stringProperty(WPFormat::PropBookmarkName)};
    if (extra.FieldInst.isEmpty() && extra.Footnote.isEmpty() && extra.Bookmark.isEmpty())
        out.Extra = -1;
    else {
        out.Extra = static_cast<int>(FCharExtras.size());
        FCharExtras.push_back(std::move(extra));
    }
    return out;
}

bool TWriter::SameRun(const TCharOut& a, const TCharOut& b) const
{
    const TCharOutExtra& x = Extra(a);
    const TCharOutExtra& y = Extra(b);
    return x.Footnote.isEmpty() && y.Footnote.isEmpty() && Words(a) == Words(b) &&
           x.FieldInst == y.FieldInst && x.Bookmark == y.Bookmark;
}

void TWriter::WriteRuns(const QTextBlock& block)
{
    // Neighbouring fragments that write the same are one run; a picture and a footnote mark
    // are runs of their own. Each run is written as soon as the next one begins.
    TRun run;
    bool held = false;
    FOpenField.clear();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() == 0)
            continue;
        // The formats of what is not written are not asked for: they would put fonts and colours
        // into the tables that a save of what was written would not have.
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            std::string picture = Picture(format.toImageFormat());
            if (picture.empty())
                continue; // not kept
            const TCharOut out = CharOut(block.document(), fragment.charFormatIndex(), format);
            for (int i = 0; i < fragment.length(); ++i) {
                if (held)
                    WriteRun(run);
                run = TRun{out, QString(), picture};
                held = true;
            }
            continue;
        }
        QString text = fragment.text();
        // Characters a paragraph cannot hold as text (objects) are not kept.
        text.remove(QChar::ObjectReplacementCharacter);
        if (text.isEmpty())
            continue;
        const TCharOut out = CharOut(block.document(), fragment.charFormatIndex(), format);
        if (held && run.Picture.empty() && SameRun(run.Out, out)) {
            run.Text += text;
            continue;
        }
        if (held)
            WriteRun(run);
        run = TRun{out, std::move(text), std::string()};
        held = true;
    }
    if (held)
        WriteRun(run);
    if (!FOpenField.isEmpty())
        Raw("}}");
    FOpenField.clear();
}

// Writes the run, in the result of its field: neighbouring runs of one field instruction share it.
void TWriter::WriteRun(const TRun& run)
{
    const std::string_view props = Words(run.Out);
    const TCharOutExtra& extra = Extra(run.Out);
    if (extra.FieldInst != FOpenField) {
        if (!FOpenField.isEmpty())
            Raw("}}");
        if (!extra.FieldInst.isEmpty()) {
            SwitchBookmark(extra.Bookmark);
            Raw("{\\field{\\*\\fldinst ");
            Text(extra.FieldInst);
            Raw("}{\\fldrslt ");
        }
        FOpenField = extra.FieldInst;
    }
    SwitchBookmark(extra.Bookmark);
    if (!run.Picture.empty()) {
        // In a group of its own inside one of its formats, which it is read with again.
        if (props.empty())
            FOut += run.Picture;
        else {
            Raw("{");
            FOut += props;
            FOut += run.Picture;
            FOut += '}';
        }
        FNeedSpace = false;
        return;
    }
    if (!extra.Footnote.isEmpty()) {
        // The mark: the footnote's number (\chftn) or its own text.
        const bool numbered = run.Text == QString::number(++FFootnotes);
        Raw("{");
        FOut += props;
        if (numbered)
            Word("chftn");
        else {
            FNeedSpace = !props.empty() && props.back() != '}';
            Text(run.Text);
        }
        Raw("{\\footnote\\pard\\plain ");
        Raw("{");
        FOut += props;
        if (numbered)
            Word("chftn");
        else {
            FNeedSpace = !props.empty() && props.back() != '}';
            Text(run.Text);
        }
        Raw("} ");
        const QStringList lines = extra.Footnote.split(QLatin1Char('\n'));
        for (int k = 0; k < lines.size(); ++k) {
            if (k > 0)
                Word("par");
            Text(lines[k]);
        }
        Raw("}}");
        return;
    }
    if (props.empty())
        Text(run.Text);
    else {
        Raw("{");
        FOut += props;
        FNeedSpace = props.back() != '}';
        Text(run.Text);
        Raw("}");
    }
}

// A picture with its words and bytes as read, or (a picture from elsewhere) as PNG; empty when
// there is no picture to write.
std::string TWriter::Picture(const QTextImageFormat& format) const
{
    const QUrl url(format.name());
    QByteArray bytes = FDoc->resource(QTextDocument::UserResource,
                                      QUrl(format.name() + QLatin1String(WPFormat::PictDataSuffix)))
                           .toByteArray();
    QString words = format.stringProperty(WPFormat::PropPictWords);
    if (bytes.isEmpty() || words.isEmpty()) {
        const QVariant shown = FDoc->resource(QTextDocument::ImageResource, url);
        QImage image;
        if (shown.userType() == QMetaType::QImage)
            image = shown.value<QImage>();
        else if (shown.userType() == QMetaType::QPixmap)
            image = shown.value<QPixmap>().toImage();
        else if (shown.userType() == QMetaType::QByteArray)
            image = QImage::fromData(shown.toByteArray());
        if (image.isNull())
            return std::string(); // the picture is not kept
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        words = QStringLiteral("\\pngblip\\picw%1\\pich%2").arg(image.width()).arg(image.height());
    }
    std::string out = "{\\pict" + words.toStdString();
    out.reserve(out.size() + static_cast<size_t>(bytes.size()) * 2 + static_cast<size_t>(bytes.size()) / 64 +
                2);
    static const char hex[] = "0123456789abcdef";
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        if (k % 64 == 0)
            out += '\n';
        const unsigned char b = static_cast<unsigned char>(bytes[k]);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    out += '}';
    return out;
}

// The RTF list (\ls) of a list of the document and the level of its items.
int TWriter::ListNumber(const QTextList* list, int& level)
{
    int id = 0;
    TRtfListLevel numbering;
    RtfFormats::FromListFormat(list->format(), id, level, numbering);
    int number = 0;
    if (id > 0) {
        auto it = FListOfId.constFind(id);
        if (it == FListOfId.cend()) {
            FLists.emplace_back();
            it = FListOfId.insert(id, static_cast<int>(FLists.size()));
        }
        number = *it;
    } else {
        auto it = FListOf.constFind(list);
        if (it == FListOf.cend()) {
            FLists.emplace_back();
            it = FListOf.insert(list, static_cast<int>(FLists.size()));
        }
        number = *it;
    }
    TListOut& out = FLists[static_cast<size_t>(number - 1)];
    if (!out.Given[static_cast<size_t>(level)]) {
        out.Given[static_cast<size_t>(level)] = true;
        out.Levels[static_cast<size_t>(level)] = numbering;
        if (!numbering.Font.isEmpty())
            FontIndex(numbering.Font);
    }
    return number;
}

void TWriter::WriteLevelText(std::string& out, const QString& text)
{
    // The length first, the places of the level numbers as characters 0..8.
    std::string saved;
    saved.swap(FOut);
    const bool space = FNeedSpace;
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<int>(std::min<qsizetype>(text.size(), 255)));
    FOut += buf;
    FNeedSpace = false;
    for (QChar c : text.left(255)) {
        if (c.unicode() < 9) {
            std::snprintf(buf, sizeof buf, "\\'%02x", c.unicode());
            FOut += buf;
            FNeedSpace = false;
        } else
            Text(QString(c));
    }
    out += FOut;
    FOut.swap(saved);
    FNeedSpace = space;
}

std::string TWriter::ListTables()
{
    if (FLists.empty())
        return std::string();
    std::string out = "{\\*\\listtable\n";
    for (size_t n = 0; n < FLists.size(); ++n) {
        TListOut& list = FLists[n];
        // Levels no item used follow the first one used.
        size_t first = 0;
        while (first < 9 && !list.Given[first])
            ++first;
        out += "{\\list\\listtemplateid" + std::to_string(n + 1) + "\\listhybrid\n";
        for (size_t l = 0; l < 9; ++l) {
            TRtfListLevel level = list.Levels[l];
            if (!list.Given[l]) {
                level = first < 9 ? list.Levels[first] : TRtfListLevel{};
                if (level.Nfc != 23 && level.Nfc != 255)
                    level.Text = QString(QChar(static_cast<char16_t>(l))) + QLatin1Char('.');
                level.LeftIndent = 360 * static_cast<int>(l + 1);
                level.FirstIndent = -360;
            }
            out += "{\\listlevel\\levelnfc" + std::to_string(level.Nfc) + "\\levelnfcn" +
                   std::to_string(level.Nfc) + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" +
                   std::to_string(level.Start) + "{\\leveltext";
            WriteLevelText(out, level.Text);
            out += ";}{\\levelnumbers";
            for (int k = 0; k < level.Text.size(); ++k)
                if (level.Text.at(k).unicode() < 9) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\'%02x", k + 1);
                    out += buf;
                }
            out += ";}";
            if (!level.Font.isEmpty())
                out += "\\f" + std::to_string(FontIndex(level.Font));
            out += "\\fi" + std::to_string(level.FirstIndent) + "\\li" + std::to_string(level.LeftIndent) +
                   "}\n";
        }
        out += "{\\listname ;}\\listid" + std::to_string(n + 1) + "}\n";
    }
    out += "}\n{\\*\\listoverridetable";
    for (size_t n = 0; n < FLists.size(); ++n)
        out += "{\\listoverride\\listid" + std::to_string(n + 1) + "\\listoverridecount0\\ls" +
               std::to_string(n + 1) + "}";
    out += "}\n";
    return out;
}

void TWriter::WriteParagraphEnd(const QTextBlock& block, const char* word)
{
    const std::string_view mark =
        Words(CharOut(block.document(), block.charFormatIndex(), block.charFormat()));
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

// Every row as RTF holds it: walking the grid, a cell that begins in the row is written with
// the cells merged into it there; a cell spanning the row from above writes the cells
// merged into it in this row, or one continuation cell. Each cell keeps the right edge it
// was read with, else the grid's edge of its last column.
void TWriter::WriteTable(const QTextTable& table, const QTextDocument& doc)
{
    const int rows = table.rows();
    const int columns = table.columns();
    const QTextTableFormat format = table.format();
    std::vector<int> edges = RtfFormats::TableEdges(format, columns);
    if (edges.empty()) {
        const WPFormat::TPageSettings page; // default text width when the table has none
        const int width = page.PaperWidth - page.MarginLeft - page.MarginRight;
        for (int c = 1; c <= columns; ++c)
            edges.push_back(width * c / columns);
    }
    const bool border = format.border() > 0;
    std::vector<TCellOut> cells;
    for (int r = 0; r < rows; ++r) {
        cells.clear();
        for (int c = 0; c < columns;) {
            const QTextTableCell cell = table.cellAt(r, c);
            const int last =
                std::max(c, std::min(columns, cell.column() + std::max(1, cell.columnSpan())) - 1);
            c = last + 1;
            const QTextBlockFormat block = doc.findBlock(cell.firstPosition()).blockFormat();
            const int gridRight = edges[static_cast<size_t>(std::max(last, 0))];
            std::vector<TCellOut> parts;
            const QString partsText = block.stringProperty(WPFormat::PropCellParts);
            if (!partsText.isEmpty())
                for (const QJsonValue& v : QJsonDocument::fromJson(partsText.toUtf8()).array()) {
                    const QJsonObject o = v.toObject();
                    if (o.value(QStringLiteral("o")).toInt() != r - cell.row())
                        continue;
                    TCellOut part;
                    part.Def.Right = o.value(QStringLiteral("x")).toInt();
                    part.Def.HMerge = std::clamp(o.value(QStringLiteral("h")).toInt(), 0, 2);
                    part.Def.VMerge = std::clamp(o.value(QStringLiteral("v")).toInt(), 0, 2);
                    part.Name = o.value(QStringLiteral("n")).toString();
                    part.Command = o.value(QStringLiteral("c")).toString();
                    part.Text = o.value(QStringLiteral("t")).toString();
                    parts.push_back(std::move(part));
                }
            if (cell.row() == r) {
                TCellOut own;
                own.Cell = cell;
                own.Def.Right = block.hasProperty(WPFormat::PropCellRight)
                                    ? block.intProperty(WPFormat::PropCellRight)
                                    : gridRight;
                own.Def.HMerge = parts.empty() ? 0 : 1;
                own.Def.VMerge = cell.rowSpan() > 1 ? 1 : 0;
                cells.push_back(std::move(own));
            } else if (parts.empty()) {
                TCellOut continuation;
                continuation.Def = TRtfCellDef{gridRight, 0, 2};
                parts.push_back(std::move(continuation));
            }
            for (TCellOut& part : parts)
                cells.push_back(std::move(part));
        }
        Word("trowd");
        Word("trgaph", 108);
        Word("trleft", 0);
        int previous = 0;
        for (TCellOut& out : cells) {
            out.Def.Right = std::max(std::clamp(out.Def.Right, 0, 1 << 24), previous + 1);
            previous = out.Def.Right;
            if (out.Def.HMerge)
                Word(out.Def.HMerge == 1 ? "clmgf" : "clmrg");
            if (out.Def.VMerge)
                Word(out.Def.VMerge == 1 ? "clvmgf" : "clvmrg");
            if (border)
                for (const char* side : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) {
                    Word(side);
                    Word("brdrs");
                    Word("brdrw", 10);
                }
            Word("cellx", out.Def.Right);
        }
        Newline();
        for (const TCellOut& out : cells) {
            if (out.Cell.isValid()) {
                WriteCell(out.Cell, doc);
                continue;
            }
            Word("pard");
            Word("intbl");
            for (const auto& [key, value] : {std::pair{WPFormat::KeyCellName, &out.Name},
                                             std::pair{WPFormat::KeyCellCommand, &out.Command}})
                if (!value->isEmpty()) {
                    Raw("{\\*\\");
                    Raw(key);
                    FNeedSpace = true;
                    Text(*value);
                    Raw("}");
                }
            Text(out.Text);
            Word("cell");
            Newline();
        }
        Word("row");
        Newline();
    }
}

void TWriter::WriteBody(const QTextDocument& doc)
{
    FOpenBookmark.clear();
    FDoc = &doc;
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
    const QString defaultFamily = document.DefaultFontFamily();
    if (!defaultFamily.isEmpty())
        FontIndex(defaultFamily); // font 0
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

    // The result is made at about its final size at once: the tables grow with the fonts, colours
    // and lists used, and the parts follow them.
    const std::string lists = ListTables();
    size_t size = 512 + FColors.size() * 32 + lists.size() + headers.size() + body.size();
    for (const QString& family : FFonts)
        size += 40 + static_cast<size_t>(family.size());
    FOut.reserve(size);
    const WPFormat::TPageSettings& page = document.Page();
    Raw("{");
    Word("rtf1");
    Word("ansi");
    Word("ansicpg", 1252);
    Word("uc", 1);
    if (!defaultFamily.isEmpty())
        Word("deff", 0);
    Newline();
    Raw("{");
    Word("fonttbl");
    for (size_t i = 0; i < FFonts.size(); ++i) {
        Raw("{");
        Word("f", static_cast<int>(i));
        Word("fnil");
        Word("fcharset", 0);
        Text(FFonts[i].trimmed(), true); // a reader trims the name again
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
    FOut += lists;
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
    Word("pgwsxn", std::max(1, ClampTwips(page.PaperWidth)));
    Word("pghsxn", std::max(1, ClampTwips(page.PaperHeight)));
    if (page.Landscape)
        Word("lndscpsxn");
    Word("headery", ClampTwips(page.HeaderMargin));
    Word("footery", ClampTwips(page.FooterMargin));
    if (mode == WPFormat::PageModeAfterFirst || mode == WPFormat::PageModeFirstOnly)
        Word("titlepg");
    Newline();
    FOut += headers;
    FOut += body;
    Raw("}");
    return std::move(FOut);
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
