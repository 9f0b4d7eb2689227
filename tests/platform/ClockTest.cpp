/*
 * Checks the system clock against Qt's own local and UTC readings. It then installs a fixed clock
 * through a seam guard and checks that Now, NowUTC and FormatDateTime read that clock until the
 * guard's scope ends.
 */
#include "Clock.h"
#include "Seam.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(Clock, SystemClockLocalAndUtcDifferByTheZoneOffset)
{
    TSystemClock clock;
    const double utc = clock.NowUTC();
    const double local = clock.Now();
    // offsetFromUtc is in seconds, and dividing by 86400 turns it into days to match local minus
    // UTC.
    const double offsetDays = QDateTime::currentDateTime().offsetFromUtc() / 86400.0;
    // The two readings are taken moments apart; a minute covers that without depending on speed.
    EXPECT_NEAR(local - utc, offsetDays, 1.0 / 1440);
    const double qtUtc = UnixSecondsToDateTime(QDateTime::currentMSecsSinceEpoch() / 1000.0);
    EXPECT_NEAR(utc, qtUtc, 1.0 / 1440);
}

TEST(Clock, InstalledClockAnswersUntilTheGuardEnds)
{
    // Noon on 2024-03-05, with UTC one hour (1/24 day) behind it, as the NowUTC expectation shows.
    TFixedClock fixed(EncodeDate(2024, 3, 5) + 0.5, 1.0 / 24);
    {
        TSeamGuard<TClock> guard(&fixed, InstallClock);
        EXPECT_EQ(Now(), EncodeDate(2024, 3, 5) + 0.5);
        EXPECT_DOUBLE_EQ(NowUTC(), EncodeDate(2024, 3, 5) + 0.5 - 1.0 / 24);
        fixed.AdvanceMilliseconds(1000);
        EXPECT_EQ(FormatDateTime("hh:nn:ss", Now()), "12:00:01");
    }
    EXPECT_NE(&Clock(), &fixed);
}

} // namespace
