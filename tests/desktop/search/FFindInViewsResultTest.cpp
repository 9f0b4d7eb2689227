// The results window: its grid taking rows a part at a time while the user works in it, what
// Open and Explore do with each kind of hit, the Search Views command
// from the main window to the rows, closing the window while the thread walks a large tree, and
// screenshots of the dialog and of the window.

#include "search/FFindInViewsResult.h"

#include "widgets/DialogRunner.h"
#include "search/FFindInViews.h"
#include "main/FMain.h"
#include "FakeWindows.h"
#include "FileSystem.h"
#include "OpenProjects.h"
#include "RecordingShell.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Shell.h"
#include "TempFolder.h"
#include "UMem.h"
#include "WPRichText.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "references/ItemLocations.h"
#include "search/Searcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Tests the search results window: a grid model that takes rows a part at a time, what Open and
// Explore send to the shell or the gateway for each kind of hit, what activating the window does
// to the current document, the Search Views command run end to end, closing the window while a
// file walk is held at a gate, and screenshots. The fixture builds two projects (Plan with a view,
// two items and a note; Other with one stored document) and a real main window, and installs a
// scripted gateway, a fake user, a recording shell and a private temp folder through seam guards.
// Results windows come from NewResults, and the view windows that hits open are TTestViewWindow
// objects made by the fixture's factory, so a test can read which tree node got selected. The
// shell calls and gateway messages the fakes record are what the tests check.
class TTestViewWindow : public QWidget, public TFakeViewWindow
{
};

// Runs events until the condition holds or ten seconds have passed; whether it holds.
bool ProcessUntil(const std::function<bool()>& condition)
{
    // The deadline stops a condition that never holds from hanging the test; the condition is
    // checked once more on return, so one that became true at the deadline still counts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        // There is no running event loop here, so posted events and queued signals from the search
        // thread are delivered only by this call.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Members are built in declaration order: the seam guards install their fakes before FOpen and
// FWindow exist, and the project references need FOpen built first. They are destroyed in reverse
// order, so the main window goes before the projects and the guards.
class ResultsWindowTest : public ::testing::Test
{
protected:
    ResultsWindowTest()
    {
        // Plan's project file lies in the test folder; the Search Views test expects Plan's rows
        // to begin with "Plan".
        FPlan.ProjectManager().SetFileName(FOpen.Dir.File("Plan.QPK"));
        FTasks.Parameters.LoadFromView(FTasks);
        TWPRichText note;
        // Both lines hold "alpha"; the Search Views test expects each of them in column 3 of a row
        // of its own.
        note.LoadFromPlainText("an alpha note\nsecond alpha line");
        FWanted.SaveWpBuffer(note);
        // Registers the test folder as one of Plan's locations.
        AddLocationRow(FPlan.ViewSet(), FOpen.Dir.Path());
        FOther.ProjectManager().SetFileName(FOpen.Dir.File("Other.QPK"));
        // Other holds one stored document, "alpha.txt" with the bytes "stored alpha". The Open
        // test expects Open to write those bytes to the temp folder as "$alpha.txt".
        TmtxMemTable& documents = FOther.Tables().ClientByName("memNoteDocs")->Table();
        documents.Append();
        documents.FieldByName("NoteDocSK3")->SetAsString("K");
        documents.FieldByName("Filename")->SetAsString("alpha.txt");
        documents.FieldByName("Fileblob")->SetBlobBytes("stored alpha");
        documents.Post();
        // Plan starts as the current document; the activation test sets another one and expects
        // the window to put Plan back.
        FOpen.Docs().CurrentDocument = &FPlan;
        FWindow.Attach(&FOpen.Docs());
        // Each view window gets the creation parameters and a flat tree of the top-level items
        // only, with each node's data set to the item's handle. Its BaseView is looked up by the
        // key ProjHdrSK1 + ViewHdrSK3.
        FWindow.SetViewWindowFactory(
            [this](const std::vector<TSubdoc*>& items, const TCreationParameters& p) {
                auto* window = new TTestViewWindow;
                window->Params = p;
                for (TSubdoc* item : items)
                    if (!item->Parent)
                        window->Tree.Insert(0, -1, item->TreeText, item->Handle());
                window->BaseView = FOpen.Docs().FindViewByCreationKey(p.ProjHdrSK1 + p.ViewHdrSK3);
                return window;
            });
        // Gives the client area a definite size for the geometry check in the note test.
        FWindow.resize(1000, 700);
    }
    ~ResultsWindowTest() override
    {
        // Closes the sub-windows and flushes their deferred deletes, so the results window and its
        // searcher are gone before the documents are detached and the members they point at are
        // destroyed.
        FWindow.ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FWindow.Attach(nullptr);
    }

    // Places a results window in the main window's current layout. With no searcher given, it uses
    // a default TSearcher over the open documents.
    TfmBSearch* NewResults(std::unique_ptr<TSearcher> searcher = nullptr)
    {
        TMainWindowLayout layout;
        FWindow.GetMainLayout(layout);
        return TfmBSearch::Create(
            FWindow, layout, searcher ? std::move(searcher) : std::make_unique<TSearcher>(&FOpen.Docs()));
    }

    // Returns only the sub-windows the factory made; the results window itself is left out.
    std::vector<TTestViewWindow*> ViewWindows()
    {
        std::vector<TTestViewWindow*> windows;
        for (QMdiSubWindow* sub : FWindow.ClientArea()->subWindowList())
            if (auto* window = dynamic_cast<TTestViewWindow*>(sub->widget()))
                windows.push_back(window);
        return windows;
    }

    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    TOpenProjects FOpen;
    TPrivateTempFolder FTemp{FOpen.Dir.Path()};
    TSeamGuard<TTempFolder> FTempGuard{&FTemp, InstallTempFolder};
    TComDoc& FPlan = FOpen.NewProject();
    TView& FTasks = TOpenProjects::ViewOf(FPlan);
    TSubdoc& FFirst = TOpenProjects::AddItem(FPlan, "First");
    TSubdoc& FWanted = TOpenProjects::AddItem(FPlan, "Wanted alpha");
    TComDoc& FOther = FOpen.NewProject();
    TfmMain FWindow;
    TSeamGuard<TMainWindowPort> FMainGuard{&FWindow, InstallMainWindow};
};

// A search hands its rows over a part at a time: each part adds rows at the end of the grid, the
// row the user selected meanwhile stays selected, and only the rows written are refreshed.
TEST(SearchGridModelTest, PartsAddRowsWithoutResettingTheGrid)
{
    // A bare model with no fixture; the view is there only so the test can watch its current index
    // and selection.
    TSearchGridModel model;
    std::unique_ptr<QTableView> view(TfmBSearch::NewGridView(&model, nullptr));
    const auto writePart = [&model](int count, const std::string& text) {
        // PlaceRows appends count rows and returns the first new index. With 3 rows placed from
        // row 0, the next part of 2 gets rows 3 and 4.
        const int first = USearch::PlaceRows(model, count);
        for (int row = first; row < first + count; ++row)
            for (int column = 0; column < TSearchGrid::kColumnCount; ++column)
                model.SetCell(column, row, text + std::to_string(row));
        return first;
    };
    // A count of zero still leaves one row (see the end of this test), and the first part reuses
    // it: PlaceRows returns 0.
    model.SetRowCount(0);
    ASSERT_EQ(writePart(3, "a"), 0);
    // Delivers the first part's delayed refresh now, so the spies below see only the second part's
    // signals.
    QCoreApplication::processEvents();
    view->setCurrentIndex(model.index(1, 0));
    ASSERT_TRUE(view->selectionModel()->isRowSelected(1, {}));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(writePart(2, "b"), 3);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // rowsInserted carries (parent, first, last), here rows 3 to 4; there was no reset, so row 1
    // stays current and selected.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 4);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(1, {}));

    // The refresh comes only once events are processed: one dataChanged that spans rows 3 to 4 and
    // columns 0 to 3.
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    const auto topLeft = changed.at(0).at(0).value<QModelIndex>();
    const auto bottomRight = changed.at(0).at(1).value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), 3);
    EXPECT_EQ(topLeft.column(), 0);
    EXPECT_EQ(bottomRight.row(), 4);
    EXPECT_EQ(bottomRight.column(), 3);
    EXPECT_EQ(model.data(model.index(4, 2), Qt::DisplayRole).toString(), "b4");
    // Cell takes the column first: column 1 of row 0 still holds the first part's text.
    EXPECT_EQ(model.Cell(1, 0), "a0");

    // Rows cut off at the end go as a removal; the row kept keeps its cells.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Shrinking to zero keeps one row, so rows 1 to 4 go as a single removal, with no reset, and
    // row 0 keeps "a0".
    model.SetRowCount(0);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 4);
    EXPECT_EQ(model.RowCount(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Cell(0, 0), "a0");
}

TEST_F(ResultsWindowTest, OpenAndExploreActOnTheHitOfTheSelectedRow)
{
    TfmBSearch* results = NewResults();
    TFileSearcherHit file;
    file.Folder = "/data/f";
    file.Name = "a.txt";
    file.IsFileText = true;
    TFileSearcherHit top;
    top.Folder = "/data/f";
    top.IsDirectory = true;
    // Builds a data hit for Plan unless another project is given.
    auto data = [this](uint8_t kind, const std::string& value, TComDoc* project = nullptr) {
        TDataSearcherHit hit;
        hit.Kind = kind;
        hit.Value = value;
        hit.Project = project ? project->Handle() : FPlan.Handle();
        return hit;
    };
    // The cases show kind 1 acting on a folder, kind 2 on a stored document and kind 3 on a web
    // address.
    const TDataSearcherHit folder = data(1, FOpen.Dir.Path()), missing = data(1, FOpen.Dir.File("missing")),
                           web = data(3, "http://alpha.example.org"), script = data(3, "javascript:alert(1)"),
                           stored = data(2, "alpha.txt", &FOther), elsewhere = data(2, "alpha.txt", &FPlan);
    // Open writes the stored document into the temp folder under its name with a "$" in front.
    const std::string storedPath = FTemp.Path() + "/$alpha.txt";
    // A folder and a file whose names begin or end with blanks reach the shell whole.
    const std::string spacedFolder = FOpen.Dir.File("folder ");
    ASSERT_TRUE(RealFileSystem().CreateFolder(spacedFolder));
    // Both the folder and the file name keep their leading and trailing blanks on disk, so the
    // shell call must carry them unchanged.
    const std::unique_ptr<TFileSink> sink = RealFileSystem().Create(spacedFolder + "/ b.txt ");
    ASSERT_TRUE(sink && sink->Close());
    TFileSearcherHit spaced;
    spaced.Folder = spacedFolder;
    spaced.Name = " b.txt ";
    spaced.IsFileName = true;
    const TDataSearcherHit spacedStored = data(1, spacedFolder);
    // Each case gives a hit, whether Explore or Open is triggered, the shell calls expected as
    // "VERB target", and the number of gateway messages expected.
    const struct {
        const char* Name;
        const TSearchHit* Hit;
        bool Explore;
        std::vector<std::string> Shell; // "VERB target"
        size_t Messages;
    } cases[] = {
        {"file open", &file, false, {"OPEN /data/f/a.txt"}, 0},
        {"file explore", &file, true, {"EXPLORE /data/f"}, 0},
        {"top folder open", &top, false, {"OPEN /data/f/"}, 0},
        {"file with blanks open", &spaced, false, {"OPEN " + spacedFolder + "/ b.txt "}, 0},
        {"file with blanks explore", &spaced, true, {"EXPLORE " + spacedFolder}, 0},
        {"stored folder with blanks explore", &spacedStored, true, {"EXPLORE " + spacedFolder}, 0},
        {"stored folder open", &folder, false, {"OPEN " + FOpen.Dir.Path()}, 0},
        {"stored folder explore", &folder, true, {"EXPLORE " + FOpen.Dir.Path()}, 0},
        {"missing stored folder", &missing, false, {}, 1},
        {"web open", &web, false, {"OPEN http://alpha.example.org"}, 0},
        {"web explore", &web, true, {"OPEN http://alpha.example.org"}, 0},
        {"not a web address", &script, false, {}, 1},
        // The stored document of the hit's own project, not of the first one.
        {"stored document", &stored, false, {"OPEN " + storedPath}, 0},
        {"stored document explore", &stored, true, {"OPEN " + storedPath}, 0},
        {"a project without it", &elsewhere, false, {}, 0},
        {"warning row", nullptr, false, {}, 0},
    };
    // Explore on a web address or a stored document opens it. A missing folder or a value that is
    // not a web address gives one message and no shell call. A stored name the project lacks, or a
    // row with no hit, gives neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FShell.Calls.clear();
        FGateway.Calls.clear();
        // The actions act on the hit attached to the current row, so each case resets the grid to
        // a single row that holds only its hit.
        results->Grid().SetRowCount(1);
        results->Grid().SetObject(0, c.Hit);
        results->Grid().SetCell(0, 0, "row");
        results->sgFound()->setCurrentIndex(results->Grid().index(0, 0));
        (c.Explore ? results->popExplore() : results->popOpen())->trigger();
        std::vector<std::string> calls;
        for (const auto& call : FShell.Calls)
            calls.push_back(call.Verb + " " + call.Target);
        EXPECT_EQ(calls, c.Shell);
        EXPECT_EQ(FGateway.Calls.size(), c.Messages);
    }
    // The stored document on disk holds the blob's bytes after the cases have run.
    std::string bytes;
    ASSERT_TRUE(RealFileSystem().ReadFile(storedPath, bytes));
    EXPECT_EQ(bytes, "stored alpha");
}

TEST_F(ResultsWindowTest, OpeningANoteHitShowsItsItemInItsViewWindow)
{
    // The window must be shown and exposed for the sub-window geometry below to be real.
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    TfmBSearch* results = NewResults();
    TNoteSearcherHit hit;
    hit.View = FTasks.Handle();
    hit.Item = FWanted.Handle();
    hit.Position = 16;
    results->Grid().SetObject(0, &hit);
    results->Grid().SetCell(0, 0, "row");
    results->sgFound()->setCurrentIndex(results->Grid().index(0, 0));
    // Set so the test can check that opening clears it and places the window instead of maximizing
    // it.
    FPlan.ViewSet().MaximizeOnOpening = true;
    // The view shows an isolated part without the item.
    FTasks.Isolated = true;
    FTasks.IsolatedRoots = {&FFirst};
    // A double click on the row acts as Open.
    emit results->sgFound()->doubleClicked(results->Grid().index(0, 0));
    std::vector<TTestViewWindow*> windows = ViewWindows();
    ASSERT_EQ(windows.size(), 1u);
    TTestViewWindow& window = *windows[0];
    // Opening leaves the isolated part and selects the wanted item's node in the new window.
    EXPECT_EQ(window.Tree.Data(window.Tree.Selected()), FWanted.Handle());
    // Placed above the results window, the width of the client area.
    ASSERT_GT(results->SubWindow()->geometry().top(), 0);
    // The view window spans the client width less 8 and reaches from the top down to the results
    // window.
    EXPECT_EQ(FWindow.SubWindowOf(&window)->geometry(),
              QRect(0, 0, FWindow.ClientArea()->width() - 8, results->SubWindow()->geometry().top()));
    EXPECT_FALSE(FPlan.ViewSet().MaximizeOnOpening);
    EXPECT_FALSE(FTasks.Isolated);

    // Explore brings the same window; a hit whose item is gone does nothing.
    results->popExplore()->trigger();
    EXPECT_EQ(ViewWindows().size(), 1u);
    // An item handle of 0 counts as an item that is gone: Open opens no window.
    hit.Item = 0;
    results->popOpen()->trigger();
    EXPECT_EQ(ViewWindows().size(), 1u);
}

TEST_F(ResultsWindowTest, ActivatingTheWindowLeavesNoCurrentViewAndTheFirstProjectCurrent)
{
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    TfmBSearch* results = NewResults();
    // Another document and a view are made current, so activation has both to reset.
    FOpen.Docs().CurrentDocument = &FOther;
    FOpen.Docs().CurrentView = &FTasks;
    // Clearing the active sub-window first makes the next call a real change, so the window's
    // activation handling runs.
    FWindow.ClientArea()->setActiveSubWindow(nullptr);
    FWindow.ClientArea()->setActiveSubWindow(results->SubWindow());
    // Activation clears the current view and makes the first project, Plan, current again.
    EXPECT_EQ(FOpen.Docs().CurrentView, nullptr);
    EXPECT_EQ(FOpen.Docs().CurrentDocument, &FPlan);
}

TEST_F(ResultsWindowTest, SearchViewsFromTheMainWindowListsTheHitsInTheWindow)
{
    // Whenever the search dialog is shown, the handler types "alpha" and presses Apply.
    TDialogHandlerGuard guard(TfmASearch::kObjectName, [](QDialog& shown) {
        auto& dialog = static_cast<TfmASearch&>(shown);
        dialog.edTextToFind()->setEditText("alpha");
        dialog.bbApply()->click();
    });
    // Scope 3 is the all-views setting (see the dialog tests), so Other's stored names are
    // searched as well.
    FOpen.Docs().SearchOptions.Scope = 3;
    FWindow.UpdateMenuItems();
    FWindow.Action("miSearchViews")->trigger();
    auto subs = FWindow.ClientArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    auto* results = qobject_cast<TfmBSearch*>(subs.front()->widget());
    ASSERT_NE(results, nullptr);
    // Waits until the search thread has ended before the rows are read.
    results->Searcher()->WaitForEnd();
    EXPECT_TRUE(results->Searcher()->Finished());
    EXPECT_EQ(subs.front()->windowTitle(), "Search Results for \"alpha\"");
    // The stored file name of the other project first, then the note hits.
    ASSERT_EQ(results->Grid().RowCount(), 4);
    EXPECT_EQ(results->Grid().Cell(0, 0), "SFIL_NAME:  ");
    EXPECT_EQ(results->Grid().Cell(3, 0), "alpha.txt");
    EXPECT_EQ(results->Grid().Cell(0, 1).rfind("Plan", 0), 0u);
    EXPECT_EQ(results->Grid().Cell(2, 1), "Wanted alpha      ");
    EXPECT_EQ(results->Grid().Cell(3, 1), "< Caption Only >");
    EXPECT_EQ(results->Grid().Cell(3, 2), "an alpha note");
    EXPECT_EQ(results->Grid().Cell(3, 3), "second alpha line");
    // The accepted text is recorded as the only recent text.
    EXPECT_EQ(FOpen.Docs().SearchOptions.RecentTexts, (std::vector<std::string>{"alpha"}));
}

// A file system that holds the walk at its third folder until the search is asked to stop, so
// that the window is closed while the walk runs.
class TGateFiles : public TFileSystemWrapper
{
public:
    // Passes every call through to the real file system; only the listing of folders is
    // intercepted.
    TGateFiles() : TFileSystemWrapper(RealFileSystem()) {}
    bool ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries) override
    {
        // Listed counts every listing call. The third one sets Reached and waits until the flag
        // Stop points at is set, or 10 seconds pass.
        if (++Listed == 3) {
            Reached = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!(Stop && *Stop) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // After the wait the listing goes ahead, so the walk moves on only if it fails to check
        // for the stop before the next folder.
        return TFileSystemWrapper::ListFolderEntries(folder, entries);
    }
    std::atomic<int> Listed{0};
    std::atomic<bool> Reached{false};
    // Stays null until the test points it at the searcher's stop flag; while it is null the gate
    // opens only on the timeout.
    const std::atomic<bool>* Stop = nullptr;
};

TEST_F(ResultsWindowTest, ClosingTheWindowMidWalkStopsTheThreadAndWaits)
{
    const std::string tree = FOpen.Dir.File("tree");
    // 200 folders of 10 files each, 2000 files in all, so the walk is still running when it
    // reaches the gate.
    for (int folder = 0; folder < 200; ++folder) {
        const std::string path = tree + "/f" + std::to_string(folder);
        std::filesystem::create_directories(path);
        for (int file = 0; file < 10; ++file)
            std::ofstream(path + "/n" + std::to_string(file) + ".txt") << "some needle text";
    }
    TGateFiles files;
    auto searcher = std::make_unique<TSearcher>(&FOpen.Docs());
    searcher->FileSearcher = std::make_unique<TFileSearcher>(&files);
    // Points the gate at the stop flag before the thread starts, so the thread can never reach the
    // gate with Stop null.
    files.Stop = &searcher->FileSearcher->StopRequested;
    searcher->FindInFiles = true;
    searcher->Directories = {tree};
    searcher->Inclusions = "*.txt";
    searcher->FileSearcher->IncludeSubdirectories = true;
    searcher->FileSearcher->NamesOnly = false;
    searcher->FileSearcher->SearchText = "needle";
    TfmBSearch* results = NewResults(std::move(searcher));
    QPointer<QMdiSubWindow> sub = results->SubWindow();
    results->Searcher()->Resume();
    // Waits until the thread is held inside the third listing.
    ASSERT_TRUE(ProcessUntil([&] { return files.Reached.load(); }));

    // Closing must set the stop flag, which releases the gate, and wait for the thread. Listed
    // staying at 3 shows that no further folder was listed.
    sub->close();
    EXPECT_EQ(files.Listed, 3) << "the walk stopped at the next folder";
    // The sub-window is deleted later, so deferred deletes are flushed before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull()) << "the window closed";
    // Stopping the walk writes nothing to the log.
    EXPECT_EQ(FOpen.Log.Count(), 0) << FOpen.LogText();
}

// Pictures of the dialog's two pages and of a results window with hits of every kind, written under
// the build folder to be looked at (run once more with QT_SCALE_FACTOR=2 for the doubled ones).
TEST_F(ResultsWindowTest, Screenshots)
{
    // TALLOWIN_TEST_BINARY_DIR names the build folder; the pictures go in a subfolder of it.
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    // Gives the Find in Files page's folder list a checked entry.
    FOpen.Docs().SearchOptions.SelectedFolders = {FOpen.Dir.Path()};
    FWindow.UpdateMenuItems();
    // The device pixel ratio, 1 or 2, is put in the file names, so the normal and the doubled runs
    // write separate pictures.
    const int scale = qRound(FWindow.devicePixelRatioF());
    std::vector<std::string> saved;
    // The handler grabs each page of the dialog and then rejects it, so the command starts no
    // search.
    TDialogHandlerGuard guard(TfmASearch::kObjectName, [&](QDialog& shown) {
        auto& dialog = static_cast<TfmASearch&>(shown);
        dialog.edTextToFind()->setEditText("alpha");
        dialog.show();
        for (QWidget* page : {dialog.tsFindInNotes(), dialog.tsFindInFiles()}) {
            dialog.PageControl1()->setCurrentWidget(page);
            QApplication::processEvents();
            const std::string file = folder + "/search-views-" + page->objectName().toStdString() + "-x" +
                                     std::to_string(scale) + ".png";
            if (dialog.grab().save(QString::fromStdString(file)))
                saved.push_back(file);
        }
        dialog.reject();
    });
    FWindow.Action("miSearchViews")->trigger();
    EXPECT_EQ(saved.size(), 2u);

    TfmBSearch* results = NewResults();
    // Searchers are filled by hand, each with its Grid pointing at the results grid, so that
    // Report writes their hits as rows without a search being run.
    TNoteSearcher notes;
    notes.Grid = &results->Grid();
    TNoteSearcherHit* caption = notes.Hits.Add();
    caption->ProjectTitle = "Plan";
    caption->ViewLongId = "Tasks";
    caption->Caption = "Wanted alpha";
    caption->Context = TNoteSearcher::kCaptionOnly;
    TNoteSearcherHit* text = notes.Hits.Add();
    *text = *caption;
    text->Context =
        "\tan alpha note with a long paragraph that goes on and on past the sixty-four characters";
    TDataSearcher data;
    data.Grid = &results->Grid();
    for (uint8_t kind : {1, 2, 3}) {
        TDataSearcherHit* hit = data.Hits.Add();
        hit->Kind = kind;
        hit->Value = kind == 1 ? "/home/user/alpha" : kind == 2 ? "alpha.txt" : "http://alpha.example.org";
    }
    TFileSearcher files;
    files.Grid = &results->Grid();
    for (int kind = 0; kind < 3; ++kind) {
        TFileSearcherHit* hit = files.Hits.Add();
        hit->Folder = "/home/user/projects/2026/reports/alpha";
        hit->Name = kind == 0 ? "alpha-drafts" : "alpha.txt";
        hit->IsDirectory = kind == 0;
        hit->IsFileName = kind == 1;
        hit->IsFileText = kind == 2;
    }
    // Reports in this order: data hits, then notes, then files.
    data.Report();
    notes.Report();
    files.Report();
    results->Searcher()->FindInFiles = true;
    // These flags give ShowFinished more to show on the finished grid; the grid ends with 9 rows.
    results->Searcher()->DirectoryMissing = true;
    results->Searcher()->NoteSearcher->SearchText = "alpha";
    results->Searcher()->ShowFinished();
    QApplication::processEvents();
    const std::string file = folder + "/search-results-x" + std::to_string(scale) + ".png";
    EXPECT_TRUE(FWindow.grab().save(QString::fromStdString(file)));
    EXPECT_EQ(results->Grid().RowCount(), 9);
}

} // namespace
