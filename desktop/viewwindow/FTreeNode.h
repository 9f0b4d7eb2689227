#pragma once
// The caption dialog of outline nodes: TfmAddingNode, a small modal dialog in which the person
// types the text of a node (the caption of a new item, or a new caption for an item), with a
// button that appends today's date; and UtlTN::EditNodeText, which places the dialog over the
// view window, runs it and puts the typed text into the node. The item commands carry the node's
// text over into the item afterwards. User-interface thread only.

#include "OutlinePort.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TOutlineView;

namespace FTreeNode
{
inline constexpr const char* kDialogName = "fmAddingNode";
inline constexpr const char* kNewItem = "New Item";
inline constexpr const char* kRenameItem = "Rename Item";
// The date the date button writes.
inline constexpr const char* kDateFormat = "dd-mmm-yy";
} // namespace FTreeNode

class TfmAddingNode : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAddingNode(QWidget* parent = nullptr);

    QLabel* Label1() const { return FLabel; }
    QLineEdit* Edit1() const { return FEdit; }
    QPushButton* btnDate() const { return FDate; }
    QPushButton* BitBtn1() const { return FOk; }

    // Edit1 := its text followed by today's date when the person has typed into it, else today's
    // date alone.
    void btnDateClick();

private:
    QLabel* FLabel;
    QLineEdit* FEdit;
    QPushButton* FDate;
    QPushButton* FOk;
    // The person has changed Edit1's text since the dialog was shown.
    bool FTyped = false;
};

class UtlTN
{
public:
    UtlTN() = delete;

    // Where the dialog's top-left corner goes for a view window at `window` (screen coordinates)
    // inside a main window whose frame is at `mainFrame`, on a screen whose available area is
    // `available`: a quarter of the window's width in from its left and half its height down
    // from its top. Nothing when that point lies beyond the main window's right or bottom edge or
    // beyond the available area's; otherwise the point moved up and left as far as needed for a
    // dialog of the size to lie within the available area.
    static std::optional<QPoint> DialogPlace(const QRect& mainFrame, const QRect& window,
                                             const QRect& available, const QSize& dialogSize);

    // Runs the dialog captioned `caption` for the node of the outline (which becomes the
    // selected node): Edit1 starts with the node's text trimmed; however the dialog is closed,
    // the node's text becomes Edit1's text, or stays as it was when that is blank. No dialog and
    // no change when the dialog would start outside the main window or the screen (DialogPlace).
    static void EditNodeText(const std::string& caption, TOutlineView& tree, TNodeHandle node);
};
