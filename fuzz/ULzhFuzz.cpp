// Feeds outside bytes to the "@LHC" reader, and checks that the coder gives back
// whatever it compressed.
#include "ULzh.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string target;
    try {
        DecompressLHC(input, target);
    } catch (const ElzhException&) {
    }

    // The same bytes with a valid tag, so that the decoder itself is reached.
    if (size >= kLhcHeaderSize) {
        std::string block = input;
        block.replace(0, 4, kLhcTag);
        target.clear();
        try {
            DecompressLHC(block, target);
        } catch (const ElzhException&) {
        }
    }

    std::string packed;
    CompressLHC(input, packed);
    std::string unpacked;
    DecompressLHC(packed, unpacked);
    if (unpacked != input)
        std::abort();
    return 0;
}
