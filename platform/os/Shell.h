#pragma once
// The shell-verb seam: asks the desktop to open, print, explore or edit a file, folder, web
// address or e-mail address. The target always travels as one argument (a URL or a path), never
// inside a command string that a shell would interpret.

#include <string>
#include <vector>

class TShell
{
public:
    virtual ~TShell() = default;
    // `verb` is one of "OPEN", "PRINT", "EXPLORE", "EDIT" (upper case). Returns false with a reason
    // in `error` when the desktop could not act.
    virtual bool Perform(const std::string& verb, const std::string& target, std::string& error) = 0;
};

// What a shell verb acts on: a web or mail address as it is ("www." gains "http://"), anything else
// a local path given as a file URL. `LocalPath` is set for local targets.
struct TShellTarget {
    std::string Url;
    std::string LocalPath;
};
TShellTarget ResolveShellTarget(const std::string& target);

// Checks the target of a verb before anything is started: a local file or folder must exist, and
// PRINT needs a file. Returns false with the reason in `error`.
bool CheckShellTarget(const std::string& verb, const TShellTarget& target, std::string& error);

// The handler without a desktop session: OPEN, EDIT and EXPLORE start "xdg-open" with the URL as
// its one argument; PRINT starts "lp" with the file as its only argument. The desktop installs its
// own handler at start-up.
class TDesktopShell : public TShell
{
public:
    bool Perform(const std::string& verb, const std::string& target, std::string& error) override;
};

// The installed shell (the desktop one by default); callers never own it.
TShell& Shell();
// Installs a shell (nullptr: the desktop one) and returns the one it replaced; the caller keeps ownership.
TShell* InstallShell(TShell* shell);
