#include "RtfReader.h"
#include "RtfTableLayout.h"

#include "CodePages.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------------------
// Code pages: 8-bit bytes of the file (raw or \'hh) are decoded through the system's converter
// (CodePages.h). Single-byte code pages decode through a table per code page; multi-byte ones (and
// UTF-8) a run of bytes at a time.

constexpr char16_t Replacement = CodePages::kReplacement;

// Windows-1252 without the converter: Latin-1 with the 0x80..0x9F block of 1252.
char16_t Cp1252(unsigned char b)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    if (b >= 0x80 && b < 0xA0)
        return high[b - 0x80];
    return b;
}

int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0; // the document's code page
    }
}

// ---------------------------------------------------------------------------------------
// Control words.

enum class Kw {
    None,
    // destinations
    FontTable,
    ColorTable,
    SkipDest,
    Header,
    Footer,
    HeaderFirst,
    FooterFirst,
    Field,
    FieldInst,
    FieldResult,
    BookmarkStart,
    BookmarkEnd,
    CellName,
    CellCommand,
    BookmarkStyle,
    PageMode,
    PrivateHeader,
    PrivateFooter,
    StyleSheet,
    ListTable,
    ListOverrideTable,
    LevelText,
    Pn,
    PnTextBefore,
    PnTextAfter,
    Pict,
    Transparent, // a group whose content is read as if it stood outside it
    ShapePropName,
    ShapePropValue,
    ShapeResult,
    Shape,
    Footnote,
    // document
    Deff,
    PaperWSxn,
    PaperHSxn,
    LandscapeSxn,
    MargLSxn,
    MargRSxn,
    MargTSxn,
    MargBSxn,
    // styles and lists
    S,
    Cs,
    OtherStyle,
    List,
    ListLevel,
    ListOverride,
    ListId,
    LevelNfc,
    LevelStartAt,
    Ls,
    Ilvl,
    PnLevel,  // Char: 'b' bullet, 'n' numbered body, 'c' continuation, 'l' outline level (param)
    PnFormat, // Char: the number format
    PnStart,
    PnFont,
    PnIndent,
    PictWord, // Char: 't' a picture kind (the kind's index in PictKinds), 'w' a size word
    ChFtn,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Uc,
    U,
    PaperW,
    PaperH,
    MargL,
    MargR,
    MargT,
    MargB,
    HeaderY,
    FooterY,
    Landscape,
    TitlePg,
    // fonts and colours
    F,
    FCharset,
    Cpg,
    Red,
    Green,
    Blue,
    // character
    Plain,
    B,
    I,
    Ul, // Char: the underline kind
    UlNone,
    Up,
    Dn,
    Caps,
    SmallCaps,
    Strike,
    Super,
    Sub,
    NoSuperSub,
    Fs,
    Cf,
    Cb,
    V,
    // paragraph
    Pard,
    Ql,
    Qc,
    Qr,
    Qj,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    PageBB,
    Sl,
    SlMult,
    Tx,
    Tb,
    TabKind,   // Char: the kind
    TabLeader, // Char: the leader
    InTbl,
    Itap,
    // breaks and special characters
    Par,
    Sect,
    Cell,
    Row,
    NestCell,
    NestRow,
    Page,
    Line,
    Tab,
    Char, // a fixed character (value in the table)
    // rows
    TRowD,
    CellX,
    CellMerge, // Char: 'h' \clmgf, 'H' \clmrg, 'v' \clvmgf, 'V' \clvmrg
    Border,
};

// Picture kinds by their control word, and the type each keeps.
struct TPictKind {
    const char* Word;
    const char* Type;
};
constexpr TPictKind PictKinds[] = {{"pngblip", "png"},   {"jpegblip", "jpeg"}, {"emfblip", "emf"},
                                   {"wmetafile", "wmf"}, {"dibitmap", "dib"},  {"wbitmap", "bmp"},
                                   {"macpict", "pict"},  {"pmmetafile", "pmm"}};

struct TKwInfo {
    Kw Kind;
    char16_t Char = 0;
};

const std::unordered_map<std::string_view, TKwInfo>& Keywords()
{
    static const std::unordered_map<std::string_view, TKwInfo> table = [] {
        std::unordered_map<std::string_view, TKwInfo> t;
        for (const char* s :
             {"stylesheet",   "info",         "pict",      "object",     "listtable",   "listoverridetable",
              "revtbl",       "rsidtbl",      "generator", "xmlnstbl",   "themedata",   "colorschememapping",
              "latentstyles", "datastore",    "filetbl",   "footnote",   "annotation",  "atnid",
              "atnauthor",    "pntext",       "pn",        "nonshppict", "shp",         "shpinst",
              "sp",           "sn",           "sv",        "template",   "title",       "subject",
              "author",       "operator",     "keywords",  "comment",    "doccomm",     "company",
              "creatim",      "revtim",       "printim",   "buptim",     "userprops",   "docvar",
              "xe",           "tc",           "txe",       "listtext",   "fldtype",     "mmathPr",
              "category",     "manager",      "hlinkbase", "bkmkstart_", "protusertbl", "pgdsctbl",
              "defchp",       "defpap",       "aftnsep",   "ftnsep",     "ftnsepc",     "aftnsepc",
              "ftncn",        "aftncn",       "falt",      "panose",     "fontemb",     "fontfile",
              "leveltext",    "levelnumbers", "listname",  "result"})
            t.emplace(s, TKwInfo{Kw::SkipDest});
        auto add = [&](const char* s, Kw k, char16_t c = 0) { t[s] = TKwInfo{k, c}; };
        add("stylesheet", Kw::StyleSheet);
        add("listtable", Kw::ListTable);
        add("listoverridetable", Kw::ListOverrideTable);
        add("leveltext", Kw::LevelText);
        add("pn", Kw::Pn);
        add("pntxtb", Kw::PnTextBefore);
        add("pntxta", Kw::PnTextAfter);
        add("pict", Kw::Pict);
        for (const char* w : {"shppict", "shpinst", "sp", "shptxt", "do", "dptxbxtext"})
            add(w, Kw::Transparent);
        add("shp", Kw::Shape);
        add("sn", Kw::ShapePropName);
        add("sv", Kw::ShapePropValue);
        add("shprslt", Kw::ShapeResult);
        add("footnote", Kw::Footnote);
        add("deff", Kw::Deff);
        add("pgwsxn", Kw::PaperWSxn);
        add("pghsxn", Kw::PaperHSxn);
        add("lndscpsxn", Kw::LandscapeSxn);
        add("marglsxn", Kw::MargLSxn);
        add("margrsxn", Kw::MargRSxn);
        add("margtsxn", Kw::MargTSxn);
        add("margbsxn", Kw::MargBSxn);
        add("s", Kw::S);
        add("cs", Kw::Cs);
        add("ds", Kw::OtherStyle);
        add("ts", Kw::OtherStyle);
        add("list", Kw::List);
        add("listlevel", Kw::ListLevel);
        add("listoverride", Kw::ListOverride);
        add("listid", Kw::ListId);
        add("levelnfc", Kw::LevelNfc);
        add("levelnfcn", Kw::LevelNfc);
        add("levelstartat", Kw::LevelStartAt);
        add("ls", Kw::Ls);
        add("ilvl", Kw::Ilvl);
        add("pnlvlblt", Kw::PnLevel, 'b');
        add("pnlvlbody", Kw::PnLevel, 'n');
        add("pnlvlcont", Kw::PnLevel, 'c');
        add("pnlvl", Kw::PnLevel, 'l');
        add("pndec", Kw::PnFormat, 0);
        add("pncard", Kw::PnFormat, 0);
        add("pnord", Kw::PnFormat, 0);
        add("pnucrm", Kw::PnFormat, 1);
        add("pnlcrm", Kw::PnFormat, 2);
        add("pnucltr", Kw::PnFormat, 3);
        add("pnlcltr", Kw::PnFormat, 4);
        add("pnstart", Kw::PnStart);
        add("pnf", Kw::PnFont);
        add("pnindent", Kw::PnIndent);
        for (size_t k = 0; k < std::size(PictKinds); ++k)
            add(PictKinds[k].Word, Kw::PictWord, static_cast<char16_t>(k));
        for (const char* w :
             {"picw", "pich", "picwgoal", "pichgoal", "picscalex", "picscaley", "piccropl", "piccropr",
              "piccropt", "piccropb", "wbmbitspixel", "wbmplanes", "wbmwidthbytes", "picbmp", "picbpp"})
            add(w, Kw::PictWord, 'w');
        add("chftn", Kw::ChFtn);
        add("up", Kw::Up);
        add("dn", Kw::Dn);
        add("caps", Kw::Caps);
        add("scaps", Kw::SmallCaps);
        add("sl", Kw::Sl);
        add("slmult", Kw::SlMult);
        add("tx", Kw::Tx);
        add("tb", Kw::Tb);
        add("tqr", Kw::TabKind, 2);
        add("tqc", Kw::TabKind, 1);
        add("tqdec", Kw::TabKind, 3);
        add("tldot", Kw::TabLeader, 1);
        add("tlhyph", Kw::TabLeader, 2);
        add("tlul", Kw::TabLeader, 3);
        add("tlth", Kw::TabLeader, 4);
        add("tleq", Kw::TabLeader, 5);
        add("tlmdot", Kw::TabLeader, 6);
        add("clmgf", Kw::CellMerge, 'h');
        add("clmrg", Kw::CellMerge, 'H');
        add("clvmgf", Kw::CellMerge, 'v');
        add("clvmrg", Kw::CellMerge, 'V');
        add("fonttbl", Kw::FontTable);
        add("colortbl", Kw::ColorTable);
        add("header", Kw::Header);
        add("headerl", Kw::Header);
        add("headerr", Kw::Header);
        add("headerf", Kw::HeaderFirst);
        add("footer", Kw::Footer);
        add("footerl", Kw::Footer);
        add("footerr", Kw::Footer);
        add("footerf", Kw::FooterFirst);
        add("field", Kw::Field);
        add("fldinst", Kw::FieldInst);
        add("fldrslt", Kw::FieldResult);
        add("bkmkstart", Kw::BookmarkStart);
        add("bkmkend", Kw::BookmarkEnd);
        add(WPFormat::KeyCellName, Kw::CellName);
        add(WPFormat::KeyCellCommand, Kw::CellCommand);
        add(WPFormat::KeyBookmarkStyle, Kw::BookmarkStyle);
        add(WPFormat::KeyPageMode, Kw::PageMode);
        add(WPFormat::KeyPrivateHeader, Kw::PrivateHeader);
        add(WPFormat::KeyPrivateFooter, Kw::PrivateFooter);
        add("ansi", Kw::Ansi);
        add("mac", Kw::Mac);
        add("pc", Kw::Pc);
        add("pca", Kw::Pca);
        add("ansicpg", Kw::AnsiCpg);
        add("uc", Kw::Uc);
        add("u", Kw::U);
        add("paperw", Kw::PaperW);
        add("paperh", Kw::PaperH);
        add("margl", Kw::MargL);
        add("margr", Kw::MargR);
        add("margt", Kw::MargT);
        add("margb", Kw::MargB);
        add("headery", Kw::HeaderY);
        add("footery", Kw::FooterY);
        add("landscape", Kw::Landscape);
        add("titlepg", Kw::TitlePg);
        add("f", Kw::F);
        add("fcharset", Kw::FCharset);
        add("cpg", Kw::Cpg);
        add("red", Kw::Red);
        add("green", Kw::Green);
        add("blue", Kw::Blue);
        add("plain", Kw::Plain);
        add("b", Kw::B);
        add("i", Kw::I);
        const std::pair<const char*, int> underlines[] = {
            {"ul", UlSingle},      {"uldb", UlDouble},    {"ulw", UlWords},       {"uld", UlDotted},
            {"uldash", UlDash},    {"uldashd", UlDash},   {"uldashdd", UlDash},   {"ulldash", UlDash},
            {"ulwave", UlWave},    {"ulhwave", UlWave},   {"ululdbwave", UlWave}, {"ulth", UlThick},
            {"ulthd", UlThick},    {"ulthdash", UlThick}, {"ulthdashd", UlThick}, {"ulthdashdd", UlThick},
            {"ulthldash", UlThick}};
        for (const auto& [word, kind] : underlines)
            add(word, Kw::Ul, static_cast<char16_t>(kind));
        add("ulnone", Kw::UlNone);
        add("strike", Kw::Strike);
        add("striked", Kw::Strike);
        add("super", Kw::Super);
        add("sub", Kw::Sub);
        add("nosupersub", Kw::NoSuperSub);
        add("fs", Kw::Fs);
        add("cf", Kw::Cf);
        add("cb", Kw::Cb);
        add("chcbpat", Kw::Cb);
        add("highlight", Kw::Cb);
        add("v", Kw::V);
        add("pard", Kw::Pard);
        add("ql", Kw::Ql);
        add("qc", Kw::Qc);
        add("qr", Kw::Qr);
        add("qj", Kw::Qj);
        add("li", Kw::Li);
        add("ri", Kw::Ri);
        add("fi", Kw::Fi);
        add("sb", Kw::Sb);
        add("sa", Kw::Sa);
        add("pagebb", Kw::PageBB);
        add("intbl", Kw::InTbl);
        add("itap", Kw::Itap);
        add("par", Kw::Par);
        add("sect", Kw::Sect);
        add("cell", Kw::Cell);
        add("row", Kw::Row);
        add("nestcell", Kw::NestCell);
        add("nestrow", Kw::NestRow);
        add("page", Kw::Page);
        add("line", Kw::Line);
        add("tab", Kw::Tab);
        add("emdash", Kw::Char, 0x2014);
        add("endash", Kw::Char, 0x2013);
        add("emspace", Kw::Char, 0x2003);
        add("enspace", Kw::Char, 0x2002);
        add("qmspace", Kw::Char, 0x2005);
        add("bullet", Kw::Char, 0x2022);
        add("lquote", Kw::Char, 0x2018);
        add("rquote", Kw::Char, 0x2019);
        add("ldblquote", Kw::Char, 0x201C);
        add("rdblquote", Kw::Char, 0x201D);
        add("trowd", Kw::TRowD);
        add("cellx", Kw::CellX);
        for (const char* s : {"clbrdrt", "clbrdrb", "clbrdrl", "clbrdrr", "trbrdrt", "trbrdrb", "trbrdrl",
                              "trbrdrr", "trbrdrh", "trbrdrv"})
            add(s, Kw::Border);
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------
// The parser.

enum class TDest {
    Text,
    FontTable,
    ColorTable,
    Collect,
    Skip,
    StyleSheet,
    ListTable,
    ListOverride,
    Picture,
    Pn
};
enum class TCollect {
    None,
    FieldInst,
    BookmarkStart,
    BookmarkEnd,
    CellName,
    CellCommand,
    PageMode,
    LevelText,
    PnBefore,
    PnAfter,
    ShapePropName,
    Footnote
};
// What a group's end completes.
enum class TOwner { None, List, ListLevel, ListOverride, Field, Picture, Pn, Shape };

struct TState {
    TDest Dest = TDest::Skip;
    TRtfTarget Target = TRtfTarget::Body;
    TRtfCharProps Chars;
    TRtfParaProps Para;
    int CodePage = 0; // 0: the document's
    int UcSkip = 1;
    int FieldIndex = -1;
    TCollect Collect = TCollect::None;
    bool CollectOwner = false;
    bool TargetOwner = false;
    TOwner Owner = TOwner::None;
    bool InShape = false;
};

struct TStyle {
    TRtfParaProps Para;
    TRtfCharProps Chars;
    bool CharStyle = false;
};

// The old paragraph numbering (\pn) being read.
struct TPn {
    char Level = 0; // 'b', 'n', 'c', 'l' or 0
    int Outline = 1;
    int Nfc = 0;
    int Start = 1;
    QString Font;
    int Indent = 0;
    QString Before;
    QString After;
};

// A run of text handed on one event late, so that a footnote can still make its end the
// footnote's mark.
struct THeld {
    TRtfTarget Target = TRtfTarget::Body;
    QString Text;
    TRtfCharProps Chars;
    TRtfParaProps Para;
    int MarkStart = -1; // the \chftn number at [MarkStart, MarkEnd) of the text
    int MarkEnd = -1;
};

constexpr int SyntheticList = 1 << 24;
constexpr qsizetype RunPiece =
    1 << 16; // characters of text handed on at most at a time // lists made of \pn numbering count from here

struct TFont {
    QString Name;
    int CodePage = 0;
};

class TParser
{
public:
    TParser(const char* data, size_t size, TRtfSink& sink)
        : FBegin(reinterpret_cast<const unsigned char*>(data)), FP(FBegin),
          FEnd(reinterpret_cast<const unsigned char*>(data) + size), FSink(sink)
    {
        FStack.reserve(64);
    }

    // Reads on until about `bytes` more bytes are read (a control word is read whole) or the
    // input ends; true at its end, when the sink has been finished.
    bool Step(size_t bytes);
    size_t Position() const { return static_cast<size_t>(FP - FBegin); }

private:
    const unsigned char* FBegin;
    const unsigned char* FP;
    const unsigned char* FEnd;
    TRtfSink& FSink;
    std::vector<TState> FStack;
    TState FCur;
    bool FStarted = false;
    int FSkipDepth = 0; // > 0: inside a skipped group; counts its open braces
    bool FStar = false; // "\*" seen at the start of the current group
    bool FGroupStart = false;
    int FPendingSkip = 0; // fallback characters still to skip after \uN
    int FDocCodePage = 1252;
    QHash<int, TFont> FFonts;
    int FFontId = -1;
    int FFontCp = 0;
    QString FFontName;
    std::vector<int> FColors;
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorGiven = false;
    std::vector<QString> FFieldInsts;
    TRtfRowProps FRow;
    WPFormat::TPageSettings FPage;
    int FPageMode = -1;
    bool FTitlePage = false;
    bool FSeenHeader = false;
    bool FSeenFirst = false;
    int FTabKind = 0;
    int FTabLeader = 0;
    QString FText;      // text of the current run, not yet handed on
    std::string FBytes; // 8-bit bytes not yet decoded
    int FBytesCp = 1252;
    QString FCollectText;
    std::map<int, std::unique_ptr<CodePages::TDecoder>> FDecoders;
    TRtfCellDef FPendingCell;
    int FDefFont = -1;
    QHash<int, TStyle> FStyles;
    int FStyleId = 0;
    bool FCharStyle = false;
    bool FOtherStyle = false;
    // list table: definitions by list id, the overrides (\ls) by number
    QHash<int, QList<TRtfListLevel>> FListDefs;
    QHash<int, int> FOverrides;
    QList<TRtfListLevel> FLevels;
    TRtfListLevel FLevel;
    int FListId = 0;
    int FOverrideList = 0;
    int FOverrideLs = 0;
    TPn FPn;
    QHash<QString, int> FPnLists;
    // pictures
    QByteArray FPictBytes;
    QString FPictWords;
    QString FPictType;
    int FPictValues[4] = {0, 0, 100, 100}; // goal width, goal height, scale x, scale y
    int FNibble = -1;
    // fields, footnotes, shapes
    std::vector<bool> FFieldResult;
    int FFootnotes = 0;
    int FChftnStart = -1;
    int FChftnEnd = -1;
    THeld FHeld;
    bool FHasHeld = false;
    QString FShapePropName;
    bool FShapeGot = false;
    bool FFinished = false;

    void Finish();
    int CodePage() const { return FCur.CodePage ? FCur.CodePage : FDocCodePage; }
    void PushGroup();
    void PopGroup();
    void ControlWord();
    void SkipControlWord();
    bool ReadWord(std::string_view& word, bool& hasParam, int& param);
    void ControlSymbol(unsigned char c);
    void Keyword(std::string_view word, bool hasParam, int param);
    void Destination(Kw kind);
    // The rest of the current group is passed over.
    void SkipGroup()
    {
        if (FStack.empty())
            return;
        FCur.Dest = TDest::Skip;
        FSkipDepth = 1;
    }
    void Byte(unsigned char b);
    void Char(char16_t c);
    // The next character read starts a level text: the count of the characters after it. It is
    // taken as its number, whatever it is (ten and thirteen would otherwise be dropped as line
    // breaks, and a byte above 127 be read through the code page).
    bool CollectsLevelCount() const
    {
        return FCur.Dest == TDest::Collect && FCur.Collect == TCollect::LevelText && FCollectText.isEmpty() &&
               FBytes.empty();
    }
    void FlushBytes();
    void Flush();
    void DecodeMultiByte(const std::string& bytes, int cp);
    void EndCollect(const TState& owner);
    void StartCollect(TCollect kind);
    void StartTarget(TRtfTarget target);
    void Release();
    const TRtfParaProps& Para();
    void EndGroup(const TState& closing);
    void EndFootnote(QString text);
    void EmitRun(const QString& text, const TRtfCharProps& chars);
    void ApplyStyle(int id, bool paragraph);
    void SkipLeadingBlanks();
    int Color(int index) const
    {
        return index >= 0 && index < static_cast<int>(FColors.size()) ? FColors[index] : -1;
    }
};

bool TParser::Step(size_t bytes)
{
    if (FFinished)
        return true;
    const unsigned char* stop = static_cast<size_t>(FEnd - FP) > bytes ? FP + bytes : FEnd;
    while (FP < stop) {
        unsigned char c = *FP++;
        if (FSkipDepth > 0) {
            // Inside a skipped group only braces and escapes matter.
            if (c == '{')
                ++FSkipDepth;
            else if (c == '}') {
                if (--FSkipDepth == 0)
                    PopGroup();
            } else if (c == '\\' && FP < FEnd) {
                if ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z'))
                    SkipControlWord();
                else
                    ++FP; // an escaped brace or backslash is not a group mark
            }
            continue;
        }
        switch (c) {
        case '{':
            FPendingSkip = 0;
            PushGroup();
            SkipLeadingBlanks();
            break;
        case '}':
            FPendingSkip = 0;
            PopGroup();
            if (FStarted && FStack.empty())
                FP = FEnd; // the outer group is closed: the rest is not part of the file
            break;
        case '\\':
            if (FP >= FEnd)
                break;
            if ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z'))
                ControlWord();
            else
                ControlSymbol(*FP++);
            break;
        case '\r':
        case '\n':
            break;
        default:
            FGroupStart = false;
            if (FPendingSkip > 0) {
                --FPendingSkip;
                break;
            }
            if (c == '\t')
                Char('\t');
            else if (c == ';' && FCur.Dest == TDest::StyleSheet) {
                Flush();
                if (!FOtherStyle)
                    FStyles.insert(FStyleId, TStyle{FCur.Para, FCur.Chars, FCharStyle});
            } else if (c == ';' && (FCur.Dest == TDest::FontTable || FCur.Dest == TDest::ColorTable)) {
                Flush();
                if (FCur.Dest == TDest::FontTable) {
                    if (FFontId >= 0 && !FFonts.contains(FFontId))
                        FFonts.insert(FFontId, TFont{FFontName.trimmed(), FFontCp});
                    FFontName.clear();
                    FFontId = -1;
                    FFontCp = 0;
                } else {
                    FColors.push_back(FColorGiven ? (FRed << 16) | (FGreen << 8) | FBlue : -1);
                    FRed = FGreen = FBlue = 0;
                    FColorGiven = false;
                }
            } else if (c >= 0x80)
                Byte(c);
            else if (c >= 0x20)
                Char(c);
            break;
        }
    }
    if (FP < FEnd)
        return false;
    Finish();
    return true;
}

void TParser::Finish()
{
    FFinished = true;
    // Truncated input: close what is open.
    FSkipDepth = 0;
    while (!FStack.empty())
        PopGroup();
    Flush();
    Release();
    int mode = FPageMode;
    if (mode < 0)
        mode = FTitlePage
                   ? (FSeenFirst && !FSeenHeader ? WPFormat::PageModeFirstOnly : WPFormat::PageModeAfterFirst)
                   : (FSeenHeader || FSeenFirst ? WPFormat::PageModeEveryPage : WPFormat::PageModeNone);
    const auto deff = FFonts.constFind(FDefFont);
    FSink.Finish(FPage, mode, deff != FFonts.cend() ? deff->Name : QString());
}

void TParser::PushGroup()
{
    Flush();
    FGroupStart = true;
    FStar = false;
    if (static_cast<int>(FStack.size()) >= RtfReader::MaxDepth) {
        FSkipDepth = 1; // too deep: the whole group is skipped
        FStack.push_back(FCur);
        FCur.Dest = TDest::Skip;
        FCur.CollectOwner = FCur.TargetOwner = false;
        FCur.Owner = TOwner::None;
        return;
    }
    FStack.push_back(FCur);
    FCur.CollectOwner = false;
    FCur.TargetOwner = false;
    FCur.Owner = TOwner::None;
    if (FCur.Dest == TDest::StyleSheet) {
        FStyleId = 0;
        FCharStyle = false;
        FOtherStyle = false;
    }
    if (!FStarted) {
        FStarted = true;
        FCur.Dest = TDest::Text;
    }
}

void TParser::PopGroup()
{
    if (FStack.empty())
        return;
    Flush();
    TState closing = std::move(FCur);
    FCur = std::move(FStack.back());
    FStack.pop_back();
    FGroupStart = false;
    FStar = false;
    if (closing.CollectOwner)
        EndCollect(closing);
    if (closing.Owner != TOwner::None)
        EndGroup(closing);
    if (closing.TargetOwner) {
        Release();
        FSink.EndTarget(closing.Target);
    }
}

namespace
{

bool IsDestination(Kw kind)
{
    switch (kind) {
    case Kw::FontTable:
    case Kw::ColorTable:
    case Kw::SkipDest:
    case Kw::Header:
    case Kw::Footer:
    case Kw::HeaderFirst:
    case Kw::FooterFirst:
    case Kw::FieldInst:
    case Kw::FieldResult:
    case Kw::BookmarkStart:
    case Kw::BookmarkEnd:
    case Kw::CellName:
    case Kw::CellCommand:
    case Kw::BookmarkStyle:
    case Kw::PageMode:
    case Kw::PrivateHeader:
    case Kw::PrivateFooter:
    case Kw::Field:
    case Kw::StyleSheet:
    case Kw::ListTable:
    case Kw::ListOverrideTable:
    case Kw::LevelText:
    case Kw::Pn:
    case Kw::PnTextBefore:
    case Kw::PnTextAfter:
    case Kw::Pict:
    case Kw::Transparent:
    case Kw::ShapePropName:
    case Kw::ShapePropValue:
    case Kw::ShapeResult:
    case Kw::Shape:
    case Kw::Footnote:
        return true;
    default:
        return false;
    }
}

bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// Blanks between "{" and a destination word do not make the destination text: they are
// passed over when the group begins with "\*" or with a destination word.
void TParser::SkipLeadingBlanks()
{
    const unsigned char* q = FP;
    while (q < FEnd && (*q == ' ' || *q == '\r' || *q == '\n'))
        ++q;
    if (q == FP || q + 1 >= FEnd || *q != '\\')
        return;
    if (q[1] == '*') {
        FP = q;
        return;
    }
    const unsigned char* w = q + 1;
    while (w < FEnd && IsLetter(*w) && w - q <= 32)
        ++w;
    const auto& table = Keywords();
    auto it =
        table.find(std::string_view(reinterpret_cast<const char*>(q + 1), static_cast<size_t>(w - q - 1)));
    if (it != table.end() && IsDestination(it->second.Kind))
        FP = q;
}

// Reads a control word at FP (its first letter); returns false for \binN, whose bytes
// have then been passed over.
bool TParser::ReadWord(std::string_view& word, bool& hasParam, int& param)
{
    const unsigned char* start = FP;
    while (FP < FEnd && ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z')))
        ++FP;
    word = std::string_view(reinterpret_cast<const char*>(start), std::min<size_t>(FP - start, 32));
    bool negative = false;
    hasParam = false;
    long long value = 0;
    if (FP < FEnd && *FP == '-' && FP + 1 < FEnd && *(FP + 1) >= '0' && *(FP + 1) <= '9') {
        negative = true;
        ++FP;
    }
    while (FP < FEnd && *FP >= '0' && *FP <= '9') {
        hasParam = true;
        if (value < 100000000000LL)
            value = value * 10 + (*FP - '0');
        ++FP;
    }
    if (FP < FEnd && *FP == ' ')
        ++FP;
    if (negative)
        value = -value;
    param = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    if (word == "bin") {
        // Binary data: its bytes are passed over whatever they hold.
        long long n = hasParam && value > 0 ? value : 0;
        n = std::min<long long>(n, FEnd - FP);
        if (FSkipDepth == 0 && FCur.Dest == TDest::Picture)
            FPictBytes.append(reinterpret_cast<const char*>(FP), static_cast<qsizetype>(n));
        FP += n;
        return false;
    }
    return true;
}

void TParser::SkipControlWord()
{
    std::string_view word;
    bool hasParam;
    int param;
    ReadWord(word, hasParam, param);
}

void TParser::ControlWord()
{
    std::string_view word;
    bool hasParam;
    int param;
    if (ReadWord(word, hasParam, param))
        Keyword(word, hasParam, param);
}

void TParser::ControlSymbol(unsigned char c)
{
    if (c == '*') {
        if (FGroupStart)
            FStar = true;
        return;
    }
    bool groupStart = FGroupStart;
    FGroupStart = false;
    if (c == '\'') {
        int value = 0;
        int digits = 0;
        while (digits < 2 && FP < FEnd) {
            unsigned char h = *FP;
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (d < 0)
                break;
            value = value * 16 + d;
            ++digits;
            ++FP;
        }
        if (FPendingSkip > 0) {
            --FPendingSkip;
            return;
        }
        if (digits == 2 && CollectsLevelCount()) {
            FCollectText.append(QChar(static_cast<char16_t>(value))); // a count, in no code page
            return;
        }
        if (digits == 2)
            Byte(static_cast<unsigned char>(value));
        return;
    }
    if (FPendingSkip > 0) {
        --FPendingSkip;
        return;
    }
    (void)groupStart;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        Char(c);
        break;
    case '~':
        Char(0x00A0);
        break;
    case '_':
        Char(0x2011);
        break;
    case '\r':
    case '\n':
        Keyword("par", false, 0);
        break;
    case '\t':
        Char('\t');
        break;
    case '-':
        Char(0x00AD); // optional hyphen
        break;
    default:
        break; // \: index entry, \| formula: nothing kept
    }
}

void TParser::Keyword(std::string_view word, bool hasParam, int param)
{
    const auto& table = Keywords();
    auto it = table.find(word);
    const bool star = FStar;
    const bool groupStart = FGroupStart;
    FStar = false;
    FGroupStart = false;
    if (it == table.end()) {
        if (star)
            Destination(Kw::SkipDest); // an unknown destination marked ignorable
        else if (FPendingSkip > 0)
            --FPendingSkip;
        return;
    }
    const Kw kind = it->second.Kind;
    if (IsDestination(kind)) {
        // Destinations count only where a group begins; elsewhere they are ignored.
        if (groupStart || star)
            Destination(kind);
        return;
    }
    if (FPendingSkip > 0) {
        --FPendingSkip;
        return;
    }
    if (FCur.Dest == TDest::Skip)
        return;
    auto toggle = [&] { return !hasParam || param != 0; };
    auto twips = [&] { return std::clamp(param, -31680, 31680 * 4); };
    TRtfCharProps& ch = FCur.Chars;
    TRtfParaProps& pa = FCur.Para;
    switch (kind) {
    case Kw::Ansi:
        FDocCodePage = 1252;
        break;
    case Kw::Mac:
        FDocCodePage = 10000;
        break;
    case Kw::Pc:
        FDocCodePage = 437;
        break;
    case Kw::Pca:
        FDocCodePage = 850;
        break;
    case Kw::AnsiCpg:
        if (hasParam && (param == 1252 || param == 65001 || CodePages::IsKnown(param)))
            FDocCodePage = param;
        break;
    case Kw::Uc:
        FCur.UcSkip = std::clamp(param, 0, 10);
        break;
    case Kw::U: {
        int v = param;
        if (v < 0)
            v += 65536;
        if (v >= 0 && v <= 0xFFFF)
            Char(static_cast<char16_t>(v));
        FPendingSkip = FCur.UcSkip;
        break;
    }
    case Kw::PaperW:
        if (param > 0)
            FPage.PaperWidth = twips();
        break;
    case Kw::PaperH:
        if (param > 0)
            FPage.PaperHeight = twips();
        break;
    case Kw::MargL:
        FPage.MarginLeft = twips();
        break;
    case Kw::MargR:
        FPage.MarginRight = twips();
        break;
    case Kw::MargT:
        FPage.MarginTop = twips();
        break;
    case Kw::MargB:
        FPage.MarginBottom = twips();
        break;
    case Kw::HeaderY:
        FPage.HeaderMargin = twips();
        break;
    case Kw::FooterY:
        FPage.FooterMargin = twips();
        break;
    case Kw::Landscape:
        FPage.Landscape = toggle();
        break;
    case Kw::TitlePg:
        FTitlePage = toggle();
        break;
    case Kw::PaperWSxn:
        if (param > 0)
            FPage.PaperWidth = twips();
        break;
    case Kw::PaperHSxn:
        if (param > 0)
            FPage.PaperHeight = twips();
        break;
    case Kw::LandscapeSxn:
        FPage.Landscape = toggle();
        break;
    case Kw::MargLSxn:
        FPage.MarginLeft = twips();
        break;
    case Kw::MargRSxn:
        FPage.MarginRight = twips();
        break;
    case Kw::MargTSxn:
        FPage.MarginTop = twips();
        break;
    case Kw::MargBSxn:
        FPage.MarginBottom = twips();
        break;
    case Kw::Deff:
        FDefFont = param;
        break;
    case Kw::S:
    case Kw::Cs:
        if (FCur.Dest == TDest::StyleSheet) {
            FStyleId = param;
            FCharStyle = kind == Kw::Cs;
        } else if (FCur.Dest == TDest::Text) {
            Flush();
            ApplyStyle(param, kind == Kw::S);
        }
        break;
    case Kw::OtherStyle:
        if (FCur.Dest == TDest::StyleSheet)
            FOtherStyle = true;
        break;
    case Kw::List:
        if (FCur.Dest == TDest::ListTable) {
            FCur.Owner = TOwner::List;
            FLevels.clear();
            FListId = 0;
        }
        break;
    case Kw::ListLevel:
        if (FCur.Dest == TDest::ListTable) {
            FCur.Owner = TOwner::ListLevel;
            FLevel = TRtfListLevel{};
            FCur.Para = TRtfParaProps{};
            FCur.Chars = TRtfCharProps{};
        }
        break;
    case Kw::ListOverride:
        if (FCur.Dest == TDest::ListOverride) {
            FCur.Owner = TOwner::ListOverride;
            FOverrideList = FOverrideLs = 0;
        }
        break;
    case Kw::ListId:
        if (FCur.Dest == TDest::ListTable)
            FListId = param;
        else if (FCur.Dest == TDest::ListOverride)
            FOverrideList = param;
        break;
    case Kw::LevelNfc:
        if (FCur.Dest == TDest::ListTable)
            FLevel.Nfc = std::clamp(param, 0, 255);
        break;
    case Kw::LevelStartAt:
        if (FCur.Dest == TDest::ListTable)
            FLevel.Start = std::clamp(param, 0, 32767);
        break;
    case Kw::Ls:
        if (FCur.Dest == TDest::ListOverride)
            FOverrideLs = param;
        else if (FCur.Dest == TDest::Text || FCur.Dest == TDest::StyleSheet) {
            Flush();
            pa.List = std::clamp(param, 0, SyntheticList - 1);
        }
        break;
    case Kw::Ilvl:
        if (FCur.Dest == TDest::Text || FCur.Dest == TDest::StyleSheet) {
            Flush();
            pa.ListLevel = std::clamp(param, 0, 8);
        }
        break;
    case Kw::PnLevel:
        if (FCur.Dest == TDest::Pn) {
            FPn.Level = static_cast<char>(it->second.Char);
            if (FPn.Level == 'l')
                FPn.Outline = std::clamp(param, 1, 9);
            if (FPn.Level == 'b')
                FPn.Nfc = 23;
        }
        break;
    case Kw::PnFormat:
        if (FCur.Dest == TDest::Pn && FPn.Level != 'b')
            FPn.Nfc = it->second.Char;
        break;
    case Kw::PnStart:
        if (FCur.Dest == TDest::Pn)
            FPn.Start = std::clamp(param, 0, 32767);
        break;
    case Kw::PnFont:
        if (FCur.Dest == TDest::Pn) {
            auto f = FFonts.constFind(param);
            FPn.Font = f != FFonts.cend() ? f->Name : QString();
        }
        break;
    case Kw::PnIndent:
        if (FCur.Dest == TDest::Pn)
            FPn.Indent = twips();
        break;
    case Kw::PictWord:
        if (FCur.Dest == TDest::Picture) {
            const char16_t code = it->second.Char;
            if (code != 'w' && code < std::size(PictKinds))
                FPictType = QString::fromLatin1(PictKinds[code].Type);
            else if (word == "picwgoal")
                FPictValues[0] = std::clamp(param, 0, 31680 * 4);
            else if (word == "pichgoal")
                FPictValues[1] = std::clamp(param, 0, 31680 * 4);
            else if (word == "picscalex")
                FPictValues[2] = std::clamp(param, 1, 10000);
            else if (word == "picscaley")
                FPictValues[3] = std::clamp(param, 1, 10000);
            FPictWords += QLatin1Char('\\') + QLatin1String(word.data(), static_cast<qsizetype>(word.size()));
            if (hasParam)
                FPictWords += QString::number(param);
        }
        break;
    case Kw::ChFtn:
        if (FCur.Dest == TDest::Text) {
            if (!FBytes.empty())
                FlushBytes();
            FChftnStart = static_cast<int>(FText.size());
            FText += QString::number(FFootnotes + 1);
            FChftnEnd = static_cast<int>(FText.size());
        }
        break;
    case Kw::Up:
    case Kw::Dn: {
        Flush();
        const int raise = hasParam ? std::clamp(param, 0, 3276) : 6;
        ch.Raise = kind == Kw::Up ? raise : -raise;
        break;
    }
    case Kw::Caps:
        Flush();
        ch.Caps = toggle() ? 1 : 0;
        break;
    case Kw::SmallCaps:
        Flush();
        ch.Caps = toggle() ? 2 : 0;
        break;
    case Kw::Sl:
        pa.LineSpacing = std::clamp(param, -31680, 31680);
        break;
    case Kw::SlMult:
        pa.LineMultiple = toggle();
        break;
    case Kw::TabKind:
        FTabKind = it->second.Char;
        break;
    case Kw::TabLeader:
        FTabLeader = it->second.Char;
        break;
    case Kw::Tx:
    case Kw::Tb:
        pa.Tabs.append(TRtfTab{std::clamp(param, 0, 31680 * 4), kind == Kw::Tb ? 4 : FTabKind, FTabLeader});
        FTabKind = FTabLeader = 0;
        break;
    case Kw::CellMerge:
        switch (it->second.Char) {
        case 'h':
            FPendingCell.HMerge = 1;
            break;
        case 'H':
            FPendingCell.HMerge = 2;
            break;
        case 'v':
            FPendingCell.VMerge = 1;
            break;
        default:
            FPendingCell.VMerge = 2;
            break;
        }
        break;
    case Kw::F:
        Flush();
        if (FCur.Dest == TDest::FontTable) {
            FFontId = param;
            FFontName.clear();
            FFontCp = 0;
        } else {
            auto f = FFonts.constFind(param);
            if (f != FFonts.cend()) {
                ch.Family = f->Name;
                FCur.CodePage = f->CodePage;
            } else {
                ch.Family.clear();
                FCur.CodePage = 0;
            }
        }
        break;
    case Kw::FCharset:
        if (FCur.Dest == TDest::FontTable && FFontCp == 0)
            FFontCp = CodePageOfCharset(param);
        break;
    case Kw::Cpg:
        if (FCur.Dest == TDest::FontTable && (param == 1252 || param == 65001 || CodePages::IsKnown(param)))
            FFontCp = param;
        break;
    case Kw::Red:
        FRed = std::clamp(param, 0, 255);
        FColorGiven = true;
        break;
    case Kw::Green:
        FGreen = std::clamp(param, 0, 255);
        FColorGiven = true;
        break;
    case Kw::Blue:
        FBlue = std::clamp(param, 0, 255);
        FColorGiven = true;
        break;
    case Kw::Plain: {
        Flush();
        QString field = ch.FieldInst;
        ch = TRtfCharProps{};
        ch.FieldInst = field; // a field result stays one
        FCur.CodePage = 0;
        break;
    }
    case Kw::B:
        Flush();
        ch.Bold = toggle();
        break;
    case Kw::I:
        Flush();
        ch.Italic = toggle();
        break;
    case Kw::Ul:
        Flush();
        ch.Underline = toggle() ? static_cast<int>(it->second.Char) : static_cast<int>(UlNone);
        break;
    case Kw::UlNone:
        Flush();
        ch.Underline = UlNone;
        break;
    case Kw::Strike:
        Flush();
        ch.Strike = toggle();
        break;
    case Kw::Super:
        Flush();
        ch.Vertical = 1;
        break;
    case Kw::Sub:
        Flush();
        ch.Vertical = 2;
        break;
    case Kw::NoSuperSub:
        Flush();
        ch.Vertical = 0;
        ch.Raise = 0;
        break;
    case Kw::Fs:
        Flush();
        ch.HalfPoints = hasParam ? std::clamp(param, 0, 3276) : 0;
        break;
    case Kw::Cf:
        Flush();
        ch.Foreground = Color(param);
        break;
    case Kw::Cb:
        Flush();
        ch.Background = param == 0 ? -1 : Color(param);
        break;
    case Kw::V:
        Flush();
        ch.Hidden = toggle();
        break;
    case Kw::Pard:
        Flush();
        pa = TRtfParaProps{};
        break;
    case Kw::Ql:
        pa.Align = 0;
        break;
    case Kw::Qc:
        pa.Align = 1;
        break;
    case Kw::Qr:
        pa.Align = 2;
        break;
    case Kw::Qj:
        pa.Align = 3;
        break;
    case Kw::Li:
        pa.LeftIndent = twips();
        break;
    case Kw::Ri:
        pa.RightIndent = twips();
        break;
    case Kw::Fi:
        pa.FirstIndent = twips();
        break;
    case Kw::Sb:
        pa.SpaceBefore = std::clamp(param, 0, 31680);
        break;
    case Kw::Sa:
        pa.SpaceAfter = std::clamp(param, 0, 31680);
        break;
    case Kw::PageBB:
        pa.PageBreakBefore = toggle();
        break;
    case Kw::InTbl:
        Flush();
        pa.InTable = true;
        break;
    case Kw::Itap:
        Flush();
        pa.InTable = param > 0;
        break;
    case Kw::Par:
    case Kw::Sect:
        if (FCur.Dest == TDest::Collect && FCur.Collect == TCollect::Footnote)
            FCollectText += QLatin1Char('\n');
        if (FCur.Dest != TDest::Text)
            break;
        if (pa.InTable)
            Char(0x2028); // a table cell holds one paragraph: its breaks become line breaks
        else {
            Flush();
            Release();
            FSink.ParagraphEnd(FCur.Target, Para(), ch);
        }
        break;
    case Kw::Cell:
        if (FCur.Dest != TDest::Text)
            break;
        Flush();
        Release();
        FSink.CellEnd(FCur.Target, Para(), ch);
        break;
    case Kw::Row:
        if (FCur.Dest != TDest::Text)
            break;
        Flush();
        Release();
        FSink.RowEnd(FCur.Target, FRow);
        break;
    case Kw::NestCell:
        Char('\t');
        break;
    case Kw::NestRow:
        Char(0x2028);
        break;
    case Kw::Page:
        Char(0x000C);
        break;
    case Kw::Line:
        Char(0x2028);
        break;
    case Kw::Tab:
        Char('\t');
        break;
    case Kw::Char:
        Char(it->second.Char);
        break;
    case Kw::TRowD:
        FRow = TRtfRowProps{};
        FPendingCell = TRtfCellDef{};
        break;
    case Kw::CellX:
        FPendingCell.Right = std::clamp(param, 0, 1 << 24);
        FRow.Cells.append(FPendingCell);
        FPendingCell = TRtfCellDef{};
        break;
    case Kw::Border:
        FRow.Border = true;
        break;
    default:
        break;
    }
}

void TParser::Destination(Kw kind)
{
    Flush();
    if (FCur.Dest == TDest::Skip) {
        SkipGroup();
        return;
    }
    switch (kind) {
    case Kw::FontTable:
        FCur.Dest = TDest::FontTable;
        FFontId = -1;
        FFontName.clear();
        FFontCp = 0;
        break;
    case Kw::ColorTable:
        FCur.Dest = TDest::ColorTable;
        break;
    case Kw::StyleSheet:
        if (FCur.Dest != TDest::Text) {
            SkipGroup();
            break;
        }
        FCur.Dest = TDest::StyleSheet;
        FCur.Chars = TRtfCharProps{};
        FCur.Para = TRtfParaProps{};
        break;
    case Kw::ListTable:
    case Kw::ListOverrideTable:
        if (FCur.Dest != TDest::Text) {
            SkipGroup();
            break;
        }
        FCur.Dest = kind == Kw::ListTable ? TDest::ListTable : TDest::ListOverride;
        FCur.Chars = TRtfCharProps{};
        FCur.Para = TRtfParaProps{};
        break;
    case Kw::LevelText:
        if (FCur.Dest != TDest::ListTable) {
            SkipGroup();
            break;
        }
        FCur.Dest = TDest::Text; // only to start the collection
        StartCollect(TCollect::LevelText);
        break;
    case Kw::Pn:
        if (FCur.Dest != TDest::Text) {
            SkipGroup();
            break;
        }
        FCur.Dest = TDest::Pn;
        FCur.Owner = TOwner::Pn;
        FPn = TPn{};
        break;
    case Kw::PnTextBefore:
    case Kw::PnTextAfter:
        if (FCur.Dest != TDest::Pn) {
            SkipGroup();
            break;
        }
        FCur.Dest = TDest::Text;
        StartCollect(kind == Kw::PnTextBefore ? TCollect::PnBefore : TCollect::PnAfter);
        break;
    case Kw::Pict:
        if (FCur.Dest != TDest::Text) {
            SkipGroup();
            break;
        }
        FCur.Dest = TDest::Picture;
        FCur.Owner = TOwner::Picture;
        FPictBytes.clear();
        FPictWords.clear();
        FPictType.clear();
        FPictValues[0] = FPictValues[1] = 0;
        FPictValues[2] = FPictValues[3] = 100;
        FNibble = -1;
        break;
    case Kw::Transparent:
        if (FCur.Dest != TDest::Text)
            SkipGroup();
        break;
    case Kw::Shape:
        if (FCur.Dest != TDest::Text) {
            SkipGroup();
            break;
        }
        FCur.Owner = TOwner::Shape;
        FCur.InShape = true;
        FShapeGot = false;
        break;
    case Kw::ShapePropName:
        StartCollect(TCollect::ShapePropName);
        break;
    case Kw::ShapePropValue:
        // Of the shape's properties only its picture is read.
        if (FCur.Dest != TDest::Text || FShapePropName != QLatin1String("pib"))
            SkipGroup();
        break;
    case Kw::ShapeResult:
        // What a reader without shapes shows: read only when the shape itself gave nothing.
        if (FCur.Dest != TDest::Text || FShapeGot)
            SkipGroup();
        break;
    case Kw::Footnote:
        StartCollect(TCollect::Footnote);
        break;
    case Kw::Header:
    case Kw::HeaderFirst:
    case Kw::PrivateHeader:
        if (kind == Kw::HeaderFirst)
            FSeenFirst = true;
        else if (kind == Kw::Header)
            FSeenHeader = true;
        StartTarget(TRtfTarget::Header);
        break;
    case Kw::Footer:
    case Kw::FooterFirst:
    case Kw::PrivateFooter:
        if (kind == Kw::FooterFirst)
            FSeenFirst = true;
        else if (kind == Kw::Footer)
            FSeenHeader = true;
        StartTarget(TRtfTarget::Footer);
        break;
    case Kw::Field:
        if (FCur.Dest != TDest::Text)
            break;
        FCur.FieldIndex = static_cast<int>(FFieldInsts.size());
        FCur.Owner = TOwner::Field;
        FFieldInsts.emplace_back();
        FFieldResult.push_back(false);
        break;
    case Kw::FieldInst:
        StartCollect(TCollect::FieldInst);
        break;
    case Kw::FieldResult:
        if (FCur.Dest == TDest::Text && FCur.FieldIndex >= 0) {
            FCur.Chars.FieldInst = FFieldInsts[FCur.FieldIndex];
            FFieldResult[FCur.FieldIndex] = true;
        }
        break;
    case Kw::BookmarkStart:
        StartCollect(TCollect::BookmarkStart);
        break;
    case Kw::BookmarkEnd:
        StartCollect(TCollect::BookmarkEnd);
        break;
    case Kw::CellName:
        StartCollect(TCollect::CellName);
        break;
    case Kw::CellCommand:
        StartCollect(TCollect::CellCommand);
        break;
    case Kw::PageMode:
        StartCollect(TCollect::PageMode);
        break;
    case Kw::BookmarkStyle:
        // The style belongs to the run around this group.
        if (FCur.Dest == TDest::Text && !FStack.empty())
            FStack.back().Chars.BookmarkStyle = true;
        SkipGroup();
        break;
    default:
        SkipGroup();
        break;
    }
}

void TParser::StartTarget(TRtfTarget target)
{
    if (FCur.Dest != TDest::Text || FCur.Target != TRtfTarget::Body) {
        SkipGroup();
        return;
    }
    FCur.Target = target;
    FCur.TargetOwner = true;
    FCur.Para = TRtfParaProps{};
    FCur.FieldIndex = -1;
    FCur.Chars.FieldInst.clear();
    Release();
    FSink.BeginTarget(target);
}

void TParser::StartCollect(TCollect kind)
{
    if (FCur.Dest != TDest::Text || FCur.Collect != TCollect::None) {
        SkipGroup();
        return;
    }
    FCur.Dest = TDest::Collect;
    FCur.Collect = kind;
    FCur.CollectOwner = true;
    FCollectText.clear();
}

void TParser::EndCollect(const TState& owner)
{
    QString text = std::move(FCollectText);
    FCollectText.clear();
    switch (owner.Collect) {
    case TCollect::FieldInst:
        if (owner.FieldIndex >= 0)
            FFieldInsts[owner.FieldIndex] = text.trimmed();
        break;
    case TCollect::BookmarkStart:
        if (!text.trimmed().isEmpty()) {
            Release();
            FSink.BookmarkStart(FCur.Target, text.trimmed());
        }
        break;
    case TCollect::BookmarkEnd:
        if (!text.trimmed().isEmpty()) {
            Release();
            FSink.BookmarkEnd(FCur.Target, text.trimmed());
        }
        break;
    case TCollect::CellName:
        FCur.Para.CellName = text;
        break;
    case TCollect::CellCommand:
        FCur.Para.CellCommand = text;
        break;
    case TCollect::LevelText: {
        // The first character counts those that follow; a ";" ends the text.
        if (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        if (!text.isEmpty()) {
            const int length = text.at(0).unicode();
            text = text.mid(1, length);
        }
        FLevel.Text = text;
        break;
    }
    case TCollect::PnBefore:
        FPn.Before = text;
        break;
    case TCollect::PnAfter:
        FPn.After = text;
        break;
    case TCollect::ShapePropName:
        FShapePropName = text.trimmed();
        break;
    case TCollect::Footnote:
        EndFootnote(text);
        break;
    case TCollect::PageMode: {
        bool ok = false;
        int mode = text.trimmed().toInt(&ok);
        if (ok && mode >= 0 && mode <= 3)
            FPageMode = mode;
        break;
    }
    case TCollect::None:
        break;
    }
}

void TParser::Byte(unsigned char b)
{
    int cp = CodePage();
    if (!FBytes.empty() && cp != FBytesCp)
        FlushBytes();
    if (cp == 1252 || !CodePages::IsMultiByte(cp)) {
        const CodePages::TByteTable* table = cp == 1252 ? nullptr : CodePages::ByteTable(cp);
        Char(table ? table->Map[b] : Cp1252(b));
        return;
    }
    FBytesCp = cp;
    FBytes.push_back(static_cast<char>(b));
}

void TParser::FlushBytes()
{
    if (FBytes.empty())
        return;
    std::string bytes;
    bytes.swap(FBytes);
    DecodeMultiByte(bytes, FBytesCp);
}

void TParser::DecodeMultiByte(const std::string& bytes, int cp)
{
    if (cp == 65001) {
        for (QChar c : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())))
            Char(c.unicode());
        return;
    }
    auto found = FDecoders.find(cp);
    if (found == FDecoders.end())
        found = FDecoders.emplace(cp, std::make_unique<CodePages::TDecoder>(cp)).first;
    CodePages::TDecoder& decoder = *found->second;
    if (!decoder.Valid()) {
        for (unsigned char b : bytes)
            Char(Cp1252(b));
        return;
    }
    std::u16string text;
    decoder.Decode(bytes, text);
    for (char16_t c : text)
        Char(c);
}

void TParser::Char(char16_t c)
{
    if (!FBytes.empty())
        FlushBytes();
    if (FCur.Dest == TDest::Picture) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0)
            return;
        if (FNibble < 0)
            FNibble = d;
        else {
            FPictBytes.append(static_cast<char>(FNibble * 16 + d));
            FNibble = -1;
        }
        return;
    }
    if ((c < 9 && FCur.Dest == TDest::Collect && FCur.Collect == TCollect::LevelText) ||
        CollectsLevelCount()) {
        FCollectText.append(QChar(c)); // the places of the level numbers, or the count before them
        return;
    }
    // Characters that would break the document's structure are not taken as text.
    switch (c) {
    case 0:
    case '\r':
    case '\n':
        return;
    case 0x2029:
        c = 0x2028;
        break;
    case 0xFDD0:
    case 0xFDD1:
    case 0xFFFC:
    case 0xFFFE:
    case 0xFFFF:
        c = Replacement;
        break;
    default:
        break;
    }
    switch (FCur.Dest) {
    case TDest::Text:
        FText.append(QChar(c));
        // A long run goes on in pieces, so that what reads them never holds more than a piece
        // of it at a time (a footnote's number mark stays in one piece, a surrogate pair too).
        if (FText.size() >= RunPiece && FChftnStart < 0 && !QChar(c).isHighSurrogate())
            Flush();
        break;
    case TDest::FontTable:
        FFontName.append(QChar(c));
        break;
    case TDest::Collect:
        FCollectText.append(QChar(c));
        break;
    default:
        break;
    }
}

void TParser::Flush()
{
    if (!FBytes.empty())
        FlushBytes();
    if (FText.isEmpty())
        return;
    Release();
    if (FCur.InShape)
        FShapeGot = true;
    FHeld.Target = FCur.Target;
    FHeld.Text = std::move(FText);
    FHeld.Chars = FCur.Chars;
    FHeld.Para = Para();
    FHeld.MarkStart = FChftnStart;
    FHeld.MarkEnd = FChftnEnd;
    FHasHeld = true;
    FText.clear();
    FChftnStart = FChftnEnd = -1;
}

void TParser::Release()
{
    if (!FHasHeld)
        return;
    FHasHeld = false;
    FSink.Text(FHeld.Target, FHeld.Text, FHeld.Chars, FHeld.Para);
}

// The paragraph properties with the numbering of its list level resolved.
const TRtfParaProps& TParser::Para()
{
    TRtfParaProps& pa = FCur.Para;
    if (pa.List > 0 && pa.List < SyntheticList) {
        TRtfListLevel level;
        level.Text = QString(QChar(0x2022));
        const auto over = FOverrides.constFind(pa.List);
        const auto def = FListDefs.constFind(over != FOverrides.cend() ? *over : -1);
        if (def != FListDefs.cend() && pa.ListLevel < def->size())
            level = def->at(pa.ListLevel);
        pa.ListDef = level;
    } else if (pa.List == 0)
        pa.ListDef = TRtfListLevel{};
    return pa;
}

// A run of its own (a picture, a field's symbol, a footnote mark).
void TParser::EmitRun(const QString& text, const TRtfCharProps& chars)
{
    Flush();
    const TRtfCharProps saved = FCur.Chars;
    FCur.Chars = chars;
    FText = text;
    Flush();
    FCur.Chars = saved;
}

// The footnote's mark is the \chftn number that ended the run before it, else the run's last
// character; without a run before it the footnote gets its number as the mark.
void TParser::EndFootnote(QString text)
{
    while (!text.isEmpty() && text.at(0).isSpace())
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QChar(0x2029), QChar(0x2028));
    ++FFootnotes;
    Flush();
    TRtfCharProps mark;
    QString markText;
    bool numbered = true;
    if (FHasHeld && FHeld.Target == FCur.Target) {
        const int size = static_cast<int>(FHeld.Text.size());
        int start = size - 1;
        numbered = FHeld.MarkStart >= 0 && FHeld.MarkEnd == size;
        if (numbered)
            start = FHeld.MarkStart;
        else if (start > 0 && FHeld.Text.at(start).isLowSurrogate() &&
                 FHeld.Text.at(start - 1).isHighSurrogate())
            --start;
        mark = FHeld.Chars;
        markText = FHeld.Text.mid(start);
        FHeld.Text.truncate(start);
        if (FHeld.Text.isEmpty())
            FHasHeld = false;
        Release();
    } else {
        mark = FCur.Chars;
        markText = QString::number(FFootnotes);
    }
    // A footnote repeats its own mark (not a number, which \chftn gives) at its start.
    if (!numbered && text.startsWith(markText)) {
        text.remove(0, markText.size());
        while (!text.isEmpty() && text.at(0).isSpace())
            text.remove(0, 1);
    }
    mark.Footnote = text.isEmpty() ? QStringLiteral(" ") : text;
    mark.FootnoteNumber = FFootnotes;
    EmitRun(markText, mark);
}

void TParser::ApplyStyle(int id, bool paragraph)
{
    const auto it = FStyles.constFind(id);
    if (it == FStyles.cend())
        return;
    const TRtfCharProps none;
    const TRtfCharProps& sc = it->Chars;
    TRtfCharProps& ch = FCur.Chars;
    if (!sc.Family.isEmpty())
        ch.Family = sc.Family;
    if (sc.HalfPoints)
        ch.HalfPoints = sc.HalfPoints;
    ch.Bold = ch.Bold || sc.Bold;
    ch.Italic = ch.Italic || sc.Italic;
    if (sc.Underline)
        ch.Underline = sc.Underline;
    ch.Strike = ch.Strike || sc.Strike;
    if (sc.Vertical)
        ch.Vertical = sc.Vertical;
    if (sc.Caps)
        ch.Caps = sc.Caps;
    if (sc.Foreground >= 0)
        ch.Foreground = sc.Foreground;
    if (sc.Background >= 0)
        ch.Background = sc.Background;
    ch.Hidden = ch.Hidden || sc.Hidden;
    (void)none;
    if (!paragraph || it->CharStyle)
        return;
    const TRtfParaProps& sp = it->Para;
    TRtfParaProps& pa = FCur.Para;
    if (sp.Align)
        pa.Align = sp.Align;
    if (sp.LeftIndent)
        pa.LeftIndent = sp.LeftIndent;
    if (sp.RightIndent)
        pa.RightIndent = sp.RightIndent;
    if (sp.FirstIndent)
        pa.FirstIndent = sp.FirstIndent;
    if (sp.SpaceBefore)
        pa.SpaceBefore = sp.SpaceBefore;
    if (sp.SpaceAfter)
        pa.SpaceAfter = sp.SpaceAfter;
    if (sp.LineSpacing) {
        pa.LineSpacing = sp.LineSpacing;
        pa.LineMultiple = sp.LineMultiple;
    }
    if (!sp.Tabs.isEmpty())
        pa.Tabs = sp.Tabs;
    pa.PageBreakBefore = pa.PageBreakBefore || sp.PageBreakBefore;
    if (sp.List) {
        pa.List = sp.List;
        pa.ListLevel = sp.ListLevel;
    }
}

void TParser::EndGroup(const TState& closing)
{
    switch (closing.Owner) {
    case TOwner::List:
        if (FListId != 0)
            FListDefs.insert(FListId, FLevels);
        break;
    case TOwner::ListLevel:
        FLevel.Font = closing.Chars.Family;
        FLevel.LeftIndent = closing.Para.LeftIndent;
        FLevel.FirstIndent = closing.Para.FirstIndent;
        if (FLevels.size() < 9)
            FLevels.append(FLevel);
        break;
    case TOwner::ListOverride:
        if (FOverrideLs > 0)
            FOverrides.insert(FOverrideLs, FOverrideList);
        break;
    case TOwner::Picture: {
        if (FCur.Dest != TDest::Text)
            break;
        auto picture = std::make_shared<TRtfPicture>();
        picture->Type = FPictType;
        picture->Words = FPictWords;
        picture->Bytes = FPictBytes;
        picture->GoalWidth = FPictValues[0];
        picture->GoalHeight = FPictValues[1];
        picture->ScaleX = FPictValues[2];
        picture->ScaleY = FPictValues[3];
        FPictBytes.clear();
        TRtfCharProps chars = FCur.Chars;
        chars.Picture = std::move(picture);
        EmitRun(QString(QChar(0xFFFC)), chars);
        break;
    }
    case TOwner::Pn: {
        if (FCur.Dest != TDest::Text || FPn.Level == 0 || FPn.Level == 'c')
            break;
        if (FCur.Para.List > 0 && FCur.Para.List < SyntheticList)
            break; // the paragraph's list (\ls) is the one it belongs to
        TRtfListLevel level;
        const int depth = FPn.Level == 'l' ? FPn.Outline - 1 : 0;
        level.Nfc = FPn.Level == 'b' ? 23 : FPn.Nfc;
        level.Start = FPn.Start;
        level.Font = FPn.Font;
        level.LeftIndent = FPn.Indent;
        level.Text = FPn.Level == 'b' ? FPn.Before : FPn.Before + QChar(depth) + FPn.After;
        if (level.Text.isEmpty())
            level.Text = QString(QChar(0x2022));
        const QString key = QString::number(level.Nfc) + QLatin1Char('|') + QString::number(level.Start) +
                            QLatin1Char('|') + level.Font + QLatin1Char('|') + level.Text + QLatin1Char('|') +
                            QString::number(depth);
        auto found = FPnLists.constFind(key);
        if (found == FPnLists.cend())
            found = FPnLists.insert(key, SyntheticList + static_cast<int>(FPnLists.size()));
        FCur.Para.List = *found;
        FCur.Para.ListLevel = depth;
        FCur.Para.ListDef = level;
        break;
    }
    case TOwner::Field: {
        const int index = closing.FieldIndex;
        if (index < 0 || FFieldResult[static_cast<size_t>(index)] || FCur.Dest != TDest::Text)
            break;
        // A symbol field without its result shows its character.
        const QString inst = FFieldInsts[static_cast<size_t>(index)];
        const QStringList parts = inst.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts[0].compare(QLatin1String("SYMBOL"), Qt::CaseInsensitive) != 0)
            break;
        bool ok = false;
        const int code = parts[1].startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? parts[1].mid(2).toInt(&ok, 16)
                             : parts[1].toInt(&ok);
        if (!ok || code <= 0x20 || code > 0xFFFD || (code >= 0xD800 && code < 0xE000))
            break;
        TRtfCharProps chars = FCur.Chars;
        const int f = inst.indexOf(QLatin1String("\\f"));
        if (f >= 0) {
            const int q1 = inst.indexOf(QLatin1Char('"'), f);
            const int q2 = q1 >= 0 ? inst.indexOf(QLatin1Char('"'), q1 + 1) : -1;
            if (q2 > q1 + 1)
                chars.Family = inst.mid(q1 + 1, q2 - q1 - 1);
        }
        QString symbol(QChar(static_cast<char16_t>(code)));
        if (code == 0xFFFC || code == 0xFDD0 || code == 0xFDD1 || code == 0xFFFE || code == 0x2029)
            symbol = QString(QChar(Replacement));
        EmitRun(symbol, chars);
        break;
    }
    case TOwner::Shape:
    case TOwner::None:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Plain text: the same block structure the document builder makes.

class TPlainSink : public TRtfSink
{
public:
    QString Out;

    void Text(TRtfTarget target, const QString& text, const TRtfCharProps&,
              const TRtfParaProps& para) override
    {
        if (target != TRtfTarget::Body)
            return;
        if (para.InTable) {
            FCell += text;
            FTableOpen = true;
            return;
        }
        CloseTable();
        if (FNeedNew) {
            Out += QLatin1Char('\n');
            FNeedNew = false;
        }
        Out += text;
    }
    void ParagraphEnd(TRtfTarget target, const TRtfParaProps&, const TRtfCharProps&) override
    {
        if (target != TRtfTarget::Body)
            return;
        CloseTable();
        if (FNeedNew)
            Out += QLatin1Char('\n');
        FNeedNew = true;
    }
    void CellEnd(TRtfTarget target, const TRtfParaProps&, const TRtfCharProps&) override
    {
        if (target != TRtfTarget::Body)
            return;
        FTableOpen = true;
        FRow.push_back(std::move(FCell));
        FCell.clear();
    }
    void RowEnd(TRtfTarget target, const TRtfRowProps& row) override
    {
        if (target != TRtfTarget::Body)
            return;
        FTableOpen = true;
        EndRow(row);
    }
    void BookmarkStart(TRtfTarget, const QString&) override {}
    void BookmarkEnd(TRtfTarget, const QString&) override {}
    void BeginTarget(TRtfTarget) override {}
    void EndTarget(TRtfTarget) override {}
    void Finish(const WPFormat::TPageSettings&, int, const QString&) override { CloseTable(); }

private:
    bool FNeedNew = false;
    bool FTableOpen = false;
    QString FCell;
    std::vector<QString> FRow;
    std::vector<std::vector<QString>> FRows;
    std::vector<RtfTableLayout::TRowShape> FShapes;

    void EndRow(const TRtfRowProps& row)
    {
        if (!FCell.isEmpty()) {
            FRow.push_back(std::move(FCell));
            FCell.clear();
        }
        if (FRow.empty())
            FRow.emplace_back();
        FShapes.push_back({static_cast<int>(FRow.size()), row.Cells});
        FRows.push_back(std::move(FRow));
        FRow.clear();
    }
    void CloseTable()
    {
        if (!FTableOpen)
            return;
        FTableOpen = false;
        if (!FCell.isEmpty() || !FRow.empty())
            EndRow(TRtfRowProps{});
        for (const RtfTableLayout::TTable& table : RtfTableLayout::Layout(FShapes)) {
            for (const RtfTableLayout::TPlaced& cell : table.Cells) {
                Out += QLatin1Char('\n');
                Out += FRows[static_cast<size_t>(cell.SourceRow)][static_cast<size_t>(cell.SourceCell)];
            }
            Out += QLatin1Char('\n');
        }
        FRows.clear();
        FShapes.clear();
        FNeedNew = false;
    }
};

} // namespace

namespace RtfReader
{

void Parse(const char* data, size_t size, TRtfSink& sink)
{
    TParser parser(data, size, sink);
    parser.Step(size);
}

} // namespace RtfReader

struct TRtfParse::TImpl {
    TImpl(const char* data, size_t size, TRtfSink& sink) : Parser(data, size, sink) {}
    TParser Parser;
};

TRtfParse::TRtfParse(const char* data, size_t size, TRtfSink& sink)
    : FImpl(std::make_unique<TImpl>(data, size, sink)), FSize(size)
{
}

TRtfParse::~TRtfParse() = default;

bool TRtfParse::Step(size_t bytes)
{
    return FImpl->Parser.Step(bytes);
}

size_t TRtfParse::Position() const
{
    return FImpl->Parser.Position();
}

namespace RtfReader
{

QString PlainText(const std::string& bytes)
{
    TPlainSink sink;
    Parse(bytes, sink);
    return sink.Out;
}

bool LooksLikeRtf(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.compare(i, 5, "{\\rtf") == 0;
}

} // namespace RtfReader
