#include "WorkPool.h"

#include <algorithm>
#include <exception>

struct TWorkPool::TBatch {
    std::vector<TTask>* Tasks = nullptr;
    size_t Next = 0;  // the next task to start (under the pool's mutex)
    size_t Ended = 0; // tasks that have ended (under the pool's mutex)
    size_t ErrorIndex = 0;
    std::exception_ptr Error; // of the lowest-numbered failing task (under the pool's mutex)
    std::condition_variable Finished;
};

TWorkPool::TWorkPool(int threads)
{
    if (threads <= 0)
        threads = DefaultThreads();
    for (int i = 1; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TWorkPool::~TWorkPool()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

int TWorkPool::DefaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

TWorkPool::TBatch* TWorkPool::OpenBatch()
{
    // The newest batch first: a nested batch is what an older task waits for.
    for (auto it = FOpen.rbegin(); it != FOpen.rend(); ++it)
        if ((*it)->Next < (*it)->Tasks->size())
            return *it;
    return nullptr;
}

void TWorkPool::Execute(TBatch& batch, size_t index)
{
    std::exception_ptr error;
    try {
        (*batch.Tasks)[index]();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(FMutex);
    if (error && (!batch.Error || index < batch.ErrorIndex)) {
        batch.Error = error;
        batch.ErrorIndex = index;
    }
    if (++batch.Ended == batch.Tasks->size())
        batch.Finished.notify_all();
}

void TWorkPool::Work()
{
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        TBatch* batch = nullptr;
        FWake.wait(lock, [&] { return FStop || (batch = OpenBatch()) != nullptr; });
        if (FStop)
            return;
        const size_t index = batch->Next++;
        if (batch->Next == batch->Tasks->size())
            FOpen.erase(std::find(FOpen.begin(), FOpen.end(), batch));
        lock.unlock();
        Execute(*batch, index);
        lock.lock();
    }
}

void TWorkPool::Run(std::vector<TTask>& tasks)
{
    if (tasks.empty())
        return;
    TBatch batch;
    batch.Tasks = &tasks;
    if (FThreads.empty() || tasks.size() == 1) {
        for (size_t i = 0; i < tasks.size(); ++i)
            Execute(batch, i);
    } else {
        batch.Next = 1; // task 0 is the caller's
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FOpen.push_back(&batch);
        }
        FWake.notify_all();
        Execute(batch, 0);
        std::unique_lock<std::mutex> lock(FMutex);
        while (batch.Next < tasks.size()) {
            const size_t index = batch.Next++;
            lock.unlock();
            Execute(batch, index);
            lock.lock();
        }
        // Every task has started; the ones on other threads end without waiting for this one.
        const auto open = std::find(FOpen.begin(), FOpen.end(), &batch);
        if (open != FOpen.end())
            FOpen.erase(open);
        batch.Finished.wait(lock, [&] { return batch.Ended == tasks.size(); });
    }
    if (batch.Error)
        std::rethrow_exception(batch.Error);
}
