/*
 * Static helpers over a QListWidget that keep the current row valid and move lines. Each line's
 * object rides in the item's kObjectRole data, so takeItem and insertItem carry it along with the
 * line. The public helpers check for a null or empty box, while Select and MoveLine rely on their
 * callers having checked.
 */
#include "widgets/UtlListBox.h"

#include <QListWidget>

QListWidgetItem* UtlListBox::AddLine(QListWidget* box, const QString& text, TObjHandle object)
{
    auto* item = new QListWidgetItem(text, box);
    item->setData(kObjectRole, QVariant::fromValue<qulonglong>(object));
    return item;
}

TObjHandle UtlListBox::ObjectAt(const QListWidget* box, int i)
{
    if (!IsValidIndex(box, i))
        return 0;
    // The handle was stored as qulonglong, so it is read back in the same type.
    return box->item(i)->data(kObjectRole).value<qulonglong>();
}

bool UtlListBox::HasValidSelection(const QListWidget* box)
{
    return box && IsValidIndex(box, box->currentRow());
}

bool UtlListBox::IsValidIndex(const QListWidget* box, int i)
{
    return box && box->count() > 0 && i >= 0 && i < box->count();
}

void UtlListBox::Select(QListWidget* box, int i)
{
    // A single-selection box selects the line it makes current; a multi-selection box only moves
    // its current line, keeping the lines the person picked.
    const bool single = box->selectionMode() == QAbstractItemView::SingleSelection;
    box->setCurrentRow(i, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
}

void UtlListBox::SelectFirst(QListWidget* box)
{
    if (box && box->count() > 0)
        Select(box, 0);
}

void UtlListBox::EnsureSelection(QListWidget* box)
{
    if (box && box->count() > 0 && !HasValidSelection(box))
        SelectFirst(box);
}

void UtlListBox::SelectClamped(QListWidget* box, int i)
{
    if (!box || box->count() == 0)
        return;
    Select(box, IsValidIndex(box, i) ? i : box->count() - 1);
}

void UtlListBox::MoveLine(QListWidget* box, int from, int to)
{
    // The selection state is read before takeItem, because the item is out of the box after it; a
    // single-selection box always reselects the moved line.
    const bool selected = box->item(from)->isSelected();
    QListWidgetItem* item = box->takeItem(from);
    box->insertItem(to, item);
    Select(box, to);
    item->setSelected(selected || box->selectionMode() == QAbstractItemView::SingleSelection);
}

void UtlListBox::MoveSelectedUp(QListWidget* box)
{
    if (!HasValidSelection(box) || box->currentRow() == 0)
        return;
    const int row = box->currentRow();
    MoveLine(box, row, row - 1);
}

int UtlListBox::MoveSelectedDown(QListWidget* box)
{
    if (!HasValidSelection(box))
        return box ? box->currentRow() : -1;
    const int row = box->currentRow();
    // The last line cannot move down, so its row comes back unchanged.
    if (row == box->count() - 1)
        return row;
    MoveLine(box, row, row + 1);
    return row + 1;
}

TObjHandle UtlListBox::SelectedObject(QListWidget* box)
{
    EnsureSelection(box);
    return HasValidSelection(box) ? ObjectAt(box, box->currentRow()) : 0;
}
