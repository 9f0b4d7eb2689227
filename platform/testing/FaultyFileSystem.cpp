/*
 * Wraps the base file system so that Strike counts and logs each mutating call. When the count
 * reaches the number set by FailAt, the call sets the chosen error, leaves any partial effect
 * (half a write or rewrite), runs the strike hook through Struck and reports failure. Successful
 * writes and rewrites add to per-path byte counts. Sinks made by Create hold a reference back to
 * this object, so it must outlive them. Read-only and free-space answers can be faked and do not
 * count as operations.
 */
#include "FaultyFileSystem.h"

namespace
{

class TFaultySink : public TFileSink
{
public:
    TFaultySink(TFaultyFileSystem& fs, std::unique_ptr<TFileSink> base, std::string path)
        : FFs(fs), FBase(std::move(base)), FPath(std::move(path))
    {
    }

    bool Write(const char* data, size_t size) override
    {
        // The failing write hands the base only size / 2 bytes (4 of 9) and ignores the base's
        // result, so LastError keeps the scripted error and nothing is counted.
        if (FFs.Strike("write " + FPath)) {
            FBase->Write(data, size / 2);
            FFs.Struck();
            return false;
        }
        // Forward takes over the base's error on failure; only a fully passed write adds its size
        // to the path's byte count.
        if (!FFs.Forward(FBase->Write(data, size)))
            return false;
        FFs.CountBytes(FPath, size);
        return true;
    }
    // Counted but not passed on: tests need no durability, and flushing makes them slow.
    bool Sync() override
    {
        if (!FFs.Strike("sync " + FPath))
            return true;
        FFs.Struck();
        return false;
    }
    bool Close() override
    {
        // The strike hook runs before the base sink is closed, and the base is closed even when
        // the strike fires; a struck close reports failure whatever the base returned.
        bool failed = FFs.Strike("close " + FPath);
        if (failed)
            FFs.Struck();
        bool closed = FBase->Close();
        return !failed && FFs.Forward(closed);
    }

private:
    TFaultyFileSystem& FFs;
    std::unique_ptr<TFileSink> FBase;
    std::string FPath;
};

} // namespace

void TFaultyFileSystem::FailAt(int n, int error)
{
    // Restarting clears the count, fired flag, failed operation and log, so n counts from this
    // call; byte counts, read-only paths and fake free space are kept.
    FFailAt = n;
    FError = error;
    FCount = 0;
    FFired = false;
    FFailedOperation.clear();
    FLog.clear();
}

bool TFaultyFileSystem::Strike(const std::string& what)
{
    // Every call is counted and logged, even after the strike; only an exact match fires, so with
    // n = 3 the third operation fails and the fourth passes, and n <= 0 never fires.
    ++FCount;
    FLog.push_back(what);
    if (FFailAt > 0 && FCount == FFailAt) {
        FFired = true;
        FFailedOperation = what;
        SetLastError(FError);
        return true;
    }
    return false;
}

void TFaultyFileSystem::Struck()
{
    if (FOnStrike)
        FOnStrike();
}

int64_t TFaultyFileSystem::BytesWritten(const std::string& path) const
{
    auto it = FBytes.find(path);
    // A path never written gives 0.
    return it == FBytes.end() ? 0 : it->second;
}

std::unique_ptr<TFileSink> TFaultyFileSystem::Create(const std::string& path)
{
    if (Strike("create " + path)) {
        Struck();
        return nullptr;
    }
    auto sink = TFileSystemWrapper::Create(path);
    // A base failure returns null with the base's error and is not wrapped.
    if (!sink)
        return nullptr;
    return std::make_unique<TFaultySink>(*this, std::move(sink), path);
}

bool TFaultyFileSystem::Rename(const std::string& from, const std::string& to)
{
    if (Strike("rename " + from + " -> " + to)) {
        Struck();
        return false;
    }
    return TFileSystemWrapper::Rename(from, to);
}

bool TFaultyFileSystem::Link(const std::string& from, const std::string& to)
{
    if (Strike("link " + from + " -> " + to)) {
        Struck();
        return false;
    }
    return TFileSystemWrapper::Link(from, to);
}

bool TFaultyFileSystem::Delete(const std::string& path)
{
    if (Strike("delete " + path)) {
        Struck();
        return false;
    }
    return TFileSystemWrapper::Delete(path);
}

bool TFaultyFileSystem::RewriteEnd(const std::string& path, uint64_t offset, const std::string& bytes)
{
    if (Strike("rewrite end " + path)) {
        // The half rewrite may overwrite LastError, so the scripted error is saved and restored
        // around it.
        const int error = LastError();
        TFileSystemWrapper::RewriteEnd(path, offset, bytes.substr(0, bytes.size() / 2));
        SetLastError(error);
        Struck();
        return false;
    }
    if (!TFileSystemWrapper::RewriteEnd(path, offset, bytes))
        return false;
    CountBytes(path, bytes.size());
    return true;
}

bool TFaultyFileSystem::CreateFolder(const std::string& path)
{
    if (Strike("create folder " + path)) {
        Struck();
        return false;
    }
    return TFileSystemWrapper::CreateFolder(path);
}

bool TFaultyFileSystem::IsReadOnly(const std::string& path)
{
    // Faked paths are read-only whatever the base says; this check counts as no operation.
    return FReadOnly.count(path) > 0 || TFileSystemWrapper::IsReadOnly(path);
}

int64_t TFaultyFileSystem::FreeSpace(const std::string& folder)
{
    // A negative setting, -1 by default, defers to the base.
    return FFreeSpace >= 0 ? FFreeSpace : TFileSystemWrapper::FreeSpace(folder);
}

bool TFaultyFileSystem::SyncFolder(const std::string& folder)
{
    if (Strike("sync folder " + folder)) {
        Struck();
        return false;
    }
    return TFileSystemWrapper::SyncFolder(folder);
}
