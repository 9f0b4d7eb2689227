/*
 * Collects the body's text into one string and ignores header and footer events. Text outside
 * tables is appended as it comes, and the newline between paragraphs is added only when the next
 * text or paragraph end arrives. Table cells are gathered row by row and written out only when the
 * table closes. A table closes on the next text outside a table, on a paragraph end, or at Finish.
 * Its rows are then placed by RtfTableLayout::Layout, and each placed cell's text is written after
 * a newline, with one more newline after each table.
 */
#include "RtfReader.h"
#include "RtfTableLayout.h"

#include <utility>
#include <vector>

namespace
{

// The body text in the same block structure the document builder makes.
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
        // The separator of the paragraph before is written only now, so the last paragraph gets no
        // trailing newline; e.g. "A", end, "B", end gives "A\nB".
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
        // A second end with no text in between writes the pending newline, so an empty paragraph
        // becomes an empty line.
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
        // Text of a cell whose \cell never came still counts as a cell of the row, and a row with
        // no cells gets one empty string, so the layout's cell 0 always has text to index.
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
                // Only the source cell that starts a placed cell is written; the text of cells
                // merged into it is left out.
                Out += FRows[static_cast<size_t>(cell.SourceRow)][static_cast<size_t>(cell.SourceCell)];
            }
            Out += QLatin1Char('\n');
        }
        FRows.clear();
        FShapes.clear();
        // The table's closing newline serves as the separator, so no pending one is kept.
        FNeedNew = false;
    }
};

} // namespace

namespace RtfReader
{

QString PlainText(std::string_view bytes)
{
    TPlainSink sink;
    Parse(bytes.data(), bytes.size(), sink);
    return sink.Out;
}

} // namespace RtfReader
