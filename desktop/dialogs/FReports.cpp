/*
 * Runs the report definitions dialog as a small state machine over a cached copy of the Reports
 * table's rows. LoadRows fills FRows and the grid, GoTo moves FCurrent, and ShowCurrent copies
 * that row into the title edit and the mappings memo. FState (Browse, Edit, Insert) records
 * whether the controls hold unwritten changes. Navigation, insert, OK and the grid's row changes
 * first settle a pending edit through PostRow, which writes through TReportRows, reloads and finds
 * the written row again. FLoading marks programmatic control updates so their signals neither
 * start an edit nor re-enter GoTo, and UpdateButtons re-derives the navigator's enabled state.
 */
#include "dialogs/FReports.h"

#include "widgets/DialogRunner.h"
#include "widgets/GlyphIcon.h"

#include "Gateway.h"
#include "projects/MultiDoc.h"
#include "projects/ReportRows.h"
#include "richtext/UtlWP.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace UReportRows;

namespace
{

// One navigator button: its object name, the text drawn as its icon and its tooltip.
struct TNavigatorButton {
    const char* Name;
    const char* Glyph;
    const char* Hint;
};

// The order here must match the actions vector in BuildNavigator index by index, and it also sets
// the navigator's tab order.
const TNavigatorButton kNavigator[] = {
    {TfmReports::kFirst, "|\u25C0", "First record"}, {TfmReports::kPrior, "\u25C0", "Prior record"},
    {TfmReports::kNext, "\u25B6", "Next record"},    {TfmReports::kLast, "\u25B6|", "Last record"},
    {TfmReports::kInsert, "+", "Insert record"},     {TfmReports::kDelete, "\u2212", "Delete record"},
    {TfmReports::kEdit, "\u25B2", "Edit record"},    {TfmReports::kPost, "\u2713", "Post edit"},
    {TfmReports::kCancel, "\u2717", "Cancel edit"},  {TfmReports::kRefresh, "\u21BB", "Refresh data"},
};

// Joins the lines with '\n' and no trailing newline; an empty vector gives an empty string.
QString LinesText(const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    return text.join('\n');
}

} // namespace

TfmReports::TfmReports(TViewSet& project, TMemClient& reports, QWidget* parent)
    : QDialog(parent), FProject(project), FReports(reports), FGrid(new QTableWidget(this)),
      FTitle(new QLineEdit(this)), FMappings(new QPlainTextEdit(this))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);

    auto* defined = new QGroupBox("Defined Reports", this);
    defined->setObjectName("gbDefinedReports");
    FGrid->setObjectName("DBGrid1");
    FGrid->setColumnCount(1);
    FGrid->setHorizontalHeaderLabels({kTitle});
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->verticalHeader()->hide();
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setTabKeyNavigation(false);
    (new QVBoxLayout(defined))->addWidget(FGrid);

    auto* titleBox = new QGroupBox("Report Title", this);
    titleBox->setObjectName("gbReportTitle");
    FTitle->setObjectName("DBEdit1");
    FTitle->setMaxLength(128);
    (new QVBoxLayout(titleBox))->addWidget(FTitle);

    auto* mappingsBox = new QGroupBox("Field Mappings", this);
    mappingsBox->setObjectName("gbFieldMappings");
    FMappings->setObjectName("DBMemo1");
    FMappings->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMappings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMappings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMappings->setTabChangesFocus(true);
    (new QVBoxLayout(mappingsBox))->addWidget(FMappings);

    auto* right = new QVBoxLayout;
    right->addWidget(titleBox);
    right->addWidget(mappingsBox, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(defined, 2);
    top->addLayout(right, 3);

    FOk = new QPushButton("OK", this);
    FOk->setObjectName("btnOK");
    FOk->setDefault(true);
    FOk->setAutoDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BuildNavigator());
    bottom->addStretch(1);
    bottom->addWidget(FOk);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(sizeHint().expandedTo(QSize(640, 400)));

    connect(FOk, &QPushButton::clicked, this, &TfmReports::accept);
    connect(FTitle, &QLineEdit::textEdited, this, &TfmReports::ControlsEdited);
    connect(FMappings, &QPlainTextEdit::textChanged, this, &TfmReports::ControlsEdited);
    // The guard drops the signals raised by LoadRows and ShowCurrent's own setCurrentCell calls,
    // and the row -1 sent when the current cell is cleared.
    connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!FLoading && row >= 0 && row != FCurrent)
            GoTo(row);
    });

    // The tab order follows the layout: the reports, the title, the mappings, the navigator, OK.
    std::vector<QWidget*> order{FGrid, FTitle, FMappings};
    for (const TNavigatorButton& button : kNavigator)
        order.push_back(NavigatorButton(button.Name));
    order.push_back(FOk);
    // Chains each widget to the next, so the nine setTabOrder calls cover all eleven widgets.
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // FCurrent is -1 after LoadRows, so GoTo(0) shows the first row, or empty controls when the
    // table has no rows.
    LoadRows();
    GoTo(0);
    FGrid->setFocus();
}

QWidget* TfmReports::BuildNavigator()
{
    auto* navigator = new QWidget(this);
    navigator->setObjectName("DBNavigator1");
    auto* layout = new QHBoxLayout(navigator);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // PostRow returns bool and so cannot be stored as a void member pointer; its slot, index 7,
    // holds nullptr and gets a lambda below.
    const std::vector<void (TfmReports::*)()> actions = {
        &TfmReports::First,     &TfmReports::Prior,      &TfmReports::Next,    &TfmReports::Last,
        &TfmReports::InsertRow, &TfmReports::DeleteRow,  &TfmReports::EditRow, nullptr,
        &TfmReports::CancelRow, &TfmReports::RefreshRows};
    for (size_t i = 0; i < std::size(kNavigator); ++i) {
        auto* button = new QToolButton(navigator);
        button->setObjectName(kNavigator[i].Name);
        button->setIcon(GlyphIcon(QString::fromUtf8(kNavigator[i].Glyph)));
        button->setToolTip(kNavigator[i].Hint);
        button->setAutoRaise(false);
        button->setIconSize(QSize(16, 16));
        layout->addWidget(button);
        if (actions[i])
            connect(button, &QToolButton::clicked, this, actions[i]);
        else
            connect(button, &QToolButton::clicked, this, [this] { PostRow(); });
    }
    return navigator;
}

QToolButton* TfmReports::NavigatorButton(const char* name) const
{
    return findChild<QToolButton*>(name);
}

void TfmReports::LoadRows()
{
    FLoading = true;
    // FCurrent is reset to -1 below, so a caller that wants to keep its position saves it before
    // calling.
    FRows = TReportRows::Rows(FReports);
    FGrid->setRowCount(0);
    for (const TReportRows::TRow& report : FRows) {
        const int row = FGrid->rowCount();
        FGrid->insertRow(row);
        FGrid->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(report.Title)));
    }
    FCurrent = -1;
    FLoading = false;
}

void TfmReports::GoTo(int row)
{
    // A pending edit is written before moving; if writing fails, the controls keep the unwritten
    // text and the grid is put back on the edited row.
    if (FState != TState::Browse && !PostRow()) {
        // The grid stays on the row whose edit could not be written.
        FLoading = true;
        FGrid->setCurrentCell(FCurrent, 0);
        FLoading = false;
        return;
    }
    // Out-of-range rows are clamped: with 3 rows GoTo(5) gives 2 and Prior at row 0 asks for -1,
    // which gives 0; an empty table gives -1.
    FCurrent = FRows.empty() ? -1 : std::clamp(row, 0, static_cast<int>(FRows.size()) - 1);
    ShowCurrent();
}

void TfmReports::ShowCurrent()
{
    FLoading = true;
    // FCurrent is left as it is while inserting, so CancelRow can return to the row shown before.
    if (FState == TState::Insert || FCurrent < 0) {
        FTitle->clear();
        FMappings->clear();
        FGrid->clearSelection();
        FGrid->setCurrentCell(-1, -1);
    } else {
        const TReportRows::TRow& report = FRows[static_cast<size_t>(FCurrent)];
        FTitle->setText(QString::fromStdString(report.Title));
        FMappings->setPlainText(LinesText(TReportRows::MappingsAt(FReports, report.Place)));
        FGrid->setCurrentCell(FCurrent, 0);
    }
    FLoading = false;
    UpdateButtons();
}

void TfmReports::ControlsEdited()
{
    // setText and setPlainText in ShowCurrent raise change signals too; FLoading keeps them from
    // starting an edit.
    if (FLoading || FState != TState::Browse)
        return;
    // Typing into an empty table starts a new row.
    FState = FRows.empty() ? TState::Insert : TState::Edit;
    UpdateButtons();
}

void TfmReports::InsertRow()
{
    if (FState != TState::Browse && !PostRow())
        return;
    FState = TState::Insert;
    ShowCurrent();
    FTitle->setFocus();
}

void TfmReports::EditRow()
{
    // Only Browse becomes Edit; in Insert or Edit the state is kept and only the focus moves.
    if (FState == TState::Browse && !FRows.empty())
        FState = TState::Edit;
    UpdateButtons();
    FTitle->setFocus();
}

void TfmReports::DeleteRow()
{
    // Deleting a row that has not been written yet just drops it.
    if (FState == TState::Insert) {
        CancelRow();
        return;
    }
    if (FCurrent < 0 || MessageDlg(kDeleteQuestion, mtConfirmation, mbOKCancel) != mrOk)
        return;
    try {
        TReportRows::DeleteRow(FProject, FRows[static_cast<size_t>(FCurrent)].Place);
    } catch (const std::exception& e) {
        MessageDlg(std::string("The report could not be deleted: ") + e.what(), mtError, mbOK);
    }
    // Saved before LoadRows resets FCurrent; GoTo then clamps, so deleting the last of 3 rows (2)
    // shows the new last row, 1.
    const int row = FCurrent;
    // Any pending edit is dropped here, so GoTo does not try to post it; the table is reloaded
    // even after a failed delete.
    FState = TState::Browse;
    LoadRows();
    GoTo(row);
}

bool TfmReports::PostRow()
{
    if (FState == TState::Browse)
        return true;
    // No place is passed when inserting, and the current row's place when editing.
    const TBookmark* place = FState == TState::Insert ? nullptr : &FRows[static_cast<size_t>(FCurrent)].Place;
    TBookmark written;
    try {
        written = TReportRows::PostRow(FProject, place, FTitle->text().toStdString(),
                                       UtlWP::BytesToStrings(FMappings->toPlainText().toStdString()));
    } catch (const std::exception& e) {
        MessageDlg(std::string("The report could not be written: ") + e.what() +
                       "\r\nCorrect it and post again, or cancel the edit.",
                   mtError, mbOK);
        // The state and the typed text are kept so the person can correct them and post again, or
        // cancel.
        return false;
    }
    FState = TState::Browse;
    LoadRows();
    // The rows are reloaded in the table's order, so the written row's grid index is looked up by
    // its bookmark instead of assumed.
    FCurrent = TReportRows::IndexOf(FReports, FRows, written);
    ShowCurrent();
    return true;
}

void TfmReports::CancelRow()
{
    // Browse is set first so GoTo redisplays the stored row instead of posting; after cancelling
    // an insert into an empty table FCurrent stays -1.
    FState = TState::Browse;
    GoTo(FCurrent);
}

void TfmReports::RefreshRows()
{
    // Reloading while an edit is pending would leave FState out of step with the reloaded rows, so
    // refresh is offered only when browsing.
    if (FState != TState::Browse)
        return;
    const int row = FCurrent;
    LoadRows();
    GoTo(row);
}

void TfmReports::UpdateButtons()
{
    const bool browsing = FState == TState::Browse;
    const bool rows = !FRows.empty();
    const int last = static_cast<int>(FRows.size()) - 1;
    // With a single row FCurrent is 0 and last is 0, so First, Prior, Next and Last are all
    // disabled.
    NavigatorButton(kFirst)->setEnabled(browsing && rows && FCurrent > 0);
    NavigatorButton(kPrior)->setEnabled(browsing && rows && FCurrent > 0);
    NavigatorButton(kNext)->setEnabled(browsing && rows && FCurrent < last);
    NavigatorButton(kLast)->setEnabled(browsing && rows && FCurrent < last);
    NavigatorButton(kInsert)->setEnabled(true);
    // Delete stays enabled in Edit, where it drops the edit along with the row.
    NavigatorButton(kDelete)->setEnabled(rows && FState != TState::Insert);
    NavigatorButton(kEdit)->setEnabled(browsing && rows);
    NavigatorButton(kPost)->setEnabled(!browsing);
    NavigatorButton(kCancel)->setEnabled(!browsing);
    NavigatorButton(kRefresh)->setEnabled(browsing);
}

void TfmReports::accept()
{
    // A failed post keeps the dialog open on the unwritten edit.
    if (PostRow())
        QDialog::accept();
}

void TfmReports::reject()
{
    // Closing writes nothing, so the pending edit is simply dropped.
    FState = TState::Browse;
    QDialog::reject();
}

void TReports::ShowReportDefinitions(TMultiDoc* docs, QWidget* parent)
{
    // Each step needs the one before it; no current project or no Reports table means no dialog.
    TViewSet* project = docs ? docs->CurrentViewSet() : nullptr;
    TMemClient* reports = project ? TReportRows::Client(*project) : nullptr;
    if (!reports)
        return;
    TfmReports dialog(*project, *reports, parent);
    RunDialog(dialog);
}
