#pragma once
// The program's private temporary folder: "tallowin-<uid>" under $TMPDIR (else /tmp), mode 0700;
// when that cannot be used (another user made it first, say), a private folder in
// $XDG_RUNTIME_DIR, else ~/.cache/tallowin. It stands wherever the program names "C:\TEMP" or
// "c:\temp". Files in it are created exclusively with mode 0600, and a name that comes from data is
// cut to its base name first, so neither another user nor a stored name can redirect a write.

#include "Exception.h"

#include <string>
#include <vector>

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
    // Throws ETempFolderError when no private folder can be used.
    virtual std::string Path() = 0;
    // Why Path() names a fallback folder, as a text for the user; "" while it names the usual one.
    virtual std::string FallbackNotice() const { return {}; }
    // Shows the fallback notice through the gateway as a warning, once for this folder; does
    // nothing while there is none.
    void TellFallback();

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

private:
    bool FToldFallback = false;
};

class TPrivateTempFolder : public TTempFolder
{
public:
    // `root`: the parent folder ("" for $TMPDIR, else /tmp). `uid`: the owner the folder must have
    // and the number in its name (-1 for the effective user id). The folder under $TMPDIR falls
    // back to StandardFallbacks(); one under a root of the caller's choosing has no fallback.
    explicit TPrivateTempFolder(std::string root = "", long uid = -1);
    // The same with the folders to try, in order, when the usual one cannot be used.
    TPrivateTempFolder(std::string root, long uid, std::vector<std::string> fallbacks);

    std::string Path() override;
    std::string FallbackNotice() const override { return FNotice; }

    // A private folder in $XDG_RUNTIME_DIR when that is this user's and closed to others, then
    // ~/.cache/tallowin.
    static std::vector<std::string> StandardFallbacks();

private:
    std::string FRoot;
    unsigned long FUid;
    bool FStandardFallbacks;
    std::vector<std::string> FFallbacks;
    std::string FFallback; // the fallback in use; once taken, it stays for the run
    std::string FNotice;
};

// Makes `path` a private folder of user `uid`: created with mode 0700 when missing, a looser mode
// tightened; refused when it is a link, not a folder or another user's. "" when the folder is fit
// for use, else why not.
std::string MakePrivateFolder(const std::string& path, unsigned long uid);

// "$XDG_RUNTIME_DIR/tallowin" made private, when $XDG_RUNTIME_DIR names a folder of this user that
// nobody else may enter; "" otherwise.
std::string PrivateRuntimeFolder();

// The installed folder (the real one by default); callers never own it.
TTempFolder& TempFolder();
// Installs a folder (nullptr: the real one) and returns the one it replaced; the caller keeps ownership.
TTempFolder* InstallTempFolder(TTempFolder* folder);

// The user's home folder ($HOME when absolute, else the password entry's); "" when unknown.
std::string HomeFolder();
// "c:" and "c:\" (any case, "/" too) as a starting folder mean the home folder; any other folder
// comes back unchanged.
std::string MapStartFolder(const std::string& folder);
