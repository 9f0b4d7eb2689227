/*
 * Builds the exception report window and loads it. The constructor lays out three tabs over a
 * bottom row: a five-column grid, the session memo and the historical memo, with the log location
 * and the test and close buttons below. Fill takes the log's writer, if there is one, and reads a
 * pending I/O error code, the log file and the kept lines from it. Last, it hands a TTableGrid
 * adapter to the log so that the log's entries land in the grid. ShowModal builds, fills and runs
 * the window in that order, and the test button raises a failure and passes it to the handler of
 * uncaught exceptions.
 */
#include "dialogs/FExceptions.h"

#include "widgets/DialogRunner.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "UExceptions.h"
#include "UFileWriter.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace
{

// The log's grid on a table widget: row 0 (the headers) becomes the table's header, the entries
// its rows.
class TTableGrid : public TGridTarget
{
public:
    // Holds the table by reference, so the adapter must not outlive it; Fill uses one only for a
    // single FillGrid call.
    explicit TTableGrid(QTableWidget& table) : FTable(table) {}

    // The log's row count includes the header row, so the table gets one row fewer: 4 grid rows
    // make 3 table rows, and 1 or fewer make an empty table.
    void SetRowCount(int rows) override { FTable.setRowCount(rows > 1 ? rows - 1 : 0); }
    void SetCell(int column, int row, const std::string& text) override
    {
        const QString value = QString::fromStdString(text);
        // Row 0 carries the headers, so its cells name the horizontal header's sections instead of
        // becoming table items.
        if (row == 0) {
            FTable.setHorizontalHeaderItem(column, new QTableWidgetItem(value));
            return;
        }
        auto* item = new QTableWidgetItem(value);
        // Enabled and selectable but not editable, so whole-row selection works while the text
        // cannot change.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Column 4 is the count column, aligned right like a number.
        if (column == 4)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Grid row 1 is table row 0; the table takes ownership of the item.
        FTable.setItem(row - 1, column, item);
    }

private:
    QTableWidget& FTable;
};

// A read-only, unwrapped memo in a fixed-pitch font; the style hint lets Qt pick another monospace
// face when Courier New is not installed.
QPlainTextEdit* NewMemo(const char* name, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed("Courier New");
    fixed.setStyleHint(QFont::Monospace);
    memo->setFont(fixed);
    return memo;
}

// The file's lines as the memo shows them (its CR LF line ends as plain line breaks).
QString AsMemoText(const std::string& bytes)
{
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

TfmExceptions::TfmExceptions(TExceptionSet& log, QWidget* parent) : QDialog(parent), FLog(log)
{
    setObjectName(FExceptions::kDialogName);
    setWindowTitle(FExceptions::kCaption);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName("pcExceptions");

    // No rows until FillGrid sets the count; five columns, one for each width in kColumnWidths.
    FGrid = new QTableWidget(0, 5, FPages);
    FGrid->setObjectName("sgSession");
    FGrid->verticalHeader()->hide();
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int gridWidth = 0;
    for (int column = 0; column < 5; ++column) {
        FGrid->setColumnWidth(column, FExceptions::kColumnWidths[column]);
        gridWidth += FExceptions::kColumnWidths[column];
    }
    // Minimum width is the sum of the column widths (92+128+281+70+71 = 642) plus the always-shown
    // vertical scroll bar and both frame edges, so all five columns fit without horizontal
    // scrolling.
    FGrid->setMinimumSize(
        gridWidth + FGrid->verticalScrollBar()->sizeHint().width() + 2 * FGrid->frameWidth(), 240);
    FPages->addTab(FGrid, "Exceptions");
    FSessionLog = NewMemo("reSessionLog", FPages);
    FPages->addTab(FSessionLog, "Session Log");
    FHistoricalLog = NewMemo("reHistoricalLog", FPages);
    FPages->addTab(FHistoricalLog, "Historical Log");
    layout->addWidget(FPages, 1);

    auto* bottom = new QHBoxLayout;
    auto* location = new QLabel("Log Location:", this);
    location->setObjectName("lbLogLocation");
    bottom->addWidget(location);
    // Keeps kNotGiven unless Fill finds a writer; selectable so the path can be copied.
    FLogLocation = new QLabel(FExceptions::kNotGiven, this);
    FLogLocation->setObjectName("lbLogLoc");
    FLogLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(FLogLocation, 1);
    auto* buttons = new QDialogButtonBox(this);
    FTest = buttons->addButton("&I/O Test", QDialogButtonBox::ActionRole);
    FTest->setObjectName("bbTest");
    // Not auto-default, so focusing the test button does not take Enter away from Close.
    FTest->setAutoDefault(false);
    FClose = buttons->addButton(QDialogButtonBox::Close);
    FClose->setObjectName("bbClose");
    // Enter closes the window.
    FClose->setDefault(true);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(FTest, &QPushButton::clicked, this, &TfmExceptions::bbTestClick);
    connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
    FPages->setCurrentIndex(0);
    FGrid->setFocus();
}

void TfmExceptions::Fill()
{
    using namespace FExceptions;
    // Without a writer, only the grid is filled: the location label keeps kNotGiven and both memos
    // stay empty.
    TFileWriter* writer = FLog.HasLog() ? FLog.Log : nullptr;
    // A nonzero code becomes a storage entry before the grid is filled; code 103, for example,
    // gives "I/O Error 103 encountered.".
    if (writer)
        if (const int code = writer->TakeIOError())
            FLog.Add(kUnit, kIOResult, kIOErrorLead + std::to_string(code) + kIOErrorTail, ecStorage);
    if (writer) {
        FLogLocation->setText(QString::fromStdString(FLog.LogFileName()));
        FHistoricalLog->clear();
        // A writer of its own mode holds the file open: it lets go while the file is read.
        const bool reopen = !writer->Shared() && writer->IsOpen();
        // A shared writer, or one that is already closed, is left as it is.
        if (reopen)
            writer->Close();
        std::string bytes;
        if (FileSystem().ReadFile(writer->FileName(), bytes))
            FHistoricalLog->setPlainText(AsMemoText(bytes));
        else
            FLog.Add(kUnit, kShowModal, kHistoricalFailed, ecStorage);
        // Reopened whether or not the read succeeded, so the writer ends in the state it started
        // in.
        if (reopen)
            writer->Open();
        FSessionLog->clear();
        try {
            // Session lines exist only when the writer keeps them; otherwise the memo stays empty.
            if (writer->KeepLines()) {
                QStringList lines;
                for (const std::string& line : writer->KeptLines())
                    lines << QString::fromStdString(line);
                FSessionLog->setPlainText(lines.join('\n'));
            }
        } catch (const std::exception&) {
            FLog.Add(kUnit, kShowModal, kSessionFailed, ecStorage);
        }
    }
    // Filled last, so the entries added above are among the rows.
    TTableGrid grid(*FGrid);
    FLog.FillGrid(grid);
}

void TfmExceptions::bbTestClick()
{
    TMessageRequest request;
    request.Text = FExceptions::kTestMessage;
    request.Type = mtInformation;
    request.Buttons = mbOK;
    // The message comes first, telling the person to reopen the view to see the result of the
    // error raised next.
    Gateway().Message(request);
    // The failure is handed over here rather than thrown on through the event loop, which must
    // never unwind an exception; the handler is the one an uncaught exception would reach.
    try {
        UExceptions::RaiseTestIOError();
    } catch (const std::exception& e) {
        // When HandleUncaught reports false, the window's own log takes the exception instead.
        if (!TExceptionSet::HandleUncaught(this, e))
            FLog.OnException(this, e);
    }
}

void TExceptionsForm::ShowModal(TExceptionSet& log, QWidget* parent)
{
    // The window lives on the stack, so it is destroyed when RunDialog returns; Fill runs before
    // it is shown.
    TfmExceptions window(log, parent);
    window.Fill();
    RunDialog(window);
}
