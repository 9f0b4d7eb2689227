#pragma once
// Copying a main-window layout record.

#include "MainWindowLayout.h"

class UtlVw
{
public:
    UtlVw() = delete;

    // Copies the six numbers of the source layout into the target; true.
    static bool CopyLayout(const TMainWindowLayout& source, TMainWindowLayout& target);
};
