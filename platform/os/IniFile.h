#pragma once
// INI private-profile files: "[section]" lines and "key=value" lines. Rules:
// - section and key names are compared without regard to ASCII letter case; the first match wins;
// - names and values are trimmed (characters of code 32 or less); a value enclosed in a matching
//   pair of single or double quotes loses them;
// - lines starting with ";" are comments; lines without "=" hold no key;
// - a UTF-8 byte-order mark at the start of the file is not part of its first line, and is kept;
// - a write replaces the key's first line, or adds the key at the end of its section, or adds the
//   section at the end of the file; every other line is kept byte for byte. Line breaks in a
//   written section, key or value become blanks, so a value can never add lines of its own. A new file gets
//   mode 0600 and the file is replaced as a whole, so a failed write leaves the old one.

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using TIniEntries = std::vector<std::pair<std::string, std::string>>;

// An INI text in memory, read once: any number of reads and writes by the rules above, then the
// whole text. Each write gives the text that writing it alone into the text so far would give.
class TIniText
{
public:
    explicit TIniText(const std::string& text = "");

    // True and the value when the key exists in the section.
    bool Read(const std::string& section, const std::string& key, std::string& value) const;
    // The same, with the value exactly as the line holds it after its first "=": neither trimmed
    // nor unquoted (for a setting that must be one exact text).
    bool ReadAsWritten(const std::string& section, const std::string& key, std::string& value) const;
    // Keys and values of the section's lines, in file order ("" section: nothing).
    TIniEntries ReadSection(const std::string& section) const;
    // Section names in file order.
    std::vector<std::string> Sections() const;
    void Write(const std::string& section, const std::string& key, const std::string& value);
    std::string Text() const;

private:
    struct TLine {
        std::string Body;              // without its line end
        std::string Ending;            // "\r\n", "\n" or "" for a last line without one
        std::vector<size_t> Following; // lines written after this one, in file order
    };
    // A section as its first header names it. Its key lines are looked up when it is first used.
    struct TSection {
        size_t Header = 0;
        size_t End = 0; // one past its last line as read
        bool Indexed = false;
        size_t Anchor = 0; // its last line that is not blank, as read: new keys follow it
        std::vector<size_t> KeyLines;
        std::unordered_map<std::string, size_t> Keys; // upper-cased key -> first key line
    };

    TSection* Find(const std::string& section) const;
    // The body of the key's first line in the section; null when there is none.
    const std::string* FindKeyLine(const std::string& section, const std::string& key) const;
    void Index(TSection& section) const;
    void IndexKeyLine(TSection& section, size_t line) const;
    // Gives the line a line end when it has none.
    void EndLine(size_t line);
    size_t Add(std::string body);
    void AddAfterAnchor(TSection& section, std::string body);
    void AddAtEnd(std::string body);
    void Emit(size_t line, std::string& text) const;

    std::vector<TLine> FLines;  // the lines as read, then every line written
    size_t FRead = 0;           // number of lines as read
    std::vector<size_t> FAtEnd; // lines written after the last line as read
    size_t FTail;               // the line that ends the file now (npos: empty file)
    bool FMark = false;         // the text began with a byte-order mark
    std::string FEol;           // the line end of written lines: CR LF unless the file has LF alone
    bool FCrLfNext = false;
    mutable std::vector<TSection> FSections;
    std::unordered_map<std::string, size_t> FSectionIndex; // upper-cased name -> first section
};

// The rules above on INI text in memory, one call at a time.
namespace IniText
{
bool Read(const std::string& text, const std::string& section, const std::string& key, std::string& value);
TIniEntries ReadSection(const std::string& text, const std::string& section);
std::vector<std::string> Sections(const std::string& text);
// The text with the key written.
std::string Write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value);
} // namespace IniText

// The private-profile seam: whole files, so that a caller reads a file once and writes it once.
class TProfileFiles
{
public:
    virtual ~TProfileFiles() = default;
    // The file's text ("" for an absent file); false when the file exists but cannot be read.
    virtual bool Load(const std::string& file, std::string& text) = 0;
    // Replaces the file with the text; false when it could not be written (it is then unchanged).
    virtual bool Store(const std::string& file, const std::string& text) = 0;
};

class TDiskProfileFiles : public TProfileFiles
{
public:
    bool Load(const std::string& file, std::string& text) override;
    bool Store(const std::string& file, const std::string& text) override;
};

// Files as texts in memory, for tests. Loads and stores are counted from 0; from the numbered
// call on, every load or store fails (-1: never).
class TMemoryProfileFiles : public TProfileFiles
{
public:
    bool Load(const std::string& file, std::string& text) override;
    bool Store(const std::string& file, const std::string& text) override;

    std::map<std::string, std::string> Files;
    int FailReadsFrom = -1;
    int FailWritesFrom = -1;
    int Reads = 0;
    int Writes = 0;
};

// The installed seam (the disk one by default); callers never own it.
TProfileFiles& ProfileFiles();
// Installs a seam (nullptr: the disk one) and returns the one it replaced; the caller keeps ownership.
TProfileFiles* InstallProfileFiles(TProfileFiles* seam);

// A settings file by name, through the installed seam: each call reads the file, and a write
// rewrites it. To read or write many keys, load a TIniText once instead.
class TIniFile
{
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
    const std::string& FileName() const { return FFileName; }
    // The key's value, or the default when the file, section or key is absent or the file
    // cannot be read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The key's value as the line holds it (TIniText::ReadAsWritten), or the default.
    std::string ReadStringAsWritten(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const;
    // Throws Exception "Unable to write to " + file name when the file cannot be read or written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;
    TIniEntries ReadSection(const std::string& section) const;

private:
    std::string FFileName;
};
