#pragma once
// The debugger-output seam: diagnostic texts for a developer, never shown to the user.
// The real one writes each text as one line to standard error; tests record the texts.

#include <mutex>
#include <string>
#include <vector>

class TDebugOutput
{
public:
    virtual ~TDebugOutput() = default;
    virtual void Write(const std::string& text) = 0;
};

class TStdErrDebugOutput : public TDebugOutput
{
public:
    void Write(const std::string& text) override;
};

// The installed seam (standard error by default); callers never own it.
TDebugOutput& DebugOutput();
// Installs a seam (nullptr: standard error) and returns the one it replaced; the caller keeps ownership.
TDebugOutput* InstallDebugOutput(TDebugOutput* seam);
// Sends a text to the installed debugger output.
void OutputDebugString(const std::string& text);
