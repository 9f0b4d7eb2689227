/*
 * Checks that work started on another thread hands its Report calls to the waiting thread, which
 * receives them through Deliver in report order. It also checks that Finish rethrows whatever the
 * work raised. WaitDelivering alternates WaitFor and Deliver until the work ends. The wake
 * callback set with SetWake must fire for a report and stay silent once cleared.
 */
#include "BackgroundWork.h"

#include "Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Waits as the gateway's bare wait does.
void WaitDelivering(TBackgroundWork& work)
{
    // The loop ends once WaitFor reports the end; until then each false result is followed by a
    // Deliver so that queued reports reach the callback.
    while (!work.WaitFor(5ms))
        work.Deliver();
}

TEST(BackgroundWorkTest, TheWorkRunsApartAndItsReportsReachTheWaitingThreadInOrder)
{
    const std::thread::id waiting = std::this_thread::get_id();
    std::vector<int> delivered;
    bool onWaitingThread = true;
    TBackgroundWork work([&](int percent) {
        delivered.push_back(percent);
        // Records whether every delivery ran on the thread that called WaitFor and Deliver.
        onWaitingThread = onWaitingThread && std::this_thread::get_id() == waiting;
    });
    std::thread::id worker;
    work.Start([&] {
        worker = std::this_thread::get_id();
        for (int percent = 0; percent <= 100; percent += 5)
            work.Report(percent);
    });
    WaitDelivering(work);
    work.Finish();
    EXPECT_TRUE(work.Ended());
    EXPECT_NE(worker, waiting);
    EXPECT_TRUE(onWaitingThread);
    std::vector<int> expected;
    for (int percent = 0; percent <= 100; percent += 5)
        expected.push_back(percent);
    EXPECT_EQ(delivered, expected);
}

TEST(BackgroundWorkTest, WhatTheWorkRaisesIsRaisedOnTheWaitingThreadAfterItsReports)
{
    std::vector<int> delivered;
    TBackgroundWork work([&](int percent) { delivered.push_back(percent); });
    work.Start([&] {
        work.Report(40);
        throw std::runtime_error("disk gone");
    });
    WaitDelivering(work);
    try {
        // Finish, not the waiting loop, raises what the work threw, and the report of 40 made
        // before the throw has still been delivered.
        work.Finish();
        ADD_FAILURE() << "Finish raised nothing";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk gone");
    }
    EXPECT_EQ(delivered, std::vector<int>{40});
}

TEST(BackgroundWorkTest, TheWakeIsCalledForReportsAndTheEndUntilItIsCleared)
{
    TGate gate;
    // Atomic because the wake is called from the worker thread.
    std::atomic<int> wakes{0};
    std::vector<int> delivered;
    TBackgroundWork work([&](int percent) { delivered.push_back(percent); });
    work.SetWake([&] { ++wakes; });
    work.Start([&] {
        work.Report(10);
        gate.Pass();
        work.Report(20);
    });
    // The report wakes the waiting side; the work then waits at the gate.
    EXPECT_FALSE(work.WaitFor(10s));
    EXPECT_EQ(wakes.load(), 1);
    work.Deliver();
    EXPECT_EQ(delivered, std::vector<int>{10});

    // Cleared before the gate opens, so the report of 20 and the end happen with no wake set;
    // Finish still delivers the 20.
    work.SetWake({});
    gate.Open();
    work.Finish();
    EXPECT_EQ(wakes.load(), 1) << "neither the last report nor the end called a cleared wake";
    EXPECT_EQ(delivered, (std::vector<int>{10, 20}));
}

} // namespace
