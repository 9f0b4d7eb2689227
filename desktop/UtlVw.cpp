/*
 * Copies each of the six fields of a main-window layout from source to target, one by one, and
 * always returns true.
 */
#include "UtlVw.h"

bool UtlVw::CopyLayout(const TMainWindowLayout& source, TMainWindowLayout& target)
{
    target.ClientWidth = source.ClientWidth;
    target.ClientHeight = source.ClientHeight;
    target.StatusPanelTop = source.StatusPanelTop;
    target.StatusPanelHeight = source.StatusPanelHeight;
    target.ToolBarPanelTop = source.ToolBarPanelTop;
    target.ToolBarPanelHeight = source.ToolBarPanelHeight;
    return true;
}
