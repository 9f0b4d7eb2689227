#pragma once
// The header and footer editor: a modal window that edits a page header and a page footer, the
// mode in which they are printed and the program-wide date and time formats of their fields.

#include <string>

class QWidget;
class TWPRichText;

// Shows the editor on copies of the two texts and always writes the edited texts, the page mode
// (0 none, 1 every page, 2 after the first page, 3 first page only) and the formats back,
// whichever way the window was closed.
void EditHeadersFooters(TWPRichText& header, TWPRichText& footer, const std::string& caption, int& pageMode,
                        QWidget* parent = nullptr);
