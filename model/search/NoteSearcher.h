#pragma once
// TNoteSearcher: the search of item captions and note texts for the search thread. It never reads
// the model: the user-interface thread copies what is in scope into a snapshot (project title,
// view, item handles and captions), and the note bytes of the items come, a slice at a time, from
// a fetch function that the thread runs on the user-interface thread. Notes are matched on the
// plain text that the RTF reader extracts, never on the RTF source, by the rich-text finder's
// rules: words are made of the letters, numbers and combining marks of every script, and letter
// case is ignored by Unicode case folding. Captions keep the ASCII rule of the other searchers
// (a-z folded, every other character a delimiter).
//
// Search may run on any one thread; Report runs on the user-interface thread. The fetch function
// is called on the searching thread.

#include "UBaseObj.h"
#include "search/SearchGrid.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TView;

// One item of the snapshot.
struct TNoteSnapshotItem {
    TObjHandle Item = 0;
    std::string Caption;
};

// One view of the snapshot, its items in item-set order.
struct TNoteSnapshotView {
    TObjHandle View = 0;
    TObjHandle Project = 0; // the view set
    std::string ProjectTitle;
    std::string LongId;
    bool ReadOnly = false; // the project is read-only (the operations manual)
    std::vector<TNoteSnapshotItem> Items;

    // Copies the view. User-interface thread only.
    static TNoteSnapshotView Take(TView& view);
};

// Fills `notes` with the stored note bytes of the view's items from `first` on, one string per
// item (empty for an item without a note or gone meanwhile), at least one item when any is left;
// fewer than the rest when the slice would grow large.
using TNoteFetch =
    std::function<void(const TNoteSnapshotView& view, size_t first, std::vector<std::string>& notes)>;

class TNoteSearcherHit : public TSearchHit
{
public:
    TObjHandle View = 0;
    TObjHandle Item = 0;
    TObjHandle Project = 0;
    std::string ProjectTitle;
    std::string ViewLongId;
    std::string Caption;
    int Position = 0; // character position of the find in the note; 0 for a caption hit
    std::string Context;
};

using TNoteSearcherHitSet = TSearcherHitSet<TNoteSearcherHit>;

class TNoteSearcher
{
public:
    static constexpr const char* kCaptionOnly = "< Caption Only >";
    static constexpr int kColumnWidth = 18;
    static constexpr int kContextWidth = 64;

    // Where Report writes (borrowed; nil: nowhere). Its rows point to the hits: it must not keep
    // them once the searcher is gone.
    TSearchGrid* Grid = nullptr;
    std::string SearchText;
    bool WholeWord = false;
    bool CaseSensitive = false;
    bool FindInTexts = true;
    bool FindInCaptions = true;
    TNoteSearcherHitSet Hits;
    // Set when the search is abandoned (its window destroyed): no further item is searched.
    std::atomic<bool> StopRequested{false};
    // Where note bytes come from; empty: the model is read on the calling thread (FetchNotes).
    TNoteFetch Fetch;

    // Empties the hits; one view is searched whatever its project, of several the views of
    // read-only projects are skipped.
    void SearchViews(const std::vector<TNoteSnapshotView>& views, const std::string& text);
    void Search(const std::vector<TNoteSnapshotView>& views) { SearchViews(views, SearchText); }
    // Per item in order: at most one caption hit, then one hit per occurrence in its note.
    void SearchView(const TNoteSnapshotView& view, const std::string& text);
    // Writes the hits into the grid. User-interface thread only.
    void Report() { ReportRange(0, Hits.Count()); }
    // Writes `count` hits from `first` on as Report does, after the rows there; a report in parts
    // gives the rows of a whole one. User-interface thread only.
    void ReportRange(int first, int count);

    // Reads the notes of a slice of the view's items from the model. User-interface thread only.
    static void FetchNotes(const TNoteSnapshotView& view, size_t first, std::vector<std::string>& notes);
    // A slice ends after this many items or once it holds this many bytes: the user-interface
    // thread reads a slice between two of its events, so the slice bounds that pause (the timer's
    // longest gap in bench/SearchBench.cpp).
    static constexpr size_t kSliceItems = 1000;
    static constexpr size_t kSliceBytes = 2 * 1024 * 1024;

private:
    void SearchNote(const TNoteSnapshotView& view, const TNoteSnapshotItem& item, const std::string& bytes,
                    const QString& pattern);
};
