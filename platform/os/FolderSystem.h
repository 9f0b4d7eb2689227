#pragma once
// The few folder operations the standard folders need, behind a seam so that tests can
// script failures. The real implementation works on the process's file system.

#include <string>

class TFolderSystem
{
public:
    virtual ~TFolderSystem() = default;
    // True when the path names an existing folder (a link to a folder counts).
    virtual bool FolderExists(const std::string& path) = 0;
    // Creates one folder level; its parent must exist. Failure is reported by the result only.
    virtual bool CreateFolder(const std::string& path) = 0;
    // Makes the folder the process's current folder; false when that fails.
    virtual bool SetCurrentFolder(const std::string& path) = 0;
    virtual std::string CurrentFolder() = 0;

    // The real file system; lives for the whole process.
    static TFolderSystem& Real();
};
