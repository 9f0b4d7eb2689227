// Glyph icons are drawn when a size of them is asked for: every size and mode a button may ask for
// comes out at that size with the glyph on it, and a disabled button's picture is not the enabled one.

#include "GlyphIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace
{

// The number of pixels that are not fully transparent.
int InkedPixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            inked += qAlpha(argb.pixel(x, y)) != 0;
    return inked;
}

TEST(GlyphIconTest, EverySizeAskedForIsDrawnAtThatSizeWithTheGlyphOnIt)
{
    const QIcon icon = GlyphIcon(QStringLiteral("\u2702"), QFont(), QColor(40, 70, 120));
    // Sizes between and beyond the drawn ones: a 22-pixel tool bar, a menu's 16, a large 96.
    for (const int side : {16, 22, 24, 40, 64, 96}) {
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        SCOPED_TRACE(side);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_LE(pixmap.width(), side);
        EXPECT_GE(pixmap.width(), std::min(side, 64));
        EXPECT_GT(InkedPixels(pixmap.toImage()), 0);
    }
    EXPECT_EQ(icon.availableSizes().size(), 5);
}

TEST(GlyphIconTest, DisabledPictureDiffersFromTheEnabledOne)
{
    const QIcon icon = GlyphIcon(QStringLiteral("B"), QFont(), Qt::black, QColor(Qt::yellow));
    const QImage normal = icon.pixmap(QSize(24, 24), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    ASSERT_FALSE(disabled.isNull());
    EXPECT_EQ(disabled.size(), normal.size());
    EXPECT_NE(disabled.convertToFormat(QImage::Format_ARGB32), normal.convertToFormat(QImage::Format_ARGB32));
}

TEST(GlyphIconTest, PaintsIntoAHighDensityDeviceAtItsPixelSize)
{
    const QIcon icon = GlyphIcon(QStringLiteral("\u2211"));
    QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, 24, 24));
    painter.end();
    // The glyph covers the whole 48-pixel canvas, not its upper-left quarter only.
    const QImage lowerRight = canvas.copy(24, 24, 24, 24);
    EXPECT_GT(InkedPixels(canvas), 0);
    EXPECT_GT(InkedPixels(lowerRight), 0);
}

} // namespace
