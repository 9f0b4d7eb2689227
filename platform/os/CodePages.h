#pragma once
// Decoding of Windows code pages, named by their numbers (1252, 932, …), into UTF-16 through the
// system's converter, for readers of outside text that say which code page their bytes are in.

#include <string>
#include <string_view>

namespace CodePages
{

// What a byte that does not decode becomes.
inline constexpr char16_t kReplacement = 0xFFFD;

// True for the code pages this unit knows by number: the OEM pages 437, 850, 852, 855, 857, 860 to
// 863, 865, 866 and 869, the Windows pages 874, 932, 936, 949, 950, 1250 to 1258 and 1361,
// Macintosh (10000), KOI8-R (20866), Latin-1 (28591) and UTF-8 (65001). The system may still lack
// a converter for one of them.
bool IsKnown(int cp);

// True for the code pages whose characters may take more than one byte: 932, 936, 949, 950, 1361
// and 65001 (UTF-8).
bool IsMultiByte(int cp);

// The UTF-16 unit of each byte of a single-byte code page: bytes below 0x80 stand for themselves,
// a byte the code page does not define is kReplacement.
struct TByteTable {
    char16_t Map[256];
};

// The table of a single-byte code page; null when the system cannot convert the code page. Each
// table is built once and kept until the process ends. Any thread may call.
const TByteTable* ByteTable(int cp);

// Decodes runs of bytes of one code page (meant for the multi-byte ones). Each run starts afresh:
// a byte that does not decode, or a character left incomplete at the end of the run, becomes
// kReplacement and decoding goes on with the next byte. One thread at a time.
class TDecoder
{
public:
    explicit TDecoder(int cp);
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // False when the system cannot convert the code page; Decode then adds nothing.
    bool Valid() const;
    // Appends the UTF-16 units of the bytes to `out`.
    void Decode(std::string_view bytes, std::u16string& out);

private:
    void* FHandle; // the converter, or (void*)-1 without one
};

} // namespace CodePages
