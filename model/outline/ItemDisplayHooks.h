#pragma once
// What the item display asks of the named cells: writing the calculated cell values into a shown
// note, and rescanning an item's cells. The cell calculation installs them; without it notes are
// shown as stored and nothing is rescanned.

#include <functional>

class TSubdoc;
class TWPRichText;

struct TItemDisplayHooks {
    // Writes the item's calculated cell values into the text; true when the text changed.
    std::function<bool(TWPRichText& text, TSubdoc& item)> AssertCalculatedCellValues;
    // Rescans the item's cells (their names and formulas) from its note.
    std::function<void(TSubdoc& item)> VerifyMasterExistence;
};

TItemDisplayHooks& ItemDisplayHooks();
