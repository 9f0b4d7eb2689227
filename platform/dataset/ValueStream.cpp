/*
 * Converts doubles to and from a 10-byte extended float using integer arithmetic only, and
 * implements the buffered writer and the bounded reader of tagged values. The writer builds each
 * value in a small byte array and hands it to Put, which gathers bytes in FBuffer and passes them
 * to the sink once they would not fit; Flush hands over whatever is left. The reader keeps a
 * window FData[0, FEnd) at stream offset FBase. PeekByte, Take and Skip call Fill when the window
 * runs short, and Fill checks the request against Remaining before it reads from the source. A
 * pointer or view returned by Take stays valid only until the next Fill replaces or moves the
 * window.
 */
#include "ValueStream.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

namespace
{

constexpr int ExtendedBias = 16383;
constexpr int ExtendedMaxExponent = 0x7FFF;
constexpr uint64_t IntegerBit = uint64_t(1) << 63;

// Returns the index of the highest set bit by scanning down from bit 63, so TopBit(0x10) is 4; v
// must be nonzero.
int TopBit(uint64_t v) // v != 0
{
    int bit = 63;
    while ((v & (uint64_t(1) << bit)) == 0)
        --bit;
    return bit;
}

// Copies the double's IEEE 754 bits through memcpy: sign in bit 63, 11-bit biased exponent in bits
// 52 to 62, 52-bit fraction below.
uint64_t DoubleBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

void EncodeExtended(double value, uint8_t out[ExtendedSize])
{
    if (!std::isfinite(value))
        throw EWriteError(SInvalidFloatOperation);
    const uint64_t bits = DoubleBits(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);

    uint64_t significand = 0;
    int exponent = 0; // biased extended exponent
    if (biased == 0 && fraction == 0) {
        // signed zero: all zero but the sign
    } else if (biased == 0) {
        // subnormal double: value = fraction * 2^-1074, normalised for the extended form
        const int top = TopBit(fraction);
        // Moves the leading 1 to bit 63 as the explicit integer bit; for the smallest subnormal
        // (fraction 1, top 0) the significand is 2^63 and the exponent is -1074 + 16383, which is
        // 2^-1074.
        significand = fraction << (63 - top);
        exponent = -1074 + top + ExtendedBias;
    } else {
        // Makes the hidden 1 of a normal double explicit in bit 63 and places the 52 fraction bits
        // just below it; rebasing 1.0 turns biased exponent 1023 into 16383.
        significand = IntegerBit | (fraction << 11);
        exponent = biased - 1023 + ExtendedBias;
    }
    // Writes the significand little-endian into bytes 0 to 7, then the exponent with the sign in
    // bit 15 into bytes 8 and 9.
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(significand >> (8 * i));
    const unsigned top = unsigned(exponent) | (negative ? 0x8000u : 0u);
    out[8] = uint8_t(top);
    out[9] = uint8_t(top >> 8);
}

bool DecodeExtended(const uint8_t in[ExtendedSize], double& value)
{
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i)
        significand |= uint64_t(in[i]) << (8 * i);
    const unsigned top = unsigned(in[8]) | (unsigned(in[9]) << 8);
    const bool negative = (top & 0x8000u) != 0;
    const int biased = int(top & 0x7FFFu);

    if (biased == ExtendedMaxExponent)
        return false; // infinity, NaN and their pseudo forms
    if (biased != 0 && (significand & IntegerBit) == 0)
        return false; // unnormal: refused by the processor that defined the format
    if (significand == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // value = significand * 2^scale; a denormal (biased 0) has the exponent of biased 1
    const int scale = (biased == 0 ? 1 : biased) - ExtendedBias - 63;
    const int top_bit = TopBit(significand);
    // The sum scale + top_bit is the binary exponent of the leading bit; above 1023 the value is
    // out of double range before any rounding.
    if (scale + top_bit > 1023)
        return false;
    // Bits to drop: beyond 53 significant bits, and below the smallest subnormal 2^-1074.
    int shift = top_bit + 1 - 53;
    // Raises shift so that the lowest kept bit is worth at least 2^-1074; for a normal result with
    // top_bit 63, shift stays 11.
    if (-1074 - scale > shift)
        shift = -1074 - scale;

    uint64_t kept = significand;
    int kept_scale = scale;
    if (shift > 0) {
        uint64_t rest;
        uint64_t half;
        // A uint64_t shifted by 64 is undefined, so this case is spelled out: every bit goes to
        // rest and the halfway mark is 2^63.
        if (shift == 64) {
            kept = 0;
            rest = significand;
            half = IntegerBit;
        } else if (shift > 64) {
            // With rest 0 and half 1, the rounding test below fails and kept stays 0, so the
            // result is a signed zero.
            kept = 0; // the whole value lies below half the smallest subnormal
            rest = 0;
            half = 1;
        } else {
            kept = significand >> shift;
            rest = significand & ((uint64_t(1) << shift) - 1);
            half = uint64_t(1) << (shift - 1);
        }
        // Rounds to nearest with ties to even; with shift 11, a rest of exactly 0x400 rounds up
        // only when kept is odd.
        if (rest > half || (rest == half && (kept & 1) != 0))
            ++kept;
        kept_scale = scale + shift;
    }
    // kept has at most 54 bits (2^53 after a carry): exact as a double, and ldexp is exact
    // because the result lies on the double grid.
    double result = std::ldexp(double(kept), kept_scale);
    // Rounding up at the top can still overflow; an all-ones significand whose leading bit is
    // worth 2^1023 rounds to 2^1024, which ldexp returns as infinity.
    if (!std::isfinite(result))
        return false;
    value = negative ? -result : result;
    return true;
}

// --- TValueWriter -------------------------------------------------------------

TValueWriter::TValueWriter(TSink sink, size_t bufferSize) : FSink(std::move(sink)), FBufferSize(bufferSize)
{
    // Raises a zero size to 1 so the buffer can hold at least a single byte.
    if (FBufferSize == 0)
        FBufferSize = 1;
    FBuffer.reserve(FBufferSize);
}

void TValueWriter::Put(const char* data, size_t size)
{
    // Flushes first so the sink gets bytes in order; a piece at least as large as the buffer then
    // goes straight to the sink, so with a 4-byte buffer holding 3 bytes, a 2-byte piece flushes
    // the 3 and is then buffered.
    if (FBuffer.size() + size > FBufferSize) {
        Flush();
        if (size >= FBufferSize) {
            FSink(data, size);
            return;
        }
    }
    FBuffer.append(data, size);
}

void TValueWriter::Flush()
{
    if (FBuffer.empty())
        return;
    FSink(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
}

void TValueWriter::WriteSignature(std::string_view signature)
{
    Put(signature.data(), signature.size());
}

void TValueWriter::WriteListBegin()
{
    PutByte(uint8_t(TValueType::vaList));
}

void TValueWriter::WriteListEnd()
{
    PutByte(uint8_t(TValueType::vaNull));
}

void TValueWriter::WriteInteger(int32_t value)
{
    uint8_t bytes[5];
    size_t size;
    const uint32_t u = uint32_t(value);
    // Picks the smallest tag that holds the value, so 200 takes the int16 tag and is written as 03
    // C8 00.
    if (value >= -128 && value <= 127) {
        bytes[0] = uint8_t(TValueType::vaInt8);
        size = 1;
    } else if (value >= -32768 && value <= 32767) {
        bytes[0] = uint8_t(TValueType::vaInt16);
        size = 2;
    } else {
        bytes[0] = uint8_t(TValueType::vaInt32);
        size = 4;
    }
    for (size_t i = 0; i < size; ++i)
        bytes[1 + i] = uint8_t(u >> (8 * i));
    Put(reinterpret_cast<const char*>(bytes), 1 + size);
}

void TValueWriter::WriteFloat(double value)
{
    uint8_t bytes[1 + ExtendedSize];
    EncodeExtended(value, bytes + 1); // raises before anything is written
    bytes[0] = uint8_t(TValueType::vaExtended);
    Put(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void TValueWriter::WriteString(std::string_view value)
{
    // Strings of up to 255 bytes get the one-byte length form; longer ones get tag 0x0C with a
    // 4-byte little-endian length.
    if (value.size() <= 255) {
        const uint8_t head[2] = {uint8_t(TValueType::vaString), uint8_t(value.size())};
        Put(reinterpret_cast<const char*>(head), 2);
    } else {
        // Raises before anything is put, so no header is written for a string whose length does
        // not fit in 32 bits.
        if (value.size() > std::numeric_limits<uint32_t>::max())
            throw EWriteError(SWriteError);
        const uint32_t n = uint32_t(value.size());
        const uint8_t head[5] = {uint8_t(TValueType::vaLString), uint8_t(n), uint8_t(n >> 8),
                                 uint8_t(n >> 16), uint8_t(n >> 24)};
        Put(reinterpret_cast<const char*>(head), 5);
    }
    Put(value.data(), value.size());
}

void TValueWriter::WriteBoolean(bool value)
{
    PutByte(uint8_t(value ? TValueType::vaTrue : TValueType::vaFalse));
}

// --- TValueReader -------------------------------------------------------------

TValueReader::TValueReader(const char* data, size_t size)
    : FData(data ? data : ""), FEnd(data ? size : 0), FTotal(data ? size : 0)
{
}

// Starts with an empty window, so the first read calls Fill; a zero buffer size is raised to 1.
TValueReader::TValueReader(TSource source, uint64_t size, size_t bufferSize)
    : FData(""), FEnd(0), FTotal(size), FSource(std::move(source)), FBufferSize(bufferSize ? bufferSize : 1)
{
}

void TValueReader::Fill(size_t count)
{
    // A reader over a fixed range has no source, so any read beyond its window raises here.
    if (count > Remaining() || !FSource)
        throw EReadError(SReadError);
    // Keep the unread part, then read at least count bytes (a buffer's worth when possible). The
    // buffer is reused: it grows only for a value longer than it.
    const size_t kept = FEnd - FPos;
    // Reads a buffer's worth when the stream still has that much; with a 4096-byte buffer, count
    // 10 and 100 bytes remaining, 100 bytes are wanted.
    const uint64_t wanted = std::min<uint64_t>(std::max(count, FBufferSize), Remaining());
    if (FBuffer.size() < wanted) {
        // The unread bytes are copied out of the old window before the swap, because FData may
        // point into FBuffer itself.
        std::string next(size_t(wanted), '\0');
        std::memcpy(next.data(), FData + FPos, kept);
        FBuffer.swap(next);
    } else if (kept > 0) {
        // Uses memmove because the unread tail and the start of the same buffer can overlap.
        std::memmove(FBuffer.data(), FData + FPos, kept);
    }
    size_t have = kept;
    while (have < wanted) {
        const size_t got = FSource(FBuffer.data() + have, size_t(wanted) - have);
        if (got == 0)
            break;
        have += got;
    }
    // Advances the window's stream offset by the bytes consumed from the old window, so Position
    // stays continuous.
    FBase += FPos;
    FData = FBuffer.data();
    FPos = 0;
    FEnd = have;
    if (have < count)
        throw EReadError(SReadError); // the source ended before its declared size
    // The source ended early but still covered this request; shrinking FTotal makes Remaining
    // report the true end, so later reads raise at once.
    if (have < wanted)
        FTotal = FBase + have;
}

uint8_t TValueReader::PeekByte()
{
    if (FPos >= FEnd)
        Fill(1);
    return uint8_t(FData[FPos]);
}

uint8_t TValueReader::TakeByte()
{
    const uint8_t b = PeekByte();
    ++FPos;
    return b;
}

const char* TValueReader::Take(size_t count)
{
    if (count > FEnd - FPos)
        Fill(count);
    const char* p = FData + FPos;
    FPos += count;
    return p;
}

void TValueReader::Skip(uint64_t count)
{
    // Checks the whole count first, so an impossible skip raises before anything is read.
    if (count > Remaining())
        throw EReadError(SReadError);
    while (count > 0) {
        if (FPos == FEnd)
            Fill(1);
        // Steps at most one window at a time, so skipping a long string never needs a buffer as
        // large as the string.
        const size_t step = size_t(std::min<uint64_t>(count, FEnd - FPos));
        FPos += step;
        count -= step;
    }
}

uint32_t TValueReader::TakeLength32()
{
    const auto* p = reinterpret_cast<const uint8_t*>(Take(4));
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string TValueReader::ReadSignature(size_t length)
{
    const char* p = Take(length);
    return std::string(p, length);
}

TValueType TValueReader::NextValue()
{
    return TValueType(PeekByte());
}

TValueType TValueReader::ReadValueType()
{
    return TValueType(TakeByte());
}

void TValueReader::ReadListBegin()
{
    if (ReadValueType() != TValueType::vaList)
        throw EReadError(SInvalidPropertyValue);
}

void TValueReader::ReadListEnd()
{
    if (ReadValueType() != TValueType::vaNull)
        throw EReadError(SInvalidPropertyValue);
}

bool TValueReader::EndOfList()
{
    return NextValue() == TValueType::vaNull;
}

int32_t TValueReader::ReadIntegerPayload(TValueType type)
{
    switch (type) {
    case TValueType::vaInt8:
        // The int8_t cast sign-extends, so payload FE reads as -2.
        return int8_t(TakeByte());
    case TValueType::vaInt16: {
        const auto* p = reinterpret_cast<const uint8_t*>(Take(2));
        // Reassembles the two little-endian bytes and sign-extends through int16_t, so 00 80 reads
        // as -32768.
        return int16_t(uint16_t(p[0] | (p[1] << 8)));
    }
    case TValueType::vaInt32: {
        const auto* p = reinterpret_cast<const uint8_t*>(Take(4));
        return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                       (uint32_t(p[3]) << 24));
    }
    default:
        throw EReadError(SInvalidPropertyValue);
    }
}

int32_t TValueReader::ReadInteger()
{
    return ReadIntegerPayload(ReadValueType());
}

double TValueReader::ReadFloat()
{
    const TValueType type = ReadValueType();
    if (type != TValueType::vaExtended)
        return double(ReadIntegerPayload(type));
    const auto* p = reinterpret_cast<const uint8_t*>(Take(ExtendedSize));
    double value;
    if (!DecodeExtended(p, value))
        throw EReadError(SInvalidPropertyValue);
    return value;
}

std::string TValueReader::ReadString()
{
    return std::string(ReadStringView());
}

std::string_view TValueReader::ReadStringView()
{
    size_t length;
    switch (ReadValueType()) {
    case TValueType::vaString:
        // The short form holds at most 255 bytes, so a one-byte length is enough.
        length = TakeByte();
        break;
    case TValueType::vaLString:
        length = TakeLength32();
        break;
    default:
        throw EReadError(SInvalidPropertyValue);
    }
    const char* p = Take(length); // checked against the rest before anything is allocated
    return std::string_view(p, length);
}

bool TValueReader::ReadBoolean()
{
    return ReadValueType() == TValueType::vaTrue;
}

void TValueReader::SkipValue()
{
    // Iterative, so that deeply nested hostile lists cannot exhaust the stack.
    size_t depth = 0;
    // Tracks list depth instead of recursing; for tags 01 02 07 00 the depth goes 1, the int8
    // payload is read, then 0 ends the loop.
    do {
        const TValueType type = ReadValueType();
        switch (type) {
        case TValueType::vaNull:
            // An end-of-list tag with no list open is not a value, so it raises.
            if (depth == 0)
                throw EReadError(SInvalidPropertyValue);
            --depth;
            break;
        case TValueType::vaList:
            ++depth;
            break;
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
            // Reads the payload only to move past it; the value itself is dropped.
            ReadIntegerPayload(type);
            break;
        case TValueType::vaExtended:
            Skip(ExtendedSize);
            break;
        case TValueType::vaString:
            Skip(TakeByte());
            break;
        case TValueType::vaLString:
            Skip(TakeLength32());
            break;
        case TValueType::vaFalse:
        case TValueType::vaTrue:
            break;
        default:
            throw EReadError(SInvalidPropertyValue);
        }
    } while (depth > 0);
}
