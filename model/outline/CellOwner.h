#pragma once
// The port through which an item set hands its items' cells back before it frees the items. The
// cells sit above the outline: the cell set is the owner that start-up installs (see
// InstallWqCellSet); without one, items are freed without telling anyone. User-interface thread
// only.

#include <vector>

class TSubdoc;

// The owner of every cell, as an item set sees it.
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
