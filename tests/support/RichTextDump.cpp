/*
 * Renders a rich-text document as text. It writes one line of page mode and settings. Then, for
 * the body and for any non-empty header and footer, it writes one line per paragraph with its cell
 * position, paragraph properties and block marker format, followed by one indented line per run
 * with that run's character properties.
 */
#include "RichTextDump.h"

#include "RtfFormats.h"
#include "WPRichText.h"

#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <sstream>

namespace
{

// Keeps printable ASCII and writes every other UTF-16 unit as <XXXX> in hex, so an e with acute
// accent becomes <00E9> and a surrogate pair becomes two such groups.
std::string Q(const QString& s)
{
    std::string out;
    for (QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += static_cast<char>(c.unicode());
        else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<%04X>", c.unicode());
            out += buf;
        }
    }
    return out;
}

void DumpBody(std::ostringstream& out, const QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        // Null outside tables; inside one, the cell line names the cell's row, column and spans
        // within the whole table's size.
        QTextTable* t = c.currentTable();
        // Paragraph properties come from RtfFormats, which is told whether the block lies in a
        // table cell.
        const TRtfParaProps p = RtfFormats::FromBlockFormat(b.blockFormat(), t != nullptr);
        out << "P" << b.blockNumber();
        if (t) {
            const QTextTableCell cell = t->cellAt(c);
            out << " cell(" << cell.row() << "," << cell.column() << " span " << cell.rowSpan() << "x"
                << cell.columnSpan() << " of " << t->rows() << "x" << t->columns()
                << (t->format().border() > 0 ? " border" : "") << ")";
        }
        // list= prints the list's indent level, or -1 for a paragraph outside any list.
        out << " align=" << p.Align << " li=" << p.LeftIndent << " ri=" << p.RightIndent
            << " fi=" << p.FirstIndent << " sb=" << p.SpaceBefore << " sa=" << p.SpaceAfter
            << " sl=" << p.LineSpacing << (p.LineMultiple ? "m" : "") << " tabs=" << p.Tabs.size()
            << " list=" << (b.textList() ? b.textList()->format().indent() : -1)
            << (p.PageBreakBefore ? " newpage" : "") << " name=[" << Q(p.CellName) << "] com=["
            << Q(p.CellCommand) << "]";
        // The block's own character format, shown as mark{family,half-points[,v]} apart from the
        // runs' formats.
        const TRtfCharProps m = RtfFormats::FromCharFormat(b.charFormat());
        out << " mark{" << Q(m.Family) << "," << m.HalfPoints << (m.Hidden ? ",v" : "") << "}\n";
        // One run per fragment, a stretch of text with a single character format.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const TRtfCharProps r = RtfFormats::FromCharFormat(f);
            out << "  run[" << Q(it.fragment().text()) << "] font=" << Q(r.Family) << " hp=" << r.HalfPoints
                << (r.Bold ? " b" : "") << (r.Italic ? " i" : "") << " ul=" << r.Underline
                << " caps=" << r.Caps << " raise=" << r.Raise << " note=[" << Q(r.Footnote) << "]"
                << (r.Strike ? " strike" : "") << " vert=" << r.Vertical << " fg=" << r.Foreground
                << " bg=" << r.Background << (r.Hidden ? " hidden" : "")
                << (r.BookmarkStyle ? " bkstyle" : "") << " field=[" << Q(r.FieldInst) << "] bookmark=["
                << Q(f.stringProperty(WPFormat::PropBookmarkName)) << "]\n";
        }
    }
}

} // namespace

std::string DumpRichText(const TWPRichText& document)
{
    std::ostringstream out;
    const WPFormat::TPageSettings& pg = document.Page();
    out << "mode=" << document.PageMode() << " paper=" << pg.PaperWidth << "x" << pg.PaperHeight
        << " margins=" << pg.MarginLeft << "," << pg.MarginRight << "," << pg.MarginTop << ","
        << pg.MarginBottom << " hf=" << pg.HeaderMargin << "," << pg.FooterMargin
        << (pg.Landscape ? " landscape" : "") << "\n";
    DumpBody(out, document.Document());
    // A part not made yet and an empty one are the same document.
    if (document.Header() && !document.Header()->IsEmpty()) {
        out << "header:\n";
        DumpBody(out, document.Header()->Document());
    }
    if (document.Footer() && !document.Footer()->IsEmpty()) {
        out << "footer:\n";
        DumpBody(out, document.Footer()->Document());
    }
    return out.str();
}
