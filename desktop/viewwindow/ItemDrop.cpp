#include "viewwindow/ItemDrop.h"

#include "outline/Subdoc.h"
#include "outline/UtlTV.h"

namespace
{

// The target node shows the dragged item or one of its descendants: in another window of the
// same view the node is not in the dragged node's sub-tree, yet its item is in the item's.
bool InDraggedItemTree(const TOutline& sourceTree, TNodeHandle source, const TOutline& targetTree,
                       TNodeHandle target)
{
    const TSubdoc* dragged = UtlTV::ItemOf(sourceTree, source);
    if (!dragged)
        return false;
    for (const TSubdoc* item = UtlTV::ItemOf(targetTree, target); item; item = item->Parent)
        if (item == dragged)
            return true;
    return false;
}

} // namespace

bool AcceptsItemDrag(bool sourceIsOutline, bool sourceShowsBaseView, bool targetShowsBaseView)
{
    return sourceIsOutline && sourceShowsBaseView && targetShowsBaseView;
}

TDropDecision DecideItemDrop(const TOutline& sourceTree, TNodeHandle source, const TOutline& targetTree,
                             TNodeHandle target, bool onLabel, bool dragCopies)
{
    const bool sameOutline = &sourceTree == &targetTree;
    const bool move = sameOutline || dragCopies;
    if (!target)
        return {TDropPlacement::TopLevel, move};
    if (sameOutline && (target == source || UtlTV::IsAncestorNode(targetTree, source, target)))
        return {TDropPlacement::Refused, false};
    // Moving an item under itself would take it and its sub-tree out of the view's tree.
    if (move && InDraggedItemTree(sourceTree, source, targetTree, target))
        return {TDropPlacement::Refused, false};
    return {onLabel ? TDropPlacement::NextTo : TDropPlacement::FirstChild, move};
}
