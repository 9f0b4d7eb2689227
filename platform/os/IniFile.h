#pragma once
// INI private-profile files: "[section]" lines and "key=value" lines. Rules:
// - section and key names are compared without regard to ASCII letter case; the first match wins;
// - names and values are trimmed (characters of code 32 or less); a value enclosed in a matching
//   pair of single or double quotes loses them;
// - lines starting with ";" are comments; lines without "=" hold no key;
// - a write replaces the key's first line, or adds the key at the end of its section, or adds the
//   section at the end of the file; every other line is kept byte for byte. Line breaks in a
//   written section, key or value become blanks, so a value can never add lines of its own. A new file gets
//   mode 0600 and the file is replaced as a whole, so a failed write leaves the old one.

#include <map>
#include <string>
#include <utility>
#include <vector>

using TIniEntries = std::vector<std::pair<std::string, std::string>>;

// The rules above on INI text in memory.
namespace IniText
{
// True and the value when the key exists in the section.
bool Read(const std::string& text, const std::string& section, const std::string& key, std::string& value);
// Keys and values of the section's lines, in file order ("" section: nothing).
TIniEntries ReadSection(const std::string& text, const std::string& section);
// Section names in file order.
std::vector<std::string> Sections(const std::string& text);
// The text with the key written.
std::string Write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value);
} // namespace IniText

// The private-profile seam.
class TProfileFiles
{
public:
    virtual ~TProfileFiles() = default;
    // The key's value, or `defaultValue` when the file, section or key is absent. Returns false
    // (and the default) when the file exists but cannot be read.
    virtual bool ReadString(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& value) = 0;
    // Writes the key; false when the file could not be written (it is then unchanged).
    virtual bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    // The section's keys and values (empty for an absent file or section); false when the file
    // exists but cannot be read.
    virtual bool ReadSection(const std::string& file, const std::string& section, TIniEntries& entries) = 0;
};

class TDiskProfileFiles : public TProfileFiles
{
public:
    bool ReadString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue, std::string& value) override;
    bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value) override;
    bool ReadSection(const std::string& file, const std::string& section, TIniEntries& entries) override;
};

// Files as texts in memory, for tests. Reads (ReadString and ReadSection) and writes are counted
// from 0; from the numbered call on, every read or write fails (-1: never).
class TMemoryProfileFiles : public TProfileFiles
{
public:
    bool ReadString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue, std::string& value) override;
    bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value) override;
    bool ReadSection(const std::string& file, const std::string& section, TIniEntries& entries) override;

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

// A settings file by name, through the installed seam.
class TIniFile
{
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
    const std::string& FileName() const { return FFileName; }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Throws Exception "Unable to write to " + file name when the write fails.
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;
    TIniEntries ReadSection(const std::string& section) const;

private:
    std::string FFileName;
};
