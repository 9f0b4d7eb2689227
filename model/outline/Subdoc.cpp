/*
 * Gives an outline item its storage, its text and its place in the tree. Items come from the
 * items' pool when they fit, and captions and locations are trimmed as they are set. The tree is
 * walked upward through Parent links, or downward through Children lists on an explicit stack.
 * SetModified drops the item's cached cells and calculation state and stamps a new NoteHdrSK2. An
 * item-list line is the marked caption alone or, for a card, the padded caption followed by one
 * column per Line Headings line, or by dates and the user when there are no headings.
 */
#include "outline/Subdoc.h"

#include "Exception.h"
#include "Ports.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UProjectSchema.h"
#include "UtlStr.h"
#include "outline/ClassView.h"
#include "outline/ItemDisplayHooks.h"
#include "outline/ItemPool.h"
#include "outline/CreationParameters.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>

namespace
{

// The widest column a "Line Headings" line may ask for. Mappings come with the project file,
// which may come from anyone; a width beyond any screen must not allocate gigabytes per line.
constexpr int32_t kMaxColumnWidth = 4096;

// The value of the first name=value line whose name equals the name (letter case ignored); ""
// when there is none. Lines without "=" have no name.
std::string ValueOfName(const std::vector<std::string>& lines, const std::string& name)
{
    // Only the text before the first '=' is a name, so a value may itself hold '='. When names
    // repeat, the first matching line wins.
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && UtlStr::SameText(line.substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return "";
}

// A key's time as an item-list date; "" for a text that is no serial key (an item not yet saved).
std::string KeyDate(const std::string& key)
{
    try {
        // KeyToLocal throws for a text that is no serial key; that case gives an empty column
        // rather than an error.
        return FormatDateTime(UProblemDomain::kListDateFormat, TAbstractSerialKey::KeyToLocal(key));
    } catch (const Exception&) {
        return "";
    }
}

} // namespace

// The check keeps TSubdoc itself on the pool branch. Operator new and operator delete must test
// the size alike, so that memory goes back where it came from.
static_assert(sizeof(TSubdoc) <= ItemPool::kLargest, "an item must fit the items' pool");

void* TSubdoc::operator new(std::size_t size)
{
    return size <= ItemPool::kLargest ? ItemPool::Allocate(size) : ::operator new(size);
}

void TSubdoc::operator delete(void* memory, std::size_t size) noexcept
{
    if (size <= ItemPool::kLargest)
        ItemPool::Free(memory, size);
    else
        ::operator delete(memory);
}

TSubdoc::TSubdoc(std::string caption, TView* view) : View(view), TreeText(std::move(caption)) {}

TSubdoc::~TSubdoc() = default;

TSubdoc* TSubdoc::FromHandle(TObjHandle handle)
{
    return dynamic_cast<TSubdoc*>(TBaseObj::FromHandle(handle));
}

TViewSet* TSubdoc::ViewSet() const
{
    return View ? View->ViewSet : nullptr;
}

void TSubdoc::Report(const char* routine, const std::string& message, uint8_t category) const
{
    TViewSet* viewSet = ViewSet();
    if (viewSet && viewSet->ExceptionSet)
        viewSet->ExceptionSet->Add(UProblemDomain::kUnit, routine, message, category);
}

void TSubdoc::SetCaption(const std::string& text)
{
    TreeText = UtlStr::Trim(text);
}

void TSubdoc::SetModified(bool value)
{
    TextModified = value;
    // Clearing the flag only clears it; cells, calc state, the view and the stamps stay as they
    // are.
    if (!value)
        return;
    // A changed item's cached cells and calculation (CalcState -1) no longer hold, and NoteHdrSK2
    // gets a fresh serial key as its change stamp.
    Cells.clear();
    CalcState = -1;
    if (View)
        View->SetModified(true);
    NoteHdrSK2 = NewSerialKey();
}

void TSubdoc::StampModified(const std::string& key)
{
    NoteHdrSK2 = key;
    NoteHdrSK6 = UserId().CurrentUserId();
}

std::string TSubdoc::GetLocation() const
{
    return LocAddresses.Empty() ? std::string() : UtlStr::Trim(LocAddresses[0]);
}

void TSubdoc::SetLocation(const std::string& text)
{
    LocAddresses.Clear();
    // A blank location leaves the list empty, so GetLocation gives "". A non-blank one is stored
    // untrimmed, and GetLocation trims it on the way out.
    if (!UtlStr::Trim(text).empty())
        LocAddresses.Add(text);
}

void TSubdoc::AssignFlags(const TSubdoc& other)
{
    Removed = other.Removed;
    PageBreak = other.PageBreak;
    AutoTrim = other.AutoTrim;
    NoAudit = other.NoAudit;
    IncludeAllCells = other.IncludeAllCells;
    UseAsTemplate = other.UseAsTemplate;
    NoSearch = other.NoSearch;
    Landscape = other.Landscape;
    ReadOnly = other.ReadOnly;
    Header = other.Header;
}

void TSubdoc::AssignTemplateFlags(const TSubdoc& templateItem)
{
    AssignFlags(templateItem);
    // An item made from a template starts live, audited, searchable, writable and not a template
    // itself; the remaining flags carry over.
    Removed = false;
    NoAudit = false;
    NoSearch = false;
    UseAsTemplate = false;
    ReadOnly = false;
}

std::string TSubdoc::NormalizedCaption() const
{
    return TClassView::NormalizeName(TreeText);
}

bool TSubdoc::IsAncestorOf(const TSubdoc* other) const
{
    // The walk starts at the other's parent, so an item is not its own ancestor, and a null other
    // gives false.
    for (const TSubdoc* p = other ? other->Parent : nullptr; p; p = p->Parent)
        if (p == this)
            return true;
    return false;
}

bool TSubdoc::HasAncestorNamed(const std::string& name) const
{
    for (const TSubdoc* p = Parent; p; p = p->Parent)
        if (p->NormalizedCaption() == name)
            return true;
    return false;
}

void TSubdoc::CollectAncestors(std::vector<TSubdoc*>& list)
{
    // The item itself goes first, then each parent up to the root.
    for (TSubdoc* p = this; p; p = p->Parent)
        list.push_back(p);
}

void TSubdoc::CollectSubtree(std::vector<TSubdoc*>& list)
{
    // Items already listed are not added again, but their children are still walked, so an
    // overlapping sub-tree adds only its new items, in pre-order.
    std::unordered_set<const TSubdoc*> listed(list.begin(), list.end());
    std::vector<TSubdoc*> stack{this};
    while (!stack.empty()) {
        TSubdoc* item = stack.back();
        stack.pop_back();
        if (listed.insert(item).second)
            list.push_back(item);
        // Children are pushed last first so that the first child pops next, giving pre-order.
        for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
            stack.push_back(*child);
    }
}

std::string TSubdoc::PathCaption() const
{
    std::string caption;
    AppendPathCaption(caption);
    return caption;
}

void TSubdoc::AppendPathCaption(std::string& text) const
{
    static constexpr std::string_view kJoint = " - ";
    // The parts are written from the last to the first: the item's caption, a joint, its parent's
    // caption and so on up to the root, then a joint and the view's LongId.
    size_t length = View ? View->LongId.size() + kJoint.size() : 0;
    for (const TSubdoc* p = this; p; p = p->Parent)
        length += p->TreeText.size() + (p->Parent ? kJoint.size() : 0);
    // The string grows once to its full length and is filled backwards from its end, so the upward
    // walk needs no reversal. Example: item "B" under root "A" in view "V" gives length 4+4+1 = 9,
    // written from the end as "B", " - ", "A", " - ", "V", which reads "V - A - B".
    const size_t start = text.size();
    text.resize(start + length);
    char* at = text.data() + text.size();
    const auto put = [&at](std::string_view part) {
        at -= part.size();
        std::memcpy(at, part.data(), part.size());
    };
    for (const TSubdoc* p = this; p; p = p->Parent) {
        put(p->TreeText);
        if (p->Parent || View)
            put(kJoint);
    }
    if (View)
        put(View->LongId);
}

int64_t TSubdoc::IndentWidth() const
{
    // Two columns per level plus two: level 0 gives 2, level 3 gives 8. IndentText adds one more
    // space.
    return static_cast<int64_t>(TreeLevel) * 2 + 2;
}

std::string TSubdoc::IndentText() const
{
    const int64_t width = IndentWidth();
    // A width below zero, from a TreeLevel below -1, gives no indent.
    return width < 0 ? std::string() : std::string(static_cast<size_t>(width + 1), ' ');
}

std::string TSubdoc::ItemCaption() const
{
    const std::string caption = UtlStr::Trim(TreeText);
    const TViewSet* viewSet = ViewSet();
    // A read-only project shows the bare caption. Otherwise a three-character mark leads it:
    // brackets for NoAudit (ignoring PageBreak), '^' for ReadOnly, and kDel first for a page
    // break.
    if (viewSet && viewSet->ReadOnly)
        return caption;
    if (NoAudit)
        return (ReadOnly ? " ^[" : "  [") + caption + "]";
    if (ReadOnly)
        return PageBreak ? std::string{UProblemDomain::kDel, '^'} + caption : " ^ " + caption;
    return PageBreak ? std::string{UProblemDomain::kDel, ' '} + caption : "   " + caption;
}

std::string TSubdoc::ItemListLine(const TCreationParameters& parameters, int level, bool card) const
{
    if (!card)
        return ItemCaption();
    // The caption column narrows by 3 per level: level 0 gives 73, level 5 gives 58. The clamp
    // holds a deep level at -1.
    const int64_t width = 73 - 3 * static_cast<int64_t>(level);
    const int captionWidth = static_cast<int>(std::clamp<int64_t>(width, -1, kMaxColumnWidth));
    TStringLines headings;
    parameters.GetSection(UProblemDomain::kLineHeadings, headings);
    std::string line = UtlStr::PadRight(ItemCaption(), captionWidth);
    if (!headings.empty()) {
        for (const std::string& heading : headings) {
            const size_t eq = heading.find('=');
            const std::string name = eq == std::string::npos ? std::string() : heading.substr(0, eq);
            const std::string cellName = UtlStr::UpperCase(name);
            // The width is the second comma item of the value found again by name, so repeated
            // names share the first one's width. It is 12 when there are not exactly two items or
            // the item is no number.
            const std::vector<std::string> parts = UtlStr::CommaTextItems(ValueOfName(headings, name));
            int32_t columnWidth = parts.size() == 2 ? UtlStr::StrToIntDef(parts[1], 12) : 12;
            columnWidth = std::min(columnWidth, kMaxColumnWidth);
            // Without a cell value hook, each column is blank padding.
            const auto& valueText = ItemDisplayHooks().CellValueText;
            line +=
                UtlStr::PadRight(valueText ? valueText(*this, cellName) : std::string(), columnWidth) + "  ";
        }
        return line;
    }
    const TViewSet* viewSet = ViewSet();
    // Usernames are name=value lines looked up by the user id in NoteHdrSK6; an unknown id gives
    // an empty user.
    const std::string user = viewSet ? ValueOfName(viewSet->Usernames, NoteHdrSK6) : std::string();
    const std::string gap(5, ' ');
    // Without headings, the line ends with the creation date (SK3), the change date (SK2) and the
    // user, five spaces apart.
    return line + gap + KeyDate(NoteHdrSK3) + gap + KeyDate(NoteHdrSK2) + gap + user;
}
