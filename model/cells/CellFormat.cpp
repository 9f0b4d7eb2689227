#include "cells/CellFormat.h"

#include "ConvertError.h"
#include "URWUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// 15 significant decimal digits of a magnitude: the value is Digits[0].Digits[1..] x 10^Exponent.
struct TDecimal {
    std::string Digits = "0";
    int Exponent = 0;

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
    if (magnitude == 0 || !std::isfinite(magnitude))
        return decimal;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", magnitude);
    // "d.ddddddddddddddde+XX"
    const std::string text = buffer;
    const size_t e = text.find('e');
    decimal.Digits = text.substr(0, 1) + text.substr(2, e - 2);
    decimal.Exponent = std::atoi(text.c_str() + e + 1);
    return decimal;
}

// The magnitude rounded half away from zero to `decimals` digits after the point: the integer
// digits without leading zeros ("" for 0) and exactly `decimals` fraction digits.
void RoundDecimal(const TDecimal& decimal, int decimals, std::string& integer, std::string& fraction)
{
    int top = std::max(decimal.Exponent, 0);
    std::string all;
    for (int power = top; power >= -decimals; --power)
        all += decimal.DigitAt(power);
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
    const size_t integerLength = all.size() - static_cast<size_t>(decimals);
    integer = all.substr(0, integerLength);
    fraction = all.substr(integerLength);
    const size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? std::string() : integer.substr(first);
}

enum class TElementKind { Literal, IntegerDigit, FractionDigit, Point, Exponent };

struct TElement {
    TElementKind Kind;
    std::string Text;  // the literal; for a digit the placeholder; for the exponent "E+" etc.
    int MinDigits = 0; // exponent digits
};

struct TPattern {
    std::vector<TElement> Elements;
    int IntegerDigits = 0;
    int FractionDigits = 0;
    int FirstIntegerZero = -1; // among the integer placeholders
    int LastFractionZero = -1; // among the fraction placeholders
    bool Thousands = false;
    bool Scientific = false;
};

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
        if (c == '"' || c == '\'') {
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string::npos ? n : close;
            literal(pattern.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        const bool anyDigit = parsed.IntegerDigits + parsed.FractionDigits > 0;
        if (!parsed.Scientific && anyDigit && (c == 'E' || c == 'e') && i + 1 < n &&
            (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
            TElement exponent{TElementKind::Exponent, pattern.substr(i, 2)};
            i += 2;
            while (i < n && pattern[i] == '0') {
                ++exponent.MinDigits;
                ++i;
            }
            exponent.MinDigits = std::min(exponent.MinDigits, 4);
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
    long double factor = 1;
    for (int i = 0; i < decimals; ++i)
        factor *= 10;
    // The small constant carries values a hair below a half (1.005 as a binary number) over it.
    const long double y = std::fabs(value) * factor + 1e-13L;
    if (!(y < 9223372036854775808.0L)) // also catches NaN
        throw EConvertError(TRWUtils::kOutOfRange);
    const long double whole = std::trunc(y);
    const long double half = std::trunc((y - whole) * 2);
    const long double magnitude = (half + whole) / factor;
    return value < 0 ? -magnitude : magnitude;
}

std::string PlainNumberText(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    const TDecimal decimal = ToDecimal(std::fabs(value));
    std::string integer;
    std::string fraction;
    const int last = decimal.Exponent - static_cast<int>(decimal.Digits.size()) + 1;
    for (int power = std::max(decimal.Exponent, 0); power >= 0; --power)
        integer += decimal.DigitAt(power);
    for (int power = -1; power >= last; --power)
        fraction += decimal.DigitAt(power);
    const size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? "0" : integer.substr(first);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string text = integer;
    if (!fraction.empty())
        text += "." + fraction;
    if (value < 0 && text != "0")
        text.insert(text.begin(), '-');
    return text;
}

std::string MinDecimalsText(int n, long double value)
{
    std::string text = PlainNumberText(value);
    if (n <= 0 || !std::isfinite(value))
        return text;
    size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    while (text.size() - point - 1 < static_cast<size_t>(n))
        text += '0';
    return text;
}

std::string FormulaNumberText(long double value)
{
    const std::string text = PlainNumberText(value);
    return text[0] == '-' ? "(" + text + ")" : text;
}

std::string FormatNumber(const std::string& pattern, long double value)
{
    const TPattern parsed = ParsePattern(pattern);
    const long double magnitude = std::isfinite(value) ? std::fabs(value) : 0;
    std::string integer;
    std::string fraction;
    int exponent = 0;
    if (parsed.Scientific) {
        const int width = std::max(parsed.IntegerDigits, 1);
        if (magnitude != 0) {
            TDecimal mantissa = ToDecimal(magnitude);
            exponent = mantissa.Exponent - (width - 1);
            mantissa.Exponent = width - 1;
            RoundDecimal(mantissa, parsed.FractionDigits, integer, fraction);
            if (static_cast<int>(integer.size()) > width) { // 9.99 rounded up to 10.0
                ++exponent;
                mantissa.Exponent = width - 2;
                RoundDecimal(mantissa, parsed.FractionDigits, integer, fraction);
            }
        } else
            RoundDecimal(TDecimal(), parsed.FractionDigits, integer, fraction);
    } else
        RoundDecimal(ToDecimal(magnitude), parsed.FractionDigits, integer, fraction);
    const bool nonZero = !integer.empty() || fraction.find_first_not_of('0') != std::string::npos;
    const size_t keep = static_cast<size_t>(parsed.LastFractionZero + 1);
    while (fraction.size() > keep && fraction.back() == '0')
        fraction.pop_back();

    std::string text = value < 0 && nonZero ? "-" : "";
    const int integerLength = static_cast<int>(integer.size());
    // A digit of the integer part, `place` counted from the right starting at 1.
    auto digit = [&](char c, int place) {
        text += c;
        if (parsed.Thousands && place > 1 && (place - 1) % 3 == 0)
            text += ',';
    };
    auto excess = [&](int placeholders) {
        for (int j = 0; j < integerLength - placeholders; ++j)
            digit(integer[static_cast<size_t>(j)], integerLength - j);
    };
    int integerIndex = 0;
    int fractionIndex = 0;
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
            if (j < fraction.size())
                text += fraction[j];
            break;
        }
        case TElementKind::Exponent: {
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
