#pragma once
// The exception report: TfmExceptions shows the program's exception log (its entries in a grid,
// the lines written to the log file during this run and the whole log file) with a button that
// raises a test failure for the handler of uncaught exceptions; TExceptionsForm::ShowModal runs
// it. User-interface thread only.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TExceptionSet;

namespace FExceptions
{
inline constexpr const char* kDialogName = "fmExceptions";
inline constexpr const char* kCaption = "Exceptions Report";
inline constexpr const char* kUnit = "FExceptions";
inline constexpr const char* kShowModal = "ShowModal";
inline constexpr const char* kIOResult = "IOResult";
inline constexpr const char* kIOErrorLead = "I/O Error ";
inline constexpr const char* kIOErrorTail = " encountered.";
inline constexpr const char* kHistoricalFailed = "Failed to load historical log.";
inline constexpr const char* kSessionFailed = "Failed to load session log.";
inline constexpr const char* kNotGiven = "Not Given";
inline constexpr const char* kTestMessage =
    "I/O Exception 103 Thrown.\r\n\r\nClose and re-open this view to see the results.";
// Widths of the grid's columns: unit, procedure, message, type, count.
inline constexpr int kColumnWidths[5] = {92, 128, 281, 70, 71};
} // namespace FExceptions

class TfmExceptions : public QDialog
{
    Q_OBJECT
public:
    // The log must outlive the window.
    explicit TfmExceptions(TExceptionSet& log, QWidget* parent = nullptr);

    QTabWidget* Pages() const { return FPages; }
    QTableWidget* sgSession() const { return FGrid; }
    QPlainTextEdit* reSessionLog() const { return FSessionLog; }
    QPlainTextEdit* reHistoricalLog() const { return FHistoricalLog; }
    QLabel* lbLogLoc() const { return FLogLocation; }
    QPushButton* bbTest() const { return FTest; }
    QPushButton* CloseButton() const { return FClose; }

    // Reports a pending input/output error, loads the log file and the lines of this run, and
    // fills the grid last, so that failures met while loading show in it.
    void Fill();
    // Tells the person what is about to happen, then raises the test failure and hands it to the
    // handler of uncaught exceptions (the hooked log's, else this window's log).
    void bbTestClick();

private:
    TExceptionSet& FLog;
    QTabWidget* FPages;
    QTableWidget* FGrid;
    QPlainTextEdit* FSessionLog;
    QPlainTextEdit* FHistoricalLog;
    QLabel* FLogLocation;
    QPushButton* FTest;
    QPushButton* FClose;
};

class TExceptionsForm
{
public:
    TExceptionsForm() = delete;
    // Shows the report of the log modally.
    static void ShowModal(TExceptionSet& log, QWidget* parent = nullptr);
};
