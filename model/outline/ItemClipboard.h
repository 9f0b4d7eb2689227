#pragma once
// The item clipboard and the program's three clipboard commands. On a view window's outline, cut
// and copy remember the selected node and paste copies that node's sub-tree with its items next
// to the selected node; on its note editor and edit boxes they use the system clipboard.
//
// A paste after a cut made in a window that shows a whole view (a base view) moves the cut items
// instead of copying them: within one project the items themselves move with their keys,
// references and flags; into another project they are copied and the originals leave their own
// project as deleted items do. After a cut made in any other window a paste copies, and the cut
// items stay where they were (only their nodes go).

#include "OutlinePort.h"
#include "outline/UtlTV.h"

class TExceptionSet;
class TView;
class TViewSet;
class TViewWindowPort;

namespace UProblemDomain
{
inline constexpr const char* kStandardCut = "StandardCut";
inline constexpr const char* kStandardCopy = "StandardCopy";
inline constexpr const char* kStandardPaste = "StandardPaste";
} // namespace UProblemDomain

// The program keeps one item clipboard (with the open projects). User-interface thread only.
class TItemClipboard
{
public:
    // `log` receives the commands' failures; borrowed, may be null.
    explicit TItemClipboard(TExceptionSet* log) : FLog(log) {}

    struct TNodeOfWindow {
        TViewWindowPort* Window = nullptr; // valid for the current call only
        TNodeHandle Node = 0;
    };
    // The clipboard node and the first view window whose outline still holds it; none when no
    // open view window holds it.
    TNodeOfWindow ClipboardNode() const;

    // The node last cut or copied (it may be gone since).
    TNodeHandle ClipboardItem = 0;
    // False after a cut, true after a copy or after a cut was pasted.
    bool ClipboardCopyMode = true;
    // The last cut was made in a window that shows a base view.
    bool CutFromBaseView = false;

    TExceptionSet* Log() const { return FLog; }

private:
    TExceptionSet* FLog;
};

// Gives every new node, in pre-order, an item of the view: a copy of the item it shows placed under
// its parent node's item after its previous sibling node's item, or, with move, the item itself
// moved there (a copy when it cannot move there). Nothing without a view. Pastes and drops of
// outline sub-trees use it.
void PlaceNodeItems(TOutline& outline, TView* view, const TNodeList& newNodes, bool move);

// The cut command on the main window's active view window (nothing without one); the view set's
// project file is marked modified.
void StandardCut(TItemClipboard& clipboard, TViewSet* viewSet);
// The copy command on the active view window.
void StandardCopy(TItemClipboard& clipboard);
// The paste command on the active view window.
void StandardPaste(TItemClipboard& clipboard);
