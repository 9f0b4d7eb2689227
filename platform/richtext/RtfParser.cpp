/*
 * Reads RTF bytes incrementally and turns them into calls on a sink: text runs with their
 * character and paragraph properties, paragraph, cell and row ends, bookmarks, and header and
 * footer targets. Step walks the buffer from FP to FEnd, sending braces to PushGroup and PopGroup,
 * control words through ReadWord to Keyword or Destination, and text bytes through Byte and Char.
 * Each group's state lives in FCur; it is saved on FStack at '{' and restored at '}', where
 * whatever the closing group owned (a collection, list, picture, field or target) is finished.
 * Flush parks the text of FText in FHeld and Release hands it on, so one run is held back for a
 * following footnote to take its mark from.
 */
#include "RtfParser.h"

#include "AsciiText.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace RtfParser
{

using RtfCodePages::CodePageOfCharset;
using RtfCodePages::Cp1252;
using RtfCodePages::Replacement;
using RtfKeywords::Kw;
using RtfKeywords::PictKinds;
using RtfKeywords::TKwInfo;

// Handles at most about `bytes` input bytes per call and returns true once the input is used up
// and Finish has run; after that every call returns true at once. A control word or \bin data that
// starts before the budget ends is read to its end, so one call can go a little past the budget.
// Example: bytes 4096 with 10000 bytes left sets stop at FP + 4096, and the call returns false.
bool TParser::Step(size_t bytes)
{
    if (FFinished)
        return true;
    const unsigned char* stop = static_cast<size_t>(FEnd - FP) > bytes ? FP + bytes : FEnd;
    while (FP < stop) {
        unsigned char c = *FP++;
        // FSkipDepth counts the braces open inside a skipped group. Only the brace that brings it
        // back to 0 pops, and that pop matches the single push made when the skipped group opened.
        if (FSkipDepth > 0) {
            // Inside a skipped group only braces and escapes matter.
            if (c == '{')
                ++FSkipDepth;
            else if (c == '}') {
                if (--FSkipDepth == 0)
                    PopGroup();
            } else if (c == '\\' && FP < FEnd) {
                // A control word is consumed whole so that \binN data, which may hold braces, is
                // jumped over rather than counted.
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
            // FStarted is set by the first '{', so once the stack empties again the outer group is
            // done; a '}' before any '{' is ignored by PopGroup.
            if (FStarted && FStack.empty())
                FP = FEnd; // the outer group is closed: the rest is not part of the file
            break;
        case '\\':
            // A backslash that is the last byte of the input is dropped.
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
            // Any other byte ends the group-start window, so a destination word later in this
            // group is ignored.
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
                    // Only an entry that named a font number is kept, and the first definition of
                    // a number wins; FFontCp stays 0 when neither \fcharset nor \cpg was given.
                    if (FFontId >= 0 && !FFonts.contains(FFontId))
                        FFonts.insert(FFontId, TFont{FFontName.trimmed(), FFontCp});
                    FFontName.clear();
                    FFontId = -1;
                    FFontCp = 0;
                } else {
                    // Components pack as 0xRRGGBB: \red255\green128\blue0; gives 16744448. An
                    // entry with no component words, such as a lone ';', gives -1.
                    FColors.push_back(FColorGiven ? (FRed << 16) | (FGreen << 8) | FBlue : -1);
                    FRed = FGreen = FBlue = 0;
                    FColorGiven = false;
                }
            } else if (c >= 0x80)
                Byte(c);
            else if (c >= 0x20) {
                Char(c);
                // After the first character the rest of a plain ASCII run is copied in bulk,
                // within this call's budget.
                TakeTextRun(stop);
            }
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
    // A page mode given in its own destination (0 to 3) wins. Otherwise it follows \titlepg and
    // which header or footer words were seen: with \titlepg, only a first-page header or footer
    // gives FirstOnly and anything else AfterFirst. Without it, any header or footer gives
    // EveryPage, and none gives None.
    int mode = FPageMode;
    if (mode < 0)
        mode = FTitlePage
                   ? (FSeenFirst && !FSeenHeader ? WPFormat::PageModeFirstOnly : WPFormat::PageModeAfterFirst)
                   : (FSeenHeader || FSeenFirst ? WPFormat::PageModeEveryPage : WPFormat::PageModeNone);
    // The default font's name comes from \deff looked up in the font table; it is empty if that
    // number was never defined.
    const auto deff = FFonts.constFind(FDefFont);
    FSink.Finish(FPage, mode, deff != FFonts.cend() ? deff->Name : QString());
}

void TParser::PushGroup()
{
    // Text read so far is flushed first so it keeps the properties of the group it was read in.
    Flush();
    FGroupStart = true;
    FStar = false;
    // Past MaxDepth the group's content is skipped byte by byte, but FCur is still pushed so that
    // its closing brace has a state to pop.
    if (static_cast<int>(FStack.size()) >= RtfReader::MaxDepth) {
        FSkipDepth = 1; // too deep: the whole group is skipped
        FStack.push_back(FCur);
        FCur.Dest = TDest::Skip;
        FCur.CollectOwner = FCur.TargetOwner = false;
        FCur.Owner = TOwner::None;
        return;
    }
    FStack.push_back(FCur);
    // A new group owns nothing yet, so closing it finishes only what it starts itself, not what
    // its parent started.
    FCur.CollectOwner = false;
    FCur.TargetOwner = false;
    FCur.Owner = TOwner::None;
    // Each group inside the style sheet is a fresh style entry: number 0, a paragraph style, and
    // not an ignored kind.
    if (FCur.Dest == TDest::StyleSheet) {
        FStyleId = 0;
        FCharStyle = false;
        FOtherStyle = false;
    }
    // The first '{' opens the document itself as body text.
    if (!FStarted) {
        FStarted = true;
        FCur.Dest = TDest::Text;
    }
}

void TParser::PopGroup()
{
    // An unmatched '}' is ignored.
    if (FStack.empty())
        return;
    Flush();
    TState closing = std::move(FCur);
    // FCur is restored before the owner work below, so collected values and emitted runs (cell
    // name, picture, field symbol) land in the enclosing group's state.
    FCur = std::move(FStack.back());
    FStack.pop_back();
    FGroupStart = false;
    FStar = false;
    if (closing.CollectOwner)
        EndCollect(closing);
    if (closing.Owner != TOwner::None)
        EndGroup(closing);
    if (closing.TargetOwner) {
        // The held run belongs to the header or footer being closed, so it has to reach the sink
        // before EndTarget.
        Release();
        FSink.EndTarget(closing.Target);
    }
}

// Blanks between "{" and a destination word do not make the destination text: they are
// passed over when the group begins with "\*" or with a destination word.
void TParser::SkipLeadingBlanks()
{
    const unsigned char* q = FP;
    while (q < FEnd && (*q == ' ' || *q == '\r' || *q == '\n'))
        ++q;
    // Nothing changes unless blanks were found and are followed by a backslash and another byte.
    if (q == FP || q + 1 >= FEnd || *q != '\\')
        return;
    if (q[1] == '*') {
        FP = q;
        return;
    }
    const unsigned char* w = q + 1;
    // At most 32 letters are read, the same limit ReadWord keeps; only a known destination word
    // drops the blanks, otherwise they stay as text.
    while (w < FEnd && IsAsciiLetter(*w) && w - q <= 32)
        ++w;
    const TKwInfo* info = RtfKeywords::Find(
        std::string_view(reinterpret_cast<const char*>(q + 1), static_cast<size_t>(w - q - 1)));
    if (info && RtfKeywords::IsDestination(info->Kind))
        FP = q;
}

// Reads a control word at FP (its first letter); returns false for \binN, whose bytes
// have then been passed over.
bool TParser::ReadWord(std::string_view& word, bool& hasParam, int& param)
{
    const unsigned char* start = FP;
    while (FP < FEnd && ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z')))
        ++FP;
    // Only the first 32 letters are used for the lookup, but FP has passed all of them.
    word = std::string_view(reinterpret_cast<const char*>(start), std::min<size_t>(FP - start, 32));
    bool negative = false;
    hasParam = false;
    long long value = 0;
    // A '-' is a sign only when a digit follows; otherwise it is left to be read as text.
    if (FP < FEnd && *FP == '-' && FP + 1 < FEnd && *(FP + 1) >= '0' && *(FP + 1) <= '9') {
        negative = true;
        ++FP;
    }
    while (FP < FEnd && *FP >= '0' && *FP <= '9') {
        hasParam = true;
        // Accumulation stops once the value reaches 1e11, so a long run of digits cannot overflow
        // long long; the result is then clamped to int, so \fs99999999999999 gives INT_MAX.
        if (value < 100000000000LL)
            value = value * 10 + (*FP - '0');
        ++FP;
    }
    // One space after a word is its delimiter and belongs to the word.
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
    // Used inside skipped groups; reading the word still jumps over \bin data.
    ReadWord(word, hasParam, param);
}

void TParser::ControlWord()
{
    std::string_view word;
    bool hasParam;
    int param;
    // ReadWord returns false for \bin, so it never reaches Keyword.
    if (ReadWord(word, hasParam, param))
        Keyword(word, hasParam, param);
}

void TParser::ControlSymbol(unsigned char c)
{
    if (c == '*') {
        // \* counts only directly at a group start; elsewhere it is ignored.
        if (FGroupStart)
            FStar = true;
        return;
    }
    bool groupStart = FGroupStart;
    FGroupStart = false;
    if (c == '\'') {
        int value = 0;
        int digits = 0;
        // Up to two hex digits are read. With fewer than two nothing is emitted, but the digits
        // read are still consumed.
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
        // The byte is decoded with the current code page.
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
    // A backslash before a raw line break acts as \par.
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
    const TKwInfo* info = RtfKeywords::Find(word);
    // Both flags are cleared at once, so only the first word after "{" or "{\*" can open a
    // destination.
    const bool star = FStar;
    const bool groupStart = FGroupStart;
    FStar = false;
    FGroupStart = false;
    if (!info) {
        if (star)
            Destination(Kw::SkipDest); // an unknown destination marked ignorable
        else if (FPendingSkip > 0)
            --FPendingSkip;
        return;
    }
    const Kw kind = info->Kind;
    // A known destination word such as \pict in the middle of a group's text is ignored.
    if (RtfKeywords::IsDestination(kind)) {
        // Destinations count only where a group begins; elsewhere they are ignored.
        if (groupStart || star)
            Destination(kind);
        return;
    }
    if (FPendingSkip > 0) {
        --FPendingSkip;
        return;
    }
    // In the state of a group that is too deep, property words change nothing.
    if (FCur.Dest == TDest::Skip)
        return;
    // A toggle is on without a parameter or with a non-zero one: \b and \b1 set bold, \b0 clears
    // it.
    auto toggle = [&] { return !hasParam || param != 0; };
    // Lengths in twips are clamped to the range -31680 to 126720.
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
        // An unknown \ansicpg leaves the code page as it was.
        if (hasParam && (param == 1252 || param == 65001 || CodePages::IsKnown(param)))
            FDocCodePage = param;
        break;
    case Kw::Uc:
        // The skip count is part of the group state, so it returns to the enclosing value when the
        // group closes.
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
        // Paper size only changes for a positive value; the section words write the same fields,
        // so whichever comes last wins.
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
        // In the style sheet \s or \cs numbers the style being defined; in text it applies that
        // style, after flushing so earlier text keeps its own properties.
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
        // Levels read after \list collect in FLevels and are stored under FListId when the \list
        // group closes.
        if (FCur.Dest == TDest::ListTable) {
            FCur.Owner = TOwner::List;
            FLevels.clear();
            FListId = 0;
        }
        break;
    case Kw::ListLevel:
        if (FCur.Dest == TDest::ListTable) {
            // Properties are reset so that the \f, \li and \fi read inside this \listlevel group
            // become the level's font and indents when the group closes.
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
        // In the list table \listid names the list being defined; in the override table it names
        // the list the override points to.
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
            // The clamp keeps \ls below SyntheticList; numbers from SyntheticList up are reserved
            // for lists made from \pn groups.
            pa.List = std::clamp(param, 0, SyntheticList - 1);
        }
        break;
    case Kw::Ilvl:
        if (FCur.Dest == TDest::Text || FCur.Dest == TDest::StyleSheet) {
            Flush();
            // The level is clamped to 0 to 8, matching the nine levels a list keeps.
            pa.ListLevel = std::clamp(param, 0, 8);
        }
        break;
    case Kw::PnLevel:
        if (FCur.Dest == TDest::Pn) {
            FPn.Level = static_cast<char>(info->Char);
            if (FPn.Level == 'l')
                FPn.Outline = std::clamp(param, 1, 9);
            // A bullet level forces format 23, whatever format word comes before or after it.
            if (FPn.Level == 'b')
                FPn.Nfc = 23;
        }
        break;
    case Kw::PnFormat:
        if (FCur.Dest == TDest::Pn && FPn.Level != 'b')
            FPn.Nfc = info->Char;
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
            const char16_t code = info->Char;
            // The four size words kept as numbers default to 0, 0, 100 and 100, and every picture
            // word is also appended as text: \picwgoal1440 appends "\picwgoal1440".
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
            // Pending multibyte characters go into FText first, so the mark's start position is
            // right.
            if (!FBytes.empty())
                FlushBytes();
            // The mark is the next footnote's number (FFootnotes + 1), and its span is recorded so
            // EndFootnote can cut it out as that footnote's mark.
            FChftnStart = static_cast<int>(FText.size());
            FText += QString::number(FFootnotes + 1);
            FChftnEnd = static_cast<int>(FText.size());
        }
        break;
    case Kw::Up:
    case Kw::Dn: {
        Flush();
        // Without a parameter the raise is 6. \dn stores the same amount as a negative raise.
        const int raise = hasParam ? std::clamp(param, 0, 3276) : 6;
        ch.Raise = kind == Kw::Up ? raise : -raise;
        break;
    }
    case Kw::Caps:
        Flush();
        // Caps is 1 for \caps and 2 for \scaps; turning either off clears both.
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
        FTabKind = info->Char;
        break;
    case Kw::TabLeader:
        FTabLeader = info->Char;
        break;
    case Kw::Tx:
    case Kw::Tb:
        // The kind and leader read before a \tx apply to it and are then reset: \tqc\tldot\tx4320
        // adds a stop at 4320 with kind 1 and leader 1.
        pa.Tabs.append(TRtfTab{std::clamp(param, 0, 31680 * 4), kind == Kw::Tb ? 4 : FTabKind, FTabLeader});
        FTabKind = FTabLeader = 0;
        break;
    case Kw::CellMerge:
        // Merge flags gather on the pending cell until the next \cellx adds it to the row.
        switch (info->Char) {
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
        // In the font table \f starts a new entry. In text it takes the font's name and code page,
        // and an unknown number clears both.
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
        // \fcharset sets the code page only if \cpg has not set one; a later \cpg still overrides
        // it.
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
        // \plain resets every character property except the field instruction, so text in a field
        // result stays marked as part of that field.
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
        ch.Underline = toggle() ? static_cast<int>(info->Char) : static_cast<int>(UlNone);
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
        // \super and \sub leave Raise as it is; only \nosupersub clears both.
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
        // \cb0 means no background (-1), not colour table entry 0.
        ch.Background = param == 0 ? -1 : Color(param);
        break;
    case Kw::V:
        Flush();
        ch.Hidden = toggle();
        break;
    case Kw::Pard:
        Flush();
        // \pard also clears table membership and list numbering.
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
        // In a footnote each paragraph or section break becomes '\n' in the collected text. Only
        // body, header or footer text ends a paragraph.
        if (FCur.Dest == TDest::Collect && FCur.Collect == TCollect::Footnote)
            FCollectText += QLatin1Char('\n');
        if (FCur.Dest != TDest::Text)
            break;
        if (pa.InTable)
            Char(0x2028); // a table cell holds one paragraph: its breaks become line breaks
        else {
            Flush();
            // The held run is released before the paragraph end so the sink gets the text before
            // it.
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
        // The row passed on is the one built by the last \trowd and its \cellx words.
        FSink.RowEnd(FCur.Target, FRow);
        break;
    case Kw::NestCell:
        // Nested cells and rows are flattened into tabs and line breaks inside the outer cell.
        Char('\t');
        break;
    case Kw::NestRow:
        Char(0x2028);
        break;
    case Kw::Page:
        // \page becomes a form feed, U+000C.
        Char(0x000C);
        break;
    case Kw::Line:
        Char(0x2028);
        break;
    case Kw::Tab:
        Char('\t');
        break;
    case Kw::Char:
        Char(info->Char);
        break;
    case Kw::TRowD:
        FRow = TRtfRowProps{};
        FPendingCell = TRtfCellDef{};
        break;
    case Kw::CellX:
        // The right edge is clamped to 0 to 16777216. The pending cell, with any merge flags,
        // joins the row, and a fresh one starts.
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
    // Inside a too-deep group every destination is skipped.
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
        // Style sheet and list tables are read only from body text; the properties start blank so
        // a style or list does not inherit the document's.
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
        // The destination is set to Text only so StartCollect accepts it; the collected text then
        // takes the level-text path in Char.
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
        // FPn starts empty; the Pn owner makes EndGroup turn what was read into a list when this
        // group closes.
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
        // Goal sizes start at 0 and scales at 100; FNibble -1 means no half byte is waiting.
        FPictValues[0] = FPictValues[1] = 0;
        FPictValues[2] = FPictValues[3] = 100;
        FNibble = -1;
        break;
    case Kw::Transparent:
        // A transparent group keeps the current destination, so its text reads as if the group
        // were not there; outside text it is skipped.
        if (FCur.Dest != TDest::Text)
            SkipGroup();
        break;
    case Kw::Shape:
        if (FCur.Dest != TDest::Text) {
            SkipGroup();
            break;
        }
        FCur.Owner = TOwner::Shape;
        // InShape makes Flush record that the shape itself produced text, and FShapeGot then
        // decides whether \shprslt is read.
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
        // \header, \headerl and \headerr (and the footer versions) set FSeenHeader, the first-page
        // words set FSeenFirst, and the private words set neither.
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
        // Each field gets a slot in FFieldInsts and FFieldResultAt, where -1 means no result yet;
        // FOpenFields makes Flush count shown characters.
        FCur.FieldIndex = static_cast<int>(FFieldInsts.size());
        FCur.Owner = TOwner::Field;
        FFieldInsts.emplace_back();
        FFieldResultAt.push_back(-1);
        ++FOpenFields;
        break;
    case Kw::FieldInst:
        StartCollect(TCollect::FieldInst);
        break;
    case Kw::FieldResult:
        if (FCur.Dest == TDest::Text && FCur.FieldIndex >= 0) {
            // Result text is ordinary text that carries the field's instruction. FShown at the
            // first result start is kept so EndField can tell whether the result showed anything.
            FCur.Chars.FieldInst = FFieldInsts[FCur.FieldIndex];
            long long& at = FFieldResultAt[static_cast<size_t>(FCur.FieldIndex)];
            if (at < 0)
                at = FShown;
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
    // Headers and footers open only from body text; one inside another is skipped.
    if (FCur.Dest != TDest::Text || FCur.Target != TRtfTarget::Body) {
        SkipGroup();
        return;
    }
    FCur.Target = target;
    FCur.TargetOwner = true;
    FCur.Para = TRtfParaProps{};
    FCur.FieldIndex = -1;
    FCur.Chars.FieldInst.clear();
    // The held body run goes out before BeginTarget so it is not taken as header or footer text.
    Release();
    FSink.BeginTarget(target);
}

void TParser::StartCollect(TCollect kind)
{
    // Only one collection runs at a time; a collecting destination inside another is skipped.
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
    // The clear makes sure the next collection starts empty, whatever state the moved-from string
    // is in.
    FCollectText.clear();
    switch (owner.Collect) {
    case TCollect::FieldInst:
        if (owner.FieldIndex >= 0)
            FFieldInsts[owner.FieldIndex] = text.trimmed();
        break;
    case TCollect::BookmarkStart:
        // Blank names are ignored. The held run is released first so the bookmark falls after the
        // text read before it.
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
        // Any value outside 0 to 3, or text that is not a number, leaves the page mode to be
        // worked out in Finish.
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
    // Bytes buffered under another code page are decoded with their own before the switch.
    if (!FBytes.empty() && cp != FBytesCp)
        FlushBytes();
    if (cp == 1252 || !CodePages::IsMultiByte(cp)) {
        // Code page 1252, or a single-byte page without a byte table, maps through Cp1252.
        const CodePages::TByteTable* table = cp == 1252 ? nullptr : CodePages::ByteTable(cp);
        Char(table ? table->Map[b] : Cp1252(b));
        return;
    }
    // Multibyte code pages buffer bytes, so lead and trail bytes given as separate \'hh decode
    // together when a character, flush or code page change comes.
    FBytesCp = cp;
    FBytes.push_back(static_cast<char>(b));
}

void TParser::FlushBytes()
{
    if (FBytes.empty())
        return;
    std::string bytes;
    // The swap empties FBytes before decoding, because each decoded character goes through Char,
    // which would otherwise flush the same bytes again.
    bytes.swap(FBytes);
    DecodeMultiByte(bytes, FBytesCp);
}

void TParser::DecodeMultiByte(const std::string& bytes, int cp)
{
    std::u16string text;
    FDecoder.Decode(bytes, cp, text);
    for (char16_t c : text)
        Char(c);
}

void TParser::Char(char16_t c)
{
    if (!FBytes.empty())
        FlushBytes();
    if (FCur.Dest == TDest::Picture) {
        // In a picture only hex digits count, two per byte: "8f" appends 0x8F, and blanks and line
        // breaks in the data are passed over.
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
    // A value below 9 in level text marks a level number's place, such as 0 from \'00; it is kept
    // raw because the switch below would drop a 0.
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
        // Paragraphs end only at \par, so a paragraph separator in the text is kept as a line
        // break.
        c = 0x2028;
        break;
    case 0xFDD0:
    case 0xFDD1:
    case 0xFFFC:
    case 0xFFFE:
    case 0xFFFF:
        // U+FFFC is the mark EmitRun gives a picture run, so a stray one in text is replaced, as
        // are these noncharacters.
        c = Replacement;
        break;
    default:
        break;
    }
    switch (FCur.Dest) {
    case TDest::Text:
        // FSkipBodyText drops body text only; header and footer text is still read.
        if (FSkipBodyText && FCur.Target == TRtfTarget::Body)
            break;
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

void TParser::TakeTextRun(const unsigned char* stop)
{
    // Bulk copying is left out while a \chftn mark is pending, since splitting into pieces could
    // separate the mark from its run.
    if (FCur.Dest != TDest::Text || FChftnStart >= 0 || (FSkipBodyText && FCur.Target == TRtfTarget::Body))
        return;
    // Printable ASCII but for the marks of groups and control words: each would be one QChar of
    // the run, with nothing to decode or replace.
    const unsigned char* end = FP;
    // The run stops at the budget end and at any byte Step treats specially, including tabs and
    // line breaks, which are below 0x20.
    while (end < stop && *end >= 0x20 && *end < 0x80 && *end != '\\' && *end != '{' && *end != '}')
        ++end;
    while (FP < end) {
        // Each append fills FText at most to RunPiece, flushing it when full, so a long run leaves
        // in pieces of exactly RunPiece characters.
        const qsizetype count = std::min<qsizetype>(RunPiece - FText.size(), end - FP);
        FText.append(QLatin1String(reinterpret_cast<const char*>(FP), count));
        FP += count;
        if (FText.size() >= RunPiece)
            Flush();
    }
}

void TParser::Flush()
{
    if (!FBytes.empty())
        FlushBytes();
    if (FText.isEmpty())
        return;
    // The run held before is handed on first, so at most one run is ever held.
    Release();
    if (FCur.InShape)
        FShapeGot = true;
    if (FOpenFields > 0)
        FShown += std::count_if(FText.cbegin(), FText.cend(), [](QChar c) { return !c.isSpace(); });
    FHeld.Target = FCur.Target;
    // The run handed on before is done with: its buffer takes the next run, which so grows its
    // room once per parse instead of once per run.
    FHeld.Text.swap(FText);
    FHeld.Chars = FCur.Chars;
    FHeld.Para = Para();
    // The \chftn span moves with the run so a following footnote can find its mark.
    FHeld.MarkStart = FChftnStart;
    FHeld.MarkEnd = FChftnEnd;
    FHasHeld = true;
    FText.truncate(0);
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
    // Returns FCur.Para after writing ListDef into it. For an \ls list the path is override, then
    // list id, then the level's definition; without one the level falls back to a bullet.
    TRtfParaProps& pa = FCur.Para;
    if (pa.List > 0 && pa.List < SyntheticList) {
        TRtfListLevel level;
        level.Text = QString(QChar(0x2022));
        const auto over = FOverrides.constFind(pa.List);
        // An \ls with no override looks up list id -1.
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
    // The first flush keeps earlier text out of this run; the second turns this run into the held
    // one and releases what was held before.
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
    // Leading blanks and trailing '\n' are removed, and paragraph separators become line breaks.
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
        // The mark is numbered when the held run ends exactly with the \chftn span. Example: held
        // "Text 3" with span 5 to 6 gives mark "3" and leaves "Text ".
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
    // An empty footnote text is stored as a single space.
    mark.Footnote = text.isEmpty() ? QStringLiteral(" ") : text;
    mark.FootnoteNumber = FFootnotes;
    EmitRun(markText, mark);
}

void TParser::ApplyStyle(int id, bool paragraph)
{
    // An unknown style number changes nothing.
    const auto it = FStyles.constFind(id);
    if (it == FStyles.cend())
        return;
    const TRtfCharProps none;
    const TRtfCharProps& sc = it->Chars;
    TRtfCharProps& ch = FCur.Chars;
    // Non-zero or non-empty style values replace the current ones, and flags are OR'd, so applying
    // a style never turns off a property set before it.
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
    // A \cs, or a style defined as a character style, applies no paragraph properties.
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
        // The spacing and its multiple flag travel together, so a style's exact spacing is not
        // read as a multiple.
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
    // Runs after FCur has been restored, so it writes into the enclosing group's state.
    switch (closing.Owner) {
    case TOwner::List:
        // A list whose \listid is missing or 0 is dropped.
        if (FListId != 0)
            FListDefs.insert(FListId, FLevels);
        break;
    case TOwner::ListLevel:
        // The level's font and indents come from the \f, \li and \fi read inside the closing
        // \listlevel group.
        FLevel.Font = closing.Chars.Family;
        FLevel.LeftIndent = closing.Para.LeftIndent;
        FLevel.FirstIndent = closing.Para.FirstIndent;
        // Levels after the ninth are dropped.
        if (FLevels.size() < 9)
            FLevels.append(FLevel);
        break;
    case TOwner::ListOverride:
        // An override with \ls missing or 0 is dropped.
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
        // The picture goes out as one U+FFFC run carrying the picture in its character properties.
        EmitRun(QString(QChar(0xFFFC)), chars);
        break;
    }
    case TOwner::Pn: {
        // A \pn with no level word or with \pnlvlcont adds no list.
        if (FCur.Dest != TDest::Text || FPn.Level == 0 || FPn.Level == 'c')
            break;
        if (FCur.Para.List > 0 && FCur.Para.List < SyntheticList)
            break; // the paragraph's list (\ls) is the one it belongs to
        TRtfListLevel level;
        // The outline level becomes a zero-based depth: \pnlvl3 gives depth 2.
        const int depth = FPn.Level == 'l' ? FPn.Outline - 1 : 0;
        level.Nfc = FPn.Level == 'b' ? 23 : FPn.Nfc;
        level.Start = FPn.Start;
        level.Font = FPn.Font;
        level.LeftIndent = FPn.Indent;
        // Numbered text is the before text, a level placeholder and the after text, the same form
        // level text has: \pnlvl1 with \pntxta . gives [0, '.'].
        level.Text = FPn.Level == 'b' ? FPn.Before : FPn.Before + QChar(depth) + FPn.After;
        if (level.Text.isEmpty())
            level.Text = QString(QChar(0x2022));
        // Identical \pn definitions share one list: the first distinct one gets SyntheticList, the
        // next SyntheticList + 1, and so on.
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
    case TOwner::Field:
        EndField(closing);
        break;
    case TOwner::Shape:
    case TOwner::None:
        break;
    }
}

// A field whose result shows nothing (or that has none) shows what its instruction shows, as
// plain text: a symbol its character, a macro button its display text (the words after the
// macro's name). Any other field then shows nothing.
void TParser::EndField(const TState& closing)
{
    --FOpenFields;
    const int index = closing.FieldIndex;
    if (index < 0 || FCur.Dest != TDest::Text)
        return;
    const long long resultAt = FFieldResultAt[static_cast<size_t>(index)];
    // A result that showed any non-space character since its start is left as it is.
    if (resultAt >= 0 && FShown > resultAt)
        return;
    const QString inst = FFieldInsts[static_cast<size_t>(index)];
    // The instruction's words one after another, and the rest after them.
    qsizetype at = 0;
    const auto nextWord = [&] {
        while (at < inst.size() && inst.at(at).isSpace())
            ++at;
        const qsizetype start = at;
        while (at < inst.size() && !inst.at(at).isSpace())
            ++at;
        return QStringView(inst).mid(start, at - start);
    };
    // With MACROBUTTON, everything after the second word is emitted as the display text.
    if (nextWord().compare(QLatin1String("MACROBUTTON"), Qt::CaseInsensitive) == 0) {
        nextWord(); // the macro's name
        const QString display = inst.mid(at).trimmed();
        // Handed on in pieces as any run is (a surrogate pair kept in one).
        for (qsizetype start = 0; start < display.size();) {
            qsizetype size = std::min<qsizetype>(RunPiece, display.size() - start);
            // A piece that would end on a high surrogate takes one more character, so the pair
            // stays together.
            if (start + size < display.size() && display.at(start + size - 1).isHighSurrogate())
                ++size;
            EmitRun(display.mid(start, size), FCur.Chars);
            start += size;
        }
        return;
    }
    const QStringList parts = inst.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[0].compare(QLatin1String("SYMBOL"), Qt::CaseInsensitive) != 0)
        return;
    bool ok = false;
    // The code may be decimal or hex with 0x: SYMBOL 183 gives U+00B7, and SYMBOL 0xF0B7 gives
    // U+F0B7.
    const int code = parts[1].startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                         ? parts[1].mid(2).toInt(&ok, 16)
                         : parts[1].toInt(&ok);
    if (!ok || code <= 0x20 || code > 0xFFFD || (code >= 0xD800 && code < 0xE000))
        return;
    TRtfCharProps chars = FCur.Chars;
    // The font is the first quoted text after "\f": \f "Symbol" sets the family to Symbol.
    const int f = inst.indexOf(QLatin1String("\\f"));
    if (f >= 0) {
        const int q1 = inst.indexOf(QLatin1Char('"'), f);
        const int q2 = q1 >= 0 ? inst.indexOf(QLatin1Char('"'), q1 + 1) : -1;
        if (q2 > q1 + 1)
            chars.Family = inst.mid(q1 + 1, q2 - q1 - 1);
    }
    QString symbol(QChar(static_cast<char16_t>(code)));
    // EmitRun puts text straight into FText without passing through Char, so this repeats Char's
    // replacement of the picture mark and the other excluded characters.
    if (code == 0xFFFC || code == 0xFDD0 || code == 0xFDD1 || code == 0xFFFE || code == 0x2029)
        symbol = QString(QChar(Replacement));
    EmitRun(symbol, chars);
}

} // namespace RtfParser
