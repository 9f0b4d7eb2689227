/*
 * Encodes, decodes and formats date-times held as a double of whole days plus a fraction of a day.
 * ScanDateFormat splits a format in the program's syntax into pieces. TFormatter turns each piece
 * into text from the decoded parts and the settings, and TQtFormatWriter turns each piece into a
 * Qt token or a quoted literal. Both expand the pieces that name other formats (ddddd, dddddd, t,
 * tt, c and the empty format) recursively, at most three levels deep. The settings are one
 * process-wide object, which SetProgramDateTimeFormats overwrites.
 */
#include "DateTime.h"

#include "AsciiText.h"
#include "Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{

// Days in all years before `year` in the Gregorian calendar, counted from year 1: year 1 gives 0,
// and year 2001 gives 2000*365 + 500 - 20 + 5 = 730485.
int64_t DaysBeforeYear(int64_t year)
{
    const int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// Zero-padded to at least `digits` digits but never cut: 7 with 2 gives "07", while 2024 with 2
// gives "2024".
void AppendNumber(std::string& out, int64_t value, int digits)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", digits, static_cast<long long>(value));
    out += buffer;
}

// One piece of a format in the program's syntax, as both the formatter and the Qt translator read
// it. Letters are taken in either case; "m" right after an hour is minutes.
struct TFormatPiece {
    enum TKind {
        Year,          // "yy" or "yyyy"
        Month,         // "m" .. "mmmm"
        Day,           // "d" .. "dddd"; "ddddd" the short and "dddddd" the long date format
        Hour,          // "h", "hh"; TwelveHour when an am/pm piece follows
        Minute,        // "n", "nn"
        Second,        // "s", "ss"
        Millisecond,   // "z", "zzz"
        Time,          // "t" the short, "tt" the long time format
        Complete,      // "c": the short date and the long time
        AmPm,          // "am/pm" as written (Text)
        AP,            // "a/p" as written (Text)
        AmPmStrings,   // "ampm": the settings' own am and pm texts
        ShortDayName,  // "aaa"
        LongDayName,   // "aaaa"
        DateSeparator, // "/"
        TimeSeparator, // ":"
        Literal        // Text as it stands (a quoted run, or one character)
    };
    TFormatPiece(TKind kind, int count = 1, bool twelveHour = false, std::string_view text = {})
        : Kind(kind), Count(count), TwelveHour(twelveHour), Text(text)
    {
    }
    TKind Kind;
    int Count;
    bool TwelveHour;
    std::string_view Text;
};

// Calls onPiece for each piece of the format in order.
template <class F> void ScanDateFormat(std::string_view format, F&& onPiece)
{
    const char* f = format.data();
    const char* const end = f + format.size();
    auto startsText = [&](const char* p, std::string_view text) {
        return AsciiStartsText(std::string_view(p, static_cast<size_t>(end - p)), text);
    };
    // The last letter seen, so that "m" right after an hour is read as minutes: in "hh:mm" the ':'
    // is not a letter and leaves it at H, so "mm" becomes minutes, while "mm/dd" at the start is
    // months.
    char lastToken = ' ';
    // Set once an am/pm piece has been read, so every later hour is twelve-hour without looking
    // ahead again.
    bool use12Hour = false;
    while (f < end) {
        const char* const at = f;
        const char startChar = *f++;
        char token = startChar;
        // Only the token is upper-cased; startChar keeps the original byte, so count() groups only
        // identical characters and "dD" is two one-letter day pieces.
        if (token >= 'a' && token <= 'z')
            token = static_cast<char>(token - 32);
        if (token >= 'A' && token <= 'Z') {
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        // The first character is already consumed, so n starts at 1 and each further copy of
        // startChar adds one.
        auto count = [&]() {
            int n = 1;
            while (f < end && *f == startChar) {
                ++f;
                ++n;
            }
            return n;
        };
        auto piece = [&](TFormatPiece::TKind kind, int n = 1) { onPiece(TFormatPiece{kind, n}); };
        switch (token) {
        case 'Y':
            piece(TFormatPiece::Year, count());
            break;
        case 'M':
            piece(TFormatPiece::Month, count());
            break;
        case 'D':
            piece(TFormatPiece::Day, count());
            break;
        case 'H': {
            const int n = count();
            bool twelve = use12Hour;
            bool quoted = false;
            // Looks ahead to the first unquoted 'a', or to the next hour, whichever comes first,
            // and stops there. "h:nn am/pm" is twelve-hour, but "h:nn aaa" is not, because "aaa"
            // is no am/pm marker.
            for (const char* p = f; p < end && !twelve; ++p) {
                if ((*p == 'A' || *p == 'a') && !quoted) {
                    twelve = startsText(p, "AM/PM") || startsText(p, "A/P") || startsText(p, "AMPM");
                    break;
                }
                if (*p == 'H' || *p == 'h')
                    break;
                // Either quote character toggles the quoted state, so letters inside quotes are
                // not taken as markers.
                if (*p == '\'' || *p == '"')
                    quoted = !quoted;
            }
            onPiece(TFormatPiece{TFormatPiece::Hour, n, twelve});
            break;
        }
        case 'N':
            piece(TFormatPiece::Minute, count());
            break;
        case 'S':
            piece(TFormatPiece::Second, count());
            break;
        case 'Z':
            piece(TFormatPiece::Millisecond, count());
            break;
        case 'T':
            piece(TFormatPiece::Time, count());
            break;
        case 'C':
            // Repeated c's are swallowed, so "cc" is a single complete piece.
            count();
            piece(TFormatPiece::Complete);
            break;
        case 'A':
            // The longer spellings are tried first and "AAAA" comes before "AAA", so four a's is
            // one long day name, not a short one plus a literal. Each f += k skips the rest of the
            // matched text, because its first character is already consumed.
            if (startsText(at, "AM/PM")) {
                onPiece(TFormatPiece{TFormatPiece::AmPm, 1, false, std::string_view(at, 5)});
                f += 4;
                use12Hour = true;
            } else if (startsText(at, "A/P")) {
                onPiece(TFormatPiece{TFormatPiece::AP, 1, false, std::string_view(at, 3)});
                f += 2;
                use12Hour = true;
            } else if (startsText(at, "AMPM")) {
                piece(TFormatPiece::AmPmStrings);
                f += 3;
                use12Hour = true;
            } else if (startsText(at, "AAAA")) {
                piece(TFormatPiece::LongDayName);
                f += 3;
            } else if (startsText(at, "AAA")) {
                piece(TFormatPiece::ShortDayName);
                f += 2;
            } else {
                onPiece(TFormatPiece{TFormatPiece::Literal, 1, false, std::string_view(at, 1)});
            }
            break;
        case '/':
            piece(TFormatPiece::DateSeparator);
            break;
        case ':':
            piece(TFormatPiece::TimeSeparator);
            break;
        // A quoted run ends at the next quote of the same kind and the quotes themselves are
        // dropped: "'at' h" gives the literal "at". An unclosed quote takes the rest of the
        // format.
        case '\'':
        case '"': {
            const char* p = f;
            while (f < end && *f != startChar)
                ++f;
            onPiece(TFormatPiece{TFormatPiece::Literal, 1, false,
                                 std::string_view(p, static_cast<size_t>(f - p))});
            if (f < end)
                ++f;
            break;
        }
        default:
            // Any other byte, including digits, blanks and letters with no meaning such as 'x', is
            // copied as written.
            onPiece(TFormatPiece{TFormatPiece::Literal, 1, false, std::string_view(at, 1)});
            break;
        }
    }
}

class TFormatter
{
public:
    // The value is decoded once, and every piece reads FParts. The settings are held by reference,
    // so they must outlive the formatter.
    TFormatter(TDateTime value, const TFormatSettings& settings)
        : FParts(DecodeDateTime(value)), FSettings(settings)
    {
    }

    void Append(const std::string& format, int level)
    {
        // Level 0 is the caller's format and each named format adds one level. A settings format
        // that names itself, such as a short date of "ddddd", therefore writes nothing at its
        // third nesting.
        if (level >= 3)
            return;           // formats that name themselves must not recurse for ever
        if (format.empty()) { // an empty format is "c"
            Append("C", level + 1);
            return;
        }
        ScanDateFormat(format, [&](const TFormatPiece& piece) { Write(piece, level); });
    }

    std::string Result() const { return FOut; }

private:
    void Write(const TFormatPiece& piece, int level)
    {
        const int n = piece.Count;
        switch (piece.Kind) {
        case TFormatPiece::Year:
            // Two digits for "y" and "yy" (2024 gives "24"); four digits for three letters or
            // more.
            if (n <= 2)
                AppendNumber(FOut, FParts.Year % 100, 2);
            else
                AppendNumber(FOut, FParts.Year, 4);
            break;
        case TFormatPiece::Month:
            // "m" gives "3" and "mm" gives "03" for March; "mmm" and longer take names from the
            // settings, indexed from 0.
            if (n <= 2)
                AppendNumber(FOut, FParts.Month, n);
            else if (n == 3)
                FOut += FSettings.ShortMonthNames[FParts.Month - 1];
            else
                FOut += FSettings.LongMonthNames[FParts.Month - 1];
            break;
        case TFormatPiece::Day:
            if (n <= 2)
                AppendNumber(FOut, FParts.Day, n);
            else if (n == 3)
                FOut += FSettings.ShortDayNames[FParts.DayOfWeek - 1];
            else if (n == 4)
                FOut += FSettings.LongDayNames[FParts.DayOfWeek - 1];
            else
                Append(n == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, level + 1);
            break;
        case TFormatPiece::Hour: {
            int hour = FParts.Hour;
            // Midnight hour 0 shows as 12, 13 to 23 lose 12 (15 shows 3), and 12 stays 12.
            if (piece.TwelveHour) {
                if (hour == 0)
                    hour = 12;
                else if (hour > 12)
                    hour -= 12;
            }
            // Width capped at two, so "hhh" still writes two digits.
            AppendNumber(FOut, hour, n > 2 ? 2 : n);
            break;
        }
        case TFormatPiece::Minute:
            AppendNumber(FOut, FParts.Minute, n > 2 ? 2 : n);
            break;
        case TFormatPiece::Second:
            AppendNumber(FOut, FParts.Second, n > 2 ? 2 : n);
            break;
        case TFormatPiece::Millisecond:
            // "z" writes 5 ms as "5", while "zzz" writes "005".
            AppendNumber(FOut, FParts.Millisecond, n > 3 ? 3 : n);
            break;
        case TFormatPiece::Time:
            Append(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
            break;
        case TFormatPiece::Complete:
            Append(FSettings.ShortDateFormat, level + 1);
            // The time is left out when hours, minutes and seconds are all zero; milliseconds are
            // not looked at, so 00:00:00.500 shows only the date.
            if (FParts.Hour != 0 || FParts.Minute != 0 || FParts.Second != 0) {
                FOut += ' ';
                Append(FSettings.LongTimeFormat, level + 1);
            }
            break;
        case TFormatPiece::AmPm: // "am" or "pm" in the case written
            // Text is the format's own five characters, so the case follows what was written:
            // "AM/pm" writes "AM" before noon (offset 0) and "pm" after it (offset 3).
            FOut.append(piece.Text.substr(FParts.Hour >= 12 ? 3 : 0, 2));
            break;
        case TFormatPiece::AP:
            // "a/p" writes its first character before noon and its third from noon on.
            FOut.append(piece.Text.substr(FParts.Hour >= 12 ? 2 : 0, 1));
            break;
        case TFormatPiece::AmPmStrings:
            FOut += FParts.Hour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
            break;
        case TFormatPiece::LongDayName:
            FOut += FSettings.LongDayNames[FParts.DayOfWeek - 1];
            break;
        case TFormatPiece::ShortDayName:
            FOut += FSettings.ShortDayNames[FParts.DayOfWeek - 1];
            break;
        case TFormatPiece::DateSeparator:
            // A separator of '\0' writes nothing.
            if (FSettings.DateSeparator != '\0')
                FOut += FSettings.DateSeparator;
            break;
        case TFormatPiece::TimeSeparator:
            if (FSettings.TimeSeparator != '\0')
                FOut += FSettings.TimeSeparator;
            break;
        case TFormatPiece::Literal:
            FOut.append(piece.Text);
            break;
        }
    }

    TDateParts FParts;
    const TFormatSettings& FSettings;
    std::string FOut;
};

// Writes a format of the program's syntax in the syntax of Qt's QDateTime::toString: the tokens
// become Qt's, everything else becomes quoted literal text, so that Qt never reads a letter of
// ours as one of its own.
class TQtFormatWriter
{
public:
    // FQuoted records whether a quoted literal run is open in FOut; Token closes it and Literal
    // opens it.
    explicit TQtFormatWriter(const TFormatSettings& settings) : FSettings(settings) {}

    void Append(const std::string& format, int level)
    {
        if (level >= 3)
            return;
        if (format.empty()) { // an empty format is "c"
            Append("C", level + 1);
            return;
        }
        ScanDateFormat(format, [&](const TFormatPiece& piece) { Write(piece, level); });
    }

    std::string Result()
    {
        // Closes any literal run still open, so Result must come after every Append.
        CloseQuote();
        return FOut;
    }

private:
    void Write(const TFormatPiece& piece, int level)
    {
        const int n = piece.Count;
        switch (piece.Kind) {
        case TFormatPiece::Year:
            Token(n <= 2 ? "yy" : "yyyy");
            break;
        case TFormatPiece::Month: {
            static const char* const months[] = {"M", "MM", "MMM", "MMMM"};
            // Counts above four are capped, so "mmmmm" becomes "MMMM". Qt's upper-case M is the
            // month, and its lower-case m is the minute.
            Token(months[std::min(n, 4) - 1]);
            break;
        }
        case TFormatPiece::Day: {
            static const char* const days[] = {"d", "dd", "ddd", "dddd"};
            if (n <= 4)
                Token(days[n - 1]);
            else
                Append(n == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, level + 1);
            break;
        }
        case TFormatPiece::Hour:
            // Qt's "h" is a 12-hour clock whenever the format shows am/pm anywhere; "H" never is.
            Token(piece.TwelveHour ? (n >= 2 ? "hh" : "h") : (n >= 2 ? "HH" : "H"));
            break;
        case TFormatPiece::Minute:
            Token(n >= 2 ? "mm" : "m");
            break;
        case TFormatPiece::Second:
            Token(n >= 2 ? "ss" : "s");
            break;
        case TFormatPiece::Millisecond:
            // Milliseconds always map to Qt's three-digit "zzz", whatever their count.
            Token("zzz");
            break;
        case TFormatPiece::Time:
            Append(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
            break;
        case TFormatPiece::Complete:
            // With no value to test for midnight, the Qt format always writes the date, a space
            // and the long time.
            Append(FSettings.ShortDateFormat, level + 1);
            Literal(' ');
            Append(FSettings.LongTimeFormat, level + 1);
            break;
        // Qt writes "AM"/"PM" for "AP" and "am"/"pm" for "ap": the case of the first letter.
        case TFormatPiece::AmPm:
        case TFormatPiece::AP:
            // The first letter's case chooses Qt's case, so "Am/Pm" becomes "AP" and "am/pm"
            // becomes "ap".
            Token(piece.Text.front() == 'a' ? "ap" : "AP");
            break;
        case TFormatPiece::AmPmStrings:
            Token("AP");
            break;
        case TFormatPiece::LongDayName:
            Token("dddd");
            break;
        case TFormatPiece::ShortDayName:
            Token("ddd");
            break;
        case TFormatPiece::DateSeparator:
            if (FSettings.DateSeparator != '\0')
                Literal(FSettings.DateSeparator);
            break;
        case TFormatPiece::TimeSeparator:
            if (FSettings.TimeSeparator != '\0')
                Literal(FSettings.TimeSeparator);
            break;
        case TFormatPiece::Literal:
            for (const char c : piece.Text)
                Literal(c);
            break;
        }
    }

    void Token(const char* qt)
    {
        CloseQuote();
        FOut += qt;
    }
    void Literal(char c)
    {
        // A quote is written as two quotes and opens no run. The literal o'clock becomes
        // 'o''clock' once Result closes the run, and Qt reads that back as o'clock.
        if (c == '\'') {
            // Two quotes are one quote in Qt's syntax, inside a quoted run or outside it.
            FOut += "''";
            return;
        }
        // Every literal byte, blanks and digits included, goes inside quotes, so Qt never reads it
        // as a token.
        if (!FQuoted) {
            FOut += '\'';
            FQuoted = true;
        }
        FOut += c;
    }
    void CloseQuote()
    {
        if (FQuoted) {
            FOut += '\'';
            FQuoted = false;
        }
    }

    const TFormatSettings& FSettings;
    std::string FOut;
    bool FQuoted = false;
};

} // namespace

TFormatSettings& FormatSettings()
{
    // A function-local static, created on first use and shared by every caller;
    // SetProgramDateTimeFormats changes it in place.
    static TFormatSettings settings;
    return settings;
}

bool IsLeapYear(int year)
{
    // 1900 is not a leap year (divisible by 100), while 2000 is (divisible by 400).
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

bool IsCalendarDateTime(TDateTime value)
{
    // Only the whole-day part is compared, so any time of day on a day in range passes; NaN and
    // infinities fail isfinite.
    return std::isfinite(value) && std::trunc(value) >= MinDateTime && std::trunc(value) <= MaxDateTime;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 has 0 days, so any day check against it fails.
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day)
{
    // Rejects dates that do not exist, such as 2023-02-29 or 2024-04-31, before any arithmetic is
    // done.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw Exception("Invalid argument to date encode");
    // Days before the year, plus days before the month, plus the day give a count in which
    // 0001-01-01 is 1. Subtracting DateDeltaDays moves that count to TDateTime's origin.
    int64_t days = DaysBeforeYear(year);
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    days += day;
    return static_cast<double>(days - DateDeltaDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw Exception("Invalid argument to time encode");
    // 12:30:00.000 is ((12*60 + 30)*60 + 0)*1000 = 45,000,000 ms, which is then divided by
    // MSecsPerDay.
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}

TDateParts DecodeDateTime(TDateTime value)
{
    TDateParts parts;
    if (!IsCalendarDateTime(value) || value > MaxDateTime + 0.99999999)
        return parts; // outside years 1..9999: the zero date
    int64_t days = static_cast<int64_t>(std::trunc(value));
    // The time comes from the size of the fraction, so a negative value reads its time of day as a
    // positive one. A fraction that rounds up to a whole day is carried into the next day, so the
    // hour never reads 24.
    int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * static_cast<double>(MSecsPerDay));
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        days += 1;
    }
    // Day number counted from 0001-01-01 = 1.
    int64_t n = days + DateDeltaDays;
    // n = 1, which is 0001-01-01, gives 2.
    parts.DayOfWeek = static_cast<int>(n % 7) + 1;
    // A year has at most 366 days, so this estimate never passes the true year. For n = 730486 it
    // gives 730485/366 + 1 = 1996, and the loop then steps forward to 2001, whose first day it is.
    int year = static_cast<int>((n - 1) / 366) + 1; // never past the true year
    while (DaysBeforeYear(year + 1) < n)
        ++year;
    int64_t dayOfYear = n - DaysBeforeYear(year);
    int month = 1;
    // Whole months are taken off until dayOfYear fits in the current month, which leaves the day
    // of the month.
    while (dayOfYear > DaysInMonth(year, month)) {
        dayOfYear -= DaysInMonth(year, month);
        ++month;
    }
    parts.Year = year;
    parts.Month = month;
    parts.Day = static_cast<int>(dayOfYear);
    // ms stays below a full day after the carry above, so the hour is 0 to 23.
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Millisecond = static_cast<int>(ms % 1000);
    return parts;
}

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings)
{
    TFormatter formatter(value, settings);
    formatter.Append(format, 0);
    return formatter.Result();
}

std::string FormatDateTime(const std::string& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings());
}

std::string DateToStr(TDateTime value)
{
    // "ddddd" writes the settings' short date format.
    return FormatDateTime("ddddd", value);
}

std::string TimeToStr(TDateTime value)
{
    // "tt" writes the settings' long time format.
    return FormatDateTime("tt", value);
}

std::string DateTimeToStr(TDateTime value)
{
    // "c" writes the short date, and the long time unless the time is exactly midnight to the
    // second.
    return FormatDateTime("c", value);
}

TDateTime UnixSecondsToDateTime(double seconds)
{
    // Seconds become days: 43200 seconds after the Unix epoch gives UnixDateDelta + 0.5.
    return UnixDateDelta + seconds / 86400.0;
}

double DateTimeToUnixSeconds(TDateTime value)
{
    // The inverse of UnixSecondsToDateTime: days from UnixDateDelta times 86400.
    return (value - UnixDateDelta) * 86400.0;
}

void SetProgramDateTimeFormats(const std::string& date, const std::string& time)
{
    // One format serves both short and long, so from here on "ddddd" and "dddddd" write the same
    // text, and so do "t" and "tt", for every caller of FormatSettings().
    TFormatSettings& settings = FormatSettings();
    settings.ShortDateFormat = date;
    settings.LongDateFormat = date;
    settings.ShortTimeFormat = time;
    settings.LongTimeFormat = time;
}

std::string QtDateTimeFormat(const std::string& format, const TFormatSettings& settings)
{
    // The writer expands named formats from the given settings; Result closes any open literal
    // run.
    TQtFormatWriter writer(settings);
    writer.Append(format, 0);
    return writer.Result();
}

std::string QtDateTimeFormat(const std::string& format)
{
    // Uses the shared program settings, including any formats set by SetProgramDateTimeFormats.
    return QtDateTimeFormat(format, FormatSettings());
}
