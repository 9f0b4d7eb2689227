#include "outline/View.h"

#include "Ports.h"
#include "QZip.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UtlStr.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"

#include <vector>

TView::TView(TViewSet* viewSet) : ViewSet(viewSet)
{
    ViewHdrSK1 = NewSerialKey();
    ViewHdrSK2 = NewSerialKey();
    if (ViewSet) {
        ViewSet->ProjHdrSK1 = EnsureSK1Key(ViewSet->ProjHdrSK1);
        TMemClient* projView = ViewSet->Tables ? ViewSet->Tables->ClientByName("memProjView") : nullptr;
        ViewSet->ProjHdrSK3 = MakeUniqueKey(ViewSet->ProjHdrSK3, projView, ViewSet->ExceptionSet);
    }
    Parameters.LoadFromView(*this);
}

TView::~TView()
{
    Roots.clear();
    IsolatedRoots.clear();
    FieldMappedRoots.clear();
    Items.Clear();
}

void TView::SetModified(bool value)
{
    Modified = value;
    if (value) {
        if (ViewSet && ViewSet->ProjectManager)
            ViewSet->ProjectManager->SetModified(true);
        ViewHdrSK2 = NewSerialKey();
        ViewHdrSK6 = UserId().CurrentUserId();
        if (ViewSet)
            ViewSet->StampModified(ViewHdrSK2);
        return;
    }
    // The set owns its items: a large view's items are cleared without looking each up (a save
    // clears them all while the window waits).
    std::vector<TSubdoc*> items;
    Items.CopyToList(items);
    for (TSubdoc* item : items)
        item->SetModified(false);
}

bool TView::IsIsolated()
{
    Isolated = Isolated && !IsolatedRoots.empty();
    return Isolated;
}

bool TView::IsFieldMapped()
{
    FieldMapped = FieldMapped && !FieldMappedRoots.empty();
    return FieldMapped;
}

std::string TView::ViewKey() const
{
    const std::string key = (ViewSet ? ViewSet->ProjHdrSK1 : std::string()) + ViewHdrSK3;
    return key.empty() ? UtlStr::TimeStampKey() : key;
}

std::string TView::CreationKey() const
{
    const std::string key = Parameters.ProjHdrSK1 + Parameters.ViewHdrSK3;
    return key.empty() ? UtlStr::TimeStampKey() : key;
}

std::string TView::ShortIdText() const
{
    return UtlStr::ReplaceChar(ShortId, ' ', '_');
}

std::string TView::NormalizedName() const
{
    return TClassView::NormalizeName(LongId);
}

TViewWindowPort* TView::FindViewWindow() const
{
    TViewWindowPort* found = nullptr;
    for (TViewWindowPort* window : MainWindow().ViewWindows())
        if (window->GetBaseView() == this)
            found = window;
    return found;
}

TViewWindowPort* TView::ShowViewWindow() const
{
    TViewWindowPort* window = FindViewWindow();
    if (window)
        window->ShowInFront();
    return window;
}

TViewWindowPort* TView::OpenViewWindow(TMainWindowPort& mainWindow)
{
    // An open window of this view is reused, whether it carries the view's window name or shows
    // the view as its base view (windows made from a view carry no name), so that one view never
    // gets two windows editing the same items.
    TViewWindowPort* window = nullptr;
    const std::string name = WindowName();
    for (TViewWindowPort* child : mainWindow.ViewWindows())
        if (child->WindowName() == name || child->GetBaseView() == this)
            window = child;
    if (window)
        window->ShowInFront();
    else
        window = TClassView::NewViewWindow(mainWindow, *this);
    if (ViewSet && ViewSet->ProjectManager)
        ViewSet->ProjectManager->ReviseMainMenu();
    if (window) {
        TOutline& outline = window->Outline();
        if (outline.Selected() == 0 && outline.ChildCount(0) > 0)
            outline.Select(outline.Child(0, 0));
    }
    return window;
}
