#pragma once
// TNoteTexts: the plain texts of a project's notes as the searches compare them (upper-cased a-z),
// each extracted once per change of its note and kept while the project is open, so that a search
// of many notes reads and converts only the notes that changed since the last one.
//
// A text is kept under the key of the note's NoteHdr row (NoteHdrSK1, the key notes are read by
// for a search) and under the change stamp of the NoteHdr table's store when its bytes were read.
// Whatever changes that store's records gives it a new stamp; every text kept then goes, unless the
// writer tells the cache what it wrote: the note store of one item (NoteWritten, which forgets that
// note alone), and the save of the model into the tables, which writes no note (RowsWritten). So a
// text is never given for a note that changed since it was read: an edit, a paste, an undo and a
// cell computation store the note through its item and forget its text; a merge, a reload or any
// other writer of the table empties the cache.
//
// Texts are shared, immutable strings: a search that holds one keeps it whatever the cache does.
// User-interface thread only (the project's tables are).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TmtxCommon;

class TNoteTexts
{
public:
    using TText = std::shared_ptr<const std::string>;

    // The text kept for the note stored under the key in this NoteHdr store; null when none is
    // (never kept, forgotten, or the store changed since).
    TText Find(const TmtxCommon& store, std::string_view key);
    // The stamp under which a note's bytes read from the store now are to be kept.
    uint64_t Stamp(const TmtxCommon& store);
    // Keeps the text of the note stored under the key whose bytes were read under the stamp; a
    // text read before the store's last unexplained change is dropped.
    void Keep(const TmtxCommon& store, uint64_t stamp, std::string_view key, TText text);

    // The note stored under the key was written (or its write failed) and with it nothing else of
    // the store changed since stampBefore: its text is forgotten, the others stay.
    void NoteWritten(const TmtxCommon& store, uint64_t stampBefore, std::string_view key);
    // Rows of the store were written since stampBefore without any note's bytes changing: the texts
    // stay, but for the keys forgotten meanwhile.
    void RowsWritten(const TmtxCommon& store, uint64_t stampBefore);
    // The note stored under the key may read otherwise now (its row deleted or re-keyed).
    void Forget(std::string_view key);

    void Clear();
    size_t Count() const { return FTexts.size(); }
    // Room for this many texts without growing.
    void Reserve(size_t count) { FTexts.reserve(count); }

private:
    // Empties the cache when the store changed behind its back.
    void Sync(const TmtxCommon& store);

    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    std::unordered_map<std::string, TText, THash, std::equal_to<>> FTexts;
    uint64_t FStamp = 0; // the store's stamp the texts were read under
};
