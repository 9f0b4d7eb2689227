/*
 * Maps a font's \fcharset number to a code page number and decodes runs of bytes into UTF-16. Code
 * page 65001 goes through Qt's UTF-8 reader; any other code page goes through a converter kept per
 * code page, or byte by byte as Windows-1252 when that converter is not valid.
 */
#include "RtfCodePages.h"

#include <QString>

namespace RtfCodePages
{

int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        // Charsets not listed, 0 among them, give 0.
        return 0; // the document's code page
    }
}

void TMultiByteDecoder::Decode(const std::string& bytes, int cp, std::u16string& out)
{
    if (cp == 65001) {
        const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        out.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
        return;
    }
    // A converter is made on the first use of its code page and kept, so it is reused. An invalid
    // one is kept too, so it is not rebuilt for every later run.
    auto found = FDecoders.find(cp);
    if (found == FDecoders.end())
        found = FDecoders.emplace(cp, std::make_unique<CodePages::TDecoder>(cp)).first;
    CodePages::TDecoder& decoder = *found->second;
    if (!decoder.Valid()) {
        // One UTF-16 unit is appended for each input byte.
        for (unsigned char b : bytes)
            out.push_back(Cp1252(b));
        return;
    }
    decoder.Decode(bytes, out);
}

} // namespace RtfCodePages
