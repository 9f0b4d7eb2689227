/*
 * Makes icons that draw a text glyph centred over an optional background band, only on demand.
 * GlyphIcon hands a TGlyphIconEngine to QIcon. paint asks pixmap for the device-pixel size. pixmap
 * picks one of five fixed sides, draws that side once into the engine's cache and scales it down
 * when needed. Disabled and selected modes get the style's generated look.
 */
#include "GlyphIcon.h"

#include <QApplication>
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
        // Scaling by the device ratio keeps the picture sharp on dense screens: a 16 by 16 rect at
        // ratio 2 asks pixmap for 32 by 32.
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The nearest drawn size at or above the one asked for (the largest when none is).
        const int wanted = std::min(size.width(), size.height());
        // Example: 20 asked for picks 24 and scales it down to 20, while 100 picks 64 and returns
        // it unscaled.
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
        // Never reports more than 64, matching what pixmap returns for larger requests.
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
    // A clone copies the cache of drawn sizes along with the glyph and colours.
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
        // A glyph of several characters gets a smaller font: side 32 gives 18 pixels, against 24
        // for a single character.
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

} // namespace

QIcon GlyphIcon(const QString& glyph, const QFont& style, const QColor& pen, const QColor& background)
{
    return QIcon(new TGlyphIconEngine(glyph, style, pen, background));
}
