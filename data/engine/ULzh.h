#pragma once
// LZH coder (LZSS with a binary-tree match finder and adaptive Huffman coding) and
// the "@LHC" block that wraps a coded stream with its length and CRC-32.
//
// "@LHC" block, all numbers little-endian:
//
//   offset  size  contents
//   0       4     the characters "@LHC"
//   4       4     number of uncompressed bytes, unsigned 32-bit
//   8       4     CRC-32 of the uncompressed bytes
//   12      rest  the coded bit stream of the uncompressed bytes
//
// Coded bit stream: codes packed most significant bit first, the last partial byte
// padded with zero bits. A literal or a match length (3 to 60, symbol 253 + length)
// is one adaptive Huffman code over 314 symbols; a match is followed by its position
// (distance - 1, 0 to 4095): the upper 6 bits through a fixed prefix code of 3 to 8
// bits, then the lower 6 bits verbatim. The ring buffer holds 4096 bytes, starts as
// 4036 spaces, and the first byte goes to position 4036.
//
// Blocks are outside input: DecompressLHC checks the tag, refuses a stored size the
// coded bytes cannot hold, stops a coded stream that runs out, and checks the size and
// the CRC-32 of what it produced.

#include "Exception.h"

#include <cstdint>
#include <string>

// Every failure of the coder and of the "@LHC" block.
class ElzhException : public Exception
{
public:
    using Exception::Exception;
};

inline constexpr const char* kLzhNoMemory = "LZH : Cannot get memory for dictionary tables";
inline constexpr const char* kLhcStreamReadError = "Stream read error";
inline constexpr const char* kLhcNotCompressed = "Not LZH Compressed !";
inline constexpr const char* kLhcSizeMismatch = "Decompression Error: Size Mismatch !";
inline constexpr const char* kLhcCrcError = "CRC Decompression Error !";

// The tag at the start of every block.
inline constexpr const char* kLhcTag = "@LHC";
inline constexpr std::size_t kLhcHeaderSize = 12;

// A stored size above this many bytes per coded byte (plus kLhcSizeSlack) cannot come
// from the coder: its best case is a 60-byte match in about 10 bits.
inline constexpr uint64_t kLhcMaxRatio = 64;
inline constexpr uint64_t kLhcSizeSlack = 1024;
// Zero bytes the decoder may read past the end of its input before it gives up.
inline constexpr std::size_t kLzhMaxOverrun = 16;

// One coding run at a time; its tables live only for the duration of a call.
class TLZH
{
public:
    // Codes every byte of `input` and appends the bit stream to `output`.
    // Returns the number of input bytes. Raises ElzhException(kLzhNoMemory).
    std::size_t Encode(const std::string& input, std::string& output);

    // Expands `input` until at least `size` bytes were appended to `output` (a match
    // that runs past `size` is copied whole). Input past its end reads as zero bytes,
    // but more than kLzhMaxOverrun such bytes raise ElzhException(kLhcSizeMismatch).
    void Decode(uint32_t size, const std::string& input, std::string& output);
};

class TCRC32
{
public:
    // CRC-32 of all bytes, computed in blocks of 10240 bytes.
    uint32_t StreamCRC(const std::string& bytes) const;
};

// Writes `source` as one "@LHC" block over `target` from position 0; bytes of a longer
// target beyond the block's end stay, as when a stream is overwritten from its start.
void CompressLHC(const std::string& source, std::string& target);

// Expands the "@LHC" block `source` over `target` from position 0 (a longer target's
// tail stays and then fails the size check). Raises ElzhException with
// kLhcStreamReadError (source shorter than its header), kLhcNotCompressed (wrong tag),
// kLhcSizeMismatch (stored size out of reach of the coded bytes, coded stream ending
// early, or target size differing from the stored size) or kLhcCrcError. On a failure
// after decoding began, the target keeps what was written.
void DecompressLHC(const std::string& source, std::string& target);
