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

// The desktop's handler: OPEN, EDIT and EXPLORE hand a URL (web and mail addresses as they are,
// paths as file URLs) to the desktop's default application; PRINT starts "lp" with the file as its
// only argument.
class TDesktopShell : public TShell
{
public:
    bool Perform(const std::string& verb, const std::string& target, std::string& error) override;
};

// Records every call and answers with a fixed result.
class TRecordingShell : public TShell
{
public:
    struct TCall {
        std::string Verb;
        std::string Target;
    };
    bool Perform(const std::string& verb, const std::string& target, std::string& error) override
    {
        Calls.push_back({verb, target});
        if (!Succeed)
            error = FailureText;
        return Succeed;
    }
    std::vector<TCall> Calls;
    bool Succeed = true;
    std::string FailureText = "No application is associated with the specified file.";
};

// The installed shell (the desktop one by default); callers never own it.
TShell& Shell();
// Installs a shell (nullptr: the desktop one) and returns the one it replaced; the caller keeps ownership.
TShell* InstallShell(TShell* shell);
