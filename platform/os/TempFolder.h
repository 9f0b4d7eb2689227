#pragma once
// The program's private temporary folder: "tallowin-<uid>" under $TMPDIR (else /tmp), mode 0700.
// It stands wherever the program names "C:\TEMP" or "c:\temp". Files in it are created exclusively
// with mode 0600, and a name that comes from data is cut to its base name first, so neither another
// user nor a stored name can redirect a write.

#include "Exception.h"

#include <string>

class ETempFolderError : public Exception
{
public:
    using Exception::Exception;
};

class TTempFolder
{
public:
    virtual ~TTempFolder() = default;

    // The folder's path without a trailing "/", created when missing.
    // Throws ETempFolderError when it is a link, not a folder, another user's, or cannot be created.
    virtual std::string Path() = 0;

    // The last component of a name that may hold "/" or "\" separators; "" for "", "." and "..".
    static std::string SafeName(const std::string& name);
    // Path() + "/" + SafeName(name); throws ETempFolderError when the safe name is empty.
    std::string FilePath(const std::string& name);
    // Creates the file exclusively (mode 0600, links not followed) and writes the bytes; with
    // `replace` an existing entry of that name is removed first. Returns the path.
    // Throws ETempFolderError with the reason on failure.
    std::string WriteFile(const std::string& name, const std::string& bytes, bool replace = true);

    // True when `path` names the fixed temporary folder "C:\TEMP" in any letter case, with or
    // without a trailing separator or a file below it; `rest` receives what follows the folder.
    static bool IsFixedTempPath(const std::string& path, std::string& rest);
    // "C:\TEMP\x" -> FilePath("x"), "C:\TEMP" -> Path(); other paths come back unchanged.
    std::string MapFixedTempPath(const std::string& path);
};

class TPrivateTempFolder : public TTempFolder
{
public:
    // `root`: the parent folder ("" for $TMPDIR, else /tmp). `uid`: the owner the folder must have
    // and the number in its name (-1 for the effective user id).
    explicit TPrivateTempFolder(std::string root = "", long uid = -1);
    std::string Path() override;

private:
    std::string FRoot;
    unsigned long FUid;
};

// The installed folder (the real one by default); callers never own it.
TTempFolder& TempFolder();
// Installs a folder (nullptr: the real one) and returns the one it replaced; the caller keeps ownership.
TTempFolder* InstallTempFolder(TTempFolder* folder);
