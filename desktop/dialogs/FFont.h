#pragma once
// The page fonts of a project: TfmFontSelection shows the project's base font with a button that
// opens the font dialog and a box that keeps the fonts as the defaults of new projects;
// FFont::EditFonts runs it. Every font picked goes into the project at once; the project is not
// marked modified here. User-interface thread only.

#include <QDialog>

class QCheckBox;
class QFont;
class QFontDialog;
class QLineEdit;
class QPushButton;
class QTabBar;
class TSystemParameterSet;
class TViewSet;

namespace FFont
{
inline constexpr const char* kDialogName = "fmFontSelection";
inline constexpr const char* kFontDialogName = "FontDialog";
inline constexpr const char* kCaption = "Font Selections";
inline constexpr const char* kBaseFontTab = "base font";
// The settings of the default fonts: sections "Font0" to "Font4" with these keys.
inline constexpr const char* kSectionLead = "Font";
inline constexpr const char* kFontName = "FontName";
inline constexpr const char* kFontStyle = "FontStyle";
inline constexpr const char* kFontSize = "FontSize";

// Runs the dialog for the project's fonts. When its box is ticked at close (however it is
// closed), the five fonts become the defaults in the settings (which reach the settings file at
// the program's end). When `window` is a view window, it shows its item again in the new fonts.
void EditFonts(TViewSet& viewSet, QWidget* window, TSystemParameterSet& settings, QWidget* parent = nullptr);
// The font as the font dialog starts from it: named by the family's own style closest to its bold
// and italic (a regular face is "Book" in some families), so that the dialog selects that style
// rather than a guess of its own. A family that is not installed becomes the installed one that
// stands in for it; a font without installed styles is left as it is.
QFont DialogFont(const QFont& font);
// The five fonts of the project into the default-font settings.
void KeepAsDefaults(const TViewSet& viewSet, TSystemParameterSet& settings);
} // namespace FFont

class TfmFontSelection : public QDialog
{
    Q_OBJECT
public:
    // The project must outlive the dialog.
    explicit TfmFontSelection(TViewSet& viewSet, QWidget* parent = nullptr);

    QTabBar* tcFontNumber() const { return FTabs; }
    QLineEdit* edFont() const { return FName; }
    QLineEdit* edFontStyle() const { return FStyle; }
    QLineEdit* edFontSize() const { return FSize; }
    QPushButton* BitBtn3() const { return FLookup; }
    QPushButton* bbOK() const { return FDone; }
    QCheckBox* cbDefaultFontSet() const { return FKeep; }
    QFontDialog* FontDialog() const { return FFontDialog; }

    // The font dialog starts from the project's font of the selected tab, which the boxes show.
    void tcFontNumberChange();
    // Runs the font dialog; the font chosen (what a project keeps of it) becomes the project's
    // font of the selected tab and is shown. A cancelled font dialog changes nothing.
    void BitBtn3Click();

private:
    void ShowFont(const QFont& font);

    TViewSet& FViewSet;
    QTabBar* FTabs;
    QLineEdit* FName;
    QLineEdit* FStyle;
    QLineEdit* FSize;
    QPushButton* FLookup;
    QPushButton* FDone;
    QCheckBox* FKeep;
    QFontDialog* FFontDialog;
};
