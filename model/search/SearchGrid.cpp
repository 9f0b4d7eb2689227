/*
 * Places a searcher's rows after earlier ones (an empty first cell marks an empty grid) and fits
 * text to a character width.
 */
#include "search/SearchGrid.h"

#include <QString>

int USearch::PlaceRows(TSearchGrid& grid, int count)
{
    if (!grid.Cell(0, 0).empty()) {
        const int first = grid.RowCount();
        grid.SetRowCount(first + count);
        return first;
    }
    grid.SetRowCount(count);
    return 0;
}

std::string USearch::PadOrCut(const std::string& text, int width)
{
    return QString::fromStdString(text).leftJustified(width, QLatin1Char(' '), true).toStdString();
}
