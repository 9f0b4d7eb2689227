#pragma once
// The one seam between the program and the disk: files, folders, the current folder and free
// space, behind one class so that tests can make any write, rename or delete fail or script the
// folders. Code that owns no file system of its own uses the installed one (FileSystem()).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file being written. Bytes reach the disk in the order given; a failed Write may leave
// part of its bytes written. Destroying an unclosed sink closes it.
class TFileSink
{
public:
    virtual ~TFileSink() = default;
    virtual bool Write(const char* data, size_t size) = 0;
    // Flushes the file's contents to the disk.
    virtual bool Sync() = 0;
    virtual bool Close() = 0;
};

// A file opened for reading at any offset. Reads may come from several threads at once.
class TFileSource
{
public:
    virtual ~TFileSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to `size` bytes at `offset` into `buffer`: how many (0 past the end), -1 on failure.
    virtual int64_t ReadAt(uint64_t offset, char* buffer, size_t size) = 0;
};

// One entry of a folder as a walk sees it: what the entry itself is (a link is not followed to a
// folder), and the device and inode of a folder, so that a walk can notice a folder it has seen.
struct TFolderEntry {
    enum TKind : uint8_t {
        File,   // a regular file, or a link to one
        Folder, // a folder itself, never a link to one
        Other   // a link to a folder, a dangling link, a FIFO, a socket, a device, an unreadable entry
    };
    std::string Name;
    TKind Kind = Other;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

// Every routine returns false (or a negative size) on failure and leaves the reason, an errno
// value, in LastError(). Paths are joined with "/". Not for use by several threads at once.
class TFileSystem
{
public:
    virtual ~TFileSystem() = default;

    // Creates the file anew (an existing one is truncated); refuses to write through a link.
    // Null when the file cannot be created.
    virtual std::unique_ptr<TFileSink> Create(const std::string& path) = 0;
    // Whole contents of a file.
    virtual bool ReadFile(const std::string& path, std::string& bytes) = 0;
    // Opens a file for reading in parts (an archive read as it is extracted); null when it cannot
    // be opened or is no regular file (a FIFO is refused without waiting for a writer). The default reads the
    // whole file through ReadFile and serves it from memory, so test doubles that change ReadFile change this
    // too; the real file system reads the disk.
    virtual std::unique_ptr<TFileSource> OpenRead(const std::string& path);
    // Moves a file, replacing the target when it exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Gives a file a second name on the same file system (a hard link); the new name must not
    // exist yet. A link is given the second name itself, never the file it leads to.
    virtual bool Link(const std::string& from, const std::string& to) = 0;
    // Deletes a file (a link itself, never its target).
    virtual bool Delete(const std::string& path) = 0;
    // Replaces the end of an existing regular file in place: the bytes from `offset` on become
    // `bytes`, the file ending after them, and the file is flushed to the disk. Nothing before
    // the offset is written, and the file keeps its identity (a second name sees the change). Refuses
    // a link, and an offset past the file's end. The bytes go in one write, so a process killed
    // meanwhile leaves the old end or the new one unless the file also had to be cut shorter.
    virtual bool RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes) = 0;
    // True when a file, or a link, of that name exists (folders do not count).
    virtual bool Exists(const std::string& path) = 0;
    // True when the path names a regular file (a link to one counts).
    virtual bool IsFile(const std::string& path) = 0;
    // True when the path itself is a symbolic link.
    virtual bool IsLink(const std::string& path) = 0;
    // Size of a file in bytes; -1 when it does not exist.
    virtual int64_t Size(const std::string& path) = 0;
    // True when the file exists and may not be written.
    virtual bool IsReadOnly(const std::string& path) = 0;

    // True when the path names an existing folder (a link to a folder counts).
    virtual bool FolderExists(const std::string& path) = 0;
    // Creates one folder level; its parent must exist.
    virtual bool CreateFolder(const std::string& path) = 0;
    // Names of the entries of a folder ("." and ".." left out), in the order the system gives.
    virtual bool ListFolder(const std::string& folder, std::vector<std::string>& names) = 0;
    // The entries of a folder with their kinds, in the order ListFolder gives. The default asks
    // ListFolder, IsLink, FolderExists and IsFile for each name (no device or inode).
    virtual bool ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries);
    // Makes the folder the process's current folder.
    virtual bool SetCurrentFolder(const std::string& path) = 0;
    // The process's current folder; "" when it cannot be told.
    virtual std::string CurrentFolder() = 0;
    // The path made absolute against the current folder, with links, "." and ".." resolved as far
    // as it exists and the rest normalised as written (no trailing separator but the root's):
    // two paths that lead to one place resolve alike. The path normalised as written when even
    // that fails.
    virtual std::string ResolvePath(const std::string& path) = 0;

    // Bytes free for the user on the file system that holds the folder, measured at its nearest
    // existing ancestor when the folder does not exist yet; -1 when it cannot be measured.
    virtual int64_t FreeSpace(const std::string& folder) = 0;
    // Flushes the folder's entries to the disk, so that files created, renamed or deleted in it
    // stay so after a crash ("" is the current folder).
    virtual bool SyncFolder(const std::string& folder) = 0;

    // Writes a whole file: Create, Write, Close. A failure leaves whatever was written.
    bool WriteFile(const std::string& path, const std::string& bytes);
    // Copies a file's contents to a new file, replacing it.
    bool Copy(const std::string& from, const std::string& to);
    // Copies a file so that its target's name never holds a copy cut short: the copy is written
    // under a temporary name beside the target (PartPath), flushed to the disk, and renamed over
    // the target. A failure deletes the temporary copy and leaves the target as it was.
    bool CopyWhole(const std::string& from, const std::string& to);
    // Creates the folder with every missing parent; true when it exists afterwards.
    bool ForceFolders(const std::string& folder);
    // Moves a file as Rename does; across file systems (EXDEV) it copies the file whole
    // (CopyWhole), flushes the target's folder and only then deletes the original. A failed copy
    // leaves the original and no target; when the folder cannot be flushed or the original
    // cannot be deleted, the copy stays too and the move counts as failed.
    bool Move(const std::string& from, const std::string& to);
    // The temporary name CopyWhole writes a copy under: the target's path with ".part".
    static std::string PartPath(const std::string& to) { return to + ".part"; }

    int LastError() const { return FLastError; }

protected:
    void SetLastError(int error) { FLastError = error; }
    // Sinks report into their file system's last error; the file system outlives its sinks.
    int FLastError = 0;
};

// The disk of this machine.
class TRealFileSystem : public TFileSystem
{
public:
    std::unique_ptr<TFileSink> Create(const std::string& path) override;
    bool ReadFile(const std::string& path, std::string& bytes) override;
    std::unique_ptr<TFileSource> OpenRead(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Link(const std::string& from, const std::string& to) override;
    bool Delete(const std::string& path) override;
    bool RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes) override;
    bool Exists(const std::string& path) override;
    bool IsFile(const std::string& path) override;
    bool IsLink(const std::string& path) override;
    int64_t Size(const std::string& path) override;
    bool IsReadOnly(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    bool CreateFolder(const std::string& path) override;
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) override;
    bool ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries) override;
    bool SetCurrentFolder(const std::string& path) override;
    std::string CurrentFolder() override;
    std::string ResolvePath(const std::string& path) override;
    int64_t FreeSpace(const std::string& folder) override;
    bool SyncFolder(const std::string& folder) override;
};

// Passes every call on to another file system and takes over its errors. Test doubles derive
// from it and change only the calls they are about.
class TFileSystemWrapper : public TFileSystem
{
public:
    explicit TFileSystemWrapper(TFileSystem& target) : FTarget(target) {}
    TFileSystem& Target() const { return FTarget; }

    std::unique_ptr<TFileSink> Create(const std::string& path) override;
    bool ReadFile(const std::string& path, std::string& bytes) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Link(const std::string& from, const std::string& to) override;
    bool Delete(const std::string& path) override;
    bool RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes) override;
    bool Exists(const std::string& path) override { return FTarget.Exists(path); }
    bool IsFile(const std::string& path) override { return FTarget.IsFile(path); }
    bool IsLink(const std::string& path) override { return FTarget.IsLink(path); }
    int64_t Size(const std::string& path) override { return FTarget.Size(path); }
    bool IsReadOnly(const std::string& path) override { return FTarget.IsReadOnly(path); }
    bool FolderExists(const std::string& path) override { return FTarget.FolderExists(path); }
    bool CreateFolder(const std::string& path) override;
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) override;
    bool ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries) override;
    bool SetCurrentFolder(const std::string& path) override;
    std::string CurrentFolder() override { return FTarget.CurrentFolder(); }
    std::string ResolvePath(const std::string& path) override { return FTarget.ResolvePath(path); }
    int64_t FreeSpace(const std::string& folder) override;
    bool SyncFolder(const std::string& folder) override;

protected:
    // Passes a result of the target on, taking over its error when it failed.
    bool Pass(bool ok);

private:
    TFileSystem& FTarget;
};

// The program-wide real file system.
TFileSystem& RealFileSystem();
// The installed file system (the real one by default); callers never own it.
TFileSystem& FileSystem();
// Installs a file system (nullptr: the real one) and returns the one it replaced; the caller keeps
// ownership.
TFileSystem* InstallFileSystem(TFileSystem* files);

// The one home of path splitting. Both "/" and "\" separate, as paths read from stored data may
// carry either; paths the program builds are joined with "/".
inline bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}
// The last part of a path ("a/b/c.vm2" gives "c.vm2"; "" when the path ends in a separator).
std::string FileNameOfPath(const std::string& path);
// The folder part of a path, without the separator that ends it ("a/b/c.vm2" gives "a/b"); the
// root stays itself ("/c.vm2" gives "/"); "" for a bare name.
std::string FolderOfPath(const std::string& path);
// Where the extension of the path's last part begins: the place of its last "."
// ("a.b/c.tar.gz" gives the place of ".gz"); npos when that part has no ".".
size_t ExtensionStart(const std::string& path);
// Folder and name joined with "/"; an empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
