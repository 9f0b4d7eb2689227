#include "RawDeflate.h"

#include "Crc32.h"
#include "WorkPool.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

struct TRawDeflater::TState {
    z_stream Stream{};
};

TRawDeflater::TRawDeflater(int level) : FState(std::make_unique<TState>())
{
    // Window bits -15: raw deflate; memory level 8 and the default strategy, as zip tools use.
    if (deflateInit2(&FState->Stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

TRawDeflater::~TRawDeflater()
{
    deflateEnd(&FState->Stream);
}

void TRawDeflater::Add(const char* data, size_t size)
{
    FCrc = Crc32Update(FCrc, data, size);
    FSize += size;
    Deflate(data, size, Z_NO_FLUSH);
}

void TRawDeflater::Finish()
{
    Deflate(nullptr, 0, Z_FINISH);
}

void TRawDeflater::Deflate(const char* data, size_t size, int flush)
{
    z_stream& zs = FState->Stream;
    // zlib counts in 32-bit units: hand over at most 1 GiB at a time.
    constexpr size_t kStep = size_t(1) << 30;
    do {
        const size_t step = size < kStep ? size : kStep;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs.avail_in = static_cast<uInt>(step);
        const int mode = step == size ? flush : Z_NO_FLUSH;
        int rc;
        do {
            const size_t used = FOutput.size();
            const size_t room = std::max<size_t>(deflateBound(&zs, zs.avail_in), size_t(1) << 16);
            FOutput.resize(used + room);
            zs.next_out = reinterpret_cast<Bytef*>(FOutput.data() + used);
            zs.avail_out = static_cast<uInt>(room);
            rc = deflate(&zs, mode);
            FOutput.resize(used + room - zs.avail_out);
            if (rc == Z_STREAM_ERROR)
                throw std::logic_error("deflate: inconsistent stream state");
        } while (zs.avail_in > 0 || (mode == Z_FINISH && rc != Z_STREAM_END));
        data += step;
        size -= step;
    } while (size > 0);
}

namespace
{

constexpr size_t kPiece = size_t(1) << 20;
constexpr size_t kWindow = size_t(1) << 15; // deflate's reach back

// One piece of a stream deflated on its own, primed with the bytes before it; all but the last
// piece end with a sync flush (byte-aligned, not final).
std::string DeflatePiece(const char* data, size_t size, const std::string& before, bool last, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (!before.empty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(before.data()),
                             static_cast<uInt>(before.size()));
    std::string out(deflateBound(&zs, size) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = static_cast<uInt>(size);
    size_t used = 0;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(out.size() - used);
        const int rc = deflate(&zs, flush);
        used = out.size() - zs.avail_out;
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&zs);
            throw std::logic_error("deflate: inconsistent stream state");
        }
        if ((last && rc == Z_STREAM_END) || (!last && zs.avail_in == 0 && zs.avail_out > 0))
            break;
        out.resize(out.size() * 2);
    }
    deflateEnd(&zs);
    out.resize(used);
    return out;
}

} // namespace

TParallelDeflater::TParallelDeflater(int level, TWorkPool* pool)
    : FLevel(level), FPool(pool && pool->Threads() > 1 ? pool : nullptr)
{
    if (!FPool)
        FSerial = std::make_unique<TRawDeflater>(level);
}

TParallelDeflater::~TParallelDeflater() = default;

void TParallelDeflater::Add(const char* data, size_t size)
{
    if (FSerial) {
        FSerial->Add(data, size);
        return;
    }
    FPending.append(data, size);
    if (FPending.size() >= kPiece * 2 * size_t(FPool->Threads()))
        DeflateBatch(false);
}

void TParallelDeflater::Finish()
{
    if (FSerial)
        FSerial->Finish();
    else
        DeflateBatch(true);
}

std::string& TParallelDeflater::Output()
{
    return FSerial ? FSerial->Output() : FOutput;
}

uint64_t TParallelDeflater::Size() const
{
    return FSerial ? FSerial->Size() : FSize;
}

uint32_t TParallelDeflater::Crc() const
{
    return FSerial ? FSerial->Crc() : FCrc;
}

void TParallelDeflater::DeflateBatch(bool last)
{
    // Whole pieces only, unless the stream ends here; the rest waits for the next batch.
    size_t pieces = FPending.size() / kPiece;
    if (last && (FPending.size() % kPiece != 0 || pieces == 0))
        ++pieces;
    const size_t batch = last ? FPending.size() : pieces * kPiece;
    std::vector<std::string> outputs(pieces);
    std::vector<uint32_t> crcs(pieces);
    std::vector<TWorkPool::TTask> tasks;
    for (size_t i = 0; i < pieces; ++i) {
        tasks.push_back([&, i] {
            const size_t start = i * kPiece;
            const size_t size = std::min(kPiece, batch - start);
            const std::string before =
                i == 0 ? FWindow
                       : FPending.substr(start - std::min(start, kWindow), std::min(start, kWindow));
            outputs[i] = DeflatePiece(FPending.data() + start, size, before, last && i + 1 == pieces, FLevel);
            crcs[i] = Crc32Update(0, FPending.data() + start, size);
        });
    }
    FPool->Run(tasks);
    for (size_t i = 0; i < pieces; ++i) {
        const size_t size = std::min(kPiece, batch - i * kPiece);
        FCrc = Crc32Combine(FCrc, crcs[i], size);
        FOutput += outputs[i];
    }
    FSize += batch;
    const size_t keep = std::min(kWindow, batch);
    FWindow = FWindow.substr(FWindow.size() - std::min(FWindow.size(), kWindow - keep)) +
              FPending.substr(batch - keep, keep);
    FPending.erase(0, batch);
}
