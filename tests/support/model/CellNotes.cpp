/*
 * Builds notes whose tables carry named cells through the document API, saves them as RTF, and
 * reads the cells back as "table:row:column=text" lines; TCellProject stores such notes on project
 * items and finds cells by name.
 */
#include "CellNotes.h"

#include "UtlStr.h"
#include "WPRichText.h"

#include <QTextCursor>
#include <QTextTable>

void BuildCellNote(TWPRichText& note, const std::vector<TNoteTable>& tables)
{
    note.InsertText("Note");
    for (const TNoteTable& table : tables) {
        note.CaretToEnd();
        note.InsertParagraphBreak();
        size_t columns = 1;
        for (const auto& row : table)
            columns = std::max(columns, row.size());
        // The grid has as many columns as the widest row; an empty table still gets one row and
        // one column.
        note.InsertTable(static_cast<int>(std::max<size_t>(table.size(), 1)), static_cast<int>(columns));
        // Relies on the caret being inside the table just inserted.
        QTextTable* grid = note.Cursor().currentTable();
        for (size_t r = 0; r < table.size(); ++r)
            for (size_t c = 0; c < table[r].size(); ++c) {
                const std::string& spec = table[r][c];
                const size_t bar1 = spec.find('|');
                // "COST|RATE*3" gives name COST, command RATE*3 and empty text; "RATE||2" gives
                // RATE, an empty command and 2; with no bar the whole spec is the name.
                const size_t bar2 = bar1 == std::string::npos ? std::string::npos : spec.find('|', bar1 + 1);
                const std::string name = spec.substr(0, bar1);
                const std::string command =
                    bar1 == std::string::npos
                        ? ""
                        : spec.substr(bar1 + 1, bar2 == std::string::npos ? bar2 : bar2 - bar1 - 1);
                const std::string text = bar2 == std::string::npos ? "" : spec.substr(bar2 + 1);
                QTextCursor cell =
                    grid->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
                cell.insertText(QString::fromStdString(text));
                // Name and command are set on the cell's paragraph, found by its block number
                // after the text is in.
                note.SetCellName(cell.block().blockNumber(), QString::fromStdString(name));
                note.SetCellCommand(cell.block().blockNumber(), QString::fromStdString(command));
            }
        // Leaves the table so the closing line follows it.
        note.CaretToEnd();
        note.InsertText("After");
    }
}

std::string CellNoteRtf(const std::vector<TNoteTable>& tables)
{
    TWPRichText note;
    BuildCellNote(note, tables);
    return note.SaveToRtf();
}

std::vector<std::string> CellTexts(const TWPRichText& note)
{
    std::vector<std::string> cells;
    int table = -1;
    for (int p = 0; p < note.ParagraphCount(); ++p) {
        if (!note.IsTableCell(p))
            continue;
        const int row = note.CellRow(p), column = note.CellColumn(p);
        // Each top-left cell starts a new table, so counting from -1 numbers the first table 0.
        if (row == 0 && column == 0)
            ++table;
        cells.push_back(std::to_string(table) + ":" + std::to_string(row) + ":" + std::to_string(column) +
                        "=" + note.ParagraphText(p).toStdString());
    }
    return cells;
}

TSubdoc& TCellProject::AddNoteItem(TView& view, const std::string& caption,
                                   const std::vector<TNoteTable>& tables, TSubdoc* parent)
{
    TSubdoc& item = Project.AddItem(view, caption, parent);
    Project.StoreBytes(item, CellNoteRtf(tables));
    return item;
}

std::vector<std::string> TCellProject::StoredCells(TSubdoc& item)
{
    TNoteCheckOut note(item);
    return CellTexts(note.Text());
}

TWqCell* TCellProject::Cell(const TSubdoc& item, const std::string& name)
{
    const std::string upper = UtlStr::UpperCase(name);
    // Scans from the back so the last cell of a duplicated name wins; the name is upper-cased
    // before comparing it with UpperName.
    for (auto cell = item.Cells.rbegin(); cell != item.Cells.rend(); ++cell)
        if ((*cell)->UpperName == upper)
            return *cell;
    return nullptr;
}
