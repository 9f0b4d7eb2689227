/*
 * Builds the program's version resource from the build's version and flag macros, and keeps the
 * installed source in an atomic pointer that starts at the stamped one; passing nullptr to
 * InstallVersionResource puts the stamped one back.
 */
#include "VersionResource.h"

#include "VersionStamp.h"

#include <atomic>

namespace
{

TStampedVersionResource gStamped;
std::atomic<TVersionResourceSource*> gSource{&gStamped};

} // namespace

TStampedVersionResource::TStampedVersionResource() : FPrivateBuild(TALLOWIN_FLAG_PRIVATEBUILD != 0) {}

uint32_t TStampedVersionResource::InfoSize()
{
    // Any size other than 0 tells callers a resource exists, so they go on to Read().
    return 1024;
}

TVersionResource TStampedVersionResource::Read()
{
    TVersionResource r;
    // Version 2.5 gives 0x00020005: the major number fills the high 16 bits, the minor number the
    // low 16.
    r.FileVersionMS = (uint32_t{TALLOWIN_VERSION_MAJOR} << 16) | uint32_t{TALLOWIN_VERSION_MINOR};
    r.FileVersionLS = (uint32_t{TALLOWIN_VERSION_RELEASE} << 16) | uint32_t{TALLOWIN_VERSION_BUILD};
    r.FileFlagsMask = VS_FF_DEBUG | VS_FF_PRERELEASE | VS_FF_PRIVATEBUILD | VS_FF_SPECIALBUILD;
    r.FileFlags =
        (TALLOWIN_FLAG_DEBUG ? VS_FF_DEBUG : 0) | (TALLOWIN_FLAG_PRERELEASE ? VS_FF_PRERELEASE : 0) |
        (FPrivateBuild ? VS_FF_PRIVATEBUILD : 0) | (TALLOWIN_FLAG_SPECIALBUILD ? VS_FF_SPECIALBUILD : 0);
    // The program's strings stand in block 100904E4, so a reader of block 040904E4 finds none.
    const std::string version =
        std::to_string(TALLOWIN_VERSION_MAJOR) + "." + std::to_string(TALLOWIN_VERSION_MINOR) + "." +
        std::to_string(TALLOWIN_VERSION_RELEASE) + "." + std::to_string(TALLOWIN_VERSION_BUILD);
    r.StringBlocks["100904E4"] = {{"CompanyName", "Tallowin"},
                                  {"ProductName", "Tallowin II"},
                                  {"FileDescription", "Tallowin II"},
                                  {"FileVersion", version},
                                  {"LegalCopyright", ""}};
    return r;
}

TVersionResourceSource& VersionResource()
{
    return *gSource.load();
}

TVersionResourceSource* InstallVersionResource(TVersionResourceSource* source)
{
    return gSource.exchange(source ? source : &gStamped);
}
