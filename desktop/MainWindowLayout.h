#pragma once
// The main window's layout as the view search hands it to its results window: the client area's
// size and where the status panel and the tool-bar panel lie, in pixels.

#include <cstdint>

struct TMainWindowLayout {
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    int32_t StatusPanelTop = 0;
    int32_t StatusPanelHeight = 0;
    int32_t ToolBarPanelTop = 0;
    int32_t ToolBarPanelHeight = 0;

    friend bool operator==(const TMainWindowLayout&, const TMainWindowLayout&) = default;
};
