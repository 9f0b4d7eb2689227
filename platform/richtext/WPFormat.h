#pragma once
// What the rich-text document keeps beyond Qt's own formats: the user properties of
// character, paragraph and table formats, and the page settings of a document.
// Shared by the document (WPRichText), its RTF reader and its RTF writer.

#include <QStringList>
#include <QTextFormat>

#include <cstdint>

namespace WPFormat
{

// Character format properties.
constexpr int PropHidden = QTextFormat::UserProperty + 1;        // bool: hidden character style
constexpr int PropBookmarkStyle = QTextFormat::UserProperty + 2; // bool: bookmark character style
constexpr int PropBookmarkName =
    QTextFormat::UserProperty + 3;                           // QString: the named bookmark holding the char
constexpr int PropFieldInst = QTextFormat::UserProperty + 4; // QString: field instruction ("PAGE", ...)
// QString: the font family once more. Qt hashes a format's list of font families by its type
// alone, so formats that differ only in their family would all share one hash value and
// every new one would be compared with all the others; this property spreads them.
constexpr int PropFamilyKey = QTextFormat::UserProperty + 5;
constexpr int PropUnderline =
    QTextFormat::UserProperty + 6;                          // int: underline kind beyond single (RtfReader.h)
constexpr int PropRaise = QTextFormat::UserProperty + 7;    // int: raised (< 0 lowered) by half points
constexpr int PropFootnote = QTextFormat::UserProperty + 8; // QString: the footnote of a footnote mark
constexpr int PropFootnoteNumber = QTextFormat::UserProperty + 9; // int: which footnote of the file it was
// int: the text and background colours once more, for the same reason as the family key: Qt hashes a
// brush by its type alone, so formats that differ only in their colour would share one hash value.
constexpr int PropColourKey = QTextFormat::UserProperty + 17;
// Picture (image format) properties; the picture's bytes are the document's resource of type
// QTextDocument::UserResource under the image's name with PictDataSuffix added (resources
// are kept by name alone, whatever their type).
constexpr int PropPictType = QTextFormat::UserProperty + 30;  // QString: "png", "jpeg", "wmf", ...
constexpr int PropPictWords = QTextFormat::UserProperty + 31; // QString: its RTF words ("\\pngblip\\picw..")
constexpr const char* PictScheme = "tlwpict";                 // names of pictures read: "tlwpict:N"
constexpr const char* PictDataSuffix = ".data";
// Paragraph (block) format properties.
constexpr int PropCellName = QTextFormat::UserProperty + 10;     // QString: table-cell name
constexpr int PropCellCommand = QTextFormat::UserProperty + 11;  // QString: table-cell command
constexpr int PropLineSpacing = QTextFormat::UserProperty + 12;  // int: RTF line spacing (\sl)
constexpr int PropLineMultiple = QTextFormat::UserProperty + 13; // bool: \slmult1
constexpr int PropTabs = QTextFormat::UserProperty + 14;         // QString: tab stops "pos kind leader;.."
// The first paragraph of a table cell also keeps what the cell was made of: its own right
// edge when that is not the grid's, and the cells merged into it (RtfTableLayout.h).
constexpr int PropCellRight = QTextFormat::UserProperty + 15; // int: twips
constexpr int PropCellParts = QTextFormat::UserProperty + 16; // QString: JSON list of the merged cells
// Table format properties.
constexpr int PropCellX =
    QTextFormat::UserProperty + 20; // QString: right edges of the grid's columns in twips
// List format properties (lists read from RTF; a list made here has none of them).
constexpr int PropListId = QTextFormat::UserProperty + 40;     // int: the RTF list it belongs to
constexpr int PropListLevel = QTextFormat::UserProperty + 41;  // int: its level 0..8
constexpr int PropListNfc = QTextFormat::UserProperty + 42;    // int: the RTF number format
constexpr int PropListStart = QTextFormat::UserProperty + 43;  // int: the first number
constexpr int PropListText = QTextFormat::UserProperty + 44;   // QString: the level text
constexpr int PropListFont = QTextFormat::UserProperty + 45;   // QString: the bullet's or number's font
constexpr int PropListIndent = QTextFormat::UserProperty + 46; // int: left indent of the level
constexpr int PropListFirst = QTextFormat::UserProperty + 47;  // int: first-line indent of the level

// Private control words and destinations of our RTF.
constexpr const char* KeyCellName = "wpcellname";
constexpr const char* KeyCellCommand = "wpcellcom";
constexpr const char* KeyBookmarkStyle = "tlwbkstyle";
constexpr const char* KeyPageMode = "tlwpagemode";
constexpr const char* KeyPrivateHeader = "tlwheader";
constexpr const char* KeyPrivateFooter = "tlwfooter";

// Gives the format the font family (see PropFamilyKey); an empty family takes it away.
inline void SetFontFamily(QTextCharFormat& format, const QString& family)
{
    if (family.isEmpty()) {
        format.clearProperty(QTextFormat::FontFamilies);
        format.clearProperty(PropFamilyKey);
        return;
    }
    format.setFontFamilies(QStringList{family});
    format.setProperty(PropFamilyKey, family);
}

// Page settings, all lengths in twips.
struct TPageSettings {
    int32_t PaperWidth = 12240;
    int32_t PaperHeight = 15840;
    int32_t MarginLeft = 1880;
    int32_t MarginRight = 1880;
    int32_t MarginTop = 1440;
    int32_t MarginBottom = 1440;
    int32_t HeaderMargin = 720;
    int32_t FooterMargin = 720;
    bool Landscape = false;
    bool operator==(const TPageSettings&) const = default;
};

// Print-header-footer modes.
constexpr int PageModeNone = 0;
constexpr int PageModeEveryPage = 1;
constexpr int PageModeAfterFirst = 2;
constexpr int PageModeFirstOnly = 3;

} // namespace WPFormat
