/*
 * Holds the installed cell owner in a file-local pointer; installing one hands back its
 * predecessor.
 */
#include "outline/CellOwner.h"

namespace
{

TCellOwner* InstalledOwner = nullptr;

} // namespace

TCellOwner* CellOwner()
{
    return InstalledOwner;
}

TCellOwner* InstallCellOwner(TCellOwner* owner)
{
    TCellOwner* previous = InstalledOwner;
    InstalledOwner = owner;
    return previous;
}
