/*
 * Owns the views, the view templates and the detached items, and keeps a list of removed items
 * that only points at items owned elsewhere. Construction reads the note font and the page mode
 * from the settings and makes empty header and footer texts for audits. Views are added, reordered
 * and removed by pointer, and removing one clears that pointer from every detached item. The item
 * lookups search every view's items in view order.
 */
#include "outline/ViewSet.h"

#include "Ports.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/FontSelection.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <unordered_set>
#include <stdexcept>

namespace
{

// A setting's value, or the fallback when the settings do not hold it.
std::string Setting(const TSystemParameterSet* settings, const char* section, const char* key,
                    const char* fallback)
{
    // Missing settings and a missing key both give the fallback, so the font always gets a name,
    // style and size.
    const TSystemParameter* setting = settings ? settings->Find(section, key) : nullptr;
    return setting ? setting->Value : fallback;
}

} // namespace

TViewSet::TViewSet(TSystemParameterSet* settings, TExceptionSet* exceptionSet, TToolSet* toolSet)
    : SystemParameterSet(settings), ExceptionSet(exceptionSet), ToolSet(toolSet)
{
    Font0 = DefaultNoteFont(settings);
    HeaderText = std::make_unique<TWPRichText>();
    FooterText = std::make_unique<TWPRichText>();
    // Page mode 0 is the default: it is registered and stored when the settings lack the key, and
    // it is also used when there are no settings at all.
    const std::string noHeaders = UtlWP_PageMode::ModeText(0);
    std::string mode = noHeaders;
    if (settings)
        mode = settings
                   ->Register(UProblemDomain::kPageSettingsSection, UProblemDomain::kPageModeKey, noHeaders,
                              TSystemParameter::kStored)
                   ->Value;
    PageMode = UtlWP_PageMode::ModeOfText(mode);
}

QFont TViewSet::DefaultNoteFont(const TSystemParameterSet* settings)
{
    QFont font;
    TFontSelection::SetFont(font, Setting(settings, "Font0", "FontName", "Arial"),
                            Setting(settings, "Font0", "FontStyle", TFontSelection::kRegular),
                            Setting(settings, "Font0", "FontSize", "10"));
    return font;
}

QFont& TViewSet::Font(int index)
{
    // Only indices 0 to 4 exist; any other index throws, so Font(5) throws "page font 5".
    switch (index) {
    case 0:
        return Font0;
    case 1:
        return Font1;
    case 2:
        return Font2;
    case 3:
        return Font3;
    case 4:
        return Font4;
    default:
        throw std::out_of_range("page font " + std::to_string(index));
    }
}

TViewSet::~TViewSet()
{
    RemovedItems.clear(); // refers only; the items go with their views or the detached list
    // The detached items are cleared before ClearViews, so no detached item is touched while its
    // view is removed.
    FDetached.clear();
    ClearViewTemplates();
    ClearViews();
}

void TViewSet::ClearViews()
{
    // Each view goes through RemoveView, so detached items still held lose their pointer to it.
    while (!Views.empty())
        RemoveView(Views.back().get());
}

TView* TViewSet::AddView()
{
    auto view = std::make_unique<TView>(this);
    view->AutoOpen = false;
    // The index is the count before the push, which is the new view's position: with three views
    // the new one gets index 3.
    view->ViewIndex = ViewCount();
    Views.push_back(std::move(view));
    return Views.back().get();
}

TView* TViewSet::AddViewTemplate(const std::string& shortId, const std::string& longId)
{
    auto view = std::make_unique<TView>(this);
    view->ShortId = shortId;
    view->LongId = longId;
    view->AutoOpen = false;
    ViewTemplates.push_back(std::move(view));
    return ViewTemplates.back().get();
}

void TViewSet::ClearViewTemplates()
{
    while (!ViewTemplates.empty())
        ViewTemplates.pop_back();
}

bool TViewSet::RemoveView(TView* view)
{
    // A view not in this set leaves everything unchanged and gives false.
    const auto at =
        std::find_if(Views.begin(), Views.end(), [view](const auto& v) { return v.get() == view; });
    if (at == Views.end())
        return false;
    // A detached item keeps its view until that view goes.
    for (const auto& item : FDetached)
        if (item->View == view)
            item->View = nullptr;
    Views.erase(at);
    return true;
}

TView* TViewSet::AddNewView()
{
    TMemClient* views = Tables ? Tables->ClientByName(UProblemDomain::kNoteViewClient) : nullptr;
    // The key is made before the view exists: a failure leaves no half-made view behind.
    const std::string key = MakeUniqueKey("", views, ExceptionSet);
    TView* view = AddView();
    view->ShortId = UProblemDomain::kNewItem;
    view->LongId = UProblemDomain::kNewView;
    view->ViewHdrSK1 = EnsureSK1Key("");
    view->ViewHdrSK2 = EnsureSK2Key("");
    view->ViewHdrSK3 = key;
    return view;
}

bool TViewSet::MayDeleteView(const TView& view)
{
    const int items = view.Items.Count();
    return items == 0 || (items == 1 && view.Items.Item(0)->TreeText == UProblemDomain::kNewItem);
}

void TViewSet::OrderViews(const std::vector<const TView*>& order)
{
    std::vector<std::unique_ptr<TView>> ordered;
    ordered.reserve(Views.size());
    // Views named in order are moved first and leave empty slots, which later matches and the
    // second loop skip. So with A, B, C and order {C} the result is C, A, B. A pointer listed
    // twice or not in the set adds nothing.
    for (const TView* wanted : order)
        for (auto& view : Views)
            if (view && view.get() == wanted)
                ordered.push_back(std::move(view));
    for (auto& view : Views)
        if (view)
            ordered.push_back(std::move(view));
    Views = std::move(ordered);
}

TView* TViewSet::GetView(int index) const
{
    // An index outside 0 to count minus one gives null, not an exception.
    return index >= 0 && index < ViewCount() ? Views[static_cast<size_t>(index)].get() : nullptr;
}

void TViewSet::CollectItems(std::vector<TSubdoc*>& list) const
{
    list.clear();
    std::vector<TSubdoc*> items;
    for (const auto& view : Views) {
        view->Items.CopyToList(items);
        list.insert(list.end(), items.begin(), items.end());
    }
}

TSubdoc* TViewSet::FindItemBySK3(const std::string& key) const
{
    // The first item with the key wins, in view order and then item order; null when none has it.
    for (const auto& view : Views)
        for (int i = 0; i < view->Items.Count(); ++i)
            if (TSubdoc* item = view->Items.Item(i); item->NoteHdrSK3 == key)
                return item;
    return nullptr;
}

TSubdoc* TViewSet::FindTemplateItem(const std::string& text) const
{
    const std::string name = TClassView::NormalizeName(text);
    std::vector<TSubdoc*> items;
    CollectItems(items);
    // The search runs from the end, so the last template item with that normalized name wins.
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if ((*item)->UseAsTemplate && (*item)->NormalizedCaption() == name)
            return *item;
    return nullptr;
}

TSubdoc* TViewSet::MarkItemRemoved(TSubdoc* item)
{
    if (!item)
        return nullptr;
    // An item is listed once, but its Removed flag is set even when it was already listed.
    if (std::find(RemovedItems.begin(), RemovedItems.end(), item) == RemovedItems.end())
        RemovedItems.push_back(item);
    item->Removed = true;
    return item;
}

void TViewSet::MarkItemsRemoved(const std::vector<TSubdoc*>& items)
{
    // The set starts with the items already listed, so an item repeated in the input or already
    // removed is appended only once.
    std::unordered_set<const TSubdoc*> listed(RemovedItems.begin(), RemovedItems.end());
    for (TSubdoc* item : items) {
        if (!item)
            continue;
        if (listed.insert(item).second)
            RemovedItems.push_back(item);
        item->Removed = true;
    }
}

TSubdoc* TViewSet::UnmarkItemRemoved(TSubdoc* item)
{
    if (!item)
        return nullptr;
    // Every occurrence is taken out of the list, and the flag is cleared even for an item that was
    // never listed.
    RemovedItems.erase(std::remove(RemovedItems.begin(), RemovedItems.end(), item), RemovedItems.end());
    item->Removed = false;
    return item;
}

void TViewSet::KeepDetached(std::unique_ptr<TSubdoc> item)
{
    // A null item is ignored; the set takes ownership of any other.
    if (item)
        FDetached.push_back(std::move(item));
}

void TViewSet::StampModified(const std::string& key)
{
    ProjHdrSK2 = key;
    ProjHdrSK6 = UserId().CurrentUserId();
}

void TViewSet::ClearModified()
{
    for (auto view = Views.rbegin(); view != Views.rend(); ++view)
        (*view)->SetModified(false);
}

void TViewSet::ClearAutoOpen()
{
    for (const auto& view : Views)
        view->AutoOpen = false;
}

void TViewSet::ViewsFromTemplates()
{
    ClearViews();
    for (const auto& viewTemplate : ViewTemplates) {
        TView* view = AddView();
        view->ShortId = viewTemplate->ShortIdText();
        view->LongId = viewTemplate->LongId;
    }
}

void TViewSet::OpenViewsWithText()
{
    for (const auto& view : Views) {
        // Only views with text are opened, each with its parameters loaded before its window. The
        // windows are cascaded once, after all are open.
        if (!view->HasText())
            continue;
        view->Parameters.LoadFromView(*view);
        view->OpenViewWindow(MainWindow());
    }
    MainWindow().Cascade();
}
