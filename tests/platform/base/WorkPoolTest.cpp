/*
 * Checks TWorkPool::Run. Every task of a batch runs exactly once for any thread count and batch
 * size. The caller thread runs tasks itself: all of them in order when there is one thread, and
 * the first one when there are more. A failure is raised only after all tasks have run, and it is
 * the lowest failing index. Batches may also nest inside tasks or come from several threads at
 * once on one pool.
 */
#include "WorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

// Task i increments runs[i], which is captured by reference and so must outlive the tasks.
std::vector<TWorkPool::TTask> Counting(std::vector<std::atomic<int>>& runs)
{
    std::vector<TWorkPool::TTask> tasks;
    for (size_t i = 0; i < runs.size(); ++i)
        tasks.push_back([&runs, i] { ++runs[i]; });
    return tasks;
}

TEST(WorkPoolTest, EveryTaskRunsOnceWhateverTheThreadCount)
{
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        // One pool serves several batches in a row, including an empty batch.
        for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(200)}) {
            std::vector<std::atomic<int>> runs(count);
            auto tasks = Counting(runs);
            pool.Run(tasks);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i].load(), 1) << i;
        }
    }
}

TEST(WorkPoolTest, OneThreadRunsTheTasksInOrderOnTheCaller)
{
    TWorkPool pool(1);
    std::vector<int> order;
    std::vector<TWorkPool::TTask> tasks;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    for (int i = 0; i < 5; ++i)
        tasks.push_back([&, i] {
            order.push_back(i);
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        });
    pool.Run(tasks);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(elsewhere);
}

TEST(WorkPoolTest, TheFirstTaskRunsOnTheCaller)
{
    TWorkPool pool(4);
    for (int round = 0; round < 20; ++round) {
        std::thread::id first;
        std::vector<TWorkPool::TTask> tasks{[&] { first = std::this_thread::get_id(); }};
        // Twenty rounds with eight extra tasks give the pool's own threads every chance to take
        // task 0 if Run allowed that.
        for (int i = 0; i < 8; ++i)
            tasks.push_back([] { std::this_thread::yield(); });
        pool.Run(tasks);
        EXPECT_EQ(first, std::this_thread::get_id());
    }
}

TEST(WorkPoolTest, TheLowestFailingTaskIsRaisedAfterEveryTaskRan)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        std::atomic<int> ran{0};
        std::vector<TWorkPool::TTask> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back([&, i] {
                ++ran;
                if (i == 3 || i == 7)
                    throw std::runtime_error("task " + std::to_string(i));
            });
        try {
            pool.Run(tasks);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Tasks 3 and 7 both throw; whichever finishes first, the lowest index, 3, is the one
            // raised.
            EXPECT_STREQ(e.what(), "task 3");
        }
        // All ten tasks ran, so the failure of task 3 did not cancel tasks 4 to 9.
        EXPECT_EQ(ran.load(), 10);
    }
}

TEST(WorkPoolTest, NestedBatchesEndOnAFullPool)
{
    // Every thread busy with an outer task that waits for inner ones: the waiters work on their
    // own batches, so nothing waits for a thread that never comes.
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        std::atomic<int> inner{0};
        std::vector<TWorkPool::TTask> outer;
        for (int i = 0; i < 12; ++i)
            outer.push_back([&] {
                std::vector<TWorkPool::TTask> tasks;
                for (int j = 0; j < 6; ++j)
                    tasks.push_back([&] { ++inner; });
                // Each outer task runs its own batch of six on the same pool from inside a pool
                // thread.
                pool.Run(tasks);
            });
        pool.Run(outer);
        // 12 outer tasks x 6 inner tasks = 72.
        EXPECT_EQ(inner.load(), 72);
    }
}

TEST(WorkPoolTest, SeveralCallersShareOnePool)
{
    TWorkPool pool(3);
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                // Five copies of one counting task make up each batch.
                std::vector<TWorkPool::TTask> tasks(5, [&] { ++total; });
                pool.Run(tasks);
            }
        });
    for (auto& caller : callers)
        caller.join();
    // 4 callers x 50 rounds x 5 tasks = 1000.
    EXPECT_EQ(total.load(), 4 * 50 * 5);
}

} // namespace
