// The application templates the build writes into the Applications folder, used as a person uses
// them in the main window: New Application makes an untitled project of the support-ticket
// application, Run Table Computations fills every total of it, its report lists the open tickets
// by cost and its Startup View lists them by date; the template chooser of the other configuration
// offers it and the plain notebook.

#include "main/FMain.h"

#include "main/ActionNames.h"
#include "widgets/DialogRunner.h"
#include "dialogs/FApplications.h"
#include "viewwindow/FMDIChild.h"
#include "MainWindowFixture.h"
#include "viewwindow/OutlineView.h"
#include "Screenshot.h"
#include "WPRichText.h"
#include "cells/UWqCells.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace ActionNames;
using Captions = std::vector<std::string>;

// The project path as stored in the startup record, relative to the Applications folder.
constexpr const char* kDefaultProject = "Corporate\\Support Tickets.QPK";
// Ticket captions as they appear in the items' TreeText.
constexpr const char* kTicket1001 = "1001 Printer offline on the second floor";
constexpr const char* kTicket1002 = "1002 Till receipts print blank";
constexpr const char* kTicket1004 = "1004 VPN connection drops every hour";
constexpr const char* kTicket1005 = "1005 New workstation for reception";

// The build writes the templates one folder above the test binaries.
std::string BuiltApplications()
{
    return std::string(TALLOWIN_TEST_BINARY_DIR) + "/../Applications";
}

// Reads the whole file as raw bytes; the template is compared before and after the computations.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SupportTicketsTest : public TMainWindowFixture
{
protected:
    // Closes the window before the fixture's members are destroyed.
    ~SupportTicketsTest() override { CloseMainWindow(); }

    // The main window over an Applications folder that holds what the build wrote, in the
    // configuration of the switch.
    void Open(bool singleProject)
    {
        // An ASSERT here only returns from Open; the test body then fails on the missing window.
        ASSERT_TRUE(fs::is_regular_file(BuiltApplications() + "/Corporate/Support Tickets.QPK"))
            << "the build writes the application templates";
        // Copies the built templates into the fixture's template location, replacing anything
        // already there.
        fs::copy(BuiltApplications(), FLocations.Template(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        FRecord.SingleProject = singleProject;
        FRecord.DefaultProject = kDefaultProject;
        OpenMainWindow({.Size = {1280, 860}, .ProjectFiles = true});
    }
    std::string TemplatePath() const { return FLocations.Template() + "/Corporate/Support Tickets.QPK"; }

    // Fails on a missing or disabled command instead of doing nothing, then lets queued events run
    // so the command's effects are visible on return.
    void Trigger(const char* name)
    {
        QAction* action = FMain->Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name << " is disabled";
        action->trigger();
        QApplication::processEvents();
    }
    // New Application in single-project mode: the one new project.
    TComDoc& NewApplication()
    {
        // Single-project mode opens exactly one project and shows no message.
        Trigger(sbNewDefaultProject);
        EXPECT_EQ(FDocs->DocumentCount(), 1);
        EXPECT_TRUE(FGateway.Messages().empty());
        return *FDocs->CurrentDocument;
    }

    // Every named table cell of the project's stored notes: "path: NAME" -> text; the commands of
    // the cells with a formula in `formulas`.
    static std::map<std::string, std::string> Cells(TComDoc& project,
                                                    std::vector<std::string>* formulas = nullptr)
    {
        // Keys combine the item's path caption with the cell name in upper case, for example "Open
        // Tickets - Acme Ltd: CUSTOMERCOST". Unnamed cells are skipped, text is trimmed, and a
        // later cell with the same key overwrites the earlier one. A cell counts as a formula when
        // its Command is not empty.
        std::vector<TSubdoc*> items;
        project.ViewSet().CollectItems(items);
        std::map<std::string, std::string> cells;
        for (TSubdoc* item : items) {
            TNoteCheckOut note(*item);
            for (const TWPRichText::TTableCell& cell : note.Text().TableCells()) {
                if (cell.Name.isEmpty())
                    continue;
                const std::string key = item->PathCaption() + ": " + cell.Name.toUpper().toStdString();
                cells[key] = cell.Text.trimmed().toStdString();
                if (formulas && !cell.Command.isEmpty())
                    formulas->push_back(key);
            }
        }
        return cells;
    }

    // The items of a window's top-level nodes, by caption.
    static Captions TopItems(TViewWindowPort& window)
    {
        // Walks only the children of the outline's root (node 0); nodes whose data is no item are
        // skipped.
        Captions captions;
        TOutline& outline = window.Outline();
        for (int i = 0; i < outline.ChildCount(0); ++i)
            if (TSubdoc* item = TSubdoc::FromHandle(outline.Data(outline.Child(0, i))))
                captions.push_back(item->TreeText);
        return captions;
    }
    // The first item whose caption matches, or nullptr when none does.
    static TSubdoc* FindItem(TComDoc& project, const std::string& caption)
    {
        std::vector<TSubdoc*> items;
        project.ViewSet().CollectItems(items);
        for (TSubdoc* item : items)
            if (item->TreeText == caption)
                return item;
        return nullptr;
    }
    std::vector<std::string> ReportTitles() const
    {
        std::vector<std::string> titles;
        for (QAction* action : FMain->ReportsMenu()->actions())
            titles.push_back(action->text().toStdString());
        return titles;
    }
    // Creates the folder on first use.
    static std::string Screenshots()
    {
        const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
        fs::create_directories(folder);
        return folder;
    }

    TWqCellSet FCells{&FLog};
    // Installs the test's cell set for the fixture's lifetime; FCells is declared first so it
    // exists when the guard installs it.
    TSeamGuard<TWqCellSet> FCellsGuard{&FCells, InstallWqCellSet};
};

TEST_F(SupportTicketsTest, NewApplicationOpensTheTicketsUntitledAndRunTableComputationsFillsEveryTotal)
{
    Open(true);
    // Captured before anything runs, to show later that the new project did not write back into
    // the template.
    const std::string templateBytes = FileBytes(TemplatePath());
    TComDoc& project = NewApplication();
    EXPECT_FALSE(project.ProjectManager().IsNamed()) << "untitled, so that the first save asks for a name";
    Captions views;
    for (const auto& view : project.ViewSet().Views)
        views.push_back(view->LongId);
    EXPECT_EQ(views, (Captions{"Open Tickets", "Closed Tickets", "Customers"}));
    ASSERT_NE(FMain->ActiveViewWindow(), nullptr);
    EXPECT_EQ(FMain->ActiveViewWindow()->GetBaseView()->LongId, "Open Tickets") << "the view it opens with";

    std::vector<std::string> formulas;
    const auto before = Cells(project, &formulas);
    EXPECT_GE(formulas.size(), 40u);
    for (const std::string& key : formulas)
        EXPECT_EQ(before.at(key), "") << key << " is computed only when asked";

    Trigger(sbCalculate);
    const auto after = Cells(project);
    // Every formula has a value now, and none failed.
    for (const std::string& key : formulas) {
        EXPECT_FALSE(after.at(key).empty()) << key;
        EXPECT_NE(after.at(key), "Error") << key;
    }
    // Worked totals: 63.75 + 220.00 = 283.75 for ticket 1001; Acme's open cost is 283.75 + 127.50
    // = 411.25, and with 180.00 and 85.00 the open view comes to 676.25. 676.25 + 466.25 = 1142.50
    // and 7.00 + 4.75 = 11.75. Acme's billed 517.50 less its open 411.25 leaves 106.25 closed,
    // Cobalt 445.00 − 85.00 = 360.00, and 106.25 + 360.00 = 466.25, the closed view.
    const std::string ticket = std::string("Open Tickets - Acme Ltd - ") + kTicket1001;
    const struct {
        std::string Key, Value;
    } expected[] = {
        // hours times rate
        {ticket + " - 2024-03-04 Remote diagnosis: COST", "63.75"},
        {ticket + " - 2024-03-05 On-site visit: COST", "220.00"},
        // a ticket over its branch, a customer over their tickets
        {ticket + ": TICKETHOURS", "2.75"},
        {ticket + ": TICKETCOST", "283.75"},
        {std::string("Open Tickets - Acme Ltd - ") + kTicket1004 + ": TICKETCOST", "127.50"},
        {std::string("Open Tickets - Birchwood Bakery - ") + kTicket1002 + ": TICKETCOST", "180.00"},
        {"Open Tickets - Acme Ltd: CUSTOMERHOURS", "4.25"},
        {"Open Tickets - Acme Ltd: CUSTOMERCOST", "411.25"},
        {"Open Tickets - Cobalt Dental: CUSTOMERCOST", "85.00"},
        // each view
        {"Open Tickets - Open Tickets Summary: VIEWHOURS", "7.00"},
        {"Open Tickets - Open Tickets Summary: VIEWCOST", "676.25"},
        {"Closed Tickets - Closed Tickets Summary: VIEWHOURS", "4.75"},
        {"Closed Tickets - Closed Tickets Summary: VIEWCOST", "466.25"},
        // the project, across the views
        {"Customers - Totals: OPENCOST", "676.25"},
        {"Customers - Totals: CLOSEDCOST", "466.25"},
        {"Customers - Totals: TOTALHOURS", "11.75"},
        {"Customers - Totals: GRANDTOTAL", "1142.50"},
        // a customer across both ticket views
        {"Customers - Acme Ltd: BILLEDHOURS", "5.50"},
        {"Customers - Acme Ltd: BILLEDCOST", "517.50"},
        {"Customers - Birchwood Bakery: BILLEDCOST", "180.00"},
        {"Customers - Cobalt Dental: BILLEDCOST", "445.00"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Key);
        // Checked first so that `at` cannot throw on a missing key.
        ASSERT_EQ(after.count(e.Key), 1u);
        EXPECT_EQ(after.at(e.Key), e.Value);
    }
    // Computing counts as a change to the project.
    EXPECT_TRUE(project.ProjectManager().IsModified());
    EXPECT_EQ(FileBytes(TemplatePath()), templateBytes) << "the template stays as it is";
}

TEST_F(SupportTicketsTest, TheReportListsTheOpenTicketsByCostAndTheStartupViewByTheDateOpened)
{
    Open(true);
    NewApplication();
    Trigger(sbCalculate);
    // The menu is rebuilt by hand after the computations.
    FMain->RebuildReportsMenu();
    ASSERT_EQ(ReportTitles(), (std::vector<std::string>{"Open Tickets by Cost"}));
    FMain->ReportsMenu()->actions().at(0)->trigger();
    QApplication::processEvents();
    TViewWindowPort* report = FMain->ActiveViewWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(FMain->ClientArea()->currentSubWindow()->windowTitle(), "Open Tickets by Cost");
    EXPECT_TRUE(report->CardView());
    // Ascending by ticket cost: 1004 at 127.50, then 1002 at 180.00, then 1001 at 283.75.
    EXPECT_EQ(TopItems(*report), (Captions{kTicket1005, kTicket1004, kTicket1002, kTicket1001}));

    TViewWindowPort* startup = FMain->CreateStartupView();
    QApplication::processEvents();
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(FMain->SubWindowOf(startup)->windowTitle(), "Startup View");
    EXPECT_EQ(TopItems(*startup), (Captions{kTicket1001, kTicket1002, kTicket1004, kTicket1005}));
    // The card lines show the ticket's cells in the columns of the project's Line Headings.
    const std::string line = startup->Outline().Text(startup->Outline().Child(0, 0));
    // Ticket 1001's line must carry its status, priority, date, hours and cost.
    for (const char* column : {"Open", "High", "2024-03-04", "2.75", "283.75"})
        EXPECT_NE(line.find(column), std::string::npos) << column << " in: " << line;
}

TEST_F(SupportTicketsTest, TheTemplateChooserOffersTheTicketsOnCorporateAndAPlainNotebookOnCustom)
{
    // Not single-project, so New Application goes through the template chooser.
    Open(false);
    const struct {
        const char* Name;
        int Page;
        const char* Template;
        Captions Views;
    } cases[] = {
        {"corporate", 0, "Support Tickets", {"Open Tickets", "Closed Tickets", "Customers"}},
        {"custom", 2, "Plain Notebook", {"Notebook"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Captions offered;
        // Runs when the chooser opens: picks the page, records every offered template, and opens
        // the named one by a double click as a person would.
        TDialogHandlerGuard chooser(TfmApplications::kObjectName, [&](QDialog& dialog) {
            auto& applications = static_cast<TfmApplications&>(dialog);
            applications.Pages()->setCurrentIndex(c.Page);
            QListWidget* list = applications.List(c.Page);
            for (int row = 0; row < list->count(); ++row)
                offered.push_back(list->item(row)->text().toStdString());
            const QList<QListWidgetItem*> found = list->findItems(c.Template, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            list->setCurrentItem(found.first());
            applications.ListDblClick(list);
        });
        const int before = FDocs->DocumentCount();
        Trigger(miApplication);
        // `offered` is filled by the handler during the trigger above.
        EXPECT_NE(std::find(offered.begin(), offered.end(), c.Template), offered.end());
        ASSERT_EQ(FDocs->DocumentCount(), before + 1);
        EXPECT_TRUE(FGateway.Messages().empty());
        Captions views;
        for (const auto& view : FDocs->CurrentDocument->ViewSet().Views)
            views.push_back(view->LongId);
        EXPECT_EQ(views, c.Views);
        EXPECT_FALSE(FDocs->CurrentDocument->ProjectManager().IsNamed());
    }
}

// Pictures of the application for a person to look at: the outline with a ticket's note and its
// table, the report window and the Startup View, under the build folder.
TEST_F(SupportTicketsTest, ScreenshotsOfTheTicketApplication)
{
    Open(true);
    TComDoc& project = NewApplication();
    Trigger(sbCalculate);
    auto* window = dynamic_cast<TfmMDIChild*>(FMain->ActiveViewWindow());
    ASSERT_NE(window, nullptr);
    FMain->SubWindowOf(window)->showMaximized();
    TSubdoc* ticket = FindItem(project, kTicket1001);
    ASSERT_NE(ticket, nullptr);
    // Expanded so the ticket's node exists in the tree before it is looked up and selected.
    window->tvOutline().expandAll();
    window->tvOutline().Select(UtlTV::FindNodeByData(window->tvOutline(), ticket->Handle()));
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, Screenshots() + "/support-tickets-ticket.png"));

    FMain->RebuildReportsMenu();
    ASSERT_FALSE(FMain->ReportsMenu()->actions().isEmpty());
    FMain->ReportsMenu()->actions().at(0)->trigger();
    QApplication::processEvents();
    // The report window opens as the current subwindow and is maximized before the picture.
    FMain->ClientArea()->currentSubWindow()->showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, Screenshots() + "/support-tickets-report.png"));

    ASSERT_NE(FMain->CreateStartupView(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*FMain, Screenshots() + "/support-tickets-startup-view.png"));
}

} // namespace
