/*
 * Implements TFileStream over one C stdio handle. The constructor turns the open mode into an
 * fopen mode string and throws when the file cannot be opened. Reads, writes, seeks and resizing
 * then pass straight to stdio and POSIX calls on that handle, so they all share its single file
 * position.
 */
#include "FileStream.h"

#include "Exception.h"

#include <sys/types.h>
#include <unistd.h>

TFileStream::TFileStream(const std::string& fileName, TMode mode)
{
    // fmCreate's "w+b" creates the file or empties it; "r+b" and "rb" need the file to exist
    // already.
    const char* how = mode == fmOpenRead ? "rb" : mode == fmOpenReadWrite ? "r+b" : "w+b";
    FFile = std::fopen(fileName.c_str(), how);
    if (!FFile) {
        const std::string pattern = SFileOpenError;
        const size_t at = pattern.find("%s");
        // Splices the name in place of "%s": for "a.txt" the text becomes Cannot open file
        // "a.txt".
        throw Exception(pattern.substr(0, at) + fileName + pattern.substr(at + 2));
    }
}

TFileStream::~TFileStream()
{
    if (FFile)
        std::fclose(FFile);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    // A zero or negative count returns 0 before it is cast to size_t, where a negative value would
    // become huge.
    if (count <= 0)
        return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                 : origin == TSeekOrigin::Current ? SEEK_CUR
                                                  : SEEK_END;
    fseeko(FFile, static_cast<off_t>(offset), whence);
    return static_cast<int64_t>(ftello(FFile));
}

int64_t TFileStream::Size() const
{
    // Finds the size by seeking to the end and then back, so callers see no change in position.
    off_t here = ftello(FFile);
    fseeko(FFile, 0, SEEK_END);
    off_t size = ftello(FFile);
    fseeko(FFile, here, SEEK_SET);
    return static_cast<int64_t>(size);
}

void TFileStream::SetSize(int64_t size)
{
    // Flushes stdio's buffer before truncating the descriptor beneath it, so buffered bytes cannot
    // land past the new end later.
    std::fflush(FFile);
    if (ftruncate(fileno(FFile), static_cast<off_t>(size)) != 0)
        return;
    // Pulls a position left beyond the new end back onto it.
    if (ftello(FFile) > size)
        fseeko(FFile, static_cast<off_t>(size), SEEK_SET);
}
