#pragma once
// The RTF parser behind RtfReader::Parse and TRtfParse: one forward pass over the bytes that keeps
// the group stack, the font, colour, style and list tables, and hands text runs and block ends to
// a sink (RtfReader.h states the contract). Internal to the reader; use RtfReader.h.

#include "RtfCodePages.h"
#include "RtfKeywords.h"
#include "RtfReader.h"

#include <QHash>

#include <string>
#include <string_view>
#include <vector>

namespace RtfParser
{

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

// Lists made of \pn numbering count from here.
constexpr int SyntheticList = 1 << 24;
// Characters of text handed on at most at a time.
constexpr qsizetype RunPiece = 1 << 16;

struct TFont {
    QString Name;
    int CodePage = 0;
};

class TParser
{
public:
    TParser(const char* data, size_t size, TRtfSink& sink)
        : FBegin(reinterpret_cast<const unsigned char*>(data)), FP(FBegin),
          FEnd(reinterpret_cast<const unsigned char*>(data) + size), FSink(sink),
          FSkipBodyText(!sink.TakesBodyText())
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
    const bool FSkipBodyText; // the sink does nothing with the body's text: it is not collected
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
    RtfCodePages::TMultiByteDecoder FDecoder;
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
    // Of every field: where its result began in FShown (-1: no result yet).
    std::vector<long long> FFieldResultAt;
    // The characters other than blanks handed on while a field is open, and the fields open.
    long long FShown = 0;
    int FOpenFields = 0;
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
    void Destination(RtfKeywords::Kw kind);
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
    // After a character of the body's text: takes the ordinary characters that follow it, up to
    // `stop`, at once (what Char would do with each).
    void TakeTextRun(const unsigned char* stop);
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
    void EndField(const TState& closing);
    void EmitRun(const QString& text, const TRtfCharProps& chars);
    void ApplyStyle(int id, bool paragraph);
    void SkipLeadingBlanks();
    int Color(int index) const
    {
        return index >= 0 && index < static_cast<int>(FColors.size()) ? FColors[index] : -1;
    }
};

} // namespace RtfParser
