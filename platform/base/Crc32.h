#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF,
// final complement), computed by zlib.

#include <cstddef>
#include <cstdint>

// CRC-32 of `size` bytes continuing from `crc` (0 to start a new one).
uint32_t Crc32Update(uint32_t crc, const void* data, std::size_t size);

// CRC-32 of two byte runs one after the other, from the CRC of each and the second's length.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize);
