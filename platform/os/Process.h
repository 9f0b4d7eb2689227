#pragma once
// The process-start seam: starts another program detached from this one, from an argument vector
// (the program and its arguments), never through a shell, without waiting for it to end.

#include <string>
#include <vector>

// The start of the reason a start gives when the working folder could not be entered.
inline constexpr const char* kCannotEnterFolder = "Unable to enter the folder ";

class TProcessStarter
{
public:
    virtual ~TProcessStarter() = default;
    // Starts arguments[0] (looked up on PATH when it has no "/") with the rest as its arguments.
    // Returns false with the reason in `error` when it could not be started.
    virtual bool StartDetached(const std::vector<std::string>& arguments, std::string& error) = 0;
    // The same in the working folder `folder` ("": this process's current folder). The program
    // gets this process's environment and its standard streams, and no other open file. When the
    // folder cannot be entered nothing starts and `error` begins with kCannotEnterFolder.
    // This default serves only "" and refuses a folder; the system starter overrides it.
    virtual bool StartDetachedIn(const std::vector<std::string>& arguments, const std::string& folder,
                                 std::string& error);
};

class TSystemProcessStarter : public TProcessStarter
{
public:
    bool StartDetached(const std::vector<std::string>& arguments, std::string& error) override;
    bool StartDetachedIn(const std::vector<std::string>& arguments, const std::string& folder,
                         std::string& error) override;
};

// The installed seam (the system one by default); callers never own it.
TProcessStarter& ProcessStarter();
// Installs a seam (nullptr: the system one) and returns the one it replaced; the caller keeps ownership.
TProcessStarter* InstallProcessStarter(TProcessStarter* seam);

// This process's id.
int CurrentProcessId();
// Makes the calling thread yield to the process's other threads when processors are short: for
// helper threads that must never hold up the user-interface thread. A failure changes nothing.
void LowerCurrentThreadPriority();
