#include "FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

class TPosixSink : public TFileSink
{
public:
    TPosixSink(int fd, int& lastError) : FFd(fd), FLastError(lastError) {}
    ~TPosixSink() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool Write(const char* data, size_t size) override
    {
        if (FFd < 0)
            return Fail(EBADF);
        while (size > 0) {
            ssize_t done = ::write(FFd, data, size);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                return Fail(errno);
            }
            data += done;
            size -= static_cast<size_t>(done);
        }
        return true;
    }

    bool Sync() override
    {
        if (FFd < 0)
            return Fail(EBADF);
        return ::fsync(FFd) == 0 || Fail(errno);
    }

    bool Close() override
    {
        if (FFd < 0)
            return Fail(EBADF);
        int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0 || Fail(errno);
    }

private:
    bool Fail(int error)
    {
        FLastError = error;
        return false;
    }

    int FFd;
    int& FLastError; // the owning file system's, which outlives its sinks
};

} // namespace

bool TFileSystem::WriteFile(const std::string& path, const std::string& bytes)
{
    auto sink = Create(path);
    if (!sink)
        return false;
    if (!sink->Write(bytes.data(), bytes.size())) {
        int error = LastError();
        sink->Close();
        SetLastError(error);
        return false;
    }
    return sink->Close();
}

bool TFileSystem::Copy(const std::string& from, const std::string& to)
{
    std::string bytes;
    return ReadFile(from, bytes) && WriteFile(to, bytes);
}

std::unique_ptr<TFileSink> TRealFileSystem::Create(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(errno);
        return nullptr;
    }
    return std::make_unique<TPosixSink>(fd, FLastError);
}

bool TRealFileSystem::ReadFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

bool TRealFileSystem::Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    SetLastError(errno);
    return false;
}

bool TRealFileSystem::Delete(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    SetLastError(errno);
    return false;
}

bool TRealFileSystem::Exists(const std::string& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TRealFileSystem::FolderExists(const std::string& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t TRealFileSystem::Size(const std::string& path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool TRealFileSystem::IsReadOnly(const std::string& path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // No write bit at all counts as read-only even for a user whom the system would let write.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

int64_t TRealFileSystem::FreeSpace(const std::string& folder)
{
    struct statvfs vfs {
    };
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) != 0) {
        SetLastError(errno);
        return -1;
    }
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

TFileSystem& RealFileSystem()
{
    static TRealFileSystem fs;
    return fs;
}

std::string FileNameOfPath(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
