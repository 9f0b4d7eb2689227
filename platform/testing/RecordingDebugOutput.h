#pragma once
// A debugger output for tests: keeps the texts written to it.

#include "DebugOutput.h"

#include <mutex>
#include <string>
#include <vector>

class TRecordingDebugOutput : public TDebugOutput
{
public:
    void Write(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTexts.push_back(text);
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FTexts;
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FTexts;
};
