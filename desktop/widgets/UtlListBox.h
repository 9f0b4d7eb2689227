#pragma once
// Keeping a list box's selection valid and moving a line together with its attached object. A
// list box is a QListWidget; the object attached to a line is the handle (TObjHandle) held in the
// item's kObjectRole, so it travels with the item when the line moves. The selected index is the
// current row (-1 for none). "Valid" means the box has lines and the index lies between 0 and the
// last line. A null box has no lines and no valid selection.

#include "UBaseObj.h"

#include <QString>
#include <Qt>

class QListWidget;
class QListWidgetItem;

class UtlListBox
{
public:
    UtlListBox() = delete;

    // The item data role that holds a line's object.
    static constexpr int kObjectRole = Qt::UserRole;

    // Appends a line with its object; returns the new item (owned by the box).
    static QListWidgetItem* AddLine(QListWidget* box, const QString& text, TObjHandle object);
    // The object of line i; 0 when i is not valid.
    static TObjHandle ObjectAt(const QListWidget* box, int i);

    // The selected index is valid; false also for a null box.
    static bool HasValidSelection(const QListWidget* box);
    // i is valid.
    static bool IsValidIndex(const QListWidget* box, int i);
    // Selects line 0 when the box has lines.
    static void SelectFirst(QListWidget* box);
    // When the box has lines and no valid selection: SelectFirst.
    static void EnsureSelection(QListWidget* box);
    // When the box has lines: selects line i when valid, else the last line.
    static void SelectClamped(QListWidget* box, int i);
    // With a valid selection above line 0, the selected line with its object moves one place up
    // and stays selected.
    static void MoveSelectedUp(QListWidget* box);
    // With a valid selection, the selected line with its object moves one place down (the last
    // line stays last) and stays selected. Returns the new index; without a valid selection the
    // selected index as it was.
    static int MoveSelectedDown(QListWidget* box);
    // EnsureSelection, then the object of the selected line; 0 when the box has no lines.
    static TObjHandle SelectedObject(QListWidget* box);

private:
    static void Select(QListWidget* box, int i);
    static void MoveLine(QListWidget* box, int from, int to);
};
