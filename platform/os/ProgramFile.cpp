/*
 * Answers the program file's path and the command line from /proc/self, each of which can be
 * replaced by an override kept under one mutex. It also reports a file's existence, kind, size and
 * local modification time as a date-time value, and lists folders through the installed file
 * system.
 */
#include "ProgramFile.h"

#include "FileSystem.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::mutex gOverrideLock;
std::string gOverride;
std::vector<std::string> gArguments;

} // namespace

std::string ProgramFilePath()
{
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        if (!gOverride.empty())
            return gOverride;
    }
    char buffer[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length n; a
    // failure or an empty result gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string OverrideProgramFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gOverrideLock);
    std::string previous = gOverride;
    gOverride = path;
    return previous;
}

std::vector<std::string> ProgramArguments()
{
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        if (!gArguments.empty())
            return gArguments;
    }
    // The kernel keeps the command line as NUL-terminated arguments.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    // Splits at each NUL, and the final NUL ends the last argument without adding an empty one:
    // "a\0\0b\0" gives a, an empty argument, and b.
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

void OverrideProgramArguments(const std::vector<std::string>& arguments)
{
    std::lock_guard<std::mutex> lock(gOverrideLock);
    gArguments = arguments;
}

long ProcessId()
{
    return static_cast<long>(::getpid());
}

TFileFacts FileFacts(const std::string& path)
{
    TFileFacts facts;
    struct stat info {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return facts;
    facts.Exists = true;
    facts.IsFolder = S_ISDIR(info.st_mode);
    facts.Size = static_cast<int64_t>(info.st_size);
    std::tm local{};
    const time_t seconds = info.st_mtim.tv_sec;
    localtime_r(&seconds, &local);
    // The whole days come from EncodeDate and the time of day is added as a fraction of 86400
    // seconds, so 18:00:00 adds 0.75.
    facts.Modified = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                     (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
    return facts;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    FileSystem().ListFolder(folder, names);
    return names;
}
