// The values of named cells by item: the grid the cell-values window shows and the CSV lines it
// exports from that grid.

#include "cells/CellValues.h"

#include "AsciiText.h"
#include "UtlIniList.h"
#include "cells/UWqCells.h"
#include "cells/WqFormula.h"
#include "outline/Subdoc.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{

// The columns: names to ask for and their captions.
void CollectColumns(const std::vector<TSubdoc*>& items, const std::vector<std::string>& headings,
                    std::vector<std::string>& names, std::vector<std::string>& captions)
{
    names.clear();
    captions.clear();
    if (headings.empty()) {
        TWqCellSet::CollectColumnNames(items, names);
        captions = names;
        return;
    }
    for (const std::string& line : headings) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        names.push_back(line.substr(0, eq));
        captions.push_back(UtlIniList::ValueOf(headings, names.back()));
    }
}

// The name request of a column: the name as a formula would ask for it (a heading may give it a
// scope form or an aggregate call of its own). A cell name that a formula cannot take as a name (a
// single letter, a function word) still names its cells: it is asked for as it stands, in the
// item's own scope.
TWqSumSpec ColumnRequest(const std::string& name)
{
    TWqSumSpec request = TWqFormula::ParseSumSpec(name, static_cast<TSubdoc*>(nullptr));
    const bool call = request.Token.find('(') != std::string::npos;
    if (request.Kind == TClassToken::tkName || request.Kind == TClassToken::tkCellRef ||
        (request.Kind == TClassToken::tkAggregate && call))
        return request;
    request.Kind = TClassToken::tkName;
    request.Scope = TClassToken::skName;
    request.Name = request.Token;
    request.Qualifier.clear();
    request.FunctionWord.clear();
    return request;
}

bool StartsFormula(const std::string& text)
{
    if (text.empty())
        return false;
    const char c = text[0];
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

} // namespace

std::string CellValues::QuotedField(const std::string& text)
{
    std::string field;
    field.reserve(text.size() + 3);
    field += '"';
    if (StartsFormula(text))
        field += '\'';
    // A line break inside a cell's text is a line separator (U+2028) in the note; in the file it is
    // a line break inside the quoted field, which spreadsheets show as one cell of several lines.
    static constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"')
            field += '"';
        if (c == kLineSeparator[0] && text.compare(at, kLineSeparator.size(), kLineSeparator) == 0) {
            field += kLineBreak;
            at += kLineSeparator.size() - 1;
            continue;
        }
        field += c;
    }
    field += '"';
    return field;
}

std::string CellValues::ShownText(const std::string& text)
{
    return StartsFormula(text) ? "'" + text : text;
}

std::string CellValues::CsvText(const std::vector<std::string>& lines)
{
    size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& line : lines) {
        bytes += line;
        bytes += kLineBreak;
    }
    return bytes;
}

TSubdoc* TValueGrid::Item(int32_t row) const
{
    if (row < 0 || row >= static_cast<int32_t>(Items.size()) || !Items[static_cast<size_t>(row)])
        return nullptr;
    return TSubdoc::FromHandle(Items[static_cast<size_t>(row)]);
}

int32_t TValueGrid::RowOf(const TSubdoc* item) const
{
    if (!item)
        return 0;
    for (size_t row = 1; row < Items.size(); ++row)
        if (Items[row] == item->Handle())
            return static_cast<int32_t>(row);
    return 0;
}

void TWqCellSet::FillValueGrid(TValueGrid& grid, const std::vector<TSubdoc*>& items,
                               const std::vector<std::string>& headings)
{
    std::vector<TSubdoc*> shown;
    shown.reserve(items.size());
    for (TSubdoc* item : items)
        if (item)
            shown.push_back(item);
    std::vector<std::string> names, captions;
    CollectColumns(shown, headings, names, captions);

    grid.Columns = static_cast<int32_t>(names.size());
    grid.ItemCount = static_cast<int32_t>(shown.size());
    grid.ColCount = (names.empty() ? 1 : grid.Columns) + 1;
    grid.RowCount = (shown.empty() ? 1 : grid.ItemCount) + 1;
    const size_t cells = static_cast<size_t>(grid.ColCount) * static_cast<size_t>(grid.RowCount);
    grid.Texts.assign(cells, std::string());
    grid.Numbers.assign(cells, 0);
    grid.Items.assign(static_cast<size_t>(grid.RowCount), 0);

    grid.Texts[0] = CellValues::kItems;
    for (int32_t c = 0; c < grid.Columns; ++c)
        grid.Texts[static_cast<size_t>(c) + 1] = captions[static_cast<size_t>(c)];
    if (names.empty())
        grid.Texts[1] = CellValues::kNoCells;
    if (shown.empty())
        grid.Texts[static_cast<size_t>(grid.ColCount)] = CellValues::kNoItems;

    // A column's request differs from item to item only in the asking item, so it is parsed once.
    std::vector<TWqSumSpec> requests;
    requests.reserve(names.size());
    for (const std::string& name : names)
        requests.push_back(ColumnRequest(name));
    std::vector<TWqCell*> matched;
    TWqSumRec sum;
    TRequestSession session(WqCellSet());
    for (size_t r = 0; r < shown.size(); ++r) {
        TSubdoc* item = shown[r];
        const size_t row = (r + 1) * static_cast<size_t>(grid.ColCount);
        grid.Texts[row] = item->TreeText;
        grid.Items[r + 1] = item->Handle();
        for (size_t c = 0; c < requests.size(); ++c) {
            TWqSumSpec& request = requests[c];
            request.Item = item;
            TWqFormula::CollectMatchingCells(request, matched);
            sum.SumItem = item;
            TWqFormula::Aggregate(matched, sum);
            grid.Texts[row + c + 1] = TWqFormula::AggregateText(CellValues::kSum, sum);
            grid.Numbers[row + c + 1] = !sum.SumError && sum.NumberCount > 0;
        }
    }
}

void TWqCellSet::BuildCsvLines(std::vector<std::string>& lines, const TValueGrid& grid,
                               const std::string& searchText, const std::string& projectTitle)
{
    lines.clear();
    if (grid.Columns == 0 || grid.ItemCount == 0)
        return;
    lines.reserve(static_cast<size_t>(grid.RowCount) + 3);
    lines.push_back(CellValues::QuotedField(projectTitle));
    lines.push_back(CellValues::QuotedField(searchText));
    lines.push_back(CellValues::kBlankLine);
    std::string header = CellValues::QuotedField(CellValues::kItemHeading);
    header += ',';
    header += CellValues::QuotedField(CellValues::kItemDescriptionHeading);
    for (int32_t c = 1; c < grid.ColCount; ++c) {
        header += ',';
        header += CellValues::QuotedField(grid.Cell(c, 0));
    }
    lines.push_back(std::move(header));
    for (int32_t r = 1; r < grid.RowCount; ++r) {
        std::string line = CellValues::QuotedField(std::to_string(r));
        line += ',';
        line += CellValues::QuotedField(grid.Cell(0, r));
        for (int32_t c = 1; c < grid.ColCount; ++c) {
            line += ',';
            const std::string& text = grid.Cell(c, r);
            if (grid.IsNumber(c, r))
                line += text;
            else if (!AsciiTrimView(text).empty())
                line += CellValues::QuotedField(text);
        }
        lines.push_back(std::move(line));
    }
}

void TWqCellSet::BuildCsvLines(std::vector<std::string>& lines, const std::vector<TSubdoc*>& items,
                               const std::string& searchText, const std::string& projectTitle,
                               const std::vector<std::string>& headings)
{
    TValueGrid grid;
    FillValueGrid(grid, items, headings);
    BuildCsvLines(lines, grid, searchText, projectTitle);
}
