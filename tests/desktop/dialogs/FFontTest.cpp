// The font selection: the project's base font shown, a font looked up going into the project at
// once (with its name, size, bold and italic only), the defaults kept however the dialog closes,
// and the view window showing its item again.

#include "dialogs/FFont.h"

#include "widgets/DialogRunner.h"
#include "FakeWindows.h"
#include "USystemParameters.h"
#include "outline/FontSelection.h"
#include "outline/ViewSet.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <functional>

namespace
{

// A widget is joined to the fake view window, so it can be passed where EditFonts takes a widget
// and can record the calls made on it in Calls.
class TRecordingViewWindow : public QWidget, public TFakeViewWindow
{
};

// Builds a font of the given family and point size; underline and strike-out are off unless asked
// for.
QFont Font(const char* family, int size, bool bold, bool italic, bool underline = false,
           bool strikeOut = false)
{
    QFont font(family, size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

class FontSelectionDialogTest : public ::testing::Test
{
protected:
    FontSelectionDialogTest()
    {
        // Each of the five fonts gets size 10 plus its index (font 2 is 12, font 4 is 14). A
        // stored default of one family, Regular, size 10 is registered in each of the sections
        // Font0 to Font4.
        for (int i = 0; i < 5; ++i) {
            FSet.Font(i) = Font("Arial", 10 + i, false, false);
            const std::string section = "Font" + std::to_string(i);
            FSettings.Register(section, "FontName", "Arial", TSystemParameter::kStored);
            FSettings.Register(section, "FontStyle", "Regular", TSystemParameter::kStored);
            FSettings.Register(section, "FontSize", "10", TSystemParameter::kStored);
        }
    }

    // Runs EditFonts with the handler working the dialog.
    void Edit(const std::function<void(TfmFontSelection&)>& work, QWidget* window = nullptr)
    {
        int shown = 0;
        TDialogHandlerGuard guard(FFont::kDialogName, [&](QDialog& dialog) {
            ++shown;
            auto& form = static_cast<TfmFontSelection&>(dialog);
            EXPECT_EQ(form.windowTitle(), "Font Selections");
            work(form);
        });
        // EditFonts works on FSet and FSettings in place, so the checks made after the handler see
        // what the dialog left in them.
        FFont::EditFonts(FSet, window, FSettings);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }

    // "&Lookup" with the font dialog answered: the font picked (in the family's own style, as a
    // person picks it from the dialog's lists) and OK, or Cancel.
    static void Lookup(TfmFontSelection& form, const QFont& picked, bool ok = true)
    {
        // The handler must be installed before the click, because the font dialog opens modally
        // from that click.
        TDialogHandlerGuard guard(FFont::kFontDialogName, [&](QDialog& dialog) {
            auto& fonts = static_cast<QFontDialog&>(dialog);
            // The picked font goes through FFont::DialogFont first, so the dialog's current font
            // is set in the form that call gives.
            fonts.setCurrentFont(FFont::DialogFont(picked));
            if (ok)
                fonts.accept();
            else
                fonts.reject();
        });
        form.BitBtn3()->click();
    }

    static std::vector<std::string> Shown(const TfmFontSelection& form)
    {
        // Returns the name, style and size, in the order the cases list them.
        return {form.edFont()->text().toStdString(), form.edFontStyle()->text().toStdString(),
                form.edFontSize()->text().toStdString()};
    }

    std::vector<std::string> Defaults()
    {
        // Returns fifteen values: for each font in order, its name, style and size.
        std::vector<std::string> values;
        for (int i = 0; i < 5; ++i)
            for (const char* key : {"FontName", "FontStyle", "FontSize"})
                values.push_back(FSettings.GetValue("Font" + std::to_string(i), key));
        return values;
    }

    TViewSet FSet{nullptr, nullptr, nullptr};
    TSystemParameterSet FSettings{"/nonexistent/settings.INI"};
};

TEST_F(FontSelectionDialogTest, ShowsTheBaseFontInBoxesThatCannotBeEdited)
{
    // Bold without italic shows as "Bold", and size 12 as "12".
    FSet.Font0 = Font("Courier New", 12, true, false);
    Edit([](TfmFontSelection& form) {
        // There is a single tab, so only the base font is offered.
        ASSERT_EQ(form.tcFontNumber()->count(), 1);
        EXPECT_EQ(form.tcFontNumber()->tabText(0), "base font");
        EXPECT_EQ(Shown(form), (std::vector<std::string>{"Courier New", "Bold", "12"}));
        for (QLineEdit* box : {form.edFont(), form.edFontStyle(), form.edFontSize()})
            EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(form.bbOK()->isDefault());
        EXPECT_FALSE(form.cbDefaultFontSet()->isChecked());
        form.bbOK()->click();
    });
}

TEST_F(FontSelectionDialogTest, AFontLookedUpGoesIntoTheProjectWithItsNameSizeBoldAndItalicOnly)
{
    const struct {
        const char* Name;
        QFont Picked;
        std::vector<std::string> Shown;
    } cases[] = {
        {"regular", Font("DejaVu Sans Mono", 9, false, false), {"DejaVu Sans Mono", "Regular", "9"}},
        {"bold", Font("DejaVu Sans Mono", 14, true, false), {"DejaVu Sans Mono", "Bold", "14"}},
        {"italic", Font("DejaVu Serif", 11, false, true), {"DejaVu Serif", "Italic", "11"}},
        {"bold italic", Font("DejaVu Serif", 16, true, true), {"DejaVu Serif", "Bold Italic", "16"}},
        {"underlined: regular",
         Font("DejaVu Serif", 10, false, false, true),
         {"DejaVu Serif", "Regular", "10"}},
        {"bold struck out: bold",
         Font("DejaVu Serif", 10, true, false, false, true),
         {"DejaVu Serif", "Bold", "10"}},
        {"italic, underlined and struck out: italic",
         Font("DejaVu Serif", 8, false, true, true, true),
         {"DejaVu Serif", "Italic", "8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Font0 is reset each case, so every lookup starts from the same font.
        FSet.Font0 = Font("Arial", 10, false, false);
        Edit([&](TfmFontSelection& form) {
            Lookup(form, c.Picked);
            EXPECT_EQ(Shown(form), c.Shown);
            // Font0 has already changed while the dialog is still open, before OK. FontText reads
            // as name, size, " pt ", style, for example a family followed by "16 pt Bold Italic".
            EXPECT_EQ(TFontSelection::FontText(FSet.Font0),
                      c.Shown[0] + " " + c.Shown[2] + " pt " + c.Shown[1])
                << "in the project at once";
            form.bbOK()->click();
        });
        // Underline and strike-out picked in the font dialog never reach the project, in any of
        // the cases.
        EXPECT_FALSE(FSet.Font0.underline() || FSet.Font0.strikeOut());
        EXPECT_EQ(FSet.Font0.bold(), c.Picked.bold());
        EXPECT_EQ(FSet.Font0.italic(), c.Picked.italic());
    }
}

TEST_F(FontSelectionDialogTest, ALookupConfirmedAtOnceKeepsTheFont)
{
    // Two families, each with and without bold and italic, give eight fonts, and each is set as
    // Font0 before the dialog opens.
    for (const char* family : {"DejaVu Serif", "DejaVu Sans Mono"})
        for (bool bold : {false, true})
            for (bool italic : {false, true}) {
                const QFont font = Font(family, 11, bold, italic);
                SCOPED_TRACE(TFontSelection::FontText(font));
                FSet.Font0 = font;
                Edit([](TfmFontSelection& form) {
                    // Accepting without touching the font dialog returns the font it opened with,
                    // so Font0 must read the same afterwards.
                    TDialogHandlerGuard guard(FFont::kFontDialogName,
                                              [](QDialog& dialog) { dialog.accept(); });
                    form.BitBtn3()->click();
                    form.bbOK()->click();
                });
                EXPECT_EQ(TFontSelection::FontText(FSet.Font0), TFontSelection::FontText(font));
            }
}

TEST_F(FontSelectionDialogTest, ACancelledLookupChangesNothing)
{
    // The font is italic, not bold, at size 12.
    FSet.Font0 = Font("Courier New", 12, false, true);
    Edit([](TfmFontSelection& form) {
        Lookup(form, Font("DejaVu Serif", 20, true, false), false);
        // A cancelled lookup leaves the boxes showing the font from before.
        EXPECT_EQ(Shown(form), (std::vector<std::string>{"Courier New", "Italic", "12"}));
        form.bbOK()->click();
    });
    EXPECT_EQ(TFontSelection::FontText(FSet.Font0), "Courier New 12 pt Italic");
}

TEST_F(FontSelectionDialogTest, TheTickedBoxKeepsTheFiveFontsAsDefaultsHoweverTheDialogCloses)
{
    const struct {
        const char* Name;
        bool Ticked;
        std::function<void(TfmFontSelection&)> Close;
    } cases[] = {
        {"ticked, Done", true, [](TfmFontSelection& form) { form.bbOK()->click(); }},
        {"ticked, close box", true, [](TfmFontSelection& form) { form.close(); }},
        {"ticked, Escape", true, [](TfmFontSelection& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
        {"not ticked, Done", false, [](TfmFontSelection& form) { form.bbOK()->click(); }},
    };
    // Taken once before the loop, these are the registered defaults: every font Regular at size 10
    // of one family.
    const std::vector<std::string> untouched = Defaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case puts every stored value back to its default, so a ticked case does not carry
        // its writes into the next one.
        for (int i = 0; i < 5; ++i)
            for (const char* key : {"FontName", "FontStyle", "FontSize"})
                FSettings.Find("Font" + std::to_string(i), key)->Value =
                    FSettings.Find("Font" + std::to_string(i), key)->Default;
        FSet.Font1 = Font("Courier New", 9, true, true);
        // Font3 is underlined, which the kept default drops: it is stored as Italic at 13.
        FSet.Font3 = Font("DejaVu Serif", 13, false, true, true);
        Edit([&](TfmFontSelection& form) {
            // The lookup replaces font 0 with a bold underlined font; again the underline does not
            // survive.
            Lookup(form, Font("DejaVu Sans Mono", 14, true, false, true));
            if (c.Ticked)
                form.cbDefaultFontSet()->click();
            c.Close(form);
        });
        EXPECT_EQ(TFontSelection::FontText(FSet.Font0), "DejaVu Sans Mono 14 pt Bold")
            << "kept in every case";
        // The fonts in order are the looked-up font, Font1 bold italic at 9, Font2 and Font4 from
        // the constructor at 12 and 14, and Font3 italic at 13.
        const std::vector<std::string> kept = {
            "DejaVu Sans Mono", "Bold",   "14", "Courier New", "Bold Italic", "9",  "Arial", "Regular", "12",
            "DejaVu Serif",     "Italic", "13", "Arial",       "Regular",     "14",
        };
        // Only a ticked box writes the defaults, and it does so whether the dialog closes by Done,
        // the close box or Escape.
        EXPECT_EQ(Defaults(), c.Ticked ? kept : untouched);
    }
}

TEST_F(FontSelectionDialogTest, AViewWindowShowsItsItemAgainInTheNewFonts)
{
    TRecordingViewWindow window;
    Edit([](TfmFontSelection& form) { form.bbOK()->click(); }, &window);
    // The view window is told once to show its selected item.
    EXPECT_EQ(window.Calls, std::vector<std::string>{"ShowSelectedItem"});
    QWidget other;
    Edit([](TfmFontSelection& form) { form.bbOK()->click(); }, &other); // no view window: nothing to show
}

// Pictures of the dialog, written under the build folder to be looked at (run once more with
// QT_SCALE_FACTOR=2 for the large ones).
TEST_F(FontSelectionDialogTest, ScreenshotsOfTheDialog)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString();
    FSet.Font0 = Font("Courier New", 12, true, true);
    // The form is built directly, so it stays open for the picture; processEvents lets it lay out
    // first.
    TfmFontSelection form(FSet);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(form, folder + "/fonts-x" + scale + ".png"));
    // The form's own font dialog is shown non-modally for its picture and hidden afterwards.
    form.FontDialog()->show();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(*form.FontDialog(), folder + "/fonts-lookup-x" + scale + ".png"));
    form.FontDialog()->hide();
}

} // namespace
