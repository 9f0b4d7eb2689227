/*
 * Tests CellFormat's number handling through tables of cases. RoundTo64 rounds a long double to a
 * number of decimals past the 32-bit range and reports bad input as EConvertError with TRWUtils
 * messages. The tests also cover the plain and formula texts of numbers, MinDecimalsText, and
 * FormatNumber on spreadsheet-style patterns. Each row runs under SCOPED_TRACE, so a failure names
 * its value or pattern.
 */
#include "cells/CellFormat.h"

#include "ConvertError.h"
#include "URWUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST(CellFormatTest, RoundTo64RoundsHalvesAwayFromZeroBeyondThe32BitRange)
{
    struct Case {
        long double Value;
        int Decimals;
        long double Expected;
    };
    // Worked number: 21474836.485 at 2 decimals is 2147483648.5 hundredths, one half past the
    // largest 32-bit value 2147483647. It must still round up to 2147483649, which gives
    // 21474836.49.
    const Case cases[] = {
        {2.345L, 2, 2.35L},
        {-2.345L, 2, -2.35L},
        {2.344999L, 2, 2.34L},
        {1.005, 2, 1.01L}, // the binary 1.005 lies a hair below the half
        {0.5L, 0, 1},
        {-0.5L, 0, -1},
        {25000000.0L, 2, 25000000.0L}, // 2.5e9 hundredths: past what 32 bits hold
        {21474836.485L, 2, 21474836.49L},
        {1234567.123456785L, 8, 1234567.12345679L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.Value));
        // Results are compared as doubles within 1e-9, so a value of about 1e6 with eight decimals
        // is checked only to that tolerance.
        EXPECT_NEAR(static_cast<double>(CellFormat::RoundTo64(c.Value, c.Decimals)),
                    static_cast<double>(c.Expected), 1e-9);
    }
    // Near the top of the range, where a long double still holds quarters: exact.
    EXPECT_EQ(CellFormat::RoundTo64(4611686018427387903.5L, 0), 4611686018427387904.0L);
    // This value is 2^62 less a quarter, negated. A quarter is below the half, so it rounds toward
    // zero to -4611686018427387903.
    EXPECT_EQ(CellFormat::RoundTo64(-4611686018427387903.25L, 0), -4611686018427387903.0L);
    // The half here rounds away from zero to 9223372036854775807, the largest signed 64-bit value.
    EXPECT_EQ(CellFormat::RoundTo64(9223372036854775806.5L, 0), 9223372036854775807.0L);
}

TEST(CellFormatTest, RoundTo64RefusesDecimalsAndValuesItCannotRound)
{
    struct Case {
        long double Value;
        int Decimals;
        const char* Message;
    };
    // Decimals run from 0 to 8, and the value scaled by them must fit in 64 bits. So 1e12 at 8
    // decimals (1e20 units) and 1e19 at 0 are refused, as are NaN and infinity.
    const Case cases[] = {
        {1, -1, TRWUtils::kRoundTooFew},
        {1, 9, TRWUtils::kRoundTooMany},
        {1e12L, 8, TRWUtils::kOutOfRange},
        {1e19L, 0, TRWUtils::kOutOfRange},
        {std::numeric_limits<long double>::quiet_NaN(), 2, TRWUtils::kOutOfRange},
        {std::numeric_limits<long double>::infinity(), 0, TRWUtils::kOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            CellFormat::RoundTo64(c.Value, c.Decimals);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(CellFormatTest, ValuesInFormulasArePlainDecimalsAndNegativesAreBracketed)
{
    struct Case {
        long double Value;
        const char* Plain;
        const char* InFormula;
    };
    // Both texts keep at most 15 significant digits and never use an exponent. So 1/3 gives
    // fifteen 3s, 123456789.123456789 keeps six decimals after nine integer digits,
    // 9.9999999999999999 rounds up to 10, and 1e20 is written out in full. Negative zero prints as
    // 0, and only negative values are bracketed in a formula.
    const Case cases[] = {
        {0, "0", "0"},
        {-0.0L, "0", "0"},
        {6, "6", "6"},
        {-3, "-3", "(-3)"},
        {2.5L, "2.5", "2.5"},
        {1e-5L, "0.00001", "0.00001"},
        {-1.5e-7L, "-0.00000015", "(-0.00000015)"},
        {1.5e3L, "1500", "1500"},
        {1e20L, "100000000000000000000", "100000000000000000000"},
        {1.0L / 3, "0.333333333333333", "0.333333333333333"},
        {2.0L / 3, "0.666666666666667", "0.666666666666667"},
        {123456789.123456789L, "123456789.123457", "123456789.123457"},
        {9.9999999999999999L, "10", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plain);
        EXPECT_EQ(CellFormat::PlainNumberText(c.Value), c.Plain);
        EXPECT_EQ(CellFormat::FormulaNumberText(c.Value), c.InFormula);
    }
    // MinDecimalsText pads to at least the given decimals but keeps any further ones the value
    // has, so 2.125 with 1 stays 2.125.
    EXPECT_EQ(CellFormat::MinDecimalsText(2, 1.5L), "1.50");
    EXPECT_EQ(CellFormat::MinDecimalsText(2, 3), "3.00");
    EXPECT_EQ(CellFormat::MinDecimalsText(1, 2.125L), "2.125");
    EXPECT_EQ(CellFormat::MinDecimalsText(0, 7), "7");
    EXPECT_EQ(CellFormat::MinDecimalsText(5, 0.00002L), "0.00002");
    EXPECT_EQ(CellFormat::MinDecimalsText(2, 25000000), "25000000.00");
}

TEST(CellFormatTest, NumberPatternsOfCellFormats)
{
    struct Case {
        const char* Pattern;
        long double Value;
        const char* Expected;
    };
    // Exponent patterns scale the mantissa to the count of integer zeros. With 0.00E+00, 9.999
    // rounds to 10.00, which is renormalised to 1.00E+01; with 00.0E+0, 12345 takes two integer
    // digits, giving 12.3E+3. A sign appears only when the rounded value is nonzero, and # prints
    // nothing for a zero digit, so # with 0 gives an empty text.
    const Case cases[] = {
        {"0.000", 1.0L / 3, "0.333"},
        {"0.0", 1.005L, "1.0"},
        {"0.00", 1.005, "1.01"},
        {"0", 2.5L, "3"},
        {"0", -2.5L, "-3"},
        {"0.0", -0.04L, "0.0"}, // rounds to zero: no sign
        {"000", 7, "007"},
        {"#", 0, ""},
        {"#.##", 0.5L, ".5"},
        {"0.##", 5, "5"},
        {"0.##", 5.1L, "5.1"},
        {"0.0#", 5, "5.0"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0.00", 1234567.891L, "1,234,567.89"},
        {"#,##0.00", -1234.5L, "-1,234.50"},
        {"#,##0", 999, "999"},
        {"#,##0", 0, "0"},
        {"0", 12345, "12345"},
        {"\"$\"#,##0.00", 5, "$5.00"},
        {"0.00 'kg'", 2.5L, "2.50 kg"},
        {"0%", 12, "12%"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.000123L, "1.23E-04"},
        {"0.0E-0", 12345, "1.2E4"},
        {"0.00E+00", 9.999L, "1.00E+01"},
        {"0.00E+00", 0, "0.00E+00"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"0.00", 25000000, "25000000.00"},
    };
    // A second round finds some patterns read before and reads the others again.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Pattern);
            // Both rounds expect the same text, so a pattern met before must format exactly as it
            // did on first reading.
            EXPECT_EQ(CellFormat::FormatNumber(c.Pattern, c.Value), c.Expected);
        }
}

} // namespace
