/*
 * Feeds bytes through a zlib raw-deflate stream kept behind the opaque TState, and keeps a running
 * CRC-32 and byte count as the bytes arrive. Add and Finish both go through Deflate, which cuts
 * the input into steps, grows FOutput before each deflate call and trims it afterwards to what
 * zlib wrote.
 */
#include "RawDeflate.h"

#include "Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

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
    // A do-while runs at least once, so Finish with no input still reaches deflate.
    do {
        const size_t step = size < kStep ? size : kStep;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs.avail_in = static_cast<uInt>(step);
        // Only the last step carries the caller's flush mode, so Z_FINISH is never requested while
        // input remains.
        const int mode = step == size ? flush : Z_NO_FLUSH;
        int rc;
        do {
            const size_t used = FOutput.size();
            // The room is at least 64 KiB, so a finishing call has space for pending output. The
            // loop repeats until the input is used up and, on Z_FINISH, until Z_STREAM_END.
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
