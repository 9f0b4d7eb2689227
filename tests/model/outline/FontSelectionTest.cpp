/*
 * Tests the font helpers. The style word and index come from bold and italic alone, and FontText
 * formats a font as family, size in pt, then the style word. KeptFont keeps only family, point
 * size, bold and italic. SaveFonts and LoadFonts write and read Name, Style and Size lines for
 * each of the view set's Font0 to Font4. A final test builds view sets from a settings set and
 * checks the default note font, the page mode and the editor bars they take.
 */
#include "ModelProject.h"
#include "USystemParameters.h"
#include "outline/FontSelection.h"

#include <QFont>
#include <gtest/gtest.h>

namespace
{

// Every font is 10 pt Arial, so the cases differ only in their styling flags.
QFont Styled(bool bold, bool italic, bool underline = false, bool strikeOut = false)
{
    QFont font("Arial", 10);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

TEST(FontSelectionTest, StyleWordsAndIndexes)
{
    const struct {
        QFont Font;
        const char* Word;
        int Index;
    } cases[] = {
        {Styled(false, false), "Regular", 0},
        {Styled(true, false), "Bold", 1},
        {Styled(false, true), "Italic", 2},
        {Styled(true, true), "Bold Italic", 3},
        // Underline and strike-out do not count: the word is bold and italic alone.
        {Styled(false, false, true), "Regular", 0},
        {Styled(true, false, true), "Bold", 1},
        {Styled(false, true, false, true), "Italic", 2},
        {Styled(true, true, true, true), "Bold Italic", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(TFontSelection::StyleName(c.Font), c.Word);
        EXPECT_EQ(TFontSelection::StyleIndex(c.Font), c.Index) << c.Word;
    }
    QFont font;
    for (const char* word : {"Regular", "Bold", "Italic", "Bold Italic"}) {
        TFontSelection::SetStyleByName(word, font);
        EXPECT_EQ(TFontSelection::StyleName(font), word);
    }
    // The style word is matched exactly: lowercase "bold" matches no word and falls through to the
    // bold-and-italic setting.
    TFontSelection::SetStyleByName("bold", font); // compared exactly: anything else is both
    EXPECT_TRUE(font.bold() && font.italic());
    EXPECT_EQ(TFontSelection::FontText(Styled(true, false)), "Arial 10 pt Bold");
}

TEST(FontSelectionTest, AKeptFontHasNameSizeBoldAndItalicOnly)
{
    QFont chosen = Styled(true, true, true, true);
    chosen.setFamily("Courier New");
    chosen.setPointSize(13);
    // Underline, strike-out and the style name must all be dropped by KeptFont, leaving only the
    // plain bold and italic flags.
    chosen.setStyleName("Condensed Bold Oblique");
    const QFont kept = TFontSelection::KeptFont(chosen);
    EXPECT_EQ(TFontSelection::FontText(kept), "Courier New 13 pt Bold Italic");
    EXPECT_FALSE(kept.underline() || kept.strikeOut());
    EXPECT_TRUE(kept.styleName().isEmpty());

    QFont pixels("Arial");
    // A pixel-sized font has no point size, and KeptFont falls back to 10 pt.
    pixels.setPixelSize(20); // no size in points
    EXPECT_EQ(TFontSelection::FontText(TFontSelection::KeptFont(pixels)), "Arial 10 pt Regular");
}

class FontLinesTest : public ::testing::Test
{
protected:
    TModelProject FProject;
    // FSet refers to the project's view set, so it must be declared after FProject.
    TViewSet& FSet = FProject.Project();
};

TEST_F(FontLinesTest, SavedFontsLoadBackWithNameSizeBoldAndItalicOnly)
{
    FSet.Font0 = Styled(false, false);
    FSet.Font1 = Styled(true, false, true);
    FSet.Font2 = Styled(false, true);
    FSet.Font3 = Styled(true, true, false, true);
    FSet.Font4 = Styled(false, false, true, true);
    FSet.Font2.setPointSize(14);
    FSet.Font3.setFamily("Courier New");
    TStringLines lines;
    // Each font gives three lines, in the order Name, Style, Size. Font1's underline and Font3's
    // strike-out leave no trace in the lines.
    TFontSelection::SaveFonts(FSet, lines);
    const TStringLines expected = {
        "Font0Name=Arial", "Font0Style=Regular",    "Font0Size=10",           "Font1Name=Arial",
        "Font1Style=Bold", "Font1Size=10",          "Font2Name=Arial",        "Font2Style=Italic",
        "Font2Size=14",    "Font3Name=Courier New", "Font3Style=Bold Italic", "Font3Size=10",
        "Font4Name=Arial", "Font4Style=Regular",    "Font4Size=10",
    };
    EXPECT_EQ(lines, expected);

    // A view set built without settings, filled only from the saved lines.
    TViewSet other(nullptr, nullptr, nullptr);
    TFontSelection::LoadFonts(lines, other);
    const struct {
        const char* Text;
        bool Bold, Italic;
    } loaded[] = {
        {"Arial 10 pt Regular", false, false}, {"Arial 10 pt Bold", true, false},
        {"Arial 14 pt Italic", false, true},   {"Courier New 10 pt Bold Italic", true, true},
        {"Arial 10 pt Regular", false, false},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Font(i) maps index 0 to Font0 through index 4 to Font4.
        const QFont& font = other.Font(i);
        EXPECT_EQ(TFontSelection::FontText(font), loaded[i].Text);
        EXPECT_EQ(font.bold(), loaded[i].Bold);
        EXPECT_EQ(font.italic(), loaded[i].Italic);
        EXPECT_FALSE(font.underline() || font.strikeOut());
    }
}

TEST_F(FontLinesTest, AFontWithAMissingOrEmptyLineStaysAsItIs)
{
    FSet.Font3 = QFont("Keep Me", 7);
    FSet.Font1 = QFont("Keep Me Too", 7);
    // Font0's keys are written in mixed case and still load, so key names are matched ignoring
    // case. Its "twelve" size becomes 10. Font1's empty style and Font3's missing size line leave
    // those fonts untouched.
    const TStringLines lines = {"font0name=Mono",     "FONT0STYLE=Bold",   "Font0Size=twelve",
                                "Font1Name=Mono",     "Font1Style=",       "Font1Size=9",
                                "Font2Name=Sans",     "Font2Style=Italic", "Font2Size=11",
                                "Font3Name=Serif",    "Font3Style=Bold",   "Font4Name=Serif",
                                "Font4Style=Regular", "Font4Size=8"};
    TFontSelection::LoadFonts(lines, FSet);
    EXPECT_EQ(TFontSelection::FontText(FSet.Font0), "Mono 10 pt Bold") << "a size that is no integer is 10";
    EXPECT_EQ(FSet.Font1.family().toStdString(), "Keep Me Too");
    EXPECT_EQ(TFontSelection::FontText(FSet.Font2), "Sans 11 pt Italic");
    EXPECT_EQ(FSet.Font3.family().toStdString(), "Keep Me");
    EXPECT_EQ(TFontSelection::FontText(FSet.Font4), "Serif 8 pt Regular");
}

TEST_F(FontLinesTest, TheSizeLineDecidesWhetherAndHowAFontLoads)
{
    const struct {
        const char* Size; // nullptr: no size line
        const char* Loaded;
    } cases[] = {
        {"12", "Mono 12 pt Bold"},    {" 12 ", "Mono 12 pt Bold"},       {"twelve", "Mono 10 pt Bold"},
        {"12pt", "Mono 10 pt Bold"},  {"0", "Mono 10 pt Bold"},          {"-3", "Mono 10 pt Bold"},
        {"", "Keep Me 7 pt Regular"}, {nullptr, "Keep Me 7 pt Regular"},
    };
    for (const auto& c : cases) {
        // The size text is quoted in the trace so that " 12 " and "" stay visible.
        SCOPED_TRACE(c.Size ? std::string("\"") + c.Size + "\"" : std::string("no size line"));
        FSet.Font0 = QFont("Keep Me", 7);
        TStringLines lines = {"Font0Name=Mono", "Font0Style=Bold"};
        // Spaces around the size are trimmed. A non-integer, zero or negative size loads as 10,
        // but an empty or missing size line skips the whole font, even with name and style
        // present.
        if (c.Size)
            lines.push_back(std::string("Font0Size=") + c.Size);
        TFontSelection::LoadFonts(lines, FSet);
        EXPECT_EQ(TFontSelection::FontText(FSet.Font0), c.Loaded);
    }
}

TEST(ViewSetCreationTest, TakesTheDefaultNoteFontAndPageModeFromTheSettings)
{
    // The settings path does not exist, so only the registered values below are seen.
    TSystemParameterSet settings("/nonexistent/settings.INI");
    settings.Register("Font0", "FontName", "Arial", TSystemParameter::kStored)->Value = "Courier New";
    settings.Register("Font0", "FontStyle", "Regular", TSystemParameter::kStored)->Value = "Italic";
    // The size "x" is not an integer, so the view set's Font0 ends up at 10 pt.
    settings.Register("Font0", "FontSize", "10", TSystemParameter::kStored)->Value = "x";
    TViewSet viewSet(&settings, nullptr, nullptr);
    EXPECT_EQ(TFontSelection::FontText(viewSet.Font0), "Courier New 10 pt Italic");
    // Building the view set registers the page mode as a stored setting with its default text,
    // which gives PageMode 0.
    const TSystemParameter* mode = settings.Find("DefaultPageSettings", "HF_PageMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Kind, TSystemParameter::kStored);
    EXPECT_EQ(mode->Value, "Do Not Print Headers & Footers");
    EXPECT_EQ(viewSet.PageMode, 0);
    EXPECT_EQ(viewSet.EditorBars, (std::array<bool, 6>{false, false, false, false, true, false}));

    // A second view set built after the setting changes reads the new text, giving PageMode 3.
    settings.Find("DefaultPageSettings", "HF_PageMode")->Value = "Print on 1st Page Only";
    TViewSet second(&settings, nullptr, nullptr);
    EXPECT_EQ(second.PageMode, 3);
}

} // namespace
