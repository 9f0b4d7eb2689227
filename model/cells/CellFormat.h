#pragma once
// Number texts of the cell engine: the rounding of cell values and sums, the plain decimal text
// a value takes inside a formula, and the number format pattern of a cell's command ("0", "#",
// ".", ",", "E+", "E-", quoted text). Stateless; nothing here touches a cell.

#include <string>

namespace CellFormat
{

// Rounds half away from zero to 0..8 decimals in 64-bit arithmetic. Throws EConvertError with
// TRWUtils::kRoundTooFew / kRoundTooMany for other decimals and TRWUtils::kOutOfRange when the
// scaled value does not fit a signed 64-bit integer (or is not a number).
long double RoundTo64(long double value, int decimals);

// The value in plain decimal form: "." as the decimal point, at most 15 significant digits, no
// trailing zeros after the point and never an exponent (1E-5 gives 0.00001). Not-a-number and
// infinities give "NAN", "INF" and "-INF".
std::string PlainNumberText(long double value);

// PlainNumberText; when n > 0 a "." is appended if there is none, then "0"s until at least n
// characters follow the "."; never shortened (1.5 with 2 gives 1.50, 0.00002 with 5 gives 0.00002).
std::string MinDecimalsText(int n, long double value);

// The value as it stands in a formula once its name is replaced: PlainNumberText, a negative
// value in brackets so that an operator in front of the name applies to the whole value
// ("-B" with B = -3 reads -(-3)).
std::string FormulaNumberText(long double value);

// The value formatted with a single-section number pattern:
// - "0" a digit, or "0" when the value has none there; "#" a digit only when the value has one
//   there (also "0" right of a "0" of the integer part);
// - the first "." the decimal point, written only when a fraction digit follows it; the
//   placeholders after it give the decimals, trailing zeros beyond the last "0" are dropped;
// - "," anywhere: thousands separators in the integer part;
// - "E+", "E-", "e+", "e-" an exponent whose digits are at least the "0"s after it ("+" writes
//   the sign always, "-" only for a negative exponent);
// - text in single or double quotes and every other character copied unchanged.
// The value is rounded half away from zero at 15 significant digits; a negative value that does
// not round to zero is written with "-" in front of the whole text.
std::string FormatNumber(const std::string& pattern, long double value);

} // namespace CellFormat
