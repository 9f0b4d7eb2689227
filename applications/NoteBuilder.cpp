/*
 * Builds a note in a TWPRichText one block at a time. Heading, Paragraph and Table each begin with
 * NextParagraph, which moves the caret to the end and breaks a paragraph unless FEmpty says the
 * caret stands in an unused one. Table sets FEmpty again, so text after a table fills the
 * paragraph that follows it instead of leaving a blank line. Label, Value and Formula make the
 * three kinds of cell Table writes.
 */
#include "NoteBuilder.h"

#include "WPFormat.h"

#include <QTextCursor>
#include <QTextTable>
#include <QTextTableFormat>

#include <algorithm>

namespace
{

constexpr const char* kFont = "Arial";
constexpr double kTextPoints = 10;
constexpr double kHeadingPoints = 12;

QString Q(const std::string& text)
{
    // Giving the byte count reads the whole std::string as UTF-8, embedded nulls included.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TNoteCell Label(const std::string& text)
{
    return {text, "", "", true};
}

TNoteCell Value(const std::string& name, const std::string& text)
{
    return {text, name, "", false};
}

TNoteCell Formula(const std::string& name, const std::string& command)
{
    return {"", name, command, false};
}

TNoteBuilder::TNoteBuilder()
{
    FText.SetDefaultFont(kFont, kTextPoints);
}

void TNoteBuilder::NextParagraph()
{
    FText.CaretToEnd();
    if (!FEmpty)
        FText.InsertParagraphBreak();
    FEmpty = false;
}

void TNoteBuilder::Write(const std::string& text, bool bold, double points)
{
    FText.SetWritingFont(kFont, points, bold, false, false, false);
    FText.InsertText(Q(text));
}

TNoteBuilder& TNoteBuilder::Heading(const std::string& text)
{
    NextParagraph();
    Write(text, true, kHeadingPoints);
    return *this;
}

TNoteBuilder& TNoteBuilder::Paragraph(const std::string& text)
{
    NextParagraph();
    Write(text, false, kTextPoints);
    return *this;
}

TNoteBuilder& TNoteBuilder::Table(const std::vector<TNoteRow>& rows, const std::vector<int>& widths)
{
    NextParagraph();
    // The column count is the widest row's, at least 1, so an empty rows list still gives a 1×1
    // table.
    size_t columns = 1;
    for (const TNoteRow& row : rows)
        columns = std::max(columns, row.size());
    FText.InsertTable(static_cast<int>(std::max<size_t>(rows.size(), 1)), static_cast<int>(columns));
    QTextTable* table = FText.Cursor().currentTable();
    if (!widths.empty()) {
        // The right edge of each column, in twips from the table's left, as RTF keeps them.
        QStringList edges;
        int edge = 0;
        // Widths are summed into right edges: {2000, 3400} gives "2000 5400".
        for (int width : widths)
            edges.append(QString::number(edge += width));
        QTextTableFormat format = table->format();
        format.setProperty(WPFormat::PropCellX, edges.join(QLatin1Char(' ')));
        table->setFormat(format);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const TNoteRow& row = rows[r];
        // A short row's last cell spans the rest: with 3 columns, a 1-cell row merges from column
        // 0 over 3 columns. An empty row is not merged.
        if (!row.empty() && row.size() < columns)
            table->mergeCells(static_cast<int>(r), static_cast<int>(row.size() - 1), 1,
                              static_cast<int>(columns - row.size() + 1));
        for (size_t c = 0; c < row.size(); ++c) {
            const TNoteCell& cell = row[c];
            // The caret is placed at each cell's first position, so Write and the format merge act
            // on that cell's paragraph.
            FText.Cursor() = table->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
            Write(cell.Text, cell.Bold, kTextPoints);
            // An empty cell keeps the font in its paragraph mark, for the value written there later.
            // Merged, not set: the mark of a cell's first paragraph also holds the cell's span.
            FText.Cursor().mergeBlockCharFormat(FText.WritingAttributes());
            // The name and command are attached to the cell's paragraph by its block number.
            const int paragraph = FText.Cursor().block().blockNumber();
            FText.SetCellName(paragraph, Q(cell.Name));
            FText.SetCellCommand(paragraph, Q(cell.Command));
        }
    }
    // The paragraph after the table is where the next text goes.
    FText.CaretToEnd();
    FEmpty = true;
    return *this;
}
