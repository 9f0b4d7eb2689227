#pragma once
// The free-space seam: bytes available to this user on the file system that holds a folder.

#include <cstdint>
#include <string>

class TFreeSpace
{
public:
    virtual ~TFreeSpace() = default;
    // Free bytes on the file system of `folder`, measured at its nearest existing ancestor when the
    // folder does not exist yet; -1 when it cannot be measured.
    virtual int64_t FreeBytes(const std::string& folder) = 0;
};

class TSystemFreeSpace : public TFreeSpace
{
public:
    int64_t FreeBytes(const std::string& folder) override;
};

// The installed seam (the system one by default); callers never own it.
TFreeSpace& FreeSpace();
// Installs a seam (nullptr: the system one) and returns the one it replaced; the caller keeps ownership.
TFreeSpace* InstallFreeSpace(TFreeSpace* seam);
