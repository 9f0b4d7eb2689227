/*
 * Runs the cell properties inspector, a single top-level window per multi-document, registered in
 * TMultiDoc::CellProperties. ShowCellProperties creates or raises it. RefreshCellProperties passes
 * the caret's editor and item to ShowCell, which refills the five lists from the caret's
 * paragraph, its TWqCell (value, messages, links) and the character formats around the caret. The
 * window keeps its multi-document and item only as handles. FormClose runs on close and on
 * destruction, and clears the document's pointer only while that pointer still refers to this
 * window.
 */
#include "cells/FCellProperties.h"

#include "noteeditor/EditorPanels.h"
#include "noteeditor/NoteEditor.h"

#include "AsciiText.h"
#include "UVersion.h"
#include "URWUtils.h"
#include "WPRichText.h"
#include "cells/UWqCells.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "projects/MultiDoc.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

void Add(QListWidget* list, const std::string& line)
{
    list->addItem(QString::fromStdString(line));
}

void AddAll(QListWidget* list, std::initializer_list<std::string> lines)
{
    for (const std::string& line : lines)
        Add(list, line);
}

// The number of cells of the paragraph's row: the cells of a row are consecutive paragraphs, one
// each, their columns rising.
int CellsOfRow(const TWPRichText& text, int paragraph)
{
    // Example: a row with cells in columns 0, 1 and 2 at paragraphs 10 to 12, starting from
    // paragraph 11. first walks down to 10 and last up to 12, giving 3. A walk stops at a non-cell
    // paragraph, another row, or a column that does not keep rising.
    const int row = text.CellRow(paragraph);
    auto sameRow = [&text, row](int p, int column, bool before) {
        if (p < 0 || p >= text.ParagraphCount() || !text.IsTableCell(p) || text.CellRow(p) != row)
            return false;
        return before ? text.CellColumn(p) < column : text.CellColumn(p) > column;
    };
    int first = paragraph, last = paragraph;
    while (sameRow(first - 1, text.CellColumn(first), true))
        --first;
    while (sameRow(last + 1, text.CellColumn(last), false))
        ++last;
    return last - first + 1;
}

// The character format at a position of the document: of the character after it (the paragraph
// mark's at the end of a paragraph).
QTextCharFormat FormatAt(const QTextDocument& document, int position)
{
    // QTextCursor takes a non-const document; this cursor is used only to read.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // Clamped to 0 through characterCount - 1, so a negative position or one past the end still
    // lands inside the document.
    cursor.setPosition(std::clamp(position, 0, std::max(0, document.characterCount() - 1)));
    const QTextBlock block = cursor.block();
    // QTextCursor::charFormat reads the character before the cursor, so the cursor steps forward
    // one place to read the character after the position. At a paragraph's final position it does
    // not step across the paragraph mark.
    if (cursor.position() < block.position() + block.length() - 1)
        cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat();
}

// The font a format shows its text in: what the format does not set comes from the document's
// default font (the project's note font), as the editor draws it.
QFont ShownFont(const QTextCharFormat& format, const QTextDocument& document)
{
    return format.font().resolve(document.defaultFont());
}

std::string FamilyOf(const QTextCharFormat& format, const QTextDocument& document)
{
    return ShownFont(format, document).family().toStdString();
}

std::string SizeOf(const QTextCharFormat& format, const QTextDocument& document)
{
    // A font sized in pixels reports a point size of -1.
    return TRWStr::FloatToStr(ShownFont(format, document).pointSizeF());
}

} // namespace

std::string CellValueText(long double value)
{
    // Narrowed to double first; a value that is then infinite or NaN shows as kNoValue.
    const double shown = static_cast<double>(value);
    if (!std::isfinite(shown))
        return TfmCellProperties::kNoValue;
    return TRWStr::FloatToStr(shown);
}

TfmCellProperties::TfmCellProperties(TMultiDoc& docs)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window; an inspector left open does not keep it running and
    // goes with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Quitting closes the window, so closeEvent runs and the document's pointer is cleared.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QWidget::close);
    FMultiDoc = docs.Handle();
    BuildLayout();
    // The Attributes tab is shown only when the version information is present and marks a debug
    // build.
    FPages->setTabVisible(pgAttributes, docs.VersionInformation && docs.VersionInformation->IsDebug);
    FPages->setCurrentIndex(pgProperties);
    // Wide enough for every page's tab and for the longest message in the fixed-pitch lists.
    const QFontMetrics metrics = fontMetrics();
    // Sixty 'M's in the lists' fixed font give one candidate width. The widest of the three
    // candidates wins, and the height is 18 lines.
    const int lines = QFontMetrics(FErrors->font()).horizontalAdvance(QString(60, QLatin1Char('M')));
    resize(std::max({metrics.averageCharWidth() * 60,
                     FPages->tabBar()->sizeHint().width() + 4 * metrics.height(), lines}),
           metrics.height() * 18);
}

TfmCellProperties::~TfmCellProperties()
{
    // Also clears the document's pointer on destruction, which covers deletion without a close
    // event.
    FormClose();
}

void TfmCellProperties::BuildLayout()
{
    FCellName = new QLineEdit(this);
    FCellName->setObjectName("edCellName");
    FCellName->setReadOnly(true);
    auto* label = new QLabel(kCellNameLabel, this);
    label->setBuddy(FCellName);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label);
    nameRow->addWidget(FCellName, 1);

    FPages = new QTabWidget(this);
    FPages->setObjectName("pcCellProperties");
    // Courier New at 8 points; the typewriter style hint lets Qt fall back to another fixed-pitch
    // font where it is missing.
    QFont fixed("Courier New");
    fixed.setPointSize(8);
    fixed.setStyleHint(QFont::TypeWriter);
    // Tabs are added in the order of the calls below, and setTabVisible and setCurrentIndex
    // address them by position.
    auto page = [this, &fixed](const char* caption, const char* name, bool fixedPitch) {
        auto* list = new QListWidget(FPages);
        list->setObjectName(name);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        if (fixedPitch)
            list->setFont(fixed);
        FPages->addTab(list, caption);
        return list;
    };
    FProperties = page(kPropertiesPage, "lbProperties", true);
    FAttributes = page(kAttributesPage, "lbAttributes", true);
    FErrors = page(kErrorsPage, "lbErrors", true);
    FDependents = page(kDependentsPage, "lbDependents", false);
    FDependencies = page(kDependenciesPage, "lbDependencies", false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(FPages, 1);
}

TSubdoc* TfmCellProperties::Item() const
{
    // A zero handle stands for no item; otherwise the item is resolved from the handle on every
    // call.
    return FItem ? TSubdoc::FromHandle(FItem) : nullptr;
}

void TfmCellProperties::ShowCell(QWidget* window, TNoteEditor& editor, TSubdoc* item)
{
    FCellName->clear();
    FProperties->clear();
    FAttributes->clear();
    FErrors->clear();
    // The cell lists too: a fill without a cell must not show the links of the cell before.
    FDependents->clear();
    FDependencies->clear();
    FEditor = &editor;
    FItem = item ? item->Handle() : 0;

    // Called before CurrentParagraph below, so the paragraph read is the synced one.
    const quintptr paragraphId = editor.CurrentParagraphId(); // brings the two carets in step
    TWPRichText& text = editor.RichText();
    const int paragraph = text.CurrentParagraph();
    const QString cellName = text.CellName(paragraph);
    const QString cellCommand = text.CellCommand(paragraph);
    // Without a window, or without a TFormulaPanel inside it, the formula boxes are left alone.
    if (window)
        if (auto* boxes = window->findChild<TFormulaPanel*>()) {
            boxes->NameEdit()->setEditText(cellName);
            boxes->FormulaEdit()->setEditText(cellCommand);
        }

    TWqCellSet* set = WqCellSet();
    // Without a cell set or an item, cell stays null.
    TWqCell* cell = set && item ? set->CellAtCaret(item, text) : nullptr;
    const bool scanned = item && item->IsScanned();
    const bool inTable = text.IsTableCell(paragraph);
    // For a scanned item with no cell at the caret, "unavailable" is reported; outside a table the
    // not-in-table line follows it too.
    if (!cell && scanned)
        Add(FProperties, kCellUnavailable);
    if (cell) {
        std::string name = cellName.toStdString();
        // A blank or whitespace-only name shows as the unnamed-cell text.
        if (AsciiTrimView(name).empty())
            name = UWqCells::kUnnamedCell;
        FCellName->setText(QString::fromStdString(name));
        // Location is worked out from the count of cells in the caret's row and the table's row
        // count.
        AddAll(
            FProperties,
            {"Name....: " + name, "Formula.: " + cellCommand.toStdString(),
             "Value...: " + CellValueText(cell->Value), "Decimals: " + std::to_string(cell->Decimals),
             "Location: " + cell->LocationWithin(CellsOfRow(text, paragraph), text.TableRowCount(paragraph)),
             ""});
        const std::string shown = cell->DisplayName();
        std::string state;
        // Four states are checked in order: evaluated with messages, evaluated cleanly, a formula
        // not yet evaluated, and no formula. The chosen state line goes to Errors and is then
        // repeated at the end of Properties.
        if (cell->Evaluated && cell->HasMessages()) {
            state = shown + kReportingErrors;
            AddAll(FErrors, {state, ""});
            for (const std::string& message : cell->Messages)
                Add(FErrors, message);
        } else if (cell->Evaluated) {
            state = shown + kNoErrors;
            AddAll(FErrors, {kExpressionAsCalculated, cell->CalculatedExpression, "", state});
        } else if (cell->HasFormula()) {
            state = shown + kNotEvaluated;
            Add(FErrors, state);
        } else {
            state = shown + kNotCalculated;
            Add(FErrors, state);
        }
        Add(FProperties, state);
        for (const TWqCell* dependent : cell->Dependents)
            Add(FDependents, dependent->Description());
        for (const TWqCell* precedent : cell->Precedents)
            Add(FDependencies, precedent->Description());
        // For a formula not yet evaluated, both link lists end with a blank line and the
        // not-fully-evaluated note.
        if (cell->HasFormula() && !cell->Evaluated)
            for (QListWidget* list : {FDependents, FDependencies})
                AddAll(list, {"", kNotFullyEvaluated});
    } else if (inTable && !scanned) {
        // A table cell of an item not yet scanned shows the waiting text.
        FCellName->setText(kWaiting);
        Add(FProperties, kWaiting);
    } else if (!inTable) {
        FCellName->setText(kNotInTable);
        Add(FProperties, kNotInTable);
    }

    const TView* view = item ? item->View : nullptr;
    const QTextDocument& document = text.Document();
    // Three formats are compared: the one at the paragraph's start, the editor's writing
    // attributes, and the one at the caret.
    const QTextCharFormat paragraphFormat = FormatAt(document, text.ParagraphStart(paragraph));
    const QTextCharFormat writing = text.WritingAttributes();
    const QTextCharFormat atCaret = FormatAt(document, text.CPPosition());
    // Labels stay fixed; without a view or a cell, their values show as empty.
    AddAll(FAttributes,
           {"View InternalSk1Sk3: " + (view ? view->ViewKey() : std::string()),
            "View CreationSk1Sk3: " + (view ? view->CreationKey() : std::string()), "",
            "ActivePar FontNo: " + FamilyOf(paragraphFormat, document),
            "CurrAttr FontNr: " + FamilyOf(writing, document),
            "CPAttr^ FontNr: " + FamilyOf(atCaret, document), "",
            "ActivePar AttrSz: " + SizeOf(paragraphFormat, document),
            "CurrAttr AttrSz: " + SizeOf(writing, document), "CP Attr^ AttrSz: " + SizeOf(atCaret, document),
            "", "ParFm: " + (cell ? cell->Format : std::string()), "ParId: " + std::to_string(paragraphId),
            "ParNr: " + std::to_string(paragraph), "", "AttrChange - Kill: 0",
            "AttrChange - Event: " + std::to_string(AttrChangeEvents),
            "AttrChange - Changes: " + std::to_string(AttrChangeChanges)});
    if (cell)
        AddAll(FAttributes, {"", "WqCell - AddressAsInt: " + std::to_string(cell->Handle()),
                             "WqCell - CellAsString: " + cell->ValueText});
}

void TfmCellProperties::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TfmCellProperties::FormClose()
{
    // dynamic_cast rejects a handle that no longer resolves to a TMultiDoc. The pointer is cleared
    // only while it still refers to this window, so a newer inspector keeps its registration.
    if (auto* docs = dynamic_cast<TMultiDoc*>(TBaseObj::FromHandle(FMultiDoc)))
        if (docs->CellProperties == this)
            docs->CellProperties = nullptr;
}

TfmCellProperties* CellPropertiesOf(TMultiDoc* docs)
{
    // qobject_cast gives null when the stored pointer is empty or holds a widget of another type.
    return docs ? qobject_cast<TfmCellProperties*>(docs->CellProperties.data()) : nullptr;
}

TfmCellProperties* ShowCellProperties(TMultiDoc& docs)
{
    TfmCellProperties* form = CellPropertiesOf(&docs);
    // An existing inspector is reused, so each document has at most one.
    if (!form) {
        form = new TfmCellProperties(docs);
        docs.CellProperties = form;
    }
    form->show();
    form->raise();
    return form;
}

void RefreshCellProperties(QWidget* window, TNoteEditor& editor, TSubdoc* item)
{
    // Nothing happens when the current multi-document has no inspector open.
    if (TfmCellProperties* form = CellPropertiesOf(TheMultiDoc()))
        form->ShowCell(window, editor, item);
}
