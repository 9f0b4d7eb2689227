#pragma once
// Byte streams of the class library kind: a position, a size, reads and writes.
// TMemoryStream keeps its bytes in memory; table blob streams and the table
// stream formats build on these.

#include <cstdint>
#include <string>
#include <utility>

enum class TSeekOrigin { Beginning, Current, End };

class TStream
{
public:
    virtual ~TStream() = default;
    // Reads up to count bytes into buffer; returns the number read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes; returns the number written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() const = 0;
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
    // Whole remaining contents from the current position.
    std::string ReadRest();
    void WriteString(const std::string& bytes) { Write(bytes.data(), static_cast<int64_t>(bytes.size())); }
};

class TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FBytes(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
    void SetSize(int64_t size) override;
    void Clear();

    const std::string& Bytes() const { return FBytes; }
    // Hands the bytes over without a copy; the stream is left empty.
    std::string TakeBytes()
    {
        FPosition = 0;
        return std::exchange(FBytes, std::string());
    }

private:
    std::string FBytes;
    int64_t FPosition = 0;
};
