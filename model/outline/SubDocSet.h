#pragma once
// TSubDocSet: every item of one view, flat, in item-set order, and their owner. Tree links live
// in the items and in the view's root lists. User-interface thread only.

#include "UBaseObj.h"

#include <memory>
#include <string>
#include <vector>

class TSubdoc;
class TView;

namespace UProblemDomain
{
inline constexpr const char* kSubdocSetUnit = "TSubdocSet";
inline constexpr const char* kIllegalSubdoc = "Illegal subdoc encountered!";
} // namespace UProblemDomain

class TSubDocSet : public TBaseObj
{
public:
    explicit TSubDocSet(TView* view);
    ~TSubDocSet() override;
    TSubDocSet(const TSubDocSet&) = delete;
    TSubDocSet& operator=(const TSubDocSet&) = delete;

    // Releases the items' cells from the cell owner, then frees every item (last first).
    void Clear();
    int Count() const;
    // The item at the index; nil at or past the end (or below 0).
    TSubdoc* Item(int index) const;
    // Appends the item, which the set then owns; returns it. An item already in the set stays.
    TSubdoc* Include(std::unique_ptr<TSubdoc> item);
    // Takes the item out of the set (not freed): the caller owns it. Nil when it is not here.
    std::unique_ptr<TSubdoc> Remove(TSubdoc* item);
    bool Contains(const TSubdoc* item) const;
    // A new item of the view with a new NoteHdrSK1, appended; it is in no tree yet.
    TSubdoc* AddItem(const std::string& caption);
    // A new item (as AddItem) linked under the parent (nil: among the view's roots) right after
    // the sibling, or last when the sibling is nil or not there. Returns it.
    TSubdoc* AddItemUnder(TSubdoc* parent, const std::string& caption, TSubdoc* after = nullptr);
    // A new item (as AddItem) linked first under the parent (nil: first of the view's roots).
    TSubdoc* AddFirstItemUnder(TSubdoc* parent, const std::string& caption);
    // The last item whose NoteHdrSK3 equals the key exactly; nil for a key that trims to nothing.
    TSubdoc* FindBySK3(const std::string& key) const;
    // The list := every item in set order.
    void CopyToList(std::vector<TSubdoc*>& list) const;
    // Some item's stored note is not empty.
    bool HasText() const;
    // Puts the items in the given order. REQUIRES: the order holds every item of the set once.
    void Reorder(const std::vector<TSubdoc*>& order);

    // A copy of the source alone (caption, descriptor, first folder key, note, flags) placed
    // under the parent (nil: among the view's roots) right after the sibling (first when the
    // sibling is not there). Returns the copy.
    TSubdoc* CopyItem(TSubdoc* parent, TSubdoc* after, TSubdoc* source);
    // Moves the item with its sub-tree under the parent of this set's view, after the sibling.
    // Into another project only a copy of the item travels; the item leaves its view as a
    // deleted item does (out of its set and root lists, marked removed in its own project, kept
    // by that project until it goes) and its children take its place there. Returns the moved
    // item or the copy; nil (nothing changed) when the parent is the item itself or inside its
    // sub-tree.
    TSubdoc* MoveItem(TSubdoc* parent, TSubdoc* after, TSubdoc* item);
    // Deletes the listed items of this set, each with its whole sub-tree: every item goes from
    // its parent's children, the view's root lists and the set, the last descendant first, is
    // marked removed in its project (so that the next save deletes its rows, also when a later
    // step fails) and is kept by that project until it goes, since outline nodes and the item
    // clipboard may still name it; without a project it is freed. Listed items that are not in
    // this set (another view's, or gone with an earlier sub-tree) are skipped. Returns the handles
    // of the items that went, in the order they went. Linear in the items that go.
    std::vector<TObjHandle> DeleteItemTrees(const std::vector<TSubdoc*>& tops);
    // Re-homes the item's descendants into the item's view (and its set), from the old view.
    void AdoptChildren(TSubdoc* item, TView* oldView);

    TView* View; // the view the set belongs to; not owned

private:
    void Compact() const;

    // Items in set order, each knowing its slot; a removed item leaves an empty slot until the
    // next compaction, so that taking many items out stays linear.
    mutable std::vector<std::unique_ptr<TSubdoc>> FItems;
    mutable size_t FHoles = 0;
};
