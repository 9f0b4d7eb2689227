#pragma once
// Builds zip archives byte by byte for tests, including ones that lie: wrong sizes, wrong
// checksums, link entries, cut-off data. Independent of the zip library under test.

#include <cstdint>
#include <string>
#include <vector>

struct TZipEntrySpec {
    std::string Name;
    std::string Data;            // the entry's true contents
    bool Deflate = true;         // deflated (raw, level 9) or stored
    int64_t DeclaredSize = -1;   // -1: the true size
    int64_t KeepCompressed = -1; // -1: all compressed bytes; else cut to this many
    bool CorruptCrc = false;
    bool UnixLink = false; // external attributes mark a symbolic link
};

class TZipBuilder
{
public:
    TZipBuilder& Add(const TZipEntrySpec& spec);
    TZipBuilder& Add(const std::string& name, const std::string& data);
    TZipBuilder& Comment(const std::string& comment);
    std::string Bytes() const;

private:
    std::vector<TZipEntrySpec> FEntries;
    std::string FComment;
};

// Raw deflate of the bytes (no zlib header), as zip entries store them.
std::string RawDeflate(const std::string& data, int level = 9);
