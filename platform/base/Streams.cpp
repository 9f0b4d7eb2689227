#include "Streams.h"

#include <algorithm>
#include <cstring>

std::string TStream::ReadRest()
{
    std::string result;
    // The rest the stream knows of is read in one go, into a string of its size: a large blob
    // is copied once rather than grown and copied again chunk by chunk.
    const int64_t known = Size() - Position();
    if (known > 0) {
        result.resize(static_cast<size_t>(known));
        const int64_t got = Read(result.data(), known);
        result.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    }
    char chunk[16384];
    for (;;) {
        int64_t got = Read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        result.append(chunk, static_cast<size_t>(got));
    }
    return result;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || FPosition >= Size())
        return 0;
    int64_t n = std::min(count, Size() - FPosition);
    std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    if (FPosition == Size()) {
        // Appending, the common case: no zeros written first for the copy to overwrite.
        FBytes.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        FPosition += count;
        return count;
    }
    if (FPosition + count > Size())
        FBytes.resize(static_cast<size_t>(FPosition + count));
    std::memcpy(FBytes.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? FPosition : Size();
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetSize(int64_t size)
{
    FBytes.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::Clear()
{
    FBytes.clear();
    FPosition = 0;
}
