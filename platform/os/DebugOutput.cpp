/*
 * Sends debug text to a replaceable output that is stored in an atomic pointer and defaults to
 * standard error; each Write adds a newline and flushes.
 */
#include "DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace
{

TStdErrDebugOutput gStdErr;
std::atomic<TDebugOutput*> gDebugOutput{&gStdErr};

} // namespace

void TStdErrDebugOutput::Write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

TDebugOutput& DebugOutput()
{
    return *gDebugOutput.load();
}

TDebugOutput* InstallDebugOutput(TDebugOutput* seam)
{
    return gDebugOutput.exchange(seam ? seam : &gStdErr);
}

void OutputDebugString(const std::string& text)
{
    DebugOutput().Write(text);
}
