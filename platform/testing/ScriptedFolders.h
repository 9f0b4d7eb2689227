#pragma once
// A file system for tests whose folders are a set of paths: creation of chosen paths fails, and
// every creation attempt and current-folder change is recorded; paths resolve against the scripted
// current folder. File calls go to a real one.

#include "FileSystem.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

class TScriptedFolders : public TFileSystemWrapper
{
public:
    explicit TScriptedFolders(TFileSystem& base = RealFileSystem()) : TFileSystemWrapper(base) {}

    std::set<std::string> Existing;
    std::set<std::string> FailCreate;
    std::vector<std::string> CreateAttempts;
    std::string Current = "/start";

    bool FolderExists(const std::string& path) override { return Existing.count(path) != 0; }
    bool CreateFolder(const std::string& path) override
    {
        CreateAttempts.push_back(path);
        if (FailCreate.count(path)) {
            SetLastError(EACCES);
            return false;
        }
        Existing.insert(path);
        return true;
    }
    bool SetCurrentFolder(const std::string& path) override
    {
        if (!FolderExists(path)) {
            SetLastError(ENOENT);
            return false;
        }
        Current = path;
        return true;
    }
    std::string CurrentFolder() override { return Current; }
    // The scripted folders hold no links: a path resolves against Current and as written.
    std::string ResolvePath(const std::string& path) override
    {
        std::filesystem::path absolute(path);
        if (absolute.is_relative())
            absolute = std::filesystem::path(Current) / absolute;
        std::string resolved = absolute.lexically_normal().string();
        while (resolved.size() > 1 && resolved.back() == '/')
            resolved.pop_back();
        return resolved;
    }
};
