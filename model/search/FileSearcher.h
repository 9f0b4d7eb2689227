#pragma once
// TFileSearcher: the search of folder names, file names and file contents in a tree of folders,
// for the search thread. The walk never follows a link to a folder and never enters a folder it
// has seen (by device and inode); FIFOs, sockets, devices and unreadable entries are skipped, and
// so are hidden files (names that begin with "."). Contents are read in blocks, each block keeping
// the pattern's length minus one bytes of the one before, so a text across two blocks is found; a
// file's reading ends at its first find. The bytes are never rewritten: the scan jumps from one
// place of the pattern's least common byte to the next (in either case when case is ignored) and
// compares the pattern around it through the comparison's byte map.
//
// The entries of a folder are taken in name order, ASCII letter case ignored, whatever order the
// system lists them in. A stop ends the walk before the next folder, the next entry and the next
// block of a file's contents.
//
// Search runs on one thread at a time; StopRequested may be set from any thread; Report runs on
// the user-interface thread.

#include "search/SearchGrid.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TFileSystem;

class TFileSearcherHit : public TSearchHit
{
public:
    std::string Folder; // the folder that holds the entry
    std::string Name;   // the entry's name; empty for the top folder
    std::string Context;
    bool IsDirectory = false;
    bool IsFileName = false;
    bool IsFileText = false;
};

using TFileSearcherHitSet = TSearcherHitSet<TFileSearcherHit>;

class TFileSearcher
{
public:
    static constexpr const char* kDirectory = "DIRECTORY ";
    static constexpr const char* kFileName = "FILE_NAME  ";
    static constexpr const char* kFileText = "FILE_TEXT  ";
    static constexpr int kFolderWidth = 29;
    // Bytes read from a file at a time.
    static constexpr size_t kBlockSize = 256 * 1024;

    // `files` is borrowed and must outlive the searcher; without one the walk reads through a real
    // file system of its own, since the installed one belongs to the user-interface thread.
    explicit TFileSearcher(TFileSystem* files = nullptr);
    ~TFileSearcher();
    TFileSearcher(const TFileSearcher&) = delete;
    TFileSearcher& operator=(const TFileSearcher&) = delete;

    // Where Report writes (borrowed; nil: nowhere). Its rows point to the hits: it must not keep
    // them once the searcher is gone.
    TSearchGrid* Grid = nullptr;
    // "c:" (and "c:\") stands for the home folder.
    std::string TopDirectory = "c:";
    bool IncludeSubdirectories = false;
    std::string FolderMasks = "*";
    std::string FolderExclusions;
    std::string Inclusions = "*.txt, *.doc";
    std::string Exclusions;
    std::string SearchText;
    bool CaseSensitive = false;
    bool WholeWords = false;
    bool NamesOnly = false;
    std::atomic<bool> StopRequested{false};
    TFileSearcherHitSet Hits;

    // Empties the hits, tests the top folder's path and walks its tree.
    void Search();
    // Writes the hits into the grid. User-interface thread only.
    void Report() { ReportRange(0, Hits.Count()); }
    // Writes `count` hits from `first` on as Report does, after the rows there; a report in parts
    // gives the rows of a whole one. User-interface thread only.
    void ReportRange(int first, int count);

    // The file system the walk reads (its own real one unless one was given).
    TFileSystem& Files() const { return *FFiles; }
    // Whether the name (or a path) holds the text under the name rule.
    bool NameMatches(const std::string& name) const;
    // Whether the file's bytes hold the text under the contents rule; false when it cannot be read
    // or a stop was asked for before a find.
    bool ContentsMatch(const std::string& path);

private:
    void Walk(const std::string& folder);
    void AddHit(const std::string& folder, const std::string& name, int kind);
    void Prepare();
    // Whether the bytes hold the pattern under the comparison's byte map. The scan jumps between
    // places of the anchor byte (Prepare) rather than comparing at every place: tuned for the file
    // search against grep of bench/SearchBench.cpp.
    bool Holds(const char* data, size_t size) const;

    TFileSystem* FFiles;
    std::unique_ptr<TFileSystem> FOwnFiles;      // a real file system of the searcher's own
    std::string FPattern;                        // the search text as the contents are compared
    const std::array<char, 256>* FMap = nullptr; // each byte as the comparison sees it
    size_t FAnchor = 0;                          // the place of the pattern whose bytes are looked for
    std::array<char, 2> FAnchorBytes{};          // the bytes that give the pattern's byte there
    size_t FAnchorCount = 0;                     // how many of them; 0: every place is tried
    std::vector<std::string> FFolderMasks, FFolderExclusions, FInclusions, FExclusions;
    std::set<std::pair<uint64_t, uint64_t>> FSeen;
    std::set<std::string> FHitKeys;
    std::string FBuffer;
};
