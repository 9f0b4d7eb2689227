// The project options dialog through the dialog runner, over open projects with their tables.

#include "dialogs/FProjectOptions.h"

#include "widgets/DialogRunner.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "widgets/QtGateway.h"
#include "Screenshot.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Streams.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UVersion.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "tools/UTools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <functional>

using namespace FProjectOptions;

namespace
{

// Reads a list widget's texts top to bottom, so a test can compare a whole list in one assertion.
std::vector<std::string> Lines(const QListWidget* list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// Gives the long ids in the view set's own order, which is how tests check adding, reordering and
// deleting after the dialog closes.
std::vector<std::string> LongIds(const TViewSet& viewSet)
{
    std::vector<std::string> names;
    for (const auto& view : viewSet.Views)
        names.push_back(view->LongId);
    return names;
}

// Each test gets fakes for the gateway, the main window and the user id, an empty tool set, and
// the open projects with "Plan" already in them.
class ProjectOptionsTest : public ::testing::Test
{
protected:
    ProjectOptionsTest()
    {
        // The open projects share the fixture's tool set. Tool edits made in the dialog therefore
        // land in FTools, where tests check them.
        FOpen.Docs().ToolSet = &FTools;
        // Every test starts with "Plan". Tests that need a second project make it with NewProject.
        FPlan = NewProject("Plan");
    }
    // Clears the shared pointer before FTools is destroyed.
    ~ProjectOptionsTest() override { FOpen.Docs().ToolSet = nullptr; }

    // A project with a file name, its view "Tasks", views may be edited.
    TComDoc* NewProject(const std::string& title)
    {
        TComDoc& project = FOpen.NewProject();
        // The file name lies in the open projects' folder and ends in ".QPK". The affiliations
        // page lists other projects by this name.
        project.ProjectManager().SetFileName(FOpen.Dir.File(title + ".QPK"));
        // View editing is on by default; the reorder-only test turns it off.
        project.ViewSet().ViewEditing = true;
        return &project;
    }
    TView* AddView(TComDoc& project, const std::string& longId)
    {
        // The view is appended after the existing ones. A fresh serial key identifies it in
        // ViewOpeningOrder and in the deletion records of memControls.
        TView* view = project.ViewSet().AddView();
        view->ShortId = view->LongId = longId;
        view->ViewHdrSK3 = NewSerialKey();
        return view;
    }
    // Shows the dialog for the project; the handler works it and closes it.
    void Run(const std::function<void(TfmManager&)>& work, bool toolsPage = false, TComDoc* project = nullptr)
    {
        // The handler receives the dialog while it is modal and must close it. The lambda may
        // capture work by reference, because the guard ends with this call.
        TDialogHandlerGuard guard(TfmManager::kObjectName,
                                  [&work](QDialog& dialog) { work(static_cast<TfmManager&>(dialog)); });
        // Uses FPlan when no project is given. With toolsPage set, the dialog opens on the tools
        // page.
        ShowModal(FOpen.Docs(), &(project ? project : FPlan)->ViewSet(), toolsPage);
        // A dialog that popped up during the run and got no handler or answer fails the test here.
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }
    // Every table of the project as its stream bytes.
    static std::vector<std::string> TableBytes(TComDoc& project)
    {
        // Each table is saved to a memory stream. Comparing the byte strings before and after
        // proves the tables unchanged.
        std::vector<std::string> tables;
        for (int i = 0; i < project.Tables().Count(); ++i) {
            TMemoryStream stream;
            project.Tables().GetClient(i)->Table().SaveToStream(stream);
            tables.push_back(stream.Bytes());
        }
        return tables;
    }
    // Returns the record count of the table whose client has the given name.
    static int Rows(TComDoc& project, const char* client)
    {
        return project.Tables().ClientByName(client)->Table().RecordCount();
    }
    // Collects the error messages in the order the dialog sent them to the gateway; other message
    // types are skipped.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> texts;
        for (const auto& call : FGateway.Calls)
            if (call.Type == mtError)
                texts.push_back(call.Text);
        return texts;
    }

    // Records every message, file and folder request, and answers them from answers queued by the
    // test.
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    // Records calls such as CleanUpOpenViews and BuildViewsMenu, so tests can check what the
    // dialog asked of the main window.
    TFakeMainWindow FMain;
    TSeamGuard<TMainWindowPort> FMainGuard{&FMain, InstallMainWindow};
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    // Starts with no tools. Tests fill it through a project's ToolList, or by adding tools
    // directly.
    TToolSet FTools{nullptr, nullptr, nullptr, "", ""};
    TOpenProjects FOpen;
    TComDoc* FPlan = nullptr;
};

// A pending view change blocks OK, blocks leaving the page, and disables the main project box.
// Once Apply is clicked, OK and page changes work again. OK then saves the new view.
TEST_F(ProjectOptionsTest, OkWaitsForApplyAndThePageStaysWhileAChangeIsPending)
{
    Run([](TfmManager& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), kCaption);
        EXPECT_EQ(form.Pages()->currentIndex(), TfmManager::pgComposition);
        EXPECT_FALSE(form.OkButton()->isEnabled());
        EXPECT_TRUE(form.OkButton()->isDefault());

        // Adding a view fills in the default name and makes Apply the default button.
        form.Button("bbViewAdd")->click();
        EXPECT_EQ(form.ViewName()->text().toStdString(), UProblemDomain::kNewView);
        EXPECT_TRUE(form.ViewName()->isEnabled());
        EXPECT_FALSE(form.OkButton()->isEnabled());
        EXPECT_TRUE(form.Button("bbViewApply")->isEnabled());
        EXPECT_TRUE(form.Button("bbViewApply")->isDefault()) << "Enter applies the pending change";

        // Both ways of changing page are tried: setting the page index directly, and picking a
        // tree item. Each snaps back to composition.
        form.Pages()->setCurrentIndex(TfmManager::pgTools);
        EXPECT_EQ(form.Pages()->currentIndex(), TfmManager::pgComposition);
        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(TfmManager::pgOpening));
        EXPECT_EQ(form.Pages()->currentIndex(), TfmManager::pgComposition);
        EXPECT_EQ(form.Tree()->currentItem(), form.Tree()->topLevelItem(TfmManager::pgComposition));
        EXPECT_FALSE(form.MainProjectBox(TfmManager::pgComposition)->isEnabled());

        form.ViewName()->setText("Ideas");
        form.Button("bbViewApply")->click();
        EXPECT_TRUE(form.OkButton()->isEnabled());
        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(TfmManager::pgTools));
        EXPECT_EQ(form.Pages()->currentIndex(), TfmManager::pgTools);
        form.OkButton()->click();
    });
    EXPECT_EQ(LongIds(FPlan->ViewSet()), (std::vector<std::string>{"Tasks", "Ideas"}));
    // One note-view row per view: Tasks and Ideas give 2.
    EXPECT_EQ(Rows(*FPlan, "memNoteView"), 2);
    EXPECT_TRUE(FPlan->ProjectManager().IsModified());
}

// Without view editing, add, edit and delete are hidden and only moving is left. Down moves Tasks
// below Notes.
TEST_F(ProjectOptionsTest, WithoutViewEditingViewsCanOnlyBeReordered)
{
    AddView(*FPlan, "Notes");
    FPlan->ViewSet().ViewEditing = false;
    Run([](TfmManager& form) {
        for (const char* name : {"bbViewAdd", "bbViewEdit", "bbViewDelete"})
            EXPECT_TRUE(form.Button(name)->isHidden()) << name;
        EXPECT_TRUE(form.Button("bbViewDown")->isEnabled());
        form.Button("bbViewDown")->click();
        EXPECT_EQ(Lines(form.ViewList()), (std::vector<std::string>{"Notes", "Tasks"}));
        form.Button("bbViewApply")->click();
        form.OkButton()->click();
    });
    EXPECT_EQ(LongIds(FPlan->ViewSet()), (std::vector<std::string>{"Notes", "Tasks"}));
}

// A confirmed deletion goes through only when the view has no items, or just one captioned "New
// Item". Otherwise an error is shown. A No answer leaves everything as it was.
TEST_F(ProjectOptionsTest, AViewIsDeletedOnlyWhenItHoldsNothingButANewItem)
{
    const struct {
        const char* Name;
        std::vector<std::string> Items;
        TModalResult Answer;
        bool Deleted;
    } cases[] = {
        {"no items", {}, mrYes, true},
        {"one New Item", {"New Item"}, mrYes, true},
        {"one other item", {"Other"}, mrYes, false},
        {"a New Item and another", {"New Item", "Other"}, mrYes, false},
        {"answered No", {}, mrNo, false},
    };
    // Row 0 is Tasks, so a deletion leaves only Keep; otherwise both stay.
    const std::vector<std::string> kKept{"Keep"}, kBoth{"Tasks", "Keep"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own project, so its tables and views are not shared with the other
        // cases.
        TComDoc* project = NewProject(c.Name);
        for (const std::string& caption : c.Items)
            TOpenProjects::AddItem(*project, caption);
        AddView(*project, "Keep");
        // The Tasks key is taken before the run, because a deleted view can no longer be asked for
        // it.
        const std::string key = TOpenProjects::ViewOf(*project).ViewHdrSK3;
        // Clears earlier calls so that Calls[0] is this case's confirmation.
        FGateway.Calls.clear();
        FGateway.Answer(c.Answer);
        Run(
            [&](TfmManager& form) {
                form.ViewList()->setCurrentRow(0);
                form.Button("bbViewDelete")->click();
                EXPECT_EQ(Lines(form.ViewList()), c.Deleted ? kKept : kBoth);
                if (c.Answer == mrYes) {
                    // Deleting, or trying to, is a change that waits for Apply.
                    EXPECT_FALSE(form.OkButton()->isEnabled());
                    form.Button("bbViewApply")->click();
                }
                // After a No answer nothing changed, so OK may be disabled; Cancel then closes the
                // dialog.
                if (form.OkButton()->isEnabled())
                    form.OkButton()->click();
                else
                    form.CancelButton()->click();
            },
            false, project);
        // Whatever the case, the first gateway call is the yes/no confirmation.
        ASSERT_FALSE(FGateway.Calls.empty());
        EXPECT_EQ(FGateway.Calls[0].Text, "Delete Tasks?");
        EXPECT_EQ(FGateway.Calls[0].Buttons, mbYesNo);
        // For example, "one other item" answered Yes: the deletion is refused and exactly one
        // kDeletionProhibited error appears.
        EXPECT_EQ(Errors(), c.Answer == mrYes && !c.Deleted ? std::vector<std::string>{kDeletionProhibited}
                                                            : std::vector<std::string>{});
        EXPECT_EQ(LongIds(project->ViewSet()), c.Deleted ? kKept : kBoth);
        // A deleted view leaves a deletion record for the project's distributed copies.
        TmtxMemTable& controls = project->Tables().ClientByName("memControls")->Table();
        bool recorded = false;
        // Scans every memControls row for the deleted view's serial key.
        for (controls.First(); !controls.Eof(); controls.Next())
            recorded = recorded || controls.FieldByName("ControlSK3")->AsString() == key;
        EXPECT_EQ(recorded, c.Deleted);
        // A deleted view's placeholder item leaves no row behind; the kept items keep theirs.
        EXPECT_EQ(Rows(*project, "memNoteHdr"), c.Deleted ? 0 : static_cast<int>(c.Items.size()));
    }
}

// Cancel, Escape and the close box each reject the dialog. Views, tools and the distributed flag
// changed inside it are discarded. A caption edited before the dialog opened survives, because the
// dialog commits open views first.
TEST_F(ProjectOptionsTest, EveryCloseButOkLeavesTheTablesAsCommittedAndKeepsEditsMadeBeforeTheDialog)
{
    const struct {
        const char* Name;
        std::function<void(TfmManager&)> Close;
    } closes[] = {
        {"Cancel", [](TfmManager& form) { form.CancelButton()->click(); }},
        {"Escape", [](TfmManager& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
        {"the window's close box", [](TfmManager& form) { form.close(); }},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.Name);
        TComDoc* project = NewProject(c.Name);
        TSubdoc& first = TOpenProjects::AddItem(*project, "First");
        // Stores one tool in the tables, so the tools have a committed state to return to.
        project->ViewSet().ToolList = {"ToolCount=1", "Title0=Stored", "Prog0=/bin/stored"};
        ASSERT_TRUE(project->ViewSet().SaveToClient());
        // Edited in a window that was then closed: in the model, not yet in the tables.
        first.SetCaption("First, edited");
        FMain.Calls.clear();

        std::vector<std::string> committed;
        Run(
            [&](TfmManager& form) {
                // CleanUpOpenViews already ran before the handler, so the snapshot taken next
                // already holds "First, edited".
                EXPECT_EQ(FMain.Calls, std::vector<std::string>{"CleanUpOpenViews"})
                    << "open views are committed first";
                // A snapshot taken after that commit but before any edit in the dialog.
                committed = TableBytes(*project);
                form.Button("bbViewAdd")->click();
                form.ViewName()->setText("Ideas");
                form.Button("bbViewApply")->click();
                form.SelectPage(TfmManager::pgTools);
                form.Button("bbToolAdd")->click();
                form.ToolProgram()->setText("/bin/other");
                form.Button("bbToolApply")->click();
                // Toggles the distributed box; afterwards IncludeInDistProc must still be false.
                form.DistributedBox()->click();
                ASSERT_TRUE(form.OkButton()->isEnabled());
                c.Close(form);
                // Each way of closing must end as Rejected.
                EXPECT_EQ(form.result(), QDialog::Rejected);
            },
            false, project);
        EXPECT_EQ(TableBytes(*project), committed);
        // BuildViewsMenu is called even when the dialog is rejected.
        EXPECT_EQ(FMain.Calls, (std::vector<std::string>{"CleanUpOpenViews", "BuildViewsMenu"}));
        EXPECT_EQ(LongIds(project->ViewSet()), std::vector<std::string>{"Tasks"});
        ASSERT_EQ(TOpenProjects::ViewOf(*project).Items.Count(), 1);
        EXPECT_EQ(TOpenProjects::ViewOf(*project).Items.Item(0)->TreeText, "First, edited");
        EXPECT_FALSE(project->ViewSet().IncludeInDistProc);
        // A tool was added in the dialog. After rejection, FTools holds only the stored "Stored"
        // tool.
        ASSERT_EQ(FTools.Count(), 1) << "the tools are the project's again";
        EXPECT_EQ(FTools.GetTool(0)->Title, "Stored");
    }
}

// Checking another open project on the affiliations page and applying adds its views to the closed
// list on the opening page. It also rebuilds the opened list.
TEST_F(ProjectOptionsTest, AffiliationsOfferTheirViewsAndReorderTheOpeningList)
{
    TView* tasks = &TOpenProjects::ViewOf(*FPlan);
    TView* notes = AddView(*FPlan, "Notes");
    TComDoc* other = NewProject("Other");
    const std::string otherFile = other->ProjectManager().GetFileName();
    // The stored order puts Notes first, and the opened list shows it as "Plan.Notes",
    // "Plan.Tasks", each entry named project then view.
    FPlan->ViewSet().ViewOpeningOrder = {notes->ViewHdrSK3, tasks->ViewHdrSK3};
    const std::string tasksKey = tasks->ViewHdrSK3;
    Run([&](TfmManager& form) {
        form.SelectPage(TfmManager::pgOpening);
        EXPECT_EQ(Lines(form.OpenedList()), (std::vector<std::string>{"Plan.Notes", "Plan.Tasks"}));
        EXPECT_TRUE(Lines(form.ClosedList()).empty());

        form.SelectPage(TfmManager::pgAffiliations);
        ASSERT_EQ(Lines(form.Affiliations()), std::vector<std::string>{otherFile});
        form.Affiliations()->item(0)->setCheckState(Qt::Checked);
        EXPECT_FALSE(form.OkButton()->isEnabled());
        form.Button("bbAffiliationsApply")->click();

        form.SelectPage(TfmManager::pgOpening);
        // After the affiliations are applied, the opened list follows the view set's order (Tasks,
        // Notes) instead of the stored order.
        EXPECT_EQ(Lines(form.OpenedList()), (std::vector<std::string>{"Plan.Tasks", "Plan.Notes"}))
            << "the opening order follows the offered views";
        EXPECT_EQ(Lines(form.ClosedList()), std::vector<std::string>{"Other.Tasks"});

        // ">" moves the selected view to the closed views.
        form.OpenedList()->item(1)->setSelected(true);
        // The moved view goes to the top of the closed list, ahead of Other.Tasks.
        form.Button("bbToClosed")->click();
        EXPECT_EQ(Lines(form.OpenedList()), std::vector<std::string>{"Plan.Tasks"});
        EXPECT_EQ(Lines(form.ClosedList()), (std::vector<std::string>{"Plan.Notes", "Other.Tasks"}));
        EXPECT_FALSE(form.OkButton()->isEnabled());
        form.Button("bbOpeningApply")->click();
        form.OkButton()->click();
    });
    EXPECT_EQ(FPlan->ViewSet().AffiliatedProjects, std::vector<std::string>{otherFile});
    // Only Tasks stays in the opening order, recorded by its serial key.
    EXPECT_EQ(FPlan->ViewSet().ViewOpeningOrder, std::vector<std::string>{tasksKey});
}

// Starts from one stored tool. Add is disabled while a new tool is pending. The stored list after
// OK numbers the keys from 0 and writes WorkingDir and Parameters only for the tool that has them.
TEST_F(ProjectOptionsTest, ToolsAreAddedReorderedAndDeletedOnTheToolsPage)
{
    FPlan->ViewSet().ToolList = {"ToolCount=1", "Title0=Count", "Prog0=wc $P.txt"};
    // Answers Yes to the deletion confirmation.
    FGateway.Answer(mrYes);
    Run(
        [this](TfmManager& form) {
            EXPECT_EQ(form.Pages()->currentIndex(), TfmManager::pgTools);
            EXPECT_EQ(Lines(form.ToolList()), std::vector<std::string>{"Count"});
            EXPECT_FALSE(form.ToolTitle()->isEnabled());
            form.Button("bbToolAdd")->click();
            EXPECT_EQ(form.ToolTitle()->text().toStdString(), UTools::kNewTool);
            EXPECT_TRUE(form.ToolTitle()->isEnabled());
            EXPECT_FALSE(form.Button("bbToolAdd")->isEnabled());
            form.ToolTitle()->setText("Sort");
            form.ToolProgram()->setText("sort");
            form.ToolWorkingDir()->setText("/tmp");
            form.ToolParameters()->setText("-r $Q.PRM");
            form.Button("bbToolApply")->click();
            EXPECT_EQ(Lines(form.ToolList()), (std::vector<std::string>{"Count", "Sort"}));

            // Sort is still selected after Apply, so Up moves it above Count.
            form.Button("bbToolUp")->click();
            EXPECT_EQ(Lines(form.ToolList()), (std::vector<std::string>{"Sort", "Count"}));
            EXPECT_FALSE(form.OkButton()->isEnabled()) << "a new order waits for Apply";
            form.Button("bbToolApply")->click();

            // Row 1 is now Count.
            form.ToolList()->setCurrentRow(1);
            form.Button("bbToolDelete")->click();
            EXPECT_EQ(FGateway.Calls.back().Text, "Delete Tool Count?");
            EXPECT_EQ(Lines(form.ToolList()), std::vector<std::string>{"Sort"});
            form.OkButton()->click();
        },
        true);
    // Count is gone, so Sort is renumbered as tool 0, with its WorkingDir and Parameters entries.
    EXPECT_EQ(FPlan->ViewSet().ToolList, (TStringLines{"ToolCount=1", "Title0=Sort", "Prog0=sort",
                                                       "WorkingDir0=/tmp", "Parameters0=-r $Q.PRM"}));
    ASSERT_EQ(FTools.Count(), 1);
    EXPECT_EQ(FTools.GetTool(0)->Title, "Sort");
}

// The queued answers are used in order: the text file for the first pick, OK for its error, the
// program for the second pick, and "/srv/work" for the folder pick. That makes four calls.
TEST_F(ProjectOptionsTest, TheProgramPickerTakesOnlyProgramsAndQuotesANameWithBlanks)
{
    TTempDir dir;
    const std::string text = dir.File("notes.txt");
    const std::string program = dir.File("my tool");
    WriteFileBytes(text, "x");
    WriteFileBytes(program, "#!/bin/sh\n");
    // owner_all gives the script execute permission. notes.txt keeps the permissions it was
    // written with.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    FGateway.AnswerFiles({text}).Answer(mrOk).AnswerFiles({program}).AnswerText("/srv/work");
    Run(
        [&](TfmManager& form) {
            form.Button("bbToolAdd")->click();
            form.Button("bbProgram")->click();
            EXPECT_EQ(form.ToolProgram()->text().toStdString(), "");
            EXPECT_EQ(Errors(), std::vector<std::string>{kNotAProgram + text + kNotAProgramEnd});
            form.Button("bbProgram")->click();
            // The path contains a blank ("my tool"), so the whole name is put in double quotes.
            EXPECT_EQ(form.ToolProgram()->text().toStdString(), "\"" + program + "\"");
            form.Button("bbWorkingDir")->click();
            EXPECT_EQ(form.ToolWorkingDir()->text().toStdString(), "/srv/work");
            form.CancelButton()->click();
        },
        true);
    ASSERT_EQ(FGateway.Calls.size(), 4u);
    // Call 0 is the first file pick, with a filter for all files. Call 3 is the folder pick, which
    // lets a new folder be created.
    EXPECT_EQ(FGateway.Calls[0].FileRequest.Filter, "All Files|*");
    EXPECT_EQ(FGateway.Calls[3].Kind, "Folder");
    EXPECT_TRUE(FGateway.Calls[3].FolderRequest.AllowCreate);
}

// With a private build, the internal id field is shown. An id that would climb out of a folder,
// like "../up", makes OK show an error and leaves the dialog open. A plain id is then accepted.
TEST_F(ProjectOptionsTest, AnInternalIdThatCannotNameAFileIsRefused)
{
    TVersionInformation version;
    version.IsPrivateBuild = true;
    FOpen.Docs().VersionInformation = &version;
    bool stayedOpen = false;
    Run([&](TfmManager& form) {
        ASSERT_FALSE(form.InternalIdEdit()->isHidden());
        QTest::keyClicks(form.InternalIdEdit(), "../up");
        ASSERT_TRUE(form.OkButton()->isEnabled());
        form.OkButton()->click();
        // Checked here because the second OK changes the result. Still Rejected means the first OK
        // did not accept the dialog.
        stayedOpen = form.result() == QDialog::Rejected && Errors().size() == 1;
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{kBadInternalId + std::string("../up") + kBadInternalIdEnd});
        // Selects the bad text so the new typing replaces it.
        form.InternalIdEdit()->selectAll();
        QTest::keyClicks(form.InternalIdEdit(), "team-7");
        form.OkButton()->click();
    });
    // Clears the pointer before the local version information goes out of scope.
    FOpen.Docs().VersionInformation = nullptr;
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(FPlan->ViewSet().InternalId, "team-7");
}

// The screenshots go under the build folder, named for the scale they were taken at.
std::string ShotPath(const std::string& name)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return folder + "/" + name + (scale.isEmpty() || scale == "1" ? "" : "@" + scale.toStdString() + "x") +
           ".png";
}

// Fills every page with content, then saves one picture per page. names is indexed by the page
// number, so the four pages must run from pgComposition to pgTools in that order.
TEST_F(ProjectOptionsTest, ScreenshotsOfTheFourPagesShowNothingCutOff)
{
    TVersionInformation version;
    version.IsPrivateBuild = true;
    FOpen.Docs().VersionInformation = &version;
    AddView(*FPlan, "Meeting Notes");
    TComDoc* other = NewProject("Other");
    FPlan->ViewSet().AffiliatedProjects = {other->ProjectManager().GetFileName()};
    FPlan->ViewSet().ViewOpeningOrder = {TOpenProjects::ViewOf(*FPlan).ViewHdrSK3};
    FPlan->ViewSet().InternalId = "team-7";
    FPlan->ViewSet().ToolList = {
        "ToolCount=2",    "Title0=Word Count", "Prog0=wc $P.txt",           "WorkingDir0=C:\\TEMP",
        "Parameters0=-w", "Title1=Sort Lines", "Prog1=/usr/bin/sort $P.txt"};
    Run([](TfmManager& form) {
        // The dialog is shown explicitly before pictures are taken of it.
        form.show();
        const char* names[] = {"composition", "affiliations", "opening", "tools"};
        for (int page = TfmManager::pgComposition; page <= TfmManager::pgTools; ++page) {
            SCOPED_TRACE(names[page]);
            form.SelectPage(page);
            // Lets layout and painting finish before the picture is taken.
            QApplication::processEvents();
            EXPECT_TRUE(SavePicture(form, ShotPath(std::string("project-options-") + names[page])));
        }
        form.CancelButton()->click();
    });
    // Clears the pointer to the local version information.
    FOpen.Docs().VersionInformation = nullptr;
}

// Uses the real Qt gateway. The first run of a tool shows a confirmation. Answering No makes
// Execute return false. The message names the program, and a path in the private temp folder
// ending "/$P.txt".
TEST_F(ProjectOptionsTest, ScreenshotOfTheConfirmationBeforeAToolFirstRuns)
{
    TTempDir dir;
    TPrivateTempFolder temp(dir.Path());
    // Installs the private temp folder, whose path the message is expected to show.
    TSeamGuard<TTempFolder> tempGuard(&temp, InstallTempFolder);
    TQtGateway gateway(nullptr);
    TSeamGuard<TGateway> gatewayGuard(&gateway, InstallGateway);
    std::string shown;
    TDialogHandlerGuard guard(TQtGateway::kMessageBoxName, [&](QDialog& box) {
        box.show();
        QApplication::processEvents();
        // Reads the message text from the box's standard label before No closes it.
        shown = box.findChild<QLabel*>("qt_msgbox_label")->text().toStdString();
        EXPECT_TRUE(SavePicture(box, ShotPath("tool-confirmation")));
        box.findChild<QPushButton*>("mbNo")->click();
    });
    FTools.Name = "Plan";
    TTool* tool = FTools.AddTool("Word Count");
    tool->Prog = "/usr/bin/wc $P.txt";
    tool->Parameters = "-w --files0-from=$Q.PRM";
    // False because the confirmation was answered No.
    EXPECT_FALSE(tool->Execute({"note"}, {}));
    EXPECT_NE(shown.find("/usr/bin/wc"), std::string::npos) << shown;
    EXPECT_NE(shown.find(temp.Path() + "/$P.txt"), std::string::npos) << shown;
}

} // namespace
