/*
 * Keeps files as strings in the owner's Files map and folders as paths in Folders. OpenAppend
 * hands out handles that append to Files by path and keep the owner's counters: OpenFiles rises at
 * each open and falls once, at Close or at destruction of a handle never closed. Each Fail switch
 * is read at the moment of the call.
 */
#include "MemoryTextFiles.h"

namespace
{

class TMemoryAppendFile : public TAppendFile
{
public:
    TMemoryAppendFile(TMemoryTextFiles& owner, std::string path) : FOwner(owner), FPath(std::move(path)) {}
    ~TMemoryAppendFile() override
    {
        if (FOpen)
            --FOwner.OpenFiles;
    }
    bool Write(const std::string& bytes, std::string& error) override
    {
        if (!FOpen || FOwner.FailWrite) {
            error = "write failed";
            return false;
        }
        FOwner.Files[FPath] += bytes;
        return true;
    }
    bool Close(std::string& error) override
    {
        if (!FOpen) {
            error = "file not open";
            return false;
        }
        // The handle is released before the FailClose check, so a failing close still lowers
        // OpenFiles; CloseCount counts only successful closes.
        FOpen = false;
        --FOwner.OpenFiles;
        if (FOwner.FailClose) {
            error = "close failed";
            return false;
        }
        ++FOwner.CloseCount;
        return true;
    }

private:
    TMemoryTextFiles& FOwner;
    std::string FPath;
    bool FOpen = true;
};

} // namespace

bool TMemoryTextFiles::ForceFolders(const std::string& folder, std::string& error)
{
    if (FailForceFolders) {
        error = "cannot create folder";
        return false;
    }
    // The search starts at 1 so a leading slash adds no empty entry: "/a/b/c" adds "/a", "/a/b"
    // and "/a/b/c".
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        Folders.insert(folder.substr(0, slash));
    Folders.insert(folder);
    return true;
}

bool TMemoryTextFiles::CreateEmpty(const std::string& path, std::string& error)
{
    // An existing path also fails; when both apply, the FailCreate message wins.
    if (FailCreate || Files.count(path)) {
        error = FailCreate ? "cannot create file" : "file exists";
        return false;
    }
    Files[path] = "";
    return true;
}

std::unique_ptr<TAppendFile> TMemoryTextFiles::OpenAppend(const std::string& path, std::string& error)
{
    // Appending needs a file that CreateEmpty or a test put in Files.
    if (FailOpen || !Files.count(path)) {
        error = FailOpen ? "cannot open file" : "file not found";
        return nullptr;
    }
    ++OpenCount;
    ++OpenFiles;
    return std::make_unique<TMemoryAppendFile>(*this, path);
}
