#include "DateTime.h"

#include "AsciiText.h"
#include "Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

int64_t DaysBeforeYear(int64_t year)
{
    const int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

void AppendNumber(std::string& out, int64_t value, int digits)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", digits, static_cast<long long>(value));
    out += buffer;
}

class TFormatter
{
public:
    TFormatter(TDateTime value, const TFormatSettings& settings)
        : FParts(DecodeDateTime(value)), FSettings(settings)
    {
    }

    void Append(const std::string& format, int level)
    {
        if (level >= 3)
            return; // formats that name themselves must not recurse for ever
        if (format.empty()) {
            Append("C", level + 1);
            return;
        }
        const char* f = format.c_str();
        char lastToken = ' ';
        bool use12Hour = false;
        while (*f) {
            const char startChar = *f++;
            char token = startChar;
            if (token >= 'a' && token <= 'z')
                token = static_cast<char>(token - 32);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            auto count = [&]() {
                int n = 1;
                while (*f == startChar) {
                    ++f;
                    ++n;
                }
                return n;
            };
            switch (token) {
            case 'Y': {
                const int n = count();
                if (n <= 2)
                    AppendNumber(FOut, FParts.Year % 100, 2);
                else
                    AppendNumber(FOut, FParts.Year, 4);
                break;
            }
            case 'M': {
                const int n = count();
                if (n <= 2)
                    AppendNumber(FOut, FParts.Month, n);
                else if (n == 3)
                    FOut += FSettings.ShortMonthNames[FParts.Month - 1];
                else
                    FOut += FSettings.LongMonthNames[FParts.Month - 1];
                break;
            }
            case 'D': {
                const int n = count();
                if (n <= 2)
                    AppendNumber(FOut, FParts.Day, n);
                else if (n == 3)
                    FOut += FSettings.ShortDayNames[FParts.DayOfWeek - 1];
                else if (n == 4)
                    FOut += FSettings.LongDayNames[FParts.DayOfWeek - 1];
                else if (n == 5)
                    Append(FSettings.ShortDateFormat, level + 1);
                else
                    Append(FSettings.LongDateFormat, level + 1);
                break;
            }
            case 'H': {
                int n = count();
                bool twelve = use12Hour;
                bool quoted = false;
                for (const char* p = f; *p && !twelve; ++p) {
                    if ((*p == 'A' || *p == 'a') && !quoted) {
                        twelve = AsciiStartsText(p, "AM/PM") || AsciiStartsText(p, "A/P") ||
                                 AsciiStartsText(p, "AMPM");
                        break;
                    }
                    if (*p == 'H' || *p == 'h')
                        break;
                    if (*p == '\'' || *p == '"')
                        quoted = !quoted;
                }
                int hour = FParts.Hour;
                if (twelve) {
                    if (hour == 0)
                        hour = 12;
                    else if (hour > 12)
                        hour -= 12;
                }
                AppendNumber(FOut, hour, n > 2 ? 2 : n);
                break;
            }
            case 'N': {
                const int n = count();
                AppendNumber(FOut, FParts.Minute, n > 2 ? 2 : n);
                break;
            }
            case 'S': {
                const int n = count();
                AppendNumber(FOut, FParts.Second, n > 2 ? 2 : n);
                break;
            }
            case 'Z': {
                const int n = count();
                AppendNumber(FOut, FParts.Millisecond, n > 3 ? 3 : n);
                break;
            }
            case 'T': {
                const int n = count();
                Append(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
                break;
            }
            case 'C': {
                count();
                Append(FSettings.ShortDateFormat, level + 1);
                if (FParts.Hour != 0 || FParts.Minute != 0 || FParts.Second != 0) {
                    FOut += ' ';
                    Append(FSettings.LongTimeFormat, level + 1);
                }
                break;
            }
            case 'A': {
                const char* p = f - 1;
                if (AsciiStartsText(p, "AM/PM")) {
                    FOut.append(FParts.Hour >= 12 ? p + 3 : p, 2);
                    f += 4;
                    use12Hour = true;
                } else if (AsciiStartsText(p, "A/P")) {
                    FOut.append(FParts.Hour >= 12 ? p + 2 : p, 1);
                    f += 2;
                    use12Hour = true;
                } else if (AsciiStartsText(p, "AMPM")) {
                    FOut += FParts.Hour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
                    f += 3;
                    use12Hour = true;
                } else if (AsciiStartsText(p, "AAAA")) {
                    FOut += FSettings.LongDayNames[FParts.DayOfWeek - 1];
                    f += 3;
                } else if (AsciiStartsText(p, "AAA")) {
                    FOut += FSettings.ShortDayNames[FParts.DayOfWeek - 1];
                    f += 2;
                } else {
                    FOut += startChar;
                }
                break;
            }
            case '/':
                if (FSettings.DateSeparator != '\0')
                    FOut += FSettings.DateSeparator;
                break;
            case ':':
                if (FSettings.TimeSeparator != '\0')
                    FOut += FSettings.TimeSeparator;
                break;
            case '\'':
            case '"': {
                const char* p = f;
                while (*f && *f != startChar)
                    ++f;
                FOut.append(p, static_cast<size_t>(f - p));
                if (*f)
                    ++f;
                break;
            }
            default:
                FOut += startChar;
                break;
            }
        }
    }

    std::string Result() const { return FOut; }

private:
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
    explicit TQtFormatWriter(const TFormatSettings& settings) : FSettings(settings) {}

    void Append(const std::string& format, int level)
    {
        if (level >= 3)
            return;
        if (format.empty()) {
            Append("C", level + 1);
            return;
        }
        const char* f = format.c_str();
        char lastToken = ' ';
        bool use12Hour = false;
        while (*f) {
            const char startChar = *f++;
            char token = startChar;
            if (token >= 'a' && token <= 'z')
                token = static_cast<char>(token - 32);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            auto count = [&]() {
                int n = 1;
                while (*f == startChar) {
                    ++f;
                    ++n;
                }
                return n;
            };
            switch (token) {
            case 'Y':
                Token(count() <= 2 ? "yy" : "yyyy");
                break;
            case 'M': {
                static const char* const months[] = {"M", "MM", "MMM", "MMMM"};
                Token(months[std::min(count(), 4) - 1]);
                break;
            }
            case 'D': {
                const int n = count();
                static const char* const days[] = {"d", "dd", "ddd", "dddd"};
                if (n <= 4)
                    Token(days[n - 1]);
                else
                    Append(n == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, level + 1);
                break;
            }
            case 'H': {
                const int n = count();
                bool twelve = use12Hour;
                bool quoted = false;
                for (const char* p = f; *p && !twelve; ++p) {
                    if ((*p == 'A' || *p == 'a') && !quoted) {
                        twelve = AsciiStartsText(p, "AM/PM") || AsciiStartsText(p, "A/P") ||
                                 AsciiStartsText(p, "AMPM");
                        break;
                    }
                    if (*p == 'H' || *p == 'h')
                        break;
                    if (*p == '\'' || *p == '"')
                        quoted = !quoted;
                }
                // Qt's "h" is a 12-hour clock whenever the format shows am/pm anywhere; "H" never is.
                Token(twelve ? (n >= 2 ? "hh" : "h") : (n >= 2 ? "HH" : "H"));
                break;
            }
            case 'N':
                Token(count() >= 2 ? "mm" : "m");
                break;
            case 'S':
                Token(count() >= 2 ? "ss" : "s");
                break;
            case 'Z':
                count();
                Token("zzz");
                break;
            case 'T':
                Append(count() == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
                break;
            case 'C':
                count();
                Append(FSettings.ShortDateFormat, level + 1);
                Literal(' ');
                Append(FSettings.LongTimeFormat, level + 1);
                break;
            case 'A': {
                const char* p = f - 1;
                // Qt writes "AM"/"PM" for "AP" and "am"/"pm" for "ap": the case of the first letter.
                const bool lower = startChar == 'a';
                if (AsciiStartsText(p, "AM/PM")) {
                    Token(lower ? "ap" : "AP");
                    f += 4;
                    use12Hour = true;
                } else if (AsciiStartsText(p, "A/P")) {
                    Token(lower ? "ap" : "AP");
                    f += 2;
                    use12Hour = true;
                } else if (AsciiStartsText(p, "AMPM")) {
                    Token("AP");
                    f += 3;
                    use12Hour = true;
                } else if (AsciiStartsText(p, "AAAA")) {
                    Token("dddd");
                    f += 3;
                } else if (AsciiStartsText(p, "AAA")) {
                    Token("ddd");
                    f += 2;
                } else {
                    Literal(startChar);
                }
                break;
            }
            case '/':
                if (FSettings.DateSeparator != '\0')
                    Literal(FSettings.DateSeparator);
                break;
            case ':':
                if (FSettings.TimeSeparator != '\0')
                    Literal(FSettings.TimeSeparator);
                break;
            case '\'':
            case '"':
                while (*f && *f != startChar)
                    Literal(*f++);
                if (*f)
                    ++f;
                break;
            default:
                Literal(startChar);
                break;
            }
        }
    }

    std::string Result()
    {
        CloseQuote();
        return FOut;
    }

private:
    void Token(const char* qt)
    {
        CloseQuote();
        FOut += qt;
    }
    void Literal(char c)
    {
        if (c == '\'') {
            // Two quotes are one quote in Qt's syntax, inside a quoted run or outside it.
            FOut += "''";
            return;
        }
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
    static TFormatSettings settings;
    return settings;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

bool IsCalendarDateTime(TDateTime value)
{
    return std::isfinite(value) && std::trunc(value) >= MinDateTime && std::trunc(value) <= MaxDateTime;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw Exception("Invalid argument to date encode");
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
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}

TDateParts DecodeDateTime(TDateTime value)
{
    TDateParts parts;
    if (!IsCalendarDateTime(value) || value > MaxDateTime + 0.99999999)
        return parts; // outside years 1..9999: the zero date
    int64_t days = static_cast<int64_t>(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * static_cast<double>(MSecsPerDay));
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        days += 1;
    }
    // Day number counted from 0001-01-01 = 1.
    int64_t n = days + DateDeltaDays;
    parts.DayOfWeek = static_cast<int>(n % 7) + 1;
    int year = static_cast<int>((n - 1) / 366) + 1; // never past the true year
    while (DaysBeforeYear(year + 1) < n)
        ++year;
    int64_t dayOfYear = n - DaysBeforeYear(year);
    int month = 1;
    while (dayOfYear > DaysInMonth(year, month)) {
        dayOfYear -= DaysInMonth(year, month);
        ++month;
    }
    parts.Year = year;
    parts.Month = month;
    parts.Day = static_cast<int>(dayOfYear);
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
    return FormatDateTime("ddddd", value);
}

std::string TimeToStr(TDateTime value)
{
    return FormatDateTime("tt", value);
}

std::string DateTimeToStr(TDateTime value)
{
    return FormatDateTime("c", value);
}

TDateTime UnixSecondsToDateTime(double seconds)
{
    return UnixDateDelta + seconds / 86400.0;
}

double DateTimeToUnixSeconds(TDateTime value)
{
    return (value - UnixDateDelta) * 86400.0;
}

void SetProgramDateTimeFormats(const std::string& date, const std::string& time)
{
    TFormatSettings& settings = FormatSettings();
    settings.ShortDateFormat = date;
    settings.LongDateFormat = date;
    settings.ShortTimeFormat = time;
    settings.LongTimeFormat = time;
}

std::string QtDateTimeFormat(const std::string& format, const TFormatSettings& settings)
{
    TQtFormatWriter writer(settings);
    writer.Append(format, 0);
    return writer.Result();
}

std::string QtDateTimeFormat(const std::string& format)
{
    return QtDateTimeFormat(format, FormatSettings());
}
