/*
 * Implements the text-file seam on the disk and keeps the installed seam in an atomic pointer that
 * starts at the disk one. ForceFolders creates each prefix of the path in turn, CreateEmpty makes
 * a new file exclusively, and OpenAppend hands back a TDiskAppendFile that owns the descriptor and
 * closes it on Close or when destroyed.
 */
#include "TextFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TDiskTextFiles gDiskTextFiles;
// Atomic so that TextFiles() and InstallTextFiles() may run on different threads without a data
// race on the pointer.
std::atomic<TTextFiles*> gTextFiles{&gDiskTextFiles};

std::string ErrnoText(int code)
{
    return std::strerror(code);
}

class TDiskAppendFile : public TAppendFile
{
public:
    explicit TDiskAppendFile(int fd) : FFd(fd) {}
    ~TDiskAppendFile() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Write(const std::string& bytes, std::string& error) override
    {
        if (FFd < 0) {
            error = "file not open";
            return false;
        }
        size_t done = 0;
        // A write may take fewer bytes than asked, so the loop resumes after what was taken; a
        // call cut short by a signal (EINTR) is retried.
        while (done < bytes.size()) {
            const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = ErrnoText(errno);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool Close(std::string& error) override
    {
        if (FFd < 0) {
            error = "file not open";
            return false;
        }
        const int fd = FFd;
        // The descriptor is dropped before close, so a later Close reports "file not open" and the
        // destructor does not close it a second time, even when this close fails.
        FFd = -1;
        if (::close(fd) != 0) {
            error = ErrnoText(errno);
            return false;
        }
        return true;
    }

private:
    int FFd;
};

} // namespace

bool TDiskTextFiles::FileExists(const std::string& path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool TDiskTextFiles::FolderExists(const std::string& folder)
{
    struct stat info {
    };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool TDiskTextFiles::ForceFolders(const std::string& folder, std::string& error)
{
    if (folder.empty() || FolderExists(folder))
        return true;
    std::string path;
    size_t pos = 0;
    // Each pass mkdirs the prefix up to the next "/"; for "/a/b" the prefixes are "" (skipped),
    // "/a" and "/a/b", and pos then reaches 5, past the size of 4, ending the loop.
    while (pos <= folder.size()) {
        const size_t slash = folder.find('/', pos);
        const size_t end = slash == std::string::npos ? folder.size() : slash;
        path = folder.substr(0, end);
        pos = end + 1;
        if (path.empty())
            continue;
        // EEXIST is accepted because a prefix may already be there, even as a plain file; the
        // check after the loop catches that case.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            error = ErrnoText(errno);
            return false;
        }
    }
    if (!FolderExists(folder)) {
        error = "not a folder";
        return false;
    }
    return true;
}

bool TDiskTextFiles::CreateEmpty(const std::string& path, std::string& error)
{
    // O_EXCL makes the call fail when anything already has this name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    ::close(fd);
    return true;
}

std::unique_ptr<TAppendFile> TDiskTextFiles::OpenAppend(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return nullptr;
    }
    return std::make_unique<TDiskAppendFile>(fd);
}

TTextFiles& TextFiles()
{
    return *gTextFiles.load();
}

TTextFiles* InstallTextFiles(TTextFiles* seam)
{
    return gTextFiles.exchange(seam ? seam : &gDiskTextFiles);
}
