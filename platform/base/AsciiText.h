#pragma once
// Case-insensitive comparison that folds ASCII a–z only: the same answer on every machine,
// whatever the locale. Names of fields, indexes, sections and keys compare this way.

#include <cstddef>
#include <string>
#include <string_view>

inline bool AsciiSameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The text with ASCII a–z upper-cased, every other byte unchanged.
inline std::string AsciiUpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

// The text without the characters of code 32 and below at either end: the program's rule for
// trimming, the same for every code page.
inline std::string AsciiTrim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return std::string(text.substr(b, e - b));
}
