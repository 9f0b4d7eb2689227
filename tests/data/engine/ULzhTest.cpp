#include "ULzh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

std::string Compress(const std::string& source)
{
    std::string block;
    CompressLHC(source, block);
    return block;
}

std::string Expand(const std::string& block)
{
    std::string out;
    DecompressLHC(block, out);
    return out;
}

// The message of the ElzhException that `action` raises ("" when none).
template <typename Action> std::string FailureOf(Action action)
{
    try {
        action();
    } catch (const ElzhException& e) {
        return e.Message();
    }
    return "";
}

std::string RandomBytes(std::size_t size, uint32_t seed, int alphabet)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(pick(rng));
    return out;
}

// Text with many repeats at varied distances, the way table streams look.
std::string RepetitiveText(std::size_t size, uint32_t seed)
{
    const std::vector<std::string> words = {"NoteHdrSK1", "ViewHdrSK3", "\\par ",   "{\\rtf1 ", "Descriptor",
                                            "00000",      "36526250",   "TreeText", " ",        "\r\n"};
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) {
        out += words[rng() % words.size()];
        if (rng() % 7 == 0)
            out.push_back(static_cast<char>(rng() & 0xFF));
    }
    out.resize(size);
    return out;
}

// Fixed vectors: the header and the coded bits of a few small inputs.
TEST(ULzhTest, KnownBlocksAreByteExact)
{
    const std::string header = "@LHC";
    struct Case {
        const char* name;
        std::string source;
        std::string block;
    };
    const std::vector<Case> cases = {
        {"abc", "abc",
         Bytes({0x40, 0x4C, 0x48, 0x43, 0x03, 0, 0, 0, 0xC2, 0x41, 0x24, 0x35, 0xF6, 0xFB, 0xBD, 0xE0})},
        {"empty", "", Bytes({0x40, 0x4C, 0x48, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0xC6, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compress(c.source), c.block);
        EXPECT_EQ(Expand(c.block), c.source);
    }
}

TEST(ULzhTest, RunOfTenBytesIsLiteralThenMatchAtDistanceOne)
{
    const std::string source(10, 'a');
    const std::string block = Compress(source);
    ASSERT_EQ(block.size(), kLhcHeaderSize + 4);
    EXPECT_EQ(block.substr(kLhcHeaderSize), Bytes({0xF6, 0xC9, 0x00, 0x00}));
    EXPECT_EQ(block.substr(4, 4), Bytes({10, 0, 0, 0}));
    EXPECT_EQ(Expand(block), source);
}

TEST(ULzhTest, CrcIsTheStandardCrc32)
{
    EXPECT_EQ(TCRC32().StreamCRC("123456789"), 0xCBF43926u);
    EXPECT_EQ(TCRC32().StreamCRC(""), 0u);
    // Across the 10240-byte block boundary the result is that of one pass.
    const std::string big = RandomBytes(30000, 7, 256);
    uint32_t crc = 0xFFFFFFFFu; // bitwise reference
    for (unsigned char c : big) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    EXPECT_EQ(TCRC32().StreamCRC(big), ~crc);
}

// Streams come back byte for byte, including long ones where the Huffman tree is
// rebuilt many times and matches reach across the ring's wrap.
TEST(ULzhTest, RoundTripsKeepEveryByte)
{
    struct Case {
        const char* name;
        std::string source;
    };
    std::vector<Case> cases = {
        {"one byte", "x"},
        {"zero bytes", std::string(100, '\0')},
        {"spaces like the initial ring", std::string(5000, ' ')},
        {"random binary", RandomBytes(70000, 1, 256)},
        {"small alphabet", RandomBytes(200000, 2, 3)},
        {"repetitive text", RepetitiveText(300000, 3)},
        {"long run", std::string(300000, 'Q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string block = Compress(c.source);
        EXPECT_EQ(Expand(block), c.source);
        // Coding is deterministic: the same input gives the same block.
        EXPECT_EQ(Compress(c.source), block);
    }
}

TEST(ULzhTest, CoderCountsInputAndDecoderStopsAtTheSize)
{
    const std::string source = RepetitiveText(5000, 4);
    std::string coded;
    EXPECT_EQ(TLZH().Encode(source, coded), source.size());
    std::string out;
    TLZH().Decode(static_cast<uint32_t>(source.size()), coded, out);
    EXPECT_EQ(out, source);
}

TEST(ULzhTest, CompressOverwritesTargetFromItsStart)
{
    std::string target(100, 'z');
    CompressLHC("abc", target);
    const std::string block = Compress("abc");
    EXPECT_EQ(target.substr(0, block.size()), block);
    EXPECT_EQ(target.substr(block.size()), std::string(100 - block.size(), 'z'));
    // Trailing bytes after the coded stream do not disturb expansion.
    EXPECT_EQ(Expand(target), "abc");
}

class ULzhBadBlockTest : public ::testing::Test
{
protected:
    void SetUp() override { FBlock = Compress(FSource); }

    void SetStoredSize(uint32_t size)
    {
        for (int i = 0; i < 4; ++i)
            FBlock[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    void FlipByte(std::size_t pos) { FBlock[pos] = static_cast<char>(FBlock[pos] ^ 0x5A); }

    std::string ExpandFailure(std::string* target = nullptr)
    {
        std::string local;
        return FailureOf([&] { DecompressLHC(FBlock, target ? *target : local); });
    }

    const std::string FSource = RepetitiveText(3000, 9);
    std::string FBlock;
};

TEST_F(ULzhBadBlockTest, ShortOrForeignHeaderIsRefused)
{
    for (std::size_t length : {0, 1, 3, 4, 11}) {
        SCOPED_TRACE(length);
        FBlock.resize(length);
        EXPECT_EQ(ExpandFailure(), kLhcStreamReadError);
    }
    FBlock = Compress(FSource);
    FBlock[1] = 'X';
    EXPECT_EQ(ExpandFailure(), kLhcNotCompressed);
}

TEST_F(ULzhBadBlockTest, WrongCrcIsAnError)
{
    FlipByte(9);
    std::string target;
    EXPECT_EQ(ExpandFailure(&target), kLhcCrcError);
    EXPECT_EQ(target, FSource); // the target keeps what was written
}

TEST_F(ULzhBadBlockTest, CorruptCodedBytesAreDetected)
{
    for (std::size_t pos : {kLhcHeaderSize, kLhcHeaderSize + 100, FBlock.size() / 2}) {
        SCOPED_TRACE(pos);
        SetUp();
        FlipByte(pos);
        const std::string failure = ExpandFailure();
        EXPECT_TRUE(failure == kLhcCrcError || failure == kLhcSizeMismatch) << failure;
    }
}

TEST_F(ULzhBadBlockTest, StoredSizeOutOfReachIsRefusedBeforeOutput)
{
    const uint64_t coded = FBlock.size() - kLhcHeaderSize;
    SetStoredSize(static_cast<uint32_t>(kLhcMaxRatio * coded + kLhcSizeSlack + 1));
    std::string target = "untouched";
    EXPECT_EQ(ExpandFailure(&target), kLhcSizeMismatch);
    EXPECT_EQ(target, "untouched");

    SetStoredSize(0xFFFFFFFFu);
    EXPECT_EQ(ExpandFailure(&target), kLhcSizeMismatch);
    EXPECT_EQ(target, "untouched");
}

// A stored size a little larger than the stream holds reads a few zero bits past the
// end and then fails a check; a much larger one stops once the input is far behind.
TEST_F(ULzhBadBlockTest, StreamEndingEarlyFails)
{
    SetStoredSize(static_cast<uint32_t>(FSource.size() + 1));
    std::string target;
    const std::string failure = ExpandFailure(&target);
    EXPECT_TRUE(failure == kLhcCrcError || failure == kLhcSizeMismatch) << failure;
    EXPECT_EQ(target.substr(0, FSource.size()), FSource);

    // Within the ratio limit but far beyond the stream: the decoder gives up.
    FBlock = Compress(RandomBytes(2000, 5, 256));
    SetStoredSize(60000);
    target.clear();
    EXPECT_EQ(ExpandFailure(&target), kLhcSizeMismatch);
    EXPECT_LT(target.size(), 60000u);
}

TEST_F(ULzhBadBlockTest, EveryTruncationIsRejectedCleanly)
{
    const std::string whole = FBlock;
    for (std::size_t length = 0; length < whole.size(); length += 37) {
        SCOPED_TRACE(length);
        FBlock = whole.substr(0, length);
        EXPECT_NE(ExpandFailure(), "");
    }
}

TEST(ULzhTest, LongTargetFailsTheSizeCheck)
{
    std::string target(50, 'z');
    EXPECT_EQ(FailureOf([&] { DecompressLHC(Compress("abc"), target); }), kLhcSizeMismatch);
    EXPECT_EQ(target.substr(0, 3), "abc");
}

} // namespace
