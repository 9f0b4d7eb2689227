/*
 * Implements a record-oriented data-set layer: field and index definitions; fields that convert
 * their stored bytes to and from text, numbers, booleans, date-times and variants; a source and
 * link layer that fans data set events out to observers; and a base data set whose navigation and
 * editing call Internal hooks. Every typed accessor of a field ends in GetData or SetData, which
 * hand the bytes to the data set's GetFieldData and SetFieldData, or in the data set's blob calls.
 * TDataSet keeps FDataSources and each TDataSource keeps its FLinks, and each side clears the
 * other's pointer before it goes away. State changes, scrolling and field edits all end in
 * DataEvent, which either notifies the sources or, while controls are disabled, remembers one
 * deferred refresh.
 */
#include "DataSet.h"
#include "AsciiText.h"
#include "DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// BindFields indexes this table with a field's type, so the order must follow the enumeration and
// the count must be FieldTypeCount.
const char* const FieldTypeNames[FieldTypeCount] = {
    "Unknown", "String",  "SmallInt", "Integer",    "Word",     "Boolean",     "Float",   "Currency",
    "BCD",     "Date",    "Time",     "DateTime",   "Bytes",    "VarBytes",    "AutoInc", "Blob",
    "Memo",    "Graphic", "FmtMemo",  "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor"};

const char* const FieldKindNames[FieldKindCount] = {"Data", "Calculated", "Lookup", "InternalCalc",
                                                    "Aggregate"};

namespace
{

// Field values as text: dates "yyyy-mm-dd", times "hh:nn:ss", date-times both, whatever the
// program-wide format settings say.
std::string DateTimeText(double value, TFieldType type)
{
    static const TFormatSettings fixed;
    // Only ftDate and ftTime get a partial format. Every other type gets both parts, including
    // ftString when SetAsDateTime passes ftDateTime.
    const char* format = type == ftDate ? "yyyy-mm-dd" : type == ftTime ? "hh:nn:ss" : "yyyy-mm-dd hh:nn:ss";
    return FormatDateTime(format, value, fixed);
}

// Reads "yyyy-mm-dd", "hh:nn[:ss]" or both (a blank or a "T" between them).
bool ParseDateTime(const std::string& source, double& result)
{
    const std::string text = AsciiTrim(source);
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, consumed = 0;
    double date = 0, time = 0;
    bool haveDate = false;
    const char* p = text.c_str();
    try {
        // The %n conversion is not counted in sscanf's return, so 3 means year, month and day were
        // all read. On "08:30" the scan stops at the colon and returns 1, so the text is taken as
        // a time.
        if (std::sscanf(p, "%d-%d-%d%n", &y, &m, &d, &consumed) == 3) {
            date = EncodeDate(y, m, d);
            haveDate = true;
            p += consumed;
            // Any run of blanks and T's between the date and the time is skipped.
            while (*p == ' ' || *p == 'T')
                ++p;
        }
        if (*p) {
            int fields = std::sscanf(p, "%d:%d:%d%n", &hh, &nn, &ss, &consumed);
            // On "08:30" the three-part scan returns 2, so the two-part pattern runs and sets
            // consumed to 5.
            if (fields < 3) {
                ss = 0;
                fields = std::sscanf(p, "%d:%d%n", &hh, &nn, &consumed);
            }
            // Text left after the time fails the parse. "12:30:45x" and "12:30:" both end here
            // with false.
            if (fields < 2 || p[consumed] != '\0')
                return false;
            time = EncodeTime(hh, nn, ss, 0);
        } else if (!haveDate) {
            return false;
        }
    } catch (const Exception&) {
        return false; // no such day or time
    }
    // Before day zero the time fraction moves away from zero, which is how SetAsDateTime stores
    // it: date -1 with time 0.25 gives -1.25.
    result = date < 0 ? date - time : date + time;
    return true;
}

// Builds the message with FmtMessage and always throws EDatabaseError, so a call to it never
// returns.
[[noreturn]] void Raise(const char* fmt, std::initializer_list<std::string> args)
{
    throw EDatabaseError(FmtMessage(fmt, args));
}

} // namespace

// Splits on ';', trims each part and drops empty parts, keeping order and duplicates: " A;;B ;"
// gives A and B. The loop runs while start <= size so the part after the last ';' is read; an
// empty string gives an empty list.
std::vector<std::string> ExtractFieldNames(const std::string& names)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = AsciiTrim(names.substr(start, end - start));
        if (!name.empty())
            result.push_back(std::move(name));
        start = end + 1;
    }
    return result;
}

// Each %s or %d takes the next argument as text, in order. Once the arguments run out,
// placeholders are copied as they stand, and spare arguments are ignored: "Field %s in %s" with
// {"A"} gives "Field A in %s". A '%' followed by any other character is copied unchanged.
std::string FmtMessage(std::string_view fmt, std::initializer_list<std::string> args)
{
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && (fmt[i + 1] == 's' || fmt[i + 1] == 'd') &&
            arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

bool IsBlobFieldType(TFieldType type)
{
    // By the order of FieldTypeNames, which is indexed by type, this covers Blob, Memo, Graphic,
    // FmtMemo, ParadoxOle, dBaseOle and TypedBinary.
    return type >= ftBlob && type <= ftTypedBinary;
}

// Scales to ten-thousandths and rounds to the nearest whole number. On false, amount is left
// untouched.
bool FloatToCurrency(double value, int64_t& amount)
{
    const double product = value * 10000.0;
    // The rounding error of the product, exactly: product + error is the true value x 10000.
    const double error = std::fma(value, 10000.0, -product);
    // In the default rounding mode nearbyint sends exact halves to the even neighbour, so 2.5
    // becomes 2 and 3.5 becomes 4.
    double rounded = std::nearbyint(product);
    // A product that rounded to a tie decides by the error which way the true value lies.
    const double offset = product - rounded;
    // A product that is exactly half-way steps up when the fma error shows the true value lies
    // above it. A product of 2.5 with error > 0 gives 3; with error 0 it stays at 2.
    if (offset == 0.5 && error > 0)
        rounded += 1;
    else if (offset == -0.5 && error < 0)
        rounded -= 1;
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return false;
    // The negated test above also rejects NaN, because every comparison with NaN is false. Only
    // values in range reach this cast.
    amount = static_cast<int64_t>(rounded);
    return true;
}

// Returns the bytes a value of the type occupies. String takes size plus one; VarBytes takes size
// plus the two-byte length that ReadText and WriteText put in front. The blob types and other
// unlisted types give 0. BindFields compares fields by this size.
int FieldTypeDataSize(TFieldType type, int size)
{
    switch (type) {
    case ftString:
        return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
        return 4;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return 8;
    case ftBCD:
        return 34;
    case ftBytes:
        return size;
    case ftVarBytes:
        return size + 2;
    default:
        return 0;
    }
}

// ---- definitions ----

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    // Field numbers are 1-based positions taken before the push, so the first def gets 1. Updated
    // is cleared on every add.
    FItems.push_back(std::make_unique<TFieldDef>(name, type, size, required, Count() + 1));
    Updated = false;
    return *FItems.back();
}

// Searches linearly with ASCII case-insensitive comparison. The first of duplicate names wins, and
// -1 means absent.
int TFieldDefs::IndexOf(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AsciiSameText(FItems[static_cast<size_t>(i)]->Name, name))
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& name)
{
    int i = IndexOf(name);
    return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

void TFieldDefs::Assign(const TFieldDefs& source)
{
    // Without this check, Clear would empty the source before it is copied.
    if (&source == this)
        return;
    // Re-adding through Add renumbers the copies 1..n in source order.
    Clear();
    for (const auto& def : source.FItems)
        Add(def->Name, def->DataType, def->Size, def->Required);
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options)
{
    FItems.push_back(std::make_unique<TIndexDef>(name, fields, options));
    Updated = false;
    return *FItems.back();
}

int TIndexDefs::IndexOf(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AsciiSameText(FItems[static_cast<size_t>(i)]->Name, name))
            return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& name)
{
    int i = IndexOf(name);
    return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

void TIndexDefs::Assign(const TIndexDefs& source)
{
    // Uses the same self-assignment guard as TFieldDefs::Assign.
    if (&source == this)
        return;
    Clear();
    for (const auto& def : source.FItems)
        Add(def->Name, def->Fields, def->Options);
}

// ---- fields ----

TField::TField(TDataSet* dataSet, std::string name, TFieldType type, int size, TFieldKind kind, int fieldNo)
    : FDataSet(dataSet), FFieldName(std::move(name)), FDataType(type), FSize(size), FFieldKind(kind),
      FFieldNo(fieldNo)
{
}

// An explicit width wins. Otherwise a string shows its declared size, a boolean five characters
// (the length of "False"), and everything else 10.
int TField::DisplayWidth() const
{
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    if (FDataType == ftString)
        return FSize;
    if (FDataType == ftBoolean)
        return 5;
    return 10;
}

bool TField::IsIndexField() const
{
    return FDataSet->GetIsIndexField(this);
}

bool TField::GetData(void* buffer) const
{
    return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer)
{
    FDataSet->SetFieldData(this, buffer);
}

bool TField::IsNull() const
{
    // Null exactly when GetData reports no value. The buffer is null, so only that answer is used.
    return !GetData(nullptr);
}

// Always throws through Raise, naming the field and the type it was asked as. This is why the
// default branches that call it never fall off the end of their functions.
void TField::AccessError(const char* typeName) const
{
    Raise(SFieldAccessError, {DisplayName(), typeName});
}

std::string TField::ReadText() const
{
    // Small values (the usual key and caption fields) need no heap buffer.
    char local[256];
    std::vector<char> heap;
    // The buffer is one byte past DataSize and zeroed first, so a string that fills its whole size
    // still ends in a zero.
    const size_t needed = static_cast<size_t>(DataSize()) + 1;
    char* data = local;
    if (needed > sizeof local) {
        heap.resize(needed);
        data = heap.data();
    }
    std::memset(data, 0, needed);
    // A null field reads as empty text, the same as an empty string.
    if (!GetData(data))
        return "";
    // Stops at the first zero but never reads past FSize bytes.
    if (FDataType == ftString)
        return std::string(data, strnlen(data, static_cast<size_t>(FSize)));
    // Bytes keep all FSize bytes, padding zeros included.
    if (FDataType == ftBytes)
        return std::string(data, static_cast<size_t>(FSize));
    // The remaining type is VarBytes: a 2-byte length in front of the bytes. A stored length of
    // 300 in a field of size 10 returns 10 bytes.
    uint16_t len = 0;
    std::memcpy(&len, data, 2);
    len = static_cast<uint16_t>(std::min<int>(len, FSize));
    return std::string(data + 2, len);
}

// Builds one zeroed buffer and hands it to SetData once, so text shorter than the field leaves
// zeros after it and longer text is cut.
void TField::WriteText(const std::string& text)
{
    char local[256];
    std::vector<char> heap;
    const size_t needed = static_cast<size_t>(DataSize()) + 1;
    char* data = local;
    if (needed > sizeof local) {
        heap.resize(needed);
        data = heap.data();
    }
    std::memset(data, 0, needed);
    if (FDataType == ftString) {
        const size_t limit = static_cast<size_t>(std::max(FSize, 0));
        // Copies as many bytes as Utf8CutLength returns for a limit of FSize; a negative size
        // counts as 0.
        std::memcpy(data, text.data(), Utf8CutLength(text, limit));
    } else if (FDataType == ftBytes) {
        std::memcpy(data, text.data(), std::min(text.size(), static_cast<size_t>(FSize)));
    } else {
        // The stored length is the cut length, so 300 bytes of text in a VarBytes field of size 10
        // store length 10 and 10 bytes.
        uint16_t len = static_cast<uint16_t>(std::min<size_t>(text.size(), static_cast<size_t>(FSize)));
        std::memcpy(data, &len, 2);
        std::memcpy(data + 2, text.data(), len);
    }
    SetData(data);
}

std::string TField::BlobBytes() const
{
    std::string bytes;
    // Asks for up to the largest int64 count from offset 0, which ReadBlob clips to the blob's
    // size. The result is the whole blob, or empty when the field is null.
    ReadBlob(0, std::numeric_limits<int64_t>::max(), bytes);
    return bytes;
}

int64_t TField::BlobSize() const
{
    // A null field reports 0 without asking the data set.
    if (IsNull())
        return 0;
    return FDataSet->BlobSize(const_cast<TField*>(this));
}

int64_t TField::ReadBlob(int64_t offset, int64_t count, std::string& to) const
{
    // Negative offsets, non-positive counts and null fields give 0 and leave `to` unchanged;
    // otherwise the data set appends to `to`.
    if (offset < 0 || count <= 0 || IsNull())
        return 0;
    return FDataSet->ReadBlob(const_cast<TField*>(this), offset, count, to);
}

void TField::SetBlobBytes(const std::string& bytes)
{
    std::unique_ptr<TStream> stream = FDataSet->CreateBlobStream(this, bmWrite);
    // A data set that returns no stream makes this a silent no-op; the base
    // TDataSet::CreateBlobStream raises instead.
    if (stream)
        stream->WriteString(bytes);
}

std::string TField::AsString() const
{
    // Null gives empty text for every type. Numbers use %.15g, so 0.1 reads "0.1" and 1e20 reads
    // "1e+20"; dates use DateTimeText's fixed form. Types with no text form that are not blobs
    // give "".
    switch (FDataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
        return ReadText();
    case ftBoolean:
        return IsNull() ? "" : AsBoolean() ? "True" : "False";
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return IsNull() ? "" : std::to_string(AsInteger());
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        if (IsNull())
            return "";
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", AsFloat());
        return text;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        return IsNull() ? "" : DateTimeText(AsDateTime(), FDataType);
    default:
        if (IsBlob())
            return BlobBytes();
        return "";
    }
}

void TField::SetAsString(const std::string& value)
{
    switch (FDataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
        WriteText(value);
        return;
    case ftBoolean: {
        std::string t = AsciiTrim(value);
        if (t.empty()) {
            Clear();
            return;
        }
        std::string upper;
        for (char c : t)
            upper += AsciiUpper(c);
        // rfind(upper, 0) == 0 asks whether "TRUE" starts with upper, so "t", "Tr" and "true" all
        // count. Blank input was handled above, where it would otherwise match both words. So "y"
        // gives true, "n" gives false, and "2" raises.
        if (std::string("TRUE").rfind(upper, 0) == 0 || upper == "YES" || upper == "Y" || upper == "1")
            SetAsBoolean(true);
        else if (std::string("FALSE").rfind(upper, 0) == 0 || upper == "NO" || upper == "N" || upper == "0")
            SetAsBoolean(false);
        else
            Raise(SInvalidBoolValue, {value});
        return;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        std::string t = AsciiTrim(value);
        if (t.empty()) {
            Clear();
            return;
        }
        char* end = nullptr;
        // The whole trimmed text must be a base-10 number in the 32-bit range. " 42 " is accepted,
        // while "4x" and "3000000000" raise; narrower types check their own range in WriteNumber.
        long long n = std::strtoll(t.c_str(), &end, 10);
        if (*end != '\0' || n < INT32_MIN || n > INT32_MAX)
            Raise(SInvalidIntegerValue, {value});
        SetAsInteger(static_cast<int32_t>(n));
        return;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        std::string t = AsciiTrim(value);
        if (t.empty()) {
            Clear();
            return;
        }
        char* end = nullptr;
        // Any character left after the number raises. Exponents such as "1.5e3" are accepted.
        double d = std::strtod(t.c_str(), &end);
        if (*end != '\0')
            Raise(SInvalidFloatValue, {value});
        SetAsFloat(d);
        return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // Blank text clears the field to null; ParseDateTime trims any other text itself.
        if (AsciiTrim(value).empty()) {
            Clear();
            return;
        }
        double dt = 0;
        if (!ParseDateTime(value, dt))
            Raise(SInvalidDateTimeValue, {value});
        SetAsDateTime(dt);
        return;
    }
    default:
        // Blob types take the text as raw bytes; any other type raises through AccessError.
        if (IsBlob()) {
            SetBlobBytes(value);
            return;
        }
        AccessError("String");
    }
}

int32_t TField::AsInteger() const
{
    switch (FDataType) {
    case ftSmallint: {
        int16_t v = 0;
        // A null value reads as 0 in each stored integer case.
        return GetData(&v) ? v : 0;
    }
    case ftWord: {
        uint16_t v = 0;
        return GetData(&v) ? v : 0;
    }
    case ftInteger:
    case ftAutoInc: {
        int32_t v = 0;
        return GetData(&v) ? v : 0;
    }
    case ftBoolean:
        return AsBoolean() ? 1 : 0;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        // Rounds half to even in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
        return static_cast<int32_t>(std::nearbyint(AsFloat()));
    case ftString:
    case ftMemo:
    case ftFmtMemo: {
        // Memo text is parsed like a string: blank gives 0 and non-numeric text raises.
        std::string t = AsciiTrim(AsString());
        if (t.empty())
            return 0;
        char* end = nullptr;
        long long n = std::strtoll(t.c_str(), &end, 10);
        if (*end != '\0' || n < INT32_MIN || n > INT32_MAX)
            Raise(SInvalidIntegerValue, {t});
        return static_cast<int32_t>(n);
    }
    default:
        AccessError("Integer");
    }
}

// The shared store path for SetAsInteger, SetAsFloat, SetAsBoolean and integer variants.
// `integral` says the value came as a whole number; this decides rounding for ftInteger and the
// text form for string fields.
void TField::WriteNumber(double value, bool integral)
{
    switch (FDataType) {
    case ftSmallint: {
        // Range errors show the value cut toward zero, so 40000.7 in a SmallInt is reported as
        // 40000.
        if (value < INT16_MIN || value > INT16_MAX)
            Raise(SInvalidIntegerValue, {std::to_string(static_cast<long long>(value))});
        int16_t v = static_cast<int16_t>(value);
        SetData(&v);
        return;
    }
    case ftWord: {
        if (value < 0 || value > UINT16_MAX)
            Raise(SInvalidIntegerValue, {std::to_string(static_cast<long long>(value))});
        uint16_t v = static_cast<uint16_t>(value);
        SetData(&v);
        return;
    }
    case ftInteger:
    case ftAutoInc: {
        // Rounding comes before the range check, so 2147483647.4 still fits. Ties go to even, so
        // 2.5 stores 2.
        if (!integral)
            value = std::nearbyint(value);
        if (value < INT32_MIN || value > INT32_MAX)
            Raise(SInvalidIntegerValue, {std::to_string(static_cast<long long>(value))});
        int32_t v = static_cast<int32_t>(value);
        SetData(&v);
        return;
    }
    case ftBoolean:
        SetAsBoolean(value != 0);
        return;
    case ftFloat:
    case ftCurrency: {
        // The double is stored as is, with no rounding to currency precision here.
        SetData(&value);
        return;
    }
    case ftBCD: {
        // The double occupies the first 8 bytes of a zeroed 34-byte value, which is where AsFloat
        // reads it back.
        uint8_t buffer[34] = {};
        std::memcpy(buffer, &value, sizeof value);
        SetData(buffer);
        return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        SetAsDateTime(value);
        return;
    case ftString:
    case ftMemo:
    case ftFmtMemo: {
        char text[64];
        // Integers print with no decimal part and other values with 15 significant digits.
        // SetAsString then parses the text for the field's type, and a memo takes it as blob
        // bytes.
        if (integral)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        else
            std::snprintf(text, sizeof text, "%.15g", value);
        SetAsString(text);
        return;
    }
    default:
        AccessError(integral ? "Integer" : "Float");
    }
}

void TField::SetAsInteger(int32_t value)
{
    WriteNumber(value, true);
}

bool TField::AsBoolean() const
{
    switch (FDataType) {
    case ftBoolean: {
        uint16_t v = 0;
        // Stored as a 16-bit word: null and 0 both read false, and any other value reads true.
        return GetData(&v) && v != 0;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return AsInteger() != 0;
    case ftString: {
        std::string t = AsciiTrim(AsString());
        // Text is true when it starts with T or Y in either case, or is exactly "1". "yes" and
        // "True" read true; "0", "no" and blank read false.
        return !t.empty() && (AsciiUpper(t[0]) == 'T' || AsciiUpper(t[0]) == 'Y' || t == "1");
    }
    default:
        AccessError("Boolean");
    }
}

void TField::SetAsBoolean(bool value)
{
    // A string stores "True" or "False", which AsBoolean reads back. Other types get 1 or 0
    // through WriteNumber, so a float field stores 1.0 and unsupported types raise there.
    if (FDataType == ftBoolean) {
        uint16_t v = value ? 1 : 0;
        SetData(&v);
    } else if (FDataType == ftString) {
        SetAsString(value ? "True" : "False");
    } else {
        WriteNumber(value ? 1 : 0, true);
    }
}

double TField::AsFloat() const
{
    switch (FDataType) {
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        // The buffer is 34 bytes so the BCD case has room for its whole value; only the first 8
        // bytes are read.
        uint8_t buffer[34] = {};
        if (!GetData(buffer))
            return 0;
        double v;
        std::memcpy(&v, buffer, sizeof v);
        return v;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean:
        // Integral types and booleans go through AsInteger, so a null one reads 0.
        return AsInteger();
    case ftDate:
    case ftTime:
    case ftDateTime:
        return AsDateTime();
    case ftString: {
        std::string t = AsciiTrim(AsString());
        if (t.empty())
            return 0;
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        if (*end != '\0')
            Raise(SInvalidFloatValue, {t});
        return d;
    }
    default:
        AccessError("Float");
    }
}

void TField::SetAsFloat(double value)
{
    WriteNumber(value, false);
}

double TField::AsDateTime() const
{
    // Null reads as 0 for every stored date or time type.
    switch (FDataType) {
    case ftDate:
    case ftTime: {
        uint8_t buffer[8] = {};
        if (!GetData(buffer))
            return 0;
        int32_t v;
        std::memcpy(&v, buffer, 4);
        // A date is stored as a day number shifted by DateDeltaDays, and a time as milliseconds of
        // the day divided by MSecsPerDay. A stored time of half MSecsPerDay gives 0.5.
        return FDataType == ftDate ? static_cast<double>(v - DateDeltaDays)
                                   : v / static_cast<double>(MSecsPerDay);
    }
    case ftDateTime: {
        double ms = 0;
        if (!GetData(&ms))
            return 0;
        // The stored double is (day number + DateDeltaDays) times MSecsPerDay plus the
        // milliseconds of the day. trunc splits it again, and for dates before zero the time is
        // applied away from zero, so -1.25 comes back as -1.25.
        double days = std::trunc(ms / MSecsPerDay);
        double time = ms - days * MSecsPerDay;
        double date = days - static_cast<double>(DateDeltaDays);
        return date < 0 ? date - time / MSecsPerDay : date + time / MSecsPerDay;
    }
    case ftFloat:
    case ftCurrency:
        return AsFloat();
    case ftString: {
        std::string t = AsString();
        double dt = 0;
        if (AsciiTrim(t).empty())
            return 0;
        // Text is read through ParseDateTime, so it must use the fixed yyyy-mm-dd and hh:nn[:ss]
        // form, not the program's format settings.
        if (!ParseDateTime(t, dt))
            Raise(SInvalidDateTimeValue, {t});
        return dt;
    }
    default:
        AccessError("DateTime");
    }
}

void TField::SetAsDateTime(double value)
{
    // Date types and strings reject values that IsCalendarDateTime refuses; float and currency
    // fields take any value.
    const bool dateType =
        FDataType == ftDate || FDataType == ftTime || FDataType == ftDateTime || FDataType == ftString;
    if (dateType && !IsCalendarDateTime(value)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", value);
        Raise(SInvalidDateTimeValue, {text});
    }
    // The whole part is the date and the fraction's absolute value is the time, rounded to the
    // nearest millisecond. For example, -1.25 gives date -1 and a quarter of MSecsPerDay, which
    // AsDateTime turns back into -1.25.
    double whole = std::trunc(value);
    int32_t date = static_cast<int32_t>(whole + static_cast<double>(DateDeltaDays));
    int32_t time = static_cast<int32_t>(std::llround(std::fabs(value - whole) * MSecsPerDay));
    switch (FDataType) {
    case ftDate:
    case ftTime: {
        uint8_t buffer[8] = {};
        // ftDate keeps only the day and ftTime only the time of day; the other part is dropped.
        int32_t v = FDataType == ftDate ? date : time;
        std::memcpy(buffer, &v, 4);
        SetData(buffer);
        return;
    }
    case ftDateTime: {
        double ms = static_cast<double>(date) * MSecsPerDay + time;
        SetData(&ms);
        return;
    }
    case ftFloat:
    case ftCurrency:
        SetAsFloat(value);
        return;
    case ftString:
        // Strings always get date and time together, in DateTimeText's fixed form.
        SetAsString(DateTimeText(value, ftDateTime));
        return;
    default:
        AccessError("DateTime");
    }
}

TVariant TField::AsVariant() const
{
    // Null gives an empty variant. Date types give a DateTime variant, which SetAsVariant routes
    // back to SetAsDateTime; strings, bytes and blobs come back as text.
    if (IsNull())
        return TVariant();
    switch (FDataType) {
    case ftBoolean:
        return TVariant(AsBoolean());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return TVariant(AsInteger());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return TVariant(AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TVariant::DateTime(AsDateTime());
    default:
        return TVariant(AsString());
    }
}

void TField::SetAsVariant(const TVariant& value)
{
    switch (value.Kind()) {
    case TVariant::TKind::Null:
        Clear();
        return;
    case TVariant::TKind::Bool:
        SetAsBoolean(value.AsBool());
        return;
    case TVariant::TKind::Int:
        // For date fields an integer is a day count, so 3 stores midnight of day 3.
        if (FDataType == ftDate || FDataType == ftTime || FDataType == ftDateTime)
            SetAsDateTime(value.AsDouble());
        else
            WriteNumber(static_cast<double>(value.AsInt64()), true);
        return;
    case TVariant::TKind::Double:
    case TVariant::TKind::DateTime:
        if (FDataType == ftDate || FDataType == ftTime || FDataType == ftDateTime)
            SetAsDateTime(value.AsDouble());
        else
            SetAsFloat(value.AsDouble());
        return;
    case TVariant::TKind::String:
        // Empty text clears numeric, date and boolean fields to null, but a string field stores
        // empty text and a blob stores an empty value.
        if (value.AsString().empty() && !IsBlob() && FDataType != ftString)
            Clear();
        else
            SetAsString(value.AsString());
        return;
    case TVariant::TKind::Array:
        AccessError("Array");
    }
}

// ---- data links and sources ----

TDataLink::~TDataLink()
{
    // Detaching removes this link from its source's list, so the source is not left holding a
    // pointer to it.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    // An unchanged source sends no ActiveChanged.
    if (FDataSource == source)
        return;
    if (FDataSource) {
        auto& links = FDataSource->FLinks;
        // Removes every copy of this link from the list, not only the first.
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = source;
    if (FDataSource)
        FDataSource->FLinks.push_back(this);
    // Called on every real change, whether attaching or detaching.
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    // Active needs a source, that source enabled, a data set, and that data set open; if any of
    // these is missing the result is false.
    return FDataSource && FDataSource->Enabled() && FDataSource->DataSet() &&
           FDataSource->DataSet()->Active();
}

TDataSource::~TDataSource()
{
    // Detaches first, so the data set drops this source from its list.
    SetDataSet(nullptr);
    // Back pointers are cleared directly, without ActiveChanged. A link destroyed or moved later
    // then finds no source and returns early from SetDataSource.
    for (TDataLink* link : std::vector<TDataLink*>(FLinks))
        link->FDataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (FDataSet == dataSet)
        return;
    if (FDataSet) {
        auto& sources = FDataSet->FDataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->FDataSources.push_back(this);
    NotifyActiveChanged();
}

void TDataSource::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    NotifyActiveChanged();
}

void TDataSource::NotifyActiveChanged()
{
    // Iterates over a copy, because a link's handler may attach or detach links and change FLinks
    // during the loop.
    for (TDataLink* link : std::vector<TDataLink*>(FLinks))
        link->ActiveChanged();
}

void TDataSource::Notify(TDataEvent event, TField* field)
{
    // A disabled source drops events entirely; they are not queued.
    if (!FEnabled)
        return;
    for (TDataLink* link : std::vector<TDataLink*>(FLinks)) {
        switch (event) {
        case deFieldChange:
            link->RecordChanged(field);
            break;
        case deRecordChange:
            // deRecordChange reaches links as a change of no particular field.
            link->RecordChanged(nullptr);
            break;
        case deDataSetChange:
        // Layout changes are handled like a data set change.
        case deLayoutChange:
            link->DataSetChanged();
            break;
        case deDataSetScroll:
            link->DataSetScrolled();
            break;
        case deCheckBrowseMode:
            link->CheckBrowseMode();
            break;
        case deUpdateState:
            // State changes reach links as ActiveChanged, so a link re-reads Active on every state
            // switch.
            link->ActiveChanged();
            break;
        default:
            break;
        }
    }
}

void TMasterDataLink::SetFieldNames(const std::string& names)
{
    // Field names are resolved at once. While the master is closed the list stays empty until
    // ActiveChanged.
    FFieldNames = names;
    ResolveFields();
}

void TMasterDataLink::ResolveFields()
{
    FFields.clear();
    TDataSet* master = DataSet();
    // A missing or inactive master leaves FFields empty.
    if (!master || !master->Active())
        return;
    // FieldByName raises on an unknown name, leaving FFields holding only the names resolved
    // before it.
    for (const std::string& name : ExtractFieldNames(FFieldNames))
        FFields.push_back(master->FieldByName(name));
}

void TMasterDataLink::ActiveChanged()
{
    // Cleared even when inactive, so a closed master never leaves stale field pointers here.
    FFields.clear();
    if (Active()) {
        ResolveFields();
        if (OnMasterChange)
            OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::RecordChanged(TField* field)
{
    // Changes made while the master is in key-entry state are ignored.
    if (!Active() || DataSet()->State() == dsSetKey)
        return;
    // A single-field change matters only when it is one of the linked master fields. A null field,
    // meaning a whole-record change, always matters.
    if (field && std::find(FFields.begin(), FFields.end(), field) == FFields.end())
        return;
    if (OnMasterChange)
        OnMasterChange();
}

void TMasterDataLink::DataSetChanged()
{
    // A whole data set change is passed on as a change of no single field, so OnMasterChange fires
    // whenever the link is active.
    RecordChanged(nullptr);
}

// ---- data set ----

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    // Each source is detached through a copy, because SetDataSet erases it from FDataSources
    // during the loop.
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
        source->SetDataSet(nullptr);
}

TField* TDataSet::FindField(const std::string& name) const
{
    // ASCII case-insensitive; the first match wins and null means absent.
    for (const auto& field : FFields)
        if (AsciiSameText(field->FieldName(), name))
            return field.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const
{
    TField* field = FindField(name);
    if (!field)
        Raise(SFieldNotFound, {FName, name});
    return field;
}

TField* TDataSet::AddField(const std::string& name, TFieldType type, int size, TFieldKind kind)
{
    int fieldNo = 0;
    // Data and internal-calc fields are numbered after the existing fields of those kinds: with
    // two such fields, the new one gets 3.
    if (kind == fkData || kind == fkInternalCalc) {
        fieldNo = 1;
        for (const auto& f : FFields)
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc)
                ++fieldNo;
    } else {
        // Other kinds get minus the current field count: the first one added to an empty set gets
        // 0, and one added after three fields gets -3. Either way FFieldNo <= 0, which places the
        // field in the calculated-field area.
        fieldNo = -static_cast<int>(FFields.size());
    }
    FFields.push_back(std::make_unique<TField>(this, name, type, size, kind, fieldNo));
    FFields.back()->FIndex = static_cast<int>(FFields.size()) - 1;
    AssignFieldOffsets();
    return FFields.back().get();
}

// Lays out fields numbered 0 or below one after another, each taking one byte more than its
// DataSize. With data sizes 4 and 8 they get offsets 0 and 5, and FCalcFieldsSize becomes 14.
void TDataSet::AssignFieldOffsets()
{
    int offset = 0;
    for (auto& field : FFields) {
        if (field->FFieldNo <= 0) {
            field->FOffset = offset;
            offset += field->DataSize() + 1;
        }
    }
    FCalcFieldsSize = offset;
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        const TFieldDef& def = FFieldDefs.Items(i);
        // Default fields are data fields numbered by their def position. Offsets are recomputed
        // afterwards, so calculated fields already in FFields are laid out again.
        auto field = std::make_unique<TField>(this, def.Name, def.DataType, def.Size, fkData, i + 1);
        field->FRequired = def.Required;
        field->FIndex = static_cast<int>(FFields.size());
        FFields.push_back(std::move(field));
    }
    AssignFieldOffsets();
}

void TDataSet::DestroyFields()
{
    // Destroys every field, so pointers to them held elsewhere, such as a master link's FFields,
    // are no longer valid.
    FFields.clear();
    FCalcFieldsSize = 0;
}

void TDataSet::InitFieldDefsFromFields()
{
    // Rebuilds the definitions from data and internal-calc fields in field order and renumbers
    // those fields 1..n; fields of other kinds keep their numbers.
    FFieldDefs.Clear();
    for (auto& field : FFields) {
        if (field->FFieldKind == fkData || field->FFieldKind == fkInternalCalc) {
            FFieldDefs.Add(field->FFieldName, field->FDataType, field->FSize, field->FRequired);
            field->FFieldNo = FFieldDefs.Count();
        }
    }
}

void TDataSet::BindFields()
{
    for (auto& field : FFields) {
        if (field->FFieldKind != fkData && field->FFieldKind != fkInternalCalc)
            continue;
        // Each data or internal-calc field must find a def of the same name, compared ASCII
        // case-insensitively.
        const int index = FFieldDefs.IndexOf(field->FFieldName);
        if (index < 0)
            Raise(SFieldNotFound, {FName, field->FFieldName});
        const TFieldDef& def = FFieldDefs.Items(index);
        if (def.DataType != field->FDataType)
            Raise(SFieldTypeMismatch,
                  {field->FFieldName, FieldTypeNames[field->FDataType], FieldTypeNames[def.DataType]});
        // Sizes are compared by storage size. A fixed-size type binds whatever Size says, while
        // String 20 against String 30 (21 against 31 bytes) raises.
        if (FieldTypeDataSize(def.DataType, def.Size) != FieldTypeDataSize(field->FDataType, field->FSize))
            Raise(SFieldSizeMismatch,
                  {field->FFieldName, std::to_string(field->FSize), std::to_string(def.Size)});
        // The field number becomes the def's 1-based position.
        field->FFieldNo = index + 1;
    }
}

void TDataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EDatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const
{
    if (FState != dsInactive)
        throw EDatabaseError(SDataSetOpen);
}

TDataSetState TDataSet::SetTempState(TDataSetState state)
{
    // Swaps the state without the event or the FModified reset that SetState does. Pair every call
    // with RestoreState, passing the returned value.
    TDataSetState old = FState;
    FState = state;
    return old;
}

void TDataSet::RestoreState(TDataSetState state)
{
    FState = state;
}

void TDataSet::SetState(TDataSetState state)
{
    // Setting the same state again sends nothing and keeps FModified.
    if (FState == state)
        return;
    FState = state;
    // Every real state switch clears the modified flag.
    FModified = false;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* field)
{
    // The modified flag and calculated fields are updated even while controls are disabled; only
    // the notification is held back.
    if (event == deFieldChange && field) {
        // Only data and internal-calc fields mark the record modified; changing a calculated field
        // does not.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
            FModified = true;
        // Calculated fields are recomputed into FBuffer after each field change. This is skipped
        // in key-entry state, when there are no calculated fields, when AutoCalcFields is off, or
        // when no record is loaded.
        if (FState != dsSetKey && FCalcFieldsSize > 0 && AutoCalcFields && FRecordCount > 0)
            GetCalcFields(FBuffer);
    }
    // While disabled, state updates and browse-mode checks still go out. Everything else is
    // dropped, and EnableControls sends one deDataSetChange when the count returns to 0.
    if (FDisableCount > 0 && event != deUpdateState && event != deCheckBrowseMode) {
        FChangedWhileDisabled = true;
        return;
    }
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
        source->Notify(event, field);
}

void TDataSet::DisableControls()
{
    ++FDisableCount;
}

void TDataSet::EnableControls()
{
    // An extra call with nothing disabled is ignored, so the count never goes below 0.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0 && FChangedWhileDisabled) {
        FChangedWhileDisabled = false;
        DataEvent(deDataSetChange);
    }
}

// Follows master links from source, taking each step's data set and then that set's own data
// source. Returns true if this data set is reached.
bool TDataSet::IsLinkedTo(TDataSource* source) const
{
    int guard = 0;
    // The guard ends the walk after 999 steps, so a cycle that does not pass through this set
    // still returns false.
    while (source && ++guard < 1000) {
        TDataSet* dataSet = source->DataSet();
        if (!dataSet)
            break;
        if (dataSet == this)
            return true;
        source = dataSet->GetDataSource();
    }
    return false;
}

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (FCalcFieldsSize <= 0 || !buffer)
        return;
    // Runs the handler with the state at dsCalcFields and FCalcBuffer pointing at the given
    // buffer. Both are restored whether the handler returns or throws.
    TDataSetState old = SetTempState(dsCalcFields);
    TRecordBuffer oldCalc = FCalcBuffer;
    FCalcBuffer = buffer;
    try {
        ClearCalcFields(buffer);
        if (AutoCalcFields)
            DoOnCalcFields();
    } catch (...) {
        FCalcBuffer = oldCalc;
        RestoreState(old);
        throw;
    }
    FCalcBuffer = oldCalc;
    RestoreState(old);
}

void TDataSet::OpenCursor()
{
    // FDefaultFields is decided before InternalOpen, so it is true only when no fields existed at
    // that point.
    FDefaultFields = FFields.empty();
    InternalOpen();
    // The record buffer is allocated once and kept if already present.
    if (!FBuffer)
        FBuffer = AllocRecordBuffer();
}

void TDataSet::CloseCursor()
{
    // The buffer is freed and the view emptied before InternalClose runs.
    if (FBuffer)
        FreeRecordBuffer(FBuffer);
    FBuffer = nullptr;
    FRecordCount = 0;
    InternalClose();
}

void TDataSet::SetActive(bool value)
{
    // Opening an open set or closing a closed one does nothing; BeforeOpen and BeforeClose do not
    // fire either.
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        FOpening = true;
        FState = dsOpening;
        try {
            OpenCursor();
        } catch (...) {
            FOpening = false;
            FState = dsInactive;
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        FState = dsBrowse;
        FModified = false;
        ClearBuffers();
        InternalFirst();
        // After opening, the view is at the first record: BOF is set, and EOF is set only when
        // there is no record.
        FBOF = true;
        FEOF = !ReadIntoView(gmNext);
        FOpening = false;
        // Sources are notified before AfterOpen, and AfterScroll runs only when a record is
        // present.
        for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
            source->NotifyActiveChanged();
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        DoBeforeClose();
        // Pending edits are dropped with InternalCancel, without the BeforeCancel and AfterCancel
        // events.
        if (FState == dsEdit || FState == dsInsert) {
            FState = dsBrowse;
            InternalCancel();
        }
        FState = dsInactive;
        FModified = false;
        CloseCursor();
        FBOF = FEOF = true;
        for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
            source->NotifyActiveChanged();
        DoAfterClose();
    }
}

void TDataSet::ClearBuffers()
{
    FRecordCount = 0;
}

bool TDataSet::ReadIntoView(TGetMode mode)
{
    // The view holds one record, so FRecordCount is 1 after a read and 0 after ClearBuffers. A
    // failed read leaves the count as it was and sets FCursorChanged.
    if (GetRecord(FBuffer, mode, true) == grOK) {
        FRecordCount = 1;
        FCursorChanged = false;
        return true;
    }
    FCursorChanged = true;
    return false;
}

void TDataSet::UpdateCursorPos()
{
    // Moves the underlying cursor back to the buffered record before it is stepped, edited or
    // deleted.
    if (FRecordCount > 0 && FBuffer)
        InternalSetToRecord(FBuffer);
    FCursorChanged = false;
}

void TDataSet::ResyncView(bool)
{
    if (!FBuffer)
        return;
    // Tries the current record, then the next, then the prior one. If none exists, the view is
    // empty with BOF and EOF both set.
    bool ok = GetRecord(FBuffer, gmCurrent, false) == grOK || GetRecord(FBuffer, gmNext, false) == grOK ||
              GetRecord(FBuffer, gmPrior, false) == grOK;
    FRecordCount = ok ? 1 : 0;
    FBOF = FEOF = !ok;
    FCursorChanged = false;
    DataEvent(deDataSetChange);
}

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalFirst();
    bool ok = ReadIntoView(gmNext);
    // BOF is set even when a record was read; EOF is set only when the set is empty.
    FBOF = true;
    FEOF = !ok;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalLast();
    bool ok = ReadIntoView(gmPrior);
    // Mirrors First from the end: EOF is always set, and BOF is set only when no record was read.
    FEOF = true;
    FBOF = !ok;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    // A move of 0, or a move toward an edge already reached, returns 0 with no scroll events.
    if (distance == 0 || (distance > 0 && FEOF) || (distance < 0 && FBOF))
        return 0;
    DoBeforeScroll();
    UpdateCursorPos();
    int moved = 0;
    // Each step reads one record, and the return is the signed number of steps done. MoveBy(3)
    // with two records left returns 2 and sets EOF.
    while (distance > 0) {
        if (!ReadIntoView(gmNext)) {
            FEOF = true;
            break;
        }
        FBOF = false;
        ++moved;
        --distance;
    }
    while (distance < 0) {
        if (!ReadIntoView(gmPrior)) {
            FBOF = true;
            break;
        }
        FEOF = false;
        --moved;
        ++distance;
    }
    DataEvent(deDataSetScroll);
    DoAfterScroll();
    return moved;
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    // The deCheckBrowseMode event goes out before FModified is read, so any field change made in
    // response to it is posted.
    DataEvent(deCheckBrowseMode);
    if (FState == dsEdit || FState == dsInsert) {
        // A modified record is posted and an untouched one cancelled; key entry simply returns to
        // browse.
        if (FModified)
            Post();
        else
            Cancel();
    } else if (FState == dsSetKey) {
        SetState(dsBrowse);
    }
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    // Pending edits are already resolved by CheckBrowseMode when the read-only check raises.
    if (!GetCanModify())
        throw EDatabaseError(SDataSetReadOnly);
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    // The new record counts as the view's one record.
    FRecordCount = 1;
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        FState = dsBrowse;
        InternalCancel();
        ResyncView();
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels an untouched
    // new record instead of posting it.
    FModified = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    UpdateCursorPos();
    InternalInsert();
    InternalInitRecord(FBuffer);
    // Insert marks the buffer bfInserted and Append marks it bfEOF; GetBookmark gives an empty
    // bookmark for either.
    SetBookmarkFlag(FBuffer, bfInserted);
    FBOF = FEOF = false;
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    InternalLast();
    InternalInsert();
    InternalInitRecord(FBuffer);
    SetBookmarkFlag(FBuffer, bfEOF);
    FBOF = FEOF = false;
    EndInsertAppend();
}

void TDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    // Editing an empty set starts an insert instead.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    if (!GetCanModify())
        throw EDatabaseError(SDataSetReadOnly);
    DoBeforeEdit();
    UpdateCursorPos();
    InternalEdit();
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::Post()
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        return;
    // Links get the browse-mode check before BeforePost; outside edit or insert, Post returns
    // above without it.
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    InternalPost();
    SetState(dsBrowse);
    ResyncView();
    DoAfterPost();
}

void TDataSet::Cancel()
{
    // Cancel makes no active check; outside edit or insert it does nothing.
    if (FState != dsEdit && FState != dsInsert)
        return;
    DoBeforeCancel();
    // Only an edit needs the cursor on the buffered record before InternalCancel.
    if (FState == dsEdit)
        UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    ResyncView();
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert cancels the new record instead.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FRecordCount == 0)
        throw EDatabaseError(SDataSetEmpty);
    if (!GetCanModify())
        throw EDatabaseError(SDataSetReadOnly);
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    SetState(dsBrowse);
    ResyncView();
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    // Refresh re-reads the current record, and ResyncView falls back to a neighbour when it is
    // gone.
    UpdateCursorPos();
    ResyncView();
}

void TDataSet::Resync()
{
    CheckActive();
    ResyncView();
}

TBookmark TDataSet::GetBookmark()
{
    TBookmark bookmark;
    // Only a loaded record flagged bfCurrent yields a bookmark; otherwise the result is empty.
    if (FRecordCount > 0 && FBuffer && GetBookmarkFlag(FBuffer) == bfCurrent)
        GetBookmarkData(FBuffer, bookmark);
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // ResyncView reads the record InternalGotoBookmark moved to, or a neighbour of it.
    ResyncView(true);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&)
{
    // The base answer is that no bookmark is valid.
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&)
{
    return 0;
}

int TDataSet::GetRecordCount()
{
    // -1 means the record count is not known.
    return -1;
}

bool TDataSet::FindRecord(bool, bool)
{
    return false;
}

bool TDataSet::Locate(const std::string&, const TVariant&, TLocateOptions)
{
    return false;
}

TVariant TDataSet::Lookup(const std::string&, const TVariant&, const std::string&)
{
    return TVariant();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode)
{
    // The base data set has no blob streams and always raises, so the base BlobSize and ReadBlob
    // raise as well.
    Raise(SNoBlobStreams, {field ? field->FieldName() : std::string()});
}

int64_t TDataSet::BlobSize(TField* field)
{
    std::unique_ptr<TStream> stream = CreateBlobStream(field, bmRead);
    return stream ? stream->Size() : 0;
}

int64_t TDataSet::ReadBlob(TField* field, int64_t offset, int64_t count, std::string& to)
{
    // Appends to `to` rather than replacing its contents.
    std::unique_ptr<TStream> stream = CreateBlobStream(field, bmRead);
    if (!stream)
        return 0;
    // With a 10-byte blob, offset 4 and count 100 read 6 bytes; an offset at or past the end reads
    // nothing.
    const int64_t n = std::min(count, stream->Size() - offset);
    if (n <= 0)
        return 0;
    stream->SetPosition(offset);
    const size_t start = to.size();
    to.resize(start + static_cast<size_t>(n));
    // `to` first grows by n, then shrinks to what Read returned. A negative result counts as 0, so
    // `to` ends as it began.
    const int64_t got = std::max<int64_t>(stream->Read(to.data() + start, n), 0);
    to.resize(start + static_cast<size_t>(got));
    return got;
}
