#pragma once
// A free-space seam for tests that reports a number of its choosing.

#include "FreeSpace.h"

#include <cstdint>
#include <string>

// Reports the same number for every folder and remembers the folders asked about.
class TFixedFreeSpace : public TFreeSpace
{
public:
    explicit TFixedFreeSpace(int64_t bytes) : FBytes(bytes) {}
    int64_t FreeBytes(const std::string& folder) override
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
