#pragma once
// What the item display asks of the named cells: writing the calculated cell values into a shown
// note, rescanning an item's cells, and a cell's shown value for the item's line. The cell
// calculation installs them (the cells sit above the outline); without it notes are shown as
// stored, nothing is rescanned and the line's cell columns stay blank.

#include <functional>
#include <string>

class TSubdoc;
class TWPRichText;

struct TItemDisplayHooks {
    // Writes the item's calculated cell values into the text; true when the text changed.
    std::function<bool(TWPRichText& text, TSubdoc& item)> AssertCalculatedCellValues;
    // Rescans the item's cells (their names and formulas) from its note.
    std::function<void(TSubdoc& item)> VerifyMasterExistence;
    // The value text of the item's first cell of the upper-case name; empty when it has none.
    std::function<std::string(const TSubdoc& item, const std::string& upperName)> CellValueText;
};

TItemDisplayHooks& ItemDisplayHooks();
