#pragma once
// Tagged value encoding of table streams: a writer that appends tagged values through a
// buffer, and a reader that decodes them from a byte range it never reads past.
//
// Every value is one tag byte followed by its payload; multi-byte numbers are little-endian.
//
//   tag   payload                        written for
//   0x00  -                              end of a list
//   0x01  -                              start of a list
//   0x02  int8                           an integer in -128..127
//   0x03  int16                          an integer in -32768..32767 outside the int8 range
//   0x04  int32                          any other 32-bit integer
//   0x05  10-byte extended float         a float (see below)
//   0x06  uint8 length, bytes            a string of at most 255 bytes ("" is 06 00)
//   0x08  -                              false
//   0x09  -                              true
//   0x0C  uint32 length, bytes           a string longer than 255 bytes
//
// Extended float, 10 bytes:
//   offset  size  meaning
//   0       8     significand, explicit integer bit in bit 63
//   8       2     bits 0-14 biased exponent (bias 16383), bit 15 sign
// Conversion to and from double is done with integer arithmetic only, so the bytes and the
// rounding (to nearest, ties to even) are the same on every processor.

#include "Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Raised for bytes that cannot be decoded: SReadError when the bytes end early,
// SInvalidPropertyValue for a value of the wrong kind or out of range.
class EReadError : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a value cannot be encoded so that it would read back.
class EWriteError : public Exception
{
public:
    using Exception::Exception;
};

inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SInvalidFloatOperation = "Invalid floating point operation";
inline constexpr const char* SWriteError = "Stream write error";

enum class TValueType : uint8_t {
    vaNull = 0x00,
    vaList = 0x01,
    vaInt8 = 0x02,
    vaInt16 = 0x03,
    vaInt32 = 0x04,
    vaExtended = 0x05,
    vaString = 0x06,
    vaFalse = 0x08,
    vaTrue = 0x09,
    vaLString = 0x0C,
};

inline constexpr size_t ExtendedSize = 10;

// Encodes a finite double exactly (every double is an extended value).
// Raises EWriteError(SInvalidFloatOperation) for an infinity or a NaN, which a reader would refuse.
void EncodeExtended(double value, uint8_t out[ExtendedSize]);

// Decodes an extended float to the nearest double (ties to even; values below the smallest
// subnormal round to a signed zero). Returns false for infinities, NaNs, unnormals and values
// whose magnitude rounds beyond the largest double.
bool DecodeExtended(const uint8_t in[ExtendedSize], double& value);

// Appends tagged values to a sink through a buffer of BufferSize bytes.
// The sink receives the bytes in order; Flush hands over whatever is buffered.
class TValueWriter
{
public:
    using TSink = std::function<void(const char* data, size_t size)>;

    TValueWriter(TSink sink, size_t bufferSize);
    ~TValueWriter() = default;
    TValueWriter(const TValueWriter&) = delete;
    TValueWriter& operator=(const TValueWriter&) = delete;

    void WriteSignature(std::string_view signature); // raw bytes, no tag
    void WriteListBegin();
    void WriteListEnd();
    void WriteInteger(int32_t value);
    void WriteFloat(double value); // EWriteError for non-finite values
    void WriteString(std::string_view value);
    void WriteBoolean(bool value);
    void Flush();

private:
    void Put(const char* data, size_t size);
    void PutByte(uint8_t byte) { Put(reinterpret_cast<const char*>(&byte), 1); }

    TSink FSink;
    size_t FBufferSize;
    std::string FBuffer;
};

// Reads tagged values from a byte range it does not own (the range must outlive the reader),
// or from a source of known size through a buffer of at least bufferSize bytes.
// Every read checks the bytes that remain first: a read past the end raises
// EReadError(SReadError), a tag of the wrong kind EReadError(SInvalidPropertyValue).
// Nothing is allocated for a length before it was checked against the bytes that remain.
class TValueReader
{
public:
    // Fills buffer with up to size bytes; returns how many (0 when the source has ended).
    using TSource = std::function<size_t(char* buffer, size_t size)>;

    TValueReader(const char* data, size_t size);
    TValueReader(TSource source, uint64_t size, size_t bufferSize);
    TValueReader(const TValueReader&) = delete;
    TValueReader& operator=(const TValueReader&) = delete;

    uint64_t Position() const { return FBase + FPos; }
    uint64_t Size() const { return FTotal; }
    uint64_t Remaining() const { return FTotal - Position(); }

    std::string ReadSignature(size_t length = 4); // raw bytes, no tag
    TValueType NextValue();                       // the next tag, not consumed
    TValueType ReadValueType();                   // the next tag, consumed
    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList(); // true when the next tag is end-of-list (not consumed)
    int32_t ReadInteger();
    double ReadFloat(); // 0x05 or an integer tag; SInvalidPropertyValue for non-finite values
    std::string ReadString();
    // As ReadString; the view lasts until the next read.
    std::string_view ReadStringView();
    bool ReadBoolean(); // true exactly when the tag is 0x09; any other tag reads as false
    void SkipValue();   // one value, a whole list with everything in it

private:
    uint8_t PeekByte();
    uint8_t TakeByte();
    const char* Take(size_t count);
    void Fill(size_t count);
    void Skip(uint64_t count);
    uint32_t TakeLength32();
    int32_t ReadIntegerPayload(TValueType type);

    const char* FData;  // the window: stream bytes FBase .. FBase + FEnd
    size_t FPos = 0;    // read position in the window
    size_t FEnd;        // bytes in the window
    uint64_t FBase = 0; // stream offset of the window
    uint64_t FTotal;
    TSource FSource;
    size_t FBufferSize = 0;
    std::string FBuffer;
};
