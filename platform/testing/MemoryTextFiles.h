#pragma once
// Text files in memory for tests, with switches that make each operation fail.

#include "TextFiles.h"

#include <map>
#include <memory>
#include <set>
#include <string>

// Files and folders in memory. Each Fail... switch makes that operation fail while it is set.
class TMemoryTextFiles : public TTextFiles
{
public:
    bool FileExists(const std::string& path) override { return Files.count(path) != 0; }
    bool FolderExists(const std::string& folder) override { return Folders.count(folder) != 0; }
    bool ForceFolders(const std::string& folder, std::string& error) override;
    bool CreateEmpty(const std::string& path, std::string& error) override;
    std::unique_ptr<TAppendFile> OpenAppend(const std::string& path, std::string& error) override;

    std::map<std::string, std::string> Files;
    std::set<std::string> Folders;
    bool FailForceFolders = false;
    bool FailCreate = false;
    bool FailOpen = false;
    bool FailWrite = false;
    bool FailClose = false;
    int OpenCount = 0;  // successful opens
    int CloseCount = 0; // successful closes
    int OpenFiles = 0;  // files open right now
};
