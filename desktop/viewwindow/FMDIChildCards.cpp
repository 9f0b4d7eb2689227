// The view window's card mode (the navigator's buttons and the read-only box), the view's own
// actions on the selected item, the cell boxes NameEdit and FormulaEdit, and the note editor's
// cell keys and clicks that open the cell name pick list.

#include "viewwindow/FMDIChild.h"

#include "cells/CellPickList.h"
#include "noteeditor/EditorPanels.h"
#include "Gateway.h"
#include "viewwindow/ItemActions.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "QZip.h"
#include "RtfReader.h"
#include "UtlStr.h"
#include "WPFormat.h"
#include "WPRichText.h"
#include "cells/UWqCells.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextTable>

#include <set>

using namespace ItemActions;

void TfmMDIChild::ConnectCardsAndCells()
{
    connect(FPrior, &QPushButton::clicked, this, &TfmMDIChild::bbPriorClick);
    connect(FNext, &QPushButton::clicked, this, &TfmMDIChild::bbNextClick);
    connect(FDrop, &QPushButton::clicked, this, &TfmMDIChild::bbDropClick);
    connect(FConfirm, &QPushButton::clicked, this, &TfmMDIChild::bbConfirmClick);
    connect(FUpdate, &QPushButton::clicked, this, &TfmMDIChild::bbUpdateClick);
    connect(FProtected, &QCheckBox::clicked, this, &TfmMDIChild::cbReadOnlyMouseUp);

    TSortedComboBox* name = FFormula->NameEdit();
    TSortedComboBox* formula = FFormula->FormulaEdit();
    connect(name, &TSortedComboBox::DropDown, this, &TfmMDIChild::NameEditDropDown);
    connect(formula, &TSortedComboBox::DropDown, this, &TfmMDIChild::FormulaEditDropDown);
    // Only what the person types or picks is applied; the paragraph event fills the boxes too.
    connect(name->lineEdit(), &QLineEdit::textEdited, this, [this] { btnApplyClick(false); });
    connect(name, &QComboBox::textActivated, this, [this] { btnApplyClick(false); });
    connect(formula->lineEdit(), &QLineEdit::textEdited, this, [this] { btnApplyClick(true); });
    connect(formula, &QComboBox::textActivated, this, [this] { btnApplyClick(true); });
    name->installEventFilter(this);
    formula->installEventFilter(this);

    FNotes->installEventFilter(this);
    FNotes->viewport()->installEventFilter(this);
}

bool TfmMDIChild::CellEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == FNotes) {
        if (type == QEvent::KeyPress)
            return reNotesKeyDown(static_cast<QKeyEvent*>(event));
        if (type == QEvent::KeyRelease)
            reNotesKeyUp(static_cast<QKeyEvent*>(event));
        return false;
    }
    if (watched == FNotes->viewport()) {
        // The editor places the caret first; the pick list opens once the click is handled.
        if (type == QEvent::MouseButtonDblClick) {
            FDoubleClicked = true;
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool dbl = FDoubleClicked;
            FDoubleClicked = false;
            QMetaObject::invokeMethod(
                this, [this, dbl] { dbl ? reNotesDblClick() : reNotesClick(); }, Qt::QueuedConnection);
        }
        return false;
    }
    // Enter in a cell box gives the note its focus.
    if ((watched == FFormula->NameEdit() || watched == FFormula->FormulaEdit()) && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (FNotes->isEnabled())
                FNotes->setFocus();
            return true;
        }
    }
    return false;
}

// --- card mode --------------------------------------------------------------------------------------

void TfmMDIChild::bbPriorClick()
{
    const TNodeHandle node = FOutline->Selected();
    if (!node)
        return;
    const int index = FOutline->IndexOf(node);
    const TNodeHandle target =
        index > 0 ? FOutline->Child(FOutline->Parent(node), index - 1) : UtlTV::PreviousNode(*FOutline, node);
    if (target)
        FOutline->Select(target);
}

void TfmMDIChild::bbNextClick()
{
    const TNodeHandle node = FOutline->Selected();
    if (!node)
        return;
    TNodeHandle target = 0;
    if (FOutline->ChildCount(node) > 0 && FOutline->isExpanded(FOutline->Model().IndexOfNode(node)))
        target = FOutline->Child(node, 0);
    // Else the next sibling, or the next visible node: the next sibling of the nearest ancestor.
    for (TNodeHandle at = node; at && !target; at = FOutline->Parent(at))
        target = FOutline->Child(FOutline->Parent(at), FOutline->IndexOf(at) + 1);
    if (target)
        FOutline->Select(target);
}

void TfmMDIChild::cbReadOnlyMouseUp()
{
    const TNodeHandle node = FOutline->Selected();
    TSubdoc* item = CurrentItem();
    if (!item)
        return;
    item->ReadOnly = FProtected->isChecked();
    FOutline->SetText(node, item->TreeText);
    if (TViewSet* project = item->ViewSet(); project && project->ProjectManager)
        project->ProjectManager->SetModified(true);
    LayoutViewWindow(false);
}

// --- the view's actions -------------------------------------------------------------------------

void TfmMDIChild::bbDropClick()
{
    RunSectionAction(kDropActions, kDropValues);
}

void TfmMDIChild::bbConfirmClick()
{
    RunSectionAction(kConfirmationActions, kConfirmationValues);
}

void TfmMDIChild::bbUpdateClick()
{
    RunSectionAction(kUpdateActions, kUpdateValues);
}

void TfmMDIChild::RunSectionAction(const char* actionsSection, const char* valuesSection)
{
    TStringLines actions;
    TStringLines values;
    FParameters.GetSection(actionsSection, actions);
    FParameters.GetSection(valuesSection, values);
    RunItemAction(*this, FNotes->RichText(), actions, values);
}

void TfmMDIChild::RunItemAction(TfmMDIChild& window, TWPRichText& editor, const TStringLines& actions,
                                const TStringLines& values)
{
    TSubdoc* item = window.CurrentItem();
    if (!item)
        return;
    const TObjHandle handle = item->Handle();
    QPointer<TfmMDIChild> guard(&window);
    // A prompt or a message runs the event loop: the window or its selection may go meanwhile.
    const auto stillShown = [&] {
        item = TSubdoc::FromHandle(handle);
        return guard && item && window.CurrentItem() == item;
    };

    TActionPrompt prompt;
    const std::string caption = ActionLineValue(actions, kCaption);
    const std::string question = ActionLineValue(actions, kPrompt);
    if (!caption.empty() && !question.empty()) {
        prompt.Ran = true;
        prompt.Accepted = InputQuery(caption, question, prompt.Answer);
        if (!stillShown())
            return;
    }
    const std::string moveTo = UtlStr::Trim(ActionLineValue(actions, kMoveTo));
    TView* target = nullptr;
    if (!moveTo.empty() && moveTo != kHide)
        if (TMultiDoc* docs = TheMultiDoc())
            target = docs->FindViewByName(moveTo, item->ViewSet());

    WriteActionValues(editor, values, prompt);
    if (UtlStr::SameText(UtlStr::Trim(ActionLineValue(actions, kAddLine)), kDatePrompt) && prompt.Answered())
        AppendDatedLine(editor, prompt.Answer);

    if (!moveTo.empty()) {
        // What was just written goes into the item before it leaves the window.
        window.RefreshSubdocs();
        TView* view = item->View;
        if (target) {
            if (TSubdoc* moved = target->Items.MoveItem(nullptr, nullptr, item); moved && target != view)
                target->SetModified(true);
            const std::string warning = ActionLineValue(actions, kWarning);
            if (!warning.empty())
                MessageDlg(warning, mtInformation, mbOK);
            if (!guard)
                return;
        }
        window.RemoveActionNode();
        window.MarkViewModified(TBaseObj::IsValid(view) ? view : nullptr);
    }
    TableComputations().Run(window);
    if (!guard)
        return;
    editor.CaretToStart();
    window.FNotes->SyncCaret();
}

void TfmMDIChild::RemoveActionNode()
{
    const TNodeHandle node = FOutline->Selected();
    if (!node)
        return;
    // The node whose item is shown next: the next sibling, else the previous one, else the parent.
    const TNodeHandle parent = FOutline->Parent(node);
    const int index = FOutline->IndexOf(node);
    TNodeHandle next = FOutline->Child(parent, index + 1);
    if (!next)
        next = index > 0 ? FOutline->Child(parent, index - 1) : parent;
    // The note is emptied while no item is selected, so that no item takes the empty note for its
    // own; then the next item is shown with its note.
    FOutline->SuspendSelectionEvents();
    FOutline->Delete(node);
    FOutline->ResumeSelectionEvents();
    LoadingNote = true;
    FNotes->RichText().Clear();
    LoadingNote = false;
    FNotes->SetReadOnly(true);
    LastParagraph = 0;
    if (next)
        FOutline->Select(next);
    else
        TClassView::ShowSelectedItem(*this);
    LayoutViewWindow(false);
}

// --- the cell boxes -----------------------------------------------------------------------------

namespace
{

// Cell names differ only beyond letter case; the first spelling stands for the others.
void AddDistinct(QStringList& list, const QString& text)
{
    if (!text.isEmpty() && !list.contains(text, Qt::CaseInsensitive))
        list.append(text);
}

} // namespace

void TfmMDIChild::NameEditDropDown()
{
    if (!CurrentItem())
        return;
    const TWPRichText& text = FNotes->RichText();
    QStringList names;
    for (int paragraph = 0; paragraph < text.ParagraphCount(); ++paragraph)
        if (text.IsTableCell(paragraph))
            AddDistinct(names, text.CellName(paragraph));
    FFormula->NameEdit()->SetItems(names);
}

void TfmMDIChild::FormulaEditDropDown()
{
    if (!CurrentItem())
        return;
    const TWPRichText& text = FNotes->RichText();
    QStringList names;
    QStringList commands;
    for (int paragraph = 0; paragraph < text.ParagraphCount(); ++paragraph) {
        if (!text.IsTableCell(paragraph))
            continue;
        AddDistinct(names, text.CellName(paragraph));
        if (!text.CellCommand(paragraph).isEmpty() && !commands.contains(text.CellCommand(paragraph)))
            commands.append(text.CellCommand(paragraph));
    }
    FFormula->FormulaEdit()->SetItems(names + commands);
}

void TfmMDIChild::btnApplyClick(bool formula)
{
    TSubdoc* item = CurrentItem();
    if (!item)
        return;
    TWPRichText& text = FNotes->RichText();
    const int paragraph = text.CurrentParagraph();
    FNotes->BeginUpdate();
    // The cell object of the last scan, while the item still has one at the caret.
    TWqCell* cell = WqCellSet() ? WqCellSet()->CellAtCaret(item, text) : nullptr;
    if (formula) {
        const QString command = FFormula->FormulaEdit()->currentText().trimmed();
        if (text.CellCommand(paragraph) != command)
            text.SetCellCommand(paragraph, command);
        if (cell)
            cell->SetCommand(command.toStdString());
    } else {
        const QString name = FFormula->NameEdit()->currentText();
        if (text.CellName(paragraph) != name)
            text.SetCellName(paragraph, name);
        if (cell)
            cell->SetName(name.toStdString());
    }
    if (cell) {
        cell->ClearMessages();
        cell->SetValueText(cell->ValueText);
    }
    FNotes->EndUpdate();
    item->SetModified(true);
    FNotes->SignalChange();
    if (TViewSet* project = item->ViewSet(); project && project->ProjectManager) {
        project->ProjectManager->SetModified(true);
        project->ProjectManager->ReviseMainMenu();
    }
}

// --- the editor's cell keys -----------------------------------------------------------------------

namespace
{

// The caret's table cell moves on to the next cell (back to the previous one); past the last cell
// a row is added at the end of the table, unless the note is read-only. False outside a table.
bool StepTableCell(TNoteEditor& editor, bool back)
{
    QTextCursor cursor = editor.textCursor();
    QTextTable* table = cursor.currentTable();
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(cursor);
    int row = cell.row();
    int column = back ? cell.column() - 1 : cell.column() + cell.columnSpan();
    if (column >= table->columns()) {
        column = 0;
        row = cell.row() + cell.rowSpan();
    } else if (column < 0) {
        column = table->columns() - 1;
        --row;
    }
    if (row < 0)
        return true;
    if (row >= table->rows()) {
        if (editor.isReadOnly())
            return true;
        table->appendRows(1);
        row = table->rows() - 1;
    }
    editor.setTextCursor(table->cellAt(row, column).firstCursorPosition());
    return true;
}

// Ctrl+B, Ctrl+I and Ctrl+U toggle bold, italic and underline of the selection, or of what is typed
// next, by what the text is shown in (a style the note's base font gives counts). False for other
// keys.
bool ToggleStyleKey(TNoteEditor& editor, const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    const int key = event.key();
    if (mods != Qt::ControlModifier || (key != Qt::Key_B && key != Qt::Key_I && key != Qt::Key_U))
        return false;
    editor.SyncCaret();
    const QFont shown = editor.CurrentCharFormat().font().resolve(editor.document()->defaultFont());
    QTextCharFormat format;
    if (key == Qt::Key_B) {
        format.setFontWeight(shown.bold() ? QFont::Normal : QFont::Bold);
    } else if (key == Qt::Key_I) {
        format.setFontItalic(!shown.italic());
    } else {
        format.setFontUnderline(!shown.underline());
        format.setProperty(WPFormat::PropUnderline, shown.underline() ? UlNone : UlSingle);
    }
    editor.MergeCharFormat(format);
    return true;
}

} // namespace

bool TfmMDIChild::reNotesKeyDown(QKeyEvent* event)
{
    if (ToggleStyleKey(*FNotes, *event)) {
        FNotes->SignalChange();
        return true;
    }
    TWPRichText& text = FNotes->RichText();
    FNotes->SyncCaret();
    const int paragraph = text.CurrentParagraph();
    if (!text.IsTableCell(paragraph))
        return false;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    TSubdoc* item = CurrentItem();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !mods && !FNotes->isReadOnly()) {
        const QTextCursor caret = FNotes->textCursor();
        if (caret.position() < text.ParagraphStart(paragraph) + text.ParagraphText(paragraph).size())
            return false; // inside the cell's text the editor breaks the line
        FNotes->SignalChange();
        text.SetCPPosition(caret.position());
        text.MoveToNextParagraph();
        FNotes->SyncCaret();
        return true;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !mods) {
        FNotes->SignalChange();
        StepTableCell(*FNotes, key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
        FNotes->SyncCaret();
        return true;
    }
    if (key == Qt::Key_L && mods == Qt::ControlModifier) {
        FNotes->SignalChange();
        TUpdateBracket updates;
        ShowCellPickList(*FNotes, *this, 0, item);
        return true;
    }
    const QString typed = event->text();
    if (!mods && typed.size() == 1 && typed[0].unicode() >= 32 && typed[0].unicode() < 127) {
        if (ShowCellPickList(*FNotes, *this, typed[0].unicode(), item)) {
            FNotes->SignalChange();
            return true;
        }
    }
    return false;
}

void TfmMDIChild::reNotesKeyUp(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Tab)
        return;
    // Tab past the last cell made a new row: the note changed.
    const TWPRichText& text = FNotes->RichText();
    const int paragraph = text.CurrentParagraph();
    if (text.IsTableCell(paragraph) && text.CellColumn(paragraph) == 0 &&
        text.CellRow(paragraph) == text.TableRowCount(paragraph) - 1)
        FNotes->SignalChange();
}

void TfmMDIChild::reNotesClick()
{
    const TWPRichText& text = FNotes->RichText();
    FNotes->SyncCaret();
    const int paragraph = text.CurrentParagraph();
    if (!text.IsTableCell(paragraph) || !text.ParagraphText(paragraph).isEmpty() ||
        FNotes->textCursor().hasSelection())
        return;
    TUpdateBracket updates;
    ShowCellPickList(*FNotes, *this, 0, CurrentItem());
}

void TfmMDIChild::reNotesDblClick()
{
    TUpdateBracket updates;
    ShowCellPickList(*FNotes, *this, 0, CurrentItem());
}
