// The item tree of a view: built from either stored layout when a project is loaded, numbered
// before every save, ordered, given a placeholder item when the view is empty, and put into
// outlines. Stored data may be damaged: every walk here is iterative and every link built from
// the data is checked, so a damaged file loads (its broken parts as roots) and never hangs.

#include "outline/View.h"

#include "AsciiText.h"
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
#include <cstring>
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

// How many items ahead a pass over a large view's items asks for the memory it will read: items
// and table slots stand anywhere in memory, and waiting for each in turn is most of a load's work.
constexpr size_t kAhead = 8;

void PrefetchItem(const TSubdoc* item)
{
    // The tree links and the keys share the item's first two cache lines.
    __builtin_prefetch(item);
    __builtin_prefetch(reinterpret_cast<const char*>(item) + 64);
}

// A key as the tree's links are worked out on it, copied out of its item into an array of such
// copies: a key of up to 23 bytes (every serial key) as its bytes, the rest zero, and its size in
// the last byte, so that two such keys are equal exactly when their three words are. A longer key
// (from a damaged or foreign file) is marked long and compared where its item holds it.
struct TKeyCopy {
    static constexpr size_t kInline = 23;
    static constexpr uint8_t kLong = 0xff;
    uint64_t Words[3] = {};

    explicit TKeyCopy(std::string_view key)
    {
        char bytes[sizeof Words] = {};
        if (key.size() <= kInline) {
            if (!key.empty())
                std::memcpy(bytes, key.data(), key.size());
            bytes[kInline] = static_cast<char>(key.size());
        } else {
            bytes[kInline] = static_cast<char>(kLong);
        }
        std::memcpy(Words, bytes, sizeof Words);
    }
    TKeyCopy() = default;

    bool Long() const { return (Words[2] >> 56) == kLong; }
    bool Empty() const { return Words[2] == 0 && Words[0] == 0 && Words[1] == 0; }
    bool SameBytes(const TKeyCopy& other) const
    {
        return Words[0] == other.Words[0] && Words[1] == other.Words[1] && Words[2] == other.Words[2];
    }
};

// The hash of a key of the given copy: the copy's words mixed, or for a long key its bytes taken a
// word at a time, the last word overlapping the one before. Equal keys hash alike either way.
uint64_t HashKey(const TKeyCopy& copy, std::string_view key)
{
    uint64_t hash = 0x9E3779B97F4A7C15ULL;
    auto mix = [&hash](uint64_t word) {
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    };
    if (!copy.Long()) {
        mix(copy.Words[0]);
        mix(copy.Words[1]);
        mix(copy.Words[2]);
    } else {
        auto word = [](const char* bytes) {
            uint64_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        };
        hash ^= key.size();
        for (size_t at = 0; at + 8 < key.size(); at += 8)
            mix(word(key.data() + at));
        mix(word(key.data() + key.size() - 8));
    }
    hash ^= hash >> 29;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 32);
}

// The items of a view by NoteHdrSK3, the first of equal keys kept: an open-addressing table of
// item numbers (positions in the caller's list) in one array, for the hundred thousand lookups of
// a large view's load. A slot holds the item's number and the top half of its key's hash, eight
// bytes, and keys are compared on their copies: the table and the copies of a large view stay a
// few megabytes, and a lookup reads no item. Callers hash the keys some items ahead and ask for
// their slots (Prefetch) before they use them.
class TKeyTable
{
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // REQUIRES: the items and the copies of their keys (keys[i] of items[i]) outlive the table
    // and hold fewer than kNone items.
    TKeyTable(const std::vector<TSubdoc*>& items, const std::vector<TKeyCopy>& keys)
        : FItems(items), FKeys(keys)
    {
        size_t capacity = 16;
        while (capacity < items.size() + items.size() / 2)
            capacity *= 2;
        FSlots.assign(capacity, TSlot{});
        FMask = capacity - 1;
    }

    void Prefetch(uint64_t hash) const { __builtin_prefetch(&FSlots[hash & FMask]); }
    // The copy of the key of the item the key's first slot holds (the one a lookup mostly finds).
    void PrefetchFound(uint64_t hash) const
    {
        const TSlot& slot = FSlots[hash & FMask];
        if (slot.Item != kNone)
            __builtin_prefetch(&FKeys[slot.Item]);
    }

    // Enters item number `item` under its key (of the hash) unless an item with that key is there.
    void AddFirst(uint32_t item, uint64_t hash)
    {
        const uint32_t tag = Tag(hash);
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            TSlot& slot = FSlots[i];
            if (slot.Item == kNone) {
                slot = {tag, item};
                return;
            }
            if (slot.Tag == tag &&
                Same(FKeys[item], FKeys[item].Long() ? FItems[item]->NoteHdrSK3.View() : std::string_view(),
                     slot.Item))
                return;
        }
    }

    // The number of the item with the key (of the copy and the hash), kNone when there is none. The
    // key's text is read only for a long key.
    uint32_t Find(const TKeyCopy& copy, std::string_view key, uint64_t hash) const
    {
        const uint32_t tag = Tag(hash);
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (slot.Item == kNone)
                return kNone;
            if (slot.Tag == tag && Same(copy, key, slot.Item))
                return slot.Item;
        }
    }

private:
    // The slot comes from the low bits of the hash, the tag from the high ones.
    static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
    // The key (of the copy) is item number `item`'s; a long key is read only when the other is long.
    bool Same(const TKeyCopy& copy, std::string_view key, uint32_t item) const
    {
        if (!copy.SameBytes(FKeys[item]))
            return false;
        return !copy.Long() || FItems[item]->NoteHdrSK3 == key;
    }

    struct TSlot {
        uint32_t Tag = 0;
        uint32_t Item = kNone;
    };
    const std::vector<TSubdoc*>& FItems;
    const std::vector<TKeyCopy>& FKeys;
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

// The parent layout of a view's items as item numbers (positions in Items, the set order): each
// item's parent (kNone for a root) and children, cycles broken.
struct TParentLinks {
    std::vector<TSubdoc*> Items;
    std::vector<uint32_t> Parents;
    // Item p's children, in set order then by ChildIndex: Children[First[p] .. First[p + 1]).
    std::vector<uint32_t> First;
    std::vector<uint32_t> Children;
    // Each item's ChildIndex as it was read: sorting by it reads this array, not the items.
    std::vector<int32_t> ChildIndexes;
};

// The links of the view's items from the parent layout (Parent_SK3, ChildIndex), the items left
// as they are; false when the items carry none. An item whose parent key names no item is a root;
// one item of every cycle of parents is made a root and logged.
bool LinkByParents(TView& view, TExceptionSet* log, TParentLinks& links)
{
    std::vector<TSubdoc*>& items = links.Items;
    view.Items.CopyToList(items);
    const bool parentLayout = std::any_of(items.begin(), items.end(), [](const TSubdoc* item) {
        return !item->Parent_SK3.empty() || item->ChildIndex != 0;
    });
    if (!parentLayout)
        return false;

    // The links are worked out on item numbers in arrays of their own, which stay in the caches
    // however large the view: each item is read once, in set order, for its ChildIndex and copies
    // of its keys, which the lookups then compare; where the passes of a pointer walk would wait
    // for one item after another, and a lookup for the item it found.
    const auto count = static_cast<uint32_t>(items.size());
    constexpr uint32_t kNone = TKeyTable::kNone;
    std::vector<int32_t>& childIndexes = links.ChildIndexes;
    childIndexes.assign(count, 0);
    // Filled in set order, never moved: the table reads the copies of the items entered so far.
    std::vector<TKeyCopy> keys, parentKeys;
    keys.reserve(count);
    parentKeys.reserve(count);
    TKeyTable byKey(items, keys);
    // An item's key is entered kAhead items after it was hashed and its slot asked for.
    uint64_t keyHashes[kAhead] = {};
    for (uint32_t next = 0; next < count + kAhead; ++next) {
        if (next + kAhead < count)
            PrefetchItem(items[next + kAhead]);
        if (next >= kAhead) {
            const uint32_t i = next - kAhead;
            // An empty key names no parent, so an item without a key of its own is never taken
            // for the parent of the roots.
            if (!keys[i].Empty())
                byKey.AddFirst(i, keyHashes[i % kAhead]);
        }
        if (next >= count)
            continue;
        const TSubdoc* item = items[next];
        childIndexes[next] = item->ChildIndex;
        keys.emplace_back(item->NoteHdrSK3.View());
        if (!keys[next].Empty()) {
            keyHashes[next % kAhead] = HashKey(keys[next], item->NoteHdrSK3);
            byKey.Prefetch(keyHashes[next % kAhead]);
        }
        parentKeys.emplace_back(item->Parent_SK3.View());
    }
    // Each lookup compares the key copy of the item found: a parent key is hashed and its slot
    // asked for 2 * kAhead items before its lookup, the copy in the slot kAhead items before it.
    // Items are read only for long keys.
    auto parentKey = [&items, &parentKeys](uint32_t i) {
        return parentKeys[i].Long() ? items[i]->Parent_SK3.View() : std::string_view();
    };
    // The hashes from an item's hashing to its lookup: a ring longer than that distance.
    constexpr size_t kRing = 4 * kAhead;
    uint64_t parentHashes[kRing] = {};
    std::vector<uint32_t>& parents = links.Parents;
    parents.assign(count, kNone);
    for (uint32_t next = 0; next < count + 2 * kAhead; ++next) {
        if (next < count && !parentKeys[next].Empty()) {
            parentHashes[next % kRing] = HashKey(parentKeys[next], parentKey(next));
            byKey.Prefetch(parentHashes[next % kRing]);
        }
        if (next >= kAhead && next - kAhead < count && !parentKeys[next - kAhead].Empty())
            byKey.PrefetchFound(parentHashes[(next - kAhead) % kRing]);
        if (next < 2 * kAhead)
            continue;
        const uint32_t i = next - 2 * kAhead;
        if (!parentKeys[i].Empty())
            parents[i] = byKey.Find(parentKeys[i], parentKey(i), parentHashes[i % kRing]);
    }

    // An item that is its own ancestor: the walk up from an item meets an item of its own path.
    // That item is cut from its parent and becomes a root, which breaks the cycle.
    enum : uint8_t { kUnwalked, kOnPath, kWalked };
    std::vector<uint8_t> walks(count, kUnwalked);
    std::vector<uint32_t> path;
    for (uint32_t start = 0; start < count; ++start) {
        path.clear();
        uint32_t i = start;
        while (i != kNone && walks[i] == kUnwalked) {
            walks[i] = kOnPath;
            path.push_back(i);
            i = parents[i];
        }
        if (i != kNone && walks[i] == kOnPath) {
            parents[i] = kNone;
            if (log)
                log->Add(UProblemDomain::kUnit, "BuildTreeFromParents",
                         UProblemDomain::kCycleBroken + items[i]->TreeText + " (" + items[i]->NoteHdrSK3 +
                             ")",
                         ecSystem);
        }
        for (uint32_t walked : path)
            walks[walked] = kWalked;
    }

    // The children of each item, in set order, then ordered by ChildIndex (equal ones as they
    // stood): children[first[p] .. first[p + 1]) are item p's.
    std::vector<uint32_t>& first = links.First;
    std::vector<uint32_t>& children = links.Children;
    first.assign(size_t(count) + 1, 0);
    children.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        if (parents[i] != kNone)
            ++first[parents[i] + 1];
    for (uint32_t p = 0; p < count; ++p)
        first[p + 1] += first[p];
    {
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (uint32_t i = 0; i < count; ++i)
            if (parents[i] != kNone)
                children[next[parents[i]]++] = i;
    }
    const auto byChildIndex = [&childIndexes](uint32_t a, uint32_t b) {
        return childIndexes[a] < childIndexes[b];
    };
    for (uint32_t p = 0; p < count; ++p) {
        const auto begin = children.begin() + first[p], end = children.begin() + first[p + 1];
        if (!std::is_sorted(begin, end, byChildIndex))
            std::stable_sort(begin, end, byChildIndex);
    }

    return true;
}

// Roots in outline order: ascending ChildIndex; equal ChildIndex in descending NoteHdrSK3 (letter
// case ignored), as two sorted text lists place them; equal keys as they stood (a stable sort).
bool RootBefore(const TSubdoc* a, const TSubdoc* b)
{
    if (a->ChildIndex != b->ChildIndex)
        return a->ChildIndex < b->ChildIndex;
    return AsciiCompareText(a->NoteHdrSK3, b->NoteHdrSK3) > 0;
}

// Writes item i's children and parent as the links found them; a root's parent key is cleared,
// a child keeps its own (the key its parent was found by). True when the item has a parent.
bool WriteLinks(const TParentLinks& links, uint32_t i)
{
    TSubdoc* item = links.Items[i];
    item->Children.clear();
    item->Children.reserve(links.First[i + 1] - links.First[i]);
    for (uint32_t c = links.First[i]; c < links.First[i + 1]; ++c)
        item->Children.push_back(links.Items[links.Children[c]]);
    if (links.Parents[i] != TKeyTable::kNone) {
        item->Parent = links.Items[links.Parents[i]];
        return true;
    }
    item->Parent = nullptr;
    item->Parent_SK3.clear();
    return false;
}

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
    TParentLinks links;
    if (!LinkByParents(view, ExceptionSet, links))
        return false;
    const std::vector<TSubdoc*>& items = links.Items;
    const auto count = static_cast<uint32_t>(items.size());
    // Roots are the items without a parent, and level 0 marks exactly them whatever levels the
    // file stored: the others get level 1 until RenumberTree gives every item its depth.
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            PrefetchItem(items[i + kAhead]);
        items[i]->TreeLevel = WriteLinks(links, i) ? 1 : 0;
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
    TParentLinks links;
    if (LinkByParents(view, ExceptionSet, links)) {
        // What BuildTreeFromParents, CollectRoots, SortRootsByChildIndex and RenumberTree give,
        // worked out on the item numbers and written into each item once, in set order.
        const std::vector<TSubdoc*>& items = links.Items;
        const auto count = static_cast<uint32_t>(items.size());
        constexpr uint32_t kNone = TKeyTable::kNone;
        std::vector<uint32_t> roots;
        for (uint32_t i = 0; i < count; ++i)
            if (links.Parents[i] == kNone)
                roots.push_back(i);
        std::stable_sort(roots.begin(), roots.end(), [&items, &links](uint32_t a, uint32_t b) {
            // Mostly decided by the ChildIndex, without reading the items.
            const int32_t first = links.ChildIndexes[a], second = links.ChildIndexes[b];
            return first != second ? first < second : RootBefore(items[a], items[b]);
        });
        std::vector<int32_t> treeIndexes(count), treeLevels(count), childIndexes(count);
        int32_t counter = 0;
        std::vector<std::pair<uint32_t, int32_t>> stack;
        for (size_t r = 0; r < roots.size(); ++r) {
            childIndexes[roots[r]] = static_cast<int32_t>(r);
            stack.emplace_back(roots[r], 0);
            while (!stack.empty()) {
                const auto [i, level] = stack.back();
                stack.pop_back();
                treeIndexes[i] = counter++;
                treeLevels[i] = level;
                const uint32_t first = links.First[i], end = links.First[i + 1];
                for (uint32_t c = first; c < end; ++c)
                    childIndexes[links.Children[c]] = static_cast<int32_t>(c - first);
                for (uint32_t c = end; c > first; --c)
                    stack.emplace_back(links.Children[c - 1], level + 1);
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (i + kAhead < count)
                PrefetchItem(items[i + kAhead]);
            WriteLinks(links, i);
            TSubdoc* item = items[i];
            item->TreeIndex = treeIndexes[i];
            item->TreeLevel = treeLevels[i];
            item->ChildIndex = childIndexes[i];
        }
        view.Roots.clear();
        view.Roots.reserve(roots.size());
        for (uint32_t root : roots)
            view.Roots.push_back(items[root]);
        return;
    }
    view.SortItemsByTreeIndex();
    CollectRoots(view);
    BuildTreeFromLevels(view);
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
    TTreeNumbering numbering(*this);
    numbering.Step(SIZE_MAX);
}

bool TTreeNumbering::Step(size_t count)
{
    size_t numbered = 0;
    for (;;) {
        if (FStack.empty()) {
            if (FRoot >= FView.Roots.size())
                return true;
            if (numbered >= count)
                return false;
            TSubdoc* root = FView.Roots[FRoot];
            root->Parent_SK3.clear();
            root->ChildIndex = static_cast<int32_t>(FRoot);
            ++FRoot;
            FStack.emplace_back(root, 0);
        }
        if (numbered >= count)
            return false;
        auto [item, level] = FStack.back();
        FStack.pop_back();
        ++numbered;
        item->TreeIndex = FCounter++;
        item->TreeLevel = level;
        // The children stand anywhere in memory: all are asked for before the first is written.
        for (const TSubdoc* child : item->Children)
            PrefetchItem(child);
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
            FStack.emplace_back(*child, level + 1);
    }
}

void TView::SortRootsByChildIndex()
{
    // As two sorted text lists place them: ascending ChildIndex; equal ChildIndex in descending
    // NoteHdrSK3 (letter case ignored); equal keys as they stood.
    std::stable_sort(Roots.begin(), Roots.end(), RootBefore);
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
    // Numbers that are the positions 0 to n-1, each once, as a numbering of the whole tree gives
    // them, place every item straight where it goes; a large view's sort held the window.
    std::vector<TSubdoc*> placed(order.size(), nullptr);
    bool positions = true;
    for (TSubdoc* item : order) {
        const auto at = static_cast<size_t>(item->TreeIndex);
        if (item->TreeIndex < 0 || at >= placed.size() || placed[at]) {
            positions = false;
            break;
        }
        placed[at] = item;
    }
    if (positions) {
        Items.Reorder(placed);
        return;
    }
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
