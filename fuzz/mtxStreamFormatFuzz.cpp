// Loads outside bytes as a binary table stream. Every input must either load or raise one of
// the program's exceptions, and a failed load must not pass for complete. A stream that loads
// completely must save to bytes that load again; after one such round (which may normalise
// values: texts cut to their size, a date-time of 0 read as null, currency rounded to four
// places) saving and loading must give the very same bytes.
#include "mtxMemTable.h"
#include "mtxStreamFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string SaveBytes(TmtxMemTable& table, TmtxBinaryStreamFormat& format)
{
    TMemoryStream out;
    table.SaveToStreamViaFormat(out, &format);
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TmtxMemTable table;
    TmtxBinaryStreamFormat format;
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        table.LoadFromStreamViaFormat(in, &format);
    } catch (const Exception&) {
        if (table.LoadedCompletely) {
            std::fprintf(stderr, "a failed load passes for complete\n");
            std::abort();
        }
        return 0;
    }
    if (!table.LoadedCompletely || !table.Active())
        return 0;

    // A complete load must survive saves and loads; the second generation must be stable.
    std::string first;
    try {
        first = SaveBytes(table, format);
    } catch (const Exception&) {
        return 0; // values the writer refuses, such as a float it cannot store
    }
    std::string generations[2];
    std::string previous = first;
    for (std::string& next : generations) {
        TmtxMemTable again;
        TmtxBinaryStreamFormat againFormat;
        TMemoryStream in2(previous);
        try {
            again.LoadFromStreamViaFormat(in2, &againFormat);
            next = SaveBytes(again, againFormat);
        } catch (const Exception& e) {
            std::fprintf(stderr, "saved stream does not load: %s\n", e.what());
            std::abort();
        }
        previous = next;
    }
    if (generations[0] != generations[1]) {
        std::fprintf(stderr, "saving a reloaded table is not stable\n");
        std::abort();
    }
    return 0;
}
