// Glyph icons are drawn when a size of them is asked for: every size and mode a button may ask for
// comes out at that size with the glyph on it, and a disabled button's picture is not the enabled one.
// Standard icons read their files late but look exactly like the style's own.

#include "widgets/GlyphIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleFactory>

#include <memory>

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

// Every size and mode of every picture the tool bars use, and pictures read some other way, drawn
// as pixmaps and painted at twice the density: the same pixels as the style's own icon, whatever
// size was asked for first.
TEST(GlyphIconTest, StandardIconsLookExactlyLikeTheStylesOwn)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_NE(fusion, nullptr);
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon,
                                               QStyle::SP_DialogOpenButton,
                                               QStyle::SP_TitleBarCloseButton,
                                               QStyle::SP_DialogCloseButton,
                                               QStyle::SP_DialogDiscardButton,
                                               QStyle::SP_DialogSaveButton,
                                               QStyle::SP_BrowserReload,
                                               QStyle::SP_FileDialogContentsView,
                                               QStyle::SP_FileDialogDetailedView,
                                               QStyle::SP_FileDialogInfoView,
                                               QStyle::SP_DriveNetIcon,
                                               QStyle::SP_FileDialogListView,
                                               QStyle::SP_DialogCancelButton,
                                               QStyle::SP_ArrowDown,
                                               QStyle::SP_ArrowUp,
                                               QStyle::SP_DirIcon,
                                               QStyle::SP_MessageBoxInformation};
    // Large sizes first once, small first once: what was read for one size must not change another.
    const std::vector<int> upwards = {8, 16, 20, 22, 24, 28, 32, 44, 64, 128, 200};
    const std::vector<int> downwards(upwards.rbegin(), upwards.rend());
    const auto same = [](const QImage& a, const QImage& b) {
        return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                                           b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (const QStyle::StandardPixmap picture : pictures) {
        const QIcon theirs = fusion->standardIcon(picture);
        for (const std::vector<int>* order : {&upwards, &downwards}) {
            const QIcon ours = StandardIcon(fusion.get(), picture);
            for (const int side : *order) {
                for (const QIcon::Mode mode :
                     {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                    SCOPED_TRACE(testing::Message()
                                 << "picture " << picture << ", " << side << " pixels, mode " << mode
                                 << (order == &upwards ? ", upwards" : ", downwards"));
                    const QSize size(side, side);
                    EXPECT_EQ(ours.actualSize(size, mode), theirs.actualSize(size, mode));
                    EXPECT_TRUE(same(ours.pixmap(size, 1.0, mode).toImage(),
                                     theirs.pixmap(size, 1.0, mode).toImage()));
                    QImage dense[2];
                    for (int i = 0; i < 2; ++i) {
                        dense[i] = QImage(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
                        dense[i].setDevicePixelRatio(2.0);
                        dense[i].fill(Qt::transparent);
                        QPainter painter(&dense[i]);
                        (i == 0 ? ours : theirs)
                            .paint(&painter, QRect(0, 0, side, side), Qt::AlignCenter, mode);
                    }
                    EXPECT_TRUE(same(dense[0], dense[1]));
                }
            }
            EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
            EXPECT_FALSE(ours.isNull());
        }
    }
}

} // namespace
