#pragma once
// Pretending another program file or command line for one scope: the guards put the real ones
// back when the scope ends, however it ends (a failed ASSERT included).

#include "ProgramFile.h"

#include <string>
#include <utility>
#include <vector>

// Makes ProgramFilePath() return the path for the scope; Set changes it within the scope.
class TProgramFileGuard
{
public:
    explicit TProgramFileGuard(const std::string& path) : FPrevious(OverrideProgramFilePath(path)) {}
    ~TProgramFileGuard() { OverrideProgramFilePath(FPrevious); }
    TProgramFileGuard(const TProgramFileGuard&) = delete;
    TProgramFileGuard& operator=(const TProgramFileGuard&) = delete;
    void Set(const std::string& path) { OverrideProgramFilePath(path); }

private:
    std::string FPrevious;
};

// Makes ProgramArguments() return the arguments for the scope; Set changes them within the scope.
// The real command line comes back at the end.
class TProgramArgumentsGuard
{
public:
    explicit TProgramArgumentsGuard(std::vector<std::string> arguments = {})
    {
        OverrideProgramArguments(std::move(arguments));
    }
    ~TProgramArgumentsGuard() { OverrideProgramArguments({}); }
    TProgramArgumentsGuard(const TProgramArgumentsGuard&) = delete;
    TProgramArgumentsGuard& operator=(const TProgramArgumentsGuard&) = delete;
    void Set(const std::vector<std::string>& arguments) { OverrideProgramArguments(arguments); }
};
