/*
 * Conversions and comparison for TVariant. Bool and Int share FInt, and Double and DateTime share
 * FDouble, so each accessor switches on FKind and reads the field of that kind. Null and Array
 * give zero, false or an empty string.
 */
#include "Variant.h"

#include <cstdio>
#include <cstdlib>

TVariant TVariant::DateTime(double value)
{
    TVariant v(value);
    v.FKind = TKind::DateTime;
    return v;
}

int TVariant::DimensionCount() const
{
    if (FKind != TKind::Array)
        return 0;
    // The depth is that of the deepest item, so [1, [2, 3]] gives 2.
    int inner = 0;
    for (const TVariant& item : FItems)
        inner = std::max(inner, item.DimensionCount());
    return 1 + inner;
}

bool TVariant::AsBool() const
{
    switch (FKind) {
    case TKind::Bool:
    case TKind::Int:
        return FInt != 0;
    case TKind::Double:
    case TKind::DateTime:
        return FDouble != 0;
    case TKind::String:
        // A string is true when it starts with T, t, Y or y, or is exactly "1", so "10" is false.
        return !FString.empty() && (FString[0] == 'T' || FString[0] == 't' || FString[0] == 'Y' ||
                                    FString[0] == 'y' || FString == "1");
    default:
        return false;
    }
}

int64_t TVariant::AsInt64() const
{
    switch (FKind) {
    case TKind::Bool:
    case TKind::Int:
        return FInt;
    case TKind::Double:
    case TKind::DateTime:
        // The cast truncates toward zero, so -1.7 gives -1.
        return static_cast<int64_t>(FDouble);
    case TKind::String:
        // Only the leading digits are parsed: "12abc" gives 12, and non-numeric text gives 0.
        return std::strtoll(FString.c_str(), nullptr, 10);
    default:
        return 0;
    }
}

double TVariant::AsDouble() const
{
    switch (FKind) {
    case TKind::Bool:
    case TKind::Int:
        return static_cast<double>(FInt);
    case TKind::Double:
    case TKind::DateTime:
        return FDouble;
    case TKind::String:
        return std::strtod(FString.c_str(), nullptr);
    default:
        return 0;
    }
}

std::string TVariant::AsString() const
{
    switch (FKind) {
    case TKind::Bool:
        return FInt ? "True" : "False";
    case TKind::Int:
        return std::to_string(FInt);
    case TKind::Double:
    case TKind::DateTime: {
        char text[64];
        // Fifteen significant digits print 0.1 as "0.1". A DateTime comes out as its day number,
        // not as a date.
        std::snprintf(text, sizeof text, "%.15g", FDouble);
        return text;
    }
    case TKind::String:
        return FString;
    default:
        return "";
    }
}

bool TVariant::operator==(const TVariant& other) const
{
    // The kinds must match, so Int 1 differs from Double 1.0, and a DateTime differs from a Double
    // of the same value.
    if (FKind != other.FKind)
        return false;
    switch (FKind) {
    case TKind::Null:
        return true;
    case TKind::Bool:
    case TKind::Int:
        return FInt == other.FInt;
    case TKind::Double:
    case TKind::DateTime:
        return FDouble == other.FDouble;
    case TKind::String:
        return FString == other.FString;
    case TKind::Array:
        return FItems == other.FItems;
    }
    return false;
}
