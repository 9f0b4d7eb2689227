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
// The source's strings lie one after another in two buffers (as given and upper-cased), so that
// filling a source of a hundred thousand entries makes no allocation per entry. What the filter
// learns of an object (whether it is an item, its NoSearch flag) is read when the entry is added
// or first needed and kept until the source or the levels are cleared: like the cached results, it
// assumes that the items do not change while the filter is in use. A caller that changes them
// calls ClearLevels. Note texts come from the caller (SetNoteText, extracted ahead, as the Turbo
// Search dialog has them extracted on worker threads) or, for an item whose text was not given, are
// read by the filter itself through the project's cache of note texts when first needed.
//
// A large source may be searched in parts on other threads (BeginSearch, SearchPart, EndSearch):
// the parts read only the filter's own strings, flags and the note texts it holds, never the
// model. Everything else: user-interface thread only.

#include "UBaseObj.h"

#include <array>
#include <cstdint>
#include <memory>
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
    // A note's text as searches compare it (upper-cased a-z), shared with the project's cache.
    using TNoteText = std::shared_ptr<const std::string>;

    TTurboSearch();
    ~TTurboSearch();
    TTurboSearch(const TTurboSearch&) = delete;
    TTurboSearch& operator=(const TTurboSearch&) = delete;

    // --- the source (Items) -------------------------------------------------------------------
    // Appends an entry; the object (an item, a reference, or null) is kept by handle. Cached
    // levels no longer fit a changed source and are cleared. Without keepText only the upper-cased
    // text is kept, for the search: the entry's ItemText is empty and the caller draws its line
    // from the object (the Turbo Search dialog draws an item's path caption), so that a large
    // source takes half the room.
    void AddItem(std::string_view text, const TBaseObj* object, bool keepText = true);
    // Replaces the source with entries whose lines the caller draws itself (their Text is empty):
    // entry i names objects[i] and is searched through upper[ends[i-1], ends[i]) (from 0 for the
    // first), already upper-cased. None of the objects may be an item: nothing is looked up for
    // them. The caller's buffer is taken whole instead of an entry at a time (the references
    // database's listing, tuned for opening the window in bench/ReferencesDatabaseBench.cpp).
    // REQUIRES: ends ascending, one per object, the last no greater than upper.size().
    void SetPlainSource(std::vector<TObjHandle> objects, std::string upper, std::vector<size_t> ends);
    // Empties the source; the levels are cleared.
    void ClearItems();
    // Room for this many more entries of about `bytes` of strings in all; room for the texts as
    // given only with keepText, as the entries will be added (AddItem).
    void Reserve(size_t entries, size_t bytes, bool keepText = true);
    // The bytes of the source's strings, as searched.
    size_t TextBytes() const { return FUpper.size(); }
    int ItemCount() const { return static_cast<int>(FObjects.size()); }
    // REQUIRES: 0 <= index < ItemCount().
    TTurboEntry Item(int index) const { return {std::string(ItemText(index)), FObjects[Slot(index)]}; }
    std::string_view ItemText(int index) const;
    TObjHandle ItemObject(int index) const { return FObjects[Slot(index)]; }

    // --- note texts ---------------------------------------------------------------------------------
    // The text of the note of the item of source entry `index`, extracted by the caller; kept until
    // the source is cleared. REQUIRES: 0 <= index < ItemCount().
    void SetNoteText(int index, TNoteText text);
    // Entries, items or not known yet, whose note text is neither given nor read.
    int NotesMissing() const;
    // Notes the filter read itself (through the project's cache) since it was made.
    int NotesRead() const { return FNotesRead; }

    // --- the search -----------------------------------------------------------------------------
    bool IncludeNotes() const { return FIncludeNotes; }
    // A change empties the levels, whose results were kept under the other rule.
    void SetIncludeNotes(bool on);
    const std::string& Key() const { return FKey; }
    // The key := text, then Search.
    void SetKey(const std::string& text);
    // Filters the source by the key into the results and caches them under the key.
    void Search();
    // Empties the levels 1 to kMaxLevel and forgets what was read of the objects (the note texts
    // given by the caller stay).
    void ClearLevels();
    // Empties the levels alone: for a caller whose objects cannot have changed.
    void EmptyLevels();
    // ClearLevels, then the source and the results emptied and the key made empty.
    void Reset();

    // The search of the key in parts of `partEntries` entries of its source: BeginSearch chooses
    // the source and reads on the calling thread whatever the parts need (an entry's flags when not
    // known; with the notes included and a key of words, an item's note text when not given). Each
    // part (0 to PartCount() - 1) filters its share and may run on any thread, at the same time as
    // the others; EndSearch joins their results in source order and caches them as Search does.
    // Until EndSearch the results are those of the search before, and nothing but the const
    // members may be called.
    void BeginSearch(const std::string& key, size_t partEntries);
    int PartCount() const { return static_cast<int>(FParts.size()); }
    void SearchPart(int part);
    void EndSearch();

    // --- the results ------------------------------------------------------------------------------
    int ResultCount() const { return static_cast<int>(FResults.size()); }
    // The kept entry, as the source holds it. REQUIRES: 0 <= index < ResultCount().
    TTurboEntry Result(int index) const { return Item(FResults[static_cast<size_t>(index)]); }
    std::string_view ResultText(int index) const { return ItemText(FResults[static_cast<size_t>(index)]); }
    TObjHandle ResultObject(int index) const { return ItemObject(FResults[static_cast<size_t>(index)]); }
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
    // One share of a search's source: positions [First, Last) of the source list (or of the
    // whole source), and what it kept.
    struct TPart {
        size_t First = 0, Last = 0;
        std::vector<int32_t> Kept;
    };
    // What is known of the object of a source entry.
    // kFixed: set by the source itself (a plain source's entries), never read again.
    enum : uint8_t { kKnown = 1, kItem = 2, kOmitted = 4, kNoteRead = 8, kNoteGiven = 16, kFixed = 32 };

    static size_t Slot(int index) { return static_cast<size_t>(index); }
    // The words, the key and the source of a search.
    void Begin(const std::string& key);
    // The number of entries of the search's source, and the source position of one of them.
    size_t SourceSize() const;
    int32_t SourcePosition(size_t index) const;
    // Appends to `kept` the kept positions of the source's entries [first, last). With `read` the
    // facts and notes are read as needed (user-interface thread); without, nothing is written.
    void Filter(size_t first, size_t last, std::vector<int32_t>& kept, bool read);
    // The results cached under the key.
    void End();
    // `missing`: scratch, one per word.
    bool Keeps(int32_t position, std::vector<char>& missing, bool read);
    std::string_view Upper(int32_t position) const;
    // Appends to `kept` the entries [first, last) of the whole source that hold every word, finding
    // the first word through the joined upper-cased texts at once rather than entry by entry: tuned
    // for the key stroke over the whole source of bench/TurboSearchBench.cpp and
    // bench/ReferencesDatabaseBench.cpp; `read` as for Filter. REQUIRES: notes are not searched,
    // and every word is non-empty.
    void ScanSource(int32_t first, int32_t last, std::vector<int32_t>& kept, bool read);
    uint8_t Facts(int32_t position);
    // Reads the item's note text itself (user-interface thread).
    void ReadNote(int32_t position);
    // The facts of the entry read from its object.
    static uint8_t ReadFacts(TObjHandle object);

    std::vector<TObjHandle> FObjects;
    std::string FText;                         // the source strings as given, one after another
    std::vector<size_t> FTextEnds;             // per source entry: where its string ends in FText
    std::string FUpper;                        // the source strings upper-cased, one after another
    std::vector<size_t> FUpperEnds;            // per source entry: where its upper-cased string ends
    std::vector<uint8_t> FFacts;               // per source entry
    std::vector<TNoteText> FNotes;             // per source entry: the item's note text, once given or read
    std::vector<int32_t> FResults;             // positions in the source
    std::array<TLevel, kMaxLevel + 1> FLevels; // level 0 unused: the words live in FWords
    std::vector<std::string> FWords;
    std::string FKey;
    const std::vector<int32_t>* FSource = nullptr; // the level a search filters; null: the whole source
    bool FScan = false;                            // the search may scan the joined strings
    std::vector<TPart> FParts;
    bool FIncludeNotes = false;
    bool FAnyLevel = false; // some level may be non-empty
    int FNotesRead = 0;
    int FLastSource = 0;
};
