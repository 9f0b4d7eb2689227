/*
 * Parses INI text into lines and sections once, answers reads from per-section indexes built on
 * first use, and records writes as new lines chained after existing ones, so untouched lines
 * re-emit byte for byte. TIniText keeps every line in FLines: the FRead lines as read, each with a
 * Following list of lines added after it, plus FAtEnd for lines added after the last read line;
 * Text walks that tree. TIniFile loads the whole file through the installed TProfileFiles seam on
 * each call and stores the whole new text on a write, which the disk seam puts in place by
 * renaming a temporary file.
 */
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

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t npos = std::string::npos;

// A section header's name, or false when the line is not a header.
bool HeaderName(const std::string& body, std::string& name)
{
    // Any trimmed line starting with "[" is a header, even without "]": "[ab" names "ab", and
    // "[a]b" names "a".
    const std::string t = AsciiTrim(body);
    if (t.empty() || t[0] != '[')
        return false;
    const size_t close = t.find(']');
    name = AsciiTrim(t.substr(1, close == npos ? npos : close - 1));
    return true;
}

// A key line's key and value, or false for comments, blanks and lines without "=".
bool KeyLine(const std::string& body, std::string& key, std::string& value)
{
    const std::string t = AsciiTrim(body);
    if (t.empty() || t[0] == ';')
        return false;
    const size_t eq = t.find('=');
    if (eq == npos)
        return false;
    key = AsciiTrim(t.substr(0, eq));
    value = AsciiTrim(t.substr(eq + 1));
    // Quotes go only when both ends match: "a" in double quotes gives a, 'a" is kept, and a lone
    // quote character is kept because two are needed.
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
    return AsciiTrim(OneLine(name));
}

TDiskProfileFiles gDiskProfileFiles;
std::atomic<TProfileFiles*> gProfileFiles{&gDiskProfileFiles};

enum class TLoad { Missing, Read, Failed };

TLoad LoadFile(const std::string& file, std::string& text)
{
    text.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file, or a path through something that is not a folder, counts as absent; any
    // other open error is a failure.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TLoad::Missing : TLoad::Failed;
    struct stat info {
    };
    // The size only reserves space; reading goes on until read returns 0, so a file whose size
    // reports 0 still reads whole.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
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
    // The process id keeps two processes from sharing a temporary; a leftover with the same name
    // is removed first because O_EXCL would refuse it.
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop resumes at done; EINTR retries, and a
    // count of zero or less fails the store.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // close can report a write error that surfaced late, so it also fails the store.
    if (::close(fd) != 0)
        ok = false;
    // rename swaps the file in one step, so readers see either the old or the new text; on any
    // failure the temporary is removed and the old file stays.
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

TIniText::TIniText(const std::string& text) : FTail(npos)
{
    size_t start = 0;
    // The mark is skipped so that the first line parses as a header or key; Text writes it back.
    if (text.compare(0, 3, kByteOrderMark) == 0) {
        FMark = true;
        start = 3;
    }
    // Written lines use CR LF if any line has it, else LF if there is any LF, else CR LF:
    // "a\nb\r\n" gives CR LF, "a\nb" gives LF, "a" gives CR LF.
    FEol = text.find("\r\n") != npos ? "\r\n" : text.find('\n') != npos ? "\n" : "\r\n";
    std::string name;
    while (start < text.size()) {
        // Lines split at LF; a CR just before the LF joins the ending, and a CR anywhere else
        // stays in the body.
        const size_t nl = text.find('\n', start);
        TLine line;
        if (nl == npos) {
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
        // Each header closes the previous section's range; a repeated name keeps the index of its
        // first section, because emplace does not overwrite.
        if (HeaderName(line.Body, name)) {
            if (!FSections.empty())
                FSections.back().End = FLines.size();
            TSection section;
            section.Header = FLines.size();
            FSectionIndex.emplace(AsciiUpperCase(name), FSections.size());
            FSections.push_back(std::move(section));
        }
        FLines.push_back(std::move(line));
    }
    if (!FSections.empty())
        FSections.back().End = FLines.size();
    FRead = FLines.size();
    if (FRead > 0)
        FTail = FRead - 1;
}

TIniText::TSection* TIniText::Find(const std::string& section) const
{
    // Names are trimmed and upper-cased, so " main " and "MAIN" find the same section; the
    // section's keys are indexed on its first lookup, hence the mutable FSections.
    const auto found = FSectionIndex.find(AsciiUpperCase(StoredName(section)));
    if (found == FSectionIndex.end())
        return nullptr;
    TSection& result = FSections[found->second];
    if (!result.Indexed)
        Index(result);
    return &result;
}

void TIniText::Index(TSection& section) const
{
    section.Indexed = true;
    section.Anchor = section.Header;
    // Anchor ends at the last non-blank line in the range (comments count), or at the header:
    // header 0, key 1, blank 2 gives Anchor 1, so added keys go before trailing blanks.
    for (size_t i = section.Header + 1; i < section.End; ++i) {
        IndexKeyLine(section, i);
        if (!AsciiTrimView(FLines[i].Body).empty())
            section.Anchor = i;
    }
}

void TIniText::IndexKeyLine(TSection& section, size_t line) const
{
    std::string key, value;
    if (!KeyLine(FLines[line].Body, key, value))
        return;
    // KeyLines keeps every key line, duplicates too, for ReadSection; Keys keeps only the first
    // line of each key because emplace ignores later ones.
    section.KeyLines.push_back(line);
    section.Keys.emplace(AsciiUpperCase(key), line);
}

const std::string* TIniText::FindKeyLine(const std::string& section, const std::string& key) const
{
    const TSection* found = Find(section);
    if (!found)
        return nullptr;
    const auto line = found->Keys.find(AsciiUpperCase(StoredName(key)));
    return line == found->Keys.end() ? nullptr : &FLines[line->second].Body;
}

bool TIniText::Read(const std::string& section, const std::string& key, std::string& value) const
{
    const std::string* body = FindKeyLine(section, key);
    if (!body)
        return false;
    std::string k;
    // The line was found as a key line, so KeyLine succeeds again and yields the trimmed, unquoted
    // value.
    KeyLine(*body, k, value);
    return true;
}

bool TIniText::ReadAsWritten(const std::string& section, const std::string& key, std::string& value) const
{
    const std::string* body = FindKeyLine(section, key);
    if (!body)
        return false;
    // The found line holds "=", so find does not return npos: a line k = "v" gives the value with
    // its leading blank and both quotes.
    value = body->substr(body->find('=') + 1);
    return true;
}

TIniEntries TIniText::ReadSection(const std::string& section) const
{
    TIniEntries entries;
    const TSection* found = Find(section);
    if (!found)
        return entries;
    std::string key, value;
    for (const size_t line : found->KeyLines) {
        KeyLine(FLines[line].Body, key, value);
        entries.emplace_back(key, value);
    }
    return entries;
}

std::vector<std::string> TIniText::Sections() const
{
    // Read as the file reads back, so that a written line that looks like a header counts too.
    const TIniText again(Text());
    std::vector<std::string> names;
    std::string name;
    for (const auto& line : again.FLines)
        if (HeaderName(line.Body, name))
            names.push_back(name);
    return names;
}

void TIniText::EndLine(size_t line)
{
    // Lines added here always carry FEol, so only a last line read without an end ever changes.
    if (!FLines[line].Ending.empty())
        return;
    FLines[line].Ending = FEol;
    // A last line that ended in a lone CR now ends in CR LF, which makes CR LF the file's line
    // end from the next write on.
    if (!FLines[line].Body.empty() && FLines[line].Body.back() == '\r')
        FCrLfNext = true;
}

size_t TIniText::Add(std::string body)
{
    FLines.push_back({std::move(body), FEol, {}});
    return FLines.size() - 1;
}

void TIniText::AddAfterAnchor(TSection& section, std::string body)
{
    // After the section's last line that is not blank: its anchor, or the last line written there.
    auto& following = FLines[section.Anchor].Following;
    const size_t previous = following.empty() ? section.Anchor : following.back();
    EndLine(previous);
    const size_t line = Add(std::move(body));
    FLines[section.Anchor].Following.push_back(line);
    // When the section's last line was the file's last line, the new line becomes the file's end,
    // so a later new section comes after it.
    if (previous == FTail)
        FTail = line;
    IndexKeyLine(section, line);
}

void TIniText::AddAtEnd(std::string body)
{
    const size_t line = Add(std::move(body));
    FAtEnd.push_back(line);
    FTail = line;
}

void TIniText::Write(const std::string& section, const std::string& key, const std::string& value)
{
    // The key is trimmed, and line breaks in the key and value become blanks: key " a " with value
    // "x\ny" gives "a=x y".
    std::string newLine = StoredName(key) + "=" + OneLine(value);
    std::string name;
    const bool looksLikeHeader = HeaderName(newLine, name);
    if (TSection* found = Find(section)) {
        const auto line = found->Keys.find(AsciiUpperCase(StoredName(key)));
        // An existing key keeps its place and line end; only the body changes, and Keys still fits
        // because the stored key name is the same.
        if (line != found->Keys.end())
            FLines[line->second].Body = std::move(newLine);
        else
            AddAfterAnchor(*found, std::move(newLine));
    } else {
        // A new section first ends the file's last line and, unless that line is blank, adds a
        // blank line; an empty text gets neither.
        if (FTail != npos) {
            EndLine(FTail);
            if (!AsciiTrimView(FLines[FTail].Body).empty())
                AddAtEnd("");
        }
        AddAtEnd("[" + StoredName(section) + "]");
        TSection added;
        // The new section holds only its header, already indexed and anchored there, so its first
        // key follows the header directly.
        added.Header = FTail;
        added.End = FTail + 1;
        added.Indexed = true;
        added.Anchor = FTail;
        // The header as it reads back names the section; a name taken before leaves the new
        // section unreachable, as it is in the file.
        HeaderName(FLines[FTail].Body, name);
        FSectionIndex.emplace(AsciiUpperCase(name), FSections.size());
        FSections.push_back(std::move(added));
        AddAfterAnchor(FSections.back(), std::move(newLine));
    }
    // The switch to CR LF waits until this write is done, so the lines added in it keep the line
    // end they were given.
    if (FCrLfNext) {
        FEol = "\r\n";
        FCrLfNext = false;
    }
    // A key written as "[..." reads back as a header: the text is read again from scratch.
    if (looksLikeHeader)
        *this = TIniText(Text());
}

void TIniText::Emit(size_t line, std::string& text) const
{
    text += FLines[line].Body;
    text += FLines[line].Ending;
    // Recursion prints each added line right after the line it follows, before that line's later
    // siblings, so chained writes keep their order.
    for (const size_t next : FLines[line].Following)
        Emit(next, text);
}

std::string TIniText::Text() const
{
    std::string text;
    // The size is summed first so the text is built with a single allocation.
    size_t size = FMark ? 3 : 0;
    for (const auto& line : FLines)
        size += line.Body.size() + line.Ending.size();
    text.reserve(size);
    if (FMark)
        text += kByteOrderMark;
    for (size_t i = 0; i < FRead; ++i)
        Emit(i, text);
    for (const size_t line : FAtEnd)
        Emit(line, text);
    return text;
}

bool IniText::Read(const std::string& text, const std::string& section, const std::string& key,
                   std::string& value)
{
    // Each of these calls parses the whole text again.
    return TIniText(text).Read(section, key, value);
}

TIniEntries IniText::ReadSection(const std::string& text, const std::string& section)
{
    return TIniText(text).ReadSection(section);
}

std::vector<std::string> IniText::Sections(const std::string& text)
{
    return TIniText(text).Sections();
}

std::string IniText::Write(const std::string& text, const std::string& section, const std::string& key,
                           const std::string& value)
{
    TIniText ini(text);
    ini.Write(section, key, value);
    return ini.Text();
}

bool TDiskProfileFiles::Load(const std::string& file, std::string& text)
{
    // An absent file reads as empty text and succeeds; only a read error fails.
    return LoadFile(file, text) != TLoad::Failed;
}

bool TDiskProfileFiles::Store(const std::string& file, const std::string& text)
{
    return StoreFile(file, text);
}

bool TMemoryProfileFiles::Load(const std::string& file, std::string& text)
{
    text.clear();
    // The counter rises on every call, failing ones too: with FailReadsFrom 1, the first load
    // succeeds and every later one fails.
    const int call = Reads++;
    if (FailReadsFrom >= 0 && call >= FailReadsFrom)
        return false;
    const auto it = Files.find(file);
    if (it != Files.end())
        text = it->second;
    return true;
}

bool TMemoryProfileFiles::Store(const std::string& file, const std::string& text)
{
    const int call = Writes++;
    if (FailWritesFrom >= 0 && call >= FailWritesFrom)
        return false;
    Files[file] = text;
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
    std::string text, value = defaultValue;
    // When the load fails or the key is absent, Read leaves value at the default.
    if (ProfileFiles().Load(FFileName, text))
        TIniText(text).Read(section, key, value);
    return value;
}

std::string TIniFile::ReadStringAsWritten(const std::string& section, const std::string& key,
                                          const std::string& defaultValue) const
{
    std::string text, value = defaultValue;
    if (ProfileFiles().Load(FFileName, text))
        TIniText(text).ReadAsWritten(section, key, value);
    return value;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const
{
    std::string text;
    // The file is read before it is written so that every other line is kept; if the read fails,
    // the method throws and the file is left as it was.
    bool written = ProfileFiles().Load(FFileName, text);
    if (written) {
        TIniText ini(text);
        ini.Write(section, key, value);
        written = ProfileFiles().Store(FFileName, ini.Text());
    }
    if (!written)
        throw Exception("Unable to write to " + FFileName);
}

TIniEntries TIniFile::ReadSection(const std::string& section) const
{
    std::string text;
    if (!ProfileFiles().Load(FFileName, text))
        return {};
    return TIniText(text).ReadSection(section);
}
