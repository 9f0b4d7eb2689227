#pragma once
// Copying a main-window layout record (TMainWindowLayout, declared with the main window).

struct TMainWindowLayout;

class UtlVw
{
public:
    UtlVw() = delete;

    // Copies the six numbers of the source layout into the target; true.
    static bool CopyLayout(const TMainWindowLayout& source, TMainWindowLayout& target);
};
