#include "search/FileSearcher.h"

#include "AsciiText.h"
#include "FileSystem.h"
#include "TempFolder.h"
#include "URWUtils.h"
#include "UtlStr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

enum { kFolderHit, kNameHit, kTextHit };

bool AnyMaskMatches(const std::string& name, const std::vector<std::string>& masks)
{
    return std::any_of(masks.begin(), masks.end(),
                       [&name](const std::string& mask) { return TRWUtils::MatchesMask(name, mask); });
}

// Byte maps of the contents rule: a-z upper-cased, and with whole words every delimiter a blank.
using TByteMap = std::array<char, 256>;
TByteMap MakeByteMap(bool caseSensitive, bool wholeWords)
{
    TByteMap map{};
    for (int i = 0; i < 256; ++i) {
        char c = static_cast<char>(i);
        if (!caseSensitive)
            c = AsciiUpper(c);
        if (wholeWords && TRWUtils::IsDelimiter(c))
            c = ' ';
        map[static_cast<size_t>(i)] = c;
    }
    return map;
}

const TByteMap& ByteMap(bool caseSensitive, bool wholeWords)
{
    static const TByteMap maps[2][2] = {{MakeByteMap(false, false), MakeByteMap(false, true)},
                                        {MakeByteMap(true, false), MakeByteMap(true, true)}};
    return maps[caseSensitive][wholeWords];
}

// How often a byte turns up in ordinary text, roughly: the blank most, then the letters from E to
// Z, digits, and everything else least. The anchor of a scan is the pattern's least common byte.
int Commonness(char c)
{
    static constexpr const char* kLetters = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
    if (c == ' ')
        return 200;
    const char upper = AsciiUpper(c);
    if (upper >= 'A' && upper <= 'Z')
        return 100 - static_cast<int>(std::strchr(kLetters, upper) - kLetters);
    if (c >= '0' && c <= '9')
        return 50;
    return 10;
}

} // namespace

TFileSearcher::TFileSearcher(TFileSystem* files) : FFiles(files)
{
    // The installed file system is the user-interface thread's; the walk gets one of its own.
    if (!FFiles) {
        FOwnFiles = std::make_unique<TRealFileSystem>();
        FFiles = FOwnFiles.get();
    }
}

TFileSearcher::~TFileSearcher() = default;

bool TFileSearcher::NameMatches(const std::string& name) const
{
    if (SearchText.empty() || !FMap)
        return false;
    if (!WholeWords)
        return Holds(name.data(), name.size());
    const std::string text = ' ' + name + ' ';
    return Holds(text.data(), text.size());
}

void TFileSearcher::Prepare()
{
    FPattern = CaseSensitive ? SearchText : AsciiUpperCase(SearchText);
    if (WholeWords)
        FPattern = TRWUtils::SpaceDelimit(FPattern, ' ');
    FMap = &ByteMap(CaseSensitive, WholeWords);
    // The anchor: the place whose byte is given by one or two bytes of the file (a letter in
    // either case) and is the least common; none when every place stands for many bytes (a
    // pattern of blanks under the whole-word rule).
    FAnchorCount = 0;
    int best = 0;
    for (size_t i = 0; i < FPattern.size(); ++i) {
        std::array<char, 2> bytes{};
        size_t count = 0;
        for (size_t b = 0; b < 256 && count <= 2; ++b)
            if ((*FMap)[b] == FPattern[i]) {
                if (count < 2)
                    bytes[count] = static_cast<char>(b);
                ++count;
            }
        if (count == 0 || count > 2)
            continue;
        const int cost = Commonness(FPattern[i]) * static_cast<int>(count);
        if (FAnchorCount == 0 || cost < best) {
            best = cost;
            FAnchor = i;
            FAnchorBytes = bytes;
            FAnchorCount = count;
        }
    }
}

bool TFileSearcher::Holds(const char* data, size_t size) const
{
    const size_t length = FPattern.size();
    if (length == 0 || size < length)
        return false;
    const TByteMap& map = *FMap;
    const char* pattern = FPattern.data();
    const auto matchesAt = [&](const char* start) {
        for (size_t k = 0; k < length; ++k)
            if (map[static_cast<unsigned char>(start[k])] != pattern[k])
                return false;
        return true;
    };
    const char* const last = data + (size - length); // the last place a find may start
    if (FAnchorCount == 0) {
        for (const char* start = data; start <= last; ++start)
            if (matchesAt(start))
                return true;
        return false;
    }
    // The anchor's byte can stand from data + FAnchor up to last + FAnchor; each of its (one or
    // two) bytes is looked for with memchr, the nearer one tried first.
    const char* const from = data + FAnchor;
    const char* const end = last + FAnchor + 1;
    const auto next = [end](const char* at, char byte) {
        const void* found = std::memchr(at, byte, static_cast<size_t>(end - at));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* first = next(from, FAnchorBytes[0]);
    const char* second = FAnchorCount == 2 ? next(from, FAnchorBytes[1]) : end;
    for (;;) {
        const char* at = std::min(first, second);
        if (at == end)
            return false;
        if (matchesAt(at - FAnchor))
            return true;
        if (at == first)
            first = next(at + 1, FAnchorBytes[0]);
        if (at == second)
            second = next(at + 1, FAnchorBytes[1]);
    }
}

void TFileSearcher::AddHit(const std::string& folder, const std::string& name, int kind)
{
    if (!FHitKeys.insert(std::to_string(kind) + folder + '\0' + name).second)
        return;
    TFileSearcherHit* hit = Hits.Add();
    hit->Folder = folder;
    hit->Name = name;
    hit->IsDirectory = kind == kFolderHit;
    hit->IsFileName = kind == kNameHit;
    hit->IsFileText = kind == kTextHit;
}

void TFileSearcher::Search()
{
    Hits.Clear();
    FHitKeys.clear();
    FSeen.clear();
    Prepare();
    FFolderMasks = UtlStr::CommaTextItems(FolderMasks);
    FFolderExclusions = UtlStr::CommaTextItems(FolderExclusions);
    FInclusions = UtlStr::CommaTextItems(Inclusions);
    FExclusions = UtlStr::CommaTextItems(Exclusions);
    const std::string top = MapStartFolder(TopDirectory);
    if (NameMatches(top))
        AddHit(top, "", kFolderHit);
    Walk(top);
}

void TFileSearcher::Walk(const std::string& folder)
{
    if (StopRequested || folder.empty())
        return;
    std::vector<TFolderEntry> entries;
    if (!FFiles->ListFolderEntries(folder, entries))
        return;
    // The system lists a folder in an order of its own: the walk takes it as a person sees it, by
    // name with ASCII letter case ignored (names that differ only in case by their bytes).
    std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        const int order = AsciiCompareText(a.Name, b.Name);
        return order != 0 ? order < 0 : a.Name < b.Name;
    });
    std::vector<const TFolderEntry*> subfolders;
    for (const TFolderEntry& entry : entries) {
        // A stop ends the walk between entries too: the files left in this folder are not read.
        if (StopRequested)
            return;
        if (entry.Kind == TFolderEntry::Folder) {
            if (AnyMaskMatches(entry.Name, FFolderMasks) && !AnyMaskMatches(entry.Name, FFolderExclusions)) {
                subfolders.push_back(&entry);
                if (NameMatches(entry.Name))
                    AddHit(folder, entry.Name, kFolderHit);
            }
            continue;
        }
        if (entry.Kind != TFolderEntry::File || entry.Name.empty() || entry.Name[0] == '.')
            continue;
        if (!AnyMaskMatches(entry.Name, FInclusions) || AnyMaskMatches(entry.Name, FExclusions))
            continue;
        if (NameMatches(entry.Name))
            AddHit(folder, entry.Name, kNameHit);
        if (!NamesOnly && ContentsMatch(JoinPath(folder, entry.Name)))
            AddHit(folder, entry.Name, kTextHit);
    }
    if (!IncludeSubdirectories)
        return;
    for (const TFolderEntry* entry : subfolders) {
        if (StopRequested)
            return;
        // A folder is recognised by device and inode, so a tree that holds itself (a bind mount)
        // is walked once; a file system that gives no numbers is walked plainly.
        if ((entry->Device || entry->Inode) && !FSeen.emplace(entry->Device, entry->Inode).second)
            continue;
        Walk(JoinPath(folder, entry->Name));
    }
}

bool TFileSearcher::ContentsMatch(const std::string& path)
{
    if (FPattern.empty() || (WholeWords && FPattern.size() <= 2))
        return false;
    std::unique_ptr<TFileSource> source = FFiles->OpenRead(path);
    if (!source)
        return false;
    const size_t keep = FPattern.size() - 1;
    // The buffer: what the last block left (at most the pattern's length minus one bytes), then
    // the next block. With whole words a blank stands before the first byte and after the last.
    if (FBuffer.size() < keep + kBlockSize + 1)
        FBuffer.resize(keep + kBlockSize + 1);
    char* const buffer = FBuffer.data();
    size_t carried = 0;
    if (WholeWords)
        buffer[carried++] = ' ';
    const uint64_t fileSize = source->Size();
    uint64_t offset = 0;
    for (;;) {
        const int64_t got = source->ReadAt(offset, buffer + carried, kBlockSize);
        if (got < 0)
            return false;
        const size_t size = static_cast<size_t>(got);
        offset += size;
        // A short read that reaches the size the file had when opened is its end: no read of
        // nothing to tell it. A file that tells no size (a kernel's pseudo file) is read until a
        // read gives nothing.
        const bool last = size == 0 || (size < kBlockSize && fileSize > 0 && offset >= fileSize);
        size_t end = carried + size;
        if (last && WholeWords)
            buffer[end++] = ' ';
        if (Holds(buffer, end))
            return true;
        // A stop is honoured between blocks, so that a very large file does not hold it up.
        if (last || StopRequested)
            return false;
        const size_t from = end > keep ? end - keep : 0;
        std::memmove(buffer, buffer + from, end - from);
        carried = end - from;
    }
}

void TFileSearcher::ReportRange(int first, int count)
{
    USearch::ReportHits(
        Grid, Hits, first, count, [](TSearchGrid& grid, int row, const TFileSearcherHit& hit) {
            grid.SetCell(0, row, hit.IsDirectory ? kDirectory : hit.IsFileName ? kFileName : kFileText);
            grid.SetCell(1, row, TRWUtils::AbbreviatePath(hit.Folder, kFolderWidth));
            grid.SetCell(2, row, hit.Name);
            grid.SetCell(3, row, hit.Context);
        });
}
