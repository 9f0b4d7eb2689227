#pragma once
// The references database behind its window: every reference of the open projects in one set,
// listed by kind and project through an incremental filter, the marks that say which references
// an item uses, a copy list for copying references between projects, and what closing with OK
// stores. The window shows what this object decides and hands it the person's actions.
//
// Nothing reaches a project's tables before Store, except the row that adding a stored document
// writes at once. Store writes only the projects whose references changed, and the item's key
// lists only when its marks changed.
//
// The projects and the item must stay open while the object lives (the window is modal).
// User-interface thread only.

#include "references/DataStore.h"
#include "outline/UTurboSearch.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TComDoc;
class TMultiDoc;
class TSubdoc;

// What the boxes of a reference's characteristics and notes show: the descriptor, the key words
// joined by line breaks and trimmed, and the two notes' lines joined by line breaks.
struct TReferenceTexts {
    std::string Descriptor, KeyWords, Note1, Note2;
};
TReferenceTexts ReferenceTexts(const TDataStore& reference);
// Takes the boxes' texts into the reference: the key words trimmed, then each text split into lines
// at line breaks. True when anything changed.
bool ApplyReferenceTexts(TDataStore& reference, const TReferenceTexts& texts);

// Which of the window's buttons can be used.
struct TReferenceButtons {
    bool Add = false, Delete = false, Edit = false, Copy = false, Paste = false, Clear = false;
    bool Export = false; // shown, not enabled: it has no action
    bool Open = false;
};

class TReferencesDatabase
{
public:
    static constexpr const char* kAllProjects = "<ALL>";

    // One entry of the project list: a project's title, or kAllProjects without a project.
    struct TProjectEntry {
        std::string Title;
        TComDoc* Project = nullptr;
    };

    // Loads the references of every open project, in order, and marks those the item uses (none
    // without an item). The project list starts with kAllProjects when more than one project is open
    // and no item is given, then holds the open projects' titles; with an item only its project.
    // The listing starts on the first entry of the project list and on `kind` (0 for all kinds
    // shows web addresses).
    TReferencesDatabase(TMultiDoc& docs, TSubdoc* item, int kind);
    TReferencesDatabase(const TReferencesDatabase&) = delete;
    TReferencesDatabase& operator=(const TReferencesDatabase&) = delete;

    // The tab a kind opens on: 1 -> 1, 2 -> 0, 3 -> 2, 4 -> 3, anything else 0; and the kind of a
    // tab (0 for a tab outside 0 to 3).
    static int TabOfKind(int kind);
    static int KindOfTab(int tab);

    const std::vector<TProjectEntry>& Projects() const { return FProjects; }
    TDataStoreSet& References() { return FReferences; }
    const TTurboSearch& Filter() const { return FFilter; }
    // The item whose references are chosen; nil without one or when it is gone.
    TSubdoc* Item() const;
    int Kind() const { return FKind; }
    // The selected project; nil for kAllProjects.
    TComDoc* Project() const { return FProject; }
    // Something changed that OK stores.
    bool Changed() const { return FChanged; }
    const std::vector<TDataStore*>& CopyList() const { return FCopyList; }
    TComDoc* CopySource() const { return FCopySource; }

    // --- the listing --------------------------------------------------------------------------
    // Shows the references of the kind and of the project (nil: of every project): the source is
    // refilled and the current key applied again. The filter's cached levels are cleared.
    void Select(int kind, TComDoc* project);
    // Refills the source with the references of the kind and project, in the listing's sorted
    // order (letter case ignored), and applies the current key again.
    void FillSource();
    // The filter's key := the text; the listing holds the references whose lines match it.
    void SetKey(const std::string& key);
    // Forgets the filter's cache and source (after a reference was removed); FillSource follows.
    void ResetFilter();
    int LineCount() const { return FFilter.ResultCount(); }
    // The reference of a listed line; nil when it is gone. REQUIRES: 0 <= row < LineCount().
    TDataStore* LineReference(int row) const;
    // The line's text as the reference stands now; empty when it is gone.
    // REQUIRES: 0 <= row < LineCount().
    std::string LineText(int row) const;
    // The row that lists the reference; -1 when none does.
    int LineOf(const TDataStore* reference) const;

    TReferenceButtons Buttons(const TDataStore* selected) const;

    // --- the person's actions -----------------------------------------------------------------
    // Those that add or remove references leave the listing to the next FillSource.
    // A new reference of the current kind for the selected project, asked for through its kind's
    // Add; nil when there is no project or the person cancelled. The copy list is emptied.
    TDataStore* Add();
    // The reference's kind asks for a new value; true when it was confirmed.
    bool Edit(TDataStore* reference);
    // Removes the reference from the set; its row goes at the next store of its project.
    void Delete(TDataStore* reference);
    // The marked references of the current kind, of every project, wait to be pasted.
    void Copy();
    // Copies of the waiting references, for the selected project; those that belong to it already
    // are not copied again. The copy list is emptied.
    void Paste();
    // Clears every mark and the copy list.
    void ClearMarks();
    // A check mark set or cleared by the person.
    void SetLinked(TDataStore* reference, bool linked);
    // The descriptor typed and confirmed with Enter.
    void SetDescriptor(TDataStore* reference, const std::string& descriptor);
    // The boxes' texts taken into the reference (see ApplyReferenceTexts); true when anything changed.
    bool ApplyTexts(TDataStore* reference, const TReferenceTexts& texts);

    // Closing with OK: with an item whose marks changed, the marks become its key lists and its
    // view and project are marked modified; every open project whose references changed, in order,
    // is stored into its tables and marked modified. Nothing when nothing changed.
    void Store();

private:
    // Whether some reference of the current kind is marked, as AnyLinked says; kept per kind
    // until a mark may have changed. Marks changed other than through this object are seen after
    // the next FillSource.
    bool KindMarked() const;
    // The set's references by kind, in set order, for FillSource.
    void IndexKinds();
    void ForgetMarked();
    void EmptyCopyList();
    void Touch(TComDoc* project);
    bool IsOpen(TComDoc* project) const;

    TMultiDoc& FDocs;
    TObjHandle FItem = 0;
    TDataStoreSet FReferences;
    TTurboSearch FFilter;
    std::vector<TProjectEntry> FProjects;
    std::vector<TDataStore*> FCopyList; // references of the set, not owned
    TComDoc* FCopySource = nullptr;
    std::vector<TComDoc*> FTouched; // projects whose references changed, no repeats
    int FKind = rkWebAddress;
    TComDoc* FProject = nullptr;
    bool FChanged = false;
    std::array<std::vector<TDataStore*>, rkEmail + 1> FByKind; // not owned
    int FIndexedCount = -1; // the set's count when FByKind was made; -1 after a change
    mutable std::array<int8_t, rkEmail + 1> FMarked{-1, -1, -1, -1, -1}; // -1: not known
};
