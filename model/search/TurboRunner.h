#pragma once
// TTurboRunner: runs a turbo-search filter for a window without holding up its event loop.
// - Fill: the filter's source is filled with a scope's items (their path captions) in steps of a
//   few milliseconds each. The filter keeps the captions for the search alone: a window draws a
//   result's line with ResultLine.
// - Notes: while the notes are included, each item's note text is taken from its project's cache
//   of note texts; the notes whose text is not kept have their stored bytes taken, a slice at a
//   time and never while a store runs, and handed to worker threads that extract the texts in
//   parallel. The texts come back to this thread, which gives them to the filter and keeps them in
//   the projects' caches, so that the next window reads and converts only the notes that changed.
// - Search: a key is searched once the source (and, with notes, every text) is ready: a small
//   source at once, a large one in parts on the workers, this thread's event loop going meanwhile.
//   A key given while a search runs is searched after it, the keys between skipped.
// OnResults tells the window whenever the filter's results are new.
//
// Threads: the runner and the filter belong to the user-interface thread. The workers touch
// nothing but what they are handed: a note's bytes, or a part of a search, which reads only the
// filter's own strings, flags and texts, all left alone by this thread until the search ends.
// Destroying the runner stops the workers and joins them; the texts they extracted are kept. (A
// TWorkPool would make this thread wait for its batches: the workers here take jobs from a queue of
// their own and hand their results back through the event loop.)
// REQUIRES: the filter outlives the runner and is changed only through it while a search runs.

#include "UBaseObj.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TSubdoc;
class TTurboSearch;
struct TNoteForSearch;

class TTurboRunner : public QObject
{
public:
    // Entries of a search part; a source of no more is searched at once.
    static constexpr size_t kPartEntries = 16384;
    // Notes handed to a worker at a time (or fewer, once their bytes add up to kBatchBytes).
    static constexpr size_t kBatchNotes = 256;
    static constexpr size_t kBatchBytes = 1024 * 1024;

    explicit TTurboRunner(TTurboSearch& filter, QObject* parent = nullptr);
    ~TTurboRunner() override;
    TTurboRunner(const TTurboRunner&) = delete;
    TTurboRunner& operator=(const TTurboRunner&) = delete;

    // Empties the filter's source and fills it with the items, in order, by their path captions;
    // the key is searched again once the source is ready. Items are read in the steps, by handle:
    // one gone meanwhile is left out.
    void Fill(const std::vector<TSubdoc*>& items);
    // The filter's IncludeNotes; while set, the items' note texts are prepared.
    void SetIncludeNotes(bool on);
    // Empties the filter's cached levels (TTurboSearch::ClearLevels).
    void ClearLevels();
    // The key to search (TTurboSearch::SetKey).
    void SetKey(const std::string& key);

    // Filling, preparing the notes the key's search waits for, or searching: the results may
    // change yet.
    bool Busy() const;
    // The source holds every item of the last Fill and, with notes, every note text is known.
    bool Ready() const;
    // The line of the filter's result `row`: its item's path caption; empty when the item is gone.
    // REQUIRES: 0 <= row < the filter's ResultCount().
    std::string ResultLine(int row) const;
    // Note texts extracted on the workers since the runner was made (a count for tests).
    int Extracted() const { return FExtracted; }

    // Called on the user-interface thread whenever the filter's results are new.
    std::function<void()> OnResults;
    // How long a step of the fill may hold this thread.
    std::chrono::milliseconds StepTime{8};
    // Entries of a search part (kPartEntries; tests make it small).
    size_t PartEntries = kPartEntries;

private:
    // A note's bytes handed to the workers, and the text they extracted.
    struct TNoteJob;
    struct TDone;

    bool NotesReady() const;
    // The key can be searched now: the source is filled, and the notes are ready or not needed.
    bool CanSearch() const;
    void Schedule(int delay);
    // Fills, takes notes and searches for about `time`.
    void Step(std::chrono::milliseconds time);
    // Adds entries until the step's time is up; true when every item is in.
    bool FillCaptions(const std::chrono::steady_clock::time_point& until);
    // Counts the item for its project's cache of note texts (FProjects).
    void CountForProject(const TSubdoc& item);
    // Makes room in the projects' caches for the texts of the items counted.
    void ReserveNoteTexts();
    // Takes notes until the step's time is up; true when every note is taken.
    bool TakeNotes(const std::chrono::steady_clock::time_point& until);
    // Hands the batch, whose notes' bytes lie one after another in `bytes`, to the workers; both
    // are emptied.
    void HandOver(std::vector<TNoteJob>& batch, std::string& bytes);
    // Keeps the extracted texts in the caches and, with toFilter, gives them to the filter and
    // ends a search whose parts are done.
    void Deliver(bool toFilter);
    // Has Deliver called on this thread. Under FMutex.
    void Wake();
    // Starts the search of the key when it is wanted and can run.
    void SearchWhenReady();
    void EndParts();

    // The worker threads and their queue.
    void Post(std::function<void()> job);
    void Work();
    void StopWorkers();

    TTurboSearch& FFilter;
    QTimer FStepTimer;

    std::vector<TObjHandle> FItems; // of the fill under way
    size_t FNextItem = 0;           // the next item to add
    bool FEmptyWanted = false;      // the source is emptied before the fill's first entry
    bool FFilled = false;
    bool FIncludeNotes = false;
    size_t FNextNote = 0; // the next entry whose note to take
    int FNotesOut = 0;    // texts being extracted for this fill
    uint64_t FFill = 0;   // numbers the fills: late texts of an earlier one go to the caches alone
    std::string FCaption; // scratch
    // Per project (a TViewSet handle) the fill's items, until their notes are taken.
    std::vector<std::pair<TObjHandle, size_t>> FProjects;

    std::string FKey;
    bool FKeyHasWords = false;
    bool FSearchWanted = false;
    bool FSearching = false; // parts are out on the workers
    bool FClearWanted = false;
    std::vector<TDone> FLate;   // texts come while a search ran, given to the filter after it
    std::deque<TDone> FArrived; // texts taken from the workers, not delivered yet
    int FExtracted = 0;

    // Shared with the workers, under FMutex.
    std::mutex FMutex;
    std::condition_variable FWork;
    std::deque<std::function<void()>> FJobs;
    std::vector<TDone> FDone;
    bool FWakePosted = false;
    bool FStopping = false;
    int FPartsLeft = 0;
    size_t FBusyWorkers = 0;
    std::vector<std::thread> FWorkers;
};
