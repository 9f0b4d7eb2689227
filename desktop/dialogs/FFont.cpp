/*
 * Builds the font selection dialog over a project's fonts and edits them in place. The tab bar
 * picks a font index, and only the base font tab, index 0, is added. The read-only boxes show that
 * font's family, style and point size, and the Lookup button runs a QFontDialog seeded through
 * DialogFont. The chosen font is written straight through the reference that Font returns.
 * EditFonts runs the dialog, copies all five fonts into the settings when the box is ticked, and
 * then asks a view window to show its item again.
 */
#include "dialogs/FFont.h"

#include "widgets/DialogRunner.h"
#include "Ports.h"
#include "USystemParameters.h"
#include "outline/FontSelection.h"
#include "outline/ViewSet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace
{

// Room for a font's name in its box.
constexpr int kNameColumns = 28;

// A disabled line edit used only to display a value.
QLineEdit* ShowBox(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEnabled(false);
    return edit;
}

} // namespace

TfmFontSelection::TfmFontSelection(TViewSet& viewSet, QWidget* parent) : QDialog(parent), FViewSet(viewSet)
{
    setObjectName(FFont::kDialogName);
    setWindowTitle(FFont::kCaption);
    // A fixed-size dialog with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    // No spacing, so the tab bar sits directly on the page frame.
    layout->setSpacing(0);
    FTabs = new QTabBar(this);
    FTabs->setObjectName("tcFontNumber");
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    FTabs->addTab(FFont::kBaseFontTab);
    layout->addWidget(FTabs);

    auto* page = new QFrame(this);
    page->setObjectName("pnFont");
    page->setFrameShape(QFrame::StyledPanel);
    auto* pageLayout = new QHBoxLayout(page);
    auto* form = new QFormLayout;
    FName = ShowBox("edFont", page);
    // Wide enough for about 28 average characters in the box's own font.
    FName->setMinimumWidth(FName->fontMetrics().averageCharWidth() * kNameColumns);
    FStyle = ShowBox("edFontStyle", page);
    FSize = ShowBox("edFontSize", page);
    form->addRow("Base Font", FName);
    form->addRow("Style", FStyle);
    form->addRow("Size", FSize);
    pageLayout->addLayout(form, 1);
    FLookup = new QPushButton("&Lookup", page);
    FLookup->setObjectName("BitBtn3");
    FLookup->setAutoDefault(false);
    pageLayout->addWidget(FLookup, 0, Qt::AlignTop);
    layout->addWidget(page);

    // The top margin is repeated as a gap here, because the layout's spacing is 0.
    layout->addSpacing(layout->contentsMargins().top());
    FKeep = new QCheckBox("&Keep as Default Font Set for New Projects", this);
    FKeep->setObjectName("cbDefaultFontSet");
    layout->addWidget(FKeep);
    layout->addSpacing(layout->contentsMargins().top());
    auto* buttons = new QDialogButtonBox(this);
    FDone = buttons->addButton("&Done", QDialogButtonBox::AcceptRole);
    FDone->setObjectName("bbOK");
    FDone->setDefault(true);
    layout->addWidget(buttons);
    // The dialog keeps the size the layout needs and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // One font dialog serves the window's whole life and is re-seeded before each run.
    FFontDialog = new QFontDialog(this);
    FFontDialog->setObjectName(FFont::kFontDialogName);

    connect(FTabs, &QTabBar::currentChanged, this, &TfmFontSelection::tcFontNumberChange);
    connect(FLookup, &QPushButton::clicked, this, &TfmFontSelection::BitBtn3Click);
    connect(FDone, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(FTabs, FLookup);
    setTabOrder(FLookup, FKeep);
    setTabOrder(FKeep, FDone);

    FTabs->setCurrentIndex(0);
    // The tab was added before the connect, so currentChanged does not load the first font; it is
    // loaded by this direct call.
    tcFontNumberChange();
    FLookup->setFocus();
}

void TfmFontSelection::ShowFont(const QFont& font)
{
    FName->setText(font.family());
    FStyle->setText(QString::fromStdString(TFontSelection::StyleName(font)));
    FSize->setText(QString::number(font.pointSize()));
}

void TfmFontSelection::tcFontNumberChange()
{
    // currentIndex is -1 when no tab is current, and max clamps that to font 0.
    const QFont& font = FViewSet.Font(std::max(0, FTabs->currentIndex()));
    FFontDialog->setCurrentFont(FFont::DialogFont(font));
    ShowFont(font);
}

void TfmFontSelection::BitBtn3Click()
{
    // A reference into the view set, so the assignment below changes the project's font directly.
    QFont& font = FViewSet.Font(std::max(0, FTabs->currentIndex()));
    FFontDialog->setCurrentFont(FFont::DialogFont(font));
    if (RunDialog(*FFontDialog) == QDialog::Accepted)
        font = TFontSelection::KeptFont(FFontDialog->selectedFont());
    // Re-seeded from the stored font, so the next run starts from it even after a cancel.
    FFontDialog->setCurrentFont(FFont::DialogFont(font));
    ShowFont(font);
}

QFont FFont::DialogFont(const QFont& font)
{
    // A family that is not installed is shown as the one that stands in for it.
    const QString family = QFontDatabase::hasFamily(font.family()) ? font.family() : QFontInfo(font).family();
    // The source weight counts only as bold or normal.
    const int weight = font.bold() ? QFont::Bold : QFont::Normal;
    QString best;
    int bestDistance = 0;
    // Among the family's styles with the same italic flag, the one nearest in weight wins, and a
    // tie goes to the shorter name. With an upright "Regular" and "Book" at the same normal
    // weight, for example, "Book" is chosen.
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style) != font.italic())
            continue;
        const int distance = std::abs(QFontDatabase::weight(family, style) - weight);
        // The first matching style is always taken, because best starts empty.
        if (best.isEmpty() || distance < bestDistance ||
            (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    QFont shown = font;
    // When no style has matching italics, the font comes back unchanged, its family included.
    if (!best.isEmpty()) {
        shown.setFamily(family);
        shown.setStyleName(best);
    }
    return shown;
}

void FFont::KeepAsDefaults(const TViewSet& viewSet, TSystemParameterSet& settings)
{
    // All five fonts are written, although the dialog shows only one tab.
    for (int i = 0; i < 5; ++i) {
        const QFont& font = viewSet.Font(i);
        const std::string section = kSectionLead + std::to_string(i);
        const std::pair<const char*, std::string> values[] = {
            {kFontName, font.family().toStdString()},
            {kFontStyle, TFontSelection::StyleName(font)},
            {kFontSize, std::to_string(font.pointSize())},
        };
        for (const auto& [key, value] : values)
            settings.Register(section, key, value, TSystemParameter::kStored)->Value = value;
    }
}

void FFont::EditFonts(TViewSet& viewSet, QWidget* window, TSystemParameterSet& settings, QWidget* parent)
{
    TfmFontSelection dialog(viewSet, parent);
    // The result is not checked, because picked fonts were written into the project while the
    // dialog ran.
    RunDialog(dialog);
    if (dialog.cbDefaultFontSet()->isChecked())
        KeepAsDefaults(viewSet, settings);
    // Any other window, or a null one, is left alone.
    if (auto* view = dynamic_cast<TViewWindowPort*>(window))
        view->ShowSelectedItem();
}
