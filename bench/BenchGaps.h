#pragma once
// How long the window's event loop waits while a command runs: a precise 10 ms timer ticks
// throughout, and the longest gap between two ticks (the start and end of the command counting
// as ticks) is the longest the window could not answer. Needs a running QApplication.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

// The longest gap and the command's wall time, in milliseconds.
struct TGaps {
    double Longest = 0;
    double Time = 0;
};

template <class TRun> TGaps MeasureGaps(TRun run)
{
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
    timer.start();
    clock.start();
    ticks.push_back(0);
    run();
    ticks.push_back(clock.nsecsElapsed());
    timer.stop();
    TGaps gaps;
    for (size_t i = 1; i < ticks.size(); ++i)
        gaps.Longest = std::max(gaps.Longest, double(ticks[i] - ticks[i - 1]) / 1e6);
    gaps.Time = double(ticks.back()) / 1e6;
    return gaps;
}
