#pragma once
// Named table cells of item notes, as far as the items use them: an item refers to the cells
// found in its note (TSubdoc::Cells) and reads their names, places and value texts; the cell set
// that owns every cell releases the cells of items that are about to be freed.

#include "UBaseObj.h"

#include <cstdint>
#include <string>
#include <vector>

class TSubdoc;

// One table cell of an item's note. Owned by the cell set, never by the item.
class TWqCell : public TBaseObj
{
public:
    explicit TWqCell(TSubdoc* item) : Item(item) {}

    // Name := the trimmed text; UpperName := its upper case (ASCII).
    void SetName(const std::string& text);

    TSubdoc* Item;         // the owning item; nil only for a recalculation's temporary cell
    std::string Name;      // as typed, trimmed
    std::string UpperName; // the form every match uses
    std::string ValueText; // the value as read from the note or as computed
    int32_t ParNr = 0;     // paragraph number of the cell at scan time
    int32_t Table = 0;     // index of the table within the note, 0 for the first
    int32_t Row = 0;       // row and column within the table, 0-based
    int32_t Column = 0;
};

// The owner of every cell (the program's one cell set), as an item set sees it.
class TCellOwner
{
public:
    virtual ~TCellOwner() = default;
    // Takes every cell of the items out of the owner; called before the items are freed.
    virtual void ReleaseItems(const std::vector<TSubdoc*>& items) = 0;
};

// The installed cell owner (none until start-up creates the cell set); returns the one replaced.
TCellOwner* CellOwner();
TCellOwner* InstallCellOwner(TCellOwner* owner);
