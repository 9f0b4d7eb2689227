#pragma once
// The control words the RTF reader understands: what each one is (a destination, a character,
// paragraph or document property, a fixed character) and the small value some of them carry.
// Words not in the table are ignored by the reader, or skipped as destinations after "\*".

#include <string_view>

namespace RtfKeywords
{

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
inline constexpr TPictKind PictKinds[] = {{"pngblip", "png"},   {"jpegblip", "jpeg"}, {"emfblip", "emf"},
                                          {"wmetafile", "wmf"}, {"dibitmap", "dib"},  {"wbitmap", "bmp"},
                                          {"macpict", "pict"},  {"pmmetafile", "pmm"}};

struct TKwInfo {
    Kw Kind;
    char16_t Char = 0;
};

// The entry of a control word (its letters without the backslash or parameter); null for a word
// the reader does not know. The table is built on first use; any thread may call.
const TKwInfo* Find(std::string_view word);

// True for the words that start a destination: they count only at the start of a group.
bool IsDestination(Kw kind);

} // namespace RtfKeywords
