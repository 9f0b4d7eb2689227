#pragma once
// The file operations that storing, backing up, restoring and extracting projects need,
// behind one small class so that tests can make any write, rename or delete fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
    // Moves a file, replacing the target when it exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Deletes a file (a link itself, never its target).
    virtual bool Delete(const std::string& path) = 0;
    // True when a file, or a link, of that name exists (folders do not count).
    virtual bool Exists(const std::string& path) = 0;
    // True when a folder of that name exists.
    virtual bool FolderExists(const std::string& path) = 0;
    // Size of a file in bytes; -1 when it does not exist.
    virtual int64_t Size(const std::string& path) = 0;
    // True when the file exists and may not be written.
    virtual bool IsReadOnly(const std::string& path) = 0;
    // Bytes free for the user on the file system that holds the folder; -1 when unknown.
    virtual int64_t FreeSpace(const std::string& folder) = 0;

    // Writes a whole file: Create, Write, Close. A failure leaves whatever was written.
    bool WriteFile(const std::string& path, const std::string& bytes);
    // Copies a file's contents to a new file, replacing it.
    bool Copy(const std::string& from, const std::string& to);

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
    bool Rename(const std::string& from, const std::string& to) override;
    bool Delete(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    int64_t Size(const std::string& path) override;
    bool IsReadOnly(const std::string& path) override;
    int64_t FreeSpace(const std::string& folder) override;
};

// The program-wide real file system.
TFileSystem& RealFileSystem();

// The last part of a path ("a/b/c.vm2" gives "c.vm2"); both "/" and "\" separate, as paths read
// from stored data may carry either.
std::string FileNameOfPath(const std::string& path);
// Folder and name joined with "/"; an empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
