#include "TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

// Runs the test body in a given local zone and restores the previous one.
class TimeZoneTest : public ::testing::Test
{
protected:
    void UseZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        FHadZone = old != nullptr;
        FOldZone = old ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneTest() override
    {
        if (FHadZone)
            setenv("TZ", FOldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    bool FHadZone = false;
    std::string FOldZone;
};

// The offset is the one in force at the converted instant, summer time included.
TEST_F(TimeZoneTest, OffsetFollowsTheZoneRulesAtThatInstant)
{
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double winterNoon = 46037.5; // 2026-01-15 12:00 UTC
    const double summerNoon = 46204.5; // 2026-07-01 12:00 UTC
    EXPECT_NEAR(UtcToLocalDateTime(winterNoon), winterNoon + 1.0 / 24, 1e-9);
    EXPECT_NEAR(UtcToLocalDateTime(summerNoon), summerNoon + 2.0 / 24, 1e-9);

    UseZone("UTC0");
    EXPECT_NEAR(UtcToLocalDateTime(summerNoon), summerNoon, 1e-9);
}

} // namespace
