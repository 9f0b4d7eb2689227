// The program's date-time formats written in Qt's syntax: each case gives the Qt format expected,
// and Qt's rendering of it must equal the program's own formatter's (checked here, beside Qt,
// since the formatter's layer has no Qt).

#include "DateTime.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace
{

TEST(QtDateTimeFormat, TranslatesTheProgramsTokens)
{
    TFormatSettings settings;
    settings.ShortDateFormat = "DD-MMM-YY";
    settings.LongDateFormat = "MMMM D, YYYY";
    settings.ShortTimeFormat = "hh:nn";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.DateSeparator = '/';
    struct TCase {
        const char* Format;
        const char* Qt;
        bool Same; // Qt renders exactly what the program's formatter writes
    };
    const TCase cases[] = {
        {"YYYYMMDD", "yyyyMMdd", true},
        {"YYMMDD", "yyMMdd", true},
        {"MM/DD/YY", "MM'/'dd'/'yy", true},
        {"MMMM D, YYYY", "MMMM' 'd', 'yyyy", true},
        {"DD-MMM-YY", "dd'-'MMM'-'yy", true},
        {"dddd d mmmm", "dddd' 'd' 'MMMM", true},
        {"hh:nn", "HH':'mm", true},
        {"hh:nn:ss", "HH':'mm':'ss", true},
        {"h:nn  am/pm", "h':'mm'  'ap", true},
        {"hh:nn AM/PM", "hh':'mm' 'AP", true},
        {"hh:mm", "HH':'mm", true},                 // m right after an hour means minutes
        {"ddddd", "dd'-'MMM'-'yy", true},           // the short date from the settings
        {"t", "HH':'mm", true},                     // the short time from the settings
        {"'Printed' yyyy", "'Printed 'yyyy", true}, // quoted text stays text
        {"YY 'o''clock'", "yy' oclock'", true},     // two quoted runs, no escape
        {"YY \"o'clock\"", "yy' o''clock'", true},  // a quote inside quoted text
        {"Week x", "'Week x'", true},               // letters Qt would read are quoted
        {"hh a/p", "hh' 'ap", false},               // Qt has no one-letter am/pm
    };
    const TDateTime morning = EncodeDate(2026, 1, 5) + EncodeTime(9, 7, 3, 0);
    const TDateTime afternoon = EncodeDate(2026, 12, 15) + EncodeTime(14, 5, 59, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format);
        const std::string qt = QtDateTimeFormat(c.Format, settings);
        EXPECT_EQ(qt, c.Qt);
        if (!c.Same)
            continue;
        for (TDateTime value : {morning, afternoon}) {
            const TDateParts p = DecodeDateTime(value);
            const QDateTime when(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second));
            EXPECT_EQ(when.toString(QString::fromStdString(qt)).toStdString(),
                      FormatDateTime(c.Format, value, settings));
        }
    }
}

} // namespace
