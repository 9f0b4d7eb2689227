#pragma once
// The running program file and facts about files that the services describe (size, date).

#include "DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

// Full path of the running program file. Tests may pretend another path.
std::string ProgramFilePath();
// Makes ProgramFilePath() return `path` ("" goes back to the real program file); returns the
// previous override. For tests and for tools that run the services outside the program.
std::string OverrideProgramFilePath(const std::string& path);

// The command line: the program file first, then every argument as given. Tests may pretend
// another command line.
std::vector<std::string> ProgramArguments();
// Makes ProgramArguments() return `arguments` (an empty vector goes back to the real command line).
void OverrideProgramArguments(const std::vector<std::string>& arguments);

// The id of this process.
long ProcessId();

struct TFileFacts {
    bool Exists = false;
    bool IsFolder = false;
    int64_t Size = 0;
    TDateTime Modified = 0; // local time
};

// Facts about a file or folder (links followed); Exists is false when it cannot be read.
TFileFacts FileFacts(const std::string& path);

// Names of the entries of a folder ("." and ".." left out), in the order the system gives, read
// through the installed file system; empty when the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);
