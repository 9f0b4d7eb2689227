#pragma once
// The named-cell values of a list of items as one table: a grid of texts with a row per item and a
// column per cell name (TWqCellSet::FillValueGrid), and the same table as the lines of a CSV file
// (TWqCellSet::BuildCsvLines), which the cell-values window shows and exports. The CSV is written
// from the grid, so the file holds what the window shows.
//
// CSV fields follow RFC 4180: a text field is enclosed in double quotes with its inner double
// quotes doubled, so no text breaks its row; a line separator (U+2028, a line break inside a table
// cell of a note) becomes a line break inside the quoted field. A text that begins with "=", "+",
// "-", "@", a tab or a carriage return gets a leading apostrophe, so that a spreadsheet opening the
// file takes it as text, never as a formula.
// Numbers (the sums of number cells) are written bare.

#include "UBaseObj.h"

#include <cstdint>
#include <string>
#include <vector>

class TSubdoc;

namespace CellValues
{
inline constexpr const char* kItems = "Items";
inline constexpr const char* kNoCells = "<No Cells>";
inline constexpr const char* kNoItems = "<No Items>";
inline constexpr const char* kItemHeading = "Item";
inline constexpr const char* kItemDescriptionHeading = "Item Description";
// The third line of the file: a field holding one blank.
inline constexpr const char* kBlankLine = "\" \"";
// The aggregate word of every value cell.
inline constexpr const char* kSum = "SUM";
// Between the lines of the file.
inline constexpr const char* kLineBreak = "\r\n";

// The text as one CSV text field: in double quotes, inner double quotes doubled, line separators
// made line breaks, and an apostrophe in front of a text that a spreadsheet would read as a
// formula.
std::string QuotedField(const std::string& text);
// The text a spreadsheet shows for a field written by QuotedField (the apostrophe included).
std::string ShownText(const std::string& text);
// The lines joined, each followed by kLineBreak: the bytes of the file.
std::string CsvText(const std::vector<std::string>& lines);
} // namespace CellValues

// The grid of values: ColCount columns by RowCount rows, one fixed row (the headings; the cell
// (0, 0) "Items") and one fixed column (the items' captions, each row's item attached). A grid of
// no column has two columns and "<No Cells>" in (1, 0); one of no item two rows and "<No Items>"
// in (0, 1).
struct TValueGrid {
    int32_t ColCount = 0;
    int32_t RowCount = 0;
    std::vector<std::string> Texts; // row by row
    std::vector<uint8_t> Numbers;   // row by row: 1 where a value cell holds a sum of numbers
    std::vector<TObjHandle> Items;  // by row: the item attached to column 0 (0 for none)
    int32_t Columns = 0;            // the cell names shown (0 for "<No Cells>")
    int32_t ItemCount = 0;          // the items shown (0 for "<No Items>")

    const std::string& Cell(int32_t col, int32_t row) const
    {
        return Texts[static_cast<size_t>(row) * ColCount + col];
    }
    bool IsNumber(int32_t col, int32_t row) const
    {
        return Numbers[static_cast<size_t>(row) * ColCount + col];
    }
    // The item attached to the row; nil for the fixed row, "<No Items>" and an item freed since.
    TSubdoc* Item(int32_t row) const;
    // The row of the item (its position + 1); 0 when it is not in the grid.
    int32_t RowOf(const TSubdoc* item) const;
};
