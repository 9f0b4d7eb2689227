/*
 * Feeds a TRawDeflater a text in pieces of several sizes. It checks the byte count, the CRC-32
 * against Crc32Update, the compression ratio, and that zlib inflates the raw output back to the
 * input. An empty deflater must still finish to a stream that inflates to nothing.
 */
#include "RawDeflate.h"

#include "Crc32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace
{

std::string Inflate(const std::string& packed, size_t size)
{
    // The spare byte means longer output is not cut to size: the stream either fails to end or
    // comes back one byte too long.
    std::string out(size + 1, '\0');
    z_stream zs{};
    // Window bits of -15 select raw deflate, with no zlib header or trailer.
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
    // A fixed seed keeps the 3 MB text the same on every run.
    std::mt19937 random(5);
    std::string text;
    while (text.size() < 3000000)
        text += "word" + std::to_string(random() % 5000) + (random() % 7 ? " " : ".\n");
    for (size_t piece : {size_t(1), size_t(977), size_t(16384), text.size()}) {
        SCOPED_TRACE(piece);
        // One-byte pieces use only the first 20000 bytes to keep the number of calls small.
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

} // namespace
