// The main window's project commands over real project files, triggered as a person does through
// their actions: new projects and templates, save and its project key, close, the clipboard
// organizer, the manual, Process Updates and the video clips.

#include "main/FMain.h"

#include "main/ActionNames.h"
#include "widgets/DialogRunner.h"
#include "dialogs/FApplications.h"
#include "dialogs/FLauncher.h"
#include "viewwindow/FMDIChild.h"
#include "BackgroundWork.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "FileSystem.h"
#include "noteeditor/NoteEditor.h"
#include "ProgramFile.h"
#include "widgets/QtGateway.h"
#include "QZip.h"
#include "widgets/QtGateway.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UVersion.h"
#include "WPRichText.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QFileDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

namespace
{

namespace fs = std::filesystem;
using namespace ActionNames;

// Passes every call on, but holds the creation of each new archive until the test lets it go: a
// store's work waits there, on its own thread, while the test looks at the window.
class TGatedFileSystem : public TFileSystemWrapper
{
public:
    // Wraps the real file system, so every call this class does not override reaches the disk
    // unchanged.
    TGatedFileSystem() : TFileSystemWrapper(RealFileSystem()) {}

    // Only a path strictly longer than QZip::kNewArchiveSuffix and ending with it is held; every
    // other path, and a path equal to the bare suffix, goes straight to the real file system. The
    // count rises before the wait, so Archives() already reports a store that is still waiting at
    // the gate.
    std::unique_ptr<TFileSink> Create(const std::string& path) override
    {
        const std::string suffix = QZip::kNewArchiveSuffix;
        if (path.size() > suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            // The count and the flag are shared with the test thread, so both are read and written
            // only under FMutex.
            std::unique_lock<std::mutex> lock(FMutex);
            ++FArchives;
            // Blocks the store's thread until Open() sets FOpen. Nothing resets the flag, so every
            // archive created after Open() passes without waiting; a test that never calls Open()
            // leaves the store waiting forever.
            FChanged.wait(lock, [this] { return FOpen; });
        }
        return TFileSystemWrapper::Create(path);
    }
    // Releases every Create that is waiting now and every later one.
    void Open()
    {
        {
            // The flag is set under the mutex so that a Create checking its predicate cannot miss
            // it; the notify itself needs no lock.
            std::lock_guard<std::mutex> lock(FMutex);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    // The count is written on the store's thread, so it is read under the same mutex.
    int Archives()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FArchives;
    }

private:
    // Guards FOpen and FArchives.
    std::mutex FMutex;
    // Waited on in Create and notified by Open.
    std::condition_variable FChanged;
    // False until Open(); never set back.
    bool FOpen = false;
    // How many new archives have reached the gate, whether or not they have gone on.
    int FArchives = 0;
};

// Each test gets a main window that works on real project files, a scripted gateway (FGateway)
// that records messages and answers dialogs, and the helpers below for writing projects and
// reading them back.
class MainFileCommandsTest : public TMainWindowFixture
{
protected:
    // Registers the settings before OpenMainWindow. The download folder lies under the test's own
    // directory, where the Process Updates tests put their copies. The single default view is
    // named "View 1", which is the name a new project's view is expected to have.
    MainFileCommandsTest()
    {
        FSettings.Register("FileSpecs", "LastProjectClosed", "", TSystemParameter::kStored);
        FSettings.Register("Application", "AddPersonalOrganizer", "YES", TSystemParameter::kStored);
        FSettings.Register("DistributedProcessing", "DP_Mode", "LAN", TSystemParameter::kStored);
        FSettings.Register("DistributedProcessing", "DP_DownloadDirectory", Downloads(),
                           TSystemParameter::kStored);
        FRecord.DefaultViewCount = 1;
        FRecord.DefaultViews[0].ShortId = "View 1";
        FRecord.DefaultViews[0].LongId = "View 1";
        // Process Updates belongs to the private build.
        FVersion.IsPrivateBuild = true;
        // FVersion is passed by address, so it must outlive the window; the destructor closes the
        // window in its body, before any member is destroyed.
        OpenMainWindow({.ProjectFiles = true, .Version = &FVersion});
        // The program's path is moved into the test directory, so the manual is looked for at
        // ManualPath(); the old path is kept and restored on teardown.
        FPreviousProgram = OverrideProgramFilePath(FDir.File("Tallowin"));
    }
    ~MainFileCommandsTest() override
    {
        // The window is closed first and only then is the program path restored, so the window
        // never sees the restored path.
        CloseMainWindow();
        OverrideProgramFilePath(FPreviousProgram);
    }

    std::string Applications() const { return FLocations.Template(); }
    std::string Downloads() const { return FDir.File("Downloads"); }
    // Joins with "/", so Projects("Plan.QPK") gives "<projects folder>/Plan.QPK".
    std::string Projects(const std::string& name) const { return FLocations.Projects() + "/" + name; }
    std::string OrganizerPath() const { return FLocations.ClipArea() + "/Organizer.QPK"; }
    // The manual's file name is the program path with ".DLL" added, in the same directory.
    std::string ManualPath() const { return FDir.File("Tallowin.DLL"); }
    // Counts the MDI sub-windows of the client area; a project's window is one of them.
    int Windows() const { return static_cast<int>(FMain->ClientArea()->subWindowList().size()); }

    // Triggers the command as its menu item or button does; it must be enabled.
    void Trigger(const char* name)
    {
        // The ASSERTs here end only this helper, not the test that called it; the test goes on
        // after a failed Trigger, with its own checks failing in turn.
        QAction* action = FMain->Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name << " is disabled";
        action->trigger();
        // Lets the events queued by the command run before the test looks at the result.
        QApplication::processEvents();
    }

    // An item's caption and the plain text of its note.
    struct TItemText {
        std::string Caption;
        std::string Note;
    };
    // The operations manual beside the program: a project file of another extension.
    void WriteManual(const std::string& viewName, const std::vector<TItemText>& items)
    {
        // The file is stored through the program under a .QPK name and then moved to the manual's
        // name beside the program.
        WriteProject(FDir.File("Manual.QPK"), viewName, items);
        fs::rename(FDir.File("Manual.QPK"), ManualPath());
    }
    // A project file written through the program: one view with the items and their notes.
    void WriteProject(const std::string& path, const std::string& viewName,
                      const std::vector<TItemText>& items, const std::string& internalId = "")
    {
        // The Projects and Applications folders may not exist yet, so the parents are made first.
        fs::create_directories(fs::path(path).parent_path());
        TComDoc* doc = FDocs->NewDocument();
        ASSERT_TRUE(doc->ProjectManager().NewProject());
        // A non-empty internal id also includes the project in distributed processing; the Process
        // Updates tests pass "Plan" and "../Plan".
        doc->ViewSet().InternalId = internalId;
        doc->ViewSet().IncludeInDistProc = !internalId.empty();
        TView* view = doc->ViewSet().AddView();
        view->ShortId = view->LongId = viewName;
        for (const TItemText& text : items) {
            // Each item is added at the top level (no parent), in the order given.
            TSubdoc* item = view->Items.AddItemUnder(nullptr, text.Caption);
            TWPRichText note;
            note.LoadFromPlainText(QString::fromStdString(text.Note));
            item->SaveWpBuffer(note);
        }
        // The tree is renumbered after all items are added and before the store.
        view->RenumberTree();
        doc->ProjectManager().SetFileName(path);
        ASSERT_TRUE(doc->ProjectManager().StoreToCurrentPath());
        // The document is closed after the store, so a test starts with only the documents it
        // opens itself.
        FDocs->CloseDocument(doc);
        // Clears the gateway's record, so the messages and file dialogs a test counts are only
        // those that come after the project was written.
        FGateway.Calls.clear();
    }

    static std::vector<std::string> ViewNames(TComDoc& doc)
    {
        std::vector<std::string> names;
        // Gives the long id of each view, in the view set's order.
        for (const auto& view : doc.ViewSet().Views)
            names.push_back(view->LongId);
        return names;
    }
    // "caption: note" of every item, view by view.
    static std::vector<std::string> ItemTexts(TComDoc& doc)
    {
        std::vector<TSubdoc*> items;
        doc.ViewSet().CollectItems(items);
        std::vector<std::string> texts;
        for (TSubdoc* item : items) {
            // Each note is checked out while its text is read.
            TNoteCheckOut note(*item);
            texts.push_back(item->TreeText + ": " + note.Text().PlainText().toStdString());
        }
        return texts;
    }
    TfmMDIChild* ActiveWindow() const
    {
        // Null when no sub-window is current or when the current one holds something other than a
        // project window.
        QMdiSubWindow* window = FMain->ClientArea()->currentSubWindow();
        return window ? dynamic_cast<TfmMDIChild*>(window->widget()) : nullptr;
    }
    // Types the text at the end of the active window's note.
    void TypeNote(const std::string& text)
    {
        // Fails only this helper when no project window is active; the caller goes on.
        TfmMDIChild* window = ActiveWindow();
        ASSERT_NE(window, nullptr);
        window->reNotes().setFocus();
        // The cursor goes to the end, so typed text is appended: "Draft" with " one" typed becomes
        // "Draft one".
        window->reNotes().moveCursor(QTextCursor::End);
        QTest::keyClicks(&window->reNotes(), QString::fromStdString(text));
        QApplication::processEvents();
        // Refreshes the menu items after the typing, ahead of the test's next Trigger, which
        // asserts that its action is enabled.
        FMain->UpdateMenuItems();
    }
    // Counts the save and open file dialogs recorded since the gateway was last cleared; each true
    // comparison adds 1.
    int FileDialogs() const
    {
        int count = 0;
        for (const auto& call : FGateway.Calls)
            count += call.Kind == "SaveFile" || call.Kind == "OpenFile";
        return count;
    }
    std::string Log() const
    {
        // One line for each log item, as "Procedure: Message"; tests print it when a check fails.
        std::string text;
        for (int i = 0; i < FLog.Count(); ++i)
            text += FLog.Items(i)->Procedure + ": " + FLog.Items(i)->Message + "\n";
        return text;
    }

    // Scripts the dialogs for the whole test.
    TScriptedDialogsGuard FDialogs;
    // Marked as a private build in the constructor, so the Process Updates command is present.
    TVersionInformation FVersion;
    // The program path in force before the constructor changed it.
    std::string FPreviousProgram;
};

// --- New Application ----------------------------------------------------------------------------

TEST_F(MainFileCommandsTest, NewApplicationRefusesATemplateNotChosenOrMissing)
{
    // Closes the chooser without choosing anything.
    const auto closeChooser = [](TfmApplications& dialog) { dialog.close(); };
    // Double-clicks the first entry of the chooser's second page; the expected message shows that
    // entry as "Blanks/Quad Landscape.QPK" under the Applications folder.
    const auto chooseQuad = [](TfmApplications& dialog) {
        dialog.Pages()->setCurrentIndex(1);
        dialog.List(1)->setCurrentRow(0);
        dialog.ListDblClick(dialog.List(1));
    };
    // The message ends with the template's full path in angle brackets, as the cases below show.
    const std::string missing = "Missing template project identified as:\r\n\r\n<";
    const struct {
        const char* Name;
        bool SingleProject;
        std::string DefaultProject;
        std::function<void(TfmApplications&)> Chooser;
        std::string Expected;
    } cases[] = {
        {"chooser closed", false, "", closeChooser, "No template project specified."},
        {"chosen template missing", false, "", chooseQuad,
         missing + Applications() + "/Blanks/Quad Landscape.QPK>"},
        {"default project missing", true, "Corporate\\Support Tickets.QPK", nullptr,
         missing + Applications() + "/Corporate/Support Tickets.QPK>"},
        {"default project blank", true, "  ", nullptr, "No template project specified."},
    };
    // Each case starts from a cleared gateway, so Messages() holds only that case's error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FGateway.Calls.clear();
        // With SingleProject the chooser is skipped and the default project is used. The default
        // written with a backslash, "Corporate\\Support Tickets.QPK", is reported as
        // "<Applications>/Corporate/Support Tickets.QPK", and a default of only spaces counts as
        // none.
        FDocs->StartupRecord.SingleProject = c.SingleProject;
        FDocs->StartupRecord.DefaultProject = c.DefaultProject;
        int shown = 0;
        TDialogHandlerGuard chooser(TfmApplications::kObjectName, [&](QDialog& dialog) {
            ++shown;
            if (c.Chooser)
                c.Chooser(static_cast<TfmApplications&>(dialog));
        });
        // The single-project case goes through the New Default Project button; the others through
        // the Application menu item.
        Trigger(c.SingleProject ? sbNewDefaultProject : miApplication);
        EXPECT_EQ(shown, c.SingleProject ? 0 : 1) << "the chooser is shown unless one project is the rule";
        EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{c.Expected});
        EXPECT_EQ(FGateway.Calls.back().Type, mtError);
        EXPECT_EQ(FGateway.Calls.back().Buttons, mbOK);
        // No case leaves a document open.
        EXPECT_EQ(FDocs->DocumentCount(), 0);
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }
}

TEST_F(MainFileCommandsTest, NewApplicationStartsAnUntitledProjectFromTheTemplate)
{
    // The template is written where the chooser's second page lists it first.
    const std::string templatePath = Applications() + "/Blanks/Quad Landscape.QPK";
    WriteProject(templatePath, "Sums", {{"Q1", "first quarter"}, {"Q2", "second quarter"}});
    // The template's bytes are kept, to prove after the save that the template itself was not
    // written.
    const std::string templateBytes = ReadFileBytes(templatePath);
    TDialogHandlerGuard chooser(TfmApplications::kObjectName, [](QDialog& dialog) {
        auto& applications = static_cast<TfmApplications&>(dialog);
        applications.Pages()->setCurrentIndex(1);
        applications.List(1)->setCurrentRow(0);
        applications.ListDblClick(applications.List(1));
    });
    // The chooser is shown here too, and its handler picks the template written above.
    Trigger(sbNewDefaultProject);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    TComDoc& project = *FDocs->CurrentDocument;
    EXPECT_FALSE(project.ProjectManager().IsNamed()) << "untitled, so that the first save asks for a name";
    EXPECT_EQ(ViewNames(project), std::vector<std::string>{"Sums"});
    EXPECT_EQ(ItemTexts(project), (std::vector<std::string>{"Q1: first quarter", "Q2: second quarter"}));
    EXPECT_EQ(Windows(), 1);
    EXPECT_TRUE(FGateway.Messages().empty());

    // Its first save asks for a name and leaves the template as it was.
    TypeNote(", revised");
    // Queues the name the save dialog will give.
    FGateway.AnswerFiles({Projects("Quarters.QPK")});
    Trigger(sbSave);
    // One dialog, because the project is still untitled.
    EXPECT_EQ(FileDialogs(), 1);
    EXPECT_TRUE(fs::exists(Projects("Quarters.QPK")));
    EXPECT_EQ(ReadFileBytes(templatePath), templateBytes);
}

TEST_F(MainFileCommandsTest, ATemplateThatCannotBeOpenedLeavesNoProjectBehind)
{
    fs::create_directories(Applications() + "/Custom");
    // A file that is not a project archive, in the Custom folder listed on the chooser's third
    // page.
    ASSERT_TRUE(WriteFileBytes(Applications() + "/Custom/Broken.QPK", "not a project archive"));
    TDialogHandlerGuard chooser(TfmApplications::kObjectName, [](QDialog& dialog) {
        auto& applications = static_cast<TfmApplications&>(dialog);
        applications.Pages()->setCurrentIndex(2);
        applications.List(2)->setCurrentRow(0);
        applications.ListDblClick(applications.List(2));
    });
    Trigger(miApplication);
    // The failed open leaves neither a document nor a window.
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    EXPECT_EQ(Windows(), 0);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{QZip::kUnableToOpen});
}

// --- New, Save, Open, Close ---------------------------------------------------------------------

TEST_F(MainFileCommandsTest, NewProjectOpensTheWindowOfItsFirstView)
{
    // The new project takes its one view from the default views set in the constructor, hence
    // "View 1".
    Trigger(bbNew);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_FALSE(FDocs->CurrentDocument->ProjectManager().IsNamed());
    EXPECT_EQ(ViewNames(*FDocs->CurrentDocument), std::vector<std::string>{"View 1"});
    EXPECT_EQ(Windows(), 1);
    // The Views menu has at least one entry once a project is open.
    ASSERT_NE(FMain->ViewsMenu()->actions().value(0), nullptr) << "the Views menu lists the project";
}

TEST_F(MainFileCommandsTest, SavingANewProjectGivesItAKeyAndTheFileReopensEqual)
{
    Trigger(miProject);
    TComDoc& project = *FDocs->CurrentDocument;
    // The key before the first save, which must differ from the key after it.
    const std::string keyBefore = project.ProjectKey();
    TypeNote("Buy milk");
    ASSERT_TRUE(project.ProjectManager().IsModified());
    // The save dialog will answer with this path.
    FGateway.AnswerFiles({Projects("Errands.QPK")});
    Trigger(sbSave);
    ASSERT_EQ(FileDialogs(), 1) << "a new project is saved under a name the user gives";
    ASSERT_TRUE(fs::exists(Projects("Errands.QPK")));
    const std::string key = project.ProjectKey();
    EXPECT_FALSE(key.empty());
    EXPECT_NE(key, keyBefore) << "a new project gets its own project key before it is stored";
    EXPECT_FALSE(project.ProjectManager().IsModified());
    EXPECT_FALSE(project.ViewSet().GetView(0)->Modified);

    // The file holds what the window showed.
    TComDoc* copy = FDocs->NewDocument();
    // A second document reads the stored file; it is a copy separate from the open project.
    ASSERT_TRUE(copy->ProjectManager().OpenProjectFile(Projects("Errands.QPK")));
    ASSERT_TRUE(copy->ViewSet().LoadFromClient());
    EXPECT_EQ(copy->ProjectKey(), key);
    EXPECT_EQ(ViewNames(*copy), ViewNames(project));
    EXPECT_EQ(ItemTexts(*copy), ItemTexts(project));
    // "New Item" is the caption a new project's first item has.
    EXPECT_EQ(ItemTexts(*copy).front(), "New Item: Buy milk");
    // The copy's work files are deleted before it is closed.
    copy->ProjectManager().DeleteWorkFiles();
    FDocs->CloseDocument(copy);
    // Makes the original project's view set current again, so the next TypeNote and Trigger act on
    // it.
    FDocs->SelectViewSet(&project.ViewSet());

    // Saved again, the project keeps its key and its name.
    TypeNote(" and bread");
    // FileDialogs() was not cleared, so a count still of 1 means this save asked no name.
    Trigger(miSaveProject);
    EXPECT_EQ(FileDialogs(), 1) << "no second question for the name";
    EXPECT_EQ(project.ProjectKey(), key);
}

TEST_F(MainFileCommandsTest, SaveWaitsBehindAModalProgressThatHoldsTypingAndRefusesASecondSave)
{
    WriteProject(Projects("Plan.QPK"), "View 1", {{"First", "Draft"}});
    // Every new archive waits in the gate until the test opens it; the open below creates no new
    // archive, so it passes.
    TGatedFileSystem gated;
    TSeamGuard<TFileSystem> filesGuard(&gated, InstallFileSystem);
    FGateway.AnswerFiles({Projects("Plan.QPK")});
    // The open uses the scripted gateway; the real Qt gateway is installed only after it.
    Trigger(bbOpen);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    TComDoc& project = *FDocs->CurrentDocument;
    TypeNote(" one");
    ASSERT_TRUE(project.ProjectManager().IsModified());
    TfmMDIChild* window = ActiveWindow();
    ASSERT_NE(window, nullptr);

    // From here on the real gateway shows the progress panel, the gauge, the status line and the
    // wait cursor.
    TQtGateway qt(FMain.get());
    TSeamGuard<TGateway> qtGuard(&qt, InstallGateway);
    auto* panel = FMain->findChild<QWidget*>(TQtGateway::kGaugePanelName);
    auto* gauge = FMain->findChild<QProgressBar*>(TQtGateway::kGaugeName);
    ASSERT_TRUE(panel && gauge);
    // Records the highest value the gauge reaches during the store.
    int highest = 0;
    QObject::connect(gauge, &QProgressBar::valueChanged,
                     [&](int value) { highest = std::max(highest, value); });
    // What the window looked like while the store waited at the gate.
    struct {
        bool Ran = false;
        bool PanelShown = false;
        bool Hourglass = false;
        QString Status;
        QString Note;
    } during;
    // While the store's work waits at the gate: a key typed into the note and Save asked for again,
    // then a look at the window, and only then the work may go on.
    QTimer::singleShot(0, FMain.get(), [&] {
        QCoreApplication::postEvent(&window->reNotes(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        // This second Save must not start a store of its own; Archives() stays 1.
        FMain->Action(sbSave)->trigger();
        // The look runs one event turn later, after the key and the second Save have been posted
        // or triggered.
        QTimer::singleShot(0, FMain.get(), [&] {
            during.Ran = true;
            during.PanelShown = panel->isVisible();
            during.Hourglass =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            during.Status = FMain->statusBar()->currentMessage();
            during.Note = window->Editor().PlainText();
            // Opening the gate here lets the store's thread go on; without it the first Save would
            // never return.
            gated.Open();
        });
    });
    // Returns only once the store has ended, with the window's events running meanwhile.
    FMain->Action(sbSave)->trigger();

    ASSERT_TRUE(during.Ran) << "the window's event loop went on during the store";
    EXPECT_TRUE(during.PanelShown);
    EXPECT_TRUE(during.Hourglass);
    EXPECT_EQ(during.Status, QZip::kStoringProject);
    EXPECT_EQ(during.Note, "Draft one") << "the key waits for the store";
    EXPECT_EQ(gated.Archives(), 1) << "the second save did not start";
    EXPECT_FALSE(project.ProjectManager().IsModified());
    // The gauge reached 100 during the store and was set back to 0 after it.
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(FMain->statusBar()->currentMessage(), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The posted key is still queued, so the note has not changed yet.
    EXPECT_EQ(window->Editor().PlainText(), "Draft one");

    // Then the held key reaches the note; the file holds what was there when Save was chosen.
    QApplication::processEvents();
    // The held key arrives only with the next event turn.
    EXPECT_EQ(window->Editor().PlainText(), "Draft onex");
    TComDoc* copy = FDocs->NewDocument();
    ASSERT_TRUE(copy->ProjectManager().OpenProjectFile(Projects("Plan.QPK")));
    ASSERT_TRUE(copy->ViewSet().LoadFromClient());
    // The file holds the note as it was when Save was chosen, without the later "x".
    EXPECT_EQ(ItemTexts(*copy), std::vector<std::string>{"First: Draft one"});
    copy->ProjectManager().DeleteWorkFiles();
    FDocs->CloseDocument(copy);
    FDocs->SelectViewSet(&project.ViewSet());
}

// A project too large to write its model between two events: Save writes it in steps between
// which the window's events run. What the person types and a close of the program meanwhile wait
// until the save has ended and are not lost: the file holds what was there when Save was chosen,
// the typing reaches the note after it, and the close then asks to save that too.
TEST_F(MainFileCommandsTest, ALargeSaveWritesItsModelInStepsThatHoldTypingAndClosing)
{
    // More items than one step of the model's save takes.
    std::vector<TItemText> items{{"First", "Draft"}};
    // With the first item this gives kPartItems + 100 items, more than one step of the model's
    // save.
    for (size_t i = 1; i < TViewSetSave::kPartItems + 100; ++i)
        items.push_back({"Item " + std::to_string(i), ""});
    WriteProject(Projects("Large.QPK"), "View 1", items);
    FGateway.AnswerFiles({Projects("Large.QPK")});
    Trigger(bbOpen);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    TComDoc& project = *FDocs->CurrentDocument;
    TypeNote(" one");
    ASSERT_TRUE(project.ProjectManager().IsModified());
    TfmMDIChild* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    // The window is shown so that the posted close has a visible window to close and isVisible()
    // tells whether it did.
    FMain->show();

    // The Qt gateway, telling when it runs steps.
    class TStepsGateway : public TQtGateway
    {
    public:
        using TQtGateway::TQtGateway;
        // Sets InSteps only for the time the base class runs the steps; the timer below acts only
        // while it is set.
        void RunSteps(const std::function<bool()>& step) override
        {
            ++Runs;
            InSteps = true;
            TQtGateway::RunSteps(step);
            InSteps = false;
        }
        int Runs = 0;
        bool InSteps = false;
    } qt(FMain.get());
    TSeamGuard<TGateway> qtGuard(&qt, InstallGateway);
    std::vector<QString> questions;
    // Records each question's text and clicks Yes, or the first button when there is no Yes.
    TDialogHandlerGuard answer(TQtGateway::kMessageBoxName, [&](QDialog& box) {
        questions.push_back(box.findChild<QLabel*>("qt_msgbox_label")->text());
        auto* yes = box.findChild<QPushButton*>("mbYes");
        (yes ? yes : box.findChild<QPushButton*>())->click();
    });
    struct {
        bool Ran = false;
        bool Held = false;
        QString Note;
    } during;
    // A timer looks at the window while the model's save runs in steps, then types a key and
    // closes the program.
    QTimer look;
    // Fires on every event turn, but acts only once, and only while the model's save is running
    // its steps.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (during.Ran || !qt.InSteps)
            return;
        during.Ran = true;
        during.Held = TBackgroundWork::AnyRunning();
        during.Note = window->Editor().PlainText();
        // The key is posted before the close, so when the close later saves, the note already
        // holds the "x".
        QCoreApplication::postEvent(&window->reNotes(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        // As the window system asks: to the main window's window.
        QCoreApplication::postEvent(FMain->windowHandle(), new QCloseEvent);
    });
    // An interval of 0 fires whenever the event loop is idle.
    look.start(0);
    // Returns only after every step of the save has run.
    FMain->Action(miSaveProject)->trigger();

    look.stop();
    ASSERT_TRUE(during.Ran) << "the window's events ran between the steps of the model's save";
    EXPECT_TRUE(during.Held) << "the tables count as held between the steps";
    EXPECT_EQ(during.Note, "Draft one");
    EXPECT_FALSE(project.ProjectManager().IsModified());
    EXPECT_TRUE(FMain->isVisible()) << "the close waits for the save";
    EXPECT_EQ(window->Editor().PlainText(), "Draft one") << "the key waits for the save";
    // The close has not asked anything yet, because it waits for the save.
    EXPECT_TRUE(questions.empty());
    {
        TComDoc* copy = FDocs->NewDocument();
        ASSERT_TRUE(copy->ProjectManager().OpenProjectFile(Projects("Large.QPK")));
        ASSERT_TRUE(copy->ViewSet().LoadFromClient());
        EXPECT_EQ(ItemTexts(*copy).front(), "First: Draft one");
        EXPECT_EQ(ItemTexts(*copy).size(), items.size());
        copy->ProjectManager().DeleteWorkFiles();
        FDocs->CloseDocument(copy);
        FDocs->SelectViewSet(&project.ViewSet());
    }

    // Then the held key reaches the note and the held close the program, which asks to save the
    // change and saves it.
    QApplication::processEvents();
    EXPECT_EQ(questions, std::vector<QString>{"Save changes to Large?"});
    EXPECT_FALSE(FMain->isVisible());
    // Closing the program closed its project as well.
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    TComDoc* copy = FDocs->NewDocument();
    ASSERT_TRUE(copy->ProjectManager().OpenProjectFile(Projects("Large.QPK")));
    ASSERT_TRUE(copy->ViewSet().LoadFromClient());
    EXPECT_EQ(ItemTexts(*copy).front(), "First: Draft onex");
    EXPECT_EQ(questions.size(), 1u) << Log();
    copy->ProjectManager().DeleteWorkFiles();
    FDocs->CloseDocument(copy);
}

TEST_F(MainFileCommandsTest, SaveAsOfANewProjectCancelledStoresNothing)
{
    Trigger(bbNew);
    FGateway.AnswerCancel();
    Trigger(miSaveProjectAs);
    EXPECT_EQ(FileDialogs(), 1);
    EXPECT_TRUE(fs::is_empty(FLocations.Projects()));
    EXPECT_FALSE(FDocs->CurrentDocument->ProjectManager().IsNamed());
}

TEST_F(MainFileCommandsTest, OpenProjectOpensTheChosenFileWithItsWindow)
{
    WriteProject(Projects("Plan.QPK"), "Tasks", {{"Call", "the bank"}});
    // Both open commands are checked in turn; Close All between them means the second starts with
    // no document.
    for (const char* command : {bbOpen, miOpenProject}) {
        SCOPED_TRACE(command);
        FGateway.AnswerFiles({Projects("Plan.QPK")});
        Trigger(command);
        ASSERT_EQ(FDocs->DocumentCount(), 1);
        EXPECT_EQ(FDocs->CurrentDocument->ProjectManager().GetFileName(), Projects("Plan.QPK"));
        EXPECT_EQ(ItemTexts(*FDocs->CurrentDocument), std::vector<std::string>{"Call: the bank"});
        EXPECT_EQ(Windows(), 1);
        // "Panel1" is looked up by name; the test expects it hidden once the open has ended.
        EXPECT_FALSE(FMain->findChild<QWidget*>("Panel1")->isVisible())
            << "the progress panel is hidden again";
        Trigger(miCloseAllProjects);
        ASSERT_EQ(FDocs->DocumentCount(), 0);
    }
}

// With the real boxes and dialogs: the status line tells of an open or a store while it runs and
// is empty once it is over, and while a file dialog waits no empty progress gauge stands beside
// it.
TEST_F(MainFileCommandsTest, TheStatusLineTellsOfTheWorkOnlyWhileItRuns)
{
    WriteProject(Projects("Plan.QPK"), "Tasks", {{"Call", "the bank"}});
    // The real boxes and file dialogs are used, answered through the dialog handler below.
    TQtGateway qt(FMain.get());
    TSeamGuard<TGateway> real(&qt, InstallGateway);
    auto* panel = FMain->findChild<QWidget*>("Panel1");
    ASSERT_NE(panel, nullptr);
    QStatusBar* status = FMain->statusBar();
    const struct {
        const char* Command;
        const char* Dialog;
        std::string File;
        const char* Hint;
    } cases[] = {
        {bbOpen, TQtGateway::kOpenDialogName, Projects("Plan.QPK"), QZip::kOpeningProject},
        {miSaveProjectAs, TQtGateway::kSaveDialogName, Projects("Copy.QPK"), QZip::kStoringProject},
    };
    // The first case opens Plan.QPK; the second saves it as Copy.QPK, so Copy.QPK exists
    // afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        bool asked = false, gaugeBesideTheDialog = true;
        QString statusBesideTheDialog = "unseen";
        // Looks at the panel and the status line while the dialog waits, then picks the case's
        // file and accepts.
        TDialogHandlerGuard answer(c.Dialog, [&](QDialog& dialog) {
            asked = true;
            gaugeBesideTheDialog = !panel->isHidden();
            statusBesideTheDialog = status->currentMessage();
            static_cast<QFileDialog&>(dialog).selectFile(QString::fromStdString(c.File));
            dialog.accept();
        });
        // Records every message the status line shows during the command, including the ones
        // already cleared by the time it returns.
        QSignalSpy messages(status, &QStatusBar::messageChanged);
        Trigger(c.Command);
        ASSERT_TRUE(asked);
        EXPECT_TRUE(fs::exists(c.File));
        EXPECT_FALSE(gaugeBesideTheDialog) << "no progress gauge while the dialog waits";
        EXPECT_EQ(statusBesideTheDialog.toStdString(), "");
        QStringList shown;
        for (const QList<QVariant>& message : messages)
            shown << message.at(0).toString();
        // The hint was shown at some point, while the line is empty at the end.
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.Hint))) << shown.join(" | ").toStdString();
        EXPECT_EQ(status->currentMessage().toStdString(), "")
            << "the status line is cleared when the work ends";
        EXPECT_TRUE(panel->isHidden()) << "the progress panel is hidden again";
    }
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
}

TEST_F(MainFileCommandsTest, CloseCurrentProjectLeavesTheOtherOneCurrent)
{
    WriteProject(Projects("Plan.QPK"), "Tasks", {{"Call", "the bank"}});
    WriteProject(Projects("Diary.QPK"), "Days", {{"Monday", "rain"}});
    // Diary.QPK is opened last and so becomes the current project.
    for (const char* name : {"Plan.QPK", "Diary.QPK"}) {
        FGateway.AnswerFiles({Projects(name)});
        Trigger(bbOpen);
    }
    ASSERT_EQ(FDocs->DocumentCount(), 2);
    ASSERT_EQ(FDocs->CurrentDocument->ProjectManager().GetFileName(), Projects("Diary.QPK"));
    // Closing the current project makes the remaining one, Plan.QPK, current.
    Trigger(sbCloseProject);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FDocs->CurrentDocument->ProjectManager().GetFileName(), Projects("Plan.QPK"));
    EXPECT_EQ(Windows(), 1) << "the closed project's window went with it";
    EXPECT_TRUE(FGateway.Messages().empty()) << "an unchanged project closes without a question";
}

TEST_F(MainFileCommandsTest, CloseAllProjectsAsksForChangesAndKeepsWhatTheUserKeeps)
{
    Trigger(bbNew);
    TypeNote("unsaved");
    // The answer to the save question: Cancel keeps the project open.
    FGateway.Answer(mrCancel);
    Trigger(sbCloseAllProjects);
    EXPECT_EQ(FDocs->DocumentCount(), 1) << "cancelled: the project stays";
    // An unnamed project is called "Untitled" in the question.
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"Save changes to Untitled?"});
    // The document list is not left in an updating state, whether the close was cancelled or went
    // through.
    EXPECT_FALSE(FDocs->IsUpdating());

    // No discards the change, so the close goes through.
    FGateway.Answer(mrNo);
    Trigger(miCloseAllProjects);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    EXPECT_EQ(Windows(), 0);
    EXPECT_FALSE(FDocs->IsUpdating());
}

TEST_F(MainFileCommandsTest, ExitClosesTheProjectsFirstAndStaysWhenTheUserCancels)
{
    // Each command is checked from a shown window with a changed new project.
    for (const char* command : {miExit, ExitBtn}) {
        SCOPED_TRACE(command);
        FMain->show();
        Trigger(bbNew);
        TypeNote("unsaved");
        // Cleared per command, so Messages() below holds just this command's two questions.
        FGateway.Calls.clear();
        FGateway.Answer(mrCancel);
        Trigger(command);
        EXPECT_TRUE(FMain->isVisible()) << "a cancelled save question keeps the program running";
        EXPECT_EQ(FDocs->DocumentCount(), 1);

        FGateway.Answer(mrNo);
        Trigger(command);
        EXPECT_FALSE(FMain->isVisible());
        EXPECT_EQ(FDocs->DocumentCount(), 0);
        EXPECT_EQ(FGateway.Messages(),
                  (std::vector<std::string>{"Save changes to Untitled?", "Save changes to Untitled?"}));
    }
}

// --- the clipboard organizer ---------------------------------------------------------------------

TEST_F(MainFileCommandsTest, TheOrganizerIsMadeThenReusedThenOpenedFromItsFile)
{
    // The organizer file does not exist before the first use.
    ASSERT_FALSE(fs::exists(OrganizerPath()));
    Trigger(miClipboardOrganizer);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    TComDoc* organizer = FDocs->OrganizerDocument;
    ASSERT_NE(organizer, nullptr);
    // Made and stored at OrganizerPath() with no file dialog, with one view named "Reminders".
    EXPECT_TRUE(fs::exists(OrganizerPath())) << "stored at once, without a dialog";
    EXPECT_EQ(FileDialogs(), 0);
    EXPECT_EQ(organizer->ProjectManager().GetFileName(), OrganizerPath());
    EXPECT_EQ(ViewNames(*organizer), std::vector<std::string>{"Reminders"});
    EXPECT_EQ(Windows(), 1);
    // The key is kept to show later that the reopened organizer is the same project.
    const std::string key = organizer->ProjectKey();

    // Another project becomes current; the organizer is not opened a second time.
    Trigger(bbNew);
    ASSERT_EQ(FDocs->DocumentCount(), 2);
    // With another project current, the command makes the organizer current again instead of
    // opening a second copy.
    Trigger(miClipboardOrganizer);
    EXPECT_EQ(FDocs->DocumentCount(), 2);
    EXPECT_EQ(FDocs->CurrentDocument, organizer);
    EXPECT_EQ(FDocs->OrganizerDocument, organizer);

    // Closed, it comes back from its file.
    FGateway.Answer(mrNo);
    Trigger(miCloseAllProjects);
    ASSERT_EQ(FDocs->DocumentCount(), 0);
    EXPECT_EQ(FDocs->OrganizerDocument, nullptr);
    Trigger(miClipboardOrganizer);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    ASSERT_NE(FDocs->OrganizerDocument, nullptr);
    // The same key shows the organizer was read from its file, not made anew.
    EXPECT_EQ(FDocs->OrganizerDocument->ProjectKey(), key) << "the same project, read from its file";
    EXPECT_EQ(ViewNames(*FDocs->OrganizerDocument), std::vector<std::string>{"Reminders"});
    EXPECT_EQ(Windows(), 1);
}

TEST_F(MainFileCommandsTest, TheOrganizerAgainBringsBackItsWindowAndKeepsWhatWasTyped)
{
    // Each pass ends with every project closed and the organizer file removed, so the second pass
    // makes the organizer afresh.
    for (const bool withOtherProject : {false, true}) {
        SCOPED_TRACE(withOtherProject ? "another project current" : "the organizer alone");
        Trigger(miClipboardOrganizer);
        ASSERT_EQ(Windows(), 1);
        QMdiSubWindow* organizerWindow = FMain->ClientArea()->currentSubWindow();
        TypeNote("Buy stamps");
        // A new project becomes current, with a window of its own.
        if (withOtherProject)
            Trigger(bbNew);

        Trigger(miClipboardOrganizer);
        // Two windows with another project open, one without: the organizer never gets a second
        // window.
        EXPECT_EQ(Windows(), withOtherProject ? 2 : 1) << "no second window on the Reminders view";
        EXPECT_EQ(FMain->ClientArea()->currentSubWindow(), organizerWindow);

        // What was typed reaches the organizer's file.
        FGateway.Calls.clear();
        // Yes stores the typed note in the organizer's file before it closes.
        FGateway.Answer(mrYes);
        Trigger(miCloseAllProjects);
        EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"Save changes to Organizer?"});
        ASSERT_EQ(FDocs->DocumentCount(), 0);
        Trigger(miClipboardOrganizer);
        ASSERT_NE(FDocs->OrganizerDocument, nullptr);
        // Read back from the file, the note holds what was typed.
        EXPECT_EQ(ItemTexts(*FDocs->OrganizerDocument), std::vector<std::string>{"New Item: Buy stamps"});
        Trigger(miCloseAllProjects);
        ASSERT_EQ(FDocs->DocumentCount(), 0);
        fs::remove(OrganizerPath());
    }
}

// --- the manual ----------------------------------------------------------------------------------

TEST_F(MainFileCommandsTest, ContentsKeepsOneManualWhateverHappensToItsWindow)
{
    WriteManual("Operations Manual", {{"Welcome", "Read me first"}});
    Trigger(miContents);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    TComDoc* manual = FDocs->ManualDocument;
    ASSERT_NE(manual, nullptr);
    // The manual opens read-only.
    EXPECT_TRUE(manual->ViewSet().ReadOnly);
    EXPECT_EQ(Windows(), 1);

    Trigger(miContents);
    EXPECT_EQ(FDocs->DocumentCount(), 1) << "the second time only makes the manual current";
    EXPECT_EQ(FDocs->CurrentDocument, manual);
    EXPECT_EQ(Windows(), 1);

    // Its window closed, the manual stays open and gets its window back.
    FMain->ClientArea()->subWindowList().front()->close();
    QApplication::processEvents();
    ASSERT_EQ(Windows(), 0);
    EXPECT_EQ(FDocs->ManualDocument, manual);
    // The window comes back on the manual's first view, and no second manual document is opened.
    Trigger(miContents);
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FDocs->ManualDocument, manual);
    EXPECT_EQ(Windows(), 1);
    ASSERT_NE(ActiveWindow(), nullptr);
    EXPECT_EQ(ActiveWindow()->GetBaseView(), manual->ViewSet().GetView(0));
}

TEST_F(MainFileCommandsTest, ContentsWithoutAManualFileDoesNothing)
{
    // With no file at ManualPath() the command opens nothing and shows no message.
    Trigger(miContents);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    EXPECT_EQ(FDocs->ManualDocument, nullptr);
    EXPECT_TRUE(FGateway.Messages().empty());
}

TEST_F(MainFileCommandsTest, SearchContentsOpensTheManualBeforeTurboSearch)
{
    WriteManual("Operations Manual", {{"Welcome", "Read me first"}});
    bool manualOpen = false;
    int searches = 0;
    // Records, at the moment of the search, whether the manual is open with its window.
    FMain->SetTurboSearch([&] {
        ++searches;
        manualOpen = FDocs->ManualDocument != nullptr && Windows() == 1;
    });
    Trigger(miSearchContents);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(manualOpen);
}

// --- Process Updates -----------------------------------------------------------------------------

TEST_F(MainFileCommandsTest, TheUpdateCopyMustBeAFileOfTheDownloadFolder)
{
    fs::create_directories(Downloads());
    // The link points to a file that need not exist; a link to a missing target can still be made.
    fs::create_symlink(Projects("Elsewhere.QPK"), Downloads() + "/Linked.QPK");
    const struct {
        std::string Id;
        std::string Expected; // "" refused
    } cases[] = {
        {"Plan", Downloads() + "/Plan.QPK"},
        {"Plan 2024.v2", Downloads() + "/Plan 2024.v2.QPK"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"../Plan", ""},
        {"a/b", ""},
        {"a\\b", ""},
        {"/etc/passwd", ""},
        {"line\nbreak", ""},
        {std::string(129, 'x'), ""},
        {"Linked", ""},
    };
    // A name accepted is the id plus ".QPK" in the download folder, so "Plan 2024.v2" gives
    // "<Downloads>/Plan 2024.v2.QPK" with its spaces and dots kept. Empty and dot names, ids with
    // separators or a line break, an absolute path, an id of 129 characters, and "Linked", whose
    // file is a link, are each refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        std::string reason;
        EXPECT_EQ(TfmMain::UpdateCopyPath(Downloads(), c.Id, reason), c.Expected);
        // A reason is given exactly when the id is refused.
        EXPECT_EQ(reason.empty(), !c.Expected.empty()) << reason;
    }
    std::string reason;
    // A download folder of only spaces refuses every id, with a reason.
    EXPECT_EQ(TfmMain::UpdateCopyPath("  ", "Plan", reason), "");
    EXPECT_FALSE(reason.empty());
}

TEST_F(MainFileCommandsTest, ProcessUpdatesMergesTheDownloadedCopyWithoutAsking)
{
    // The internal id "Plan" names the update copy "<Downloads>/Plan.QPK".
    WriteProject(Projects("Plan.QPK"), "Tasks", {{"Call", "the bank"}}, "Plan");
    fs::create_directories(Downloads());
    // The copy equals the project, so the merge finds nothing to update.
    fs::copy_file(Projects("Plan.QPK"), Downloads() + "/Plan.QPK");
    FGateway.AnswerFiles({Projects("Plan.QPK")});
    Trigger(bbOpen);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    FGateway.Calls.clear();
    // The only message is that no updates are required; the merge asks nothing.
    Trigger(sbDownload);
    EXPECT_EQ(FDocs->DocumentCount(), 1) << "the copy is closed after the merge";
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{UMultiDoc::kNoUpdatesRequired});
}

TEST_F(MainFileCommandsTest, ProcessUpdatesOpensNothingOutsideTheDownloadFolder)
{
    // A project whose internal id climbs out of the download folder, with a file where it leads.
    WriteProject(Projects("Plan.QPK"), "Tasks", {{"Call", "the bank"}}, "../Plan");
    fs::create_directories(Downloads());
    fs::copy_file(Projects("Plan.QPK"), FDir.File("Plan.QPK"));
    FGateway.AnswerFiles({Projects("Plan.QPK")});
    Trigger(bbOpen);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    // Distribution is set on the open project and the menus refreshed, so the download command is
    // enabled for the Trigger below.
    FDocs->CurrentDocument->ViewSet().IncludeInDistProc = true;
    FMain->UpdateMenuItems();
    FGateway.Calls.clear();
    Trigger(sbDownload);
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    // The refusal shows no message; it is only logged.
    EXPECT_TRUE(FGateway.Messages().empty());
    EXPECT_NE(Log().find("sbDownloadClick: Process Updates refused: its internal id"), std::string::npos)
        << Log();
}

// --- Proxy hand-over -----------------------------------------------------------------------------

// The hand-over file beside the program names the project to open on its first line; it is read
// and deleted through the file-system seam.
TEST_F(MainFileCommandsTest, ProxyHandOverGoesThroughTheFileSystem)
{
    // Fakes only the hand-over file: it is reported as a file, reads as the case's text and is
    // counted, not removed, when deleted. Every other path goes to the real file system.
    class TProxyFiles : public TFileSystemWrapper
    {
    public:
        TProxyFiles(std::string path, std::string text)
            : TFileSystemWrapper(RealFileSystem()), FPath(std::move(path)), FText(std::move(text))
        {
        }
        bool IsFile(const std::string& path) override { return path == FPath || Target().IsFile(path); }
        bool ReadFile(const std::string& path, std::string& bytes) override
        {
            if (path != FPath)
                return TFileSystemWrapper::ReadFile(path, bytes);
            ++Reads;
            bytes = FText;
            return true;
        }
        // Records each .QPK path looked for, skipping a path equal to the last one recorded.
        bool Exists(const std::string& path) override
        {
            // Each project file once, however often the open looks for it.
            if (QString::fromStdString(path).endsWith(".QPK", Qt::CaseInsensitive) &&
                (Asked.empty() || Asked.back() != path))
                Asked.push_back(path);
            return Target().Exists(path);
        }
        bool Delete(const std::string& path) override
        {
            if (path != FPath)
                return TFileSystemWrapper::Delete(path);
            ++Deletes;
            return true;
        }
        int Reads = 0;
        int Deletes = 0;
        std::vector<std::string> Asked; // the project files looked for

    private:
        std::string FPath;
        std::string FText;
    };
    // The hand-over file lies in the program's directory.
    const std::string file = TPathFileExt::AddSlash(TPathFileExt::ExeDir()) + FMain::kProxyFile;
    // A project whose name is not all in capitals: file names here tell letter case apart.
    const std::string project = Projects("Mixed Case.QPK");
    // The project is written before the cases, so the last case can open it.
    WriteProject(project, "Tasks", {{"Call", "the bank"}});
    // Only the first line is used, with the spaces around it and its "\r" removed: "
    // /nowhere/Plan.qpk \r\n..." looks for "/nowhere/Plan.qpk" and never for the second line. An
    // empty file is read but not deleted and names nothing.
    const struct {
        const char* Name;
        std::string Text;
        int Deletes;
        std::vector<std::string> Asked;
        int Documents;
    } cases[] = {
        {"empty file", "", 0, {}, 0},
        {"project on the first line",
         "  /nowhere/Plan.qpk \r\n/other/Second.QPK\n",
         1,
         {"/nowhere/Plan.qpk"},
         0},
        {"one line without its end", "/nowhere/Plan.qpk", 1, {"/nowhere/Plan.qpk"}, 0},
        {"a project that exists, as written", project + "\n", 1, {project}, 1},
    };
    // Set once for all cases.
    FDocs->StartupRecord.ProxyHandOver = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own fake and seam, so the counts start at 0.
        TProxyFiles files(file, c.Text);
        TSeamGuard<TFileSystem> guard(&files, InstallFileSystem);
        FMain->OpenProxyProject();
        // The file is read once per open, whatever it holds.
        EXPECT_EQ(files.Reads, 1);
        EXPECT_EQ(files.Deletes, c.Deletes);
        EXPECT_EQ(files.Asked, c.Asked);
        EXPECT_EQ(FDocs->DocumentCount(), c.Documents) << Log();
        if (FDocs->DocumentCount() > 0) {
            EXPECT_EQ(FDocs->CurrentDocument->ProjectManager().GetFileName(), project);
        }
    }
}

// --- Video Clips ---------------------------------------------------------------------------------

TEST_F(MainFileCommandsTest, VideoClipsListsTheClipsOfTheApplicationsFolder)
{
    fs::create_directories(Applications() + "/Videos");
    // One clip and one file of another kind.
    for (const char* name : {"Intro.avi", "Notes.txt"})
        ASSERT_TRUE(WriteFileBytes(Applications() + "/Videos/" + name, "clip"));
    QString caption;
    QStringList entries;
    TDialogHandlerGuard launcher(TfmLauncher::kObjectName, [&](QDialog& dialog) {
        auto& window = static_cast<TfmLauncher&>(dialog);
        caption = window.windowTitle();
        for (int i = 0; i < window.lbFiles()->count(); ++i)
            entries << window.lbFiles()->item(i)->text();
        // Rejecting closes the launcher once its list has been read.
        window.reject();
    });
    Trigger(miVideoClips);
    EXPECT_EQ(caption, "Video Clips");
    // Only the clip is listed, without its extension.
    EXPECT_EQ(entries, QStringList{"Intro"});
}

} // namespace
