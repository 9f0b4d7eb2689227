#pragma once
// A results grid and window for search tests: rows of cells and a hit each, the caption and
// how often the window was brought to the front.

#include "search/SearchGrid.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

class TFakeSearchGrid : public TSearchGrid, public TSearchResultsPort
{
public:
    struct TRow {
        std::array<std::string, TSearchGrid::kColumnCount> Cells;
        const TSearchHit* Hit = nullptr;
    };

    int RowCount() const override { return static_cast<int>(Rows.size()); }
    void SetRowCount(int rows) override { Rows.resize(static_cast<size_t>(std::max(rows, 1))); }
    std::string Cell(int column, int row) const override
    {
        return row < RowCount() ? Rows[static_cast<size_t>(row)].Cells[static_cast<size_t>(column)] : "";
    }
    void SetCell(int column, int row, const std::string& text) override
    {
        Rows.at(static_cast<size_t>(row)).Cells.at(static_cast<size_t>(column)) = text;
    }
    void SetObject(int row, const TSearchHit* hit) override { Rows.at(static_cast<size_t>(row)).Hit = hit; }
    const TSearchHit* Object(int row) const override { return Rows.at(static_cast<size_t>(row)).Hit; }

    void SetCaption(const std::string& caption) override { Caption = caption; }
    void ShowNormalInFront() override { ++Fronted; }

    // The rows as lines of cells joined by "|".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const TRow& row : Rows) {
            std::string line = row.Cells[0];
            for (size_t column = 1; column < row.Cells.size(); ++column)
                line += "|" + row.Cells[column];
            lines.push_back(line);
        }
        return lines;
    }

    std::vector<TRow> Rows = std::vector<TRow>(1);
    std::string Caption;
    int Fronted = 0;
};
