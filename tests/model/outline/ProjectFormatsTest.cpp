// A project's date and time formats from its Defaults list, and what a project without them gets.

#include "outline/ProjectFormats.h"

#include "DateTime.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

namespace
{

using namespace ProjectFormats;

TEST(ProjectFormatsTest, StoredFormatsStandAndBlankOnesFallBackToTheProgramsOwn)
{
    const struct {
        TStringLines Defaults;
        std::string Date;
        std::string Time;
    } cases[] = {
        {{}, "DD-MMM-YY", "hh:nn"},
        {{"ShortDateFormat=", "ShortTimeFormat="}, "DD-MMM-YY", "hh:nn"},
        {{"ShortDateFormat=   ", "ShortTimeFormat=\t"}, "DD-MMM-YY", "hh:nn"},
        {{"ShortDateFormat=dd/mm/yy", "ShortTimeFormat=hh:nn:ss"}, "dd/mm/yy", "hh:nn:ss"},
        // Stored formats are used as they stand, blanks included.
        {{"ShortDateFormat= yyyy.mm.dd "}, " yyyy.mm.dd ", "hh:nn"},
        // Names match ignoring letter case; the first line of a name wins.
        {{"shortdateformat=mm/dd", "ShortDateFormat=yy"}, "mm/dd", "hh:nn"},
        // Only a whole name counts.
        {{"ShortDateFormatX=yy", "Short=mm", "ShortDateFormat"}, "DD-MMM-YY", "hh:nn"},
        // A value may itself hold "=".
        {{"ShortTimeFormat=hh'='nn"}, "DD-MMM-YY", "hh'='nn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Defaults.empty() ? std::string("(none)") : c.Defaults.front());
        EXPECT_EQ(ShortDateFormat(c.Defaults), c.Date);
        EXPECT_EQ(ShortTimeFormat(c.Defaults), c.Time);
    }
}

// The default shows the day of the month where the day belongs, and the month by name: never a
// weekday name in the middle of a date.
TEST(ProjectFormatsTest, TheDefaultDateFormatPrintsDayMonthNameAndYear)
{
    const TDateTime monday = EncodeDate(2026, 1, 12);
    ASSERT_EQ(DecodeDateTime(monday).DayOfWeek, 2);
    EXPECT_EQ(FormatDateTime(ShortDateFormat({}), monday), "12-Jan-26");
    EXPECT_EQ(FormatDateTime(ShortTimeFormat({}), monday + EncodeTime(9, 5, 0, 0)), "09:05");
}

// Keeps the program-wide formats as they were before the test.
class ProgramWideFormatsTest : public ::testing::Test
{
protected:
    void TearDown() override { FormatSettings() = FSaved; }

    TFormatSettings FSaved = FormatSettings();
    TViewSet FSet{nullptr, nullptr, nullptr};
};

TEST_F(ProgramWideFormatsTest, TheProjectsFormatsBecomeTheShortAndLongFormatsOfTheProgram)
{
    const TDateTime monday = EncodeDate(2026, 1, 12);
    const struct {
        TStringLines Defaults;
        const char* Date;
        const char* Time;
        const char* Printed; // the date printed with the program's short date format
    } cases[] = {
        {{}, "DD-MMM-YY", "hh:nn", "12-Jan-26"},
        {{"ShortDateFormat=   "}, "DD-MMM-YY", "hh:nn", "12-Jan-26"},
        {{"ShortDateFormat=yyyy.mm.dd", "ShortTimeFormat=hh:nn:ss"}, "yyyy.mm.dd", "hh:nn:ss", "2026.01.12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Date);
        FSet.Defaults = c.Defaults;
        FormatSettings().ShortDateFormat = "MM-DDD-YY";
        ApplyProjectFormats(FSet);
        EXPECT_EQ(FormatSettings().ShortDateFormat, c.Date);
        EXPECT_EQ(FormatSettings().LongDateFormat, c.Date);
        EXPECT_EQ(FormatSettings().ShortTimeFormat, c.Time);
        EXPECT_EQ(FormatSettings().LongTimeFormat, c.Time);
        EXPECT_EQ(DateToStr(monday), c.Printed);
    }
}

TEST_F(ProgramWideFormatsTest, StoringWritesTheProgramWideFormatsIntoTheDefaults)
{
    FSet.Defaults = {"Other=1", "ShortDateFormat=dd/mm/yy"};
    FormatSettings().ShortDateFormat = "DD-MMM-YY";
    FormatSettings().ShortTimeFormat = "hh:nn";
    StoreProjectFormats(FSet);
    EXPECT_EQ(FSet.Defaults, (TStringLines{"Other=1", "ShortDateFormat=DD-MMM-YY", "ShortTimeFormat=hh:nn"}));
}

} // namespace
