/*
 * Places the rows of a table on one grid of columns. Every distinct right edge of every row
 * becomes a column boundary, and each cell, or run of horizontally merged cells, spans the columns
 * between its left and right edges. Layout first computes each row's edges with RowEdges. It then
 * cuts the rows into separate tables whenever the grid would grow far larger than the cells read,
 * and LayOut places each part. A vertically merged cell extends the placed cell above it when that
 * cell covers exactly the same columns, and the merged source cells are kept as Parts.
 */
#include "RtfTableLayout.h"

#include <algorithm>
#include <set>

namespace RtfTableLayout
{

namespace
{

// Width in twips given to a cell that has no definition of its own.
constexpr int DefaultWidth = 1440;
constexpr int FarEdge = 1 << 30; // past this, missing edges only step by one twip

// Grid cells allowed per cell read (and a few more): beyond that a table starts anew.
constexpr long long GridPerCell = 16;
constexpr long long GridSlack = 4096;

// Cells beyond the row's definitions get a default definition; the right edge always comes from
// RowEdges, which may have raised it.
TRtfCellDef DefOf(const TRowShape& row, int cell, int right)
{
    TRtfCellDef def = cell < row.Defs.size() ? row.Defs[cell] : TRtfCellDef{};
    def.Right = right;
    return def;
}

TTable LayOut(const std::vector<TRowShape>& rows, const std::vector<std::vector<int>>& edges, int first,
              int end, const std::set<int>& gridEdges)
{
    TTable table;
    table.FirstRow = first;
    table.Rows = end - first;
    table.Edges.assign(gridEdges.begin(), gridEdges.end());
    const int columns = static_cast<int>(table.Edges.size());
    auto columnOf = [&](int edge) {
        return static_cast<int>(std::lower_bound(table.Edges.begin(), table.Edges.end(), edge) -
                                table.Edges.begin());
    };
    std::vector<int> above(static_cast<size_t>(columns),
                           -1);               // the cell starting at a column in the row above
    std::vector<std::pair<int, int>> covered; // (column, cell) of the current row
    for (int r = first; r < end; ++r) {
        const int row = r - first;
        const std::vector<int>& e = edges[static_cast<size_t>(r)];
        const int n = static_cast<int>(e.size());
        covered.clear();
        int k = 0;
        while (k < n) {
            const int k0 = k++;
            // Cells marked HMerge 2 join the cell before them into one placed cell.
            while (k < n && k < rows[static_cast<size_t>(r)].Defs.size() &&
                   rows[static_cast<size_t>(r)].Defs[k].HMerge == 2)
                ++k;
            const int c0 = k0 == 0 ? 0 : columnOf(e[static_cast<size_t>(k0 - 1)]) + 1;
            // The last cell of a row reaches the grid's last column even when its own edge lies
            // left of it.
            const int c1 = k == n ? columns - 1 : columnOf(e[static_cast<size_t>(k - 1)]);
            const TRtfCellDef def0 = DefOf(rows[static_cast<size_t>(r)], k0, e[static_cast<size_t>(k0)]);
            int index = -1;
            if (def0.VMerge == 2 && row > 0 && above[static_cast<size_t>(c0)] >= 0) {
                TPlaced& up = table.Cells[static_cast<size_t>(above[static_cast<size_t>(c0)])];
                // The cell above is extended only when it starts and ends at the same columns and
                // its span reaches just to this row; otherwise this cell is placed on its own.
                if (up.Column == c0 && up.Column + up.ColumnSpan - 1 == c1 && up.Row + up.RowSpan == row) {
                    ++up.RowSpan;
                    for (int p = k0; p < k; ++p)
                        up.Parts.push_back(
                            {row - up.Row, r, p,
                             DefOf(rows[static_cast<size_t>(r)], p, e[static_cast<size_t>(p)])});
                    index = above[static_cast<size_t>(c0)];
                }
            }
            if (index < 0) {
                TPlaced cell;
                cell.Row = row;
                cell.Column = c0;
                cell.ColumnSpan = c1 - c0 + 1;
                cell.SourceRow = r;
                cell.SourceCell = k0;
                // Right keeps the first cell's own edge only where it differs from the grid edge
                // at the placed cell's last column.
                if (e[static_cast<size_t>(k0)] != table.Edges[static_cast<size_t>(c1)])
                    cell.Right = e[static_cast<size_t>(k0)];
                for (int p = k0 + 1; p < k; ++p)
                    cell.Parts.push_back(
                        {0, r, p, DefOf(rows[static_cast<size_t>(r)], p, e[static_cast<size_t>(p)])});
                index = static_cast<int>(table.Cells.size());
                table.Cells.push_back(std::move(cell));
            }
            covered.emplace_back(c0, index);
        }
        // Only columns where a cell starts are updated; stale entries in the others fail the
        // RowSpan check above.
        for (const auto& [column, index] : covered)
            above[static_cast<size_t>(column)] = index;
    }
    return table;
}

} // namespace

std::vector<int> RowEdges(const TRowShape& row)
{
    const int n = std::max(row.Cells, 1);
    std::vector<int> edges(static_cast<size_t>(n));
    int previous = 0;
    for (int k = 0; k < n; ++k) {
        // A missing edge lies 1440 past the one before, or one twip past it beyond FarEdge. Each
        // edge is then raised to at least one past the one before; e.g. rights 500 and 300
        // followed by an undefined cell give 500, 501, 1941.
        int edge = k < row.Defs.size()
                       ? row.Defs[k].Right
                       : (previous < FarEdge ? std::min(previous + DefaultWidth, FarEdge) : previous + 1);
        edge = std::max(edge, previous + 1);
        edges[static_cast<size_t>(k)] = edge;
        previous = edge;
    }
    return edges;
}

std::vector<TTable> Layout(const std::vector<TRowShape>& rows)
{
    std::vector<TTable> tables;
    std::vector<std::vector<int>> edges;
    edges.reserve(rows.size());
    for (const TRowShape& row : rows)
        edges.push_back(RowEdges(row));
    std::set<int> grid;
    long long cells = 0;
    int first = 0;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const std::vector<int>& e = edges[static_cast<size_t>(r)];
        long long fresh = 0;
        for (int edge : e)
            fresh += grid.count(edge) ? 0 : 1;
        const long long width = static_cast<long long>(grid.size()) + fresh;
        const long long height = r - first + 1;
        const long long count = cells + static_cast<long long>(e.size());
        // Keeps the grid's area at no more than 16 grid cells per cell read plus 4096. E.g. with
        // one cell per row and a new edge in every row, the 73rd row starts a new table, since 73
        // x 73 = 5329 > 16 x 73 + 4096 = 5264.
        if (r > first && height * width > GridPerCell * count + GridSlack) {
            tables.push_back(LayOut(rows, edges, first, r, grid));
            first = r;
            grid.clear();
            cells = 0;
        }
        grid.insert(e.begin(), e.end());
        cells += static_cast<long long>(e.size());
    }
    // The rows from the last cut onward form the final table; no rows give no tables.
    if (!rows.empty())
        tables.push_back(LayOut(rows, edges, first, static_cast<int>(rows.size()), grid));
    return tables;
}

} // namespace RtfTableLayout
