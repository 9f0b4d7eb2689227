#include "cells/UWqCells.h"

#include "UtlStr.h"

namespace
{

TCellOwner* InstalledOwner = nullptr;

} // namespace

void TWqCell::SetName(const std::string& text)
{
    Name = UtlStr::Trim(text);
    UpperName = UtlStr::UpperCase(Name);
}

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
