#pragma once
// The version resource of the program file: a fixed part (file version as two 32-bit numbers,
// file flags and their mask) and string blocks named by language and code page ("040904E4").
// The build stamps the program's own resource; tests install other resources.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

constexpr uint32_t VS_FF_DEBUG = 0x01;
constexpr uint32_t VS_FF_PRERELEASE = 0x02;
constexpr uint32_t VS_FF_PRIVATEBUILD = 0x08;
constexpr uint32_t VS_FF_SPECIALBUILD = 0x20;

struct TVersionResource {
    uint32_t FileVersionMS = 0; // major << 16 | minor
    uint32_t FileVersionLS = 0; // release << 16 | build
    uint32_t FileFlags = 0;
    uint32_t FileFlagsMask = 0;
    // block name -> (string name -> value)
    std::map<std::string, std::map<std::string, std::string>> StringBlocks;
};

class TVersionResourceSource
{
public:
    virtual ~TVersionResourceSource() = default;
    // Size in bytes of the program file's version information; 0 when it has none.
    virtual uint32_t InfoSize() = 0;
    // The version information; only called when InfoSize() is not 0.
    virtual TVersionResource Read() = 0;
};

// The resource the build stamped into this program. A program built in a configuration of its own
// from the same objects gives its own private-build flag.
class TStampedVersionResource : public TVersionResourceSource
{
public:
    TStampedVersionResource();
    explicit TStampedVersionResource(bool privateBuild) : FPrivateBuild(privateBuild) {}
    uint32_t InfoSize() override;
    TVersionResource Read() override;

private:
    bool FPrivateBuild;
};

// A resource given by a test; `present` false stands for a program file without one.
class TFixedVersionResource : public TVersionResourceSource
{
public:
    TFixedVersionResource(bool present, TVersionResource resource)
        : FPresent(present), FResource(std::move(resource))
    {
    }
    uint32_t InfoSize() override { return FPresent ? 1024 : 0; }
    TVersionResource Read() override { return FResource; }

private:
    bool FPresent;
    TVersionResource FResource;
};

// The installed source (the stamped one by default); callers never own it.
TVersionResourceSource& VersionResource();
// Installs a source (nullptr: the stamped one) and returns the one it replaced; the caller keeps
// ownership.
TVersionResourceSource* InstallVersionResource(TVersionResourceSource* source);
