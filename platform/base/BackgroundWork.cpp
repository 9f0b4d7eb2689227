/*
 * Runs one work function on its own thread and passes its outcome back through state guarded by
 * FMutex. Run records the exception and the end, and Report queues percentages; both notify
 * FChanged and the wake callback. The waiting thread polls with WaitFor or Ended, drains reports
 * with Deliver, and finally calls Finish, which joins the thread, delivers what is left and
 * rethrows.
 */
#include "BackgroundWork.h"

#include <utility>

TBackgroundWork::TBackgroundWork(TProgress progress) : FProgress(std::move(progress)) {}

TBackgroundWork::~TBackgroundWork()
{
    // The thread's lambda captures this, so the object must not die before the thread is joined.
    if (FThread.joinable())
        FThread.join();
}

void TBackgroundWork::Start(TWork work)
{
    FThread = std::thread([this, work = std::move(work)] { Run(work); });
}

void TBackgroundWork::Run(const TWork& work)
{
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        // Catching everything keeps an exception from leaving the thread, which would end the
        // process; it is carried to Finish instead.
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FError = error;
    FEnded = true;
    FChanged.notify_all();
    if (FWake)
        FWake();
}

void TBackgroundWork::Report(int percent)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FReports.push_back(percent);
    FChanged.notify_all();
    if (FWake)
        FWake();
}

bool TBackgroundWork::Ended() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FEnded;
}

bool TBackgroundWork::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // The predicate guards against spurious wakeups; a pending report also ends the wait, so a
    // false return may just mean there is progress to deliver.
    FChanged.wait_for(lock, timeout, [this] { return FEnded || !FReports.empty(); });
    return FEnded;
}

void TBackgroundWork::Deliver()
{
    std::vector<int> reports;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Reports are swapped out under the lock and handed over after it is released, so a slow
        // progress callback never blocks Report on the work's thread.
        reports.swap(FReports);
    }
    if (FProgress)
        for (const int percent : reports)
            FProgress(percent);
}

void TBackgroundWork::SetWake(TWake wake)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FWake = std::move(wake);
}

void TBackgroundWork::Finish()
{
    if (FThread.joinable())
        FThread.join();
    Deliver();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Clearing FError means a second Finish does not raise the same exception again.
        error = std::exchange(FError, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}
