#include "ModelProject.h"
#include "USystemParameters.h"
#include "outline/FontSelection.h"

#include <QFont>
#include <gtest/gtest.h>

namespace
{

QFont Styled(bool bold, bool italic, bool underline = false)
{
    QFont font("Arial", 10);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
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
        {Styled(true, false, true), "Bold Italic", 3},
        {Styled(false, false, true), "Bold Italic", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFontSelection::StyleName(c.Font), c.Word);
        EXPECT_EQ(TFontSelection::StyleIndex(c.Font), c.Index) << c.Word;
    }
    QFont font;
    for (const char* word : {"Regular", "Bold", "Italic", "Bold Italic"}) {
        TFontSelection::SetStyleByName(word, font);
        EXPECT_EQ(TFontSelection::StyleName(font), word);
    }
    TFontSelection::SetStyleByName("bold", font); // compared exactly: anything else is both
    EXPECT_TRUE(font.bold() && font.italic());
    EXPECT_EQ(TFontSelection::FontText(Styled(true, false)), "Arial 10 pt Bold");
}

class FontLinesTest : public ::testing::Test
{
protected:
    TModelProject FProject;
    TViewSet& FSet = FProject.Project();
};

TEST_F(FontLinesTest, SavedFontsLoadBackWithTheirStylesUnderlineBecomingBoldItalic)
{
    FSet.Font0 = Styled(false, false);
    FSet.Font1 = Styled(true, false);
    FSet.Font2 = Styled(false, true);
    FSet.Font3 = Styled(true, true);
    FSet.Font4 = Styled(false, false, true);
    FSet.Font2.setPointSize(14);
    FSet.Font3.setFamily("Courier New");
    TStringLines lines;
    TFontSelection::SaveFonts(FSet, lines);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "Font0Name=Arial");
    EXPECT_EQ(lines[1], "Font0Style=Regular");
    EXPECT_EQ(lines[2], "Font0Size=10");
    EXPECT_EQ(lines[13], "Font4Style=Bold Italic");

    TViewSet other(nullptr, nullptr, nullptr);
    TFontSelection::LoadFonts(lines, other);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TFontSelection::FontText(other.Font(i)), TFontSelection::FontText(FSet.Font(i))) << i;
    EXPECT_TRUE(other.Font4.bold() && other.Font4.italic());
    EXPECT_FALSE(other.Font4.underline());
}

TEST_F(FontLinesTest, AFontWithAMissingOrEmptyLineStaysAsItIs)
{
    FSet.Font3 = QFont("Keep Me", 7);
    FSet.Font1 = QFont("Keep Me Too", 7);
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

TEST(ViewSetCreationTest, TakesTheDefaultNoteFontAndPageModeFromTheSettings)
{
    TSystemParameterSet settings("/nonexistent/settings.INI");
    settings.Register("Font0", "FontName", "Arial", TSystemParameter::kStored)->Value = "Courier New";
    settings.Register("Font0", "FontStyle", "Regular", TSystemParameter::kStored)->Value = "Italic";
    settings.Register("Font0", "FontSize", "10", TSystemParameter::kStored)->Value = "x";
    TViewSet viewSet(&settings, nullptr, nullptr);
    EXPECT_EQ(TFontSelection::FontText(viewSet.Font0), "Courier New 10 pt Italic");
    const TSystemParameter* mode = settings.Find("DefaultPageSettings", "HF_PageMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Kind, TSystemParameter::kStored);
    EXPECT_EQ(mode->Value, "Do Not Print Headers & Footers");
    EXPECT_EQ(viewSet.PageMode, 0);
    EXPECT_EQ(viewSet.EditorBars, (std::array<bool, 6>{false, false, false, false, true, false}));

    settings.Find("DefaultPageSettings", "HF_PageMode")->Value = "Print on 1st Page Only";
    TViewSet second(&settings, nullptr, nullptr);
    EXPECT_EQ(second.PageMode, 3);
}

} // namespace
