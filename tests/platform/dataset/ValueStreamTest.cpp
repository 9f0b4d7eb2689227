/*
 * Tests the tagged value stream. TValueWriter encodes integers, strings, extended floats,
 * booleans, lists and signatures into tagged bytes and hands them to a sink through a buffer.
 * TValueReader reads them back from a byte range, or from a source through a buffer. Hex cases pin
 * the byte layouts, and the 10-byte extended float is checked for exact encoding,
 * round-to-nearest-even decoding and refusal of what a double cannot hold. Bad input must raise
 * EReadError, with SInvalidPropertyValue for a wrong kind and SReadError for running out of bytes.
 */
#include "ValueStream.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Collects what a writer hands to its sink, chunk by chunk.
struct TCollector {
    std::string Bytes;
    std::vector<size_t> Chunks;
    // The sink captures this, so the collector must outlive any writer built on it. Each call
    // appends its bytes and logs the chunk size.
    TValueWriter::TSink Sink()
    {
        return [this](const char* data, size_t size) {
            Bytes.append(data, size);
            Chunks.push_back(size);
        };
    }
};

template <typename F> std::string Encode(F write, size_t bufferSize = 16384)
{
    TCollector out;
    TValueWriter writer(out.Sink(), bufferSize);
    write(writer);
    // Flush hands the bytes still in the buffer to the sink; without it Bytes could come back
    // short.
    writer.Flush();
    return out.Bytes;
}

std::string ExtendedHex(double value)
{
    // Laid out as 8 significand bytes, least significant first, then 2 bytes holding sign and
    // exponent, as the cases below show.
    uint8_t bytes[ExtendedSize];
    EncodeExtended(value, bytes);
    return ToHex(std::string(reinterpret_cast<const char*>(bytes), ExtendedSize));
}

// Decodes 10 bytes given as hex; returns false when refused.
bool DecodeHex(const std::string& hex, double& value)
{
    const std::string bytes = FromHex(hex);
    // DecodeExtended reads ExtendedSize bytes through a bare pointer, so every hex string given
    // here must spell exactly 10 bytes.
    return DecodeExtended(reinterpret_cast<const uint8_t*>(bytes.data()), value);
}

uint64_t Bits(double d)
{
    uint64_t b;
    // Comparing bit patterns tells -0.0 from 0.0, which == would count as equal.
    std::memcpy(&b, &d, 8);
    return b;
}

// Calls f and returns the message of the EReadError it raises ("" when none).
template <typename F> std::string ReadErrorOf(F f)
{
    try {
        // Exceptions of other types pass through to the test.
        f();
    } catch (const EReadError& e) {
        return e.Message();
    }
    return "";
}

} // namespace

TEST(ValueStream, IntegersTakeTheSmallestTag)
{
    // Values in -128..127 take tag 02 and one byte, values in -32768..32767 take tag 03 and two
    // bytes, and the rest take tag 04 and four bytes, all little-endian two's complement. For
    // example, 128 is 0x0080, which gives 03 80 00.
    const struct {
        int32_t Value;
        const char* Hex;
    } cases[] = {
        {0, "02 00"},
        {127, "02 7F"},
        {-128, "02 80"},
        {128, "03 80 00"},
        {-129, "03 7F FF"},
        {32767, "03 FF 7F"},
        {-32768, "03 00 80"},
        {32768, "04 00 80 00 00"},
        {-32769, "04 FF 7F FF FF"},
        {std::numeric_limits<int32_t>::max(), "04 FF FF FF 7F"},
        {std::numeric_limits<int32_t>::min(), "04 00 00 00 80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        const std::string bytes = Encode([&](TValueWriter& w) { w.WriteInteger(c.Value); });
        EXPECT_EQ(ToHex(bytes), c.Hex);
        TValueReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(reader.ReadInteger(), c.Value);
        // Remaining is 0, so the reader took exactly the bytes the writer wrote.
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(ValueStream, StringsUpTo255BytesHaveAOneByteLength)
{
    EXPECT_EQ(ToHex(Encode([](TValueWriter& w) { w.WriteString(""); })), "06 00");
    EXPECT_EQ(ToHex(Encode([](TValueWriter& w) { w.WriteString("abc"); })), "06 03 61 62 63");
    // 255 is the last length that fits the one-byte form. 256 switches to tag 0C with a four-byte
    // little-endian length, five header bytes in all.
    for (size_t length : {size_t(255), size_t(256), size_t(70000)}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        const std::string bytes = Encode([&](TValueWriter& w) { w.WriteString(text); });
        if (length <= 255) {
            EXPECT_EQ(ToHex(bytes.substr(0, 2)), "06 FF");
            EXPECT_EQ(bytes.size(), length + 2);
        } else {
            EXPECT_EQ(uint8_t(bytes[0]), 0x0C);
            uint32_t n = 0;
            for (int i = 0; i < 4; ++i)
                n |= uint32_t(uint8_t(bytes[1 + i])) << (8 * i);
            EXPECT_EQ(n, length);
            EXPECT_EQ(bytes.size(), length + 5);
        }
        TValueReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(reader.ReadString(), text);
    }
}

TEST(ValueStream, ListsBooleansAndSignatureBytes)
{
    const std::string bytes = Encode([](TValueWriter& w) {
        w.WriteSignature("TPF0");
        w.WriteListBegin();
        w.WriteBoolean(false);
        w.WriteBoolean(true);
        w.WriteListEnd();
    });
    // The signature goes out as raw bytes with no tag, followed by list begin 01, false 08, true
    // 09 and list end 00.
    EXPECT_EQ(ToHex(bytes), "54 50 46 30 01 08 09 00");
}

TEST(ValueStream, ExtendedEncodingOfKnownDoubles)
{
    // The double's 52 fraction bits sit under an explicit integer bit (0x80 in the top significand
    // byte), leaving the low 11 bits zero. The exponent is rebiased to 16383, so 1.0 has exponent
    // 3FFF and -2.0 has C000 with the sign bit set.
    const struct {
        double Value;
        const char* Hex;
    } cases[] = {
        {0.0, "00 00 00 00 00 00 00 00 00 00"},
        {-0.0, "00 00 00 00 00 00 00 00 00 80"},
        {1.0, "00 00 00 00 00 00 00 80 FF 3F"},
        {-2.0, "00 00 00 00 00 00 00 80 00 C0"},
        {0.5, "00 00 00 00 00 00 00 80 FE 3F"},
        {0.1, "00 D0 CC CC CC CC CC CC FB 3F"},
        {45000.25, "00 00 00 00 00 40 C8 AF 0E 40"},
        {std::numeric_limits<double>::max(), "00 F8 FF FF FF FF FF FF FE 43"},
        {std::numeric_limits<double>::min(), "00 00 00 00 00 00 00 80 01 3C"},
        {std::numeric_limits<double>::denorm_min(), "00 00 00 00 00 00 00 80 CD 3B"},
    };
    // denorm_min, which is 2^-1074, becomes a normal extended value with exponent 16383 - 1074 =
    // 15309 = 0x3BCD.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hex);
        EXPECT_EQ(ExtendedHex(c.Value), c.Hex);
        double back = 1234;
        ASSERT_TRUE(DecodeHex(c.Hex, back));
        // Decoding must give back the very same bits, the sign of zero included.
        EXPECT_EQ(Bits(back), Bits(c.Value));
    }
}

TEST(ValueStream, ExtendedDecodingRoundsToNearestEven)
{
    const double oneUp = std::nextafter(1.0, 2.0);
    const double twoUp = std::nextafter(oneUp, 2.0);
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Dropping 11 of the 64 significand bits makes bit 10 (0x400 in the lowest two bytes) half an
    // ulp of the double. So 00 04 is an exact tie, and 00 0C adds bit 11, an odd last kept bit,
    // which sends the tie up. Exponent 3BCC is 16383 - 1075, half of denorm_min.
    const struct {
        const char* Hex;
        double Expected;
    } cases[] = {
        {"00 04 00 00 00 00 00 80 FF 3F", 1.0},   // exactly half an ulp above 1: even is 1
        {"01 04 00 00 00 00 00 80 FF 3F", oneUp}, // just above half
        {"FF 03 00 00 00 00 00 80 FF 3F", 1.0},   // just below half
        {"00 0C 00 00 00 00 00 80 FF 3F", twoUp}, // half above an odd last bit: up to even
        {"FF FB FF FF FF FF FF FF FE 43", max},   // just below the overflow threshold
        {"00 00 00 00 00 00 00 80 CC 3B", 0.0},   // 2^-1075: a tie, rounds to even zero
        {"01 00 00 00 00 00 00 80 CC 3B", tiny},  // above 2^-1075
        {"00 00 00 00 00 00 00 C0 CC 3B", tiny},  // 1.5 x 2^-1075
        {"00 00 00 00 00 00 00 80 CB 3B", 0.0},   // 2^-1076
        {"00 00 00 00 00 00 00 80 01 00", 0.0},   // smallest normal extended
        {"00 00 00 00 00 00 00 80 00 00", 0.0},   // pseudo-denormal
        {"01 00 00 00 00 00 00 00 00 80", -0.0},  // denormal extended, negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hex);
        double value = 1234;
        ASSERT_TRUE(DecodeHex(c.Hex, value));
        EXPECT_EQ(Bits(value), Bits(c.Expected));
    }
}

TEST(ValueStream, ExtendedValuesADoubleCannotHoldAreRefused)
{
    // Exponent 43FF is 16383 + 1024, past the double range. 7FFF is refused whatever the
    // significand holds.
    const char* cases[] = {
        "00 00 00 00 00 00 00 80 FF 7F", // infinity
        "00 00 00 00 00 00 00 80 FF FF", // minus infinity
        "00 00 00 00 00 00 00 C0 FF 7F", // quiet NaN
        "00 00 00 00 00 00 00 00 FF 7F", // pseudo-infinity
        "00 00 00 00 00 00 00 00 FF 3F", // unnormal (integer bit clear)
        "00 00 00 00 00 00 00 80 FF 43", // 2^1024
        "00 FC FF FF FF FF FF FF FE 43", // rounds up to 2^1024
        "00 00 00 00 00 00 00 80 FE 7F", // largest exponent
    };
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        double value = 1234;
        EXPECT_FALSE(DecodeHex(hex, value));
        // A refused decode leaves its output untouched.
        EXPECT_EQ(value, 1234);
        // Putting tag 05 in front turns the same bytes into a float value in the stream, which
        // ReadFloat must refuse as invalid.
        const std::string bytes = FromHex(std::string("05 ") + hex);
        TValueReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(ReadErrorOf([&] { reader.ReadFloat(); }), SInvalidPropertyValue);
    }
}

TEST(ValueStream, NonFiniteDoublesAreNotWritten)
{
    for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        std::string bytes;
        try {
            bytes = Encode([&](TValueWriter& w) {
                // The integer comes first, so the failure comes with bytes already in the writer's
                // buffer.
                w.WriteInteger(1);
                w.WriteFloat(value);
            });
            ADD_FAILURE() << "no error";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), SInvalidFloatOperation);
        }
    }
}

TEST(ValueStream, RandomDoublesSurviveTheExtendedForm)
{
    // A fixed seed gives the same 200000 bit patterns on every run. Infinities and NaNs are
    // skipped because they cannot be written.
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, 8);
        if (!std::isfinite(value))
            continue;
        uint8_t bytes[ExtendedSize];
        EncodeExtended(value, bytes);
        double back;
        ASSERT_TRUE(DecodeExtended(bytes, back));
        // Each finite pattern, subnormals included, must come back bit for bit.
        ASSERT_EQ(Bits(back), bits);
    }
}

// Where the compiler's long double is the 80-bit form, its conversion is an independent
// reference for rounding random extended values; elsewhere the table cases above stand alone.
TEST(ValueStream, RandomExtendedValuesRoundLikeTheHardwareWhereAvailable)
{
    // This needs a 64-bit significand and at least ExtendedSize bytes, so that the memcpy below
    // fills a long double of the same form.
    if constexpr (std::numeric_limits<long double>::digits != 64 || sizeof(long double) < ExtendedSize) {
        GTEST_SKIP() << "long double is not the 80-bit form here";
    } else {
        std::mt19937_64 random(7);
        int checked = 0;
        for (int i = 0; i < 200000; ++i) {
            uint8_t bytes[ExtendedSize];
            // Setting bit 63 keeps every sample a normal extended value.
            uint64_t significand = random() | (uint64_t(1) << 63);
            if (i % 3 == 0)
                significand &= ~uint64_t(0x3FF); // near ties
            // Exponents from 16383 - 1100 to 16383 + 1099 span underflow to zero, subnormals and
            // overflow of a double.
            const int exponent = 16383 - 1100 + int(random() % 2200);
            for (int b = 0; b < 8; ++b)
                bytes[b] = uint8_t(significand >> (8 * b));
            const unsigned top = unsigned(exponent) | (random() & 1 ? 0x8000u : 0u);
            bytes[8] = uint8_t(top);
            bytes[9] = uint8_t(top >> 8);
            long double reference = 0;
            std::memcpy(&reference, bytes, ExtendedSize);
            const double expected = double(reference);
            double value = 0;
            const bool ok = DecodeExtended(bytes, value);
            // Where the reference conversion overflows, the decoder must refuse.
            if (!std::isfinite(expected)) {
                ASSERT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok);
            ASSERT_EQ(Bits(value), Bits(expected)) << ToHex(std::string(reinterpret_cast<char*>(bytes), 10));
            ++checked;
        }
        // Only overflowing samples are skipped, so most of the 200000 must have been compared.
        EXPECT_GT(checked, 100000);
    }
}

TEST(ValueStream, FloatsAcceptIntegerTags)
{
    // Integer tags read as floats: 02 FF is -1, 03 00 01 is 0x0100 = 256, and 04 00 00 01 00 is
    // 0x10000 = 65536.
    const std::string bytes = FromHex("02 FF 03 00 01 04 00 00 01 00");
    TValueReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadFloat(), -1.0);
    EXPECT_EQ(reader.ReadFloat(), 256.0);
    EXPECT_EQ(reader.ReadFloat(), 65536.0);
}

TEST(ValueStream, ValuesOfTheWrongKindAreRefused)
{
    // Each tag is of a kind the read does not take. 00 is a list end and no value to skip, and 0A
    // is refused by SkipValue as well.
    const struct {
        const char* Hex;
        std::function<void(TValueReader&)> Read;
    } cases[] = {
        {"06 00", [](TValueReader& r) { r.ReadInteger(); }},
        {"05 00 00 00 00 00 00 00 80 FF 3F", [](TValueReader& r) { r.ReadInteger(); }},
        {"09", [](TValueReader& r) { r.ReadFloat(); }},
        {"02 01", [](TValueReader& r) { r.ReadString(); }},
        {"07 00", [](TValueReader& r) { r.ReadString(); }},
        {"00", [](TValueReader& r) { r.ReadListBegin(); }},
        {"01", [](TValueReader& r) { r.ReadListEnd(); }},
        {"00", [](TValueReader& r) { r.SkipValue(); }},
        {"0A", [](TValueReader& r) { r.SkipValue(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hex);
        const std::string bytes = FromHex(c.Hex);
        TValueReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(ReadErrorOf([&] { c.Read(reader); }), SInvalidPropertyValue);
    }
}

TEST(ValueStream, BooleanIsTrueOnlyForItsTrueTag)
{
    const std::string bytes = FromHex("09 08 02 06 00");
    TValueReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean()); // the integer tag is consumed, its payload is not
    // Position counts bytes from the start: 09, 08 and the 02 tag, leaving 06 00 unread.
    EXPECT_EQ(reader.Position(), 3u);
}

TEST(ValueStream, EndOfListLooksWithoutConsuming)
{
    const std::string bytes = FromHex("01 02 05 00");
    TValueReader reader(bytes.data(), bytes.size());
    reader.ReadListBegin();
    EXPECT_FALSE(reader.EndOfList());
    EXPECT_EQ(reader.ReadInteger(), 5);
    EXPECT_TRUE(reader.EndOfList());
    // EndOfList only peeks for 00, so asking twice changes nothing.
    EXPECT_TRUE(reader.EndOfList());
    reader.ReadListEnd();
    // With no bytes left, even a peek is a read error.
    EXPECT_EQ(ReadErrorOf([&] { reader.EndOfList(); }), SReadError);
}

// A sample of every kind of value, written twice: the decode of the first write, written
// again, must give the same bytes; and every proper prefix must be refused with SReadError.
TEST(ValueStream, EncodeDecodeEncodeIsByteEqualAndPrefixesAreRefused)
{
    const std::string longText(300, 'q');
    const auto writeSample = [&](TValueWriter& w) {
        w.WriteSignature("TPF0");
        w.WriteInteger(251);
        w.WriteListBegin();
        w.WriteString("Name");
        w.WriteInteger(-5);
        w.WriteInteger(100000);
        w.WriteFloat(3.25);
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteString(longText);
        w.WriteListBegin();
        w.WriteString("");
        w.WriteListEnd();
        w.WriteListEnd();
    };
    const std::string bytes = Encode(writeSample);

    const auto readAndRewrite = [](const std::string& in) {
        TValueReader r(in.data(), in.size());
        return Encode([&](TValueWriter& w) {
            // The reads mirror writeSample's writes one for one, so any byte the reader misplaces
            // shows up in the rewrite.
            w.WriteSignature(r.ReadSignature());
            w.WriteInteger(r.ReadInteger());
            r.ReadListBegin();
            w.WriteListBegin();
            w.WriteString(r.ReadString());
            w.WriteInteger(r.ReadInteger());
            w.WriteInteger(r.ReadInteger());
            w.WriteFloat(r.ReadFloat());
            w.WriteBoolean(r.ReadBoolean());
            w.WriteBoolean(r.ReadBoolean());
            w.WriteString(r.ReadString());
            r.ReadListBegin();
            w.WriteListBegin();
            w.WriteString(r.ReadString());
            r.ReadListEnd();
            w.WriteListEnd();
            r.ReadListEnd();
            w.WriteListEnd();
            // Leftover bytes after the outer list make the rewrite fail.
            if (r.Remaining() != 0)
                throw EReadError("trailing bytes");
        });
    };
    EXPECT_EQ(readAndRewrite(bytes), bytes);

    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = bytes.substr(0, length);
        // Every proper prefix runs out somewhere, so the rewrite must fail with SReadError rather
        // than a wrong-kind error.
        EXPECT_EQ(ReadErrorOf([&] { readAndRewrite(prefix); }), SReadError);
        // The signature takes 4 bytes, and 251 exceeds 127 so it takes tag 03 plus two bytes: the
        // outer list starts at byte 7. Shorter prefixes give the skipper no bytes at all.
        const size_t listStart = std::min<size_t>(length, 7); // after the signature and 251
        TValueReader skipper(prefix.data() + listStart, length - listStart);
        EXPECT_EQ(ReadErrorOf([&] { skipper.SkipValue(); }), SReadError);
    }
}

TEST(ValueStream, LengthsBeyondTheBytesAreRefusedBeforeAllocating)
{
    // Lengths of 0xFFFFFFFF, 0x80000000 and 5 against two, zero and two bytes of text, and one
    // case where the length byte itself is missing.
    for (const char* hex : {"0C FF FF FF FF 61 62", "0C 00 00 00 80", "06 05 61 62", "06"}) {
        SCOPED_TRACE(hex);
        const std::string bytes = FromHex(hex);
        TValueReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(ReadErrorOf([&] { reader.ReadString(); }), SReadError);
        TValueReader skipper(bytes.data(), bytes.size());
        EXPECT_EQ(ReadErrorOf([&] { skipper.SkipValue(); }), SReadError);
    }
}

TEST(ValueStream, SkipValueCrossesNestedListsWithoutRecursion)
{
    // One list holding an integer, a nested list of a string and a float, a true, and a long-form
    // string, followed by the integer 7.
    const std::string nested = FromHex(
        "01 02 01 01 06 01 41 05 00 00 00 00 00 00 00 80 FF 3F 00 09 0C 01 00 00 00 5A 00 04 07 00 00 00");
    TValueReader reader(nested.data(), nested.size());
    reader.SkipValue();
    EXPECT_EQ(reader.ReadInteger(), 7);

    // A recursive skip would nest a million calls. The skip must instead run out of bytes and
    // report SReadError.
    const std::string deep(1000000, '\x01'); // unterminated, a million levels deep
    TValueReader deepReader(deep.data(), deep.size());
    EXPECT_EQ(ReadErrorOf([&] { deepReader.SkipValue(); }), SReadError);
}

TEST(ValueStream, WriterHandsOverChunksOfAtMostItsBufferSize)
{
    const auto writeMany = [](TValueWriter& w) {
        for (int i = 0; i < 500; ++i) {
            w.WriteInteger(i * 977);
            w.WriteString(std::string(size_t(i % 40), 'a' + char(i % 26)));
            w.WriteFloat(i / 7.0);
        }
        w.WriteString(std::string(5000, 'z'));
    };
    const std::string reference = Encode(writeMany);
    TCollector out;
    {
        // A 64-byte buffer must produce the same bytes as the default 16384-byte one.
        TValueWriter writer(out.Sink(), 64);
        writeMany(writer);
        writer.Flush();
    }
    EXPECT_EQ(out.Bytes, reference);
    // The shorter strings are at most 39 bytes, so even with their tag and length they fit a
    // 64-byte chunk.
    size_t large = 0;
    for (size_t chunk : out.Chunks) {
        if (chunk > 64)
            ++large;
    }
    EXPECT_EQ(large, 1u); // only the 5000-byte string bypasses the buffer
}

namespace
{

// A source over bytes that hands out at most Step bytes per call.
TValueReader::TSource ChunkedSource(const std::string& bytes, size_t step, size_t* offset)
{
    // bytes and offset are held by reference and by pointer, so both must outlive the reader. Once
    // offset reaches the end, each call returns 0.
    return [&bytes, step, offset](char* buffer, size_t size) {
        const size_t n = std::min({size, step, bytes.size() - *offset});
        std::memcpy(buffer, bytes.data() + *offset, n);
        *offset += n;
        return n;
    };
}

} // namespace

TEST(ValueStream, ASourceReadThroughASmallBufferGivesTheSameValues)
{
    const std::string text(1000, 'm');
    const std::string bytes = Encode([&](TValueWriter& w) {
        w.WriteListBegin();
        for (int i = 0; i < 50; ++i) {
            w.WriteInteger(i * 1000);
            w.WriteString(text.substr(0, size_t(i * 20)));
            w.WriteFloat(i + 0.5);
            w.WriteListBegin();
            w.WriteBoolean(true);
            w.WriteListEnd();
        }
        w.WriteListEnd();
    });
    for (size_t bufferSize : {size_t(1), size_t(7), size_t(64), size_t(16384)}) {
        for (size_t step : {size_t(1), size_t(3), size_t(1000000)}) {
            SCOPED_TRACE(std::to_string(bufferSize) + "/" + std::to_string(step));
            size_t offset = 0;
            // The reader is told the total size up front and reads through bufferSize bytes at a
            // time, from 1 byte up to more than the whole stream.
            TValueReader r(ChunkedSource(bytes, step, &offset), bytes.size(), bufferSize);
            r.ReadListBegin();
            for (int i = 0; i < 50; ++i) {
                ASSERT_EQ(r.ReadInteger(), i * 1000);
                // Strings run up to 980 bytes, longer than every buffer but the largest.
                ASSERT_EQ(r.ReadStringView(), text.substr(0, size_t(i * 20)));
                // Even rounds skip the float instead of reading it.
                if (i % 2)
                    ASSERT_EQ(r.ReadFloat(), i + 0.5);
                else
                    r.SkipValue();
                // Passes over the nested list that holds one boolean.
                r.SkipValue();
            }
            ASSERT_TRUE(r.EndOfList());
            r.ReadListEnd();
            EXPECT_EQ(r.Remaining(), 0u);
            // Position counts all bytes taken from the source, matching the written size.
            EXPECT_EQ(r.Position(), bytes.size());
        }
    }
}

TEST(ValueStream, ASourceEndingBeforeItsDeclaredSizeIsAReadError)
{
    const std::string bytes = FromHex("06 05 61 62 63 64 65");
    const std::string cut = bytes.substr(0, 4);
    size_t offset = 0;
    // Declared as 7 bytes, but the source stops after 4, in the middle of the 5-byte text.
    TValueReader r(ChunkedSource(cut, 100, &offset), bytes.size(), 16);
    EXPECT_EQ(ReadErrorOf([&] { r.ReadString(); }), SReadError);

    size_t offset2 = 0;
    TValueReader huge(ChunkedSource(bytes, 100, &offset2), bytes.size(), 16);
    // Claims 0x7FFFFFFF bytes of text in a stream declared as 5 bytes long.
    const std::string big = FromHex("0C FF FF FF 7F");
    size_t offset3 = 0;
    TValueReader lying(ChunkedSource(big, 100, &offset3), big.size(), 16);
    EXPECT_EQ(ReadErrorOf([&] { lying.ReadString(); }), SReadError); // no 2 GiB allocation first
    // The same string, from a source that delivers all it declares, reads normally.
    EXPECT_EQ(huge.ReadString(), "abcde");
}
