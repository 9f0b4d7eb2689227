/*
 * Fakes the windows a model needs: a view window whose outline yields its views, a main window
 * owning view windows, and a note editor that records its calls and may replace the document's
 * text.
 */
#include "FakeWindows.h"

#include "RtfDocument.h"

#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"

#include <algorithm>

TView* TFakeViewWindow::GetFirstView()
{
    // BaseView comes first, then FirstView, then the view of the first node's item, or nil when
    // there is none.
    if (BaseView)
        return BaseView;
    if (FirstView)
        return FirstView;
    TSubdoc* item = UtlTV::ItemOf(Tree, UtlTV::FirstNode(Tree));
    return item ? item->View : nullptr;
}

TViewSet* TFakeViewWindow::FirstViewSet()
{
    TView* view = GetFirstView();
    return view ? view->ViewSet : nullptr;
}

void TFakeViewWindow::ViewsOfWindow(std::vector<TView*>& views)
{
    views.clear();
    if (BaseView) {
        views.push_back(BaseView);
        return;
    }
    // Walks the nodes in outline order and keeps each view once, in order of first appearance.
    for (TNodeHandle node = UtlTV::FirstNode(Tree); node != 0; node = UtlTV::NextNode(Tree, node))
        if (TSubdoc* item = UtlTV::ItemOf(Tree, node);
            item && item->View && std::find(views.begin(), views.end(), item->View) == views.end())
            views.push_back(item->View);
}

void TFakeViewWindow::MarkViewModified(TView* view)
{
    Calls.push_back("MarkViewModified " + (view ? view->LongId : std::string("nil")));
}

std::vector<TViewWindowPort*> TFakeMainWindow::ViewWindows()
{
    std::vector<TViewWindowPort*> windows;
    for (const auto& window : Windows)
        windows.push_back(window.get());
    return windows;
}

TViewWindowPort* TFakeMainWindow::CreateViewWindow(const std::vector<TSubdoc*>& items,
                                                   const TCreationParameters& parameters)
{
    Calls.push_back("CreateViewWindow " + parameters.Caption);
    TFakeViewWindow& window = AddWindow();
    // The top-level nodes: the items without a parent, nothing selected.
    for (TSubdoc* item : items)
        if (!item->Parent)
            window.Tree.Insert(0, -1, item->TreeText, item->Handle());
    window.Params = parameters;
    window.Card = parameters.CardView;
    return &window;
}

TFakeViewWindow& TFakeMainWindow::AddWindow(const std::string& outlineName)
{
    // Each window is held by its own pointer, so the returned reference stays valid until
    // CloseWindow, even as more windows are added.
    Windows.push_back(std::make_unique<TFakeViewWindow>(outlineName));
    return *Windows.back();
}

void TFakeMainWindow::CloseWindow(TFakeViewWindow& window)
{
    // Clears Active first, as erasing the owning pointer destroys the window.
    if (Active == &window)
        Active = nullptr;
    Windows.erase(std::remove_if(Windows.begin(), Windows.end(),
                                 [&window](const auto& w) { return w.get() == &window; }),
                  Windows.end());
}

bool TFakeNoteEditor::ShowModal(TWPRichText& document, const std::string& title, const std::string& subtitle,
                                const std::vector<TSubdoc*>& items)
{
    // Records "title|subtitle|item count"; when Changed, the document is replaced by NewText and
    // the call reports a change.
    Calls.push_back(title + "|" + subtitle + "|" + std::to_string(items.size()));
    if (Changed) {
        document.Clear();
        document.InsertText(QString::fromStdString(NewText));
    }
    return Changed;
}

void TFakeViewWindow::LoadNote(std::string bytes, std::function<void(bool shown)> then)
{
    RtfDocument::TLoad load(std::move(bytes), Note);
    // The load runs to its end before the callback, which is told whether the note was shown, that
    // is, not refused.
    load.Run();
    NoteRefused = load.Refused() != RtfDocument::TLoadLimit::None;
    if (then)
        then(!NoteRefused);
}
