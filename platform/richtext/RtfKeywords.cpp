/*
 * Builds, on first use, one hash table from each control word's letters to its kind and small
 * value, and answers lookups from it and whether a kind opens a destination. The table is filled
 * in two passes. Words to be ignored as destinations go in first as SkipDest. Then add overwrites
 * entries with their own kinds, so a word in both passes (stylesheet, pict, shp, footnote,
 * leveltext and others) keeps the later kind. Find hands out pointers into the static table, and
 * IsDestination decides which kinds the reader treats as group openers.
 */
#include "RtfKeywords.h"

#include "RtfReader.h"
#include "WPFormat.h"

#include <iterator>
#include <unordered_map>

namespace RtfKeywords
{

namespace
{

const std::unordered_map<std::string_view, TKwInfo>& Table()
{
    // A function-local static is initialised once even with concurrent callers, which is what lets
    // Find be called from any thread; the keys given as string literals stay valid for the whole
    // program.
    static const std::unordered_map<std::string_view, TKwInfo> table = [] {
        std::unordered_map<std::string_view, TKwInfo> t;
        // The table is empty at this point, so every word of this list starts as SkipDest; any of
        // them not given its own kind below stays a destination whose whole group is ignored.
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
        // operator[] followed by assignment replaces an entry, so this pass must run after the
        // SkipDest pass for the specific kinds to win; Char defaults to 0 for words that carry no
        // value.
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
        // The letter in Char tells the parser which \pn level word was seen: 'b' forces the bullet
        // format, 'l' reads the outline level from the parameter, and 'c' makes the group add no
        // list when it closes.
        add("pnlvlblt", Kw::PnLevel, 'b');
        add("pnlvlbody", Kw::PnLevel, 'n');
        add("pnlvlcont", Kw::PnLevel, 'c');
        add("pnlvl", Kw::PnLevel, 'l');
        // Char becomes the \pn group's Nfc, the same field \levelnfc fills in the list table: the
        // decimal, cardinal and ordinal words all give 0, and the roman and letter words give 1 to
        // 4.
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
        // A picture kind's Char is its index in PictKinds (0 to 7). That stays below 'w' (119), so
        // the parser can tell a kind from a size word by the value alone.
        for (size_t k = 0; k < std::size(PictKinds); ++k)
            add(PictKinds[k].Word, Kw::PictWord, static_cast<char16_t>(k));
        // All size words share 'w'. The parser keeps four of them by name as numbers and appends
        // every one, with its parameter, to the picture's word text.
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
        // The kind and leader apply only to the next \tx; the parser resets both to 0 after each
        // tab stop and gives \tb kind 4.
        add("tqr", Kw::TabKind, 2);
        add("tqc", Kw::TabKind, 1);
        add("tqdec", Kw::TabKind, 3);
        add("tldot", Kw::TabLeader, 1);
        add("tlhyph", Kw::TabLeader, 2);
        add("tlul", Kw::TabLeader, 3);
        add("tlth", Kw::TabLeader, 4);
        add("tleq", Kw::TabLeader, 5);
        add("tlmdot", Kw::TabLeader, 6);
        // Lower case marks the first cell of a merge (value 1) and upper case a cell merged into
        // it (value 2); h and H set the horizontal flag, v and V the vertical one.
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
        // These words are spelled by WPFormat constants. IsDestination counts all six as
        // destinations, so they take effect only at a group start or after \*.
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
        // The many underline styles fold into fewer kinds: every dash variant becomes UlDash,
        // every wave UlWave and every thick one UlThick. The kind travels in Char.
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
        // \chcbpat and \highlight are read exactly as \cb, as a colour table index for the
        // background.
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
        // Each fixed character carries the UTF-16 code unit the parser emits in its place; for
        // example \emdash gives U+2014.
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
        // Any border word, for a cell or a row and on any side, only marks the row as bordered;
        // which edge it named is not kept.
        for (const char* s : {"clbrdrt", "clbrdrb", "clbrdrl", "clbrdrr", "trbrdrt", "trbrdrb", "trbrdrl",
                              "trbrdrr", "trbrdrh", "trbrdrv"})
            add(s, Kw::Border);
        return t;
    }();
    return table;
}

} // namespace

// The returned pointer stays valid for the life of the program, because nothing changes the table
// after it is built.
const TKwInfo* Find(std::string_view word)
{
    const auto& table = Table();
    const auto it = table.find(word);
    return it != table.end() ? &it->second : nullptr;
}

// The parser opens a destination for these kinds only when the word is the first in its group or
// follows \*; anywhere else the word is ignored. Transparent and Shape are listed too, so their
// groups change how text is read only where they begin.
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

} // namespace RtfKeywords
