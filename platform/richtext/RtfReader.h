#pragma once
// Reader of RTF bytes. A single forward pass over the input turns it into events
// (runs of text with their character properties, paragraph, cell and row ends,
// header and footer, bookmarks, page settings) that a sink consumes: one sink builds a
// rich-text document, another extracts plain text without any document.
//
// Contract for outside bytes: any input is accepted; malformed, truncated or deeply
// nested input never crashes or loops, every byte is looked at a bounded number of
// times (linear time), group nesting deeper than MaxDepth is skipped, unknown control
// words are ignored and unknown destinations skipped. Safe to call from any thread.
//
// Understood: \ansicpg, \fcharset / \cpg of the font table, \deff, \'hh, raw 8-bit bytes,
// \uN with \ucN fallback skipping, fonts, colours, character and paragraph formats (also
// those a style of the stylesheet gives), tab stops, lists (\listtable, \listoverridetable,
// \ls, \ilvl and the older \pn), tables (\trowd \cellx \intbl \cell \row with merged
// cells), pictures (\pict, \shppict before \nonshppict), footnotes, the text of shapes and
// text boxes, fields (their results; a field whose result shows nothing shows, as plain text,
// a symbol's character or a macro button's display text), bookmarks, \header / \footer, page
// and section page settings, and the private destinations of WPFormat.h (also "wpcellname" and
// "wpcellcom" written without \*).

#include "WPFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Which document of a file the events belong to.
enum class TRtfTarget { Body, Header, Footer };

// A picture of the file: its kind, the words that describe it and its bytes.
struct TRtfPicture {
    QString Type;      // "png", "jpeg", "emf", "wmf", "dib", "bmp", "pict", "pmm" or "" (unknown)
    QString Words;     // its control words as read ("\\pngblip\\picw10..."), written back as they are
    QByteArray Bytes;  // the picture data
    int GoalWidth = 0; // shown size in twips (0: not given)
    int GoalHeight = 0;
    int ScaleX = 100; // percent
    int ScaleY = 100;
};

// Underline kinds.
enum TRtfUnderline { UlNone = 0, UlSingle, UlDouble, UlWords, UlDotted, UlDash, UlWave, UlThick };

// Character properties of a run, resolved (font names, colours as RGB).
struct TRtfCharProps {
    QString Family;     // empty: not given (the document's default font)
    int HalfPoints = 0; // 0: not given
    bool Bold = false;
    bool Italic = false;
    int Underline = UlNone;
    bool Strike = false;
    int Vertical = 0;    // 0 normal, 1 superscript, 2 subscript
    int Raise = 0;       // \up (positive) or \dn (negative), in half points
    int Caps = 0;        // 0 none, 1 all capitals, 2 small capitals
    int Foreground = -1; // 0xRRGGBB or -1 (automatic)
    int Background = -1; // 0xRRGGBB or -1 (none)
    bool Hidden = false;
    bool BookmarkStyle = false;
    QString FieldInst;                          // non-empty inside a field result
    QString Footnote;                           // the text of the footnote whose mark the run is
    int FootnoteNumber = 0;                     // its number in the file (keeps neighbouring marks apart)
    std::shared_ptr<const TRtfPicture> Picture; // the run is one picture character
    bool operator==(const TRtfCharProps&) const = default;
};

// A tab stop: position in twips, kind and leader.
struct TRtfTab {
    int Position = 0;
    int Kind = 0;   // 0 left, 1 centre, 2 right, 3 decimal, 4 bar
    int Leader = 0; // 0 none, 1 dots, 2 hyphens, 3 underline, 4 thick line, 5 equal signs, 6 middle dots
    bool operator==(const TRtfTab&) const = default;
};

// One level of a list: its numbering and the indents its paragraphs take.
struct TRtfListLevel {
    int Nfc = 23;  // number format: 0 decimal, 1 upper roman, 2 lower roman, 3 upper letter,
                   // 4 lower letter, 23 bullet, 255 none
    int Start = 1; // first number
    QString Text;  // the level text: characters 0..8 stand for the numbers of those levels
    QString Font;  // font of the number or bullet ("" none)
    int LeftIndent = 0;
    int FirstIndent = 0;
    bool operator==(const TRtfListLevel&) const = default;
};

// Paragraph properties; lengths in twips.
struct TRtfParaProps {
    int Align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int LeftIndent = 0;
    int RightIndent = 0;
    int FirstIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int LineSpacing = 0;       // \sl: 0 single, > 0 at least, < 0 exactly (twips), or lines * 240
    bool LineMultiple = false; // \slmult1: LineSpacing counts 240ths of a line
    QList<TRtfTab> Tabs;
    bool PageBreakBefore = false;
    bool InTable = false;
    int List = 0; // the list the paragraph is an item of (0: none)
    int ListLevel = 0;
    TRtfListLevel ListDef; // the numbering of that level of the list
    QString CellName;
    QString CellCommand;
    bool operator==(const TRtfParaProps&) const = default;
};

// One cell of a row definition: its right edge and how it is merged with its neighbours
// (0 not merged, 1 first cell of a merged range, 2 merged into the cell before / above).
struct TRtfCellDef {
    int Right = 0;
    int HMerge = 0;
    int VMerge = 0;
    bool operator==(const TRtfCellDef&) const = default;
};

// Row definition of a table row.
struct TRtfRowProps {
    QList<TRtfCellDef> Cells; // in the order of the row's cells
    bool Border = false;
};

class TRtfSink
{
public:
    virtual ~TRtfSink() = default;
    // A run of text; never holds block separators or frame marks.
    virtual void Text(TRtfTarget target, const QString& text, const TRtfCharProps& chars,
                      const TRtfParaProps& para) = 0;
    // End of a paragraph outside a table; mark: properties of the paragraph mark.
    virtual void ParagraphEnd(TRtfTarget target, const TRtfParaProps& para, const TRtfCharProps& mark) = 0;
    // End of a table cell (its one paragraph).
    virtual void CellEnd(TRtfTarget target, const TRtfParaProps& para, const TRtfCharProps& mark) = 0;
    virtual void RowEnd(TRtfTarget target, const TRtfRowProps& row) = 0;
    virtual void BookmarkStart(TRtfTarget target, const QString& name) = 0;
    virtual void BookmarkEnd(TRtfTarget target, const QString& name) = 0;
    // A header or footer begins (its earlier content, if any, is replaced) or ends.
    virtual void BeginTarget(TRtfTarget target) = 0;
    virtual void EndTarget(TRtfTarget target) = 0;
    // End of input: the page settings, the print-header-footer mode (the private value when
    // given, else derived from the file's standard header and footer words) and the default
    // font of the file ("" when it names none).
    virtual void Finish(const WPFormat::TPageSettings& page, int pageMode, const QString& defaultFont) = 0;
    // False when the sink does nothing with the body's text: the reader then passes on no text of
    // the body (its other events stay), and reads a long body faster.
    virtual bool TakesBodyText() const { return true; }
};

// A parse run in steps, for a caller that does other work between them (the user-interface
// thread keeping its window answering). Stepping to the end gives the sink the same events as
// RtfReader::Parse; long runs of text reach the sink in pieces of at most 65,536 characters.
// REQUIRES: the bytes and the sink outlive the parse.
class TRtfParse
{
public:
    TRtfParse(const char* data, size_t size, TRtfSink& sink);
    ~TRtfParse();
    TRtfParse(const TRtfParse&) = delete;
    TRtfParse& operator=(const TRtfParse&) = delete;
    // Reads about the next `bytes` bytes (a control word or escape is read whole); at the end
    // of the input the sink is finished. True once it is.
    bool Step(size_t bytes);
    size_t Position() const; // bytes read so far
    size_t Size() const { return FSize; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    size_t FSize;
};

namespace RtfReader
{

constexpr int MaxDepth = 200;

// Parses the bytes and feeds the sink (as one TRtfParse stepped to the end). Never throws on
// bad input.
void Parse(const char* data, size_t size, TRtfSink& sink);
inline void Parse(const std::string& bytes, TRtfSink& sink)
{
    Parse(bytes.data(), bytes.size(), sink);
}

// The body text as the document would hold it: paragraphs (every table cell one
// paragraph, an empty paragraph before and after each table) joined by '\n'; the
// character offsets equal the document's caret positions. Header and footer are left out.
QString PlainText(std::string_view bytes);

// True when the bytes look like RTF ("{\rtf" after optional white space).
bool LooksLikeRtf(std::string_view bytes);

} // namespace RtfReader
