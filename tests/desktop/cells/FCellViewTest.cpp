// The cell-values window of Export to Spreadsheet: the grid it shows, the item it returns, the CSV
// file it writes into the private temporary folder and hands to the shell, and a failure told.

#include "cells/FCellView.h"

#include "CardWindowFixture.h"
#include "CellNotes.h"
#include "widgets/DialogRunner.h"
#include "BrokenTempFolder.h"
#include "RecordingShell.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "projects/MultiDoc.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{

// Alpha has two QTY cells (2 and 3), Beta holds text where a number could be and a value starting
// with "=", and Gamma has two fractional QTYs and no WHO. These are the grid's summing, quoting
// and gap cases.
class CellViewTest : public ::testing::Test
{
protected:
    CellViewTest()
    {
        FAlpha = &F.AddNoteItem(FView, "Alpha", {{{"QTY||2", "QTY||3", "WHO||Ann \"A\" Lee"}}});
        FBeta = &F.AddNoteItem(FView, "Beta", {{{"QTY||n/a", "WHO||=cmd"}}});
        FGamma = &F.AddNoteItem(FView, "Gamma", {{{"QTY||1.5", "QTY||2.25"}}});
        FItems = {FAlpha, FBeta, FGamma};
    }
    // Only FItems is released here, so a test that makes items of its own releases them itself.
    ~CellViewTest() override { F.Set.ReleaseItems(FItems); }

    // Runs ShowCellValues with a handler that works the window; returns the item it leaves.
    TSubdoc* Show(TSubdoc* selected, const std::function<void(TfmCellView&)>& work,
                  const std::vector<std::string>& headings = {})
    {
        // The guard answers the dialog with this object name by running work, instead of a person,
        // while it is shown modally.
        TDialogHandlerGuard guard(TfmCellView::kObjectName, [&work](QDialog& dialog) {
            auto& form = dynamic_cast<TfmCellView&>(dialog);
            work(form);
        });
        // selected is handed over as a variable that ShowCellValues can change; the Select cases
        // show it coming back as another item, or unchanged on cancel.
        ShowCellValues(FItems, selected, "Tasks - All Items", "Plan", headings);
        return selected;
    }
    static std::vector<std::string> Row(const TfmCellView& form, int row)
    {
        // Display text of every column in the row, the item name column included.
        const QAbstractItemModel* model = form.ValuesByItem()->model();
        std::vector<std::string> texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts.push_back(model->index(row, c).data().toString().toStdString());
        return texts;
    }
    static std::vector<std::string> Header(const TfmCellView& form)
    {
        const QAbstractItemModel* model = form.ValuesByItem()->model();
        std::vector<std::string> texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
        return texts;
    }
    static void SelectRow(TfmCellView& form, int row)
    {
        QTableView* view = form.ValuesByItem();
        // Any column of the row will do; column 1 is used so that the current index, not the name
        // column, carries the choice.
        view->setCurrentIndex(view->model()->index(row, 1));
    }
    // The fixed file name inside the private temp folder is where the export writes and what it
    // hands to the shell.
    std::string CsvPath() { return FTemp.Path() + "/" + TfmCellView::kFileName; }

    // Declaration order matters: FView is initialised from F, and FTemp from FRoot's path, so each
    // must come after the member it uses.
    TCellProject F;
    TView& FView = F.Project.AddView("Tasks");
    TSubdoc* FAlpha;
    TSubdoc* FBeta;
    TSubdoc* FGamma;
    std::vector<TSubdoc*> FItems;
    TScriptedGateway FGateway;
    // Each guard installs one of these recording fixture objects as the program's gateway, shell
    // or temp folder, so messages and shell opens are recorded instead of shown.
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    TTempDir FRoot;
    TPrivateTempFolder FTemp{FRoot.Path()};
    TSeamGuard<TTempFolder> FTempGuard{&FTemp, InstallTempFolder};
};

TEST_F(CellViewTest, TheWindowShowsTheValuesByItem)
{
    Show(FBeta, [](TfmCellView& form) {
        EXPECT_EQ(form.windowTitle(), "Export to Spreadsheet");
        EXPECT_EQ(form.edSearch()->text(), "Tasks - All Items");
        EXPECT_EQ(form.cbProjects()->currentText(), "Plan");
        EXPECT_FALSE(form.edSearch()->isEnabled());
        EXPECT_FALSE(form.cbProjects()->isEnabled());
        EXPECT_EQ(form.Pages()->tabText(0), "Values by Item");
        EXPECT_FALSE(form.Pages()->isTabVisible(1));
        EXPECT_EQ(form.Pages()->tabText(1), "Values by Column");
        EXPECT_TRUE(form.cbIncludeItems()->isChecked());
        EXPECT_FALSE(form.cbIncludeItems()->isEnabled());
        EXPECT_EQ(form.cbIncludeItems()->text(), "Include Items without Named Cells");
        EXPECT_TRUE(form.bbSelect()->isDefault());
        // The name column gets a fixed width from the form, not one fitted to its contents.
        EXPECT_EQ(form.ValuesByItem()->columnWidth(0), TfmCellView::kFirstColumnWidth);
        // Columns follow the first appearance of each name across the items: QTY, then WHO.
        EXPECT_EQ(Header(form), (std::vector<std::string>{"Items", "QTY", "WHO"}));
        // Cells sharing a name are summed: Alpha's 2 + 3 gives 5. The quotes inside the text are
        // shown as they are.
        EXPECT_EQ(Row(form, 0), (std::vector<std::string>{"Alpha", "5", "Ann \"A\" Lee"}));
        EXPECT_EQ(Row(form, 1), (std::vector<std::string>{"Beta", "n/a", "=cmd"}));
        // Gamma's 1.5 + 2.25 gives 3.75, and its missing WHO is an empty cell.
        EXPECT_EQ(Row(form, 2), (std::vector<std::string>{"Gamma", "3.75", ""}));
        // SelectedRow counts from 1, so Beta at row index 1 is 2, which matches its "2" in the
        // exported file.
        EXPECT_EQ(form.SelectedRow(), 2) << "the item handed in is selected";
        EXPECT_EQ(form.ValuesByItem()->currentIndex().row(), 1);
        form.bbCancel()->click();
    });
    // Cancel writes nothing and opens nothing.
    EXPECT_TRUE(FShell.Calls.empty());
}

TEST_F(CellViewTest, SelectReturnsTheItemOfTheSelectedRow)
{
    // Row -1 keeps whatever the form selected on its own; Close is the way the window is left;
    // Returned is what the caller's variable ends up holding.
    struct Case {
        const char* Label;
        TSubdoc* Given;
        int Row; // the row to select (-1: none)
        std::function<void(TfmCellView&)> Close;
        TSubdoc* Returned;
    };
    const Case cases[] = {
        {"select another row", FAlpha, 2, [](TfmCellView& f) { f.bbSelect()->click(); }, FGamma},
        {"select the row given", FBeta, -1, [](TfmCellView& f) { f.bbSelect()->click(); }, FBeta},
        {"no item given, none selected", nullptr, -1, [](TfmCellView& f) { f.bbSelect()->click(); }, nullptr},
        {"no item given, a row selected", nullptr, 0, [](TfmCellView& f) { f.bbSelect()->click(); }, FAlpha},
        {"cancel", FAlpha, 2, [](TfmCellView& f) { f.bbCancel()->click(); }, FAlpha},
        {"close window", FAlpha, 2, [](TfmCellView& f) { f.CloseWindow1()->trigger(); }, FAlpha},
        {"escape", FAlpha, 2, [](TfmCellView& f) { QTest::keyClick(&f, Qt::Key_Escape); }, FAlpha},
        {"enter in the grid", FAlpha, 1,
         [](TfmCellView& f) { QTest::keyClick(f.ValuesByItem(), Qt::Key_Return); }, FBeta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(Show(c.Given,
                       [&c](TfmCellView& form) {
                           if (c.Row >= 0)
                               SelectRow(form, c.Row);
                           c.Close(form);
                       }),
                  c.Returned);
    }
    // Each case's handler answered its dialog, and no unexpected box was left over.
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
}

TEST_F(CellViewTest, ExportWritesTheGridAsAPrivateFileAndOpensIt)
{
    // Something left where the file goes, a link to a file of someone else's, is replaced, never
    // followed.
    const std::string victim = FRoot.File("victim.txt");
    ASSERT_TRUE(WriteFileBytes(victim, "keep"));
    std::filesystem::create_directories(FTemp.Path());
    // A link planted at the export path and pointing at a file outside the temp folder; the export
    // has to put a file of its own in its place.
    std::filesystem::create_symlink(victim, CsvPath());

    // Expected layout: the project, the search, a line holding a space, then the headings with QTY
    // and WHO renamed through the "QTY=Hourly" and "WHO=Who" pairs. In each row the number and
    // name are quoted, sums stay bare, inner quotes are doubled, "=cmd" gets a leading apostrophe,
    // and Gamma's missing WHO ends its line with a comma.
    const std::vector<std::string> expected = {
        "\"Plan\"",
        "\"Tasks - All Items\"",
        "\" \"",
        "\"Item\",\"Item Description\",\"Hourly\",\"Who\"",
        "\"1\",\"Alpha\",5,\"Ann \"\"A\"\" Lee\"",
        "\"2\",\"Beta\",\"n/a\",\"'=cmd\"",
        "\"3\",\"Gamma\",3.75,",
    };
    // Both the button and the menu entry must export; the second pass writes over the file the
    // first left behind.
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "the menu" : "the button");
        FShell.Calls.clear();
        Show(FAlpha,
             [byMenu](TfmCellView& form) {
                 EXPECT_EQ(form.MySpreadsheet1()->text(), "My &Spreadsheet");
                 if (byMenu)
                     form.MySpreadsheet1()->trigger();
                 else
                     form.bbExport()->click();
                 EXPECT_TRUE(form.isVisible()) << "the window stays open";
                 form.bbCancel()->click();
             },
             {"QTY=Hourly", "WHO=Who"});
        ASSERT_EQ(FShell.Calls.size(), 1u);
        EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
        EXPECT_EQ(FShell.Calls[0].Target, CsvPath());
        std::string wanted;
        // Each line ends with CRLF, including the last.
        for (const std::string& line : expected)
            wanted += line + "\r\n";
        EXPECT_EQ(ReadFileBytes(CsvPath()), wanted);
        struct stat info {
        };
        // lstat reports on the path itself rather than following it, so a link still there would
        // fail S_ISREG.
        ASSERT_EQ(::lstat(CsvPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // Only the owner may read or write the file.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFileBytes(victim), "keep");
    }
    // A successful export shows no message.
    EXPECT_TRUE(FGateway.Calls.empty());
}

TEST_F(CellViewTest, ItemsWithoutNamedCellsExportAnEmptyFile)
{
    // The item's only cell has no name ("||1"), so the grid shows a "<No Cells>" column and the
    // export writes an empty file.
    std::vector<TSubdoc*> items = {&F.AddNoteItem(FView, "Plain", {{{"||1"}}})};
    TSubdoc* selected = nullptr;
    TDialogHandlerGuard guard(TfmCellView::kObjectName, [](QDialog& dialog) {
        auto& form = dynamic_cast<TfmCellView&>(dialog);
        EXPECT_EQ(Header(form), (std::vector<std::string>{"Items", "<No Cells>"}));
        EXPECT_EQ(Row(form, 0), (std::vector<std::string>{"Plain", ""}));
        form.bbExport()->click();
        form.bbCancel()->click();
    });
    ShowCellValues(items, selected, "Tasks - All Items", "Plan", {});
    EXPECT_EQ(ReadFileBytes(CsvPath()), "");
    // The empty file is still handed to the shell once.
    EXPECT_EQ(FShell.Calls.size(), 1u);
    F.Set.ReleaseItems(items);
}

TEST_F(CellViewTest, AFailedExportIsToldWithAnOkButton)
{
    TBrokenTempFolder broken;
    // This guard is declared after the fixture's, so the broken folder is the one in force during
    // this test.
    TSeamGuard<TTempFolder> brokenGuard{&broken, InstallTempFolder};
    Show(FAlpha, [](TfmCellView& form) {
        form.bbExport()->click();
        EXPECT_TRUE(form.isVisible());
        form.bbCancel()->click();
    });
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    // The message is a fixed frame followed by the folder's reason. Because the file could not be
    // written, the shell is never asked to open it.
    EXPECT_EQ(FGateway.Calls[0].Text, std::string("Unable to send to spreadsheet!\r\nFailed on error: ") +
                                          TBrokenTempFolder::kReason);
    EXPECT_EQ(FGateway.Calls[0].Type, mtWarning);
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbOK);
    EXPECT_TRUE(FShell.Calls.empty());
}

// No program opens the file: the message keeps its frame and says where the file was saved, and no
// second box gives the shell's reason alone.
TEST_F(CellViewTest, WhenNoProgramOpensTheFileTheMessageNamesItsPath)
{
    // The file is written, but the shell reports that nothing opened it.
    FShell.Succeed = false;
    Show(FAlpha, [](TfmCellView& form) {
        form.bbExport()->click();
        EXPECT_TRUE(form.isVisible());
        form.bbCancel()->click();
    });
    ASSERT_EQ(FShell.Calls.size(), 1u);
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Text, std::string("Unable to send to spreadsheet!\r\nFailed on error: ") +
                                          FShell.FailureText + "\r\nThe values are saved in " + CsvPath());
    EXPECT_EQ(FGateway.Calls[0].Type, mtWarning);
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbOK);
    EXPECT_FALSE(ReadFileBytes(CsvPath()).empty()) << "the file named is there";
}

// The main window's Export to Spreadsheet over a view window: its items in outline order, and the
// item chosen selected in the outline afterwards.
TEST_F(CardWindowTest, ExportToSpreadsheetShowsTheWindowsItemsAndSelectsTheOneChosen)
{
    // Cell support has to be installed before the main window's command can build the grid.
    InstallCells();
    TfmMDIChild& window = Open();
    Select(window, FSecond);
    std::vector<std::string> seen;
    TDialogHandlerGuard guard(TfmCellView::kObjectName, [&seen](QDialog& dialog) {
        auto& form = dynamic_cast<TfmCellView&>(dialog);
        const QAbstractItemModel* model = form.ValuesByItem()->model();
        // Each row is recorded as "name=first value column", in the outline's item order.
        for (int r = 0; r < model->rowCount(); ++r)
            seen.push_back(model->index(r, 0).data().toString().toStdString() + "=" +
                           model->index(r, 1).data().toString().toStdString());
        EXPECT_EQ(form.edSearch()->text(), "Tasks - All Items");
        // FSecond is the second item, and SelectedRow counts from 1.
        EXPECT_EQ(form.SelectedRow(), 2);
        // Row index 3 is Fourth; choosing it and pressing Select has to move the view window's
        // current item there.
        form.ValuesByItem()->setCurrentIndex(model->index(3, 0));
        form.bbSelect()->click();
    });
    QAction* command = FMain->Action("sbCellView");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_EQ(seen, (std::vector<std::string>{"First=Open", "Second=Waiting", "Third=", "Fourth=Closed"}));
    EXPECT_EQ(window.CurrentItem(), FFourth);
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
}

// A picture of the grid, written under the build folder to be looked at (run once more with
// QT_SCALE_FACTOR=2 for the doubled one).
TEST_F(CellViewTest, ScreenshotOfTheGrid)
{
    // Fourteen more items add PRICE, which the first three lack, so PRICE becomes the last column.
    for (int i = 0; i < 14; ++i)
        FItems.push_back(&F.AddNoteItem(FView, "Milestone " + std::to_string(i + 1) + " of the launch plan",
                                        {{{"QTY||" + std::to_string(i * 3 + 1),
                                           "PRICE||" + std::to_string(i) + ".25", "WHO||Ann Lee"}}}));
    // Built and shown directly, not run modally, so the window stays open for the picture;
    // ShowValues fills the grid and selects Gamma.
    TfmCellView form(FItems, "Tasks - All Items", "Launch Plan", {});
    form.ShowValues(FGamma);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(Header(form), (std::vector<std::string>{"Items", "QTY", "WHO", "PRICE"}));
    QApplication::processEvents();
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const int scale = qRound(form.devicePixelRatioF());
    EXPECT_TRUE(SavePicture(form, folder + "/cell-values-x" + std::to_string(scale) + ".png"));
}

} // namespace
