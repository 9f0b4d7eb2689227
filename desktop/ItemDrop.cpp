/*
 * Decides item drags between outlines. A drag is accepted only from an outline that shows the base
 * view onto a target that also shows it. A drop without a target goes to top level. Within one
 * outline, dropping onto the source, or where IsAncestorNode(source, target) holds, is refused.
 * Any other drop goes beside the target or as its first child.
 */
#include "ItemDrop.h"

#include "outline/UtlTV.h"

bool AcceptsItemDrag(bool sourceIsOutline, bool sourceShowsBaseView, bool targetShowsBaseView)
{
    return sourceIsOutline && sourceShowsBaseView && targetShowsBaseView;
}

TDropDecision DecideItemDrop(const TOutline& sourceTree, TNodeHandle source, const TOutline& targetTree,
                             TNodeHandle target, bool onLabel, bool dragCopies)
{
    const bool sameOutline = &sourceTree == &targetTree;
    // The move flag is true whenever both trees are one outline or dragCopies is set.
    const bool move = sameOutline || dragCopies;
    if (!target)
        return {TDropPlacement::TopLevel, move};
    if (sameOutline && (target == source || UtlTV::IsAncestorNode(targetTree, source, target)))
        return {TDropPlacement::Refused, false};
    return {onLabel ? TDropPlacement::NextTo : TDropPlacement::FirstChild, move};
}
