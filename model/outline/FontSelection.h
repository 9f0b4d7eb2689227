#pragma once
// TFontSelection: the words of font styles and the lines in which a project keeps its five page
// fonts (the ProjView PageFonts memo): for each font i from 0 to 4, "Font<i>Name=", "Font<i>Style="
// and "Font<i>Size=". The font dialog that edits them belongs to the desktop.

#include "UtlIniList.h"

#include <string>

class QFont;
class TViewSet;

class TFontSelection
{
public:
    TFontSelection() = delete;

    static constexpr const char* kRegular = "Regular";
    static constexpr const char* kItalic = "Italic";
    static constexpr const char* kBold = "Bold";
    static constexpr const char* kBoldItalic = "Bold Italic";
    static constexpr int kDefaultSize = 10;

    // "Regular", "Italic", "Bold" or "Bold Italic" by the font's bold and italic alone: underline
    // and strike-out are not kept with a project's fonts.
    static std::string StyleName(const QFont& font);
    // "Regular": no style; "Italic"; "Bold"; any other text bold and italic (compared exactly).
    static void SetStyleByName(const std::string& word, QFont& font);
    // 0 neither bold nor italic, 1 bold alone, 2 italic alone, 3 both (underline and strike-out
    // ignored).
    static int StyleIndex(const QFont& font);
    // What a project keeps of a font: its name, its size in points (10 when it has none) and
    // whether it is bold and italic; nothing else (no underline, strike-out or style name).
    static QFont KeptFont(const QFont& font);
    // Name, blank, size, " pt " and the style word.
    static std::string FontText(const QFont& font);
    // The font of a name, a style word and a size text (10 when the text is no integer).
    static void SetFont(QFont& font, const std::string& name, const std::string& style,
                        const std::string& size);
    // The list := the fifteen lines of the project's five fonts.
    static void SaveFonts(const TViewSet& viewSet, TStringLines& lines);
    // Each font whose name, style and size lines are all there and not empty (names compared
    // without regard to case) takes them; the others stay as they are.
    static void LoadFonts(const TStringLines& lines, TViewSet& viewSet);
};
