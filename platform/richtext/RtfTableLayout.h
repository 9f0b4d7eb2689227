#pragma once
// Where the cells of RTF table rows go in the document's table grid. A cell covers the
// grid columns between its left edge (the right edge of the cell before it) and its own
// right edge (\cellx), so a row of fewer, wider cells spans the columns it covers; the
// grid's columns are all the different right edges of the table's rows. A cell merged into
// the one before it (\clmrg) or above it (\clvmrg) becomes part of that cell, which then
// spans it; the merged cell's own edge, name and command stay with the cell as a part.
// The last cell of a row also spans the columns to the right that no cell of its row covers.
//
// Rows whose edges would make a grid far larger than the cells they hold start a new table,
// so the grid stays linear in the cells read.

#include "RtfReader.h"

#include <vector>

namespace RtfTableLayout
{

// A row as read: the number of its cells and its definition.
struct TRowShape {
    int Cells = 0;
    QList<TRtfCellDef> Defs;
};

// A cell of a row that became part of another cell.
struct TPart {
    int RowOffset = 0; // rows below the owning cell's first row
    int SourceRow = 0; // row and cell index of the part in the rows given
    int SourceCell = 0;
    TRtfCellDef Def; // its right edge and merge marks
};

// A cell of the grid, in the order of the grid (by row, then column).
struct TPlaced {
    int Row = 0;
    int Column = 0;
    int RowSpan = 1;
    int ColumnSpan = 1;
    int SourceRow = 0; // the cell read that shows here
    int SourceCell = 0;
    int Right = -1; // its own right edge when that is not the grid's edge of its last column
    std::vector<TPart> Parts;
};

struct TTable {
    int FirstRow = 0; // the rows given that make this table
    int Rows = 0;
    std::vector<int> Edges; // right edges of the grid's columns, rising
    std::vector<TPlaced> Cells;
};

// The right edges of a row's cells: those given, then 1440 twips each for cells without one,
// each made larger than the one before it.
std::vector<int> RowEdges(const TRowShape& row);

// The tables the rows make (one, unless the grid would grow too large).
std::vector<TTable> Layout(const std::vector<TRowShape>& rows);

} // namespace RtfTableLayout
