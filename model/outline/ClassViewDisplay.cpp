// The item display of the view windows: the selected item loaded into its window, and the edited
// note committed back into the item. A window's note stays in its editor until RefreshSubdocs
// copies it into the item's row; the row reaches the project file with the next store.

#include "outline/ClassView.h"

#include "Ports.h"
#include "QZip.h"
#include "RtfDocument.h"
#include "Streams.h"
#include "UExceptions.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/FontSelection.h"
#include "outline/ItemDisplayHooks.h"
#include "outline/Subdoc.h"
#include "outline/UpdateBracket.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

namespace
{

void Report(const char* routine, const std::string& message)
{
    if (TExceptionSet* log = TExceptionSet::Hooked())
        log->Add(UProblemDomain::kUnit, routine, message, ecSystem);
}

int LevelOf(const TOutline& tree, TNodeHandle node)
{
    int level = 0;
    for (TNodeHandle parent = tree.Parent(node); parent; parent = tree.Parent(parent))
        ++level;
    return level;
}

// Stores the text as the item's note through a check-out of its own.
void StoreText(TSubdoc& item, TWPRichText& text)
{
    TNoteCheckOut stored(item);
    UtlWP::CopyRichText(text, stored.Text());
    stored.CheckIn(true);
}

// The marks that showing an item must leave as they were: its view's and project's modified
// flags and the stamps of the view and the item.
class TShowMarks
{
public:
    explicit TShowMarks(TSubdoc& item)
        : FItem(item), FView(item.View), FViewModified(FView && FView->Modified),
          FManager(item.ViewSet() ? item.ViewSet()->ProjectManager : nullptr),
          FProjectModified(FManager && FManager->IsModified()),
          FViewStamp(FView ? FView->ViewHdrSK2 : std::string()), FItemStamp(item.NoteHdrSK2)
    {
    }
    void Restore()
    {
        FItem.NoteHdrSK2 = FItemStamp;
        if (FView) {
            FView->Modified = FViewModified;
            FView->ViewHdrSK2 = FViewStamp;
        }
        if (FManager)
            FManager->SetModified(FProjectModified);
    }

private:
    TSubdoc& FItem;
    TView* FView;
    bool FViewModified;
    TProjectManager* FManager;
    bool FProjectModified;
    std::string FViewStamp;
    std::string FItemStamp;
};

// The rest of showing the item once its note is in the editor (or refused as too large to show):
// the default font, the page, the values of its named cells; the stored note is rewritten only
// when the cell values changed the shown text, so a note that was only looked at keeps its bytes.
void FinishShowingItem(TViewWindowPort& window, TObjHandle itemHandle, bool shown)
{
    TUpdateBracket bracket;
    try {
        TSubdoc* item = TSubdoc::FromHandle(itemHandle);
        if (!item)
            return;
        TShowMarks marks(*item);
        TWPRichText& editor = window.Editor();
        if (!shown) {
            // Nothing of the note is in the editor: nothing there may be typed and stored over it.
            window.SetEditorState(true, true);
            marks.Restore();
            return;
        }
        bool cellsChanged = false;
        window.SetLoadingNote(true);
        try {
            UtlWP::ReplaceDefaultFont(editor);
            WPFormat::TPageSettings page = editor.Page();
            if (page.PaperHeight < page.PaperWidth) {
                std::swap(page.PaperHeight, page.PaperWidth);
                page.Landscape = !page.Landscape;
                item->Landscape = page.Landscape;
            }
            page.Landscape = item->Landscape;
            editor.SetPage(page);
            if (const auto& assertValues = ItemDisplayHooks().AssertCalculatedCellValues)
                cellsChanged = assertValues(editor, *item);
        } catch (...) {
            window.SetLoadingNote(false);
            throw;
        }
        window.SetLoadingNote(false);
        editor.CaretToStart();
        if (cellsChanged)
            StoreText(*item, editor);
        marks.Restore();
    } catch (const std::exception& e) {
        Report("ShowSelectedItem", e.what());
    }
}

} // namespace

TItemDisplayHooks& ItemDisplayHooks()
{
    static TItemDisplayHooks hooks;
    return hooks;
}

void TClassView::ShowSelectedItem(TViewWindowPort& window)
{
    TUpdateBracket bracket;
    try {
        window.SetItemCaption("");
        TOutline& outline = window.Outline();
        const TNodeHandle node = outline.Selected();
        TSubdoc* item = node ? TSubdoc::FromHandle(outline.Data(node)) : nullptr;
        TWPRichText& editor = window.Editor();
        if (!item) {
            // An empty note shown (a load of another item's note still running is abandoned).
            window.LoadNote(nullptr, nullptr);
            window.SetEditorState(false, false);
            return;
        }
        window.SetEditorState(true, item->ReadOnly);
        outline.SetText(node,
                        item->ItemListLine(window.Parameters(), LevelOf(outline, node), window.CardView()));
        // Showing an item marks nothing modified: the marks are put back at the end.
        TShowMarks marks(*item);

        // The note is read from its row a piece at a time as the editor loads it: a large one is
        // not copied whole, nor at once.
        std::unique_ptr<RtfDocument::TSource> note = item->NoteSource();
        window.SetItemCaption(UtlStr::Trim(item->PathCaption()));
        window.ShowReferences(item);
        item->SetModified(false);
        if (TViewSet* viewSet = item->ViewSet()) {
            // The project's note font with its style: 1 bold, 2 italic, 3 both.
            const int style = TFontSelection::StyleIndex(viewSet->Font0);
            editor.SetDefaultFont(viewSet->Font0.family(), viewSet->Font0.pointSize(),
                                  style == 1 || style == 3, style >= 2);
        }
        // The rest follows once the note is in the editor: at once for a small note, later for a
        // large one. The item is looked up again by its handle then, as it may have gone.
        window.SetLoadingNote(true);
        try {
            window.LoadNote(std::move(note), [&window, handle = item->Handle()](bool shown) {
                FinishShowingItem(window, handle, shown);
            });
        } catch (...) {
            window.SetLoadingNote(false);
            throw;
        }
        window.SetLoadingNote(false);
        marks.Restore();
    } catch (const std::exception& e) {
        Report("ShowSelectedItem", e.what());
    }
}

void TClassView::RefreshSubdocs(TViewWindowPort& window)
{
    try {
        TOutline& outline = window.Outline();
        const TNodeHandle node = outline.Selected();
        TSubdoc* item = node ? TSubdoc::FromHandle(outline.Data(node)) : nullptr;
        if (!item)
            return;
        item->NodePath = UtlTV::NodeIndexPath(outline, node);
        if (item->TextModified)
            StoreText(*item, window.Editor());
    } catch (const std::exception& e) {
        Report("RefreshSubdocs", e.what());
    }
}

TNodeHandle TClassView::RebuildViewWindow(TViewWindowPort& window)
{
    TOutline& outline = window.Outline();
    TView* view = window.GetBaseView();
    const bool card = window.CardView();
    if (window.IsBaseView())
        ClearTree(outline);
    if (view) {
        std::vector<TSubdoc*> items;
        view->CollectItems(items);
        ClearTree(outline);
        if (view->ViewSet && view->ViewSet->ProjectManager)
            view->ViewSet->ProjectManager->ReviseMainMenu();
        FillTree(window.Parameters(), items, outline, true, card);
        if (TSubdoc* last = view->Items.FindBySK3(window.LastItemKey()))
            if (const TNodeHandle node = UtlTV::FindNodeByData(outline, last->Handle()))
                outline.Select(node);
    }
    if (!outline.Selected())
        outline.Select(UtlTV::FirstNode(outline));
    if (!outline.Selected())
        window.Editor().Clear();
    return outline.Selected();
}

void TClassView::RefreshItemDisplay(TViewWindowPort& window, TNodeHandle node)
{
    try {
        TOutline& outline = window.Outline();
        TSubdoc* item = node && outline.Contains(node) ? TSubdoc::FromHandle(outline.Data(node)) : nullptr;
        if (!item)
            return;
        if (const auto& verify = ItemDisplayHooks().VerifyMasterExistence)
            verify(*item);
        outline.SetText(node,
                        item->ItemListLine(window.Parameters(), LevelOf(outline, node), window.CardView()));
    } catch (const std::exception& e) {
        Report("RefreshItemDisplay", e.what());
    }
}

void TClassView::WriteCellValues(const std::vector<TSubdoc*>& items)
{
    const auto& assertValues = ItemDisplayHooks().AssertCalculatedCellValues;
    if (!assertValues)
        return;
    for (TSubdoc* item : items) {
        if (!item || item->Cells.empty())
            continue;
        TNoteCheckOut text(*item);
        text.CheckIn(assertValues(text.Text(), *item));
    }
}
