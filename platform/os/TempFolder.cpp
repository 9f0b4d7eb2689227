#include "TempFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TPrivateTempFolder gPrivateTempFolder;
std::atomic<TTempFolder*> gTempFolder{&gPrivateTempFolder};

std::string ErrnoText()
{
    return std::strerror(errno);
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

} // namespace

std::string TTempFolder::SafeName(const std::string& name)
{
    const auto cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base == "." || base == "..")
        return "";
    return base;
}

std::string TTempFolder::FilePath(const std::string& name)
{
    const std::string base = SafeName(name);
    if (base.empty())
        throw ETempFolderError("Invalid temporary file name: " + name);
    return Path() + "/" + base;
}

std::string TTempFolder::WriteFile(const std::string& name, const std::string& bytes, bool replace)
{
    const std::string path = FilePath(name);
    if (replace && ::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw ETempFolderError("Unable to replace " + path + ": " + ErrnoText());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ETempFolderError("Unable to create " + path + ": " + ErrnoText());
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const std::string reason = ErrnoText();
            ::close(fd);
            throw ETempFolderError("Unable to write " + path + ": " + reason);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        throw ETempFolderError("Unable to write " + path + ": " + ErrnoText());
    return path;
}

bool TTempFolder::IsFixedTempPath(const std::string& path, std::string& rest)
{
    static const char fixed[] = "C:\\TEMP";
    const size_t n = sizeof fixed - 1;
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = Upper(path[i]);
        const char f = fixed[i];
        if (!(c == f || (f == '\\' && c == '/')))
            return false;
    }
    if (path.size() > n && path[n] != '\\' && path[n] != '/')
        return false;
    rest = path.size() > n ? path.substr(n + 1) : std::string();
    return true;
}

std::string TTempFolder::MapFixedTempPath(const std::string& path)
{
    std::string rest;
    if (!IsFixedTempPath(path, rest))
        return path;
    if (rest.empty())
        return Path();
    return FilePath(rest);
}

TPrivateTempFolder::TPrivateTempFolder(std::string root, long uid)
    : FRoot(std::move(root)),
      FUid(uid < 0 ? static_cast<unsigned long>(::geteuid()) : static_cast<unsigned long>(uid))
{
}

std::string TPrivateTempFolder::Path()
{
    std::string root = FRoot;
    if (root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        root = (tmp && *tmp) ? tmp : "/tmp";
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string path = root + "/tallowin-" + std::to_string(FUid);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw ETempFolderError("Unable to create " + path + ": " + ErrnoText());
    struct stat info {
    };
    if (::lstat(path.c_str(), &info) != 0)
        throw ETempFolderError("Unable to use " + path + ": " + ErrnoText());
    if (S_ISLNK(info.st_mode))
        throw ETempFolderError("Refusing temporary folder " + path + ": it is a link");
    if (!S_ISDIR(info.st_mode))
        throw ETempFolderError("Refusing temporary folder " + path + ": it is not a folder");
    if (static_cast<unsigned long>(info.st_uid) != FUid)
        throw ETempFolderError("Refusing temporary folder " + path + ": it belongs to another user");
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        throw ETempFolderError("Unable to protect " + path + ": " + ErrnoText());
    return path;
}

TTempFolder& TempFolder()
{
    return *gTempFolder.load();
}

TTempFolder* InstallTempFolder(TTempFolder* folder)
{
    return gTempFolder.exchange(folder ? folder : &gPrivateTempFolder);
}
