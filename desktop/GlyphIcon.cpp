#include "GlyphIcon.h"

#include <QPainter>
#include <QPixmap>

namespace
{
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};
} // namespace

QIcon GlyphIcon(const QString& glyph, const QFont& style, const QColor& pen, const QColor& background)
{
    QIcon icon;
    for (int size : kIconSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (background.isValid())
            painter.fillRect(QRect(1, size / 6, size - 2, size * 2 / 3), background);
        QFont font = style;
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(glyph.size() > 1 ? size * 9 / 16 : size * 3 / 4);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
