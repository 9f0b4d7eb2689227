/*
 * Provides the disk seam. The base class builds whole-file writes, copies, crash-safe copies,
 * moves and recursive folder creation out of its virtual primitives. TRealFileSystem carries out
 * those primitives with POSIX calls, and TFileSystemWrapper forwards each one to a target and
 * copies the target's error into its own. Every failure stores an errno value in FLastError. Sinks
 * write that value through a reference to their file system's field, so no sink may outlive the
 * file system that made it. An atomic pointer chooses what FileSystem() returns and falls back to
 * one static real instance.
 */
#include "FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

std::string WithoutTrailingSeparator(std::string path)
{
    // Keeps a lone "/" as the root: "a/b//" becomes "a/b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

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
        // write may accept fewer bytes than asked, so the loop advances past what it took until
        // everything is written. An interrupted call is retried.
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
        // Fail returns false, so a failed fsync yields false with errno recorded.
        return ::fsync(FFd) == 0 || Fail(errno);
    }

    bool Close() override
    {
        if (FFd < 0)
            return Fail(EBADF);
        // The descriptor is marked closed before close runs, even if close then fails. The
        // destructor therefore never closes it twice, and a second Close reports EBADF.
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

// A sink of a wrapped file system whose failures reach the wrapper's last error too.
class TPassSink : public TFileSink
{
public:
    TPassSink(std::unique_ptr<TFileSink> base, TFileSystem& target, int& lastError)
        : FBase(std::move(base)), FTarget(target), FLastError(lastError)
    {
    }
    bool Write(const char* data, size_t size) override { return Pass(FBase->Write(data, size)); }
    bool Sync() override { return Pass(FBase->Sync()); }
    bool Close() override { return Pass(FBase->Close()); }

private:
    // The wrapped sink recorded its failure in the target's last error; that value is copied into
    // the wrapper's.
    bool Pass(bool ok)
    {
        if (!ok)
            FLastError = FTarget.LastError();
        return ok;
    }

    std::unique_ptr<TFileSink> FBase;
    TFileSystem& FTarget;
    int& FLastError;
};

// Null means no file system is installed and the real one is used.
std::atomic<TFileSystem*> gInstalled{nullptr};

} // namespace

bool TFileSystem::WriteFile(const std::string& path, const std::string& bytes)
{
    auto sink = Create(path);
    if (!sink)
        return false;
    if (!sink->Write(bytes.data(), bytes.size())) {
        // Close may overwrite the last error, so the Write error is saved and put back afterwards;
        // the caller then sees why the write failed.
        int error = LastError();
        sink->Close();
        SetLastError(error);
        return false;
    }
    // A file that was written but could not be closed still counts as a failure.
    return sink->Close();
}

bool TFileSystem::Copy(const std::string& from, const std::string& to)
{
    std::string bytes;
    // Holds the whole file in memory; a failed WriteFile may leave a partial target.
    return ReadFile(from, bytes) && WriteFile(to, bytes);
}

bool TFileSystem::ForceFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    if (FolderExists(folder))
        return true;
    std::string path = folder;
    // Strips trailing slashes so that "a/b/" finds its parent "a". For "a/b/c" the recursion
    // creates "a", then "a/b", then "a/b/c".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    // slash > 0 stops at the root: "/x" has no parent left to force.
    if (slash != std::string::npos && slash > 0 && !ForceFolders(path.substr(0, slash)))
        return false;
    // Another process may have made it in the meantime: what counts is that it exists.
    return CreateFolder(path) || FolderExists(path);
}

bool TFileSystem::CopyWhole(const std::string& from, const std::string& to)
{
    std::string bytes;
    if (!ReadFile(from, bytes))
        return false;
    const std::string part = PartPath(to);
    auto sink = Create(part);
    if (!sink)
        return false;
    // Sync runs before the rename, so the bytes are on the disk before the target's name points at
    // them.
    const bool copied = sink->Write(bytes.data(), bytes.size()) && sink->Sync();
    // Saved before Close, which may overwrite it.
    const int writeError = LastError();
    const bool closed = sink->Close();
    if (copied && closed && Rename(part, to))
        return true;
    // The reason is the write or sync error when copying failed; otherwise it is whatever Close or
    // Rename left. Delete runs next and could overwrite it, so it is restored afterwards.
    const int reason = !copied ? writeError : LastError();
    Delete(part);
    SetLastError(reason);
    return false;
}

bool TFileSystem::Move(const std::string& from, const std::string& to)
{
    if (Rename(from, to))
        return true;
    // Only a cross-device failure falls back to copying; any other Rename error is final.
    if (LastError() != EXDEV || !CopyWhole(from, to))
        return false;
    // The copy's name reaches the disk before the original goes: after a crash one of the two
    // is there, whole.
    return SyncFolder(FolderOfPath(to)) && Delete(from);
}

std::unique_ptr<TFileSink> TRealFileSystem::Create(const std::string& path)
{
    // O_TRUNC empties an existing file, and O_NOFOLLOW refuses a link as the last part of the
    // path. The mode 0644 is further reduced by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(errno);
        return nullptr;
    }
    return std::make_unique<TPosixSink>(fd, FLastError);
}

namespace
{

// A whole file's bytes in memory.
class TBytesSource : public TFileSource
{
public:
    explicit TBytesSource(std::string bytes) : FBytes(std::move(bytes)) {}
    uint64_t Size() const override { return FBytes.size(); }
    int64_t ReadAt(uint64_t offset, char* buffer, size_t size) override
    {
        if (offset >= FBytes.size())
            return 0;
        // Returns at most what remains: asking for 100 bytes at offset 90 of a 120-byte file
        // copies 30.
        const size_t n = std::min<uint64_t>(size, FBytes.size() - offset);
        std::memcpy(buffer, FBytes.data() + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    const std::string FBytes;
};

// An open file read at offsets (pread needs no shared file position, so threads may share it).
class TDiskSource : public TFileSource
{
public:
    TDiskSource(int fd, uint64_t size) : FFd(fd), FSize(size) {}
    ~TDiskSource() override { ::close(FFd); }
    uint64_t Size() const override { return FSize; }
    int64_t ReadAt(uint64_t offset, char* buffer, size_t size) override
    {
        for (;;) {
            // Only EINTR is retried. An error returns -1, and a read at or past the end returns 0.
            const ssize_t got = ::pread(FFd, buffer, size, static_cast<off_t>(offset));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

private:
    int FFd;
    uint64_t FSize;
};

} // namespace

std::unique_ptr<TFileSource> TFileSystem::OpenRead(const std::string& path)
{
    std::string bytes;
    if (!ReadFile(path, bytes))
        return nullptr;
    return std::make_unique<TBytesSource>(std::move(bytes));
}

bool TFileSystem::ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries)
{
    entries.clear();
    std::vector<std::string> names;
    if (!ListFolder(folder, names))
        return false;
    for (std::string& name : names) {
        TFolderEntry entry;
        const std::string path = JoinPath(folder, name);
        // The link test comes first so that a link to a folder never counts as a Folder. IsFile
        // follows the link, and anything matching none of the tests keeps the default Other.
        if (IsLink(path))
            entry.Kind = IsFile(path) ? TFolderEntry::File : TFolderEntry::Other;
        else if (FolderExists(path))
            entry.Kind = TFolderEntry::Folder;
        else if (IsFile(path))
            entry.Kind = TFolderEntry::File;
        entry.Name = std::move(name);
        entries.push_back(std::move(entry));
    }
    return true;
}

std::unique_ptr<TFileSource> TRealFileSystem::OpenRead(const std::string& path)
{
    // Without O_NONBLOCK opening a FIFO would wait for a writer; a regular file ignores the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(errno);
        return nullptr;
    }
    struct stat st {
    };
    const bool opened = ::fstat(fd, &st) == 0;
    if (!opened || !S_ISREG(st.st_mode)) {
        // A folder reports EISDIR; a FIFO, device or other non-regular file reports EINVAL.
        SetLastError(!opened ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        return nullptr;
    }
    // The size is fixed when the file is opened.
    return std::make_unique<TDiskSource>(fd, static_cast<uint64_t>(st.st_size));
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
    // The reserve is only a hint. Reading continues until read returns 0, so a file that grew or
    // shrank since fstat is read as it now is.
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
            // On failure the caller gets no partial contents.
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

bool TRealFileSystem::Link(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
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

bool TRealFileSystem::RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    // The first error is kept. Later steps run only while none has occurred, but the descriptor is
    // always closed.
    int error = 0;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || offset > static_cast<uint64_t>(st.st_size))
        error = EINVAL;
    // For a 100-byte file, offset 60 and 10 bytes, end is 70: bytes 60 to 69 are written, then the
    // file is cut to 70. If end lies past the old size, the file simply grows.
    const uint64_t end = offset + bytes.size();
    // Partial writes continue from where they stopped, and an interrupted pwrite is retried.
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    if (error == 0 && static_cast<uint64_t>(st.st_size) > end &&
        ::ftruncate(fd, static_cast<off_t>(end)) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // A close error is reported only when no earlier error happened.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        SetLastError(error);
        return false;
    }
    return true;
}

bool TRealFileSystem::Exists(const std::string& path)
{
    struct stat st {
    };
    // lstat counts a link itself, even a dangling one.
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TRealFileSystem::IsFile(const std::string& path)
{
    struct stat st {
    };
    // stat follows links, so a link to a regular file counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TRealFileSystem::IsLink(const std::string& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool TRealFileSystem::FolderExists(const std::string& path)
{
    struct stat st {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TRealFileSystem::CreateFolder(const std::string& path)
{
    if (path.empty()) {
        SetLastError(ENOENT);
        return false;
    }
    // 0777 is reduced by the umask.
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    SetLastError(errno);
    return false;
}

bool TRealFileSystem::ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

bool TRealFileSystem::ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries)
{
    entries.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno);
        return false;
    }
    // The folder's descriptor lets fstatat look up each name directly, without joining paths.
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        TFolderEntry item;
        item.Name = entry->d_name;
        if (item.Name == "." || item.Name == "..")
            continue;
        // The kind the listing gives saves a stat of every file: a regular file or a FIFO, socket
        // or device is known at once; a folder is asked for its device and inode, a link for what
        // it leads to, and an entry of unknown kind is asked as a whole.
        const bool askKind =
            entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        struct stat st {
        };
        // A regular file needs no stat. A FIFO, socket or device whose kind the listing reports
        // stays Other without one.
        if (entry->d_type == DT_REG) {
            item.Kind = TFolderEntry::File;
        } else if (askKind && ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // AT_SYMLINK_NOFOLLOW describes the entry itself. Only a real folder records its
            // device and inode, and a failed fstatat leaves the entry as Other.
            if (S_ISDIR(st.st_mode)) {
                item.Kind = TFolderEntry::Folder;
                item.Device = static_cast<uint64_t>(st.st_dev);
                item.Inode = static_cast<uint64_t>(st.st_ino);
            } else if (S_ISREG(st.st_mode)) {
                item.Kind = TFolderEntry::File;
            } else if (S_ISLNK(st.st_mode) && ::fstatat(dirFd, entry->d_name, &st, 0) == 0 &&
                       S_ISREG(st.st_mode)) {
                // The second fstatat followed the link; only a link to a regular file becomes
                // File, while a link to a folder stays Other.
                item.Kind = TFolderEntry::File;
            }
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}

bool TRealFileSystem::SetCurrentFolder(const std::string& path)
{
    if (path.empty()) {
        SetLastError(ENOENT);
        return false;
    }
    if (::chdir(path.c_str()) == 0)
        return true;
    SetLastError(errno);
    return false;
}

std::string TRealFileSystem::CurrentFolder()
{
    char buffer[PATH_MAX];
    // getcwd fails when the path does not fit in the buffer.
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        SetLastError(errno);
        return {};
    }
    return buffer;
}

std::string TRealFileSystem::ResolvePath(const std::string& path)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and normalises the rest.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
        if (!error)
            return WithoutTrailingSeparator(resolved.string());
    }
    SetLastError(error.value());
    // When that fails, the path is normalised as written: "a/./b/../c" gives "a/c".
    return WithoutTrailingSeparator(std::filesystem::path(path).lexically_normal().string());
}

int64_t TRealFileSystem::Size(const std::string& path)
{
    struct stat st {
    };
    // A missing path or a folder gives -1.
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
    std::string path = folder.empty() ? std::string(".") : folder;
    for (;;) {
        struct statvfs vfs {
        };
        if (::statvfs(path.c_str(), &vfs) == 0)
            return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
        // Only "does not exist" errors climb to a parent; any other error is final.
        if (errno != ENOENT && errno != ENOTDIR) {
            SetLastError(errno);
            return -1;
        }
        // Not there yet: the folder will be made on its nearest existing ancestor's file system.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.find_last_of('/');
        // The climb from "a/b/c" goes through "a/b" and "a" to "."; from "/x/y" it goes through
        // "/x" to "/". Failing at "." or "/" gives -1.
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

std::unique_ptr<TFileSink> TFileSystemWrapper::Create(const std::string& path)
{
    auto sink = FTarget.Create(path);
    if (!sink) {
        SetLastError(FTarget.LastError());
        return nullptr;
    }
    // The sink is wrapped so that its later failures also reach this wrapper's last error.
    return std::make_unique<TPassSink>(std::move(sink), FTarget, FLastError);
}

bool TFileSystemWrapper::ReadFile(const std::string& path, std::string& bytes)
{
    return Pass(FTarget.ReadFile(path, bytes));
}

bool TFileSystemWrapper::Rename(const std::string& from, const std::string& to)
{
    return Pass(FTarget.Rename(from, to));
}

bool TFileSystemWrapper::Link(const std::string& from, const std::string& to)
{
    return Pass(FTarget.Link(from, to));
}

bool TFileSystemWrapper::Delete(const std::string& path)
{
    return Pass(FTarget.Delete(path));
}

bool TFileSystemWrapper::RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes)
{
    return Pass(FTarget.RewriteEnd(path, offset, bytes));
}

bool TFileSystemWrapper::CreateFolder(const std::string& path)
{
    return Pass(FTarget.CreateFolder(path));
}

bool TFileSystemWrapper::ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    return Pass(FTarget.ListFolder(folder, names));
}

bool TFileSystemWrapper::ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries)
{
    return Pass(FTarget.ListFolderEntries(folder, entries));
}

bool TFileSystemWrapper::SetCurrentFolder(const std::string& path)
{
    return Pass(FTarget.SetCurrentFolder(path));
}

int64_t TFileSystemWrapper::FreeSpace(const std::string& folder)
{
    const int64_t bytes = FTarget.FreeSpace(folder);
    // A negative result takes over the target's error.
    if (bytes < 0)
        SetLastError(FTarget.LastError());
    return bytes;
}

bool TFileSystemWrapper::SyncFolder(const std::string& folder)
{
    return Pass(FTarget.SyncFolder(folder));
}

bool TFileSystemWrapper::Pass(bool ok)
{
    if (!ok)
        SetLastError(FTarget.LastError());
    return ok;
}

bool TRealFileSystem::SyncFolder(const std::string& folder)
{
    // O_DIRECTORY refuses anything but a folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    bool synced = ::fsync(fd) == 0;
    if (!synced)
        SetLastError(errno);
    ::close(fd);
    return synced;
}

TFileSystem& RealFileSystem()
{
    // Created on first use and shared by every caller.
    static TRealFileSystem fs;
    return fs;
}

TFileSystem& FileSystem()
{
    TFileSystem* installed = gInstalled.load();
    return installed ? *installed : RealFileSystem();
}

TFileSystem* InstallFileSystem(TFileSystem* files)
{
    TFileSystem* previous = gInstalled.exchange(files);
    // When nothing was installed, the real file system is returned, so passing the result back
    // restores the earlier choice.
    return previous ? previous : &RealFileSystem();
}

namespace
{

size_t LastPathSeparator(const std::string& path)
{
    // Both separators count, since stored paths may use either.
    return path.find_last_of("/\\");
}

} // namespace

std::string FileNameOfPath(const std::string& path)
{
    const size_t cut = LastPathSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOfPath(const std::string& path)
{
    const size_t cut = LastPathSeparator(path);
    if (cut == std::string::npos)
        return std::string();
    // A separator at position 0 keeps the root: "/c.vm2" gives "/".
    return path.substr(0, cut == 0 ? 1 : cut);
}

size_t ExtensionStart(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t cut = LastPathSeparator(path);
    // A dot before the last separator belongs to a folder: "a.b/c" gives npos.
    if (dot == std::string::npos || (cut != std::string::npos && dot < cut))
        return std::string::npos;
    return dot;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // "" and "x" give "x"; "/" and "x" give "/x"; "a" and "x" give "a/x".
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
