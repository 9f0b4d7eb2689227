#pragma once
// The decision of a drop of outline items: whether an outline accepts a dragged node, where the
// dropped copy goes and whether the items are copied or moved. One pure function over the outline
// port, so that every case is tested without a drag; the view window's drag glue asks it and does
// what it says.

#include "OutlinePort.h"

// Where the dropped copy of the dragged node (with its sub-tree) goes.
enum class TDropPlacement {
    Refused,    // nothing happens: the drop lies in the dragged node's own sub-tree
    NextTo,     // right after the target node when it comes at or after the dragged node in the
                // same outline, else right before it
    FirstChild, // the target node's first child
    TopLevel,   // a new last top-level node
};

struct TDropDecision {
    TDropPlacement Placement = TDropPlacement::Refused;
    // The items move (the dragged nodes go); otherwise the new nodes get copies of the items.
    bool Move = false;
    bool operator==(const TDropDecision&) const = default;
};

// An outline accepts a drag only from an outline, and only when both windows show a whole view.
bool AcceptsItemDrag(bool sourceIsOutline, bool sourceShowsBaseView, bool targetShowsBaseView);

// The drop of the node `source` of `sourceTree` on `targetTree`: `target` is the node under the
// drop point (0 over empty space) and `onLabel` tells whether the point lies on its text rather than
// elsewhere on its row; `dragCopies` is the source project's switch, set when Shift was held as
// the drag began. "The same outline" is the same object: every window's outline has one name.
// - on a node: on the label next to it, elsewhere on the row as its first child; refused on the
//   dragged node itself and on its descendants (in the same outline), and a move onto a node of
//   the dragged item or of one of its descendants (in another window of the same view);
// - over empty space: a new top-level node;
// - the items move within one outline or with the switch set; between outlines they are copied.
TDropDecision DecideItemDrop(const TOutline& sourceTree, TNodeHandle source, const TOutline& targetTree,
                             TNodeHandle target, bool onLabel, bool dragCopies);
