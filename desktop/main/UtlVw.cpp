/*
 * Copies the client size and the status-bar and tool-bar positions and heights from one layout
 * record to another; no other field is written.
 */
#include "main/UtlVw.h"

#include "main/FMain.h"

bool UtlVw::CopyLayout(const TMainWindowLayout& source, TMainWindowLayout& target)
{
    target.ClientWidth = source.ClientWidth;
    target.ClientHeight = source.ClientHeight;
    target.StatusTop = source.StatusTop;
    target.StatusHeight = source.StatusHeight;
    target.ToolBarTop = source.ToolBarTop;
    target.ToolBarHeight = source.ToolBarHeight;
    return true;
}
