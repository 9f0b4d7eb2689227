#pragma once
// TSubdoc: one item of a view's outline: its row keys, caption, flags, place in the tree, the
// named cells of its note and the keys of the references it uses. The note is not held here: it
// lives in the RichText column of the item's NoteHdr row and is read and written through the
// note operations below (ItemText.cpp).
//
// Ownership: an item belongs to the item set of its view (TSubDocSet), which alone frees it.
// Parent, Children, the view's root lists and the project's removed items only refer to it; an
// outline node or a clipboard keeps its handle (TBaseObj::Handle), never a pointer.
// User-interface thread only, except that the search thread reads captions and flags.

#include "OutlinePort.h"
#include "UBaseObj.h"
#include "outline/KeyText.h"
#include "outline/RareText.h"
#include "outline/SharedText.h"
#include "outline/SortedStrings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCreationParameters;
class THandleSet;
class TMemClient;
class TMemoryStream;
class TView;
class TViewSet;
class TWPRichText;
class TWqCell;
namespace RtfDocument
{
class TSource;
}

namespace UProblemDomain
{
// The unit under which item, view and tree operations report.
inline constexpr const char* kUnit = "UProblemDomain";
inline constexpr const char* kNewItem = "New Item";
// The key of the NoteHdr row's note, in the project's table set.
inline constexpr const char* kNoteHdrClient = "memNoteHdr";
inline constexpr const char* kNoteHdrSK1Index = "NoteHdrSK1";
inline constexpr const char* kNoteHdrSK3Index = "NoteHdrSK3";
// Item-list dates: day, month name, year, hours and minutes.
inline constexpr const char* kListDateFormat = "dd-mmm-yy hh:nn";
// SaveWpBuffer and ReleaseWpStream without a NoteHdr table to store into.
inline constexpr const char* kNoNoteTable = "The item has no project table memNoteHdr.";
// The marker characters of ItemCaption.
inline constexpr char kDel = 127;
} // namespace UProblemDomain

class TSubdoc : public TBaseObj
{
public:
    // A new item of the view with TreeText := caption (untrimmed); every other field at its default.
    TSubdoc(std::string caption, TView* view);
    ~TSubdoc() override;
    TSubdoc(const TSubdoc&) = delete;
    TSubdoc& operator=(const TSubdoc&) = delete;

    // Items come from the items' pool (ItemPool.h), which keeps a load's items side by side.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

    // The live item that the handle names; nil when it is gone or names no item.
    static TSubdoc* FromHandle(TObjHandle handle);

    // --- fields ------------------------------------------------------------------------------
    // The links and numbers of the tree come first: building and numbering a large view walks
    // them item by item, and kept together they share the item's first cache lines.
    TView* View;                    // the owning view
    TSubdoc* Parent = nullptr;      // nil for a root
    std::vector<TSubdoc*> Children; // in outline order
    int32_t ChildIndex = 0;         // position among its siblings (roots: among the roots)
    int32_t TreeIndex = -1;         // pre-order number in the view's tree; -1 until numbered
    int32_t TreeLevel = -1;         // depth, roots 0; -1 until numbered
    int32_t CalcState = -1;         // -1 not scanned, else the number of tables of the note
    TKeyText NoteHdrSK3;            // unique key that references name the item by
    TKeyText Parent_SK3;            // the parent's NoteHdrSK3; empty for a root
    TKeyText NoteHdrSK1;            // identity: the key of the item's NoteHdr row
    TKeyText NoteHdrSK2;            // modification stamp
    TRareText NoteHdrSK4;           // empty for live rows
    TSharedText NoteHdrSK6;         // the last writer's user id
    TSharedText ViewHdrSK1;         // the keys of the view the row belonged to when loaded
    TSharedText ViewHdrSK3;
    std::string TreeText;   // the caption
    std::string Descriptor; // the caption the item was created with
    TRareText NodePath;     // index path of the item's node when its note was last committed
    TRareText LocInclude;
    TRareText LocExclude;
    std::vector<TWqCell*> Cells; // the note's cells (owned by the cell set)
    TSortedStrings LocAddresses; // reference keys by kind: folders, web addresses,
    TSortedStrings WebAddresses; // stored documents and e-mail addresses
    TSortedStrings DocAddresses;
    TSortedStrings EmlAddresses;
    bool LocSubdirs = false;
    bool LocLocking = false;
    bool Removed = false; // to be deleted from the tables at the next save
    bool PageBreak = false;
    bool AutoTrim = true;
    bool NoAudit = false;
    bool IncludeAllCells = false;
    bool UseAsTemplate = false;
    bool NoSearch = false;
    bool Landscape = false;
    bool ReadOnly = false;
    bool Header = true;
    bool TextModified = false; // the note changed since it was loaded or stored

private:
    friend class TSubDocSet;
    uint32_t FSetSlot = 0; // the item's slot in the set that owns it (beside the flags: no padding)

public:
    // A print of the values the item's NoteHdr and NoteIndx rows held when a save last wrote or
    // compared them; 0 when not known. A save that finds the item's values give the same print,
    // and the tables unchanged since, leaves its rows alone (see TViewSet::SaveToClient).
    uint64_t RowPrint = 0;

    // --- item operations ---------------------------------------------------------------------
    // The view's project (nil without a view).
    TViewSet* ViewSet() const;
    // TreeText := the trimmed text.
    void SetCaption(const std::string& text);
    // TextModified := value; when true also: the cell list emptied, CalcState -1, the view marked
    // modified and a new modification stamp.
    void SetModified(bool value);
    // NoteHdrSK2 := key; NoteHdrSK6 := the current user id.
    void StampModified(const std::string& key);
    void SetCalcState(int32_t state) { CalcState = state; }
    bool IsScanned() const { return CalcState >= 0; }
    // The first folder key, trimmed ("" when there is none).
    std::string GetLocation() const;
    // The folder keys := the text alone (none when it trims to nothing).
    void SetLocation(const std::string& text);
    // Removed and the nine flags copied from the other item.
    void AssignFlags(const TSubdoc& other);
    // AssignFlags, then Removed, NoAudit, NoSearch, UseAsTemplate and ReadOnly cleared.
    void AssignTemplateFlags(const TSubdoc& templateItem);
    std::string NormalizedCaption() const;
    // The item is a proper ancestor of the other.
    bool IsAncestorOf(const TSubdoc* other) const;
    // Some proper ancestor's normalised caption equals the name (taken as it is).
    bool HasAncestorNamed(const std::string& name) const;
    // Appends the item, its parent and so on up to the root.
    void CollectAncestors(std::vector<TSubdoc*>& list);
    // Appends the item and its descendants in pre-order, each only when not in the list yet.
    void CollectSubtree(std::vector<TSubdoc*>& list);
    // The view's LongId, then the captions from the root down to the item, joined by " - ".
    std::string PathCaption() const;
    // Appends PathCaption to the text, growing it once and copying each caption once.
    void AppendPathCaption(std::string& text) const;
    int64_t IndentWidth() const;
    std::string IndentText() const;
    // The item's outline text: the trimmed caption behind the markers of NoAudit, ReadOnly and
    // PageBreak (the caption alone in a read-only project).
    std::string ItemCaption() const;
    // The item's line in a card list at the level; without card the ItemCaption.
    std::string ItemListLine(const TCreationParameters& parameters, int level, bool card) const;

    // --- tree operations (ItemTree.cpp) -------------------------------------------------------
    // Attaches under the item the items of the level layout's work list (list[first], ...) that
    // belong below it, taking them off the list (first moves on).
    void AttachByLevel(const std::vector<TSubdoc*>& list, size_t& first);
    // Adds nodes for the item's descendants under the node, texts from ItemCaption; the handle of
    // every item that gets a node goes into `added` when that is given.
    void AddChildNodes(TNodeHandle node, TOutline& tree, THandleSet* added = nullptr) const;

    // --- note operations (ItemText.cpp) -------------------------------------------------------
    // The project's NoteHdr table; nil without a view, a project or the table.
    TMemClient* NoteHdrClient() const;
    // The editor := the stored note (cleared first; see UtlWP::LoadFromBlobLimited for the limit).
    void LoadWpBuffer(TWPRichText& editor, int64_t limit);
    // True when the table has no row with the item's NoteHdrSK1; false without a table.
    bool IsNewRow();
    // Stores the editor's text as the note (keys made as needed); the editor is cleared.
    void SaveWpBuffer(TWPRichText& editor);
    // A new stream holding the stored note's bytes (found by NoteHdrSK3), at position 0.
    std::unique_ptr<TMemoryStream> CreateWpStream();
    // With store: the stream's bytes become the note. The stream is freed in every case.
    void ReleaseWpStream(std::unique_ptr<TMemoryStream> stream, bool store);
    // The stored note's bytes for a load that reads them a piece at a time, without a copy of
    // the whole (see RtfDocument::TSource). The item and its row are looked up again for every
    // piece: a note stored or a blob written meanwhile starts the load over, an item or row gone
    // ends it. Failures of the table are reported and end it too.
    std::unique_ptr<RtfDocument::TSource> NoteSource();
    // A hidden rich text loaded with the note; the caller owns it until CheckInText. Each
    // check-out is its own: nested check-outs of one item never lose a store.
    std::unique_ptr<TWPRichText> CheckOutText(int64_t limit = 0);
    // With store, a text checked out of this item is stored as the note; the text is freed.
    void CheckInText(std::unique_ptr<TWPRichText> text, bool store);
    // The stored note's bytes as a check-out reads them (empty without a row; failures are
    // reported as LoadWpBuffer's), and a check-out of a note read so: the text loaded from them.
    std::string StoredNote();
    std::unique_ptr<TWPRichText> CheckOutStoredNote(const std::string& storedNote);
    // Stores the bytes as the note, as CheckInText stores a text.
    void StoreNoteBytes(const std::string& bytes);
    // Some check-out of this item is open.
    bool CheckedOut() const { return FCheckOuts && !FCheckOuts->empty(); }
    // The stored note's plain text contains the text, letter case (ASCII) ignored.
    bool ContainsStr(const std::string& text);

private:
    void Report(const char* routine, const std::string& message, uint8_t category) const;

    // The texts checked out and not yet in; nil while there were none.
    std::unique_ptr<std::vector<const TWPRichText*>> FCheckOuts;
};

// A check-out for one protected block: the note is checked out on construction and, unless
// CheckIn was called, checked in without storing when the block ends.
class TNoteCheckOut
{
public:
    explicit TNoteCheckOut(TSubdoc& item, int64_t limit = 0);
    ~TNoteCheckOut();
    TNoteCheckOut(const TNoteCheckOut&) = delete;
    TNoteCheckOut& operator=(const TNoteCheckOut&) = delete;

    TWPRichText& Text() { return *FText; }
    void CheckIn(bool store);

private:
    TSubdoc& FItem;
    std::unique_ptr<TWPRichText> FText;
};
