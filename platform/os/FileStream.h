#pragma once
// A stream over a file on disk: the one stream that needs the operating system.

#include "Streams.h"

#include <cstdio>
#include <string>

// A file opened for reading, for reading and writing, or created anew (emptied).
class TFileStream : public TStream
{
public:
    enum TMode { fmOpenRead, fmOpenReadWrite, fmCreate };
    // Raises Exception("Cannot open file \"<name>\"") when the file cannot be opened.
    TFileStream(const std::string& fileName, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;

private:
    std::FILE* FFile = nullptr;
};

inline constexpr const char* SFileOpenError = "Cannot open file \"%s\"";
