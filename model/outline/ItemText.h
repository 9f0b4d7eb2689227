#pragma once
// Reading an item's note as text, for searches that match words in notes.

#include "UBaseObj.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TNoteTexts;
class TSubdoc;
class TmtxCommon;

// A stored note's bytes as the text they show: the plain text of RTF (paragraphs joined by "\n",
// offsets equal to caret positions), or bytes that are no RTF as UTF-8 text. Any thread.
QString NoteBytesPlainText(std::string_view bytes);

// The item's stored note as plain text: what its RTF shows (paragraphs joined by "\n"), or bytes
// that are no RTF as they stand; empty without a row, a table or a project. A note that cannot be
// read is reported to the project's log under "ContainsStr", whose reading this is, and gives "".
// Moves the current index of the project's NoteHdr table. User-interface thread only.
std::string NotePlainText(TSubdoc& item);

// The text a search compares a note by: the plain text of its stored bytes as NotePlainText reads
// them, with a-z upper-cased. Any thread: it touches nothing but the bytes.
std::string NoteSearchText(std::string_view bytes);

// An item's note for a search: its text when the project's cache keeps it, else the stored bytes
// to extract it from (NoteSearchText) and where the text is then kept (KeepNoteForSearch).
struct TNoteForSearch {
    std::shared_ptr<const std::string> Text; // known: nothing to extract
    std::string Bytes;                       // else the stored note (unless appended elsewhere)
    TObjHandle Project = 0;                  // the view set whose cache keeps the text
    uint64_t Stamp = 0;                      // the cache's stamp when the bytes were read
    std::string Key;                         // the note's row key (NoteHdrSK1)
};

// Takes what a search needs of the item's note. A note that cannot be read is reported as
// NotePlainText reports it and counts as empty. User-interface thread only, and not while a
// store's work runs (TBackgroundWork::AnyRunning): it reads the project's tables.
TNoteForSearch TakeNoteForSearch(TSubdoc& item);
// The same, but the stored note's bytes are appended to `bytes` (the result's Bytes stays empty):
// a caller that takes many notes holds them in one buffer.
TNoteForSearch TakeNoteForSearch(TSubdoc& item, std::string& bytes);
// Keeps the texts extracted from what TakeNoteForSearch took in their projects' caches; nothing
// for a project gone or whose notes changed since. A project is looked up once for a run of its
// texts: a keeper serves one pass over texts and is not kept. User-interface thread only.
class TNoteTextKeeper
{
public:
    void Keep(const TNoteForSearch& taken, std::shared_ptr<const std::string> text);

private:
    TObjHandle FProject = 0;
    TNoteTexts* FTexts = nullptr; // of FProject; null when it has none
    const TmtxCommon* FStore = nullptr;
};
// Keeps one such text (TNoteTextKeeper).
void KeepNoteForSearch(const TNoteForSearch& taken, std::shared_ptr<const std::string> text);
// The item's note as a search compares it, through the project's cache: extracted on this thread
// when not kept. User-interface thread only.
std::shared_ptr<const std::string> CachedNoteSearchText(TSubdoc& item);
