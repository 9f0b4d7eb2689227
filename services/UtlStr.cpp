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
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
    const bool newHoldsOld = newText.find(oldText) != std::string::npos;
    // Every rewrite that ends within this many replacements is kept as the rule makes it.
    const size_t limit = text.size() < (size_t(1) << 31) ? (text.size() + 1) * (text.size() + 1) : SIZE_MAX;
    std::string result = text;
    size_t replacements = 0;
    size_t pos = result.find(oldText);
    while (pos != std::string::npos) {
        if (++replacements > limit) {
            if (TExceptionSet* log = TExceptionSet::Hooked())
                log->Add(kUnit, kReplaceAll, kReplaceAllEndless + oldText + " -> " + newText, ecSystem);
            return ReplaceEach(text, oldText, newText);
        }
        result.replace(pos, oldText.size(), newText);
        // Nothing before the replaced occurrence matched, so a new match cannot start earlier
        // than old-length - 1 characters before it: searching from there is searching from the
        // start.
        pos = newHoldsOld ? result.find(oldText, pos + newText.size())
                          : result.find(oldText, pos >= oldText.size() ? pos - oldText.size() + 1 : 0);
    }
    return result;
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
