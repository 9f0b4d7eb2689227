#pragma once
// TClassView's model routines: the comparison form of captions, view names and template keys,
// and the common view of a list of items. The routines that make and fill view windows live
// with the view window.

#include <string>
#include <vector>

class TCreationParameters;
class TMainWindowPort;
class TOutline;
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
};
