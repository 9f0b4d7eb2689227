#pragma once
// TSearcher: the one worker thread of the search command. It is created suspended, filled with the
// options of the search dialog, attached to the results window and its grid, and resumed. Resume
// takes, on the user-interface thread, a snapshot of what is in scope (the views' items and
// captions, the stored reference values); the thread then runs the reference, note and file
// searches in turn over the snapshot and the disk, and hands each searcher's Report and the last
// step (ShowFinished) to the user-interface thread with a blocking queued call. The notes'
// bytes are fetched the same way, a slice at a time, so that the thread never reads the model and
// the user-interface thread answers between slices. Every failure inside the thread is caught,
// reported to the exception log (category "Thread"), and the last step still runs.
//
// Owned by the results window. The object lives on the user-interface thread; only run() and the
// searchers' Search operations run on the worker. Destroying it while it runs stops the file walk
// and waits, running what the thread hands over meanwhile.

#include "references/ItemLocations.h"
#include "search/DataSearcher.h"
#include "search/FileSearcher.h"
#include "search/NoteSearcher.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComDoc;
class TMultiDoc;
class TSearchGrid;
class TSearchResultsPort;

namespace USearcher
{
inline constexpr const char* kUnit = "USearcher";
inline constexpr const char* kFindText = "FIND_TEXT";
inline constexpr const char* kFindFile = "FIND_FILE";
inline constexpr const char* kWarning = "WARNING";
inline constexpr const char* kNoResult = "NO_RESULT";
inline constexpr const char* kNoResultText = "No results for this search.";
inline constexpr const char* kNoSpecial = "NO_SPECIAL";
inline constexpr const char* kNoSpecialText =
    "Special characters were converted to wildcards in this search. [ ";
inline constexpr const char* kNoSpecialEnd = " ]";
inline constexpr const char* kNoInclude = "NO_INCLUDE";
inline constexpr const char* kNoIncludeText = "No files included in search specification.";
inline constexpr const char* kNoOptions = "NO_OPTIONS";
inline constexpr const char* kNoOptionsText = "No search options specified.";
inline constexpr const char* kNoDirectory = "NO_DIRECTORY";
inline constexpr const char* kNoDirectoryText = "At least one directory specified was unavailable.";
inline constexpr const char* kCaptionStart = "Search Results for ";
inline constexpr const char* kStoredFileUnwritten =
    "The stored file could not be written to the temporary folder, so it is not opened:\r\n";
inline constexpr const char* kStoredFileUnwrittenHelp =
    "\r\nMake room on the disk or check the temporary folder's permissions, then open it again.";
} // namespace USearcher

class TSearcher : public QThread
{
public:
    // Rows of a report handed over at a time: the user-interface thread writes them between two of
    // its events, so the part bounds that pause (the timer's longest gap in bench/SearchBench.cpp).
    static constexpr int kReportPart = 2000;

    // Created suspended; `multiDoc` (borrowed) is the source of the views in scope and must outlive
    // the searcher.
    explicit TSearcher(TMultiDoc* multiDoc);
    ~TSearcher() override;
    TSearcher(const TSearcher&) = delete;
    TSearcher& operator=(const TSearcher&) = delete;

    std::unique_ptr<TNoteSearcher> NoteSearcher;
    std::unique_ptr<TFileSearcher> FileSearcher;
    std::unique_ptr<TDataSearcher> DataSearcher;
    TSearchResultsPort* ResultsWindow = nullptr;
    TSearchGrid* Grid = nullptr;
    TMultiDoc* MultiDoc;

    // 0 current view, 1 current project, 2 views shown in windows, 3 all views.
    uint8_t Scope = 0;
    bool FindInNotes = false;
    bool FindInCaptions = false;
    bool FindInFiles = false;
    bool FindStoredDirectoryNames = false;
    bool FindStoredFileNames = false;
    bool FindStoredWebAddresses = false;
    std::vector<std::string> Directories;
    std::string Inclusions;
    std::string Exclusions;
    std::atomic<bool> DirectoryMissing{false};

    bool Accepted() const { return FAccepted; }
    void SetAccepted(bool accepted) { FAccepted = accepted; }
    bool Finished() const { return FFinished; }
    bool SearchesStoredData() const
    {
        return FindStoredDirectoryNames || FindStoredFileNames || FindStoredWebAddresses;
    }
    // The window and grid the reports write into (nil: nowhere), also given to the searchers. Both
    // are borrowed and must outlive the thread (the results window owns the searcher).
    void AttachGrid(TSearchResultsPort* window, TSearchGrid* grid);

    // Takes the snapshot of the scope and starts the thread at the priority just below normal.
    // User-interface thread only. REQUIRES: called once, with the searchers made.
    void Resume();
    // Stops the file walk at its next folder; the other searches run to their end.
    void Cancel();
    // Stops every search at its next item or folder (the owner is going away); the steps that
    // follow still run.
    void Abandon();
    // The last step: caption, window to the front, warnings, Finished. User-interface thread.
    void ShowFinished();
    void AddWarnings();
    // Returns once the thread has ended (at once when it never ran), meanwhile running the steps
    // it hands over in a local event loop. User-interface thread only.
    void WaitForEnd();

    // The snapshot Resume takes (for tests that run the steps without the thread).
    void TakeSnapshot();
    // The searches in turn, as the thread runs them; each step is handed over by `handOver`.
    // REQUIRES: the snapshot was taken.
    void Execute(const std::function<void(const std::function<void()>&)>& handOver);

protected:
    void run() override;

private:
    // Runs the work, catching and reporting whatever it throws.
    void Guarded(const char* routine, const std::function<void()>& work);
    // Runs the step on the user-interface thread and returns when it is done.
    void HandOver(const std::function<void()>& step);
    // Writes a report of `count` hits through part(first, count) in parts of kReportPart rows on the
    // user-interface thread and returns when the last is written.
    void ReportInParts(int count, const std::function<void(int, int)>& part,
                       const std::function<void(const std::function<void()>&)>& handOver);

    std::vector<TNoteSnapshotView> FNoteViews;
    std::vector<TStoredValue> FStoredValues;
    // The hits of the folders searched before the current one: their rows point to them.
    std::vector<TFileSearcherHitSet> FEarlierFileHits;
    bool FAccepted = false;
    std::atomic<bool> FFinished{false};
};

// Writes the stored document of the project's memNoteDocs that has this file name into the
// private temporary folder ("$" and its base name, created exclusively, mode 0600) and opens it.
// Nothing happens without such a row or project; a name that makes no file, or a failed write,
// is told to the user. User-interface thread only.
void OpenStoredDocument(TComDoc* project, const std::string& fileName);
