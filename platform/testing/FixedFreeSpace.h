#pragma once
// A file system for tests that reports a free space of its choosing; every other call goes to a
// real one.

#include "FileSystem.h"

#include <cstdint>
#include <string>

// Reports the same number for every folder and remembers the folders asked about.
class TFixedFreeSpace : public TFileSystemWrapper
{
public:
    explicit TFixedFreeSpace(int64_t bytes, TFileSystem& base = RealFileSystem())
        : TFileSystemWrapper(base), FBytes(bytes)
    {
    }
    int64_t FreeSpace(const std::string& folder) override
    {
        FLastFolder = folder;
        return FBytes;
    }
    void Set(int64_t bytes) { FBytes = bytes; }
    const std::string& LastFolder() const { return FLastFolder; }

private:
    int64_t FBytes;
    std::string FLastFolder;
};
