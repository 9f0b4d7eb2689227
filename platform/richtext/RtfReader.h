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
// Understood: \ansicpg, \fcharset / \cpg of the font table, \'hh, raw 8-bit bytes,
// \uN with \ucN fallback skipping, fonts, colours, character and paragraph formats,
// tables (\trowd \cellx \intbl \cell \row), fields, bookmarks, \header / \footer,
// page settings, and the private destinations of WPFormat.h (also "wpcellname" and
// "wpcellcom" written without \*).

#include "WPFormat.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <string>

// Which document of a file the events belong to.
enum class TRtfTarget { Body, Header, Footer };

// Character properties of a run, resolved (font names, colours as RGB).
struct TRtfCharProps {
    QString Family;     // empty: not given
    int HalfPoints = 0; // 0: not given
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    int Vertical = 0;    // 0 normal, 1 superscript, 2 subscript
    int Foreground = -1; // 0xRRGGBB or -1 (automatic)
    int Background = -1; // 0xRRGGBB or -1 (none)
    bool Hidden = false;
    bool BookmarkStyle = false;
    QString FieldInst; // non-empty inside a field result
    bool operator==(const TRtfCharProps&) const = default;
};

// Paragraph properties; lengths in twips.
struct TRtfParaProps {
    int Align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int LeftIndent = 0;
    int RightIndent = 0;
    int FirstIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    bool PageBreakBefore = false;
    bool InTable = false;
    QString CellName;
    QString CellCommand;
    bool operator==(const TRtfParaProps&) const = default;
};

// Row definition of a table row.
struct TRtfRowProps {
    QList<int> CellX; // right edges of the cells in twips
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
    // End of input: the page settings and the print-header-footer mode (the private
    // value when given, else derived from the file's standard header and footer words).
    virtual void Finish(const WPFormat::TPageSettings& page, int pageMode) = 0;
};

namespace RtfReader
{

constexpr int MaxDepth = 200;
// Cells of a row past MaxColumns join the row's last cell.
constexpr int MaxColumns = 64;

// Parses the bytes and feeds the sink. Never throws on bad input.
void Parse(const char* data, size_t size, TRtfSink& sink);
inline void Parse(const std::string& bytes, TRtfSink& sink)
{
    Parse(bytes.data(), bytes.size(), sink);
}

// The body text as the document would hold it: paragraphs (every table cell one
// paragraph, an empty paragraph before and after each table) joined by '\n'; the
// character offsets equal the document's caret positions. Header and footer are left out.
QString PlainText(const std::string& bytes);

// True when the bytes look like RTF ("{\rtf" after optional white space).
bool LooksLikeRtf(const std::string& bytes);

} // namespace RtfReader
