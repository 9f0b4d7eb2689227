#pragma once
// TDataSearcher: the search of the stored reference values (folder locations, stored file names,
// web addresses) of the projects in scope, for the search thread. The user-interface thread copies
// the values into a snapshot first (TakeSnapshot); the search reads only the snapshot.

#include "UBaseObj.h"
#include "search/SearchGrid.h"

#include <cstdint>
#include <string>
#include <vector>

class TMultiDoc;
class TView;

// One stored value as read, with the project (TComDoc) that stores it.
struct TStoredValue {
    TObjHandle Project = 0;
    uint8_t Kind = 0; // 1 folder location, 2 stored file name, 3 web address
    std::string Value;
};

class TDataSearcherHit : public TSearchHit
{
public:
    std::string Value;
    uint8_t Kind = 0;
    TObjHandle Project = 0; // the TComDoc whose table holds the value
};

using TDataSearcherHitSet = TSearcherHitSet<TDataSearcherHit>;

class TDataSearcher
{
public:
    static constexpr const char* kStored = "STORED";
    static constexpr const char* kDescriptor = "DESCRIPTOR";
    static constexpr const char* kKindTexts[] = {
        "ERROR____:  ", "SDIR_NAME: ", "SFIL_NAME:  ", "SWEB_ADDR:  "};

    // Where Report writes (borrowed; nil: nowhere). Its rows point to the hits: it must not keep
    // them once the searcher is gone.
    TSearchGrid* Grid = nullptr;
    std::string SearchText;
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool FindStoredDirectoryNames = false;
    bool FindStoredFileNames = false;
    bool FindStoredWebAddresses = false;
    TDataSearcherHitSet Hits;

    // The values the search reads, in its order: the projects of the views (distinct, in order of
    // first appearance); folder locations of each project by its Location index, then file names
    // by Filename, then web addresses by WebAddress, each kind only when its switch is on.
    // Moves the tables' current index and row. User-interface thread only.
    void TakeSnapshot(TMultiDoc& docs, const std::vector<TView*>& views,
                      std::vector<TStoredValue>& values) const;
    // Adds a hit for each matching value unless one with the same value is there already. The hit
    // list is not emptied first. Reads only `values`: the search thread may run it.
    void Search(const std::vector<TStoredValue>& values);
    // Writes the hits into the grid. User-interface thread only.
    void Report() { ReportRange(0, Hits.Count()); }
    // Writes `count` hits from `first` on as Report does, after the rows there; a report in parts
    // gives the rows of a whole one. User-interface thread only.
    void ReportRange(int first, int count);
};
