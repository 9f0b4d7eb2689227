// Field-mapped views in the main window over a real project whose notes hold named cells: the
// report definitions dialog and the Reports menu, the composed windows the menu opens, the startup
// view, and the startup view definition editor.

#include "CellNotes.h"
#include "widgets/DialogRunner.h"
#include "viewwindow/FMDIChild.h"
#include "main/FMain.h"
#include "dialogs/FMappings.h"
#include "dialogs/FReports.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "viewwindow/OutlineView.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Streams.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "cells/UWqCells.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/FieldMappedViews.h"
#include "projects/MultiDoc.h"
#include "projects/ReportRows.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Captions = std::vector<std::string>;

// Fixture that opens the main window on a fresh project and fills it with items whose notes hold
// RANK and COLOR cells, for the report and startup view tests to compose from.
class ReportsWindowTest : public TMainWindowFixture
{
protected:
    // Builds the view Tasks with Low (RANK 1, red), Mid (RANK 5, blue) holding Child, High (RANK
    // 30, red), and Plain with no cells, and the view Done with Old (RANK 7, red).
    ReportsWindowTest()
    {
        OpenMainWindow({.Size = {1100, 760}});
        FDoc = NewProject("Plan");
        // The dialogs' actions look for the current document; the test that clears it sees the
        // no-project message instead.
        FDocs->CurrentDocument = FDoc;
        FTasks = AddView("Tasks");
        TView* done = AddView("Done");
        AddItem(FTasks, "Low", {"RANK||1", "COLOR||red"});
        TSubdoc* mid = AddItem(FTasks, "Mid", {"RANK||5", "COLOR||blue"});
        AddItem(FTasks, "Child", {}, mid);
        AddItem(FTasks, "High", {"RANK||30", "COLOR||red"});
        AddItem(FTasks, "Plain", {});
        AddItem(done, "Old", {"RANK||7", "COLOR||red"});
        FTasks->RenumberTree();
        done->RenumberTree();
        // Cleared so that a later IsModified check reflects only what the dialog or action under
        // test did.
        FDoc->ProjectManager().SetModified(false);
    }
    ~ReportsWindowTest() override { CloseMainWindow(); }

    TView* AddView(const std::string& name)
    {
        TView* view = TMainWindowFixture::AddView(*FDoc, name);
        // Fills the view's creation parameters from the view, so the startup view test has a copy
        // to compare against afterwards.
        view->Parameters.LoadFromView(*view);
        return view;
    }
    // An item whose note holds a table of one column with the cells ("NAME||text"); none: no table.
    TSubdoc* AddItem(TView* view, const std::string& caption, const std::vector<std::string>& cells,
                     TSubdoc* parent = nullptr)
    {
        TSubdoc* item = view->Items.AddItemUnder(parent, caption);
        TNoteTable table;
        for (const std::string& cell : cells)
            table.push_back({cell});
        item->ReleaseWpStream(
            std::make_unique<TMemoryStream>(
                CellNoteRtf(cells.empty() ? std::vector<TNoteTable>{} : std::vector<TNoteTable>{table})),
            true);
        return item;
    }
    TmtxMemTable& Reports() { return TReportRows::Client(FDoc->ViewSet())->Table(); }
    // The rows of the Reports table: title "|" mappings, "/" between the mappings' lines.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        TmtxMemTable& table = Reports();
        // Clears the index name so the walk follows the stored order; the tests expect rows in the
        // order they were posted.
        table.SetIndexName("");
        for (table.First(); !table.Eof(); table.Next()) {
            std::string mappings;
            // The Mappings blob is split into lines and joined with "/", so "{ Composition
            // }\nOrderBy=RANK" becomes "{ Composition }/OrderBy=RANK".
            for (const std::string& line : UtlWP::BlobToStrings(*table.FieldByName("Mappings")))
                mappings += (mappings.empty() ? "" : "/") + line;
            rows.push_back(table.FieldByName("Title")->AsString() + "|" + mappings);
        }
        return rows;
    }
    std::vector<std::string> MenuTexts()
    {
        std::vector<std::string> texts;
        for (QAction* action : FMain->ReportsMenu()->actions())
            texts.push_back(action->text().toStdString());
        return texts;
    }
    // The items of a window's top-level nodes, by caption.
    static Captions TopItems(TViewWindowPort& window)
    {
        Captions captions;
        TOutline& outline = window.Outline();
        for (int i = 0; i < outline.ChildCount(0); ++i)
            if (TSubdoc* item = TSubdoc::FromHandle(outline.Data(outline.Child(0, i))))
                captions.push_back(item->TreeText);
        return captions;
    }
    TViewWindowPort* ActiveWindow() { return FMain->ActiveViewWindow(); }
    int WindowCount() { return static_cast<int>(FMain->ClientArea()->subWindowList().size()); }
    // Types into the dialog's title edit and mappings memo as a person would.
    static void Type(TfmReports& dialog, const std::string& title, const std::string& mappings)
    {
        // selectAll makes the typed keys replace the whole title; typing an empty string types
        // nothing, so Delete then removes the selected text to leave the edit empty.
        dialog.TitleEdit()->selectAll();
        QTest::keyClicks(dialog.TitleEdit(), QString::fromStdString(title));
        if (title.empty())
            QTest::keyClick(dialog.TitleEdit(), Qt::Key_Delete);
        dialog.MappingsMemo()->selectAll();
        // Inserting over the selection replaces the whole memo in one step, newlines included.
        dialog.MappingsMemo()->insertPlainText(QString::fromStdString(mappings));
    }

    TWqCellSet FCells{&FLog};
    // Installs FCells as the cell set the code under test uses for as long as the fixture lives.
    TSeamGuard<TWqCellSet> FCellsGuard{&FCells, InstallWqCellSet};
    TComDoc* FDoc = nullptr;
    TView* FTasks = nullptr;
    TScriptedDialogsGuard FScripted;
};

// Posts a row with an empty title, checks its stamped title and keys, then renames it, adds a
// second row with the same title, and opens each row's window from the menu.
TEST_F(ReportsWindowTest, ANewReportPostedWithoutATitleIsStampedAndTheMenuFollowsTheTable)
{
    {
        // The handler answers the dialog the action opens; each guard sits in its own block so it
        // is gone before the next handler for the same dialog is installed.
        TDialogHandlerGuard handler(TfmReports::kObjectName, [](QDialog& d) {
            auto& dialog = static_cast<TfmReports&>(d);
            EXPECT_EQ(dialog.windowTitle(), "Report Definitions");
            EXPECT_EQ(dialog.Grid()->rowCount(), 0);
            dialog.NavigatorButton(TfmReports::kInsert)->click();
            EXPECT_EQ(dialog.State(), TfmReports::TState::Insert);
            Type(dialog, "", "{ Composition }\nOrderBy=RANK");
            // OK posts the inserted row, so Insert followed by OK alone is enough to store it.
            dialog.OkButton()->click();
        });
        FMain->Action("miReportDefinitions")->trigger();
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<Untitled Report>|{ Composition }/OrderBy=RANK"}));
    // The first row's keys are kept to show below that editing its title does not change them.
    Reports().First();
    const std::string k1 = Reports().FieldByName("ReportSK1")->AsString();
    const std::string k3 = Reports().FieldByName("ReportSK3")->AsString();
    EXPECT_FALSE(k1.empty());
    EXPECT_FALSE(Reports().FieldByName("ReportSK2")->AsString().empty());
    EXPECT_FALSE(k3.empty());
    EXPECT_EQ(Reports().FieldByName("ReportSK6")->AsString(), "ME");
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"<Untitled Report>"}));

    // The row renamed keeps its keys; a second row titled alike gets its own; the menu shows both.
    FDoc->ProjectManager().SetModified(false);
    {
        TDialogHandlerGuard handler(TfmReports::kObjectName, [](QDialog& d) {
            auto& dialog = static_cast<TfmReports&>(d);
            ASSERT_EQ(dialog.Grid()->rowCount(), 1);
            EXPECT_EQ(dialog.CurrentRow(), 0);
            EXPECT_EQ(dialog.TitleEdit()->text(), "<Untitled Report>");
            // Typing into a browsed row puts the dialog in Edit; Post returns it to Browse, after
            // which Insert can begin the second row.
            Type(dialog, "Red & ranked", "{ Composition }\nKeyWords=red\nOrderBy=RANK");
            EXPECT_EQ(dialog.State(), TfmReports::TState::Edit);
            dialog.NavigatorButton(TfmReports::kPost)->click();
            EXPECT_EQ(dialog.State(), TfmReports::TState::Browse);
            dialog.NavigatorButton(TfmReports::kInsert)->click();
            Type(dialog, "Red & ranked", "{ Composition }\nScope=<PROJECT>\nKeyWords=blue");
            dialog.OkButton()->click();
        });
        FMain->Action("miReportDefinitions")->trigger();
    }
    Reports().First();
    EXPECT_EQ(Reports().FieldByName("ReportSK1")->AsString(), k1);
    EXPECT_EQ(Reports().FieldByName("ReportSK3")->AsString(), k3);
    Reports().Next();
    // Matching titles do not make the second row share the first row's key.
    EXPECT_NE(Reports().FieldByName("ReportSK3")->AsString(), k3);
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    // An "&" of a title is shown, not taken for a mnemonic.
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Red && ranked", "Red && ranked"}));

    // Each menu item opens its own definition, captioned with the title.
    const struct {
        int Item;
        Captions Expected;
    } cases[] = {
        {0, {"Low", "High"}},
        {1, {"Mid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        const int before = WindowCount();
        FMain->ReportsMenu()->actions().at(c.Item)->trigger();
        // Lets the new subwindow be created and activated before it is counted and inspected.
        QApplication::processEvents();
        ASSERT_EQ(WindowCount(), before + 1);
        TViewWindowPort* window = ActiveWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(FMain->ClientArea()->currentSubWindow()->windowTitle(), "Red & ranked");
        EXPECT_EQ(TopItems(*window), c.Expected);
        EXPECT_TRUE(window->CardView());
        EXPECT_TRUE(window->ShowsComposedList());
    }
    // Activating a view window rebuilds the menu from the table.
    Reports().Last();
    // The table is changed directly, bypassing the dialog, so the menu is only brought up to date
    // by the activation that follows.
    Reports().Delete();
    // Two report windows are open at this point, so there is a previous subwindow to activate.
    FMain->ClientArea()->activatePreviousSubWindow();
    QApplication::processEvents();
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Red && ranked"}));
}

// A report with only Line Headings borrows the project's Composition, so it shows Old from Done;
// Escape in the dialog then leaves the table and the modified flag untouched.
TEST_F(ReportsWindowTest, AReportWithoutACompositionTakesTheProjectsAndEscapeDropsAnEdit)
{
    // Sections are separated by an empty line, as the mappings are stored line by line.
    FDoc->ViewSet().Mappings = {"{ Composition }", "Scope=Done", "", "{ Defaults }", "RANK=0", ""};
    TReportRows::PostRow(FDoc->ViewSet(), nullptr, "Whole", {"{ Line Headings }", "RANK=Rank,6"});
    // PostRow writes to the table without going through the dialog, so the menu is rebuilt by hand
    // before it is read.
    FMain->RebuildReportsMenu();
    ASSERT_EQ(MenuTexts(), (std::vector<std::string>{"Whole"}));
    FMain->ReportsMenu()->actions().at(0)->trigger();
    QApplication::processEvents();
    ASSERT_NE(ActiveWindow(), nullptr);
    EXPECT_EQ(TopItems(*ActiveWindow()), Captions{"Old"});
    // The report's own sections stay; the project's missing ones were added.
    TIniList sections(ActiveWindow()->Parameters().Sections);
    EXPECT_EQ(sections.ReadString("Line Headings", "RANK", ""), "Rank,6");
    EXPECT_EQ(sections.ReadString("Composition", "Scope", ""), "Done");
    EXPECT_FALSE(ActiveWindow()->ShowsComposedList());

    FDoc->ProjectManager().SetModified(false);
    // This guard is not scoped and so lasts to the end of the test.
    TDialogHandlerGuard handler(TfmReports::kObjectName, [](QDialog& d) {
        auto& dialog = static_cast<TfmReports&>(d);
        Type(dialog, "Changed", "nothing");
        // Escape dismisses the dialog, and the title and mappings typed just before are dropped.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FMain->Action("miReportDefinitions")->trigger();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Whole|{ Line Headings }/RANK=Rank,6"}));
    EXPECT_FALSE(FDoc->ProjectManager().IsModified());
}

// The startup view orders Tasks by the project's OrderBy=RANK, giving Low (1), Mid (5), High (30);
// Plain has no cells and is left out.
TEST_F(ReportsWindowTest, TheStartupViewIsAMaximisedCardWindowOfTheFirstViewLeavingItsParametersAlone)
{
    FDoc->ViewSet().Mappings = {"{ Composition }", "OrderBy=RANK", ""};
    // A copy is taken so that a change made by building the startup view would show in the
    // comparisons below.
    const TCreationParameters own = FTasks->Parameters;
    TViewWindowPort* window = FMain->CreateStartupView();
    QApplication::processEvents();
    ASSERT_NE(window, nullptr);
    QMdiSubWindow* sub = FMain->SubWindowOf(window);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), "Startup View");
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_TRUE(window->CardView());
    EXPECT_EQ(TopItems(*window), (Captions{"Low", "Mid", "High"}));
    EXPECT_EQ(window->Outline().Selected(), UtlTV::FirstNode(window->Outline()));
    auto& child = dynamic_cast<TfmMDIChild&>(*window);
    // Child is still under Mid; the model row at index 1 is Mid, and the check shows it is left
    // collapsed.
    EXPECT_EQ(window->Outline().ChildCount(window->Outline().Child(0, 1)), 1); // Mid holds Child
    EXPECT_FALSE(child.tvOutline().isExpanded(child.tvOutline().model()->index(1, 0)));
    // The first view's own windows are made with its own parameters as they were.
    EXPECT_EQ(FTasks->Parameters.WindowState, own.WindowState);
    EXPECT_EQ(FTasks->Parameters.CardView, own.CardView);
    // Activation keeps the composed list and its caption.
    FMain->UpdateMenuItems();
    // Clearing the active subwindow first makes the next call a real activation of the startup
    // view.
    FMain->ClientArea()->setActiveSubWindow(nullptr);
    FMain->ClientArea()->setActiveSubWindow(sub);
    QApplication::processEvents();
    EXPECT_EQ(TopItems(*window), (Captions{"Low", "Mid", "High"}));
    EXPECT_EQ(sub->windowTitle(), "Startup View");

    // "Regenerate Startup View" of the project's Views submenu makes another.
    FMain->BuildViewsMenu();
    QMenu* submenu = FMain->ViewsMenu()->findChild<QMenu*>("Views1Menu0");
    ASSERT_NE(submenu, nullptr);
    const int before = WindowCount();
    submenu->actions().at(0)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(WindowCount(), before + 1);
    EXPECT_EQ(FMain->ClientArea()->currentSubWindow()->windowTitle(), "Startup View");
}

// With MaximizeOnOpening clear, opening gives a plain window titled project name and view name;
// with it set, it gives the startup view.
TEST_F(ReportsWindowTest, OpeningAProjectMakesItsStartupViewWhenAsked)
{
    FDoc->ViewSet().Mappings = {"{ Composition }", "OrderBy=RANK", ""};
    for (const bool startup : {false, true}) {
        SCOPED_TRACE(startup);
        // All windows are closed first, so the current subwindow can only be the one
        // AuditOpenViews opened.
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        FDoc->ViewSet().MaximizeOnOpening = startup;
        FMain->AuditOpenViews(nullptr);
        QApplication::processEvents();
        ASSERT_NE(FMain->ClientArea()->currentSubWindow(), nullptr);
        EXPECT_EQ(FMain->ClientArea()->currentSubWindow()->windowTitle().toStdString(),
                  startup ? "Startup View" : "Plan - Tasks");
    }
}

TEST_F(ReportsWindowTest, WithoutAProjectOrViewsNothingIsMadeAndTheEditorSaysWhatToDo)
{
    FDoc->ViewSet().ClearViews();
    // A project with no views gives no startup view, and neither does having no current document.
    EXPECT_EQ(FMain->CreateStartupView(), nullptr);
    FDocs->CurrentDocument = nullptr;
    EXPECT_EQ(FMain->CreateStartupView(), nullptr);
    EXPECT_EQ(FMain->CreateComposedView({}, {}, nullptr, "Report"), nullptr);
    FMain->Action("miReportDefinitions")->trigger();
    FMain->Action("miStartupViewDefinition")->trigger();
    // The two actions together leave a single message, open no dialog and create no window.
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{TfmMappings::kNoProject}));
    // The message keeps its CR LF and the run of spaces that follows it exactly as written.
    EXPECT_EQ(FGateway.Messages().at(0),
              "A project view must be visible to indicate \r\n                 which project to use.");
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    EXPECT_EQ(WindowCount(), 0);
}

// Cancel leaves the stored lines and the modified flag as they were; OK stores the editor's lines
// and marks the project modified.
TEST_F(ReportsWindowTest, TheStartupViewDefinitionIsStoredOnOkOnly)
{
    const TStringLines before{"{ Composition }", "OrderBy=RANK", ""};
    const struct {
        bool Ok;
        TStringLines Expected;
        bool Modified;
    } cases[] = {
        {false, before, false},
        {true, {"{ Composition }", "KeyWords=red", "", "{ Defaults }", "RANK=0"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ok);
        // Restored before each case so that the Cancel case cannot see what the OK case stored.
        FDoc->ViewSet().Mappings = before;
        FDoc->ProjectManager().SetModified(false);
        TDialogHandlerGuard handler(TfmMappings::kObjectName, [&c](QDialog& d) {
            auto& dialog = static_cast<TfmMappings&>(d);
            EXPECT_EQ(dialog.windowTitle(), "Startup View Definition");
            // The stored lines {"{ Composition }", "OrderBy=RANK", ""} show as two lines with a
            // final newline.
            EXPECT_EQ(dialog.Editor()->toPlainText(), "{ Composition }\nOrderBy=RANK\n");
            dialog.Editor()->setPlainText("{ Composition }\nKeyWords=red\n\n{ Defaults }\nRANK=0");
            (c.Ok ? dialog.OkButton() : dialog.CancelButton())->click();
        });
        FMain->Action("miStartupViewDefinition")->trigger();
        // The edited text has no final newline, so it is stored as five lines with no trailing
        // empty one.
        EXPECT_EQ(FDoc->ViewSet().Mappings, c.Expected);
        EXPECT_EQ(FDoc->ProjectManager().IsModified(), c.Modified);
    }
}

} // namespace
