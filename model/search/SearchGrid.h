#pragma once
// What the searchers of the search thread write into: the grid of the results window and the
// window itself, as the model sees them, and the hit that a grid row points to. The desktop
// implements both ports; tests use plain fakes. Every call runs on the user-interface thread.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A find of one of the searchers. A hit row of the grid points to its hit; the hit belongs to its
// searcher and lives as long as the search thread.
class TSearchHit
{
public:
    virtual ~TSearchHit() = default;
};

// The hits of one searcher, owned, in the order they were added.
template <class THit> class TSearcherHitSet
{
public:
    THit* Add()
    {
        FHits.push_back(std::make_unique<THit>());
        return FHits.back().get();
    }
    int Count() const { return static_cast<int>(FHits.size()); }
    // REQUIRES: 0 <= index < Count().
    THit* Get(int index) const { return FHits[static_cast<size_t>(index)].get(); }
    void Clear() { FHits.clear(); }

private:
    std::vector<std::unique_ptr<THit>> FHits;
};

// The results grid: rows of kColumnCount text cells, each hit row carrying its hit in column 0. A
// grid set to no rows keeps one empty row.
class TSearchGrid
{
public:
    // Text cells of every row.
    static constexpr int kColumnCount = 4;

    virtual ~TSearchGrid() = default;
    virtual int RowCount() const = 0;
    // Rows beyond the count are dropped, new ones are empty; 0 keeps one empty row.
    virtual void SetRowCount(int rows) = 0;
    // "" for a row beyond the grid. REQUIRES: 0 <= column < kColumnCount.
    virtual std::string Cell(int column, int row) const = 0;
    // REQUIRES: 0 <= column < kColumnCount and 0 <= row < RowCount().
    virtual void SetCell(int column, int row, const std::string& text) = 0;
    // The hit of the row (nil for none). REQUIRES: the hit outlives the row.
    virtual void SetObject(int row, const TSearchHit* hit) = 0;
    virtual const TSearchHit* Object(int row) const = 0;
};

// The results window around the grid.
class TSearchResultsPort
{
public:
    virtual ~TSearchResultsPort() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // Restores the window to its normal state and brings it to the front.
    virtual void ShowNormalInFront() = 0;
};

namespace USearch
{
// The row where `count` new rows of a searcher begin: after the rows already there when the first
// cell is not empty (the grid grows by `count`), else 0 with the grid set to `count` rows.
int PlaceRows(TSearchGrid& grid, int count);
// Blanks appended or the text cut, to `width` characters (not bytes).
std::string PadOrCut(const std::string& text, int width);

// Writes the hits [first, first + count) of a searcher's set (cut to what it holds) on the rows
// PlaceRows gives them, each row pointing to its hit; `fill(grid, row, hit)` writes the row's cells.
// Nothing without a grid.
template <class THits, class TFill>
void ReportHits(TSearchGrid* grid, const THits& hits, int first, int count, TFill fill)
{
    if (!grid)
        return;
    count = std::max(0, std::min(count, hits.Count() - first));
    int row = PlaceRows(*grid, count);
    for (int i = first; i < first + count; ++i, ++row) {
        const auto& hit = *hits.Get(i);
        grid->SetObject(row, &hit);
        fill(*grid, row, hit);
    }
}
} // namespace USearch
