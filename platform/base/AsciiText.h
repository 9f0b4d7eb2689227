#pragma once
// Text helpers that need no locale: ASCII letters and digits, case-insensitive comparison and
// upper-casing that fold ASCII a–z only (the same answer on every machine; names of fields, indexes, sections
// and keys compare this way), trimming of blanks, and cutting UTF-8 text on a character boundary.

#include <cstddef>
#include <string>
#include <string_view>

// The character with a–z upper-cased, every other byte unchanged; the byte form keeps codes above
// 127 above every ASCII code, for comparisons by byte.
inline char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// ASCII letters (a–z, A–Z) and digits (0–9), the same on every machine; a byte above 127 is
// neither, whether it comes as a char or an unsigned char.
inline bool IsAsciiLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsAsciiDigit(int c)
{
    return c >= '0' && c <= '9';
}

inline bool AsciiSameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

// Below 0, 0 or above 0 as a sorts before, with or after b: bytes compared with a–z upper-cased,
// codes above 127 after every ASCII code; a text sorts after its own beginning.
inline int AsciiCompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = AsciiUpper(static_cast<unsigned char>(a[i]));
        const auto y = AsciiUpper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// True when the text begins with the prefix, letter case ignored as by AsciiSameText.
inline bool AsciiStartsText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
}

// The text with ASCII a–z upper-cased, every other byte unchanged.
inline std::string AsciiUpperCase(std::string text)
{
    for (char& c : text)
        c = AsciiUpper(c);
    return text;
}

// Blanks, where texts are trimmed: every code of 32 or less.
inline bool AsciiBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The text without the blanks at its start, at its end, or at both ends: the program's rule for
// trimming, the same for every code page.
inline std::string AsciiTrimLeft(std::string_view text)
{
    std::size_t b = 0;
    while (b < text.size() && AsciiBlank(text[b]))
        ++b;
    return std::string(text.substr(b));
}

inline std::string AsciiTrimRight(std::string_view text)
{
    std::size_t e = text.size();
    while (e > 0 && AsciiBlank(text[e - 1]))
        --e;
    return std::string(text.substr(0, e));
}

// The trimmed part of the text itself, without a copy.
inline std::string_view AsciiTrimView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && AsciiBlank(text[b]))
        ++b;
    while (e > b && AsciiBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

inline std::string AsciiTrim(std::string_view text)
{
    return std::string(AsciiTrimView(text));
}

// Length of the longest beginning of a UTF-8 text that has at most limit bytes and does not end
// inside a character.
inline std::size_t Utf8CutLength(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}
