#include "outline/ViewSet.h"

#include "Ports.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/View.h"

#include <algorithm>

TViewSet::TViewSet(TSystemParameterSet* settings, TExceptionSet* exceptionSet, TToolSet* toolSet)
    : SystemParameterSet(settings), ExceptionSet(exceptionSet), ToolSet(toolSet)
{
}

TViewSet::~TViewSet()
{
    RemovedItems.clear(); // refers only; the items go with their views or the detached list
    FDetached.clear();
    ClearViewTemplates();
    ClearViews();
}

void TViewSet::ClearViews()
{
    while (!Views.empty())
        RemoveView(Views.back().get());
}

TView* TViewSet::AddView()
{
    auto view = std::make_unique<TView>(this);
    view->AutoOpen = false;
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

TView* TViewSet::GetView(int index) const
{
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
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if ((*item)->UseAsTemplate && (*item)->NormalizedCaption() == name)
            return *item;
    return nullptr;
}

TSubdoc* TViewSet::MarkItemRemoved(TSubdoc* item)
{
    if (!item)
        return nullptr;
    if (std::find(RemovedItems.begin(), RemovedItems.end(), item) == RemovedItems.end())
        RemovedItems.push_back(item);
    item->Removed = true;
    return item;
}

TSubdoc* TViewSet::UnmarkItemRemoved(TSubdoc* item)
{
    if (!item)
        return nullptr;
    RemovedItems.erase(std::remove(RemovedItems.begin(), RemovedItems.end(), item), RemovedItems.end());
    item->Removed = false;
    return item;
}

void TViewSet::KeepDetached(std::unique_ptr<TSubdoc> item)
{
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
