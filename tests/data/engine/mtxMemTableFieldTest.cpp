// Field values through the table: cutting to size, conversions, nulls.

#include "mtxMemTable.h"

#include "DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

class mtxFieldTest : public ::testing::Test
{
protected:
    TmtxMemTable FTable;
    void SetUp() override
    {
        // The size limit counts bytes, not characters, and the cut never splits a multi-byte
        // character: "abcd\xc3\xa9" is six bytes, so the two-byte tail would end at byte six and
        // is dropped, leaving "abcd", while "ab\xe2\x82\xac" is exactly five bytes and is kept
        // whole.
        FTable.FieldDefs().Add("Text", ftString, 5, false);
        // The Raw and Var fields hold at most four bytes; the test writes six and five bytes and
        // reads back the first four.
        FTable.FieldDefs().Add("Raw", ftBytes, 4, false);
        FTable.FieldDefs().Add("Var", ftVarBytes, 4, false);
        FTable.FieldDefs().Add("Int", ftInteger, 0, false);
        FTable.FieldDefs().Add("Small", ftSmallint, 0, false);
        FTable.FieldDefs().Add("Flag", ftBoolean, 0, false);
        FTable.FieldDefs().Add("Real", ftFloat, 0, false);
        FTable.FieldDefs().Add("Day", ftDate, 0, false);
        FTable.FieldDefs().Add("Moment", ftDateTime, 0, false);
        FTable.FieldDefs().Add("Clock", ftTime, 0, false);
        FTable.Open();
        // Append leaves the table in insert mode on a fresh record, so every test starts with
        // writable fields that are all null; Post in the last test shows that a write outside this
        // mode is refused.
        FTable.Append();
    }
    TField* F(const char* name) { return FTable.FieldByName(name); }
};

TEST_F(mtxFieldTest, TextIsCutToItsSizeOnACharacterBoundary)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {"abcdefgh", "abcde"},
        {"abcd\xc3\xa9", "abcd"},             // a two-byte character would straddle the limit
        {"ab\xe2\x82\xac", "ab\xe2\x82\xac"}, // a three-byte character that fits
        {"abc\xe2\x82\xac", "abc"},
        {"", ""},
    };
    // SCOPED_TRACE labels each failure with its input, so one failing case does not hide which
    // text caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        F("Text")->SetAsString(c.in);
        EXPECT_EQ(F("Text")->AsString(), c.out);
    }
    // A bytes field is cut to its size as well: "123456" keeps its first four bytes.
    F("Raw")->SetAsString("123456");
    EXPECT_EQ(F("Raw")->AsString(), "1234");
    F("Var")->SetAsString("xy");
    EXPECT_EQ(F("Var")->AsString(), "xy");
    F("Var")->SetAsString("vwxyz");
    EXPECT_EQ(F("Var")->AsString(), "vwxy");
}

// A null is not a zero: writing 0 makes the field non-null, and Clear brings the null back, which
// reads as an empty string and as a null variant.
TEST_F(mtxFieldTest, NullsAndClear)
{
    for (int i = 0; i < FTable.FieldCount(); ++i)
        EXPECT_TRUE(FTable.Fields(i)->IsNull()) << FTable.Fields(i)->FieldName();
    F("Int")->SetAsInteger(0);
    EXPECT_FALSE(F("Int")->IsNull());
    F("Int")->Clear();
    EXPECT_TRUE(F("Int")->IsNull());
    // An empty AsString cannot tell a null from an empty text, so IsNull is the test to use; the
    // next lines show an empty text stays non-null.
    EXPECT_EQ(F("Int")->AsString(), "");
    EXPECT_TRUE(F("Int")->AsVariant().IsNull());
    F("Text")->SetAsString("");
    EXPECT_FALSE(F("Text")->IsNull()); // an empty text is a value
}

TEST_F(mtxFieldTest, Conversions)
{
    // The integer parse accepts surrounding spaces, but any other stray character, as in "4x"
    // below, raises EDatabaseError.
    F("Int")->SetAsString(" 42 ");
    EXPECT_EQ(F("Int")->AsInteger(), 42);
    EXPECT_DOUBLE_EQ(F("Int")->AsFloat(), 42.0);
    F("Real")->SetAsFloat(2.5);
    EXPECT_EQ(F("Real")->AsString(), "2.5");
    EXPECT_EQ(F("Real")->AsInteger(), 2); // rounds half to even
    F("Flag")->SetAsString("true");
    EXPECT_TRUE(F("Flag")->AsBoolean());
    // The boolean text is always written as "True" or "False", whatever case was written in.
    EXPECT_EQ(F("Flag")->AsString(), "True");
    F("Flag")->SetAsVariant(TVariant(false));
    EXPECT_EQ(F("Flag")->AsString(), "False");
    F("Text")->SetAsInteger(12);
    EXPECT_EQ(F("Text")->AsString(), "12");
    EXPECT_THROW(F("Int")->SetAsString("4x"), EDatabaseError);
    // 40000 is beyond the signed 16-bit range of a smallint (largest 32767), so the write is
    // refused instead of wrapping.
    EXPECT_THROW(F("Small")->SetAsInteger(40000), EDatabaseError);
    F("Small")->SetAsVariant(TVariant(-7));
    EXPECT_EQ(F("Small")->AsInteger(), -7);
}

// A date-time value counts whole days in its integer part and the time as a fraction of a day, so
// 0.75 is 18:00; a Day field keeps only the days, a Clock field only the fraction, a Moment field
// both.
TEST_F(mtxFieldTest, DatesKeepTheirNativeForms)
{
    const double moment = 45000.75; // 2023-03-15 18:00
    F("Day")->SetAsDateTime(moment);
    EXPECT_DOUBLE_EQ(F("Day")->AsDateTime(), 45000.0);
    F("Clock")->SetAsDateTime(moment);
    EXPECT_DOUBLE_EQ(F("Clock")->AsDateTime(), 0.75);
    F("Moment")->SetAsDateTime(moment);
    EXPECT_DOUBLE_EQ(F("Moment")->AsDateTime(), moment);
    EXPECT_EQ(F("Moment")->AsString(), "2023-03-15 18:00:00");
    F("Day")->SetAsString("1899-12-30");
    EXPECT_DOUBLE_EQ(F("Day")->AsDateTime(), 0.0);
    double native = 0;
    // GetData yields the stored form rather than the day-count double: days shifted by
    // DateDeltaDays, with the time in the same units as MSecsPerDay, so the expected number is
    // rebuilt from those constants.
    F("Moment")->GetData(&native);
    EXPECT_DOUBLE_EQ(native, double((45000 + DateDeltaDays) * MSecsPerDay) + 0.75 * double(MSecsPerDay));
}

// Each value is written, read as text, cleared, and the text parsed back; Clear makes sure the
// parse does not just find the earlier value still in place.
TEST_F(mtxFieldTest, DateTextsReadBackAsTheSameValue)
{
    const struct {
        const char* Field;
        double Value;
        const char* Text;
    } cases[] = {
        {"Moment", 45000.75, "2023-03-15 18:00:00"},
        {"Moment", -1.25, "1899-12-29 06:00:00"}, // before 1899-12-30 the time still counts forward
        {"Moment", -693593.5, "0001-01-01 12:00:00"},
        {"Moment", 2958465.25, "9999-12-31 06:00:00"},
        {"Day", -36522, "1800-01-01"},
        {"Clock", 0.5, "12:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        F(c.Field)->SetAsDateTime(c.Value);
        EXPECT_EQ(F(c.Field)->AsString(), c.Text);
        F(c.Field)->Clear();
        F(c.Field)->SetAsString(c.Text);
        EXPECT_DOUBLE_EQ(F(c.Field)->AsDateTime(), c.Value);
    }
    // A day the calendar does not have is no date.
    for (const char* text : {"2023-02-29", "2023-13-01", "0000-12-31", "2023-01-01 24:00"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(F("Moment")->SetAsString(text), EDatabaseError);
    }
    // A one-digit hour is accepted and missing seconds read as zero; 2024 is a leap year, so its
    // 29 February is a real day.
    F("Moment")->SetAsString("2024-02-29 7:05");
    EXPECT_EQ(F("Moment")->AsString(), "2024-02-29 07:05:00");
}

// A date-time written to a date, time, date-time or text field must lie in the calendar from
// MinDateTime to MaxDateTime, half a day beyond either end still counting as that day; anything
// outside fails with the value in its message, and the field keeps its null.
TEST_F(mtxFieldTest, DatesBeyondTheCalendarAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Value;
        const char* Text; // "" for a value the calendar holds
    } cases[] = {
        {MinDateTime, ""},       // 0001-01-01
        {MinDateTime - 0.5, ""}, // 0001-01-01 12:00
        {MaxDateTime + 0.5, ""}, // 9999-12-31 12:00
        {MinDateTime - 1, "-693594"},
        {MaxDateTime + 1, "2958466"},
        {3e9, "3000000000"}, // past every 32-bit day number
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
        {inf, "inf"},
        {std::nan(""), "nan"},
    };
    for (const char* name : {"Day", "Clock", "Moment", "Text"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.Value));
            F(name)->Clear();
            try {
                F(name)->SetAsDateTime(c.Value);
                // Reaching this line means the write was accepted, which only the cases marked
                // with an empty text may do.
                EXPECT_STREQ(c.Text, "");
                EXPECT_FALSE(F(name)->IsNull());
            } catch (const EDatabaseError& e) {
                // The message carries the number written as text, e.g. MinDateTime - 1 gives
                // "-693594" and infinity gives "inf".
                EXPECT_EQ(e.Message(), FmtMessage(SInvalidDateTimeValue, {c.Text}));
                EXPECT_TRUE(F(name)->IsNull()); // nothing was written
            }
        }
    }
    // MaxDateTime + 0.5 is midday on the last calendar day, so it prints with that day's date, not
    // the next one.
    F("Moment")->SetAsDateTime(MaxDateTime + 0.5);
    EXPECT_EQ(F("Moment")->AsString(), "9999-12-31 12:00:00");
    F("Moment")->SetAsDateTime(MinDateTime - 0.5);
    EXPECT_DOUBLE_EQ(F("Moment")->AsDateTime(), MinDateTime - 0.5);
    // A float field is no date: any number goes.
    F("Real")->SetAsDateTime(1e300);
    EXPECT_DOUBLE_EQ(F("Real")->AsFloat(), 1e300);
}

// Post ends insert mode, so a write then raises mtxSNotInEditMode; after Edit, a field marked
// read-only raises mtxSFieldReadOnly with its name, and Cancel leaves the edit without saving.
TEST_F(mtxFieldTest, WritesNeedEditModeAndHonourReadOnly)
{
    FTable.Post();
    try {
        F("Int")->SetAsInteger(1);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSNotInEditMode);
    }
    FTable.Edit();
    F("Int")->SetReadOnly(true);
    try {
        F("Int")->SetAsInteger(1);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), FmtMessage(mtxSFieldReadOnly, {"Int"}));
    }
    FTable.Cancel();
}

} // namespace
