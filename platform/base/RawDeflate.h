#pragma once
// Raw deflate (no zlib header or trailer) fed in pieces, with the size and CRC-32 of what it was
// fed: what a zip entry keeps of a file. Deflated by zlib.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TRawDeflater
{
public:
    // `level`: zlib's compression level, 0 to 9. Raises std::bad_alloc when zlib cannot start.
    explicit TRawDeflater(int level = 6);
    ~TRawDeflater();
    TRawDeflater(const TRawDeflater&) = delete;
    TRawDeflater& operator=(const TRawDeflater&) = delete;

    void Add(const char* data, size_t size);
    // Ends the stream; nothing may be added afterwards.
    void Finish();

    // The deflated bytes so far (all of them after Finish); the caller may take them.
    std::string& Output() { return FOutput; }
    uint64_t Size() const { return FSize; }
    uint32_t Crc() const { return FCrc; }

private:
    void Deflate(const char* data, size_t size, int flush);

    struct TState;
    std::unique_ptr<TState> FState;
    std::string FOutput;
    uint64_t FSize = 0;
    uint32_t FCrc = 0;
};
