#pragma once
// A small tagged value for the places where the data-set framework passes
// "any simple value": key values of FindKey and SetRange, the values of Locate
// and Lookup, master-key values and TField::AsVariant. An array holds one value
// per field; an array inside an array is a second dimension.

#include <cstdint>
#include <string>
#include <vector>

class TVariant
{
public:
    enum class TKind { Null, Bool, Int, Double, DateTime, String, Array };

    TVariant() = default;
    TVariant(bool value) : FKind(TKind::Bool), FInt(value ? 1 : 0) {}
    TVariant(int value) : FKind(TKind::Int), FInt(value) {}
    TVariant(int64_t value) : FKind(TKind::Int), FInt(value) {}
    TVariant(double value) : FKind(TKind::Double), FDouble(value) {}
    TVariant(const char* value) : FKind(TKind::String), FString(value ? value : "") {}
    TVariant(std::string value) : FKind(TKind::String), FString(std::move(value)) {}
    TVariant(std::vector<TVariant> items) : FKind(TKind::Array), FItems(std::move(items)) {}

    // A date-time number (days since 1899-12-30, the fraction the time of day).
    static TVariant DateTime(double value);

    TKind Kind() const { return FKind; }
    bool IsNull() const { return FKind == TKind::Null; }
    bool IsArray() const { return FKind == TKind::Array; }
    // Number of dimensions: 0 for a simple value, 1 for an array of simple values, ...
    int DimensionCount() const;

    bool AsBool() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    std::string AsString() const;
    const std::vector<TVariant>& Items() const { return FItems; }

    bool operator==(const TVariant& other) const;
    bool operator!=(const TVariant& other) const { return !(*this == other); }

private:
    TKind FKind = TKind::Null;
    int64_t FInt = 0;
    double FDouble = 0;
    std::string FString;
    std::vector<TVariant> FItems;
};
