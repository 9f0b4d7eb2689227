/*
 * Builds the small caption dialog for an outline node and runs it over the view window. The dialog
 * has a bold label, a wide line edit, a date button and an OK button. DialogPlace works out the
 * dialog's corner from three rectangles: the main frame, the view window and the screen's
 * available area. EditNodeText sizes the dialog and places it, then fills the edit with the node's
 * trimmed text. It runs the dialog modally and writes the text back only when the dialog, the
 * outline and the node all still exist.
 */
#include "viewwindow/FTreeNode.h"

#include "Clock.h"
#include "DateTime.h"
#include "widgets/DialogRunner.h"
#include "viewwindow/OutlineView.h"
#include "UtlStr.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Room for about forty characters of a caption.
constexpr int kEditColumns = 40;

// Takes the font by value and returns a bold copy.
QFont Bold(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

TfmAddingNode::TfmAddingNode(QWidget* parent) : QDialog(parent)
{
    setObjectName(FTreeNode::kDialogName);
    setWindowTitle(FTreeNode::kNewItem);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    group->setObjectName("GroupBox1");
    auto* inner = new QVBoxLayout(group);

    FLabel = new QLabel("Label", group);
    FLabel->setObjectName("Label1");
    FLabel->setFont(Bold(FLabel->font()));
    inner->addWidget(FLabel);

    auto* row = new QHBoxLayout;
    FEdit = new QLineEdit(group);
    FEdit->setObjectName("Edit1");
    // The edit is at least forty average characters wide; with 7-pixel characters that is 280
    // pixels.
    FEdit->setMinimumWidth(FEdit->fontMetrics().averageCharWidth() * kEditColumns);
    FLabel->setBuddy(FEdit);
    row->addWidget(FEdit, 1);
    FDate = new QPushButton("D", group);
    FDate->setObjectName("btnDate");
    FDate->setFont(Bold(FDate->font()));
    // Without auto-default, Enter in the edit triggers the default OK button rather than the date
    // button.
    FDate->setAutoDefault(false);
    FDate->setToolTip("Append today's date");
    row->addWidget(FDate);
    inner->addLayout(row);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(this);
    FOk = buttons->addButton(QDialogButtonBox::Ok);
    FOk->setObjectName("BitBtn1");
    FOk->setDefault(true);
    layout->addWidget(buttons);
    // A fixed-size constraint keeps the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FDate, &QPushButton::clicked, this, &TfmAddingNode::btnDateClick);
    // textEdited fires only for the person's edits, not for setText, so the prefill in
    // EditNodeText leaves FTyped false.
    connect(FEdit, &QLineEdit::textEdited, this, [this] { FTyped = true; });
    setTabOrder(FEdit, FDate);
    setTabOrder(FDate, FOk);
    FEdit->setFocus();
}

void TfmAddingNode::btnDateClick()
{
    const QString date = QString::fromStdString(FormatDateTime(FTreeNode::kDateFormat, Now()));
    // Untouched prefilled text is replaced by the date; typed text such as "Call " gets the date
    // appended.
    FEdit->setText(FTyped ? FEdit->text() + date : date);
    FEdit->setFocus();
}

std::optional<QPoint> UtlTN::DialogPlace(const QRect& mainFrame, const QRect& window, const QRect& available,
                                         const QSize& dialogSize)
{
    // Example: a window at (100,50) of 800×600 gives top 350 and left 300.
    const int top = window.top() + window.height() / 2;
    const int left = window.left() + window.width() / 4;
    const int mainBottom = mainFrame.top() + mainFrame.height();
    const int mainRight = mainFrame.left() + mainFrame.width();
    const int screenBottom = available.top() + available.height();
    const int screenRight = available.left() + available.width();
    // The edges are computed as left+width and top+height, one past the last pixel.
    if (top > mainBottom || top > screenBottom || left > mainRight || left > screenRight)
        return std::nullopt;
    // The whole dialog on the screen's available area; its top-left corner never above or left of it.
    const int x = std::max(available.left(), std::min(left, screenRight - dialogSize.width()));
    // Example: an available area from 0 to 1920 wide with a 400-wide dialog and left 1700 gives
    // min(1700,1520)=1520. A dialog wider than the area is pinned to the area's left edge.
    const int y = std::max(available.top(), std::min(top, screenBottom - dialogSize.height()));
    return QPoint(x, y);
}

void UtlTN::EditNodeText(const std::string& caption, TOutlineView& tree, TNodeHandle node)
{
    // Owned here; the pointers go null should the outline's window go while the dialog runs.
    QPointer<TOutlineView> outline(&tree);
    QPointer<TfmAddingNode> dialog = new TfmAddingNode(&tree);
    dialog->setWindowTitle(QString::fromStdString(caption));
    const std::string old = tree.Text(node);
    // The node is selected before the dialog appears.
    tree.Select(node);

    // The view window is the child window that holds the outline; the main window holds that.
    QWidget* window = tree.window();
    // Walks up from the outline to the first MDI subwindow; without one, the outline's top-level
    // window is used.
    for (QWidget* w = &tree; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w)) {
            window = w;
            break;
        }
    QWidget* main = window->window();
    const QRect windowRect =
        window == main ? main->frameGeometry() : QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    QScreen* screen = main->screen();
    // Without a screen, the main frame is used as the available area.
    const QRect available = screen ? screen->availableGeometry() : main->frameGeometry();
    // The dialog is sized before its frame size is passed to DialogPlace.
    dialog->adjustSize();
    const std::optional<QPoint> place =
        DialogPlace(main->frameGeometry(), windowRect, available, dialog->frameGeometry().size());
    if (place) {
        dialog->move(*place);
        dialog->Edit1()->setText(QString::fromStdString(UtlStr::Trim(old)));
        dialog->Edit1()->selectAll();
        RunDialog(*dialog);
        // The modal run may destroy the dialog, the outline or the node, so all three are checked
        // before writing.
        if (dialog && outline && outline->Contains(node)) {
            const std::string text = dialog->Edit1()->text().toStdString();
            // A blank result keeps the old untrimmed text; otherwise the text is stored as typed,
            // untrimmed.
            outline->SetText(node, UtlStr::Trim(text).empty() ? old : text);
        }
    }
    // Deleting a QPointer that has gone null does nothing.
    delete dialog;
}
