#pragma once
// Where the texts of the table cells of an RTF body stand in its bytes, for a caller that gives
// cells new texts without reading the RTF into a document and writing it out again. Only a cell
// whose whole text is one run of plain characters right before its "\cell" can be replaced so;
// any other is left to the document. The reading it follows is the reader's (RtfReader.h).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace RtfCellRuns
{

// One "\cell" of the body.
struct TCellRun {
    // The run of plain characters (printable ASCII but '\', '{' and '}') right before the "\cell".
    size_t Begin = 0;
    size_t End = 0;
    // The place of the cell among the cells of its row, as the RTF row holds them.
    int Column = 0;
    // Plain characters put in place of the run are read as the cell's text in the format the run
    // had, and nothing else changes: the cell ends in the body's own group, inside a table
    // paragraph, after a group's end, a control word or a line end that neither drops nor takes
    // a character from the run; an empty run has no bookmark that could cover it. Whether the
    // run is all of the cell's text the caller checks against the document (see Find).
    bool Plain = false;
    // A control word ends right at Begin: a text put there begins after a blank.
    bool AfterWord = false;
    // The blank that ends a control word stands right before Begin: no text there needs none.
    bool AfterBlank = false;
};

// Every "\cell" the reader takes as the end of a cell of the body, in order. False (no cells)
// for bytes that are no RTF, and when a "\cell" stands anywhere but in the body's own group (in a
// header, a footnote, a group of its own) or a row merges cells: then the "\cell"s do not answer
// the document's cells one for one. Otherwise the n-th is the n-th table paragraph of the
// document the bytes load into when both have as many and their columns agree; a Plain run
// whose characters are the paragraph's text is all of it.
bool Find(std::string_view rtf, std::vector<TCellRun>& cells);

// False only when no word that makes a table (\cell, \row, \intbl, \itap) is in the bytes: the
// document they load into has no table.
bool MayHoldTables(std::string_view bytes);

// The text written as plain characters ('\', '{' and '}' escaped) into `out`; false when it holds
// a character that is none (a control character or one outside ASCII).
bool EncodeText(std::string_view text, std::string& out);

// A new text for the cell of a run: characters as EncodeText writes them.
struct TEdit {
    const TCellRun* Run = nullptr;
    std::string_view Encoded;
};

// The bytes with the runs of the edits replaced by their texts. The edits come in the order of
// their runs, each run once.
std::string Replace(std::string_view rtf, const std::vector<TEdit>& edits);

} // namespace RtfCellRuns
