#pragma once
// The listing of the search windows (the references database, Turbo Search): a list view whose
// lines come from a model that is reset at every key stroke, drawn as the style draws a list's
// lines, only with less work per stroke:
// - a line's text is laid out once and kept (QStaticText) while the same text is drawn again in
//   the same font, and the style's check marks are drawn once per look and copied;
// - a scroll bar that the list lays out again without changing it is copied from the image it
//   painted last instead of being drawn again.
// Lines that need more than that (a decoration, the focus frame, several lines of text) are drawn
// by the style as before. TSearchRow builds the row both windows open with. User-interface thread
// only.

#include <QListView>
#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QStyleOptionSlider>

class QComboBox;
class QHBoxLayout;
class QLineEdit;

class TListingView : public QListView
{
    Q_OBJECT
public:
    // A single-selection list of lines of one height, not editable, with the drawer and the two
    // scroll bars described above.
    explicit TListingView(QWidget* parent = nullptr);
};

// A scroll bar that paints itself from the image of its last painting while nothing the style
// draws from has changed: its size, the style, the palette, its state, the slider's place and
// whether it stands at either end. While the mouse is over it or a button is held, it paints as
// any scroll bar does and keeps no image.
class TSteadyScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit TSteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TLook {
        const QStyle* Style = nullptr;
        QSize Size;
        qreal Ratio = 0;
        qint64 Palette = 0;
        int State = 0;
        int Direction = 0;
        QRect Slider;
        bool AtMinimum = false, AtMaximum = false, Empty = false, UpsideDown = false;
        bool operator==(const TLook&) const = default;
    };
    TLook LookOf(const QStyleOptionSlider& option) const;

    TLook FLook;
    QPixmap FImage; // null until the first idle painting
};

// "Search" with its box, then the scope's label with its drop-down list, in a row; the labels are
// the buddies of the controls that follow them. The controls are made children of the owner,
// named "edSearch" and "cbProjects".
struct TSearchRow {
    QHBoxLayout* Layout = nullptr;
    QLineEdit* Search = nullptr;
    QComboBox* Scope = nullptr;
};
TSearchRow BuildSearchRow(QWidget* owner, const char* scopeCaption);
