#include "RtfCellRuns.h"

#include "AsciiText.h"
#include "RtfKeywords.h"

#include <algorithm>
#include <climits>

// The walk follows the reader (RtfParser.cpp) where it matters for the body's own group: braces,
// control words with their parameters and delimiting blank, \bin's data, the fallback characters
// an \uN drops (\ucN), destinations, and the words that begin and end table paragraphs, cells
// and rows. Inside groups only braces, \bin and "\cell" matter: a group's state ends with it.

namespace
{

using RtfKeywords::Kw;

bool IsPlain(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
}

bool IsHex(unsigned char c)
{
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The words that change what BodyWord follows.
bool IsTableWord(std::string_view word)
{
    switch (word.size()) {
    case 1:
        return word == "u";
    case 2:
        return word == "uc";
    case 3:
        return word == "par" || word == "row";
    case 4:
        return word == "cell" || word == "pard" || word == "sect" || word == "itap";
    case 5:
        return word == "intbl";
    default:
        return false;
    }
}

// The word makes a row merge cells (\clmrg, \clvmrg).
bool IsMergeWord(std::string_view word)
{
    return word == "clmrg" || word == "clvmrg";
}

// What stands right before the run of plain characters being read.
enum class TBefore {
    Other,    // something the run may not follow (text of another kind, a group's start)
    GroupEnd, // a group's end, a line end or a dropped fallback character: nothing to keep apart
    Word,     // a control word ended by its blank
    BareWord  // a control word ended by the run itself
};

class TWalk
{
public:
    explicit TWalk(std::string_view rtf) : FRtf(rtf) {}

    bool Run(std::vector<RtfCellRuns::TCellRun>& cells);

private:
    std::string_view FRtf;
    size_t FI = 0;
    int FDepth = 0;
    bool FGroupStart = false;
    bool FStar = false;
    int FPendingSkip = 0; // fallback characters of \uN still to drop
    int FUcSkip = 1;      // of the body's own group
    bool FInTable = false;
    int FColumn = 0;
    bool FBookmarks = false;
    TBefore FBefore = TBefore::Other;
    size_t FRunBegin = 0;

    // A token ends at FI: the run (if any) begins after it.
    void Token(TBefore before)
    {
        FBefore = before;
        FRunBegin = FI;
    }
    // A control word at FI (its first letter), read as the reader reads it. False for \bin, whose
    // data has then been passed over.
    bool ReadWord(std::string_view& word, bool& hasParam, int& param, bool& blank);
    bool BodyWord(std::string_view word, int param, size_t start, std::vector<RtfCellRuns::TCellRun>& cells);
    // A character of the body's text at depth 1 (or one the reader drops as a fallback).
    void BodyText(bool plain)
    {
        FGroupStart = false;
        if (FPendingSkip > 0) {
            --FPendingSkip;
            Token(TBefore::GroupEnd);
            return;
        }
        if (!FInTable)
            FColumn = 0; // text outside a table ends the row
        if (!plain)
            Token(TBefore::Other);
    }
};

bool TWalk::ReadWord(std::string_view& word, bool& hasParam, int& param, bool& blank)
{
    const size_t start = FI;
    while (FI < FRtf.size() && IsAsciiLetter(static_cast<unsigned char>(FRtf[FI])))
        ++FI;
    word = FRtf.substr(start, std::min<size_t>(FI - start, 32));
    bool negative = false;
    hasParam = false;
    long long value = 0;
    if (FI + 1 < FRtf.size() && FRtf[FI] == '-' && IsAsciiDigit(static_cast<unsigned char>(FRtf[FI + 1]))) {
        negative = true;
        ++FI;
    }
    while (FI < FRtf.size() && IsAsciiDigit(static_cast<unsigned char>(FRtf[FI]))) {
        hasParam = true;
        if (value < 100000000000LL)
            value = value * 10 + (FRtf[FI] - '0');
        ++FI;
    }
    blank = FI < FRtf.size() && FRtf[FI] == ' ';
    if (blank)
        ++FI;
    if (negative)
        value = -value;
    param = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    if (word == "bin") {
        const long long n = hasParam && value > 0 ? value : 0;
        FI += static_cast<size_t>(std::min<long long>(n, static_cast<long long>(FRtf.size() - FI)));
        return false;
    }
    return true;
}

// A control word of the body's own group. False when the group could stop being the body's text.
bool TWalk::BodyWord(std::string_view word, int param, size_t start,
                     std::vector<RtfCellRuns::TCellRun>& cells)
{
    const bool star = FStar;
    const bool groupStart = FGroupStart;
    FStar = false;
    FGroupStart = false;
    const RtfKeywords::TKwInfo* info = nullptr;
    if (FPendingSkip == 0 && !star && !groupStart) {
        // Most words of a body are of no concern here (row definitions, formats): only a few
        // are looked for, and none of them starts a destination.
        if (!IsTableWord(word))
            return true;
    }
    info = RtfKeywords::Find(word);
    if (!info) {
        if (star)
            return false; // the body's group would be skipped from here on
        if (FPendingSkip > 0)
            --FPendingSkip;
        return true;
    }
    if (RtfKeywords::IsDestination(info->Kind))
        return !(groupStart || star); // elsewhere the reader ignores it
    if (FPendingSkip > 0) {
        --FPendingSkip; // dropped as a fallback character
        return true;
    }
    switch (info->Kind) {
    case Kw::Uc:
        FUcSkip = std::clamp(param, 0, 10);
        break;
    case Kw::U:
        FPendingSkip = FUcSkip;
        break;
    case Kw::Pard:
        FInTable = false;
        break;
    case Kw::InTbl:
        FInTable = true;
        break;
    case Kw::Itap:
        FInTable = param > 0;
        break;
    case Kw::Par:
    case Kw::Sect:
        if (!FInTable)
            FColumn = 0; // a paragraph outside a table ends the row
        break;
    case Kw::Row:
        if (FColumn == 0)
            return false; // a row without cells makes a cell of its own
        FColumn = 0;
        break;
    case Kw::Cell: {
        RtfCellRuns::TCellRun cell;
        cell.Begin = FRunBegin;
        cell.End = start;
        cell.Column = FColumn++;
        cell.Plain = FInTable && FBefore != TBefore::Other && (cell.Begin < cell.End || !FBookmarks);
        cell.AfterWord = FBefore == TBefore::BareWord;
        cell.AfterBlank = FBefore == TBefore::Word;
        cells.push_back(cell);
        break;
    }
    default:
        break;
    }
    return true;
}

bool TWalk::Run(std::vector<RtfCellRuns::TCellRun>& cells)
{
    while (FI < FRtf.size() && (FRtf[FI] == ' ' || FRtf[FI] == '\t' || FRtf[FI] == '\r' || FRtf[FI] == '\n'))
        ++FI;
    if (FRtf.compare(FI, 5, "{\\rtf") != 0)
        return false;
    while (FI < FRtf.size()) {
        const unsigned char c = static_cast<unsigned char>(FRtf[FI++]);
        if (c == '{') {
            FPendingSkip = 0;
            ++FDepth;
            FGroupStart = true;
            FStar = false;
            Token(TBefore::Other);
            continue;
        }
        if (c == '}') {
            FPendingSkip = 0;
            if (--FDepth == 0)
                break; // the rest is no part of the file
            Token(TBefore::GroupEnd);
            continue;
        }
        if (c == '\\') {
            if (FI >= FRtf.size())
                break;
            const size_t start = FI - 1;
            const unsigned char next = static_cast<unsigned char>(FRtf[FI]);
            if (IsAsciiLetter(next)) {
                std::string_view word;
                bool hasParam = false;
                bool blank = false;
                int param = 0;
                const bool read = ReadWord(word, hasParam, param, blank);
                if (word.size() >= 5 && (word[0] == 'c' || word[0] == 'b')) {
                    if (IsMergeWord(word))
                        return false; // a merged part is a cell without a paragraph
                    FBookmarks = FBookmarks || word == "bkmkstart";
                }
                if (FDepth != 1) {
                    if (read && word == "cell")
                        return false; // a cell ending elsewhere than in the body's own group
                    if (read)
                        FStar = false;
                    continue;
                }
                if (!read) {
                    Token(TBefore::Other);
                    continue;
                }
                if (!BodyWord(word, param, start, cells))
                    return false;
                Token(blank ? TBefore::Word : TBefore::BareWord);
                continue;
            }
            ++FI;
            if (next == '*' && FDepth != 1 && FGroupStart)
                FStar = true; // a star left unused inside a group reaches the word after it
            if (FDepth != 1)
                continue;
            if (next == '*') {
                if (FGroupStart)
                    FStar = true;
                Token(TBefore::Other);
                continue;
            }
            if (next == '\'')
                for (int digits = 0;
                     digits < 2 && FI < FRtf.size() && IsHex(static_cast<unsigned char>(FRtf[FI])); ++digits)
                    ++FI;
            if (next == '\r' || next == '\n') {
                // The reader takes it for \par.
                FGroupStart = false;
                if (!BodyWord("par", 0, start, cells))
                    return false;
                Token(TBefore::Other);
                continue;
            }
            BodyText(false);
            Token(TBefore::Other);
            continue;
        }
        if (FDepth != 1) {
            // Inside a group only braces and backslashes matter.
            while (FI < FRtf.size() && FRtf[FI] != '{' && FRtf[FI] != '}' && FRtf[FI] != '\\')
                ++FI;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Passed over by the reader: a run begins after it, and needs no blank there.
            Token(FBefore == TBefore::Other ? TBefore::Other : TBefore::GroupEnd);
            continue;
        }
        const bool plain = IsPlain(c);
        BodyText(plain);
        if (plain && FPendingSkip == 0)
            while (FI < FRtf.size() && IsPlain(static_cast<unsigned char>(FRtf[FI])))
                ++FI; // the rest of the run: characters of the text, as its first one
    }
    return true;
}

} // namespace

namespace RtfCellRuns
{

bool Find(std::string_view rtf, std::vector<TCellRun>& cells)
{
    cells.clear();
    if (!TWalk(rtf).Run(cells)) {
        cells.clear();
        return false;
    }
    return true;
}

bool MayHoldTables(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\\') {
            const std::string_view word = bytes.substr(i + 1, 5);
            if (word.starts_with("cell") || word.starts_with("row") || word == "intbl" ||
                word.starts_with("itap"))
                return true;
        }
    return false;
}

bool EncodeText(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F)
            return false;
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        out += ch;
    }
    return true;
}

std::string Replace(std::string_view rtf, const std::vector<TEdit>& edits)
{
    std::string out;
    size_t grown = 0;
    for (const TEdit& edit : edits)
        grown += edit.Encoded.size() + 1;
    out.reserve(rtf.size() + grown);
    size_t at = 0;
    for (const TEdit& edit : edits) {
        // The blank ending a control word goes with the text it kept apart from it: a text of
        // none writes the word as the writer does, ended by what follows.
        const bool dropBlank = edit.Run->AfterBlank && edit.Encoded.empty();
        out.append(rtf.substr(at, edit.Run->Begin - (dropBlank ? 1 : 0) - at));
        // A plain character right after a control word would be read as part of it.
        if (edit.Run->AfterWord && !edit.Encoded.empty() && edit.Encoded.front() != '\\')
            out += ' ';
        out.append(edit.Encoded);
        at = edit.Run->End;
    }
    out.append(rtf.substr(at));
    return out;
}

} // namespace RtfCellRuns
