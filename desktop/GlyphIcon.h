#pragma once
// Pictures drawn from a few characters of a font every machine has, for buttons that Qt's own
// icons do not cover: every machine draws them alike, without an icon theme.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// The glyph (one symbol, or a few letters in a style of their own: bold "B", struck "S") in the
// pen's colour, over the background when one is given, at 16, 24, 32, 48 and 64 pixels (large icons and
// high-density screens). Each size is drawn when it is first shown, not before: a window's hidden bars
// and the buttons a tool bar folds away cost nothing at start.
QIcon GlyphIcon(const QString& glyph, const QFont& style = QFont(), const QColor& pen = Qt::black,
                const QColor& background = QColor());
