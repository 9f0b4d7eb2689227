#pragma once
// One piece of long work (a project store's deflating and writing) done on a thread of its own,
// so that the thread that started it stays free for its event loop while it waits: the waiting
// thread notices the end, takes the progress the work reported and, at the end, its exception.
// The gateway does the waiting (TGateway::WaitForWork): a bare wait, or a user interface that
// keeps repainting behind a modal progress.
//
// Threads: Start, Ended, WaitFor, Deliver, SetWake and Finish belong to the thread that made the
// object (the waiting thread). Report may be called from the work's thread and from any thread the
// work uses. The progress callback runs on the waiting thread, inside Deliver, so it may reach the
// user interface; the work itself must not. Destroying the object waits for the work's end.

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TBackgroundWork
{
public:
    using TWork = std::function<void()>;
    using TProgress = std::function<void(int percent)>;
    using TWake = std::function<void()>;

    // `progress` (may be empty) receives every percentage the work reports, in order.
    explicit TBackgroundWork(TProgress progress = {});
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    // Runs the work on a thread of its own. Called once.
    void Start(TWork work);
    // From the work: its progress in percent, kept until the waiting thread delivers it.
    void Report(int percent);

    // True once the work has returned or raised.
    bool Ended() const;
    // Blocks until the work has ended, a report is waiting to be delivered or the timeout has
    // passed. True when the work has ended.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Hands the reports made since the last call to the progress callback, in order.
    void Deliver();
    // `wake` is called on the work's thread whenever a report comes or the work ends, so that an
    // event loop waiting for it wakes at once. It runs under the object's lock and must neither
    // block nor call back into the object. Once SetWake returns, the wake it replaced (an empty
    // one stops the calls) is never called again.
    void SetWake(TWake wake);
    // Waits for the end, delivers what is left and raises what the work raised, if anything.
    void Finish();

    // True while any work runs. A store's work holds the project's tables: the thread that started
    // it (the user-interface thread, whose event loop goes on while it waits) reads no table while
    // this is true and leaves what would read one for later.
    static bool AnyRunning();

    // While it lives, AnyRunning is true as well: work on the tables that the user-interface
    // thread does itself in steps, letting its event loop run between them (TGateway::RunSteps),
    // holds them as a store's thread does, and what would read them between the steps waits.
    class TStepsScope
    {
    public:
        TStepsScope() { ++GRunning; }
        ~TStepsScope() { --GRunning; }
        TStepsScope(const TStepsScope&) = delete;
        TStepsScope& operator=(const TStepsScope&) = delete;
    };

private:
    void Run(const TWork& work);

    TProgress FProgress;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<int> FReports; // not delivered yet (under FMutex)
    bool FEnded = false;       // under FMutex
    std::exception_ptr FError; // what the work raised; read once it has ended
    TWake FWake;               // under FMutex
    std::thread FThread;
    static std::atomic<int> GRunning;
};
