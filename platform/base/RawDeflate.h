#pragma once
// Raw deflate (no zlib header or trailer) fed in pieces, with the size and CRC-32 of what it was
// fed: what a zip entry keeps of a file. Deflated by zlib.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TWorkPool;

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

// Raw deflate of one stream on several threads: the stream is cut into pieces of 1 MiB, each is
// deflated on its own, primed with the 32 KiB before it (all that deflate can refer back to), and
// the results are joined, which gives one raw deflate stream again (each piece but the last ends
// on a byte boundary with an empty stored block). The output differs from TRawDeflater's and is
// a fraction of a percent larger. With no pool, or a pool of one thread, it is a TRawDeflater and
// gives the same bytes.
class TParallelDeflater
{
public:
    // `pool` is borrowed (may be null) and must outlive the deflater.
    TParallelDeflater(int level, TWorkPool* pool);
    ~TParallelDeflater();
    TParallelDeflater(const TParallelDeflater&) = delete;
    TParallelDeflater& operator=(const TParallelDeflater&) = delete;

    // Keeps the bytes; each time a batch of pieces is together it is deflated on the pool.
    void Add(const char* data, size_t size);
    void Finish();

    std::string& Output();
    uint64_t Size() const;
    uint32_t Crc() const;

private:
    void DeflateBatch(bool last);

    int FLevel;
    TWorkPool* FPool;
    std::unique_ptr<TRawDeflater> FSerial; // with one thread
    std::string FPending;                  // bytes not deflated yet
    std::string FWindow;                   // the last 32 KiB deflated
    std::string FOutput;
    uint64_t FSize = 0;
    uint32_t FCrc = 0;
};
