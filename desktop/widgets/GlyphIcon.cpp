#include "widgets/GlyphIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <map>
#include <utility>

namespace
{
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};

// Draws the glyph only when a size of it is asked for, and each size once: a window full of tool
// buttons costs nothing until it is painted, and then only the sizes it shows.
class TGlyphIconEngine : public QIconEngine
{
public:
    TGlyphIconEngine(QString glyph, QFont style, QColor pen, QColor background)
        : FGlyph(std::move(glyph)), FStyle(std::move(style)), FPen(pen), FBackground(background)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The nearest drawn size at or above the one asked for (the largest when none is).
        const int wanted = std::min(size.width(), size.height());
        int side = kIconSizes[std::size(kIconSizes) - 1];
        for (int candidate : kIconSizes)
            if (candidate >= wanted) {
                side = candidate;
                break;
            }
        QPixmap& drawn = FDrawn[side];
        if (drawn.isNull())
            drawn = Draw(side);
        QPixmap picture = wanted < side
                              ? drawn.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : drawn;
        if (mode == QIcon::Normal || mode == QIcon::Active)
            return picture;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int largest = kIconSizes[std::size(kIconSizes) - 1];
        const int side = std::min({size.width(), size.height(), largest});
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : kIconSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QString key() const override { return QStringLiteral("TGlyphIconEngine"); }
    QIconEngine* clone() const override { return new TGlyphIconEngine(*this); }

private:
    QPixmap Draw(int size) const
    {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (FBackground.isValid())
            painter.fillRect(QRect(1, size / 6, size - 2, size * 2 / 3), FBackground);
        QFont font = FStyle;
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(FGlyph.size() > 1 ? size * 9 / 16 : size * 3 / 4);
        painter.setFont(font);
        painter.setPen(FPen);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, FGlyph);
        painter.end();
        return pixmap;
    }

    QString FGlyph;
    QFont FStyle;
    QColor FPen, FBackground;
    std::map<int, QPixmap> FDrawn; // by side
};

// The picture files of a standard icon of the Fusion style, one per size, as the style adds them:
// "<folder><Base>-<size>.png" at the size in pixels (square).
struct TStandardFiles {
    QStyle::StandardPixmap Picture;
    const char* Base;
    int Sizes[3]; // ascending; 0 ends a shorter list
};

const char kStandardFolder[] = ":/qt-project.org/styles/commonstyle/images/";

const TStandardFiles kStandardFiles[] = {
    {QStyle::SP_FileIcon, "file", {16, 32, 128}},
    {QStyle::SP_DialogOpenButton, "standardbutton-open", {16, 32, 128}},
    {QStyle::SP_DialogCloseButton, "standardbutton-close", {16, 32, 128}},
    {QStyle::SP_DialogDiscardButton, "standardbutton-delete", {16, 32, 128}},
    {QStyle::SP_DialogSaveButton, "standardbutton-save", {16, 32, 128}},
    {QStyle::SP_DialogCancelButton, "standardbutton-cancel", {16, 32, 128}},
    {QStyle::SP_BrowserReload, "refresh", {24, 32}},
    {QStyle::SP_FileDialogContentsView, "filecontents", {16, 32, 128}},
    {QStyle::SP_FileDialogDetailedView, "viewdetailed", {16, 32, 128}},
    {QStyle::SP_FileDialogInfoView, "fileinfo", {16, 32, 128}},
    {QStyle::SP_FileDialogListView, "viewlist", {16, 32, 128}},
    {QStyle::SP_ArrowDown, "down", {16, 32, 128}},
    {QStyle::SP_ArrowUp, "up", {16, 32, 128}},
};

QString StandardFile(const TStandardFiles& files, int side)
{
    return QLatin1String(kStandardFolder) + QLatin1String(files.Base) + QLatin1Char('-') +
           QString::number(side) + QLatin1String(".png");
}

// A standard icon whose files are added to an ordinary icon one at a time, each when a size that
// the ordinary icon would draw from it is first asked for. The ordinary icon picks, scales and
// greys the pictures as it always does: with the file it would pick among those added, it gives
// what the whole icon gives.
class TStandardIconEngine : public QIconEngine
{
public:
    explicit TStandardIconEngine(const TStandardFiles& files) : FFiles(files) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio =
            painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Need(size);
        // At a ratio of 1 the icon hands the size to its engine as it is.
        return FLoaded.pixmap(size, 1.0, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = Best(size);
        QSize actual(side, side);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (int side : FFiles.Sizes)
                if (side > 0)
                    sizes.append(QSize(side, side));
        return sizes;
    }

    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TStandardIconEngine"); }
    QIconEngine* clone() const override { return new TStandardIconEngine(*this); }

private:
    // The file an icon of all the sizes draws `size` from: the smallest whose area is at least the
    // size's, else the largest.
    int Best(const QSize& size) const
    {
        const qint64 wanted = qint64(size.width()) * size.height();
        int best = 0;
        for (int side : FFiles.Sizes)
            if (side > 0 && (best == 0 || best * best < wanted))
                best = side;
        return best;
    }

    void Need(const QSize& size)
    {
        const int side = Best(size);
        for (size_t i = 0; i < std::size(FFiles.Sizes); ++i)
            if (FFiles.Sizes[i] == side && !FAdded[i]) {
                FLoaded.addFile(StandardFile(FFiles, side), QSize(side, side));
                FAdded[i] = true;
            }
    }

    const TStandardFiles& FFiles;
    QIcon FLoaded;
    bool FAdded[std::size(TStandardFiles{}.Sizes)] = {};
};

} // namespace

QIcon StandardIcon(const QStyle* style, QStyle::StandardPixmap picture)
{
    // With an icon theme the style takes its pictures from the theme; other styles have other files.
    const bool ownFiles = style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 &&
                          !(QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty());
    for (const TStandardFiles& files : kStandardFiles) {
        if (!ownFiles || files.Picture != picture)
            continue;
        // Files that this Qt does not have: the style knows better.
        for (int side : files.Sizes)
            if (side > 0 && !QFileInfo::exists(StandardFile(files, side)))
                return style->standardIcon(picture);
        return QIcon(new TStandardIconEngine(files));
    }
    return style->standardIcon(picture);
}

QIcon GlyphIcon(const QString& glyph, const QFont& style, const QColor& pen, const QColor& background)
{
    return QIcon(new TGlyphIconEngine(glyph, style, pen, background));
}
