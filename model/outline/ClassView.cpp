/*
 * Implements the model-side view-window routines other than the item display. NewViewWindow
 * reloads the view's parameters and collects its items before the main window builds the window.
 * FillTree rebuilds an outline from scratch inside a batched update with selection events held
 * back. ClearTree hands the outline to UtlTV.
 */
#include "outline/ClassView.h"

#include "Ports.h"
#include "QZip.h"
#include "UtlStr.h"
#include "outline/CreationParameters.h"
#include "outline/HandleSet.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <unordered_set>

std::string TClassView::NormalizeName(const std::string& text)
{
    const std::string upper = UtlStr::UpperCase(UtlStr::Trim(text));
    std::string name;
    name.reserve(upper.size());
    // Example: " x-1é " trims and upper-cases to "X-1é", since only ASCII letters change, and
    // becomes "X_1_". A stray continuation byte with no lead byte before it gets a "_" of its own.
    for (size_t i = 0; i < upper.size(); ++i) {
        const auto c = static_cast<unsigned char>(upper[i]);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            name += static_cast<char>(c);
            continue;
        }
        name += '_';
        // The continuation bytes of a UTF-8 character belong to the one "_" of its lead byte.
        if (c >= 0xC0)
            while (i + 1 < upper.size() && (static_cast<unsigned char>(upper[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
    return name;
}

TView* TClassView::CommonView(const std::vector<TSubdoc*>& items)
{
    // A nil first item, like a nil item anywhere later in the list, makes the result nil.
    if (items.empty() || !items.front())
        return nullptr;
    TView* view = items.front()->View;
    for (const TSubdoc* item : items)
        if (!item || item->View != view)
            return nullptr;
    return view;
}

TViewWindowPort* TClassView::NewViewWindow(TMainWindowPort& mainWindow, TView& view)
{
    TCreationParameters parameters;
    // LoadFromView also overwrites the view's own Parameters, apart from their DatedCaption.
    parameters.LoadFromView(view);
    std::vector<TSubdoc*> items;
    view.CollectItems(items);
    if (view.ViewSet && view.ViewSet->ProjectManager)
        view.ViewSet->ProjectManager->ReviseMainMenu();
    return mainWindow.CreateViewWindow(items, parameters);
}

void TClassView::FillTree(const TCreationParameters& parameters, const std::vector<TSubdoc*>& items,
                          TOutline& tree, bool withDescendants, bool card)
{
    tree.SuspendSelectionEvents();
    tree.BeginUpdate();
    // The catch ends the update and resumes selection events before rethrowing, so a throwing
    // insert leaves the outline neither frozen nor silent; the normal path does the same after the
    // loop.
    try {
        tree.Clear();
        // The outline was emptied, so an item has a node exactly when this fill made one.
        THandleSet added;
        for (TSubdoc* item : items) {
            // A nil item, or one whose handle is already in the set, is skipped, so an item listed
            // twice gets one node; the same set goes to AddChildNodes.
            if (!item || !added.Insert(item->Handle()))
                continue;
            const TNodeHandle node =
                tree.Insert(0, -1, item->ItemListLine(parameters, 0, card), item->Handle());
            if (withDescendants)
                item->AddChildNodes(node, tree, &added);
        }
    } catch (...) {
        tree.EndUpdate();
        tree.ResumeSelectionEvents();
        throw;
    }
    tree.EndUpdate();
    tree.ResumeSelectionEvents();
}

void TClassView::ClearTree(TOutline& tree)
{
    UtlTV::ClearTree(tree);
}
