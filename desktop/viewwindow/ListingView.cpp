#include "viewwindow/ListingView.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <vector>

namespace
{

// Draws a line as the style's item-view line is drawn (its panel, its check mark, its text), with
// the text laid out once per text and font and the check marks painted once per look. A line
// this does not cover is handed to the style whole.
class TLineDrawer : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const TGeometry* geometry = Covers(item) ? &Measure(item, style) : nullptr;
        if (!geometry || geometry->Text.isEmpty()) {
            style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
            return;
        }
        const QStaticText* text =
            item.text.isEmpty() ? nullptr : &TextOf(item.text, item.font, geometry->Text.width());
        const QPoint origin = item.rect.topLeft();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        if (item.features & QStyleOptionViewItem::HasCheckIndicator)
            painter->drawPixmap(geometry->Check.topLeft() + origin,
                                CheckOf(item, geometry->Check.size(), style, painter->device()));
        if (!text)
            return;
        QPalette::ColorGroup group =
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(
            group, item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawStaticText(QPointF(geometry->Text.left() + origin.x(), geometry->TextTop + origin.y()),
                                *text);
        painter->restore();
    }

private:
    // Where the check mark and the text go in a line, relative to its top left corner, for lines
    // of one size, font and style.
    struct TGeometry {
        const QStyle* Style = nullptr;
        QSize Size;
        QFont Font;
        int Features = 0;
        QRect Check;
        QRect Text; // the text's room inside its margins
        qreal TextTop = 0;
    };
    struct TCheck {
        int State;
        QSize Size;
        qint64 Palette;
        qreal Ratio;
        QPixmap Image;
    };
    // The texts and check marks kept are dropped, and the geometries, when there are more.
    static constexpr int kMostTexts = 4096;
    static constexpr size_t kMostKept = 8;

    // A plain line of text, left-aligned, centred from top to bottom and cut at its end when too
    // long, with or without a check mark, neither being edited nor holding the focus.
    static bool Covers(const QStyleOptionViewItem& item)
    {
        const auto plain = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator |
                           QStyleOptionViewItem::Alternate;
        return !(item.features & ~plain) &&
               !(item.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
               item.direction == Qt::LeftToRight &&
               item.displayAlignment == (Qt::AlignLeft | Qt::AlignVCenter) &&
               item.textElideMode == Qt::ElideRight && item.checkState != Qt::PartiallyChecked &&
               !item.text.contains(QChar::LineSeparator) && !item.text.contains(QLatin1Char('\t'));
    }

    // Asks the style where the parts of a line of this kind go, once per kind of line. The lines
    // of a listing are as wide as its first line, so a few kinds come and go as the user types.
    const TGeometry& Measure(const QStyleOptionViewItem& item, const QStyle* style) const
    {
        const int features = static_cast<int>(item.features & ~QStyleOptionViewItem::Alternate);
        for (const TGeometry& kept : FGeometries)
            if (kept.Style == style && kept.Size == item.rect.size() && kept.Features == features &&
                kept.Font == item.font)
                return kept;
        if (FGeometries.size() >= kMostKept)
            FGeometries.clear();
        TGeometry geometry;
        geometry.Style = style;
        geometry.Size = item.rect.size();
        geometry.Font = item.font;
        geometry.Features = features;
        const QPoint origin = item.rect.topLeft();
        geometry.Check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, item.widget)
                             .translated(-origin);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        geometry.Text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget)
                            .translated(-origin)
                            .adjusted(margin, 0, -margin, 0);
        // One line's height, as the style lays a line out.
        QTextLayout layout(QStringLiteral("X"), item.font);
        layout.setTextOption(TextOption());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(geometry.Text.width());
        layout.endLayout();
        geometry.TextTop = geometry.Text.top() + (geometry.Text.height() - line.height()) / 2;
        FGeometries.push_back(geometry);
        return FGeometries.back();
    }

    static QTextOption TextOption()
    {
        QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(Qt::LeftToRight);
        return option;
    }

    // The text laid out; one too long for its room is cut at the end as the style cuts it.
    const QStaticText& TextOf(const QString& text, const QFont& font, int room) const
    {
        if (font != FTextFont) {
            FTexts.clear();
            FElided.clear();
            FTextFont = font;
        }
        const auto found = FTexts.constFind(text);
        const QStaticText& whole = found != FTexts.cend() ? *found : Keep(FTexts, text, text, font);
        if (whole.size().width() <= room)
            return whole;
        const QPair<QString, int> key(text, room);
        if (const auto elided = FElided.constFind(key); elided != FElided.cend())
            return *elided;
        return Keep(FElided, key, QFontMetrics(font).elidedText(text, Qt::ElideRight, room), font);
    }

    template <typename TKey>
    static const QStaticText& Keep(QHash<TKey, QStaticText>& texts, const TKey& key, const QString& text,
                                   const QFont& font)
    {
        if (texts.size() >= kMostTexts)
            texts.clear();
        QStaticText made(text);
        made.setTextFormat(Qt::PlainText);
        made.setTextOption(TextOption());
        made.prepare(QTransform(), font);
        return *texts.insert(key, made);
    }

    // The style's check mark for the line's state, painted once.
    const QPixmap& CheckOf(const QStyleOptionViewItem& item, const QSize& size, const QStyle* style,
                           const QPaintDevice* device) const
    {
        QStyleOptionViewItem option(item);
        option.rect = QRect(QPoint(0, 0), size);
        option.state &= ~QStyle::State_HasFocus;
        option.state |= item.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        const int state = static_cast<int>(option.state);
        const qint64 palette = option.palette.cacheKey();
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        for (const TCheck& check : FChecks)
            if (check.State == state && check.Size == size && check.Palette == palette &&
                check.Ratio == ratio)
                return check.Image;
        if (FChecks.size() >= kMostKept)
            FChecks.clear();
        QPixmap image(size * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter, item.widget);
        }
        FChecks.push_back({state, size, palette, ratio, image});
        return FChecks.back().Image;
    }

    mutable std::vector<TGeometry> FGeometries;
    mutable QFont FTextFont;
    mutable QHash<QString, QStaticText> FTexts;
    mutable QHash<QPair<QString, int>, QStaticText> FElided; // by text and room
    mutable std::vector<TCheck> FChecks;
};

} // namespace

TListingView::TListingView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TLineDrawer(this));
    setVerticalScrollBar(new TSteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TSteadyScrollBar(Qt::Horizontal, this));
}

TSteadyScrollBar::TSteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

TSteadyScrollBar::TLook TSteadyScrollBar::LookOf(const QStyleOptionSlider& option) const
{
    TLook look;
    look.Style = style();
    look.Size = size();
    look.Ratio = devicePixelRatioF();
    look.Palette = option.palette.cacheKey();
    look.State = static_cast<int>(option.state);
    look.Direction = option.direction;
    look.Slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.AtMinimum = option.sliderPosition == option.minimum || option.sliderValue == option.minimum;
    look.AtMaximum = option.sliderPosition == option.maximum || option.sliderValue == option.maximum;
    look.Empty = option.minimum == option.maximum;
    look.UpsideDown = option.upsideDown;
    return look;
}

void TSteadyScrollBar::paintEvent(QPaintEvent* event)
{
    // Hovered or pressed parts are drawn from what only QScrollBar knows.
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        FImage = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const TLook look = LookOf(option);
    if (FImage.isNull() || look != FLook) {
        FImage = QPixmap(size() * look.Ratio);
        FImage.setDevicePixelRatio(look.Ratio);
        FImage.fill(Qt::transparent);
        QPainter painter(&FImage);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        FLook = look;
    }
    QPainter(this).drawPixmap(0, 0, FImage);
}

TSearchRow BuildSearchRow(QWidget* owner, const char* scopeCaption)
{
    TSearchRow row;
    row.Search = new QLineEdit(owner);
    row.Search->setObjectName("edSearch");
    row.Search->installEventFilter(owner);
    auto* searchLabel = new QLabel("Search", owner);
    searchLabel->setBuddy(row.Search);
    row.Scope = new QComboBox(owner);
    row.Scope->setObjectName("cbProjects");
    row.Scope->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* scopeLabel = new QLabel(scopeCaption, owner);
    scopeLabel->setBuddy(row.Scope);
    row.Layout = new QHBoxLayout;
    row.Layout->addWidget(searchLabel);
    row.Layout->addWidget(row.Search, 1);
    row.Layout->addWidget(scopeLabel);
    row.Layout->addWidget(row.Scope);
    return row;
}
