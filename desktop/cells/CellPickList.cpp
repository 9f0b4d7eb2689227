/*
 * Builds and runs the cell pick list. ShowCellPickList checks the table cell at the caret, looks
 * up its upper-case name in the project's drop lists, chooses the first entry and opens a
 * TfmDropDown under the caret. The window settles at most once: CloseWith or closeEvent moves
 * FModalResult off kOpen, then FormClose writes the choice or restores the cell's opening text.
 * Keys arrive through an event filter on the combo, choices through its activated signal, and
 * losing activation or a selection change in the outline cancels. FormClose touches the note only
 * after ShowsTheCell confirms that the same item and cell are still shown.
 */
#include "cells/CellPickList.h"

#include "viewwindow/FMDIChild.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace CellPickList;

QStringList DropListValues(const TStringLines& mappings, const std::string& cellName)
{
    QStringList values;
    // A blank name yields no values and never reads the mappings.
    if (UtlStr::Trim(cellName).empty())
        return values;
    const TIniList sections(mappings);
    // The key is looked up in upper case, so the case of the cell name passed in does not matter;
    // a missing line reads as the empty default.
    const std::string line = sections.ReadString(kDropLists, UtlStr::UpperCase(cellName), "");
    for (const std::string& value : UtlStr::CommaTextItems(line))
        values.append(QString::fromStdString(value));
    return values;
}

int InitialPickListChoice(const QStringList& values, const QString& cellText, int key)
{
    if (values.isEmpty())
        return -1;
    int choice = -1;
    // Only the first entry equal to the cell's text counts; the loop stops as soon as choice is
    // set.
    for (int i = 0; i < values.size() && choice < 0; ++i)
        if (UtlStr::SameText(values[i].toStdString(), cellText.toStdString()))
            choice = i;
    if (key > 0) {
        // Only the low byte of the key code becomes the character that is compared.
        const std::string typed(1, static_cast<char>(key));
        for (int i = 0; i < values.size(); ++i) {
            const std::string value = values[i].toStdString();
            if (!value.empty() && UtlStr::SameText(value.substr(0, 1), typed)) {
                choice = i;
                break;
            }
        }
    }
    // Example: for values {Red, Green}, cell text "green" and key 'r', the text gives 1 and the
    // key then overrides it with 0. With no text match and key 0, the result is 0.
    return choice < 0 ? 0 : choice;
}

// --- the window ---------------------------------------------------------------------------------

TfmDropDown::TfmDropDown(TfmMDIChild& window, TSubdoc& item, int paragraph, const QString& cellName,
                         const QString& cellText, const QStringList& values, int selected)
    : QDialog(&window,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FWindow(&window), FItem(item.Handle()), FParagraph(paragraph), FCellName(cellName), FCellText(cellText)
{
    setObjectName(QStringLiteral("fmDropDown"));
    // Frees itself once closed, so the pointer ShowCellPickList returned must not be used after
    // the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(kCaption) + cellName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FCombo = new QComboBox(this);
    FCombo->setObjectName(QStringLiteral("ComboBox1"));
    FCombo->setEditable(false);
    FCombo->addItems(values);
    // setCurrentIndex does not emit activated, so this initial selection does not close the window
    // through ComboBox1Change.
    FCombo->setCurrentIndex(selected);
    FCombo->setMinimumContentsLength(16);
    // Lets eventFilter see the combo's key presses before the combo and the dialog handle them.
    FCombo->installEventFilter(this);
    layout->addWidget(FCombo);
    // Wide enough for its caption (frames draw it bold) beside the frame's buttons.
    QFont caption = font();
    caption.setBold(true);
    setMinimumWidth(QFontMetrics(caption).horizontalAdvance(windowTitle()) + 120);
    connect(FCombo, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    // The note shown is another item's once the selection moves: close without touching it.
    connect(&window.tvOutline(), &TOutlineView::SelectionChanged, this, [this] {
        if (FModalResult == kOpen)
            CloseWith(kCancel);
    });
    setFocusProxy(FCombo);
}

TfmDropDown::~TfmDropDown()
{
    // Destroyed with its view window, or after it closed: nothing more to do either way.
    FModalResult = FModalResult == kOpen ? kCancel : FModalResult;
    FWindow = nullptr;
}

bool TfmDropDown::ComboBox1KeyUp(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        CloseWith(kAccept);
        return true;
    case Qt::Key_Escape:
        CloseWith(kCancel);
        return true;
    default:
        return false;
    }
}

void TfmDropDown::ComboBox1Change()
{
    if (FModalResult == kOpen)
        CloseWith(kAccept);
}

void TfmDropDown::FormDeactivate()
{
    if (FModalResult == kOpen)
        CloseWith(kCancel);
}

bool TfmDropDown::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Deactivation counts only once the window has been active, so the moment between showing
        // and first activation does not cancel it.
        FWasActive = true;
    } else if (event->type() == QEvent::WindowDeactivate && FWasActive) {
        // The list's own popup takes no choice away from the window.
        if (!FCombo->view()->isVisible())
            FormDeactivate();
    }
    return QDialog::event(event);
}

bool TfmDropDown::eventFilter(QObject* watched, QEvent* event)
{
    // The keys that close the window are taken before the dialog moves the focus (Tab) or
    // rejects (Escape) by itself.
    if (watched == FCombo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys held with Ctrl or Alt pass through untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        // Returning true consumes the key, so neither the dialog's Escape reject nor its Tab focus
        // move runs.
        if (ComboBox1KeyUp(key->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfmDropDown::closeEvent(QCloseEvent* event)
{
    // A close from the frame button, or a close not made through CloseWith, still finds the result
    // open and counts as a cancel. CloseWith sets the result first, so FormClose runs only once
    // per window.
    if (FModalResult == kOpen) {
        FModalResult = kCancel;
        FormClose();
    }
    QDialog::closeEvent(event);
}

void TfmDropDown::CloseWith(int result)
{
    // Once a result is set, later calls do nothing; a deactivation after acceptance therefore
    // cannot turn it into a cancel.
    if (FModalResult != kOpen)
        return;
    FModalResult = result;
    FormClose();
    // close() reaches closeEvent, which skips FormClose because the result is no longer kOpen.
    close();
}

bool TfmDropDown::ShowsTheCell() const
{
    if (!FWindow)
        return false;
    TSubdoc* item = TSubdoc::FromHandle(FItem);
    // A handle that no longer resolves to an item, or a view window now showing another item,
    // stops all writing.
    if (!item || FWindow->CurrentItem() != item)
        return false;
    const TWPRichText& text = FWindow->reNotes().RichText();
    // Edits made while the list is open can move paragraphs, so the index must still be in range
    // and still be a table cell whose trimmed upper-case name equals FCellName.
    return FParagraph >= 0 && FParagraph < text.ParagraphCount() && text.IsTableCell(FParagraph) &&
           text.CellName(FParagraph).trimmed().toUpper() == FCellName;
}

void TfmDropDown::FormClose()
{
    if (!ShowsTheCell())
        return;
    TSubdoc* item = TSubdoc::FromHandle(FItem);
    TNoteEditor& editor = FWindow->reNotes();
    TWPRichText& text = editor.RichText();
    if (FModalResult == kAccept) {
        const QString chosen = FCombo->currentText();
        // An empty choice, or the text the cell already holds, changes nothing and leaves the item
        // unmodified.
        if (!chosen.isEmpty() && chosen != text.ParagraphText(FParagraph)) {
            text.ReplaceParagraphText(FParagraph, chosen);
            item->SetModified(true);
            FWindow->RefreshSubdocs();
        }
    } else if (text.ParagraphText(FParagraph) != FCellText) {
        text.ReplaceParagraphText(FParagraph, FCellText);
    }
    // In both cases the caret returns to the start of the cell and focus goes back to the editor
    // in its view window.
    text.SetCPPosition(text.ParagraphStart(FParagraph));
    editor.SyncCaret();
    FWindow->activateWindow();
    editor.setFocus();
}

// --- opening ------------------------------------------------------------------------------------

TfmDropDown* ShowCellPickList(TNoteEditor& editor, TfmMDIChild& window, int key, TSubdoc* item)
{
    if (!item || !window.GetFirstView() || editor.isReadOnly())
        return nullptr;
    TViewSet* project = item->ViewSet();
    if (!project)
        return nullptr;
    // Syncs the caret first so that CurrentParagraph reads the editor's present position.
    editor.SyncCaret();
    TWPRichText& text = editor.RichText();
    const int paragraph = text.CurrentParagraph();
    if (!text.IsTableCell(paragraph))
        return nullptr;
    const QString name = text.CellName(paragraph).trimmed().toUpper();
    if (name.isEmpty())
        return nullptr;
    const QStringList values = DropListValues(project->Mappings, name.toStdString());
    if (values.isEmpty())
        return nullptr;

    const QString cellText = text.ParagraphText(paragraph);
    // The caret is moved to the cell's start only for paragraphs after the first; in paragraph 0
    // it stays where it is.
    if (paragraph > 0) {
        text.SetCPPosition(text.ParagraphStart(paragraph));
        editor.SyncCaret();
    }
    // Right under the caret, a little to its right.
    const QPoint under = editor.viewport()->mapToGlobal(editor.cursorRect().bottomLeft()) + QPoint(12, 2);

    auto* form = new TfmDropDown(window, *item, paragraph, name, cellText, values,
                                 InitialPickListChoice(values, cellText, key));
    form->adjustSize();
    // A negative coordinate keeps the window's own position on that axis only.
    form->move(under.x() >= 0 ? under.x() : form->x(), under.y() >= 0 ? under.y() : form->y());
    form->show();
    form->raise();
    form->activateWindow();
    // Focus goes to the combo so that arrow keys and Enter act on the list at once.
    form->ComboBox1()->setFocus();
    return form;
}
