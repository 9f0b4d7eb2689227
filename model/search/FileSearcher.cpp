#include "search/FileSearcher.h"

#include "AsciiText.h"
#include "FileSystem.h"
#include "TempFolder.h"
#include "URWUtils.h"
#include "UtlStr.h"

#include <algorithm>
#include <array>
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
    if (SearchText.empty())
        return false;
    std::string text = CaseSensitive ? name : AsciiUpperCase(name);
    if (WholeWords)
        text = TRWUtils::SpaceDelimit(text, ' ');
    return text.find(FPattern) != std::string::npos;
}

void TFileSearcher::Prepare()
{
    FPattern = CaseSensitive ? SearchText : AsciiUpperCase(SearchText);
    if (WholeWords)
        FPattern = TRWUtils::SpaceDelimit(FPattern, ' ');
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
    const std::vector<std::string> folderMasks = UtlStr::CommaTextItems(FolderMasks);
    const std::vector<std::string> folderExclusions = UtlStr::CommaTextItems(FolderExclusions);
    const std::vector<std::string> inclusions = UtlStr::CommaTextItems(Inclusions);
    const std::vector<std::string> exclusions = UtlStr::CommaTextItems(Exclusions);
    std::vector<const TFolderEntry*> subfolders;
    for (const TFolderEntry& entry : entries) {
        if (entry.Kind == TFolderEntry::Folder) {
            if (AnyMaskMatches(entry.Name, folderMasks) && !AnyMaskMatches(entry.Name, folderExclusions)) {
                subfolders.push_back(&entry);
                if (NameMatches(entry.Name))
                    AddHit(folder, entry.Name, kFolderHit);
            }
            continue;
        }
        if (entry.Kind != TFolderEntry::File || entry.Name.empty() || entry.Name[0] == '.')
            continue;
        if (!AnyMaskMatches(entry.Name, inclusions) || AnyMaskMatches(entry.Name, exclusions))
            continue;
        if (NameMatches(entry.Name))
            AddHit(folder, entry.Name, kNameHit);
        if (!NamesOnly && ContentsMatch(JoinPath(folder, entry.Name)))
            AddHit(folder, entry.Name, kTextHit);
    }
    if (!IncludeSubdirectories)
        return;
    for (const TFolderEntry* entry : subfolders) {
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
    static const TByteMap maps[2][2] = {{MakeByteMap(false, false), MakeByteMap(false, true)},
                                        {MakeByteMap(true, false), MakeByteMap(true, true)}};
    const TByteMap& map = maps[CaseSensitive][WholeWords];
    const bool plain = CaseSensitive && !WholeWords;
    const std::boyer_moore_horspool_searcher searcher(FPattern.begin(), FPattern.end());
    const size_t keep = FPattern.size() - 1;
    // The buffer: what the last block left (at most the pattern's length minus one bytes), then
    // the next block. With whole words a blank stands before the first byte and after the last.
    FBuffer.assign(WholeWords ? 1 : 0, ' ');
    uint64_t offset = 0;
    for (;;) {
        const size_t carried = FBuffer.size();
        FBuffer.resize(carried + kBlockSize + 1);
        const int64_t got = source->ReadAt(offset, FBuffer.data() + carried, kBlockSize);
        if (got < 0)
            return false;
        const size_t size = static_cast<size_t>(got);
        offset += size;
        char* block = FBuffer.data() + carried;
        if (!plain)
            for (size_t i = 0; i < size; ++i)
                block[i] = map[static_cast<unsigned char>(block[i])];
        size_t end = carried + size;
        if (size == 0 && WholeWords)
            FBuffer[end++] = ' ';
        if (std::search(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(end), searcher) !=
            FBuffer.begin() + static_cast<std::ptrdiff_t>(end))
            return true;
        if (size == 0)
            return false;
        const size_t from = end > keep ? end - keep : 0;
        FBuffer.erase(0, from);
        FBuffer.resize(end - from);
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
