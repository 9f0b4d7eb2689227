#include "IniFile.h"
#include "AsciiText.h"

#include "Exception.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct TLine {
    std::string Body;   // without its line end
    std::string Ending; // "\r\n", "\n" or "" for a last line without one
};

std::vector<TLine> SplitLines(const std::string& text)
{
    std::vector<TLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        TLine line;
        if (nl == std::string::npos) {
            line.Body = text.substr(start);
            start = text.size();
        } else {
            size_t end = nl;
            line.Ending = "\n";
            if (end > start && text[end - 1] == '\r') {
                --end;
                line.Ending = "\r\n";
            }
            line.Body = text.substr(start, end - start);
            start = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b)
{
    return AsciiSameText(a, b);
}

// A section header's name, or false when the line is not a header.
bool HeaderName(const std::string& body, std::string& name)
{
    const std::string t = Trim(body);
    if (t.empty() || t[0] != '[')
        return false;
    const size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// A key line's key and value, or false for comments, blanks and lines without "=".
bool KeyLine(const std::string& body, std::string& key, std::string& value)
{
    const std::string t = Trim(body);
    if (t.empty() || t[0] == ';')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

// Line breaks inside a name or value would start lines of their own (a value could then add
// keys or sections), so each becomes a blank.
std::string OneLine(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c == '\r' || c == '\n')
            c = ' ';
    return result;
}

// A section or key name as it stands in the file once written: on one line, trimmed. Reads and
// writes both compare this form, so a name given with a line break finds the line it was
// written as.
std::string StoredName(const std::string& name)
{
    return Trim(OneLine(name));
}

// Index of the first header line of the section, or npos.
size_t FindSection(const std::vector<TLine>& lines, const std::string& section)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i)
        if (HeaderName(lines[i].Body, name) && SameName(name, StoredName(section)))
            return i;
    return std::string::npos;
}

std::string Join(const std::vector<TLine>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line.Body + line.Ending;
    return text;
}

TDiskProfileFiles gDiskProfileFiles;
std::atomic<TProfileFiles*> gProfileFiles{&gDiskProfileFiles};

enum class TLoad { Missing, Read, Failed };

TLoad LoadFile(const std::string& file, std::string& text)
{
    text.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TLoad::Missing : TLoad::Failed;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return TLoad::Failed;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return TLoad::Read;
}

// Writes the whole file through a new file beside it that then replaces it.
bool StoreFile(const std::string& file, const std::string& text)
{
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

bool IniText::Read(const std::string& text, const std::string& section, const std::string& key,
                   std::string& value)
{
    const auto lines = SplitLines(text);
    const size_t start = FindSection(lines, section);
    if (start == std::string::npos)
        return false;
    std::string name, k, v;
    for (size_t i = start + 1; i < lines.size(); ++i) {
        if (HeaderName(lines[i].Body, name))
            break;
        if (KeyLine(lines[i].Body, k, v) && SameName(k, StoredName(key))) {
            value = v;
            return true;
        }
    }
    return false;
}

TIniEntries IniText::ReadSection(const std::string& text, const std::string& section)
{
    TIniEntries entries;
    const auto lines = SplitLines(text);
    const size_t start = FindSection(lines, section);
    if (start == std::string::npos)
        return entries;
    std::string name, k, v;
    for (size_t i = start + 1; i < lines.size(); ++i) {
        if (HeaderName(lines[i].Body, name))
            break;
        if (KeyLine(lines[i].Body, k, v))
            entries.emplace_back(k, v);
    }
    return entries;
}

std::vector<std::string> IniText::Sections(const std::string& text)
{
    std::vector<std::string> names;
    std::string name;
    for (const auto& line : SplitLines(text))
        if (HeaderName(line.Body, name))
            names.push_back(name);
    return names;
}

std::string IniText::Write(const std::string& text, const std::string& section, const std::string& key,
                           const std::string& value)
{
    auto lines = SplitLines(text);
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n"
                            : text.find('\n') != std::string::npos ? "\n"
                                                                   : "\r\n";
    const std::string newLine = StoredName(key) + "=" + OneLine(value);
    const size_t start = FindSection(lines, section);
    if (start == std::string::npos) {
        if (!lines.empty()) {
            if (lines.back().Ending.empty())
                lines.back().Ending = eol;
            if (!Trim(lines.back().Body).empty())
                lines.push_back({"", eol});
        }
        lines.push_back({"[" + StoredName(section) + "]", eol});
        lines.push_back({newLine, eol});
        return Join(lines);
    }
    std::string name, k, v;
    size_t lastContent = start; // the section's last line that is not blank
    size_t i = start + 1;
    for (; i < lines.size(); ++i) {
        if (HeaderName(lines[i].Body, name))
            break;
        if (KeyLine(lines[i].Body, k, v) && SameName(k, StoredName(key))) {
            lines[i].Body = newLine;
            return Join(lines);
        }
        if (!Trim(lines[i].Body).empty())
            lastContent = i;
    }
    if (lines[lastContent].Ending.empty())
        lines[lastContent].Ending = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), {newLine, eol});
    return Join(lines);
}

bool TDiskProfileFiles::ReadString(const std::string& file, const std::string& section,
                                   const std::string& key, const std::string& defaultValue,
                                   std::string& value)
{
    value = defaultValue;
    std::string text;
    const TLoad load = LoadFile(file, text);
    if (load == TLoad::Read)
        IniText::Read(text, section, key, value);
    return load != TLoad::Failed;
}

bool TDiskProfileFiles::WriteString(const std::string& file, const std::string& section,
                                    const std::string& key, const std::string& value)
{
    std::string text;
    if (LoadFile(file, text) == TLoad::Failed)
        return false;
    return StoreFile(file, IniText::Write(text, section, key, value));
}

bool TDiskProfileFiles::ReadSection(const std::string& file, const std::string& section, TIniEntries& entries)
{
    entries.clear();
    std::string text;
    const TLoad load = LoadFile(file, text);
    if (load == TLoad::Read)
        entries = IniText::ReadSection(text, section);
    return load != TLoad::Failed;
}

bool TMemoryProfileFiles::ReadString(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& defaultValue,
                                     std::string& value)
{
    value = defaultValue;
    const int call = Reads++;
    if (FailReadsFrom >= 0 && call >= FailReadsFrom)
        return false;
    const auto it = Files.find(file);
    if (it != Files.end())
        IniText::Read(it->second, section, key, value);
    return true;
}

bool TMemoryProfileFiles::WriteString(const std::string& file, const std::string& section,
                                      const std::string& key, const std::string& value)
{
    const int call = Writes++;
    if (FailWritesFrom >= 0 && call >= FailWritesFrom)
        return false;
    Files[file] = IniText::Write(Files[file], section, key, value);
    return true;
}

bool TMemoryProfileFiles::ReadSection(const std::string& file, const std::string& section,
                                      TIniEntries& entries)
{
    entries.clear();
    const int call = Reads++;
    if (FailReadsFrom >= 0 && call >= FailReadsFrom)
        return false;
    const auto it = Files.find(file);
    if (it != Files.end())
        entries = IniText::ReadSection(it->second, section);
    return true;
}

TProfileFiles& ProfileFiles()
{
    return *gProfileFiles.load();
}

TProfileFiles* InstallProfileFiles(TProfileFiles* seam)
{
    return gProfileFiles.exchange(seam ? seam : &gDiskProfileFiles);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    std::string value;
    ProfileFiles().ReadString(FFileName, section, key, defaultValue, value);
    return value;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const
{
    if (!ProfileFiles().WriteString(FFileName, section, key, value))
        throw Exception("Unable to write to " + FFileName);
}

TIniEntries TIniFile::ReadSection(const std::string& section) const
{
    TIniEntries entries;
    ProfileFiles().ReadSection(FFileName, section, entries);
    return entries;
}
