/*
 * Holds the one update port that brackets read; installing swaps it and returns the previous port,
 * which may be null.
 */
#include "outline/UpdateBracket.h"

namespace
{

TUpdatePort* InstalledPort = nullptr;

} // namespace

TUpdatePort* UpdatePort()
{
    return InstalledPort;
}

TUpdatePort* InstallUpdatePort(TUpdatePort* port)
{
    TUpdatePort* previous = InstalledPort;
    InstalledPort = port;
    return previous;
}
