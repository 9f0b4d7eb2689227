// The project options dialog's list buttons: add, edit, move and delete on the Composition and
// Tools pages, and the moves between the opening lists.

#include "dialogs/FProjectOptions.h"

#include "widgets/UtlListBox.h"

#include "Gateway.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "tools/UTools.h"

#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

using namespace FProjectOptions;

namespace
{

// Collects the object handle stored with each line, in list order; an empty list gives an empty
// vector.
std::vector<TObjHandle> LineHandles(const QListWidget* list)
{
    std::vector<TObjHandle> handles;
    for (int i = 0; i < list->count(); ++i)
        handles.push_back(UtlListBox::ObjectAt(list, i));
    return handles;
}

} // namespace

// A TEntryList bundles a page's list, its name edit, the member that pushes the list order into
// the objects, and the mode to use after a move. AppendEntry, EditEntry and MoveEntry use it to
// serve both the Composition page and the Tools page.
TfmManager::TEntryList TfmManager::CompositionList()
{
    // A moved view leaves the page changed (mode 2) until its Apply.
    return {FViewList, FViewName, &TfmManager::ApplyViewOrder, 2};
}

TfmManager::TEntryList TfmManager::ToolsList()
{
    // A moved tool leaves its properties open for editing (mode 1).
    return {FToolList, FTitle, &TfmManager::ApplyToolOrder, 1};
}

// The caller has already created the object; this adds its line with the handle and selects it.
void TfmManager::AppendEntry(const TEntryList& page, const QString& text, TObjHandle handle)
{
    UtlListBox::AddLine(page.List, text, handle);
    // The new line must be current before UpdateControls, because ObjToView loads the name edit
    // from the current line.
    page.List->setCurrentRow(page.List->count() - 1);
    (this->*page.ApplyOrder)();
    // Mode 1 marks the dialog as changed and unlocks the edits. Selecting the whole text then lets
    // typing replace the default name.
    UpdateControls(1);
    page.Name->setFocus();
    page.Name->selectAll();
}

// Changes no data itself: mode 1 unlocks the current entry's edits and focuses the name edit.
// routine is the name reported if an exception is thrown.
void TfmManager::EditEntry(const TEntryList& page, const char* routine)
{
    try {
        UpdateControls(1);
        page.Name->setFocus();
    } catch (const std::exception& e) {
        Report(routine, e.what());
    }
}

// Mode 2 is set first, which marks the dialog as changed. Then the selected line moves and the new
// order goes into the objects.
void TfmManager::MoveEntry(const TEntryList& page, bool up, const char* routine)
{
    try {
        UpdateControls(2);
        if (up)
            UtlListBox::MoveSelectedUp(page.List);
        else
            UtlListBox::MoveSelectedDown(page.List);
        (this->*page.ApplyOrder)();
        // On Composition the mode stays 2, so Apply stays enabled and OK stays disabled until
        // Apply. On Tools the mode becomes 1, which leaves the moved tool's edits open.
        UpdateControls(page.ModeAfterMove);
    } catch (const std::exception& e) {
        Report(routine, e.what());
    }
}

// Passes the views in the order of the list's lines, one entry for each line.
void TfmManager::ApplyViewOrder()
{
    std::vector<const TView*> order;
    for (int i = 0; i < FViewList->count(); ++i)
        order.push_back(ViewOfLine(FViewList, i));
    // Views deleted here keep their place after the others until OK.
    ViewSet->OrderViews(order);
}

// The view set creates the view, and its LongId becomes the text of the new line.
void TfmManager::ViewAppend()
{
    try {
        TView* view = ViewSet->AddNewView();
        AppendEntry(CompositionList(), QString::fromStdString(view->LongId), view->Handle());
    } catch (const std::exception& e) {
        Report("ViewAppend", e.what());
    }
}

void TfmManager::ViewEdit()
{
    EditEntry(CompositionList(), "ViewEdit");
}

void TfmManager::ViewUp()
{
    MoveEntry(CompositionList(), true, "ViewUp");
}

void TfmManager::ViewDown()
{
    MoveEntry(CompositionList(), false, "ViewDown");
}

void TfmManager::ViewDelete()
{
    try {
        TView* view = SelectedView();
        if (!view)
            return;
        // The row is read before the confirmation dialog, so the line that is removed is the one
        // that was selected when Delete was pressed.
        const int index = FViewList->currentRow();
        if (MessageDlg(kDeleteView + view->LongId + "?", mtConfirmation, mbYesNo) != mrYes)
            return;
        if (TViewSet::MayDeleteView(*view)) {
            // A deleted view's handle is kept so that OfferedViews leaves it out of the opening
            // lists. takeItem removes the line, and delete frees it.
            DeletedViews.push_back(view->Handle());
            delete FViewList->takeItem(index);
        } else {
            MessageDlg(kDeletionProhibited, mtError, mbOK);
        }
        // Both a deletion and a refusal reach this point, so the selection is set again near the
        // old row and the dialog enters mode 2.
        UtlListBox::SelectClamped(FViewList, index);
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("ViewDelete", e.what());
    }
}

// Moves the selected lines of one opening list to the end of the other list, then writes the
// opened list back through ViewToObj.
void TfmManager::MoveSelected(bool toClosed)
{
    try {
        QListWidget* from = toClosed ? FOpened : FClosed;
        QListWidget* to = toClosed ? FClosed : FOpened;
        int first = -1;
        // The walk runs from the bottom up, so taking row i does not shift the rows still to be
        // visited. As a result, the moved lines are appended in reverse order.
        for (int i = from->count() - 1; i >= 0; --i) {
            if (!from->item(i)->isSelected())
                continue;
            first = i;
            QListWidgetItem* line = from->takeItem(i);
            // A moved line arrives unselected, so it does not add to the target list's selection.
            line->setSelected(false);
            to->addItem(line);
        }
        from->setFocus();
        from->clearSelection();
        if (from->count() > 0) {
            // first ends as the lowest moved row, limited to the last remaining row. For example,
            // moving rows 3 and 4 out of 5 lines leaves 3 lines, so row 2 becomes current. With
            // nothing selected, first stays -1 and row 0 is chosen.
            const int select = first < 0 ? 0 : std::min(first, from->count() - 1);
            from->setCurrentRow(select);
        }
        // ViewToObj rewrites ViewOpeningOrder from FOpened, so the project follows the lists at
        // once.
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::MoveAll(bool toClosed)
{
    try {
        QListWidget* from = toClosed ? FOpened : FClosed;
        QListWidget* to = toClosed ? FClosed : FOpened;
        while (from->count() > 0) {
            // Always taking row 0 keeps the lines in their source order.
            QListWidgetItem* line = from->takeItem(0);
            line->setSelected(false);
            to->addItem(line);
        }
        from->setFocus();
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

// Moves the selected opened lines up and stores the new order as the opening order.
void TfmManager::OpenedUp()
{
    try {
        UtlListBox::MoveSelectedUp(FOpened);
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::OpenedDown()
{
    try {
        UtlListBox::MoveSelectedDown(FOpened);
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

// Without a tool set there is nothing to reorder. Otherwise the set gets the handles of the tool
// lines in their current order.
void TfmManager::ApplyToolOrder()
{
    if (ToolSet)
        ToolSet->SetOrder(LineHandles(FToolList));
}

// New tools get the title UTools::kNewTool, and that title becomes the text of the line.
void TfmManager::ToolAppend()
{
    try {
        if (!ToolSet)
            return;
        TTool* tool = ToolSet->AddTool(UTools::kNewTool);
        AppendEntry(ToolsList(), QString::fromStdString(tool->Title), tool->Handle());
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::ToolEdit()
{
    EditEntry(ToolsList(), "UpdateControls");
}

void TfmManager::ToolUp()
{
    MoveEntry(ToolsList(), true, "UpdateControls");
}

void TfmManager::ToolDown()
{
    MoveEntry(ToolsList(), false, "UpdateControls");
}

// Does nothing unless there is a tool set, a valid selection and a tool matching the line's
// handle, and the user confirms the deletion.
void TfmManager::ToolDelete()
{
    try {
        if (!ToolSet || !UtlListBox::HasValidSelection(FToolList))
            return;
        const int index = FToolList->currentRow();
        TTool* tool = ToolSet->ToolOfHandle(UtlListBox::ObjectAt(FToolList, index));
        if (!tool)
            return;
        if (MessageDlg(kDeleteTool + tool->Title + "?", mtConfirmation, mbYesNo) != mrYes)
            return;
        // Mode 1 sets Changed, which the later mode 0 calls do not. So OK becomes available after
        // the delete.
        UpdateControls(1);
        ToolSet->RemoveTool(tool);
        delete FToolList->takeItem(index);
        UtlListBox::SelectClamped(FToolList, index);
        UpdateControls(0);
        // The change is saved to the set's list and the menu is rebuilt from it only after the
        // tool and its line are gone.
        ToolSet->SaveToList();
        ToolSet->BuildMenu();
        UpdateControls(0);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}
