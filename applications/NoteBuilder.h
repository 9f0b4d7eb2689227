#pragma once
// Notes of the shipped applications, written the way a person writes them in the note editor:
// paragraphs of text, a bold heading, and tables whose cells may carry a cell name and a cell
// command (formula; number format; WHATIF). A row with fewer cells than the table's widest row
// has its last cell stretched over the columns left over, so that a heading row is one cell.

#include "WPRichText.h"

#include <string>
#include <vector>

struct TNoteCell {
    std::string Text;
    std::string Name;    // the cell name; empty for a cell without one
    std::string Command; // formula, then optionally ";" number format
    bool Bold = false;
};

// A label cell, bold, without a name.
TNoteCell Label(const std::string& text);
// A named cell holding a value typed by a person.
TNoteCell Value(const std::string& name, const std::string& text);
// A named cell whose value the formula computes (empty until Run Table Computations).
TNoteCell Formula(const std::string& name, const std::string& command);

using TNoteRow = std::vector<TNoteCell>;

class TNoteBuilder
{
public:
    TNoteBuilder();
    TNoteBuilder(const TNoteBuilder&) = delete;
    TNoteBuilder& operator=(const TNoteBuilder&) = delete;

    // A bold paragraph a little larger than the text.
    TNoteBuilder& Heading(const std::string& text);
    // A paragraph of text (empty: an empty line).
    TNoteBuilder& Paragraph(const std::string& text);
    // A table; the widths of its columns in twips (empty: the text's width shared evenly).
    TNoteBuilder& Table(const std::vector<TNoteRow>& rows, const std::vector<int>& widths = {});

    // The note as the program stores it.
    std::string Rtf() const { return FText.SaveToRtf(); }
    TWPRichText& Text() { return FText; }

private:
    // Starts a new paragraph unless the caret stands in the empty first one.
    void NextParagraph();
    void Write(const std::string& text, bool bold, double points);

    TWPRichText FText;
    bool FEmpty = true;
};
