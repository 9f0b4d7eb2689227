/*
 * Maps code page numbers to names for the iconv converter, builds and caches per-byte UTF-16
 * tables for single-byte pages, and decodes byte runs through a converter kept by TDecoder.
 * ByteTable holds a mutex around its cache, while each TDecoder owns one iconv handle that it
 * closes on destruction.
 */
#include "CodePages.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <iconv.h>

namespace CodePages
{

namespace
{

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr size_t kFailed = static_cast<size_t>(-1);

// The system converter's name of a code page; empty for one it is not asked about.
std::string ConverterName(int cp)
{
    switch (cp) {
    case 10000:
        return "MACINTOSH";
    case 65001:
        return "UTF-8";
    case 874:
        return "CP874";
    case 20866:
        return "KOI8-R";
    case 28591:
        return "ISO-8859-1";
    default:
        break;
    }
    // Every other known page is named "CP" followed by its number, so 1252 becomes CP1252.
    static const int known[] = {437, 850, 852, 855,  857,  860,  861,  862,  863,  865,  866,  869,  932,
                                936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361};
    for (int k : known)
        if (k == cp)
            return "CP" + std::to_string(cp);
    // An empty name makes ByteTable and OpenConverter skip iconv_open entirely.
    return {};
}

iconv_t OpenConverter(int cp)
{
    const std::string name = ConverterName(cp);
    return name.empty() ? kNoConverter : iconv_open("UTF-16LE", name.c_str());
}

// One byte through the converter; kReplacement when it does not give exactly one unit.
char16_t DecodeOne(iconv_t cd, unsigned char b)
{
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    // Resets the converter's shift state so each byte is decoded on its own.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Exactly two output bytes are one UTF-16LE unit; a lead byte that yields nothing, or a byte
    // that yields a surrogate pair, becomes kReplacement.
    if (iconv(cd, &ip, &il, &op, &ol) == kFailed || op - out != 2)
        return kReplacement;
    char16_t c;
    std::memcpy(&c, out, 2);
    return c;
}

} // namespace

bool IsKnown(int cp)
{
    return !ConverterName(cp).empty();
}

bool IsMultiByte(int cp)
{
    return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361 || cp == 65001;
}

const TByteTable* ByteTable(int cp)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<TByteTable>> tables;
    std::lock_guard<std::mutex> lock(mutex);
    // A page whose converter failed to open is stored with a null table, so it is not retried and
    // keeps returning null.
    auto it = tables.find(cp);
    if (it != tables.end())
        return it->second.get();
    // Code pages without a converter name are not kept: numbers read from a document could
    // otherwise fill the map.
    const std::string name = ConverterName(cp);
    if (name.empty())
        return nullptr;
    std::unique_ptr<TByteTable> table;
    const iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd != kNoConverter) {
        table = std::make_unique<TByteTable>();
        // Bytes below 0x80 are taken as themselves without asking the converter.
        for (int b = 0; b < 256; ++b)
            table->Map[b] =
                b < 0x80 ? static_cast<char16_t>(b) : DecodeOne(cd, static_cast<unsigned char>(b));
        iconv_close(cd);
    }
    const TByteTable* result = table.get();
    tables.emplace(cp, std::move(table));
    return result;
}

TDecoder::TDecoder(int cp) : FHandle(OpenConverter(cp)) {}

TDecoder::~TDecoder()
{
    if (Valid())
        iconv_close(static_cast<iconv_t>(FHandle));
}

bool TDecoder::Valid() const
{
    return static_cast<iconv_t>(FHandle) != kNoConverter;
}

void TDecoder::Decode(std::string_view bytes, std::u16string& out)
{
    if (!Valid())
        return;
    const auto cd = static_cast<iconv_t>(FHandle);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Allows four output bytes per input byte plus 8; a full buffer is still handled by the E2BIG
    // loop below.
    std::vector<char> buffer(bytes.size() * 4 + 8);
    char* ip = const_cast<char*>(bytes.data());
    size_t il = bytes.size();
    while (il > 0) {
        char* op = buffer.data();
        size_t ol = buffer.size();
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Appends the whole UTF-16 units produced in this round before handling any error, so no
        // output is lost.
        for (char* q = buffer.data(); q + 1 < op; q += 2) {
            char16_t c;
            std::memcpy(&c, q, 2);
            out.push_back(c);
        }
        if (r == kFailed) {
            // E2BIG only means the output buffer filled, so the loop carries on with the rest of
            // the input and a fresh buffer.
            if (errno == E2BIG)
                continue;
            // For an invalid or incomplete sequence, one kReplacement is emitted, one byte is
            // skipped, and the shift state is reset before going on.
            out.push_back(kReplacement);
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

} // namespace CodePages
