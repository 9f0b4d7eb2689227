#include "UtlStr.h"

#include "AsciiText.h"
#include "Clock.h"
#include "DateTime.h"
#include "UExceptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace UtlStr
{

namespace
{

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Comma-list items: separated by commas, trimmed, "..." quoted with "" for a quote inside.
std::vector<std::string> CommaItems(const std::string& text)
{
    std::vector<std::string> items;
    if (Trim(text).empty())
        return items;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && AsciiBlank(text[i]))
            ++i;
        std::string item;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            while (i < text.size() && text[i] != ',')
                ++i;
        } else {
            const size_t comma = text.find(',', i);
            item = Trim(text.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
            i = comma == std::string::npos ? text.size() : comma;
        }
        items.push_back(item);
        if (i >= text.size())
            break;
        ++i; // the comma
    }
    return items;
}

// One left-to-right pass: each occurrence of the original text replaced, none searched inside
// an inserted text.
std::string ReplaceEach(const std::string& text, const std::string& oldText, const std::string& newText)
{
    std::string result;
    size_t from = 0;
    for (size_t pos = text.find(oldText); pos != std::string::npos; pos = text.find(oldText, from)) {
        result.append(text, from, pos - from);
        result += newText;
        from = pos + oldText.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

// Whether replacing `oldText` by `newText` can make an occurrence of `oldText` that was not in the
// text: one that overlaps an inserted `newText` (it cannot lie inside it). False means that the
// leftmost replacement repeated until none is left is one left-to-right pass (ReplaceEach).
// REQUIRES: `oldText` not empty and not inside `newText`.
bool CanRecreate(const std::string& oldText, const std::string& newText)
{
    // Z values: for each position of `text`, the length of its longest common prefix with `pattern`.
    const auto commonPrefixes = [](const std::string& pattern, const std::string& text) {
        std::string joined = pattern;
        joined += '\0';
        joined += text;
        std::vector<size_t> z(joined.size(), 0);
        for (size_t i = 1, left = 0, right = 0; i < joined.size(); ++i) {
            if (i < right)
                z[i] = std::min(right - i, z[i - left]);
            while (i + z[i] < joined.size() && joined[z[i]] == joined[i + z[i]] && z[i] < pattern.size())
                ++z[i];
            if (i + z[i] > right) {
                left = i;
                right = i + z[i];
            }
        }
        return std::vector<size_t>(z.begin() + static_cast<std::ptrdiff_t>(pattern.size() + 1), z.end());
    };
    const size_t m = oldText.size(), n = newText.size();
    // Starting k characters before an inserted text: the rest of oldText begins the inserted text,
    // or the inserted text lies inside that rest.
    const std::vector<size_t> intoNew = commonPrefixes(newText, oldText);
    for (size_t k = 1; k < m; ++k)
        if (intoNew[k] >= std::min(m - k, n))
            return true;
    // Starting inside an inserted text and running past its end.
    const std::vector<size_t> pastNew = commonPrefixes(oldText, newText);
    for (size_t j = 0; j < n; ++j)
        if (n - j < m && pastNew[j] == n - j)
            return true;
    return false;
}

// Polynomial hashes modulo the prime 2^61 - 1, a quick test before an exact comparison.
constexpr uint64_t kHashModulus = (uint64_t(1) << 61) - 1;
constexpr uint64_t kHashBase = 1000003;

uint64_t MulMod(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    const uint64_t sum = static_cast<uint64_t>(product & kHashModulus) + static_cast<uint64_t>(product >> 61);
    return sum >= kHashModulus ? sum - kHashModulus : sum;
}

uint64_t SubMod(uint64_t a, uint64_t b)
{
    return a >= b ? a - b : a + kHashModulus - b;
}

// A stack of characters with the hash of every prefix from the bottom and, when asked for, a
// number per character. Popping only lowers the height, so that pushing again reuses the storage.
class THashedStack
{
public:
    explicit THashedStack(bool keepsValues) : FKeepsValues(keepsValues), FHashes{0} {}
    size_t Size() const { return FSize; }
    char Top() const { return FChars[FSize - 1]; }
    // The number pushed with the character at the height (0 for the empty bottom).
    uint32_t Value(size_t height) const { return height == 0 ? 0 : FValues[height - 1]; }
    const char* Data() const { return FChars.data(); }
    std::string Text() const { return std::string(FChars.data(), FSize); }
    uint64_t Hash() const { return FHashes[FSize]; }
    uint64_t PrefixHash(size_t height) const { return FHashes[height]; }
    void Push(char c, uint32_t value)
    {
        if (FSize == FChars.size()) {
            FChars.push_back(c);
            FHashes.push_back(0);
            if (FKeepsValues)
                FValues.push_back(value);
        }
        FChars[FSize] = c;
        if (FKeepsValues)
            FValues[FSize] = value;
        const uint64_t shifted = MulMod(FHashes[FSize], kHashBase) + static_cast<unsigned char>(c) + 1u;
        FHashes[FSize + 1] = shifted >= kHashModulus ? shifted - kHashModulus : shifted;
        ++FSize;
    }
    void PopTo(size_t height) { FSize = height; }

private:
    bool FKeepsValues;
    size_t FSize = 0;
    std::vector<char> FChars;
    std::vector<uint32_t> FValues;
    std::vector<uint64_t> FHashes;
};

// ReplaceAll's rewriting - the leftmost occurrence replaced, again and again - in time linear in
// the characters it moves instead of in the text's length per replacement. Two stacks: the part
// before the scan point, free of `oldText` (each character with the matcher's state after it),
// and the characters still to scan, on top of which each replacement puts `newText` back. The
// leftmost occurrence is always the one the scan completes first, and searching again from the
// start needs only the state kept below the scan point.
//
// A rewriting that never ends is told from a repeat: at two replacements, the second finds the
// characters that the scan took off the first's stacks (the top of the written part down to its
// lowest point since, the top of the part to scan down to its lowest point) on top of its own
// stacks again, over a written part whose matcher state at that height is the same. Everything
// between then repeats for ever, each time one more copy of what it added below. Repeats are
// looked for against snapshots taken at replacement 1, 2, 4, 8, ... so that one with any period is
// found within a few periods of its start.
class TLeftmostRewrite
{
public:
    // The three texts are borrowed for the object's life. REQUIRES: `oldText` not empty and not
    // inside `newText`.
    TLeftmostRewrite(const std::string& text, const std::string& oldText, const std::string& newText)
        : FOld(oldText), FNew(newText), FFailure(oldText.size(), 0), FMaxSize(text.size() + kMaxGrowth)
    {
        for (size_t i = 1, k = 0; i < FOld.size(); ++i) {
            while (k > 0 && FOld[i] != FOld[k])
                k = FFailure[k - 1];
            if (FOld[i] == FOld[k])
                ++k;
            FFailure[i] = static_cast<uint32_t>(k);
        }
        for (auto c = text.rbegin(); c != text.rend(); ++c)
            FToScan.Push(*c, 0);
    }

    // The rewritten text; false when the rewriting goes on past `limit` replacements, never ends,
    // or would grow the text by more than kMaxGrowth characters.
    bool Run(size_t limit, std::string& result)
    {
        const uint32_t full = static_cast<uint32_t>(FOld.size());
        size_t replacements = 0;
        size_t nextSnapshot = 1;
        while (FToScan.Size() > 0) {
            const char c = FToScan.Top();
            FToScan.PopTo(FToScan.Size() - 1);
            FToScanLow = std::min(FToScanLow, FToScan.Size());
            // The matcher's state only falls while it follows failure links and a replacement
            // takes it back to an earlier one, so the links cost constant time per character.
            uint32_t state = FWritten.Value(FWritten.Size());
            while (state > 0 && FOld[state] != c)
                state = FFailure[state - 1];
            if (FOld[state] == c)
                ++state;
            if (state < full) {
                FWritten.Push(c, state);
                continue;
            }
            if (++replacements > limit)
                return false;
            FWritten.PopTo(FWritten.Size() + 1 - full);
            FWrittenLow = std::min(FWrittenLow, FWritten.Size());
            if (FWritten.Size() + FToScan.Size() + FNew.size() > FMaxSize)
                return false;
            for (auto n = FNew.rbegin(); n != FNew.rend(); ++n)
                FToScan.Push(*n, 0);
            if (Repeats())
                return false;
            if (replacements == nextSnapshot) {
                TakeSnapshot();
                nextSnapshot *= 2;
            }
        }
        result = FWritten.Text();
        return true;
    }

    // How much longer than the original a text under rewriting may grow: the old loop would have
    // needed hours to get there.
    static constexpr size_t kMaxGrowth = size_t(1) << 20;

private:
    void TakeSnapshot()
    {
        FSnapWritten = FWritten.Text();
        FSnapToScan = FToScan.Text();
        FSnapWrittenHash = FWritten.Hash();
        FSnapToScanHash = FToScan.Hash();
        FWrittenLow = FWritten.Size();
        FToScanLow = FToScan.Size();
        FHaveSnapshot = true;
    }

    uint64_t Power(size_t exponent)
    {
        while (FPowers.size() <= exponent)
            FPowers.push_back(FPowers.empty() ? 1 : MulMod(FPowers.back(), kHashBase));
        return FPowers[exponent];
    }

    // The hash of the `length` characters above `from` of a stack whose hash up to its top is
    // `topHash` and whose prefix hash at `from` is `fromHash`.
    uint64_t RangeHash(uint64_t topHash, uint64_t fromHash, size_t length)
    {
        return SubMod(topHash, MulMod(fromHash, Power(length)));
    }

    bool Repeats()
    {
        if (!FHaveSnapshot)
            return false;
        // Taken off the written part since the snapshot, and read off the part to scan.
        const size_t taken = FSnapWritten.size() - FWrittenLow;
        const size_t read = FSnapToScan.size() - FToScanLow;
        if (FWritten.Size() < FWrittenLow + taken || FToScan.Size() < FToScanLow + read)
            return false;
        const size_t base = FWritten.Size() - taken;
        const size_t readFrom = FToScan.Size() - read;
        if (FWritten.Value(base) != FWritten.Value(FWrittenLow))
            return false;
        // Below the low points nothing changed since the snapshot: its prefix hashes still stand.
        if (RangeHash(FWritten.Hash(), FWritten.PrefixHash(base), taken) !=
                RangeHash(FSnapWrittenHash, FWritten.PrefixHash(FWrittenLow), taken) ||
            RangeHash(FToScan.Hash(), FToScan.PrefixHash(readFrom), read) !=
                RangeHash(FSnapToScanHash, FToScan.PrefixHash(FToScanLow), read))
            return false;
        return FSnapWritten.compare(FWrittenLow, taken, FWritten.Data() + base, taken) == 0 &&
               FSnapToScan.compare(FToScanLow, read, FToScan.Data() + readFrom, read) == 0;
    }

    const std::string& FOld;
    const std::string& FNew;
    std::vector<uint32_t> FFailure; // the matcher's failure links
    const size_t FMaxSize;
    THashedStack FWritten{true};
    THashedStack FToScan{false}; // its top is the next character to scan
    std::vector<uint64_t> FPowers;
    bool FHaveSnapshot = false;
    std::string FSnapWritten;
    std::string FSnapToScan;
    uint64_t FSnapWrittenHash = 0;
    uint64_t FSnapToScanHash = 0;
    // The lowest heights of the two stacks since the snapshot.
    size_t FWrittenLow = 0;
    size_t FToScanLow = 0;
};

} // namespace

std::string Trim(const std::string& text)
{
    return AsciiTrim(text);
}

std::string TrimLeft(const std::string& text)
{
    return AsciiTrimLeft(text);
}

std::string TrimRight(const std::string& text)
{
    return AsciiTrimRight(text);
}

std::string UpperCase(const std::string& text)
{
    return AsciiUpperCase(text);
}

std::string LowerCase(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = Lower(c);
    return result;
}

bool SameText(const std::string& a, const std::string& b)
{
    return CompareText(a, b) == 0;
}

int CompareText(const std::string& a, const std::string& b)
{
    return AsciiCompareText(a, b);
}

std::string PadRight(const std::string& text, int n)
{
    return PadRightWith(text, n, ' ');
}

std::string PadRightWith(const std::string& text, int n, char c)
{
    if (n <= 0)
        return "";
    std::string result = text;
    if (result.size() < static_cast<size_t>(n))
        result.append(static_cast<size_t>(n) - result.size(), c);
    return result.substr(0, static_cast<size_t>(n));
}

std::string PadLeftWith(const std::string& text, int n, char c)
{
    if (n <= 0)
        return "";
    std::string result = text;
    if (result.size() < static_cast<size_t>(n))
        result.insert(0, static_cast<size_t>(n) - result.size(), c);
    return result.substr(0, static_cast<size_t>(n));
}

std::string PadLeft(const std::string& text, int n)
{
    return PadLeftWith(text, n, ' ');
}

std::string ReplaceChar(const std::string& text, char oldChar, char newChar)
{
    std::string result = text;
    for (char& c : result)
        if (c == oldChar)
            c = newChar;
    return result;
}

std::string TTimeStampKeys::Next()
{
    const double now = Now();
    int64_t day = static_cast<int64_t>(std::floor(now));
    int64_t ms = std::llround((now - std::floor(now)) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    day += DateDeltaDays; // days since 0001-01-01, plus one

    std::lock_guard<std::mutex> guard(FLock);
    if (day < FLastDay || (day == FLastDay && ms <= FLastMs)) {
        day = FLastDay;
        ms = FLastMs + 1;
    }
    FLastDay = day;
    FLastMs = ms;
    return IntToStrPadRight(day, 10, '0') + IntToStrPadLeft(ms, 10, '0');
}

void TTimeStampKeys::Reset()
{
    std::lock_guard<std::mutex> guard(FLock);
    FLastDay = 0;
    FLastMs = -1;
}

TTimeStampKeys& TimeStampKeys()
{
    static TTimeStampKeys keys;
    return keys;
}

std::string TimeStampKey()
{
    return TimeStampKeys().Next();
}

std::string ReplacePrefix(const std::string& text, const std::string& oldPrefix, const std::string& newPrefix)
{
    return newPrefix + (oldPrefix.size() < text.size() ? text.substr(oldPrefix.size()) : std::string());
}

std::string LeftStr(const std::string& text, int n)
{
    if (n <= 0)
        return "";
    return text.substr(0, static_cast<size_t>(n));
}

std::string IntToStrPadLeft(int64_t number, int n, char c)
{
    return PadLeftWith(std::to_string(number), n, c);
}

std::string IntToStrPadRight(int64_t number, int n, char c)
{
    return PadRightWith(std::to_string(number), n, c);
}

std::string IntToStr10(int64_t number)
{
    return IntToStrPadLeft(number, 10, '0');
}

std::string ReplaceAll(const std::string& text, const std::string& oldText, const std::string& newText)
{
    if (oldText.empty())
        return text;
    // When the new text holds the old, the search goes on after each inserted text: one pass.
    if (newText.find(oldText) != std::string::npos || !CanRecreate(oldText, newText))
        return ReplaceEach(text, oldText, newText);
    // Every rewrite that ends within this many replacements is kept as the rule makes it.
    const size_t limit = text.size() < (size_t(1) << 31) ? (text.size() + 1) * (text.size() + 1) : SIZE_MAX;
    std::string result;
    if (TLeftmostRewrite(text, oldText, newText).Run(limit, result))
        return result;
    if (TExceptionSet* log = TExceptionSet::Hooked())
        log->Add(kUnit, kReplaceAll, kReplaceAllEndless + oldText + " -> " + newText, ecSystem);
    return ReplaceEach(text, oldText, newText);
}

std::string ReplaceAllUpper(const std::string& text, const std::string& oldText, const std::string& newText)
{
    return ReplaceAll(UpperCase(text), UpperCase(oldText), UpperCase(newText));
}

int32_t ParenListInt(const std::string& text, int i)
{
    const size_t open = text.find('(');
    const size_t close = text.find(')');
    if (close == std::string::npos || i < 0)
        return 0;
    const size_t start = open == std::string::npos ? 0 : open + 1;
    if (close < start)
        return 0;
    const auto items = CommaItems(text.substr(start, close - start));
    if (static_cast<size_t>(i) >= items.size())
        return 0;
    return StrToIntDef(items[static_cast<size_t>(i)], 0);
}

int32_t StrToIntDef(const std::string& text, int32_t defaultValue)
{
    const std::string item = Trim(text);
    if (item.empty())
        return defaultValue;
    size_t k = (item[0] == '-' || item[0] == '+') ? 1 : 0;
    if (k == item.size())
        return defaultValue;
    for (size_t j = k; j < item.size(); ++j)
        if (item[j] < '0' || item[j] > '9')
            return defaultValue;
    errno = 0;
    const long long value = std::strtoll(item.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return defaultValue;
    return static_cast<int32_t>(value);
}

std::vector<std::string> CommaTextItems(const std::string& text)
{
    std::vector<std::string> items;
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && AsciiBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const size_t start = i;
            while (i < n && !AsciiBlank(text[i]) && text[i] != ',')
                ++i;
            item = text.substr(start, i - start);
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && text[i] == ',') {
            if (i + 1 == n)
                items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

std::string CommaText(const std::vector<std::string>& entries)
{
    if (entries.size() == 1 && entries[0].empty())
        return "\"\"";
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ',';
        const std::string& entry = entries[i];
        const bool quoted = std::any_of(entry.begin(), entry.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"';
        });
        if (!quoted) {
            text += entry;
            continue;
        }
        text += '"';
        for (char c : entry) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

} // namespace UtlStr
