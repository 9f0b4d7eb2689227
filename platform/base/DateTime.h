#pragma once
// Date-time values as the program keeps them: a double holding days since 1899-12-30, the
// fraction being the time of day. Encoding, decoding and the format-string formatter, plus the
// program-wide format settings (short and long date and time formats, month and day names).

#include <array>
#include <cstdint>
#include <string>

using TDateTime = double;

// Days from 0001-01-01 to 1899-12-30 in the proleptic Gregorian calendar: day 1 of the
// day-number count that time stamps and date fields use is 0001-01-01.
constexpr int64_t DateDeltaDays = 693594;
// 1970-01-01 (the Unix epoch) as a date-time value.
constexpr double UnixDateDelta = 25569.0;
constexpr int64_t MSecsPerDay = 86400000;

// The program-wide format settings. Start-up sets the short formats; the header and footer
// editor changes them later; every formatting call after that follows them.
// Read and written on the user-interface thread.
struct TFormatSettings {
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "dddd, d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    char DateSeparator = '-';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
};

// The settings every formatting call uses unless it is given its own.
TFormatSettings& FormatSettings();

// The program-wide short and long formats set together, the long ones taking the short ones: the
// header and footer editor and a project's own formats set them so.
void SetProgramDateTimeFormats(const std::string& date, const std::string& time);

// The format in the syntax of Qt's QDateTime::toString, for the places where Qt must show a date
// (Qt's C-locale names stand for the settings' month and day names). Every token of
// FormatDateTime becomes Qt's ("YYYY" yyyy, "YY" yy, "MMMM" MMMM, "D" d, "hh" with am/pm hh else
// HH, "nn" mm, "am/pm" ap); the named formats ("ddddd", "t", "c") are expanded from the settings;
// every other character is quoted literal text. What Qt cannot say is written as the nearest:
// "a/p" as ap, any "z" as zzz, and "c" always with its time.
std::string QtDateTimeFormat(const std::string& format, const TFormatSettings& settings);
std::string QtDateTimeFormat(const std::string& format);

struct TDateParts {
    int Year = 1899;
    int Month = 12; // 1..12
    int Day = 30;   // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int DayOfWeek = 7; // 1 = Sunday .. 7 = Saturday
};

// The first and the last day of the calendar (0001-01-01 and 9999-12-31) as date-time values.
constexpr TDateTime MinDateTime = 1.0 - static_cast<double>(DateDeltaDays);
constexpr TDateTime MaxDateTime = 2958465.0;
// True when the value is a number whose day (the whole part) lies within the calendar.
bool IsCalendarDateTime(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Whole days since 1899-12-30 of a valid calendar date; throws Exception for an invalid one.
TDateTime EncodeDate(int year, int month, int day);
// Fraction of a day; throws Exception for an invalid time.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// Splits a value, rounded to the nearest millisecond. Negative values are days before
// 1899-12-30 with a positive time of day (the fraction's absolute value), as the class library does.
TDateParts DecodeDateTime(TDateTime value);

// Formats a value with a format string of the class library's rules (letters case-insensitive):
//   d dd ddd dddd ddddd(short date) dddddd(long date)   m mm mmm mmmm   yy yyyy
//   h hh  n nn  s ss  z zzz  t(short time) tt(long time)  c(short date + long time)
//   am/pm a/p ampm (12-hour clock for h)   / (date separator)  : (time separator)
//   'text' "text" (literal)   m right after an h token means minutes.
// An empty format means "c".
std::string FormatDateTime(const std::string& format, TDateTime value);
std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings);

// Short date, long time and both with the program-wide settings (the time part of
// DateTimeToStr is left out at midnight).
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);

// Conversions from seconds since the Unix epoch (UTC) to the day count, without time zone.
TDateTime UnixSecondsToDateTime(double seconds);
double DateTimeToUnixSeconds(TDateTime value);
