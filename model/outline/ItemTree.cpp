// The item tree of a view: built from either stored layout when a project is loaded, numbered
// before every save, ordered, given a placeholder item when the view is empty, and put into
// outlines. Stored data may be damaged: every walk here is iterative and every link built from
// the data is checked, so a damaged file loads (its broken parts as roots) and never hangs.

#include "outline/View.h"

#include "Clock.h"
#include "Ports.h"
#include "DateTime.h"
#include "Streams.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "UtlIniList.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/HandleSet.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace
{

// Adds nodes for the item's descendants under the node, in pre-order; every item that gets a node
// is entered in `added` when it is given.
void AddDescendantNodes(const TSubdoc& item, TNodeHandle node, TOutline& tree, THandleSet* added)
{
    std::vector<std::pair<const TSubdoc*, TNodeHandle>> stack{{&item, node}};
    while (!stack.empty()) {
        auto [parent, parentNode] = stack.back();
        stack.pop_back();
        std::vector<std::pair<const TSubdoc*, TNodeHandle>> made;
        made.reserve(parent->Children.size());
        for (const TSubdoc* child : parent->Children) {
            made.emplace_back(child, tree.Insert(parentNode, -1, child->ItemCaption(), child->Handle()));
            if (added)
                added->Insert(child->Handle());
        }
        stack.insert(stack.end(), made.rbegin(), made.rend());
    }
}

// The items of a view by NoteHdrSK3, the first of equal keys kept: an open-addressing table of
// slots in one array, for the hundred thousand lookups of a large view's load.
class TKeyTable
{
public:
    explicit TKeyTable(size_t count)
    {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        FSlots.resize(capacity);
        FMask = capacity - 1;
    }

    // Enters the item under its key unless an item with that key is there already.
    void AddFirst(TSubdoc* item)
    {
        const size_t hash = std::hash<std::string_view>()(item->NoteHdrSK3);
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            TSlot& slot = FSlots[i];
            if (!slot.Item) {
                slot = {hash, item};
                return;
            }
            if (slot.Hash == hash && slot.Item->NoteHdrSK3 == item->NoteHdrSK3)
                return;
        }
    }

    TSubdoc* Find(const std::string& key) const
    {
        const size_t hash = std::hash<std::string_view>()(key);
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (!slot.Item)
                return nullptr;
            if (slot.Hash == hash && slot.Item->NoteHdrSK3 == key)
                return slot.Item;
        }
    }

private:
    struct TSlot {
        size_t Hash = 0;
        TSubdoc* Item = nullptr;
    };
    std::vector<TSlot> FSlots;
    size_t FMask;
};

// Suspends the outline's drawing for the life of the object.
class TTreeUpdate
{
public:
    explicit TTreeUpdate(TOutline& tree) : FTree(tree) { FTree.BeginUpdate(); }
    ~TTreeUpdate() { FTree.EndUpdate(); }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TOutline& FTree;
};

} // namespace

std::string DefaultCellText(const std::string& value)
{
    const TDateTime now = Now();
    const TDateTime today = std::trunc(now);
    if (value == UProblemDomain::kCurrentDate)
        return FormatDateTime(UProblemDomain::kTemplateDateFormat, today);
    if (value == UProblemDomain::kNextWeek)
        return FormatDateTime(UProblemDomain::kTemplateDateFormat, today + 7);
    if (!value.empty() && value.front() == '<')
        return TRWStr::FormatDateTimeTo(value.size() < 2 ? std::string() : value.substr(1, value.size() - 2),
                                        now);
    return value;
}

void WriteDefaultCellValues(TWPRichText& text, const TIniList& mappings)
{
    text.BeginUpdate();
    for (int p = 0; p < text.ParagraphCount(); ++p) {
        if (!text.IsTableCell(p))
            continue;
        const std::string name = UtlStr::UpperCase(text.CellName(p).toStdString());
        if (name.empty())
            continue;
        const std::string value =
            DefaultCellText(mappings.ReadString(UProblemDomain::kDefaultsSection, name, ""));
        if (!value.empty())
            text.ReplaceParagraphText(p, QString::fromStdString(value));
    }
    text.EndUpdate();
}

// --- TSubdoc --------------------------------------------------------------------------------

void TSubdoc::AttachByLevel(const std::vector<TSubdoc*>& list, size_t& first)
{
    // One frame per item whose children are being attached, as the recursion would keep them.
    // Levels are compared as 64-bit numbers: a level read from a damaged file may be any number.
    std::vector<TSubdoc*> stack{this};
    while (!stack.empty()) {
        TSubdoc* item = stack.back();
        const int64_t level = item->TreeLevel;
        if (first < list.size() && list[first]->TreeLevel > level) {
            TSubdoc* next = list[first++];
            if (next->TreeLevel > level + 1)
                next->TreeLevel = static_cast<int32_t>(level + 1);
            next->Parent = item;
            item->Children.push_back(next);
            stack.push_back(next);
            continue;
        }
        stack.pop_back();
    }
}

void TSubdoc::RenumberSubtree(int32_t& counter, int32_t depth)
{
    std::vector<std::pair<TSubdoc*, int32_t>> stack{{this, depth}};
    while (!stack.empty()) {
        auto [item, level] = stack.back();
        stack.pop_back();
        item->TreeIndex = counter++;
        item->TreeLevel = level;
        for (size_t j = 0; j < item->Children.size(); ++j) {
            TSubdoc* child = item->Children[j];
            // Assigned in place: the key the child holds already is kept, not made anew.
            if (child->Parent)
                child->Parent_SK3 = child->Parent->NoteHdrSK3;
            else
                child->Parent_SK3.clear();
            child->ChildIndex = static_cast<int32_t>(j);
        }
        for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
            stack.emplace_back(*child, level + 1);
    }
}

void TSubdoc::AddChildNodes(TNodeHandle node, TOutline& tree, THandleSet* added) const
{
    AddDescendantNodes(*this, node, tree, added);
}

// --- TViewSet ------------------------------------------------------------------------------

void TViewSet::CollectRoots(TView& view)
{
    std::vector<TSubdoc*> items;
    view.Items.CopyToList(items);
    view.Roots.clear();
    for (TSubdoc* item : items)
        if (item->TreeLevel == 0)
            view.Roots.push_back(item);
}

bool TViewSet::BuildTreeFromParents(TView& view)
{
    std::vector<TSubdoc*> items;
    view.Items.CopyToList(items);
    const bool parentLayout = std::any_of(items.begin(), items.end(), [](const TSubdoc* item) {
        return !item->Parent_SK3.empty() || item->ChildIndex != 0;
    });
    if (!parentLayout)
        return false;

    // The first item of each key; an empty key names no parent, so an item without a key of its
    // own is never taken for the parent of the roots. The keys stay in their items meanwhile.
    // Every level is given anew below, so until then TreeLevel marks the walks.
    constexpr int32_t kUnwalked = INT32_MIN, kOnPath = INT32_MIN + 1, kWalked = INT32_MIN + 2;
    TKeyTable byKey(items.size());
    for (TSubdoc* item : items) {
        item->Parent = nullptr;
        item->Children.clear();
        item->TreeLevel = kUnwalked;
        if (!item->NoteHdrSK3.empty())
            byKey.AddFirst(item);
    }
    for (TSubdoc* item : items) {
        if (item->Parent_SK3.empty())
            continue;
        TSubdoc* parent = byKey.Find(item->Parent_SK3);
        if (!parent)
            continue;
        item->Parent = parent;
        parent->Children.push_back(item);
    }

    // An item that is its own ancestor: the walk up from an item meets an item of its own path.
    // That item is cut from its parent and becomes a root, which breaks the cycle.
    std::vector<TSubdoc*> path;
    for (TSubdoc* start : items) {
        path.clear();
        TSubdoc* item = start;
        while (item && item->TreeLevel == kUnwalked) {
            item->TreeLevel = kOnPath;
            path.push_back(item);
            item = item->Parent;
        }
        if (item && item->TreeLevel == kOnPath) {
            auto& siblings = item->Parent->Children;
            siblings.erase(std::find(siblings.begin(), siblings.end(), item));
            item->Parent = nullptr;
            if (ExceptionSet)
                ExceptionSet->Add(
                    UProblemDomain::kUnit, "BuildTreeFromParents",
                    UProblemDomain::kCycleBroken + item->TreeText + " (" + item->NoteHdrSK3 + ")", ecSystem);
        }
        for (TSubdoc* walked : path)
            walked->TreeLevel = kWalked;
    }

    // Roots are the items without a parent, and level 0 marks exactly them whatever levels the
    // file stored: the others get level 1 until RenumberTree gives every item its depth.
    const auto byChildIndex = [](const TSubdoc* a, const TSubdoc* b) {
        return a->ChildIndex < b->ChildIndex;
    };
    for (TSubdoc* item : items) {
        if (!std::is_sorted(item->Children.begin(), item->Children.end(), byChildIndex))
            std::stable_sort(item->Children.begin(), item->Children.end(), byChildIndex);
        if (item->Parent) {
            item->TreeLevel = 1;
        } else {
            item->Parent_SK3.clear();
            item->TreeLevel = 0;
        }
    }
    return true;
}

void TViewSet::BuildTreeFromLevels(TView& view)
{
    view.SortItemsByTreeIndex();
    std::vector<TSubdoc*> work;
    view.Items.CopyToList(work);
    for (TSubdoc* item : work) {
        item->Parent = nullptr;
        item->Children.clear();
    }
    // Every item that no earlier item takes as a descendant starts an outline of its own: a root,
    // also when a damaged file gave it a level above 0.
    view.Roots.clear();
    size_t first = 0;
    while (first < work.size()) {
        TSubdoc* root = work[first++];
        root->Parent = nullptr;
        root->AttachByLevel(work, first);
        root->TreeLevel = 0;
        view.Roots.push_back(root);
    }
}

void TViewSet::BuildTree(TView& view)
{
    if (BuildTreeFromParents(view)) {
        CollectRoots(view);
        view.SortRootsByChildIndex();
    } else {
        view.SortItemsByTreeIndex();
        CollectRoots(view);
        BuildTreeFromLevels(view);
    }
    view.RenumberTree();
}

// --- TView ---------------------------------------------------------------------------------

const std::vector<TSubdoc*>& TView::ShownRoots()
{
    if (IsIsolated())
        return IsolatedRoots;
    if (IsFieldMapped())
        return FieldMappedRoots;
    return Roots;
}

void TView::CollectItems(std::vector<TSubdoc*>& list)
{
    list.clear();
    THandleSet listed;
    std::vector<TSubdoc*> stack;
    for (TSubdoc* root : ShownRoots()) {
        if (listed.Contains(root->Handle()))
            continue;
        stack.push_back(root);
        while (!stack.empty()) {
            TSubdoc* item = stack.back();
            stack.pop_back();
            if (listed.Insert(item->Handle()))
                list.push_back(item);
            for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
                stack.push_back(*child);
        }
    }
}

void TView::FillTreeView(TOutline& tree, bool card)
{
    const std::vector<TSubdoc*>& roots = ShownRoots();
    TTreeUpdate update(tree);
    tree.Clear();
    // The outline was emptied, so an item has a node exactly when this fill made one.
    THandleSet added;
    for (TSubdoc* item : roots) {
        if (added.Contains(item->Handle()))
            continue;
        const TNodeHandle node = tree.Insert(0, -1, item->ItemListLine(Parameters, 0, card), item->Handle());
        added.Insert(item->Handle());
        AddDescendantNodes(*item, node, tree, &added);
    }
}

void TView::RenumberTree()
{
    int32_t counter = 0;
    for (size_t i = 0; i < Roots.size(); ++i) {
        TSubdoc* root = Roots[i];
        root->Parent_SK3.clear();
        root->ChildIndex = static_cast<int32_t>(i);
        root->RenumberSubtree(counter, 0);
    }
}

void TView::SortRootsByChildIndex()
{
    // As two sorted text lists place them: ascending ChildIndex; equal ChildIndex in descending
    // NoteHdrSK3 (letter case ignored); equal keys as they stood.
    std::stable_sort(Roots.begin(), Roots.end(), [](const TSubdoc* a, const TSubdoc* b) {
        if (a->ChildIndex != b->ChildIndex)
            return a->ChildIndex < b->ChildIndex;
        return UtlStr::CompareText(a->NoteHdrSK3, b->NoteHdrSK3) > 0;
    });
}

void TView::SortItemsByTreeIndex()
{
    std::vector<TSubdoc*> order;
    Items.CopyToList(order);
    // Items in strictly rising order, as every save after the first finds them, stay as they are.
    if (std::adjacent_find(order.begin(), order.end(), [](const TSubdoc* a, const TSubdoc* b) {
            return a->TreeIndex >= b->TreeIndex;
        }) == order.end())
        return;
    std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const TSubdoc* a, const TSubdoc* b) { return a->TreeIndex < b->TreeIndex; });
    Items.Reorder(order);
}

TSubdoc* TView::NewItemFromTemplate(const std::string& viewHdrSK3, const std::string& key)
{
    TWPRichText control;
    const TIniList mappings(ViewSet ? ViewSet->Mappings : TStringLines());
    const std::string caption =
        mappings.ReadString(UProblemDomain::kViewTemplatesSection, NormalizedName(), "");
    TSubdoc* templateItem = ViewSet ? ViewSet->FindTemplateItem(caption) : nullptr;

    TSubdoc* item = Items.AddItem(UProblemDomain::kNewItem);
    item->NoteHdrSK1.clear();
    item->ViewHdrSK1.clear();
    item->NoteHdrSK3 = key;
    item->ViewHdrSK3 = viewHdrSK3;
    item->TreeIndex = 0;
    item->TreeLevel = 0;
    item->Descriptor = UProblemDomain::kNewItem;
    Roots.push_back(item);
    if (!templateItem)
        return item;

    std::unique_ptr<TMemoryStream> templateStream = templateItem->CreateWpStream();
    std::unique_ptr<TMemoryStream> itemStream = item->CreateWpStream();
    UtlWP::LoadFromBytes(templateStream->Bytes(), control);
    item->AssignTemplateFlags(*templateItem);
    item->SetModified(true);
    WriteDefaultCellValues(control, mappings);
    itemStream->Clear();
    itemStream->WriteString(UtlWP::SaveToBytes(control));
    item->ReleaseWpStream(std::move(itemStream), true);
    templateItem->ReleaseWpStream(std::move(templateStream), false);
    return item;
}

TObjHandle TView::DropPlaceholderItem()
{
    if (Roots.size() < 2)
        return 0;
    TSubdoc* first = Roots.front();
    if (first->TreeText != UProblemDomain::kNewItem && !first->TreeText.empty())
        return 0;
    {
        TNoteCheckOut note(*first);
        if (!note.Text().IsEmpty())
            return 0;
    }
    Roots.erase(Roots.begin());
    std::unique_ptr<TSubdoc> owned = Items.Remove(first);
    const TObjHandle dropped = first->Handle();
    if (!ViewSet)
        return dropped; // nothing can name the item any more: it goes with `owned`
    // A placeholder that nothing was ever put under goes for good: its row is deleted at the next
    // save, so it does not come back at the next open. Any other first root only leaves the view.
    if (first->Children.empty() && first->Descriptor == UProblemDomain::kNewItem)
        ViewSet->MarkItemRemoved(first);
    ViewSet->KeepDetached(std::move(owned));
    return dropped;
}
