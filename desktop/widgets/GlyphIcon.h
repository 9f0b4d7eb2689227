#pragma once
// Pictures drawn from a few characters of a font every machine has, for buttons that Qt's own
// icons do not cover: every machine draws them alike, without an icon theme. And the style's own
// pictures, read when they are first shown.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStyle>

// The glyph (one symbol, or a few letters in a style of their own: bold "B", struck "S") in the
// pen's colour, over the background when one is given, at 16, 24, 32, 48 and 64 pixels (large icons and
// high-density screens). Each size is drawn when it is first shown, not before: a window's hidden bars
// and the buttons a tool bar folds away cost nothing at start.
QIcon GlyphIcon(const QString& glyph, const QFont& style = QFont(), const QColor& pen = Qt::black,
                const QColor& background = QColor());

// The style's standard picture, the same as `style->standardIcon(picture)` at every size and mode,
// but each of its picture files is read only when a size that needs it is first shown: Qt's own
// standard icon decodes every file (up to 128 pixels) as it is made, which a tool bar of 22-pixel
// buttons pays for at every start. Pictures of an icon theme, of another style than Fusion, or that
// this does not know come from the style at once.
QIcon StandardIcon(const QStyle* style, QStyle::StandardPixmap picture);
