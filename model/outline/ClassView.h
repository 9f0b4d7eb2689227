#pragma once
// TClassView: the routines that connect the model to the view windows: the comparison form of
// captions, view names and template keys, the common view of a list of items, filling a window's
// outline, and the item display (ClassViewDisplay.cpp): loading the selected item into its window
// and committing the edited note back into the item. Windows are reached through their port; the
// view window itself makes its widgets.

#include "OutlinePort.h"

#include <string>
#include <vector>

class TCreationParameters;
class TMainWindowPort;
class TSubdoc;
class TView;
class TViewWindowPort;

class TClassView
{
public:
    TClassView() = delete;

    // The text trimmed and upper-cased (ASCII), then every character other than "0".."9" and
    // "A".."Z" replaced by "_" (a character of several UTF-8 bytes by one "_").
    static std::string NormalizeName(const std::string& text);
    // The view of the first item when every item belongs to it; nil for an empty list or mixed views.
    static TView* CommonView(const std::vector<TSubdoc*>& items);
    // A new window of the whole view, from fresh parameters of the view, with its roots and their
    // descendants; nil when the main window could not make it (it reports why).
    static TViewWindowPort* NewViewWindow(TMainWindowPort& mainWindow, TView& view);
    // The outline := a top-level node for each item that has none yet (its item-list line), with
    // the item's descendants below it when asked.
    static void FillTree(const TCreationParameters& parameters, const std::vector<TSubdoc*>& items,
                         TOutline& tree, bool withDescendants, bool card);
    // Detaches every node from its item, then deletes all nodes.
    static void ClearTree(TOutline& tree);

    // --- the item display (ClassViewDisplay.cpp) ----------------------------------------------
    // Loads the selected item into the window: caption, references, note (in the project's note
    // font, read-only for a read-only item). Showing an item marks nothing modified and leaves its
    // stored note as it is unless its calculated cell values changed the text.
    static void ShowSelectedItem(TViewWindowPort& window);
    // Commits the window's edited note into the selected item (only when the item's text is
    // marked modified); records the node's index path in the item.
    static void RefreshSubdocs(TViewWindowPort& window);
    // Refills the outline from the window's base view and selects the item last selected (or the
    // first node); returns the selected node (0 for an empty outline, whose editor is cleared).
    static TNodeHandle RebuildViewWindow(TViewWindowPort& window);
    // Rescans the node's item's cells and rewrites the node's text.
    static void RefreshItemDisplay(TViewWindowPort& window, TNodeHandle node);
    // Writes the calculated cell values into the notes of the items that have cells; a note whose
    // text the values do not change is not stored again.
    static void WriteCellValues(const std::vector<TSubdoc*>& items);
};
