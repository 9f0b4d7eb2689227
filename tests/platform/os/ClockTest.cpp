/*
 * Checks that the system clock's local and UTC readings, counted in days, differ by the zone
 * offset and track the standard clock. Also checks that a fixed clock installed through a scoped
 * guard is what Now, NowUTC and formatting see until the guard ends.
 */
#include "Clock.h"
#include "FixedClock.h"
#include "Seam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{

TEST(Clock, SystemClockLocalAndUtcDifferByTheZoneOffset)
{
    TSystemClock clock;
    const double utc = clock.NowUTC();
    const double local = clock.Now();
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_gmtoff is in seconds east of UTC, so dividing by the 86400 seconds in a day puts it on
    // the day scale that Now and NowUTC use.
    const double offsetDays = static_cast<double>(parts.tm_gmtoff) / 86400.0;
    // The two readings are taken moments apart; a minute covers that without depending on speed.
    EXPECT_NEAR(local - utc, offsetDays, 1.0 / 1440);
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double referenceUtc = UnixSecondsToDateTime(std::chrono::duration<double>(sinceEpoch).count());
    EXPECT_NEAR(utc, referenceUtc, 1.0 / 1440);
}

TEST(Clock, InstalledClockAnswersUntilTheGuardEnds)
{
    // The base is noon, half a day past midnight, and the second argument is a one-hour zone
    // offset as a day fraction, which NowUTC subtracts from the local reading.
    TFixedClock fixed(EncodeDate(2024, 3, 5) + 0.5, 1.0 / 24);
    {
        TSeamGuard<TClock> guard(&fixed, InstallClock);
        EXPECT_EQ(Now(), EncodeDate(2024, 3, 5) + 0.5);
        EXPECT_DOUBLE_EQ(NowUTC(), EncodeDate(2024, 3, 5) + 0.5 - 1.0 / 24);
        fixed.AdvanceMilliseconds(1000);
        // Advancing 1000 ms moves noon to one second past it.
        EXPECT_EQ(FormatDateTime("hh:nn:ss", Now()), "12:00:01");
    }
    EXPECT_NE(&Clock(), &fixed);
}

} // namespace
