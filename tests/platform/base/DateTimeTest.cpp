/*
 * Tests the day-count date-time, where whole days count from 1899-12-30 (day 0 in the first case)
 * and the fraction is the time of day. It covers encoding and decoding across the calendar's ends,
 * refusal of invalid parts, and formatting with format strings against explicit and program-wide
 * settings. It also covers conversion to and from Unix seconds.
 */
#include "DateTime.h"

#include "Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct TDateCase {
    int Year, Month, Day;
    double Days;
    int DayOfWeek; // 1 = Sunday
};

TEST(DateTime, EncodesAndDecodesCalendarDates)
{
    // Day 61 for 1900-03-01 follows from 1900 not being a leap year: 1900-01-01 is day 2, plus 31
    // January days and 28 February days gives 61.
    const TDateCase cases[] = {
        {1899, 12, 30, 0, 7},  {1899, 12, 31, 1, 1},       {1900, 1, 1, 2, 2},
        {1900, 3, 1, 61, 5},   {2000, 2, 29, 36585, 3},    {2024, 3, 5, 45356, 3},
        {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6}, {1899, 12, 29, -1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day));
        // Compared exactly, since whole day numbers are exact in a double.
        EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Days);
        const TDateParts parts = DecodeDateTime(c.Days);
        EXPECT_EQ(parts.Year, c.Year);
        EXPECT_EQ(parts.Month, c.Month);
        EXPECT_EQ(parts.Day, c.Day);
        EXPECT_EQ(parts.DayOfWeek, c.DayOfWeek);
    }
}

TEST(DateTime, RefusesInvalidDatesAndTimes)
{
    // 2023 has no February 29, and month 13, year 0, hour 24 and minute 60 each fall just outside
    // their ranges.
    EXPECT_THROW(EncodeDate(2023, 2, 29), Exception);
    EXPECT_THROW(EncodeDate(2024, 13, 1), Exception);
    EXPECT_THROW(EncodeDate(0, 1, 1), Exception);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), Exception);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), Exception);
}

TEST(DateTime, DecodesTimeOfDayRoundedToMilliseconds)
{
    const double value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 123);
    const TDateParts parts = DecodeDateTime(value);
    EXPECT_EQ(parts.Hour, 14);
    EXPECT_EQ(parts.Minute, 7);
    EXPECT_EQ(parts.Second, 9);
    EXPECT_EQ(parts.Millisecond, 123);

    // Just below midnight rounds up into the next day.
    const TDateParts late = DecodeDateTime(EncodeDate(2024, 3, 5) + 0.9999999999);
    EXPECT_EQ(late.Day, 6);
    EXPECT_EQ(late.Hour, 0);

    // A negative value is a day before 1899-12-30 with a positive time of day.
    const TDateParts negative = DecodeDateTime(-1.25);
    EXPECT_EQ(negative.Day, 29);
    EXPECT_EQ(negative.Hour, 6);
    // So is the first day of the calendar at noon; the day before it is no date.
    const TDateParts first = DecodeDateTime(MinDateTime - 0.5);
    EXPECT_EQ(first.Year, 1);
    EXPECT_EQ(first.Hour, 12);
    EXPECT_TRUE(IsCalendarDateTime(MinDateTime - 0.5));
    EXPECT_FALSE(IsCalendarDateTime(MinDateTime - 1));
    // Outside the calendar DecodeDateTime does not throw, and this value gives year 1899.
    EXPECT_EQ(DecodeDateTime(MinDateTime - 1).Year, 1899);
}

struct TFormatCase {
    const char* Format;
    const char* Expected;
};

TEST(DateTime, FormatsWithFormatStrings)
{
    TFormatSettings settings;
    settings.ShortDateFormat = "YYYYMMDD";
    settings.ShortTimeFormat = "hh:nn";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.LongDateFormat = "dddd, d mmmm yyyy";
    settings.DateSeparator = '/';
    const double value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    // Tokens match in either case, but the case of am/pm and a/p sets the case of the output. m
    // and mm mean minutes right after an h token, even across a blank, and the month otherwise.
    // Quoted text is copied literally, an unterminated quote runs to the end, and an empty format
    // acts as c.
    const TFormatCase cases[] = {
        {"YYYYMMDD", "20240305"},
        {"hh:nn", "14:07"},
        {"DD-MMM-YY HH:NN:SS", "05-Mar-24 14:07:09"},
        {"DD-MMM-YY", "05-Mar-24"},
        {"d/m/yy", "5/3/24"},
        {"mmmm dddd ddd", "March Tuesday Tue"},
        {"h:m", "14:7"},    // m after h means minutes
        {"hh mm", "14 07"}, // also across a blank
        {"mm", "03"},       // alone it is the month
        {"yyy", "2024"},    // more than two y: four digits
        {"y", "24"},
        {"zzz z", "045 45"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"h ampm", "2 PM"},
        {"'hh' \"nn\" hh", "hh nn 14"},
        {"ddddd", "20240305"},
        {"dddddd", "Tuesday, 5 March 2024"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "20240305 14:07:09"},
        {"", "20240305 14:07:09"},
        {"[x]", "[x]"},
        {"'unterminated", "unterminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        EXPECT_EQ(FormatDateTime(c.Format, value, settings), c.Expected);
    }
}

TEST(DateTime, TwelveHourClockAtMidnightAndNoon)
{
    TFormatSettings settings;
    // Twelve-hour hours run 12, 1 … 11, so midnight shows 12 AM and noon shows 12 PM.
    EXPECT_EQ(FormatDateTime("h AM/PM", EncodeDate(2024, 1, 1), settings), "12 AM");
    EXPECT_EQ(FormatDateTime("h AM/PM", EncodeDate(2024, 1, 1) + 0.5, settings), "12 PM");
}

TEST(DateTime, CFormatLeavesOutMidnightAndFormatsThatNameThemselvesEnd)
{
    TFormatSettings settings;
    settings.ShortDateFormat = "YYYYMMDD";
    // At exactly midnight, c shows only the short date.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), settings), "20240305");
    settings.ShortDateFormat = "ddddd";
    settings.LongTimeFormat = "tt";
    // Here the short date format is ddddd and the long time format is tt, so each names itself;
    // expanding them through c must end rather than loop, for 1899-12-31 at noon.
    EXPECT_NO_THROW(FormatDateTime("c", 1.5, settings));
}

TEST(DateTime, ProgramWideSettingsDriveShortTexts)
{
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "YYYYMMDD";
    FormatSettings().ShortTimeFormat = "hh:nn";
    const double value = EncodeDate(2024, 3, 5) + EncodeTime(9, 5, 0, 0);
    EXPECT_EQ(DateToStr(value), "20240305");
    EXPECT_EQ(FormatDateTime("t", value), "09:05");
    // EXPECT failures do not leave the test early, so this restore of the program-wide settings is
    // reached even when they fail.
    FormatSettings() = saved;
}

TEST(DateTime, UnixSecondsConversion)
{
    // 25569 is the day number of 1970-01-01.
    EXPECT_EQ(UnixSecondsToDateTime(0), 25569.0);
    // (45356.5 - 25569) x 86400 = 1709640000 seconds.
    EXPECT_DOUBLE_EQ(DateTimeToUnixSeconds(EncodeDate(2024, 3, 5) + 0.5), 1709640000.0);
}

} // namespace
