/*
 * Implements the folder seam with POSIX calls (stat, mkdir, chdir, getcwd), each reporting failure
 * only by its result; Real hands out one function-local instance made on first use.
 */
#include "FolderSystem.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class TRealFolderSystem final : public TFolderSystem
{
public:
    bool FolderExists(const std::string& path) override
    {
        struct stat st {
        };
        // An empty path is refused before any system call; stat follows links, so a link to a
        // folder passes S_ISDIR.
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool CreateFolder(const std::string& path) override
    {
        return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
    }

    bool SetCurrentFolder(const std::string& path) override
    {
        return !path.empty() && ::chdir(path.c_str()) == 0;
    }

    std::string CurrentFolder() override
    {
        char buffer[PATH_MAX];
        // A current folder longer than PATH_MAX makes getcwd fail, and the result is then an empty
        // string.
        if (::getcwd(buffer, sizeof buffer) == nullptr)
            return {};
        return buffer;
    }
};

} // namespace

TFolderSystem& TFolderSystem::Real()
{
    static TRealFolderSystem real;
    return real;
}
