/*
 * Thin wrappers over zlib's crc32 and crc32_combine that take std::size_t and 64-bit lengths.
 */
#include "Crc32.h"

#include <zlib.h>

#include <algorithm>

uint32_t Crc32Update(uint32_t crc, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const Bytef*>(data);
    // zlib takes the length as uInt: feed larger buffers in slices.
    while (size > 0) {
        // Slices of 1 << 30 bytes fit in uInt, so a 3 GiB buffer takes three calls.
        const std::size_t slice = std::min<std::size_t>(size, 1u << 30);
        crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(slice)));
        bytes += slice;
        size -= slice;
    }
    return crc;
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize)
{
    return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}
