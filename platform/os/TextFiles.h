#pragma once
// The text-file seam used by writers that append lines to a file (the log file): folder creation,
// creating an empty file with mode 0600, and appending to an existing file. The real one works on
// the disk; the memory one keeps files in memory and fails on request, for tests.

#include <map>
#include <memory>
#include <set>
#include <string>

// A file open for appending. Write hands the bytes to the operating system before it returns.
class TAppendFile
{
public:
    virtual ~TAppendFile() = default;
    virtual bool Write(const std::string& bytes, std::string& error) = 0;
    virtual bool Close(std::string& error) = 0;
};

class TTextFiles
{
public:
    virtual ~TTextFiles() = default;
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool FolderExists(const std::string& folder) = 0;
    // Creates the folder with all missing parents (mode 0700 for new folders).
    virtual bool ForceFolders(const std::string& folder, std::string& error) = 0;
    // Creates an empty file with mode 0600; fails when the file exists.
    virtual bool CreateEmpty(const std::string& path, std::string& error) = 0;
    // Opens an existing file for appending; nullptr (and the reason in `error`) on failure.
    virtual std::unique_ptr<TAppendFile> OpenAppend(const std::string& path, std::string& error) = 0;
};

class TDiskTextFiles : public TTextFiles
{
public:
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& folder) override;
    bool ForceFolders(const std::string& folder, std::string& error) override;
    bool CreateEmpty(const std::string& path, std::string& error) override;
    std::unique_ptr<TAppendFile> OpenAppend(const std::string& path, std::string& error) override;
};

// The installed seam (the disk one by default); callers never own it.
TTextFiles& TextFiles();
// Installs a seam (nullptr: the disk one) and returns the one it replaced; the caller keeps ownership.
TTextFiles* InstallTextFiles(TTextFiles* seam);
