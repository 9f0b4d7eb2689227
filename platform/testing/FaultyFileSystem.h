#pragma once
// A file system for tests that passes every call to a real one but can make the Nth
// mutating operation (create, write, sync, close, rename, link, delete, rewrite of a file's end,
// folder creation or folder flush) fail, fake
// read-only files and fake the free space.

#include "FileSystem.h"

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class TFaultyFileSystem : public TFileSystemWrapper
{
public:
    explicit TFaultyFileSystem(TFileSystem& base = RealFileSystem()) : TFileSystemWrapper(base) {}

    // The Nth mutating operation from now on (1 = the next) fails with the error; 0 never.
    // A failing write writes the first half of its bytes first, as a full disk would.
    void FailAt(int n, int error = EIO);
    // Runs when the failing operation strikes, after a failing write wrote its half: a test
    // that kills its process here sees the disk as a crash at that step would leave it.
    void OnStrike(std::function<void()> hook) { FOnStrike = std::move(hook); }
    // Mutating operations since the last FailAt.
    int Operations() const { return FCount; }
    bool Fired() const { return FFired; }
    // The operation that failed, as in the log; empty when none did.
    const std::string& FailedOperation() const { return FFailedOperation; }
    // One line per mutating operation: "create <path>", "rename <from> -> <to>",
    // "link <from> -> <to>", "rewrite end <path>", ...
    const std::vector<std::string>& Log() const { return FLog; }

    // Bytes passed to successful writes of the path since the start.
    int64_t BytesWritten(const std::string& path) const;
    void CountBytes(const std::string& path, size_t size) { FBytes[path] += static_cast<int64_t>(size); }

    void SetReadOnly(const std::string& path) { FReadOnly.insert(path); }
    // -1 passes the question to the real file system.
    void SetFreeSpace(int64_t bytes) { FFreeSpace = bytes; }

    std::unique_ptr<TFileSink> Create(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Link(const std::string& from, const std::string& to) override;
    bool Delete(const std::string& path) override;
    // A failing rewrite writes the first half of its bytes first, as a failing write does.
    bool RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes) override;
    bool CreateFolder(const std::string& path) override;
    bool IsReadOnly(const std::string& path) override;
    int64_t FreeSpace(const std::string& folder) override;
    bool SyncFolder(const std::string& folder) override;

    // Counts one mutating operation; true when it is the one to fail (LastError is then set).
    bool Strike(const std::string& what);
    // Runs the strike hook; every failing operation calls it once its partial effect is done.
    void Struck();
    // Passes a result of the real file system on, taking over its error.
    bool Forward(bool ok) { return Pass(ok); }

private:
    int FFailAt = 0;
    int FError = EIO;
    int FCount = 0;
    bool FFired = false;
    std::string FFailedOperation;
    std::vector<std::string> FLog;
    std::set<std::string> FReadOnly;
    std::map<std::string, int64_t> FBytes;
    int64_t FFreeSpace = -1;
    std::function<void()> FOnStrike;
};
