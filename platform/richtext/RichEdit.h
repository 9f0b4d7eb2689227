#pragma once
// The platform's standard rich-edit control, reduced to what such a control keeps of a
// rich text: text with character formats, paragraph alignment and indents, tables and
// hidden text. Table-cell names and commands, the bookmark style, named bookmarks,
// fields (their shown text stays), the new-page mark, header, footer, page mode and
// page settings are not kept. In plain-text mode its lines are text without formats.
// No widget.

#include "WPRichText.h"

#include <string>

class TRichEdit
{
public:
    TRichEdit();

    bool PlainText() const { return FPlainText; }
    void SetPlainText(bool on) { FPlainText = on; }
    void Clear();
    // Loads the lines from a stream: RTF (text that is not RTF is taken as plain text),
    // or, in plain-text mode, the bytes as UTF-8 text.
    void LoadFromStream(const std::string& bytes);
    // The lines as a stream: RTF, or in plain-text mode the text, lines ended by '\n'.
    std::string SaveToStream() const;
    int CPPosition() const { return FText.CPPosition(); }
    void CaretToStart() { FText.CaretToStart(); }
    const TWPRichText& Text() const { return FText; }

private:
    TWPRichText FText;
    bool FPlainText = false;

    void Reduce();
};
