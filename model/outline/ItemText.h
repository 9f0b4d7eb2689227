#pragma once
// Reading an item's note as text, for searches that match words in notes.

#include <QString>

#include <string>

class TSubdoc;

// A stored note's bytes as the text they show: the plain text of RTF (paragraphs joined by "\n",
// offsets equal to caret positions), or bytes that are no RTF as UTF-8 text. Any thread.
QString NoteBytesPlainText(const std::string& bytes);

// The item's stored note as plain text: what its RTF shows (paragraphs joined by "\n"), or bytes
// that are no RTF as they stand; empty without a row, a table or a project. A note that cannot be
// read is reported to the project's log under "ContainsStr", whose reading this is, and gives "".
// Moves the current index of the project's NoteHdr table. User-interface thread only.
std::string NotePlainText(TSubdoc& item);
