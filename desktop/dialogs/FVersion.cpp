#include "dialogs/FVersion.h"

#include "DateTime.h"
#include "widgets/DialogRunner.h"
#include "widgets/GlyphIcon.h"
#include "UVersion.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

constexpr int kPictureSize = 64;

QLabel* NewLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Lets the person select and copy a label's text with the mouse.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The build-switch labels stand out in bold dark red.
QLabel* NewBuildLabel(const char* text, const char* name, bool shown, QWidget* parent)
{
    QLabel* label = NewLabel(text, name, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x8b, 0, 0));
    label->setPalette(palette);
    // Hidden labels stay in the layout but take no space, so only the set switches are listed.
    label->setVisible(shown);
    return label;
}

} // namespace

TfmVerInfo::TfmVerInfo(const TVersionInformation& version, QWidget* parent) : QDialog(parent)
{
    setObjectName(FVersion::kDialogName);
    setWindowTitle(QString::fromStdString(FVersion::kCaptionLead + version.ProductName));
    // A fixed-size dialog with a title bar and close button only, without minimise or maximise
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* panel = new QHBoxLayout;
    FImage = new QLabel(this);
    FImage->setObjectName("Image1");
    QFont glyph;
    glyph.setBold(true);
    FImage->setPixmap(GlyphIcon("T", glyph, Qt::white, QColor(0x2e, 0x5e, 0x4e))
                          .pixmap(QSize(kPictureSize, kPictureSize), devicePixelRatioF()));
    FImage->setFixedSize(kPictureSize, kPictureSize);
    // Mouse presses on the picture reach eventFilter before the label handles them.
    FImage->installEventFilter(this);
    panel->addWidget(FImage, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    FProduct = NewLabel(QString::fromStdString(version.ProductName), "lbProduct", this);
    QFont large = FProduct->font();
    large.setBold(true);
    // 1.5 times the label's default point size, for example 9 pt becomes 13.5 pt.
    large.setPointSizeF(large.pointSizeF() * 1.5);
    FProduct->setFont(large);
    texts->addWidget(FProduct);
    FVersion = NewLabel(QString::fromStdString(version.VersionString()), "lbVersion", this);
    texts->addWidget(FVersion);
    // The month name is English however the program-wide names have been set.
    FFileDate =
        NewLabel(QString::fromStdString(version.ExeFileDate(FVersion::kFileDateFormat, TFormatSettings())),
                 "lbFileDate", this);
    texts->addWidget(FFileDate);
    FCopyright = NewLabel(QString::fromStdString(version.LegalCopyright), "lbCopyright", this);
    texts->addWidget(FCopyright);
    FDebug = NewBuildLabel(FVersion::kDebugBuild, "lbDebug", version.IsDebug, this);
    FSpecial = NewBuildLabel(FVersion::kSpecialBuild, "lbSpecial", version.IsSpecialBuild, this);
    FPrivate = NewBuildLabel(FVersion::kPrivateBuild, "lbPRIVATE", version.IsPrivateBuild, this);
    FPrerelease = NewBuildLabel(FVersion::kPreReleaseBuild, "lbPrerelease", version.IsPreRelease, this);
    for (QLabel* label : {FDebug, FSpecial, FPrivate, FPrerelease})
        texts->addWidget(label);
    texts->addStretch(1);
    panel->addSpacing(12);
    panel->addLayout(texts, 1);
    layout->addLayout(panel);

    auto* buttons = new QDialogButtonBox(this);
    FOk = buttons->addButton(QDialogButtonBox::Ok);
    FOk->setObjectName("OKButton");
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FOk->setFocus();
}

bool TfmVerInfo::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Both conditions are needed: a plain right click, or Ctrl with the left button, does nothing.
    if (button != Qt::RightButton || !(modifiers & Qt::ControlModifier))
        return false;
    QApplication::beep();
    return true;
}

bool TfmVerInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FImage && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        Image1MouseDown(press->button(), press->modifiers());
    }
    // The press is always passed on to the default handling, whether or not it beeped.
    return QDialog::eventFilter(watched, event);
}

void TVersionData::ShowAbout(const TVersionInformation& version, QWidget* parent)
{
    TfmVerInfo dialog(version, parent);
    RunDialog(dialog);
}
