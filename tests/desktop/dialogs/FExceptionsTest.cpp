// The exception report: the grid of the log's entries, the lines of this run and the whole log
// file, the log's location, the failures met while loading (shown in the same opening), and the
// test button that tries the handler of uncaught exceptions.

#include "dialogs/FExceptions.h"

#include "widgets/DialogRunner.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <memory>

namespace
{

// Each test gets a temporary folder, a scripted message gateway installed through a seam guard,
// and an empty log. A file writer exists only once LinkWriter makes one. Members are destroyed in
// reverse order, so the guard removes the gateway before the gateway itself goes, and the folder
// is removed last.
class ExceptionReportTest : public ::testing::Test
{
protected:
    // A log file writer in the test's folder, linked to the log, keeping the lines of this run.
    void LinkWriter(const std::string& file, bool shared)
    {
        // Both calls hand the log the same raw pointer, so FWriter must keep the writer alive for
        // as long as the log may write or read through it.
        FWriter = std::make_unique<TFileWriter>(file, shared);
        FLog->LinkToExceptionLog(FWriter.get());
        FLog->KeepSessionLines(FWriter.get());
    }

    // The two entries of the fixture log: one reported once, one twice.
    void ReportTwoEntries()
    {
        // The third call repeats the second's unit, procedure, message and class, and the report
        // shows this as one row counted twice rather than as a third row, as the first test
        // expects.
        FLog->Add("UStartup", "Startup", "Manual missing.", ecStorage);
        FLog->Add("UWqCells", "Evaluate", "Division by zero.", ecFormula);
        FLog->Add("UWqCells", "Evaluate", "Division by zero.", ecFormula);
    }

    // A new empty log in place of the one there was.
    void NewLog()
    {
        // Afterwards no writer is linked to the log until LinkWriter is called again.
        FWriter.reset();
        FLog = std::make_unique<TExceptionSet>();
    }

    // Opens the report through its entry routine and lets the handler look at it.
    void Show(const std::function<void(TfmExceptions&)>& look)
    {
        int shown = 0;
        // The handler runs when the dialog of that name opens: it counts the openings, checks the
        // title and that the first page is showing, and closes through the Close button so that
        // the modal call returns.
        TDialogHandlerGuard guard(FExceptions::kDialogName, [&](QDialog& dialog) {
            ++shown;
            auto& window = static_cast<TfmExceptions&>(dialog);
            EXPECT_EQ(window.windowTitle(), "Exceptions Report");
            EXPECT_EQ(window.Pages()->currentIndex(), 0);
            look(window);
            window.CloseButton()->click();
        });
        // No parent widget is given. After the call, there must have been exactly one opening and
        // no unanswered dialog left behind, such as a message box raised while filling the report.
        TExceptionsForm::ShowModal(*FLog, nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }

    static std::vector<std::vector<std::string>> Rows(const QTableWidget& grid)
    {
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < grid.rowCount(); ++row) {
            std::vector<std::string> cells;
            // A cell with no item reads as an empty string, so a gap compares as blank instead of
            // dereferencing null.
            for (int column = 0; column < grid.columnCount(); ++column)
                cells.push_back(grid.item(row, column) ? grid.item(row, column)->text().toStdString() : "");
            rows.push_back(cells);
        }
        return rows;
    }

    static std::vector<std::string> Headers(const QTableWidget& grid)
    {
        std::vector<std::string> headers;
        // Every column is taken to have a header item.
        for (int column = 0; column < grid.columnCount(); ++column)
            headers.push_back(grid.horizontalHeaderItem(column)->text().toStdString());
        return headers;
    }

    TTempDir FDir;
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    std::unique_ptr<TExceptionSet> FLog = std::make_unique<TExceptionSet>();
    std::unique_ptr<TFileWriter> FWriter; // freed before the log it links back to
};

TEST_F(ExceptionReportTest, ShowsTheEntriesTheLinesOfThisRunAndTheWholeLogFile)
{
    const struct {
        const char* Name;
        bool Shared;
    } cases[] = {{"a shared writer is left alone", true},
                 {"a writer of its own lets go while reading", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A separate file per case keeps the first case's lines out of the second case's history.
        const std::string file = FDir.File(std::string(c.Shared ? "shared" : "own") + ".LOG");
        // The older run is written with CR LF endings before the writer links, so it stands for a
        // log file left behind by an earlier session.
        ASSERT_TRUE(WriteFileBytes(file, "05-Mar-24 14:07:09 UEarlier:Run An older run x1 (System)\r\n"));
        NewLog();
        LinkWriter(file, c.Shared);
        // Only the writer of its own is opened beforehand, so the check after the dialog shows
        // that the report left it open again after letting go of it while reading.
        if (!c.Shared) {
            ASSERT_TRUE(FWriter->Open());
        }
        ReportTwoEntries();
        Show([&](TfmExceptions& window) {
            EXPECT_EQ(window.lbLogLoc()->text().toStdString(), file);
            EXPECT_EQ(Headers(*window.sgSession()),
                      (std::vector<std::string>{"Unit", "Procedure", "Message", "Type", "Count"}));
            const auto rows = Rows(*window.sgSession());
            const std::vector<std::vector<std::string>> expected = {
                {"UStartup", "Startup", "Manual missing.", "Storage", "1"},
                {"UWqCells", "Evaluate", "Division by zero.", "Formula", "2"},
            };
            EXPECT_EQ(rows, expected) << "no report of misuse of the writer";

            const QString history = window.reHistoricalLog()->toPlainText();
            // The older line comes first, with its CR LF turned into a plain line break.
            EXPECT_TRUE(history.startsWith("05-Mar-24 14:07:09 UEarlier:Run An older run x1 (System)\n"));
            EXPECT_FALSE(history.contains('\r'));
            EXPECT_TRUE(history.contains("UWqCells:Evaluate Division by zero. x2 (Formula)"));
            const QStringList session = window.reSessionLog()->toPlainText().split('\n');
            // There is one line per Add call: the first reads x1 and the third x2, so each line
            // carries the count at the time it was written.
            ASSERT_EQ(session.size(), 3);
            EXPECT_TRUE(session[0].endsWith("UStartup:Startup Manual missing. x1 (Storage)"));
            EXPECT_TRUE(session[2].endsWith("UWqCells:Evaluate Division by zero. x2 (Formula)"));
        });
        // After the dialog, the writer of its own is open again, while the shared writer is still
        // closed, since it was never opened.
        EXPECT_EQ(FWriter->IsOpen(), !c.Shared) << "the writer is as it was";
        // The writer is closed before the next case's NewLog frees it.
        FWriter->CloseIfOpen();
    }
}

TEST_F(ExceptionReportTest, FailuresWhileLoadingShowInTheGridOfTheSameOpening)
{
    const struct {
        const char* Name;
        std::function<std::string(const TTempDir&)> LogFile; // made before the reports
        std::function<void(const std::string&)> AfterReports;
        std::vector<std::vector<std::string>> LastRows;
    } cases[] = {
        {"a log file that is gone",
         [](const TTempDir& dir) { return dir.File("gone.LOG"); },
         [](const std::string& file) { std::filesystem::remove(file); },
         {{"FExceptions", "ShowModal", "Failed to load historical log.", "Storage", "1"}}},
        {"a log whose folder cannot be made: the pending I/O error comes first",
         [](const TTempDir& dir) {
             // A plain file is named like a folder, so the log's folder below it cannot be created
             // and the write made by Add fails.
             WriteFileBytes(dir.File("plain file"), "");
             return dir.File("plain file/logs/x.LOG");
         },
         nullptr,
         {{"FExceptions", "IOResult", "I/O Error 5 encountered.", "Storage", "1"},
          {"FExceptions", "ShowModal", "Failed to load historical log.", "Storage", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A local log is used, so failures recorded here do not touch the fixture's log.
        TExceptionSet log;
        FWriter = std::make_unique<TFileWriter>(c.LogFile(FDir), FW_SHARED);
        log.LinkToExceptionLog(FWriter.get());
        log.Add("UStartup", "Startup", "Manual missing.", ecStorage);
        // In the first case the file is removed after Add wrote it, so loading the history fails
        // when the report opens.
        if (c.AfterReports)
            c.AfterReports(FWriter->FileName());
        int shown = 0;
        TDialogHandlerGuard guard(FExceptions::kDialogName, [&](QDialog& dialog) {
            ++shown;
            auto& window = static_cast<TfmExceptions&>(dialog);
            EXPECT_TRUE(window.reHistoricalLog()->toPlainText().isEmpty());
            const auto rows = Rows(*window.sgSession());
            // Only the last rows are compared, since the grid also holds the Startup entry added
            // above, ahead of the failures.
            ASSERT_GE(rows.size(), c.LastRows.size());
            EXPECT_EQ(std::vector<std::vector<std::string>>(rows.end() - static_cast<long>(c.LastRows.size()),
                                                            rows.end()),
                      c.LastRows);
            // reject closes the dialog without the Close button; Show is not used here because it
            // works on FLog, not on this local log.
            dialog.reject();
        });
        TExceptionsForm::ShowModal(log, nullptr);
        EXPECT_EQ(shown, 1);
        // The writer is unlinked before the local log is destroyed at the end of the iteration;
        // the next iteration then replaces FWriter.
        log.SetExceptionLog(nullptr);
    }
}

TEST_F(ExceptionReportTest, WithoutALogFileTheLocationIsNotGiven)
{
    // No writer is linked in this test.
    ReportTwoEntries();
    Show([](TfmExceptions& window) {
        EXPECT_EQ(window.lbLogLoc()->text(), "Not Given");
        EXPECT_TRUE(window.reHistoricalLog()->toPlainText().isEmpty());
        EXPECT_TRUE(window.reSessionLog()->toPlainText().isEmpty());
        // Three reports give two rows, because the repeated one is merged.
        EXPECT_EQ(window.sgSession()->rowCount(), 2);
    });
}

TEST_F(ExceptionReportTest, TheTestButtonWarnsOnceAndTheNextOpeningShowsTheFailure)
{
    // This installs the log's handler for uncaught exceptions, which the test button then
    // exercises.
    FLog->HookApplication();
    // There are two scripted OK answers: one for the information box the button raises and one for
    // the handler's first warning.
    FGateway.Answer(mrOk).Answer(mrOk);
    Show([](TfmExceptions& window) {
        EXPECT_EQ(window.sgSession()->rowCount(), 0);
        // The grid is empty before the click, and the failure is not added to this opening.
        window.bbTest()->click();
    });
    const std::vector<std::string> expected = {
        "I/O Exception 103 Thrown.\r\n\r\nClose and re-open this view to see the results.",
        TExceptionSet::kFirstWarning};
    EXPECT_EQ(FGateway.Messages(), expected);
    ASSERT_EQ(FGateway.Calls.size(), 2u);
    EXPECT_EQ(FGateway.Calls[0].Type, mtInformation);
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbOK);
    EXPECT_TRUE(FLog->ErrorSeen);
    EXPECT_FALSE(FLog->TerminateForced) << "the first time the program goes on";
    // Reopening reads the log again, so the failure recorded by the handler now appears as its
    // single row.
    Show([](TfmExceptions& window) {
        ASSERT_EQ(window.sgSession()->rowCount(), 1);
        EXPECT_EQ(Rows(*window.sgSession())[0],
                  (std::vector<std::string>{"System", "OnException", "I/O error 103", "Unscoped", "1"}));
    });
}

// Pictures of the three pages, written under the build folder to be looked at (run once more
// with QT_SCALE_FACTOR=2 for the large ones).
TEST_F(ExceptionReportTest, ScreenshotsOfTheReport)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // The scale goes into the file name, so runs at different scale factors keep separate
    // pictures.
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString();
    LinkWriter(FDir.File("shot.LOG"), FW_SHARED);
    FLog->StartSession("4242");
    ReportTwoEntries();
    FLog->Add("UDataStore", "OpenReference", "The stored document \"Budget 2024.xlsx\" could not be opened.",
              ecSystem);
    // The window is built and filled directly rather than through ShowModal, so no handler is
    // needed and it stays open while each page is pictured.
    TfmExceptions window(*FLog);
    window.Fill();
    window.show();
    for (int page = 0; page < window.Pages()->count(); ++page) {
        window.Pages()->setCurrentIndex(page);
        // This lets the newly chosen page lay out and paint before it is saved.
        QApplication::processEvents();
        const std::string file = folder + "/exceptions-" + std::to_string(page) + "-x" + scale + ".png";
        EXPECT_TRUE(SavePicture(window, file));
    }
}

} // namespace
