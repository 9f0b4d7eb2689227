#include "outline/ProjectFormats.h"

#include "DateTime.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

namespace
{

// Keeps the program-wide formats as they were before the test.
class ProjectFormatsTest : public ::testing::Test
{
protected:
    void TearDown() override { FormatSettings() = FSaved; }

    TFormatSettings FSaved = FormatSettings();
    TViewSet FSet{nullptr, nullptr, nullptr};
};

TEST_F(ProjectFormatsTest, TheProjectsFormatsOrTheStampFormatBecomeProgramWide)
{
    const TDateTime monday = EncodeDate(2026, 1, 12) + EncodeTime(9, 5, 0, 0);
    const struct {
        TStringLines Defaults;
        const char* Date;
        const char* Time;
        const char* Printed; // the date printed with the short date format
    } cases[] = {
        {{}, "DD-MMM-YY", "hh:nn", "12-Jan-26"},
        {{"ShortDateFormat=", "ShortTimeFormat="}, "DD-MMM-YY", "hh:nn", "12-Jan-26"},
        {{"ShortDateFormat=   "}, "DD-MMM-YY", "hh:nn", "12-Jan-26"},
        {{"shortdateformat=dd/mm/yy", "SHORTTIMEFORMAT=hh:nn:ss"}, "dd/mm/yy", "hh:nn:ss", "12-01-26"},
        // "/" prints the date separator. A stored format is used as it stands, blanks and all.
        {{"ShortDateFormat= yyyy-mm-dd"}, " yyyy-mm-dd", "hh:nn", " 2026-01-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Date);
        FSet.Defaults = c.Defaults;
        FormatSettings().ShortDateFormat = "MM-DDD-YY";
        ProjectFormats::ApplyProjectFormats(FSet);
        EXPECT_EQ(FormatSettings().ShortDateFormat, c.Date);
        EXPECT_EQ(FormatSettings().LongDateFormat, c.Date);
        EXPECT_EQ(FormatSettings().ShortTimeFormat, c.Time);
        EXPECT_EQ(FormatSettings().LongTimeFormat, c.Time);
        EXPECT_EQ(FormatDateTime(FormatSettings().ShortDateFormat, monday), c.Printed)
            << "a weekday name never stands where the day belongs";
    }
}

TEST_F(ProjectFormatsTest, StoringWritesTheProgramWideFormatsIntoTheDefaults)
{
    FSet.Defaults = {"Other=1", "ShortDateFormat=dd/mm/yy"};
    FormatSettings().ShortDateFormat = "DD-MMM-YY";
    FormatSettings().ShortTimeFormat = "hh:nn";
    ProjectFormats::StoreProjectFormats(FSet);
    EXPECT_EQ(FSet.Defaults, (TStringLines{"Other=1", "ShortDateFormat=DD-MMM-YY", "ShortTimeFormat=hh:nn"}));
}

} // namespace
