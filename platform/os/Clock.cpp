/*
 * Implements the system clock and a process-wide clock pointer that Now and NowUTC forward to. The
 * pointer is atomic so that other threads can load it while InstallClock exchanges it; passing
 * null puts the system clock back.
 */
#include "Clock.h"

#include <atomic>
#include <ctime>

namespace
{

TSystemClock gSystemClock;
std::atomic<TClock*> gClock{&gSystemClock};

} // namespace

TDateTime TSystemClock::Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    // Adds the fraction of the local day to the date, so 12:00:00 adds 0.5.
    const double secondsOfDay =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(ts.tv_nsec) / 1e9;
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + secondsOfDay / 86400.0;
}

TDateTime TSystemClock::NowUTC()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixSecondsToDateTime(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

TClock& Clock()
{
    return *gClock.load();
}

TClock* InstallClock(TClock* clock)
{
    return gClock.exchange(clock ? clock : &gSystemClock);
}

TDateTime Now()
{
    return Clock().Now();
}

TDateTime NowUTC()
{
    return Clock().NowUTC();
}
