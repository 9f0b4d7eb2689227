/*
 * Runs the search command on a worker thread. Resume snapshots the scope on the user-interface
 * thread and starts the worker, which then runs the reference, note and file searches over that
 * snapshot in turn. Each report and the closing ShowFinished go back through HandOver, which
 * blocks the worker until they have run. Guarded wraps every step and logs any throw, so the later
 * steps still run.
 */
#include "search/Searcher.h"

#include "BackgroundWork.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "UMem.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "Variant.h"
#include "mtxMemTable.h"
#include "outline/View.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "references/DataStore.h"
#include "references/ItemLocations.h"
#include "references/ReferenceTargets.h"
#include "search/SearchGrid.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSemaphore>
#include <QTimer>

#include <exception>

using namespace USearcher;

TSearcher::TSearcher(TMultiDoc* multiDoc)
    : NoteSearcher(std::make_unique<TNoteSearcher>()), FileSearcher(std::make_unique<TFileSearcher>()),
      DataSearcher(std::make_unique<TDataSearcher>()), MultiDoc(multiDoc)
{
}

TSearcher::~TSearcher()
{
    // Abandon comes first so that the searches stop at their next item or folder. WaitForEnd must
    // keep running the steps the worker hands over, because the worker blocks on each one until
    // the user-interface thread runs it.
    Abandon();
    WaitForEnd();
}

void TSearcher::AttachGrid(TSearchResultsPort* window, TSearchGrid* grid)
{
    ResultsWindow = window;
    Grid = grid;
    NoteSearcher->Grid = grid;
    FileSearcher->Grid = grid;
    DataSearcher->Grid = grid;
}

void TSearcher::TakeSnapshot()
{
    // A file search excludes the others: the note, caption and stored-data options are cleared, so
    // no snapshot is taken and Execute skips the note search.
    if (FindInFiles) {
        FindInNotes = false;
        FindInCaptions = false;
        FindStoredDirectoryNames = false;
        FindStoredFileNames = false;
        FindStoredWebAddresses = false;
    }
    // These are cleared before the early return, so a search without a document, or a file search,
    // runs over an empty snapshot.
    FNoteViews.clear();
    FStoredValues.clear();
    if (!MultiDoc || FindInFiles)
        return;
    std::vector<TView*> views;
    // Any value above 2 takes all views, as 3 does.
    switch (Scope) {
    case 0:
        MultiDoc->CollectCurrentView(views);
        break;
    case 1:
        MultiDoc->CollectCurrentProjectViews(views);
        break;
    case 2:
        MultiDoc->CollectShownViews(views);
        break;
    default:
        MultiDoc->CollectAllViews(views);
        break;
    }
    MultiDoc->RestrictSearchViews(views);
    DataSearcher->FindStoredDirectoryNames = FindStoredDirectoryNames;
    DataSearcher->FindStoredFileNames = FindStoredFileNames;
    DataSearcher->FindStoredWebAddresses = FindStoredWebAddresses;
    // Both snapshots read the model, which is why they are taken here on the user-interface
    // thread. A throw is logged, and the search goes on with whatever was collected before it.
    Guarded("TakeSnapshot", [&] {
        if (SearchesStoredData())
            DataSearcher->TakeSnapshot(*MultiDoc, views, FStoredValues);
        if (FindInNotes || FindInCaptions)
            for (TView* view : views)
                FNoteViews.push_back(TNoteSnapshotView::Take(*view));
    });
}

void TSearcher::Resume()
{
    TakeSnapshot();
    // The thread reads the notes through the user-interface thread, a slice at a time.
    // A store started on that thread holds the tables while it runs behind its progress: the
    // slice is asked for again once it has ended (no store can start during a slice).
    NoteSearcher->Fetch = [this](const TNoteSnapshotView& view, size_t first,
                                 std::vector<std::string>& notes) {
        // Each try empties the notes first and checks for a store before any fetch, so a refused
        // try returns nothing partial. The 20 ms sleep is on the worker, which leaves the
        // user-interface thread free to finish the store.
        for (;;) {
            notes.clear();
            bool storing = false;
            HandOver([&] {
                storing = TBackgroundWork::AnyRunning();
                if (!storing)
                    TNoteSearcher::FetchNotes(view, first, notes);
            });
            if (!storing)
                return;
            QThread::msleep(20);
        }
    };
    start(QThread::LowPriority);
}

void TSearcher::Cancel()
{
    FileSearcher->StopRequested = true;
}

void TSearcher::Abandon()
{
    FileSearcher->StopRequested = true;
    NoteSearcher->StopRequested = true;
}

void TSearcher::run()
{
    Execute([this](const std::function<void()>& step) { HandOver(step); });
}

void TSearcher::Execute(const std::function<void(const std::function<void()>&)>& handOver)
{
    const auto report = [this, &handOver](int count, const std::function<void(int, int)>& part) {
        ReportInParts(count, part, handOver);
    };
    // The reference search always runs, over the snapshot's stored values, and its report is still
    // made when they are empty.
    Guarded("Execute", [&] { DataSearcher->Search(FStoredValues); });
    report(DataSearcher->Hits.Count(),
           [this](int first, int count) { DataSearcher->ReportRange(first, count); });
    if (FindInNotes || FindInCaptions) {
        Guarded("Execute", [&] { NoteSearcher->Search(FNoteViews); });
        report(NoteSearcher->Hits.Count(),
               [this](int first, int count) { NoteSearcher->ReportRange(first, count); });
    }
    if (FindInFiles) {
        DirectoryMissing = false;
        for (const std::string& folder : Directories) {
            FileSearcher->TopDirectory = folder;
            // Every subfolder is walked and none is excluded; only the file masks come from the
            // dialog, the same for each folder.
            FileSearcher->FolderMasks = "*";
            FileSearcher->FolderExclusions.clear();
            FileSearcher->Inclusions = Inclusions;
            FileSearcher->Exclusions = Exclusions;
            Guarded("Execute", [&] {
                // A missing folder is only noted; Search is still called on it.
                if (!FileSearcher->Files().FolderExists(MapStartFolder(folder)))
                    DirectoryMissing = true;
                FileSearcher->Search();
            });
            report(FileSearcher->Hits.Count(),
                   [this](int first, int count) { FileSearcher->ReportRange(first, count); });
            // The rows written point to these hits; the next folder's search starts a new list.
            FEarlierFileHits.push_back(std::move(FileSearcher->Hits));
            // A moved-from set has no guaranteed contents, so it is cleared before the next
            // folder's hits are added.
            FileSearcher->Hits.Clear();
        }
    }
    handOver([this] { ShowFinished(); });
}

void TSearcher::ReportInParts(int count, const std::function<void(int, int)>& part,
                              const std::function<void(const std::function<void()>&)>& handOver)
{
    // Small reports, and calls already on the object's own thread, are written part by part
    // through handOver. On the object's own thread, waiting on the semaphore below would block the
    // only loop that could release it. The loop always makes at least one call: 0 hits still gives
    // part(0, 2000).
    if (count <= kReportPart || QThread::currentThread() == thread()) {
        for (int first = 0;; first += kReportPart) {
            handOver([&] { part(first, kReportPart); });
            if (first + kReportPart >= count)
                return;
        }
    }
    // The parts are written one per timer tick on the user-interface thread, so that its other
    // events and timers run between them; this thread waits for the last.
    QSemaphore done;
    // step and done stay on this worker's stack while the timer calls refer to them, which holds
    // because acquire returns only after the last release. With 4500 hits, parts start at 0, 2000
    // and 4000, and 6000 not being below 4500 releases.
    std::function<void(int)> step = [&](int first) {
        // Guarded keeps a throwing part from ending the chain: the next part is still scheduled
        // and the semaphore is still released.
        Guarded("HandOver", [&] { part(first, kReportPart); });
        if (first + kReportPart < count)
            QTimer::singleShot(1, this, [&step, first] { step(first + kReportPart); });
        else
            done.release();
    };
    QMetaObject::invokeMethod(
        this, [&step] { step(0); }, Qt::QueuedConnection);
    done.acquire();
}

void TSearcher::Guarded(const char* routine, const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        if (MultiDoc && MultiDoc->ExceptionSet)
            MultiDoc->ExceptionSet->Add(kUnit, routine, e.what(), ecThread);
    } catch (...) {
        if (MultiDoc && MultiDoc->ExceptionSet)
            MultiDoc->ExceptionSet->Add(kUnit, routine, "Unknown failure.", ecThread);
    }
}

void TSearcher::HandOver(const std::function<void()>& step)
{
    const auto guarded = [&] { Guarded("HandOver", step); };
    // On the object's own thread the step runs directly, because a blocking queued call to the
    // calling thread would never return.
    if (QThread::currentThread() == thread())
        guarded();
    else
        QMetaObject::invokeMethod(this, guarded, Qt::BlockingQueuedConnection);
}

void TSearcher::WaitForEnd()
{
    // Called on the worker itself, it returns at once, since waiting for its own end could never
    // finish.
    if (QThread::currentThread() == this)
        return;
    QEventLoop loop;
    connect(this, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    while (isRunning()) {
        // exec() refuses to run while the application is quitting; then events are run by hand.
        if (loop.exec() < 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::wait(QDeadlineTimer(5));
        }
    }
    // finished is emitted before run has fully returned, so wait() is still needed; it returns
    // once the thread has ended.
    QThread::wait();
}

void TSearcher::ShowFinished()
{
    if (ResultsWindow) {
        ResultsWindow->SetCaption(std::string(kCaptionStart) + '"' + NoteSearcher->SearchText + '"');
        ResultsWindow->ShowNormalInFront();
    }
    AddWarnings();
    // This is set last, so Finished() is true only once the caption, the front window and the
    // warnings are done.
    FFinished = true;
}

void TSearcher::AddWarnings()
{
    if (!Grid)
        return;
    TSearchGrid& grid = *Grid;
    auto setRow = [&grid](int row, const char* area, const char* code, const std::string& message) {
        grid.SetObject(row, nullptr);
        grid.SetCell(0, row, area);
        grid.SetCell(1, row, kWarning);
        grid.SetCell(2, row, code);
        grid.SetCell(3, row, message);
    };
    auto append = [&](const char* area, const char* code, const std::string& message) {
        const int row = grid.RowCount();
        grid.SetRowCount(row + 1);
        setRow(row, area, code, message);
    };
    // An empty first cell means no searcher wrote a row (the same test as PlaceRows), so one row
    // tells of no results before any warnings are appended below it.
    if (grid.Cell(0, 0).empty()) {
        grid.SetRowCount(1);
        setRow(0, kFindText, kNoResult, kNoResultText);
    }
    const std::string delimiters = TRWUtils::DelimiterSet(DataSearcher->SearchText);
    if ((NoteSearcher->WholeWord || DataSearcher->WholeWord || FileSearcher->WholeWords) &&
        !delimiters.empty())
        append(kFindText, kNoSpecial, kNoSpecialText + delimiters + kNoSpecialEnd);
    if (FindInFiles && UtlStr::Trim(FileSearcher->Inclusions).empty())
        append(kFindText, kNoInclude, kNoIncludeText);
    if (!FindInNotes && !FindInCaptions && !FindInFiles && !SearchesStoredData())
        append(kFindText, kNoOptions, kNoOptionsText);
    if (FindInFiles && DirectoryMissing)
        append(kFindFile, kNoDirectory, kNoDirectoryText);
}

void OpenStoredDocument(TComDoc* project, const std::string& fileName)
{
    if (!project)
        return;
    const UDataStore::TKindTable kind = UDataStore::KindTable(rkDocument);
    TMemClient* client = project->Tables().ClientByName(kind.Client);
    if (!client)
        return;
    TmtxMemTable& table = client->Table();
    // FindKey looks up through the current index, so the index is switched to the value column
    // first.
    table.SetIndexName(kind.ValueColumn);
    if (!table.FindKey({TVariant(fileName)}))
        return;
    const std::string name = UDataStore::StoredFileTempName(fileName);
    // An empty temporary name means the file name is refused; the user is told and nothing is
    // written.
    if (name.empty()) {
        MessageDlg(std::string(UDataStore::kFileNameRefused) + "\r\n" + fileName, mtWarning, mbOK);
        return;
    }
    std::string path;
    try {
        path = TempFolder().WriteFile(name, table.FieldByName("Fileblob")->BlobBytes(), true);
    } catch (const std::exception& e) {
        MessageDlg(kStoredFileUnwritten + fileName + "\r\n" + e.what() + kStoredFileUnwrittenHelp, mtWarning,
                   mbOK);
        return;
    }
    TRWUtils::ShellExec32("OPEN", path);
}
