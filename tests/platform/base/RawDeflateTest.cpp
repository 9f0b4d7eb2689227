#include "RawDeflate.h"

#include "Crc32.h"
#include "WorkPool.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace
{

std::string Inflate(const std::string& packed, size_t size)
{
    std::string out(size + 1, '\0');
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<not ended>";
}

TEST(RawDeflateTest, PiecesDeflateToTheBytesAndTheirCrc)
{
    std::mt19937 random(5);
    std::string text;
    while (text.size() < 3000000)
        text += "word" + std::to_string(random() % 5000) + (random() % 7 ? " " : ".\n");
    for (size_t piece : {size_t(1), size_t(977), size_t(16384), text.size()}) {
        SCOPED_TRACE(piece);
        const std::string part = piece == 1 ? text.substr(0, 20000) : text;
        TRawDeflater deflater;
        for (size_t at = 0; at < part.size(); at += piece)
            deflater.Add(part.data() + at, std::min(piece, part.size() - at));
        deflater.Finish();
        EXPECT_EQ(deflater.Size(), part.size());
        EXPECT_EQ(deflater.Crc(), Crc32Update(0, part.data(), part.size()));
        EXPECT_LT(deflater.Output().size(), part.size() / 2);
        EXPECT_EQ(Inflate(deflater.Output(), part.size()), part);
    }
    TRawDeflater empty;
    empty.Finish();
    EXPECT_EQ(Inflate(empty.Output(), 0), "");
    EXPECT_EQ(empty.Crc(), 0u);
}

TEST(RawDeflateTest, PiecesDeflatedOnSeveralThreadsJoinIntoOneStream)
{
    std::mt19937 random(9);
    std::string text;
    while (text.size() < 9500000)
        text += "word" + std::to_string(random() % 3000) + (random() % 7 ? " " : ".\n");
    TWorkPool pool(4);
    for (size_t size : {size_t(0), size_t(1000), size_t(1) << 20, size_t(8) << 20, text.size()}) {
        SCOPED_TRACE(size);
        const std::string part = text.substr(0, size);
        TRawDeflater serial;
        TParallelDeflater parallel(6, &pool);
        TParallelDeflater single(6, nullptr);
        for (size_t at = 0; at < part.size(); at += 300007) {
            const size_t n = std::min<size_t>(300007, part.size() - at);
            serial.Add(part.data() + at, n);
            parallel.Add(part.data() + at, n);
            single.Add(part.data() + at, n);
        }
        serial.Finish();
        parallel.Finish();
        single.Finish();
        EXPECT_EQ(single.Output(), serial.Output()) << "one thread deflates as one stream";
        EXPECT_EQ(parallel.Size(), part.size());
        EXPECT_EQ(parallel.Crc(), serial.Crc());
        EXPECT_EQ(Inflate(parallel.Output(), part.size()), part);
        EXPECT_LE(parallel.Output().size(), serial.Output().size() + serial.Output().size() / 100 + 64);
    }
}

} // namespace
