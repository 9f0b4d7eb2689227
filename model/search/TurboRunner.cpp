#include "search/TurboRunner.h"

#include "BackgroundWork.h"
#include "Process.h"
#include "UtlStr.h"
#include "WorkPool.h"
#include "outline/ItemText.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "outline/UTurboSearch.h"

#include <algorithm>
#include <iterator>

namespace
{

using TClock = std::chrono::steady_clock;

// Items or notes handled between two looks at the clock.
constexpr size_t kClockEvery = 64;
// The longest step taken at once when a fill starts.
constexpr std::chrono::milliseconds kFirstStepTime{2};
// How long to wait for a store's end before the notes are taken again.
constexpr int kStoreWaitMs = 20;

// Half the cores, at most four: the user-interface thread and the rest of the system keep the
// others. Converting notes allocates as fast as it reads, so more threads gain little and hold up
// everything else that touches memory.
size_t WorkerCount()
{
    return static_cast<size_t>(std::clamp(TWorkPool::DefaultThreads() / 2, 1, 4));
}

} // namespace

struct TTurboRunner::TNoteJob {
    int Entry = 0;
    TNoteForSearch Taken; // its bytes in the batch's buffer, up to End
    size_t End = 0;
};

struct TTurboRunner::TDone {
    uint64_t Fill = 0;
    int Entry = 0;
    TNoteForSearch Taken; // its bytes released
    TTurboSearch::TNoteText Text;
};

TTurboRunner::TTurboRunner(TTurboSearch& filter, QObject* parent) : QObject(parent), FFilter(filter)
{
    FStepTimer.setSingleShot(true);
    connect(&FStepTimer, &QTimer::timeout, this, [this] { Step(StepTime); });
}

TTurboRunner::~TTurboRunner()
{
    StopWorkers();
    // What the workers extracted is kept for the next search; the filter may be gone already.
    Deliver(false);
}

void TTurboRunner::Fill(const std::vector<TSubdoc*>& items)
{
    FItems.clear();
    FItems.reserve(items.size());
    for (const TSubdoc* item : items)
        if (item)
            FItems.push_back(item->Handle());
    ++FFill;
    FNextItem = 0;
    FNextNote = 0;
    FNotesOut = 0;
    FFilled = false;
    FEmptyWanted = true;
    FSearchWanted = true;
    FProjects.clear();
    // A short first step at once: a small scope is listed before this returns.
    Step(std::min(StepTime, kFirstStepTime));
}

void TTurboRunner::SetIncludeNotes(bool on)
{
    if (on == FIncludeNotes)
        return;
    FIncludeNotes = on;
    if (on)
        Schedule(0);
}

void TTurboRunner::ClearLevels()
{
    FClearWanted = true;
}

void TTurboRunner::SetKey(const std::string& key)
{
    FKey = key;
    // A key without words keeps every entry whatever the notes say.
    FKeyHasWords = !UtlStr::CommaTextItems(key).empty();
    FSearchWanted = true;
    SearchWhenReady();
}

std::string TTurboRunner::ResultLine(int row) const
{
    const TSubdoc* item = TSubdoc::FromHandle(FFilter.ResultObject(row));
    return item ? item->PathCaption() : std::string();
}

bool TTurboRunner::NotesReady() const
{
    return !FIncludeNotes || (FNextNote >= static_cast<size_t>(FFilter.ItemCount()) && FNotesOut == 0);
}

bool TTurboRunner::Ready() const
{
    return FFilled && NotesReady();
}

bool TTurboRunner::Busy() const
{
    return FSearching || FSearchWanted || !FFilled;
}

bool TTurboRunner::CanSearch() const
{
    return FFilled && !FEmptyWanted && (!FKeyHasWords || NotesReady());
}

void TTurboRunner::Schedule(int delay)
{
    if (!FStepTimer.isActive() || delay < FStepTimer.remainingTime())
        FStepTimer.start(delay);
}

void TTurboRunner::Step(std::chrono::milliseconds time)
{
    // The workers read the filter while a search runs: its end steps on.
    if (FSearching)
        return;
    const TClock::time_point until = TClock::now() + time;
    if (FEmptyWanted) {
        FFilter.ClearItems();
        FFilter.SetIncludeNotes(FIncludeNotes);
        FEmptyWanted = false;
        // The window lists nothing until the source is searched again.
        if (OnResults)
            OnResults();
    }
    if (!FFilled) {
        FFilled = FillCaptions(until);
        if (!FFilled) {
            Schedule(0);
            return;
        }
    }
    if (FIncludeNotes && FNextNote < static_cast<size_t>(FFilter.ItemCount())) {
        // A store's work holds the tables: the notes are taken once it has ended.
        if (TBackgroundWork::AnyRunning()) {
            Schedule(kStoreWaitMs);
            return;
        }
        if (!TakeNotes(until))
            Schedule(0);
    }
    SearchWhenReady();
}

bool TTurboRunner::FillCaptions(const TClock::time_point& until)
{
    size_t done = 0;
    while (FNextItem < FItems.size()) {
        if (++done % kClockEvery == 0) {
            // The strings' room for the rest, as long as those added so far: grown seldom, early.
            if (done == kClockEvery && FFilter.ItemCount() > 0) {
                const size_t count = static_cast<size_t>(FFilter.ItemCount());
                const size_t rest = FItems.size() - FNextItem;
                FFilter.Reserve(rest, FFilter.TextBytes() / count * rest * 9 / 8, false);
            }
            if (TClock::now() >= until)
                return false;
        }
        if (const TSubdoc* item = TSubdoc::FromHandle(FItems[FNextItem])) {
            CountForProject(*item);
            FCaption.clear();
            item->AppendPathCaption(FCaption);
            FFilter.AddItem(FCaption, item, false);
        }
        ++FNextItem;
    }
    std::vector<TObjHandle>().swap(FItems);
    FNextItem = 0;
    return true;
}

void TTurboRunner::CountForProject(const TSubdoc& item)
{
    const TViewSet* project = item.ViewSet();
    const TObjHandle handle = project ? project->Handle() : 0;
    if (FProjects.empty() || FProjects.back().first != handle) {
        const auto found = std::find_if(FProjects.begin(), FProjects.end(),
                                        [handle](const auto& counted) { return counted.first == handle; });
        if (found == FProjects.end()) {
            FProjects.emplace_back(handle, 0);
        } else {
            // The one found goes last, where the next item of the same project finds it at once.
            std::rotate(found, found + 1, FProjects.end());
        }
    }
    ++FProjects.back().second;
}

void TTurboRunner::ReserveNoteTexts()
{
    // Room in each project's cache for a text per item, made while it is empty rather than grown
    // step by step, each growth moving every text kept so far at once.
    for (const auto& [handle, count] : FProjects)
        if (auto* project = dynamic_cast<TViewSet*>(TBaseObj::FromHandle(handle)))
            project->NoteTexts.Reserve(count);
    FProjects.clear();
}

bool TTurboRunner::TakeNotes(const TClock::time_point& until)
{
    if (FNextNote == 0)
        ReserveNoteTexts();
    // The notes' bytes go one after another into one buffer per batch: no allocation per note here,
    // and none freed per note by the workers.
    std::vector<TNoteJob> batch;
    std::string bytes;
    size_t done = 0;
    const auto count = static_cast<size_t>(FFilter.ItemCount());
    bool finished = true;
    while (FNextNote < count) {
        if (++done % kClockEvery == 0 && TClock::now() >= until) {
            finished = false;
            break;
        }
        const int entry = static_cast<int>(FNextNote++);
        TSubdoc* item = TSubdoc::FromHandle(FFilter.ItemObject(entry));
        if (!item)
            continue; // a reference, or an item gone: no note
        if (bytes.empty())
            bytes.reserve(kBatchBytes / 4); // a batch of notes of 1 KiB, grown seldom for larger
        TNoteForSearch taken = TakeNoteForSearch(*item, bytes);
        if (taken.Text) {
            FFilter.SetNoteText(entry, std::move(taken.Text));
            continue;
        }
        batch.push_back({entry, std::move(taken), bytes.size()});
        if (batch.size() >= kBatchNotes || bytes.size() >= kBatchBytes)
            HandOver(batch, bytes);
    }
    HandOver(batch, bytes);
    return finished;
}

void TTurboRunner::HandOver(std::vector<TNoteJob>& batch, std::string& bytes)
{
    if (batch.empty())
        return;
    FNotesOut += static_cast<int>(batch.size());
    Post([this, fill = FFill, jobs = std::move(batch), bytes = std::move(bytes)]() mutable {
        std::vector<TDone> done;
        done.reserve(jobs.size());
        size_t start = 0;
        for (TNoteJob& job : jobs) {
            TDone text;
            text.Fill = fill;
            text.Entry = job.Entry;
            text.Text = std::make_shared<const std::string>(
                NoteSearchText(std::string_view(bytes).substr(start, job.End - start)));
            start = job.End;
            text.Taken = std::move(job.Taken);
            done.push_back(std::move(text));
        }
        std::string().swap(bytes);
        std::lock_guard lock(FMutex);
        for (TDone& text : done)
            FDone.push_back(std::move(text));
        Wake();
    });
    batch.clear();
    bytes.clear();
}

void TTurboRunner::Wake()
{
    // Under FMutex. One call on this thread takes whatever is done by then.
    if (FWakePosted)
        return;
    FWakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            Deliver(true);
            SearchWhenReady();
        },
        Qt::QueuedConnection);
}

void TTurboRunner::Deliver(bool toFilter)
{
    const TClock::time_point until = TClock::now() + StepTime;
    bool partsDone = false;
    {
        std::lock_guard lock(FMutex);
        std::move(FDone.begin(), FDone.end(), std::back_inserter(FArrived));
        FDone.clear();
        FWakePosted = false;
        partsDone = FSearching && FPartsLeft == 0;
    }
    size_t done = 0;
    TNoteTextKeeper keeper;
    while (!FArrived.empty()) {
        // A backlog is taken a step's time at a time, the event loop going between.
        if (toFilter && ++done % kClockEvery == 0 && TClock::now() >= until) {
            std::lock_guard lock(FMutex);
            Wake();
            break;
        }
        TDone text = std::move(FArrived.front());
        FArrived.pop_front();
        ++FExtracted;
        keeper.Keep(text.Taken, text.Text);
        if (!toFilter || text.Fill != FFill)
            continue;
        --FNotesOut;
        // While a search runs the filter is the workers': the texts wait for its end.
        if (FSearching)
            FLate.push_back(std::move(text));
        else
            FFilter.SetNoteText(text.Entry, std::move(text.Text));
    }
    if (partsDone && toFilter)
        EndParts();
}

void TTurboRunner::SearchWhenReady()
{
    if (FSearching || !FSearchWanted || !CanSearch())
        return;
    FSearchWanted = false;
    if (FClearWanted) {
        // The items cannot change while the window is open: what is known of them stays.
        FFilter.EmptyLevels();
        FClearWanted = false;
    }
    FFilter.SetIncludeNotes(FIncludeNotes);
    if (static_cast<size_t>(FFilter.ItemCount()) <= PartEntries) {
        FFilter.SetKey(FKey);
        if (OnResults)
            OnResults();
        return;
    }
    FFilter.BeginSearch(FKey, PartEntries);
    FSearching = true;
    FPartsLeft = FFilter.PartCount();
    for (int part = 0; part < FFilter.PartCount(); ++part)
        Post([this, part] {
            FFilter.SearchPart(part);
            std::lock_guard lock(FMutex);
            if (--FPartsLeft == 0)
                Wake();
        });
}

void TTurboRunner::EndParts()
{
    FFilter.EndSearch();
    FSearching = false;
    for (TDone& text : FLate)
        FFilter.SetNoteText(text.Entry, std::move(text.Text));
    FLate.clear();
    // A newer key, or a fill waiting for the search's end, goes first: these results are old.
    if (!FSearchWanted && OnResults)
        OnResults();
    Schedule(0);
}

void TTurboRunner::Post(std::function<void()> job)
{
    std::lock_guard lock(FMutex);
    if (FStopping)
        return;
    FJobs.push_back(std::move(job));
    const size_t wanted = std::min<size_t>(WorkerCount(), FJobs.size() + FBusyWorkers);
    while (FWorkers.size() < wanted)
        FWorkers.emplace_back([this] { Work(); });
    FWork.notify_one();
}

void TTurboRunner::Work()
{
    // The user-interface thread goes first whenever the processors are all busy.
    LowerCurrentThreadPriority();
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStopping || !FJobs.empty(); });
        if (FStopping)
            return;
        std::function<void()> job = std::move(FJobs.front());
        FJobs.pop_front();
        ++FBusyWorkers;
        lock.unlock();
        job();
        lock.lock();
        --FBusyWorkers;
    }
}

void TTurboRunner::StopWorkers()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        FJobs.clear();
    }
    FWork.notify_all();
    for (std::thread& worker : FWorkers)
        worker.join();
    FWorkers.clear();
}
