#pragma once
// What the rich-text document keeps beyond Qt's own formats: the user properties of
// character, paragraph and table formats, and the page settings of a document.
// Shared by the document (WPRichText), its RTF reader and its RTF writer.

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
// Paragraph (block) format properties.
constexpr int PropCellName = QTextFormat::UserProperty + 10;    // QString: table-cell name
constexpr int PropCellCommand = QTextFormat::UserProperty + 11; // QString: table-cell command
// Table format properties.
constexpr int PropCellX = QTextFormat::UserProperty + 20; // QList<int>: right cell edges in twips

// Private control words and destinations of our RTF.
constexpr const char* KeyCellName = "wpcellname";
constexpr const char* KeyCellCommand = "wpcellcom";
constexpr const char* KeyBookmarkStyle = "tlwbkstyle";
constexpr const char* KeyPageMode = "tlwpagemode";
constexpr const char* KeyPrivateHeader = "tlwheader";
constexpr const char* KeyPrivateFooter = "tlwfooter";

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
