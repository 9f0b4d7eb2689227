#pragma once
// A readable dump of everything a rich-text document keeps (text, paragraph and
// character properties, tables, header, footer, page mode and settings), so that tests
// compare documents as a whole and show what differs.

#include <string>

class TWPRichText;

std::string DumpRichText(const TWPRichText& document);
