#include "outline/SubDocSet.h"

#include "UExceptions.h"
#include "UProjectSchema.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/CellOwner.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <algorithm>

namespace
{

// Inserts the item into the list right after the sibling, or at the front when the sibling is
// not in the list.
void InsertAfter(std::vector<TSubdoc*>& list, TSubdoc* after, TSubdoc* item)
{
    const auto at = std::find(list.begin(), list.end(), after);
    list.insert(at == list.end() ? list.begin() : at + 1, item);
}

// Inserts the item into the list right after the sibling, or last when the sibling is not there.
void AppendAfter(std::vector<TSubdoc*>& list, TSubdoc* after, TSubdoc* item)
{
    const auto at = after ? std::find(list.begin(), list.end(), after) : list.end();
    list.insert(at == list.end() ? list.end() : at + 1, item);
}

// Takes the item out of the list, searching from the end (a sub-tree goes last child first).
void Unlist(std::vector<TSubdoc*>& list, const TSubdoc* item)
{
    const auto found = std::find(list.rbegin(), list.rend(), item);
    if (found != list.rend())
        list.erase(std::next(found).base());
}

void Erase(std::vector<TSubdoc*>& list, TSubdoc* item)
{
    const auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end())
        list.erase(at);
}

TViewSet* ProjectOf(const TView* view)
{
    return view ? view->ViewSet : nullptr;
}

// Replaces the item in the list by the items given, in their order; nothing when it is not there.
void ReplaceBy(std::vector<TSubdoc*>& list, TSubdoc* item, const std::vector<TSubdoc*>& by)
{
    const auto at = std::find(list.begin(), list.end(), item);
    if (at == list.end())
        return;
    list.insert(list.erase(at), by.begin(), by.end());
}

// Takes an item that moved into another project out of its view as a deletion does, so that no
// outline rebuilt from the view, no save and no reopen shows it again: it goes from its view's
// set and root lists and is marked removed in its project (which keeps it until it goes, for
// outline nodes that still name it). Its children stay in the view, in its place.
void LeaveView(TView& view, TSubdoc* item)
{
    const std::vector<TSubdoc*> children = std::move(item->Children);
    item->Children.clear();
    for (TSubdoc* child : children)
        child->Parent = item->Parent;
    ReplaceBy(item->Parent ? item->Parent->Children : view.Roots, item, children);
    ReplaceBy(view.IsolatedRoots, item, children);
    ReplaceBy(view.FieldMappedRoots, item, children);
    item->Parent = nullptr;
    std::unique_ptr<TSubdoc> owned = view.Items.Remove(item);
    if (TViewSet* project = view.ViewSet) {
        project->MarkItemRemoved(item);
        project->KeepDetached(std::move(owned));
    }
}

} // namespace

TSubDocSet::TSubDocSet(TView* view) : View(view) {}

TSubDocSet::~TSubDocSet()
{
    Clear();
}

void TSubDocSet::Clear()
{
    Compact();
    std::vector<TSubdoc*> items;
    CopyToList(items);
    TViewSet* project = ProjectOf(View);
    for (TSubdoc* item : items) {
        item->CalcState = -1;
        item->Cells.clear();
        // An item freed before the next save must not stay named among the removed items.
        if (item->Removed && project)
            project->UnmarkItemRemoved(item);
    }
    if (TCellOwner* owner = CellOwner(); owner && !items.empty())
        owner->ReleaseItems(items);
    // The root lists only refer to items; none of them may name a freed one.
    if (View) {
        View->Roots.clear();
        View->IsolatedRoots.clear();
        View->FieldMappedRoots.clear();
    }
    while (!FItems.empty())
        FItems.pop_back();
    FHoles = 0;
}

void TSubDocSet::Compact() const
{
    if (FHoles == 0)
        return;
    FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FSetSlot = static_cast<uint32_t>(i);
    FHoles = 0;
}

int TSubDocSet::Count() const
{
    return static_cast<int>(FItems.size() - FHoles);
}

TSubdoc* TSubDocSet::Item(int index) const
{
    Compact();
    if (index < 0 || static_cast<size_t>(index) >= FItems.size())
        return nullptr;
    TSubdoc* item = FItems[static_cast<size_t>(index)].get();
    if (!TBaseObj::IsValid(item)) {
        TViewSet* viewSet = ProjectOf(View);
        if (viewSet && viewSet->ExceptionSet)
            viewSet->ExceptionSet->Add(UProblemDomain::kSubdocSetUnit, "Item", UProblemDomain::kIllegalSubdoc,
                                       ecSystem);
    }
    return item;
}

bool TSubDocSet::Contains(const TSubdoc* item) const
{
    return item && item->FSetSlot < FItems.size() && FItems[item->FSetSlot].get() == item;
}

TSubdoc* TSubDocSet::Include(std::unique_ptr<TSubdoc> item)
{
    if (!item)
        return nullptr;
    TSubdoc* raw = item.get();
    if (Contains(raw)) {
        item.release(); // already owned here
        return raw;
    }
    raw->FSetSlot = static_cast<uint32_t>(FItems.size());
    FItems.push_back(std::move(item));
    return raw;
}

std::unique_ptr<TSubdoc> TSubDocSet::Remove(TSubdoc* item)
{
    if (!Contains(item))
        return nullptr;
    std::unique_ptr<TSubdoc> owned = std::move(FItems[item->FSetSlot]);
    ++FHoles;
    if (FHoles > 64 && FHoles * 2 > FItems.size())
        Compact();
    return owned;
}

TSubdoc* TSubDocSet::AddItem(const std::string& caption)
{
    auto item = std::make_unique<TSubdoc>(caption, View);
    item->NoteHdrSK1 = NewSerialKey();
    return Include(std::move(item));
}

TSubdoc* TSubDocSet::AddItemUnder(TSubdoc* parent, const std::string& caption, TSubdoc* after)
{
    TSubdoc* item = AddItem(caption);
    item->Parent = parent;
    if (parent)
        AppendAfter(parent->Children, after, item);
    else if (View)
        AppendAfter(View->Roots, after, item);
    return item;
}

TSubdoc* TSubDocSet::AddFirstItemUnder(TSubdoc* parent, const std::string& caption)
{
    TSubdoc* item = AddItem(caption);
    item->Parent = parent;
    std::vector<TSubdoc*>* list = parent ? &parent->Children : View ? &View->Roots : nullptr;
    if (list)
        list->insert(list->begin(), item);
    return item;
}

TSubdoc* TSubDocSet::FindBySK3(const std::string& key) const
{
    if (UtlStr::Trim(key).empty())
        return nullptr;
    for (auto item = FItems.rbegin(); item != FItems.rend(); ++item)
        if (*item && (*item)->NoteHdrSK3 == key)
            return item->get();
    return nullptr;
}

void TSubDocSet::CopyToList(std::vector<TSubdoc*>& list) const
{
    list.clear();
    list.reserve(FItems.size() - FHoles);
    for (const auto& item : FItems)
        if (item)
            list.push_back(item.get());
}

bool TSubDocSet::HasText() const
{
    std::vector<TSubdoc*> items;
    CopyToList(items);
    for (TSubdoc* item : items) {
        TNoteCheckOut note(*item);
        if (!note.Text().IsEmpty())
            return true;
    }
    return false;
}

void TSubDocSet::Reorder(const std::vector<TSubdoc*>& order)
{
    Compact();
    std::vector<std::unique_ptr<TSubdoc>> items;
    items.reserve(order.size());
    for (TSubdoc* item : order)
        if (Contains(item))
            items.push_back(std::move(FItems[item->FSetSlot]));
    // Whatever the order left out keeps its place after the ordered items.
    for (auto& item : FItems)
        if (item)
            items.push_back(std::move(item));
    FItems = std::move(items);
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FSetSlot = static_cast<uint32_t>(i);
}

TSubdoc* TSubDocSet::CopyItem(TSubdoc* parent, TSubdoc* after, TSubdoc* source)
{
    TSubdoc* copy = AddItem(source->TreeText);
    copy->Descriptor = source->Descriptor;
    copy->SetLocation(source->GetLocation());
    copy->Removed = false;
    copy->Parent = parent;
    if (parent)
        InsertAfter(parent->Children, after, copy);
    else if (View)
        InsertAfter(View->Roots, after, copy);
    {
        TNoteCheckOut note(*source);
        copy->SaveWpBuffer(note.Text());
    }
    copy->AssignFlags(*source);
    return copy;
}

TSubdoc* TSubDocSet::MoveItem(TSubdoc* parent, TSubdoc* after, TSubdoc* item)
{
    if (!item || parent == item || (parent && item->IsAncestorOf(parent)))
        return nullptr; // the item cannot go into its own sub-tree
    TView* oldView = item->View;
    TViewSet* oldProject = ProjectOf(oldView);
    if (oldProject != ProjectOf(View)) {
        TSubdoc* copy = CopyItem(parent, after, item);
        if (oldView)
            LeaveView(*oldView, item);
        return copy;
    }
    if (item->Parent)
        Erase(item->Parent->Children, item);
    else if (oldView)
        Erase(oldView->Roots, item);
    if (parent)
        InsertAfter(parent->Children, after, item);
    else if (View)
        InsertAfter(View->Roots, after, item);
    item->Parent = parent;
    std::unique_ptr<TSubdoc> owned = oldView ? oldView->Items.Remove(item) : nullptr;
    if (owned)
        Include(std::move(owned));
    item->View = View;
    AdoptChildren(item, oldView);
    item->StampModified(NewSerialKey());
    return item;
}

std::vector<TObjHandle> TSubDocSet::DeleteItemTrees(const std::vector<TSubdoc*>& tops)
{
    std::vector<TObjHandle> gone;
    std::vector<TSubdoc*> kept; // by the project
    TViewSet* project = ProjectOf(View);
    // The project marks the items removed together at the end, however the loop ends, so that
    // emptying a large view stays linear and no item leaves the view without its rows going.
    auto mark = [&kept, project] {
        if (project)
            project->MarkItemsRemoved(kept);
    };
    try {
        std::vector<TSubdoc*> subtree;
        std::vector<TSubdoc*> stack;
        for (TSubdoc* top : tops) {
            if (!Contains(top))
                continue;
            // The sub-tree in pre-order, on an explicit stack: a deep tree cannot exhaust it.
            subtree.clear();
            stack.assign(1, top);
            while (!stack.empty()) {
                TSubdoc* item = stack.back();
                stack.pop_back();
                subtree.push_back(item);
                for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
                    stack.push_back(*child);
            }
            // The reverse of the pre-order: each item goes after its descendants, the last child
            // first, so that each is found at the end of its parent's list.
            for (auto each = subtree.rbegin(); each != subtree.rend(); ++each) {
                TSubdoc* item = *each;
                if (!Contains(item))
                    continue; // not this set's to delete
                if (item->Parent)
                    Unlist(item->Parent->Children, item);
                else if (View)
                    Unlist(View->Roots, item);
                if (View) {
                    Unlist(View->IsolatedRoots, item);
                    Unlist(View->FieldMappedRoots, item);
                }
                std::unique_ptr<TSubdoc> owned = Remove(item);
                item->Removed = true;
                gone.push_back(item->Handle());
                if (project) {
                    kept.push_back(item);
                    project->KeepDetached(std::move(owned));
                }
            }
        }
    } catch (...) {
        mark();
        throw;
    }
    mark();
    return gone;
}

void TSubDocSet::AdoptChildren(TSubdoc* item, TView* oldView)
{
    TViewSet* oldProject = ProjectOf(oldView);
    // The children in pre-order, as a recursion over them would go, on an explicit stack.
    std::vector<std::pair<TSubdoc*, TSubdoc*>> stack; // (parent, child)
    auto pushChildren = [&stack](TSubdoc* parent) {
        for (auto child = parent->Children.rbegin(); child != parent->Children.rend(); ++child)
            stack.emplace_back(parent, *child);
    };
    pushChildren(item);
    while (!stack.empty()) {
        auto [parent, child] = stack.back();
        stack.pop_back();
        child->Parent = parent;
        TView* view = parent->View;
        // The set that owns the child is its own view's, normally the old view's.
        TView* owner = child->View ? child->View : oldView;
        child->View = view;
        if (owner && view) {
            if (std::unique_ptr<TSubdoc> owned = owner->Items.Remove(child))
                view->Items.Include(std::move(owned));
        }
        pushChildren(child);
    }
    if (!oldProject || oldProject == ProjectOf(item->View))
        return;
    // Descendants that left their project are marked removed there, each after its own
    // descendants (post-order).
    std::vector<std::pair<TSubdoc*, bool>> walk; // (item, children done)
    for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
        walk.emplace_back(*child, false);
    while (!walk.empty()) {
        auto& [current, done] = walk.back();
        if (done) {
            oldProject->MarkItemRemoved(current);
            walk.pop_back();
            continue;
        }
        done = true;
        TSubdoc* node = current;
        for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child)
            walk.emplace_back(*child, false);
    }
}
