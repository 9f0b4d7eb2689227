/*
 * Implements cut, copy and paste for the active view window. With the outline focused, cut and
 * copy only remember the selected node in the clipboard's fields. Paste then copies that node's
 * subtree under the selected node, or to the top level, and places the new nodes' items in the
 * view through PlaceNodeItems. With a note editor or edit box focused, the window's own text
 * clipboard is used. Each routine reports a std::exception to the clipboard's log instead of
 * passing it on.
 */
#include "outline/ItemClipboard.h"

#include "Ports.h"
#include "QZip.h"
#include "UExceptions.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

namespace
{

void Report(const TItemClipboard& clipboard, const char* routine, const std::exception& e)
{
    // Nothing is reported when the clipboard has no log.
    if (clipboard.Log())
        clipboard.Log()->Add(UProblemDomain::kUnit, routine, e.what(), ecSystem);
}

} // namespace

void PlaceNodeItems(TOutline& outline, TView* view, const TNodeList& newNodes, bool move)
{
    if (!view)
        return;
    for (const TNodeHandle node : newNodes) {
        TSubdoc* item = UtlTV::ItemOf(outline, node);
        if (!item)
            continue;
        // The item goes below the parent node's item and after the item of the node's previous
        // sibling; a first child (index 0) has no item to follow.
        const TNodeHandle parentNode = outline.Parent(node);
        const int index = outline.IndexOf(node);
        TSubdoc* parent = UtlTV::ItemOf(outline, parentNode);
        TSubdoc* after = index > 0 ? UtlTV::ItemOf(outline, outline.Child(parentNode, index - 1)) : nullptr;
        // Moving is tried only for a cut from a base view; when it is not asked for, or MoveItem
        // gives nil, the item is copied instead.
        TSubdoc* placed = move ? view->Items.MoveItem(parent, after, item) : nullptr;
        if (!placed)
            placed = view->Items.CopyItem(parent, after, item);
        // The node is rebound to the placed item at once. A later node in the list whose parent or
        // previous sibling came earlier therefore finds the placed item rather than the source.
        outline.SetData(node, placed->Handle());
    }
}

TItemClipboard::TNodeOfWindow TItemClipboard::ClipboardNode() const
{
    if (ClipboardItem == 0)
        return {};
    // ClipboardItem is a node handle; the source is the first view window whose outline still
    // holds it. Once that node has gone from every window, none is found.
    for (TViewWindowPort* window : MainWindow().ViewWindows())
        if (window && UtlTV::FindNode(window->Outline(), ClipboardItem))
            return {window, ClipboardItem};
    return {};
}

void StandardCut(TItemClipboard& clipboard, TViewSet* viewSet)
{
    try {
        TViewWindowPort* window = MainWindow().ActiveViewWindow();
        if (!window)
            return;
        // The project is marked modified before the focused control is known, even when nothing
        // ends up cut.
        if (viewSet && viewSet->ProjectManager)
            viewSet->ProjectManager->SetModified(true);
        switch (window->ActiveControl()) {
        case TActiveControl::Outline:
            // A cut takes nothing out of the outline yet; the paste deletes the source nodes.
            clipboard.ClipboardItem = window->Outline().Selected();
            clipboard.ClipboardCopyMode = false;
            // Only a cut from a base view later moves items instead of copying them.
            clipboard.CutFromBaseView = window->IsBaseView();
            break;
        case TActiveControl::NoteEditor:
        case TActiveControl::EditBox:
            window->CutToClipboard();
            break;
        case TActiveControl::Other:
            break;
        }
    } catch (const std::exception& e) {
        Report(clipboard, UProblemDomain::kStandardCut, e);
    }
}

void StandardCopy(TItemClipboard& clipboard)
{
    try {
        TViewWindowPort* window = MainWindow().ActiveViewWindow();
        if (!window)
            return;
        switch (window->ActiveControl()) {
        case TActiveControl::Outline:
            clipboard.ClipboardItem = window->Outline().Selected();
            clipboard.ClipboardCopyMode = true;
            // A copy never moves items on paste.
            clipboard.CutFromBaseView = false;
            break;
        case TActiveControl::NoteEditor:
        case TActiveControl::EditBox:
            window->CopyToClipboard();
            break;
        case TActiveControl::Other:
            break;
        }
    } catch (const std::exception& e) {
        Report(clipboard, UProblemDomain::kStandardCopy, e);
    }
}

void StandardPaste(TItemClipboard& clipboard)
{
    try {
        TViewWindowPort* window = MainWindow().ActiveViewWindow();
        if (!window)
            return;
        switch (window->ActiveControl()) {
        case TActiveControl::Outline: {
            TOutline& outline = window->Outline();
            const TItemClipboard::TNodeOfWindow source = clipboard.ClipboardNode();
            const TNodeHandle target = outline.Selected();
            TNodeList newNodes, sourceNodes;
            bool move = false;
            if (source.Window) {
                TOutline& sourceTree = source.Window->Outline();
                // Both calls fill newNodes with the copies and sourceNodes with the nodes they
                // were copied from.
                const TNodeHandle top =
                    target != 0
                        ? UtlTV::CopyNode(sourceTree, source.Node, outline, target, newNodes, sourceNodes)
                        : UtlTV::CopyNodeToTree(sourceTree, source.Node, outline, newNodes, sourceNodes);
                // The top copy is selected only when it is in this outline.
                if (outline.Contains(top))
                    outline.Select(top);
                // After a cut is pasted, the source nodes are deleted and the clipboard points at
                // the first new node in copy mode. A second paste therefore copies what the first
                // one placed.
                if (!clipboard.ClipboardCopyMode) {
                    move = clipboard.CutFromBaseView;
                    UtlTV::DeleteNodes(sourceTree, sourceNodes);
                    clipboard.ClipboardItem = newNodes.empty() ? 0 : newNodes.front();
                    clipboard.ClipboardCopyMode = true;
                    clipboard.CutFromBaseView = false;
                }
            }
            // With no source found, newNodes is empty and no item is placed, yet the first view is
            // still marked modified.
            TView* view = window->GetFirstView();
            PlaceNodeItems(outline, view, newNodes, move);
            window->MarkViewModified(view);
            break;
        }
        case TActiveControl::NoteEditor:
            window->PasteFromClipboard();
            // A paste into the note editor marks the view modified; a paste into an edit box does
            // not.
            window->MarkViewModified(window->GetFirstView());
            break;
        case TActiveControl::EditBox:
            window->PasteFromClipboard();
            break;
        case TActiveControl::Other:
            break;
        }
    } catch (const std::exception& e) {
        Report(clipboard, UProblemDomain::kStandardPaste, e);
    }
}
