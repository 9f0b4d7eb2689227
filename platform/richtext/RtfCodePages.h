#pragma once
// The code pages of an RTF file: which code page a font's \fcharset stands for, and the decoding of
// its 8-bit bytes (raw or \'hh). Single-byte code pages decode a byte at a time through the
// tables of CodePages.h; multi-byte ones (and UTF-8) a run of bytes at a time.

#include "CodePages.h"

#include <map>
#include <memory>
#include <string>

namespace RtfCodePages
{

inline constexpr char16_t Replacement = CodePages::kReplacement;

// Windows-1252 without the converter: Latin-1 with the 0x80..0x9F block of 1252.
inline char16_t Cp1252(unsigned char b)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    if (b >= 0x80 && b < 0xA0)
        return high[b - 0x80];
    return b;
}

// The code page of a font's character set (\fcharset); 0 for the document's code page.
int CodePageOfCharset(int charset);

// Decodes runs of bytes of multi-byte code pages, keeping one converter per code page for the
// life of the object. A code page the system cannot convert decodes as Windows-1252. One thread
// at a time.
class TMultiByteDecoder
{
public:
    // Appends the UTF-16 units of the bytes, read in code page `cp`, to `out`.
    void Decode(const std::string& bytes, int cp, std::u16string& out);

private:
    std::map<int, std::unique_ptr<CodePages::TDecoder>> FDecoders;
};

} // namespace RtfCodePages
