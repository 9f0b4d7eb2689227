#pragma once
// The RTF of a rich-text document: reading RTF bytes into a TWPRichText and writing one
// out. The written RTF is standard RTF that word processors open; what standard RTF
// lacks goes into private destinations (WPFormat.h). Reading what was written gives the
// same document, and writing that again gives the same bytes.

#include <string>

class TWPRichText;
class QTextDocument;

namespace RtfDocument
{

// Replaces body, header and footer, page mode and page settings of the document by the
// RTF. Never throws on bad input (see RtfReader.h for the limits).
void Load(const std::string& bytes, TWPRichText& document);

// The document as RTF.
std::string Save(const TWPRichText& document);

} // namespace RtfDocument
