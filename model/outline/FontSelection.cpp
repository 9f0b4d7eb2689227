/*
 * Converts between QFont values and the words and lines a project keeps for its five page fonts.
 * SaveFonts writes three lines per font through StyleName. LoadFonts reads them back by name
 * through ValueOf and SetFont. A saved list therefore loads into the same family, size and
 * bold/italic pair.
 */
#include "outline/FontSelection.h"

#include "UtlStr.h"
#include "outline/ViewSet.h"

#include <QFont>

namespace
{

// The value of the first "name=value" line whose name equals the name, letter case ignored.
std::string ValueOf(const TStringLines& lines, const std::string& name)
{
    for (const std::string& line : lines) {
        // Only the text before the first "=" is the name; any later "=" stays in the value, and a
        // line without "=" is skipped. Example: "font0name=Arial" matches "Font0Name" and gives
        // "Arial".
        const size_t equals = line.find('=');
        if (equals != std::string::npos && UtlStr::SameText(line.substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return std::string();
}

} // namespace

std::string TFontSelection::StyleName(const QFont& font)
{
    switch (StyleIndex(font)) {
    case 0:
        return kRegular;
    case 1:
        return kBold;
    case 2:
        return kItalic;
    default:
        return kBoldItalic;
    }
}

void TFontSelection::SetStyleByName(const std::string& word, QFont& font)
{
    // Example: "Bold" gives bold without italic, while "bold", "" or "Heavy" give bold and italic.
    // Only the exact words Regular and Italic clear bold, and only Regular and Bold clear italic.
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setBold(word != kRegular && word != kItalic);
    font.setItalic(word != kRegular && word != kBold);
}

int TFontSelection::StyleIndex(const QFont& font)
{
    // Underline and strike-out are not part of a kept font: the style is bold and italic alone.
    const bool bold = font.bold(), italic = font.italic();
    if (!bold && !italic)
        return 0;
    if (bold && !italic)
        return 1;
    if (italic && !bold)
        return 2;
    return 3;
}

std::string TFontSelection::FontText(const QFont& font)
{
    // Example: Arial at 12 points, bold alone, gives "Arial 12 pt Bold".
    return font.family().toStdString() + " " + std::to_string(font.pointSize()) + " pt " + StyleName(font);
}

QFont TFontSelection::KeptFont(const QFont& font)
{
    // QFont reports -1 points for a font sized in pixels; such a font is kept at 10 points.
    const int points = font.pointSize();
    // A new font built from family and size alone drops every other attribute; bold and italic are
    // then copied back.
    QFont kept(font.family(), points > 0 ? points : kDefaultSize);
    kept.setBold(font.bold());
    kept.setItalic(font.italic());
    return kept;
}

void TFontSelection::SetFont(QFont& font, const std::string& name, const std::string& style,
                             const std::string& size)
{
    font.setFamily(QString::fromStdString(name));
    SetStyleByName(style, font);
    // Example: " 12 " gives 12; "abc", "0" and "-4" all give 10.
    const int points = UtlStr::StrToIntDef(UtlStr::Trim(size), kDefaultSize);
    font.setPointSize(points > 0 ? points : kDefaultSize);
}

void TFontSelection::SaveFonts(const TViewSet& viewSet, TStringLines& lines)
{
    lines.clear();
    for (int i = 0; i < 5; ++i) {
        const QFont& font = viewSet.Font(i);
        const std::string stem = "Font" + std::to_string(i);
        lines.push_back(stem + "Name=" + font.family().toStdString());
        lines.push_back(stem + "Style=" + StyleName(font));
        // A pixel-sized font writes Size=-1, which LoadFonts turns into 10.
        lines.push_back(stem + "Size=" + std::to_string(font.pointSize()));
    }
}

void TFontSelection::LoadFonts(const TStringLines& lines, TViewSet& viewSet)
{
    for (int i = 0; i < 5; ++i) {
        const std::string stem = "Font" + std::to_string(i);
        const std::string name = ValueOf(lines, stem + "Name");
        const std::string style = ValueOf(lines, stem + "Style");
        const std::string size = ValueOf(lines, stem + "Size");
        // A font missing any one of its three values keeps all its current settings.
        if (!name.empty() && !style.empty() && !size.empty())
            SetFont(viewSet.Font(i), name, style, size);
    }
}
