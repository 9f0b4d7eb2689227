#pragma once
// An in-memory folder system for tests: folders are a set of paths, creation of chosen paths
// fails, and every creation attempt and current-folder change is recorded.

#include "FolderSystem.h"

#include <set>
#include <string>
#include <vector>

class TScriptedFolders : public TFolderSystem
{
public:
    std::set<std::string> Existing;
    std::set<std::string> FailCreate;
    std::vector<std::string> CreateAttempts;
    std::string Current = "/start";

    bool FolderExists(const std::string& path) override { return Existing.count(path) != 0; }
    bool CreateFolder(const std::string& path) override
    {
        CreateAttempts.push_back(path);
        if (FailCreate.count(path))
            return false;
        Existing.insert(path);
        return true;
    }
    bool SetCurrentFolder(const std::string& path) override
    {
        if (!FolderExists(path))
            return false;
        Current = path;
        return true;
    }
    std::string CurrentFolder() override { return Current; }
};
