#pragma once
// TTurboSearch: the incremental filter behind the Turbo Search dialog and the references database
// window. The caller fills the source (Items) with display strings, each naming its object (an
// item or a reference) by handle; every key keeps, in source order, the entries whose string
// contains every word of the key. While the user types, a search starts from the cached results
// of a shorter key that begins the new one, so that a key stroke filters a short list; a key
// replaced by other text filters the whole source again. The results are always exactly the
// entries that match the key.
//
// Words: the key upper-cased (a-z only) and read as a comma text (UtlStr::CommaTextItems). An
// entry is kept when every word occurs in its upper-cased string or, with IncludeNotes and an item
// as object, in the item's note as plain text. An empty word occurs nowhere, so a key with one
// keeps nothing; a key without words keeps everything. An item whose NoSearch flag is set is never
// kept.
//
// What the filter learns of an object (whether it is an item, its NoSearch flag, its note's text)
// is read when first needed and kept until the source or the levels are cleared: like the cached
// results, it assumes that the items do not change while the filter is in use. A caller that
// changes them calls ClearLevels. Reading a note moves the current index of the project's NoteHdr
// table, as every note reader does.
//
// User-interface thread only.

#include "UBaseObj.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One entry of the source or of the results: the display string and the handle of its object
// (0 for none).
struct TTurboEntry {
    std::string Text;
    TObjHandle Object = 0;
};

class TTurboSearch
{
public:
    // Level k (1 to kMaxLevel) caches the results of the last search whose key had k characters.
    static constexpr int kMaxLevel = 100;

    TTurboSearch();
    ~TTurboSearch();
    TTurboSearch(const TTurboSearch&) = delete;
    TTurboSearch& operator=(const TTurboSearch&) = delete;

    // --- the source (Items) -------------------------------------------------------------------
    // Appends an entry; the object (an item, a reference, or null) is kept by handle. Cached
    // levels no longer fit a changed source and are cleared.
    void AddItem(const std::string& text, const TBaseObj* object);
    // Replaces the source with entries whose lines the caller draws itself (their Text is empty):
    // entry i names objects[i] and is searched through upper[ends[i-1], ends[i]) (from 0 for the
    // first), already upper-cased. None of the objects may be an item: nothing is looked up for
    // them. The caller's buffer is taken whole instead of an entry at a time (the references
    // database's listing, tuned for opening the window in bench/ReferencesDatabaseBench.cpp).
    // REQUIRES: ends ascending, one per object, the last no greater than upper.size().
    void SetPlainSource(std::vector<TObjHandle> objects, std::string upper, std::vector<size_t> ends);
    // Empties the source; the levels are cleared.
    void ClearItems();
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    // REQUIRES: 0 <= index < ItemCount().
    const TTurboEntry& Item(int index) const { return FItems[static_cast<size_t>(index)]; }

    // --- the search -----------------------------------------------------------------------------
    bool IncludeNotes() const { return FIncludeNotes; }
    // A change clears the levels, whose results were kept under the other rule.
    void SetIncludeNotes(bool on);
    const std::string& Key() const { return FKey; }
    // The key := text, then Search.
    void SetKey(const std::string& text);
    // Filters the source by the key into the results and caches them under the key.
    void Search();
    // Empties the levels 1 to kMaxLevel and forgets what was read of the objects.
    void ClearLevels();
    // ClearLevels, then the source and the results emptied and the key made empty.
    void Reset();

    // --- the results ------------------------------------------------------------------------------
    int ResultCount() const { return static_cast<int>(FResults.size()); }
    // The kept entry, as the source holds it. REQUIRES: 0 <= index < ResultCount().
    const TTurboEntry& Result(int index) const { return FItems[static_cast<size_t>(FResults[index])]; }
    // list := the objects of the results, in order.
    void GetResults(std::vector<TObjHandle>& list) const;

    // --- the cache, as the last search left it -------------------------------------------------------
    // Level 0: the words of the current key.
    const std::vector<std::string>& Words() const { return FWords; }
    // The key whose results level k holds ("" while the level is empty) and those results as
    // positions in the source. REQUIRES: 1 <= level <= kMaxLevel.
    const std::string& LevelKey(int level) const { return FLevels[static_cast<size_t>(level)].Key; }
    const std::vector<int32_t>& Level(int level) const
    {
        return FLevels[static_cast<size_t>(level)].Positions;
    }
    // The level whose results the last search filtered; 0 when it filtered the whole source.
    int LastSource() const { return FLastSource; }

private:
    struct TLevel {
        std::string Key;
        std::vector<int32_t> Positions;
    };
    // What was read of the object of a source entry.
    enum : uint8_t { kKnown = 1, kItem = 2, kOmitted = 4, kNoteRead = 8 };

    bool Keeps(int32_t position);
    std::string_view Upper(int32_t position) const;
    // Appends to the results the entries of the whole source that hold every word, finding the first
    // word through the joined upper-cased texts at once rather than entry by entry: tuned for the
    // key stroke over the whole source of bench/TurboSearchBench.cpp and
    // bench/ReferencesDatabaseBench.cpp. REQUIRES: notes are not searched, and every word is
    // non-empty.
    void ScanSource();
    uint8_t Facts(int32_t position);
    const std::string& NoteText(int32_t position);

    std::vector<TTurboEntry> FItems;
    std::string FUpper;                        // the source strings upper-cased, one after another
    std::vector<size_t> FUpperEnds;            // per source entry: where its upper-cased string ends
    std::vector<uint8_t> FFacts;               // per source entry
    std::vector<std::string> FNotes;           // per source entry: the item's note upper-cased, once read
    std::vector<int32_t> FResults;             // positions in the source
    std::array<TLevel, kMaxLevel + 1> FLevels; // level 0 unused: the words live in FWords
    std::vector<std::string> FWords;
    std::vector<char> FMissing; // per word: not in the entry's string (the search's scratch)
    std::string FKey;
    bool FIncludeNotes = false;
    bool FAnyLevel = false; // some level may be non-empty
    bool FAnyFacts = false; // some facts may be known
    bool FPlain = false;    // no object of the source is an item
    int FLastSource = 0;
};
