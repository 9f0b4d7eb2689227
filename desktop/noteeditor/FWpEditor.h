#pragma once
// The note editor window: a modal word-processor window on a copy of a document (an item, a
// sub-tree or a whole view assembled for printing), which the user edits, prints, previews,
// saves or hands to another program.

#include <string>
#include <vector>

class QWidget;
class TSubdoc;
class TWPRichText;

class TWordPad
{
public:
    // Edits a copy of `source`; true when the user changed it and closed with Yes, in which case
    // `source` holds the edited text. `items` are the items whose texts the document holds.
    static bool ShowModal(TWPRichText& source, const std::string& title, const std::string& subtitle,
                          const std::vector<TSubdoc*>& items, QWidget* parent = nullptr);
};
