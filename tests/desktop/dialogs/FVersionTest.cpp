// The about box: its caption and texts, the build labels each flag shows, the program file's
// date in English whatever the program's month names, and the picture's hidden beep.

#include "dialogs/FVersion.h"

#include "DateTime.h"
#include "widgets/DialogRunner.h"
#include "UVersion.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <filesystem>

namespace
{

// Puts the program-wide format settings back whatever the test did to them.
class TFormatSettingsGuard
{
public:
    ~TFormatSettingsGuard() { FormatSettings() = FSaved; }

private:
    // Copied when the guard is constructed, before the test changes any setting.
    TFormatSettings FSaved = FormatSettings();
};

// A fixed version with every build flag clear, so each test starts with all four labels hidden.
TVersionInformation Version()
{
    TVersionInformation version;
    version.ProductName = "Tallowin II";
    version.LegalCopyright = "Copyright (c) the Tallowin authors";
    version.Major = "2";
    version.Minor = "1";
    version.Release = "0";
    version.Build = "7";
    version.IsDebug = version.IsPreRelease = version.IsPrivateBuild = version.IsSpecialBuild = false;
    return version;
}

TEST(AboutBoxTest, ShowsTheProductVersionAndCopyright)
{
    TfmVerInfo dialog(Version());
    EXPECT_EQ(dialog.windowTitle(), "About Tallowin II");
    EXPECT_EQ(dialog.lbProduct()->text(), "Tallowin II");
    // Major, Minor and Release are joined by dots, then followed by the build number in
    // parentheses.
    EXPECT_EQ(dialog.lbVersion()->text(), "2.1.0 (Build 7)");
    EXPECT_EQ(dialog.lbCopyright()->text(), "Copyright (c) the Tallowin authors");
    EXPECT_TRUE(dialog.OKButton()->isDefault());
}

// The cases cover each flag alone, one pair and all four, so a label tied to the wrong flag shows
// up as a failure.
TEST(AboutBoxTest, EachBuildFlagShowsItsLabelOnly)
{
    const struct {
        const char* Name;
        bool Debug, Special, Private, PreRelease;
    } cases[] = {
        {"no flag: no label", false, false, false, false},
        {"debug", true, false, false, false},
        {"special", false, true, false, false},
        {"private", false, false, true, false},
        {"pre-release", false, false, false, true},
        {"debug and private", true, false, true, false},
        {"all four", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TVersionInformation version = Version();
        version.IsDebug = c.Debug;
        version.IsSpecialBuild = c.Special;
        version.IsPrivateBuild = c.Private;
        version.IsPreRelease = c.PreRelease;
        TfmVerInfo dialog(version);
        const struct {
            QLabel* Label;
            const char* Text;
            bool Shown;
        } labels[] = {
            {dialog.lbDebug(), "DEBUG BUILD", c.Debug},
            {dialog.lbSpecial(), "SPECIAL BUILD", c.Special},
            {dialog.lbPRIVATE(), "PRIVATE BUILD", c.Private},
            {dialog.lbPrerelease(), "PRE-RELEASE BUILD", c.PreRelease},
        };
        // Each label keeps its text even when hidden; isHidden is used because the dialog is never
        // shown, and isVisible would then be false for every label.
        for (const auto& l : labels) {
            EXPECT_EQ(l.Label->text(), l.Text);
            EXPECT_EQ(!l.Label->isHidden(), l.Shown) << l.Text;
        }
    }
}

TEST(AboutBoxTest, TheProgramsOwnVersionResourceShowsNoBuildLabel)
{
    const TVersionInformation version; // the test program's resource: every flag clear
    TfmVerInfo dialog(version);
    for (QLabel* label : {dialog.lbDebug(), dialog.lbSpecial(), dialog.lbPRIVATE(), dialog.lbPrerelease()})
        EXPECT_TRUE(label->isHidden()) << label->text().toStdString();
}

TEST(AboutBoxTest, TheFileDateIsInEnglishWhateverTheProgramsMonthNames)
{
    TFormatSettingsGuard restore;
    // Replaces the program's short month names; the pattern below still requires the English
    // abbreviations, so the file date must not be built from these names.
    FormatSettings().ShortMonthNames = {"jan.",  "févr.", "mars",  "avr.", "mai",  "juin",
                                        "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
    TfmVerInfo dialog(Version());
    // Two digits, an English month abbreviation, then two digits.
    const QRegularExpression date("^\\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d$");
    EXPECT_TRUE(date.match(dialog.lbFileDate()->text()).hasMatch())
        << dialog.lbFileDate()->text().toStdString();
}

TEST(AboutBoxTest, OnlyCtrlWithTheRightButtonOnThePictureBeeps)
{
    // Ctrl with the right button beeps even when other modifiers are held too; the right button
    // alone, or Ctrl with the left button, does not.
    EXPECT_TRUE(TfmVerInfo::Image1MouseDown(Qt::RightButton, Qt::ControlModifier));
    EXPECT_TRUE(TfmVerInfo::Image1MouseDown(Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(TfmVerInfo::Image1MouseDown(Qt::RightButton, Qt::NoModifier));
    EXPECT_FALSE(TfmVerInfo::Image1MouseDown(Qt::LeftButton, Qt::ControlModifier));
}

TEST(AboutBoxTest, ShowAboutRunsTheBoxUntilOK)
{
    int shown = 0;
    // The handler clicks OK, which ends the modal run; the counter shows the box was opened
    // exactly once.
    TDialogHandlerGuard guard(FVersion::kDialogName, [&](QDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.windowTitle(), "About Tallowin II");
        static_cast<TfmVerInfo&>(dialog).OKButton()->click();
    });
    TVersionData::ShowAbout(Version());
    EXPECT_EQ(shown, 1);
    // No dialog was left without a handler to answer it.
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
}

// Pictures of the box without and with every build label, written under the build folder to be
// looked at (run once more with QT_SCALE_FACTOR=2 for the large ones).
TEST(AboutBoxTest, ScreenshotsOfTheAboutBox)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // The scale factor, "1" when unset, goes into the file name, so a run with a factor of 2 gives
    // about-x2.png and about-flags-x2.png.
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString();
    for (bool flags : {false, true}) {
        TVersionInformation version = Version();
        version.IsDebug = version.IsPreRelease = version.IsPrivateBuild = version.IsSpecialBuild = flags;
        TfmVerInfo dialog(version);
        // Showing the dialog and processing events lets it lay out and paint before the picture is
        // taken.
        dialog.show();
        QApplication::processEvents();
        const std::string file = folder + "/about" + (flags ? "-flags" : "") + "-x" + scale + ".png";
        EXPECT_TRUE(SavePicture(dialog, file));
    }
}

} // namespace
