/*
 * Measures free bytes with statvfs and keeps the installed free-space seam in an atomic pointer
 * that starts at a static system instance; installing null restores that instance.
 */
#include "FreeSpace.h"

#include <atomic>

#include <sys/statvfs.h>

namespace
{

TSystemFreeSpace gSystemFreeSpace;
std::atomic<TFreeSpace*> gFreeSpace{&gSystemFreeSpace};

} // namespace

int64_t TSystemFreeSpace::FreeBytes(const std::string& folder)
{
    std::string path = folder.empty() ? std::string(".") : folder;
    // Climbs toward an existing ancestor: "a/b/" fails, loses its trailing slash, becomes "a",
    // then "."; a failing "." gives -1, and "/x" climbs to "/", which gives -1 when it fails too.
    for (;;) {
        struct statvfs info {
        };
        if (statvfs(path.c_str(), &info) == 0)
            return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos) {
            if (path == ".")
                return -1;
            path = ".";
        } else if (slash == 0) {
            if (path == "/")
                return -1;
            path = "/";
        } else {
            path.resize(slash);
        }
    }
}

TFreeSpace& FreeSpace()
{
    return *gFreeSpace.load();
}

TFreeSpace* InstallFreeSpace(TFreeSpace* seam)
{
    return gFreeSpace.exchange(seam ? seam : &gSystemFreeSpace);
}
