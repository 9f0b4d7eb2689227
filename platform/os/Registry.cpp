/*
 * Stores string values under backslash-separated keys that are compared without regard to ASCII
 * letter case. The in-memory registry keeps every write in a list. The file registry rereads an
 * escaped, tab-separated line file on each call and rewrites the whole file through a temporary
 * file on each write. Registry() returns the installed registry or, when none is installed, one
 * file registry beside the program file.
 */
#include "Registry.h"

#include "FileSystem.h"
#include "ProgramFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace
{

std::string Folded(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool SameKey(const std::string& a, const std::string& b)
{
    return Folded(a) == Folded(b);
}

// True when `key` is `stored` or one of its parents.
bool CoversKey(const std::string& stored, const std::string& key)
{
    if (SameKey(stored, key))
        return true;
    // A parent matches only at a whole key segment: the key "A\B" is covered by a stored "a\b\C",
    // because the stored character after the first three is a backslash, but not by "A\BX\C".
    return stored.size() > key.size() && stored[key.size()] == '\\' &&
           SameKey(stored.substr(0, key.size()), key);
}

using TEntries = std::vector<std::pair<std::string, std::string>>;

bool HasKey(const TEntries& entries, const std::string& key)
{
    for (const auto& entry : entries)
        if (CoversKey(entry.first, key))
            return true;
    return false;
}

std::string ValueOf(const TEntries& entries, const std::string& key)
{
    for (const auto& entry : entries)
        if (SameKey(entry.first, key))
            return entry.second;
    return {};
}

void Put(TEntries& entries, const std::string& key, const std::string& value)
{
    for (auto& entry : entries)
        if (SameKey(entry.first, key)) {
            entry.second = value;
            return;
        }
    entries.emplace_back(key, value);
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the end is kept as it is; any other escaped character stands for
        // itself, so a doubled backslash gives one.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

TEntries ReadEntries(const std::string& path)
{
    TEntries entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        // Escaped turns tabs into \t, so the first raw tab always ends the key; lines without a
        // tab are skipped, and a file that is missing gives no entries.
        if (tab == std::string::npos)
            continue;
        entries.emplace_back(Unescaped(line.substr(0, tab)), Unescaped(line.substr(tab + 1)));
    }
    return entries;
}

bool WriteEntries(const std::string& path, const TEntries& entries, std::string& error)
{
    std::string bytes;
    for (const auto& [key, value] : entries)
        bytes += Escaped(key) + "\t" + Escaped(value) + "\n";
    const std::string temporary = path + ".new";
    // The data is written to path.new and renamed over the file only after fsync, so a failed
    // write leaves the old file whole; O_NOFOLLOW fails on a link at the temporary name, and mode
    // 0600 limits the file to its owner.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

TRegistry* Installed = nullptr;

} // namespace

bool TMemoryRegistry::KeyExists(const std::string& key)
{
    return HasKey(Writes, key);
}

std::string TMemoryRegistry::ReadDefault(const std::string& key)
{
    std::string value;
    // Writes are appended rather than replaced, so the last matching write wins.
    for (const auto& [k, v] : Writes)
        if (SameKey(k, key))
            value = v;
    return value;
}

bool TMemoryRegistry::WriteDefault(const std::string& key, const std::string& value, std::string& error)
{
    if (FailWrite) {
        error = "write refused";
        return false;
    }
    Writes.emplace_back(key, value);
    return true;
}

bool TFileRegistry::KeyExists(const std::string& key)
{
    return HasKey(ReadEntries(FPath), key);
}

std::string TFileRegistry::ReadDefault(const std::string& key)
{
    return ValueOf(ReadEntries(FPath), key);
}

bool TFileRegistry::WriteDefault(const std::string& key, const std::string& value, std::string& error)
{
    // The file is read, changed and rewritten whole each time; Put keeps the spelling of an
    // existing key and changes only its value.
    TEntries entries = ReadEntries(FPath);
    Put(entries, key, value);
    return WriteEntries(FPath, entries, error);
}

std::string TFileRegistry::DefaultPath()
{
    const std::string exe = ProgramFilePath();
    std::string name = FileNameOfPath(exe);
    // The name is cut at its first dot, so a program named app.bin gets app.REG in its own folder.
    name = name.substr(0, name.find('.'));
    return JoinPath(FolderOfPath(exe), name + ".REG");
}

TRegistry& Registry()
{
    std::lock_guard guard(RegistryLock());
    // The lock covers only the choice of registry, not the calls made on the registry it returns;
    // the file registry is built on first use only when none is installed.
    if (Installed)
        return *Installed;
    static TFileRegistry program(TFileRegistry::DefaultPath());
    return program;
}

TRegistry* InstallRegistry(TRegistry* registry)
{
    std::lock_guard guard(RegistryLock());
    TRegistry* previous = Installed;
    Installed = registry;
    return previous;
}
