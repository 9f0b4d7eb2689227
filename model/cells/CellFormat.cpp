/*
 * Turns cell values into text in three ways: RoundTo64 rounds to 0..8 decimals, PlainNumberText
 * and its two wrappers write the plain decimal form, and FormatNumber applies a number pattern.
 * PlainNumberText's last fallback and FormatNumber both go through ToDecimal, which reduces a
 * value to 15 significant digits and a power of ten. RoundDecimal then rounds that digit string by
 * hand, so no binary rounding enters the text. ParsePattern turns a pattern into a list of
 * elements and counts, which FormatNumber walks once per value. FormatNumber keeps up to eight
 * parsed patterns per thread, so a repeated pattern is parsed only once.
 */
#include "cells/CellFormat.h"

#include "ConvertError.h"
#include "URWUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

// 15 significant decimal digits of a magnitude: the value is Digits[0].Digits[1..] x 10^Exponent.
struct TDecimal {
    // "0" with Exponent 0 is zero; ToDecimal returns it for zero, infinities and NaN.
    std::string Digits = "0";
    int Exponent = 0;

    // The digit at the given power of ten, or '0' beyond either end of Digits: with Digits "125…"
    // and Exponent 1 (12.5), power 1 gives '1', power -1 gives '5' and power 3 gives '0'.
    char DigitAt(int power) const
    {
        const long index = static_cast<long>(Exponent) - power;
        return index >= 0 && index < static_cast<long>(Digits.size()) ? Digits[static_cast<size_t>(index)]
                                                                      : '0';
    }
};

TDecimal ToDecimal(long double magnitude)
{
    TDecimal decimal;
    const double value = static_cast<double>(magnitude);
    if (value == 0 || !std::isfinite(value))
        return decimal;
    // 15 significant digits are what a double holds; its shortest scientific form is found
    // without the C library's long double printing.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    // "d.ddddddddddddddde+XX"
    const char* e = std::find(buffer, result.ptr, 'e');
    // Digits skips the point at buffer[1]: "1.25000000000000e+01" gives "125000000000000" and
    // Exponent 1.
    decimal.Digits.assign(1, buffer[0]);
    decimal.Digits.append(buffer + 2, static_cast<size_t>(e - (buffer + 2)));
    // from_chars reads no leading '+', so a '+' is stepped over while a '-' is left in for it to
    // read.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, decimal.Exponent);
    return decimal;
}

// The magnitude rounded half away from zero to `decimals` digits after the point: the integer
// digits without leading zeros ("" for 0) and exactly `decimals` fraction digits.
void RoundDecimal(const TDecimal& decimal, int decimals, std::string& integer, std::string& fraction)
{
    // For a value below 1 the digits start at the units place, so the integer part is never
    // shorter than one character before the strip.
    int top = std::max(decimal.Exponent, 0);
    std::string all;
    for (int power = top; power >= -decimals; --power)
        all += decimal.DigitAt(power);
    // Only the first dropped digit decides. Worked: 9.996 to 2 decimals collects "999"; the next
    // digit '6' carries through every 9 and a '1' goes in front, giving "1000", so integer "10"
    // and fraction "00".
    if (decimal.DigitAt(-(decimals + 1)) >= '5') {
        long i = static_cast<long>(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[static_cast<size_t>(i)] == '9')
                all[static_cast<size_t>(i)] = '0';
            else {
                ++all[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0)
            all.insert(all.begin(), '1');
    }
    // The carry adds at most one character, and only at the front, so the last `decimals`
    // characters are always the fraction.
    const size_t integerLength = all.size() - static_cast<size_t>(decimals);
    integer = all.substr(0, integerLength);
    fraction = all.substr(integerLength);
    // 0.05 to 1 decimal collects "00" and rounds it to "01", leaving integer "" and fraction "1".
    // The empty integer tells FormatNumber that the value has no integer digit.
    const size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? std::string() : integer.substr(first);
}

enum class TElementKind { Literal, IntegerDigit, FractionDigit, Point, Exponent };

// One piece of the pattern; FormatNumber writes the pieces in order, left to right.
struct TElement {
    TElementKind Kind;
    std::string Text;  // the literal; for a digit the placeholder; for the exponent "E+" etc.
    int MinDigits = 0; // exponent digits
};

struct TPattern {
    std::vector<TElement> Elements;
    int IntegerDigits = 0;
    int FractionDigits = 0;
    // From this placeholder index on, a place where the value has no digit still writes '0'. With
    // no integer '0' in the pattern it is set to IntegerDigits, so nothing pads.
    int FirstIntegerZero = -1; // among the integer placeholders
    // Fraction digits up to this index survive the trailing-zero strip; -1 lets every trailing
    // zero go.
    int LastFractionZero = -1; // among the fraction placeholders
    bool Thousands = false;
    bool Scientific = false;
};

// After an exponent, '0', '#' and '.' are plain text. A second '.' is text as well, and ',' adds
// no element wherever it stands.
TPattern ParsePattern(const std::string& pattern)
{
    TPattern parsed;
    bool inFraction = false;
    const size_t n = pattern.size();
    auto literal = [&parsed](const std::string& text) {
        if (!parsed.Elements.empty() && parsed.Elements.back().Kind == TElementKind::Literal)
            parsed.Elements.back().Text += text;
        else
            parsed.Elements.push_back({TElementKind::Literal, text});
    };
    for (size_t i = 0; i < n; ++i) {
        const char c = pattern[i];
        // An unclosed quote takes the rest of the pattern as text. Setting i to the closing quote
        // (or n) lets the loop step past it.
        if (c == '"' || c == '\'') {
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string::npos ? n : close;
            literal(pattern.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        const bool anyDigit = parsed.IntegerDigits + parsed.FractionDigits > 0;
        // E or e counts as an exponent only after a digit placeholder and only with a sign after
        // it; "E+" at the front of the pattern, or an "E" alone, is literal text.
        if (!parsed.Scientific && anyDigit && (c == 'E' || c == 'e') && i + 1 < n &&
            (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
            TElement exponent{TElementKind::Exponent, pattern.substr(i, 2)};
            i += 2;
            while (i < n && pattern[i] == '0') {
                ++exponent.MinDigits;
                ++i;
            }
            // At most four exponent digits are forced: "E+000000" pads to four.
            exponent.MinDigits = std::min(exponent.MinDigits, 4);
            // Steps back to the last character read, because the loop's ++i follows.
            --i;
            parsed.Elements.push_back(exponent);
            parsed.Scientific = true;
            continue;
        }
        if ((c == '0' || c == '#') && !parsed.Scientific) {
            if (inFraction) {
                if (c == '0')
                    parsed.LastFractionZero = parsed.FractionDigits;
                ++parsed.FractionDigits;
                parsed.Elements.push_back({TElementKind::FractionDigit, std::string(1, c)});
            } else {
                if (c == '0' && parsed.FirstIntegerZero < 0)
                    parsed.FirstIntegerZero = parsed.IntegerDigits;
                ++parsed.IntegerDigits;
                parsed.Elements.push_back({TElementKind::IntegerDigit, std::string(1, c)});
            }
            continue;
        }
        if (c == '.' && !inFraction && !parsed.Scientific) {
            inFraction = true;
            parsed.Elements.push_back({TElementKind::Point, "."});
            continue;
        }
        if (c == ',') {
            parsed.Thousands = true;
            continue;
        }
        literal(std::string(1, c));
    }
    if (parsed.FirstIntegerZero < 0)
        parsed.FirstIntegerZero = parsed.IntegerDigits;
    return parsed;
}

} // namespace

namespace CellFormat
{

long double RoundTo64(long double value, int decimals)
{
    if (decimals < 0)
        throw EConvertError(TRWUtils::kRoundTooFew);
    if (decimals > 8)
        throw EConvertError(TRWUtils::kRoundTooMany);
    static constexpr long double kPowers[] = {1, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L};
    const long double factor = kPowers[decimals];
    // The small constant carries values a hair below a half (1.005 as a binary number) over it.
    const long double y = std::fabs(value) * factor + 1e-13L;
    if (!(y < 9223372036854775808.0L)) // also catches NaN
        throw EConvertError(TRWUtils::kOutOfRange);
    // The whole part without a conversion to an integer, which costs two changes of the x87
    // control word each: below 2^63, adding 2^63 leaves a whole number (the 64-bit mantissa
    // keeps no fraction there), and subtracting it again gives y rounded to a whole number in
    // the current rounding mode, one too many when it rounded up. Both steps are exact.
    constexpr long double kTwo63 = 9223372036854775808.0L;
    long double whole = (y + kTwo63) - kTwo63;
    // Worked: y = 2.7 comes out of the two steps as 3, one too many, so whole becomes 2; y = 2.3
    // gives 2 directly.
    if (whole > y)
        whole -= 1;
    // Half away from zero: the fraction reaches one half.
    const long double magnitude = (y - whole >= 0.5L ? whole + 1 : whole) / factor;
    // The sign is put back last: -2.5 with 0 decimals rounds the magnitude 2.5 (plus the constant)
    // to 3 and returns -3.
    return value < 0 ? -magnitude : magnitude;
}

std::string PlainNumberText(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buffer[32];
    // Whole numbers below 10^15 are written as they are, and so are numbers that some power of
    // ten up to 10^8 makes whole below 10^15 (2.5, 12.125), with the point put back.
    const double magnitude = std::fabs(static_cast<double>(value));
    // Only magnitudes below 10^7 try the scaling, so even at 8 decimals the scaled value stays
    // below 10^15 and fits a long long exactly.
    if (magnitude < 1e7) {
        double scaled = magnitude;
        for (int decimals = 0; decimals <= 8; ++decimals, scaled *= 10) {
            if (scaled != std::trunc(scaled))
                continue;
            char* p = buffer;
            // The scaled value is 0 only for zero itself, so -0 writes no sign.
            if (value < 0 && scaled != 0)
                *p++ = '-';
            char digits[24];
            const auto end =
                std::to_chars(digits, digits + sizeof digits, static_cast<long long>(scaled)).ptr;
            const auto count = static_cast<int>(end - digits);
            if (decimals == 0)
                return std::string(buffer, std::copy(digits, end, p));
            // Leading zeros of the fraction, then its digits; the point goes before the last
            // `decimals` digits.
            if (count <= decimals) {
                *p++ = '0';
                *p++ = '.';
                // A value below 1: 0.0625 becomes whole at 4 decimals with digits "625", so one
                // zero goes between the point and the 625.
                p = std::fill_n(p, decimals - count, '0');
                p = std::copy(digits, end, p);
            } else {
                // 2.5 becomes whole at 1 decimal; its digits "25" split into "2", "." and "5".
                p = std::copy(digits, end - decimals, p);
                *p++ = '.';
                p = std::copy(end - decimals, end, p);
            }
            while (p[-1] == '0')
                --p;
            return std::string(buffer, p);
        }
    } else if (magnitude < 1e15 && value == std::trunc(value)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        return std::string(buffer, result.ptr);
    }
    // The shortest text that reads back as the same double, when it has 15 digits or fewer.
    {
        // Without a precision, to_chars writes the shortest fixed text that reads back as the same
        // double. A value too long for the buffer, such as 1e300, reports an error and goes on to
        // the digit path.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                          std::chars_format::fixed);
        if (result.ec == std::errc()) {
            // Significant digits count from the first nonzero digit, later zeros included:
            // "0.0012" counts 2 and "100000000000000000000" counts 21.
            int digits = 0;
            bool started = false;
            for (const char* p = buffer; p < result.ptr; ++p)
                if (*p >= '0' && *p <= '9') {
                    started = started || *p != '0';
                    digits += started;
                }
            if (digits <= 15)
                return std::string(buffer, result.ptr);
        }
    }
    // Worked: 0.1 + 0.2 has the shortest text 0.30000000000000004, 17 digits, so it lands here.
    // Fifteen digits round it to "300000000000000" with Exponent -1, and the text becomes "0.3".
    const TDecimal decimal = ToDecimal(std::fabs(value));
    std::string text;
    text.reserve(24);
    if (value < 0)
        text += '-';
    // The power of ten of the 15th digit, the last one written.
    const int last = decimal.Exponent - static_cast<int>(decimal.Digits.size()) + 1;
    if (decimal.Exponent < 0)
        text += '0';
    // Powers above the stored digits read '0', so 1e20 writes a 1 and twenty zeros.
    for (int power = decimal.Exponent; power >= 0; --power)
        text += decimal.DigitAt(power);
    // end marks where the text is cut; when no fraction digit is nonzero, the point itself is cut
    // off.
    size_t end = text.size();
    text += '.';
    for (int power = -1; power >= last; --power) {
        const char digit = decimal.DigitAt(power);
        text += digit;
        if (digit != '0')
            end = text.size();
    }
    text.resize(end);
    if (text == "-0")
        return "0";
    return text;
}

std::string MinDecimalsText(int n, long double value)
{
    std::string text = PlainNumberText(value);
    // NaN and infinities come back unchanged, and n <= 0 asks for no change.
    if (n <= 0 || !std::isfinite(value))
        return text;
    size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    // Worked: 12 with 2 becomes "12." and then "12.00".
    while (text.size() - point - 1 < static_cast<size_t>(n))
        text += '0';
    return text;
}

std::string FormulaNumberText(long double value)
{
    const std::string text = PlainNumberText(value);
    // PlainNumberText never returns an empty text, so text[0] exists; "-INF" becomes "(-INF)" as
    // well.
    return text[0] == '-' ? "(" + text + ")" : text;
}

std::string FormatNumber(const std::string& pattern, long double value)
{
    // A calculation formats many values with the few patterns of its cells: the last patterns
    // read are kept, each read once.
    struct TReadPattern {
        std::string Text;
        TPattern Parsed;
    };
    constexpr size_t kKept = 8;
    // The cache is per thread, so no entry is shared between threads. Once eight patterns are
    // kept, each new one overwrites the slot named by next, and next then moves round the slots in
    // turn.
    thread_local std::vector<TReadPattern> read;
    thread_local size_t next = 0;
    const TPattern* found = nullptr;
    for (const TReadPattern& entry : read)
        if (entry.Text == pattern) {
            found = &entry.Parsed;
            break;
        }
    if (!found) {
        TReadPattern entry{pattern, ParsePattern(pattern)};
        size_t at = read.size();
        if (at < kKept)
            read.push_back(std::move(entry));
        else {
            at = next;
            next = (next + 1) % kKept;
            read[at] = std::move(entry);
        }
        // found is taken only after the push_back, which may move the entries.
        found = &read[at].Parsed;
    }
    const TPattern& parsed = *found;
    // NaN and infinities format as zero, with no '-' because zero is never counted as nonzero
    // below.
    const long double magnitude = std::isfinite(value) ? std::fabs(value) : 0;
    std::string integer;
    std::string fraction;
    int exponent = 0;
    if (parsed.Scientific) {
        // The mantissa keeps as many integer digits as the pattern has integer placeholders, and
        // at least one.
        const int width = std::max(parsed.IntegerDigits, 1);
        if (magnitude != 0) {
            TDecimal mantissa = ToDecimal(magnitude);
            // Worked: 12345 with "0.00E+00" has Exponent 4 and width 1, so exponent is 4. The
            // mantissa, moved to Exponent 0, rounds to "1" and "23", giving 1.23E+04.
            exponent = mantissa.Exponent - (width - 1);
            mantissa.Exponent = width - 1;
            RoundDecimal(mantissa, parsed.FractionDigits, integer, fraction);
            if (static_cast<int>(integer.size()) > width) { // 9.99 rounded up to 10.0
                ++exponent;
                // Shifting the digits one place right turns the rounded 10.0 back into 1.0 of the
                // next power: 99999 with "0.0E+0" gives 1.0E+5.
                mantissa.Exponent = width - 2;
                RoundDecimal(mantissa, parsed.FractionDigits, integer, fraction);
            }
        } else
            RoundDecimal(TDecimal(), parsed.FractionDigits, integer, fraction);
    } else
        RoundDecimal(ToDecimal(magnitude), parsed.FractionDigits, integer, fraction);
    // Taken from the rounded digits, before the trailing zeros go: -0.004 with "0.00" rounds to
    // integer "" and fraction "00" and is written "0.00" with no sign.
    const bool nonZero = !integer.empty() || fraction.find_first_not_of('0') != std::string::npos;
    const size_t keep = static_cast<size_t>(parsed.LastFractionZero + 1);
    // "0.0#" with 1.5 rounds to fraction "50" and keeps "5" (keep is 1), writing 1.5. "0.##" with
    // 2 empties the fraction, so the point is dropped as well.
    while (fraction.size() > keep && fraction.back() == '0')
        fraction.pop_back();

    std::string text = value < 0 && nonZero ? "-" : "";
    const int integerLength = static_cast<int>(integer.size());
    // A digit of the integer part, `place` counted from the right starting at 1.
    auto digit = [&](char c, int place) {
        text += c;
        // A comma follows the digits at places 4, 7, 10 and so on, padding zeros included: 1234567
        // writes 1,234,567.
        if (parsed.Thousands && place > 1 && (place - 1) % 3 == 0)
            text += ',';
    };
    // Writes the leading integer digits that have no placeholder of their own, with their commas:
    // "0" with 1234 writes 123 here and the 4 at its placeholder.
    auto excess = [&](int placeholders) {
        for (int j = 0; j < integerLength - placeholders; ++j)
            digit(integer[static_cast<size_t>(j)], integerLength - j);
    };
    int integerIndex = 0;
    int fractionIndex = 0;
    // Without integer placeholders, the whole integer part goes out at the point or at the first
    // fraction digit: ".00" with 12.5 gives 12.50.
    bool integerWritten = parsed.IntegerDigits > 0;
    for (const TElement& element : parsed.Elements) {
        switch (element.Kind) {
        case TElementKind::Literal:
            text += element.Text;
            break;
        case TElementKind::IntegerDigit: {
            const int k = integerIndex++;
            if (k == 0)
                excess(parsed.IntegerDigits);
            const int place = parsed.IntegerDigits - k;
            // A negative index means the value has no digit at this place: "#0.0" with 0.25 writes
            // only the second placeholder's 0 and gives 0.3, while "#.0" gives .3.
            const int index = integerLength - place;
            if (index >= 0)
                digit(integer[static_cast<size_t>(index)], place);
            else if (k >= parsed.FirstIntegerZero)
                digit('0', place);
            break;
        }
        case TElementKind::Point:
            if (!integerWritten) {
                excess(0);
                integerWritten = true;
            }
            if (!fraction.empty())
                text += '.';
            break;
        case TElementKind::FractionDigit: {
            if (!integerWritten) {
                excess(0);
                integerWritten = true;
            }
            const size_t j = static_cast<size_t>(fractionIndex++);
            // Fraction placeholders beyond the trimmed fraction write nothing.
            if (j < fraction.size())
                text += fraction[j];
            break;
        }
        case TElementKind::Exponent: {
            // Text[0] keeps the pattern's E or e, and Text[1] chooses the sign rule; the digits
            // are padded with zeros up to MinDigits.
            text += element.Text[0];
            if (exponent < 0)
                text += '-';
            else if (element.Text[1] == '+')
                text += '+';
            std::string digits = std::to_string(std::abs(exponent));
            while (static_cast<int>(digits.size()) < element.MinDigits)
                digits.insert(digits.begin(), '0');
            text += digits;
            break;
        }
        }
    }
    return text;
}

} // namespace CellFormat
