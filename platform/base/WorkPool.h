#pragma once
// A few threads that run the tasks of one long operation (opening or storing a project) beside
// the thread that asked for them.
//
// Run hands over a batch of tasks and returns when every task of the batch has ended. A task may
// itself call Run (the indexes of one table built while the tables load): whoever called Run
// works on its own batch while it waits, and idle threads help with any batch, so nested batches
// neither deadlock nor leave threads idle while work is waiting.
//
// Threads: Run may be called from any thread, also from inside a task. A pool of one thread has
// no threads of its own: it runs every batch in task order on the caller, which is exactly a
// serial run of the same work. The pool must outlive every Run under way; destroying it joins its
// threads.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkPool
{
public:
    using TTask = std::function<void()>;

    // `threads`: how many threads may work at once, the caller of Run included; 0 or less means
    // one per processor core.
    explicit TWorkPool(int threads);
    ~TWorkPool();
    TWorkPool(const TWorkPool&) = delete;
    TWorkPool& operator=(const TWorkPool&) = delete;

    int Threads() const { return static_cast<int>(FThreads.size()) + 1; }
    // One per processor core, at least 1.
    static int DefaultThreads();

    // Runs every task and returns when all have ended. Task 0 always runs on the calling thread
    // (so a caller that reports progress can put the longest task first). When tasks raise, the
    // other tasks still run and the exception of the lowest-numbered failing task is raised here.
    void Run(std::vector<TTask>& tasks);

private:
    struct TBatch;
    void Work();
    void Execute(TBatch& batch, size_t index);
    TBatch* OpenBatch(); // under FMutex: the newest batch with a task left to start, or null

    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TBatch*> FOpen; // batches with tasks not yet started, oldest first
    bool FStop = false;
    std::vector<std::thread> FThreads;
};
