/*
 * Builds the panels around the note editor. There is a format row (font name and size, style
 * toggles, alignment, bullets), a ruler drawn from the current paragraph and the page settings, a
 * row of special-effects toolbars, an eliding caption label, a sorted combo box and a formula row
 * with table buttons. Each panel holds a TNoteEditor pointer that may be null. User actions build
 * a QTextCharFormat and merge it through the editor, or call its paragraph and table methods. The
 * editor's signals trigger UpdateFromEditor or a repaint, so the controls follow the format at the
 * cursor, and most of them are disabled while the editor is read-only.
 */
#include "noteeditor/EditorPanels.h"

#include "widgets/GlyphIcon.h"
#include "noteeditor/NoteEditor.h"
#include "RtfReader.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <QAction>
#include <QActionGroup>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace
{

// Each icon gets one pixmap per size here, so QIcon can pick the one nearest the size it is asked
// for.
constexpr int kIconSizes[] = {16, 24, 32};

// Four lines of text aligned as the button aligns paragraphs; with bullets, a dot before each.
QIcon LinesIcon(int alignment, bool bullets)
{
    // alignment is 0 left, 1 centre, 2 right, 3 justify: the same order as FAlign, alignFlags and
    // AlignmentIndex.
    QIcon icon;
    for (int size : kIconSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Lines are a twelfth of the icon size thick but at least one pixel. With bullets the text
        // starts at three eighths, leaving room for the dot.
        const int pen = std::max(1, size / 12);
        const int left = bullets ? size * 3 / 8 : size / 8;
        const int right = size - size / 8;
        for (int line = 0; line < 4; ++line) {
            // Lines sit at odd eighths of the height; for size 16, y is 2, 6, 10 and 14.
            const int y = size * (2 * line + 1) / 8;
            // Unless the icon is justified, the second and fourth lines are two thirds wide.
            // Example at size 16 without bullets: left 2, right 14, full width 12, short width 8.
            // A centred short line starts at 2 + (12 - 8) / 2 = 4, and a right-aligned one at 14 -
            // 8 = 6.
            const bool shortLine = alignment != 3 && line % 2 == 1;
            const int width = shortLine ? (right - left) * 2 / 3 : right - left;
            int x = left;
            if (alignment == 1)
                x = left + (right - left - width) / 2;
            else if (alignment == 2)
                x = right - width;
            painter.fillRect(QRect(x, y - pen / 2, width, pen), Qt::black);
            // The bullet is a square two pens wide, starting one eighth in and centred near the
            // line.
            if (bullets)
                painter.fillRect(QRect(size / 8, y - pen, pen * 2, pen * 2), Qt::black);
        }
        // The painter is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QFont Styled(bool bold, bool italic, bool underline, bool strike)
{
    // Starts from the default QFont, so only the four style flags differ; it is used for the
    // letters on the toggle icons.
    QFont font;
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strike);
    return font;
}

QAction* AddToggle(QToolBar* bar, const char* name, const QString& text, const QIcon& icon)
{
    // Checkable, so triggered carries the new checked state that the handlers read; the text also
    // serves as the tooltip.
    QAction* action = bar->addAction(icon, text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setToolTip(text);
    return action;
}

QToolBar* NewBar(QWidget* parent, const char* name)
{
    // The panel owns the bar. Icons are fixed at 16 pixels, and the bar itself takes no keyboard
    // focus.
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(16, 16));
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

QHBoxLayout* NewRow(QWidget* panel)
{
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    return layout;
}

// The colour again as a key, as the rich text's reader gives one beside every colour.
void SetColourKey(QTextCharFormat& format, const QColor& colour)
{
    // rgb() carries alpha in its top byte; masking keeps only the 24 colour bits, so QColor(192,
    // 0, 0) gives 0xC00000.
    format.setProperty(WPFormat::PropColourKey, static_cast<int>(colour.rgb() & 0xFFFFFF));
}

int AlignmentIndex(Qt::Alignment alignment)
{
    // Only the horizontal bits count. Centre is tested first, then justify, then right; left, or
    // no flag at all, gives 0. The result indexes FAlign.
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        return 1;
    if (h & Qt::AlignJustify)
        return 3;
    if (h & Qt::AlignRight)
        return 2;
    return 0;
}

int ToTwips(double points)
{
    // Converts points to twentieths of a point, rounded: 10.5 gives 210, and NaN or infinity gives
    // 0.
    return std::isfinite(points) ? static_cast<int>(std::lround(points * 20.0)) : 0;
}

struct TNamedColour {
    const char* Name;
    QColor Colour;
};

// Each name is both translated menu text and the suffix of an action's object name, as in
// wpTextColourRed.
const TNamedColour kTextColours[] = {{"Black", QColor(0, 0, 0)},
                                     {"Red", QColor(192, 0, 0)},
                                     {"Green", QColor(0, 128, 0)},
                                     {"Blue", QColor(0, 0, 192)},
                                     {"Grey", QColor(128, 128, 128)}};
const TNamedColour kHighlights[] = {{"Yellow", QColor(255, 255, 0)},
                                    {"Green", QColor(0, 255, 0)},
                                    {"Cyan", QColor(0, 255, 255)},
                                    {"Pink", QColor(255, 0, 255)}};

} // namespace

// --- TFormatPanel ----------------------------------------------------------------------------

TFormatPanel::TFormatPanel(TNoteEditor* editor, QWidget* parent) : QWidget(parent), FEditor(editor)
{
    // The row holds the name box, the size box and one toolbar, with a stretch last so the
    // controls stay at the left.
    setObjectName(QStringLiteral("wpFormatPanel"));
    QHBoxLayout* layout = NewRow(this);

    FFontName = new QComboBox(this);
    FFontName->setObjectName(QStringLiteral("wpFontName"));
    FFontName->setEditable(true);
    FFontName->setInsertPolicy(QComboBox::NoInsert);
    // Lists every installed family. The box is editable with NoInsert, so a typed name is applied
    // but never added to the list.
    FFontName->addItems(QFontDatabase::families());
    FFontName->setMinimumContentsLength(14);
    FFontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FFontName->setToolTip(tr("Font Name"));

    FFontSize = new QComboBox(this);
    FFontSize->setObjectName(QStringLiteral("wpFontSize"));
    FFontSize->setEditable(true);
    FFontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        FFontSize->addItem(QString::number(size));
    // Accepts 1 to 1638 with one decimal. The C locale makes the validator and the size handler's
    // parse agree on '.' as the decimal point.
    auto* validator = new QDoubleValidator(1, 1638, 1, FFontSize);
    validator->setLocale(QLocale::c());
    FFontSize->setValidator(validator);
    FFontSize->setMinimumContentsLength(4);
    FFontSize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FFontSize->setToolTip(tr("Font Size"));

    QToolBar* bar = NewBar(this, "wpFormatBar");
    FBold = AddToggle(bar, "wpBold", tr("Bold"),
                      GlyphIcon(QStringLiteral("B"), Styled(true, false, false, false)));
    FItalic = AddToggle(bar, "wpItalic", tr("Italic"),
                        GlyphIcon(QStringLiteral("I"), Styled(false, true, false, false)));
    FUnderline = AddToggle(bar, "wpUnderline", tr("Underline"),
                           GlyphIcon(QStringLiteral("U"), Styled(false, false, true, false)));
    bar->addSeparator();
    // The group is exclusive, so checking one alignment unchecks the others; UpdateFromEditor
    // relies on this when it checks just one.
    auto* alignments = new QActionGroup(this);
    alignments->setExclusive(true);
    const char* const alignNames[] = {"wpAlignLeft", "wpAlignCenter", "wpAlignRight", "wpAlignJustify"};
    const QString alignTexts[] = {tr("Align Left"), tr("Center"), tr("Align Right"), tr("Justify")};
    for (int i = 0; i < 4; ++i) {
        FAlign[i] = AddToggle(bar, alignNames[i], alignTexts[i], LinesIcon(i, false));
        alignments->addAction(FAlign[i]);
    }
    bar->addSeparator();
    FBullets = AddToggle(bar, "wpBullets", tr("Bullets"), LinesIcon(0, true));

    layout->addWidget(FFontName);
    layout->addWidget(FFontSize);
    layout->addWidget(bar);
    layout->addStretch(1);

    connect(FFontName, &QComboBox::textActivated, this, &TFormatPanel::ApplyFontName);
    // Text that does not parse as a C-locale number is ignored.
    connect(FFontSize, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double points = QLocale::c().toDouble(text.trimmed(), &ok);
        if (ok)
            ApplyFontSize(points);
    });
    connect(FBold, &QAction::triggered, this, [this](bool on) {
        if (!FEditor)
            return;
        QTextCharFormat format;
        // Switches only between Bold and Normal; any other weight in the selection is overwritten.
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        FEditor->MergeCharFormat(format);
    });
    connect(FItalic, &QAction::triggered, this, [this](bool on) {
        if (!FEditor)
            return;
        QTextCharFormat format;
        format.setFontItalic(on);
        FEditor->MergeCharFormat(format);
    });
    connect(FUnderline, &QAction::triggered, this, [this](bool on) {
        if (!FEditor)
            return;
        QTextCharFormat format;
        format.setFontUnderline(on);
        // Sets the rich text's own underline property along with Qt's flag, so the two agree.
        format.setProperty(WPFormat::PropUnderline, on ? UlSingle : UlNone);
        FEditor->MergeCharFormat(format);
    });
    const Qt::Alignment alignFlags[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    for (int i = 0; i < 4; ++i)
        connect(FAlign[i], &QAction::triggered, this, [this, flag = alignFlags[i]] {
            if (FEditor)
                FEditor->SetParagraphAlignment(flag);
        });
    connect(FBullets, &QAction::triggered, this, [this](bool on) {
        if (FEditor)
            FEditor->SetBullets(on);
    });

    // With a null editor nothing is connected, every handler returns early, and the controls stay
    // as built.
    if (editor) {
        connect(editor, &QTextEdit::currentCharFormatChanged, this, &TFormatPanel::UpdateFromEditor);
        connect(editor, &QTextEdit::cursorPositionChanged, this, &TFormatPanel::UpdateFromEditor);
        connect(editor, &TNoteEditor::DocumentEdited, this, &TFormatPanel::UpdateFromEditor);
        connect(editor, &TNoteEditor::RichTextShown, this, &TFormatPanel::UpdateFromEditor);
        connect(editor, &TNoteEditor::ReadOnlyChanged, this, &TFormatPanel::UpdateFromEditor);
    }
    // Brings the controls into line with the editor before its first signal arrives.
    UpdateFromEditor();
}

void TFormatPanel::ApplyFontName(const QString& family)
{
    const QString name = family.trimmed();
    // A blank or all-space name is ignored. After merging, focus goes back to the editor so typing
    // continues in the text.
    if (!FEditor || name.isEmpty())
        return;
    QTextCharFormat format;
    WPFormat::SetFontFamily(format, name);
    FEditor->MergeCharFormat(format);
    FEditor->setFocus(Qt::OtherFocusReason);
}

void TFormatPanel::ApplyFontSize(double points)
{
    // Written as !(points > 0) so that zero, negatives and NaN are all rejected.
    if (!FEditor || !(points > 0))
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    FEditor->MergeCharFormat(format);
    FEditor->setFocus(Qt::OtherFocusReason);
}

void TFormatPanel::UpdateFromEditor()
{
    if (!FEditor)
        return;
    // Properties the char format lacks fall back to the document's default font.
    const QTextCharFormat format = FEditor->CurrentCharFormat();
    const QFont documentFont = FEditor->document()->defaultFont();
    // Only the first family in the format's list is shown.
    QString family = format.hasProperty(QTextFormat::FontFamilies)
                         ? format.fontFamilies().toStringList().value(0)
                         : QString();
    if (family.isEmpty())
        family = documentFont.family();
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : documentFont.pointSizeF();
    const QTextBlock block = FEditor->textCursor().block();

    // The blockers stop setEditText from calling back into the apply handlers. setChecked does not
    // emit triggered, so the toggle handlers stay quiet as well.
    const QSignalBlocker nameBlocker(FFontName);
    const QSignalBlocker sizeBlocker(FFontSize);
    // A box the user is typing in keeps the user's text.
    if (!FFontName->hasFocus())
        FFontName->setEditText(family);
    // 'g' with 4 significant digits shows 12 as "12" and 10.5 as "10.5".
    if (!FFontSize->hasFocus())
        FFontSize->setEditText(QString::number(points, 'g', 4));
    // DemiBold or heavier shows as bold.
    FBold->setChecked(format.fontWeight() >= QFont::DemiBold);
    FItalic->setChecked(format.fontItalic());
    FUnderline->setChecked(format.fontUnderline());
    FAlign[AlignmentIndex(block.blockFormat().alignment())]->setChecked(true);
    // Bullets are shown checked when the paragraph belongs to any list.
    FBullets->setChecked(block.textList() != nullptr);
    // In read-only mode both boxes and all eight toggles are disabled.
    const bool editable = !FEditor->isReadOnly();
    for (QWidget* box : {static_cast<QWidget*>(FFontName), static_cast<QWidget*>(FFontSize)})
        box->setEnabled(editable);
    for (QAction* action : {FBold, FItalic, FUnderline, FAlign[0], FAlign[1], FAlign[2], FAlign[3], FBullets})
        action->setEnabled(editable);
}

// --- TRulerBar -------------------------------------------------------------------------------

TRulerBar::TRulerBar(TNoteEditor* editor, QWidget* parent) : QWidget(parent), FEditor(editor)
{
    setObjectName(QStringLiteral("wpRulerBar"));
    // The height is fixed at the size hint while the width stretches.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (editor) {
        // Each of these signals only schedules a repaint; State is recomputed in every paint,
        // never cached.
        const auto repaint = [this] { update(); };
        connect(editor, &QTextEdit::cursorPositionChanged, this, repaint);
        connect(editor, &TNoteEditor::DocumentEdited, this, repaint);
        connect(editor, &TNoteEditor::RichTextShown, this, repaint);
    }
}

TRulerState TRulerBar::State() const
{
    TRulerState state;
    if (!FEditor)
        return state;
    // Page width and margins come from the rich text's page settings; paragraph indents are
    // converted from points.
    const WPFormat::TPageSettings& page = FEditor->RichText().Page();
    state.PageWidth = page.PaperWidth;
    state.MarginLeft = page.MarginLeft;
    state.MarginRight = page.MarginRight;
    const QTextBlockFormat format = FEditor->textCursor().block().blockFormat();
    // Block margins are in points; ToTwips turns 36 points into 720 twips.
    state.LeftIndent = ToTwips(format.leftMargin());
    state.FirstIndent = ToTwips(format.textIndent());
    state.RightIndent = ToTwips(format.rightMargin());
    if (format.hasProperty(WPFormat::PropTabs)) {
        // "position kind leader;" in twips, as the rich text keeps them
        for (const QString& item :
             format.stringProperty(WPFormat::PropTabs).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            bool ok = false;
            // Keeps only the first space-separated field of each item; an item whose first field
            // is not a number is skipped.
            const int position = item.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            if (ok)
                state.Tabs.append(position);
        }
    } else {
        // Without that property, Qt's own tab positions are scaled at 15 twips per pixel, so 48
        // pixels gives 720.
        for (const QTextOption::Tab& tab : format.tabPositions())
            state.Tabs.append(static_cast<int>(std::lround(tab.position * 15.0))); // pixels at 96 dpi
    }
    return state;
}

QSize TRulerBar::sizeHint() const
{
    // The width of 400 is only a preference; the height is one line of the font plus 10 pixels for
    // ticks and markers.
    return {400, fontMetrics().height() + 10};
}

void TRulerBar::paintEvent(QPaintEvent*)
{
    const TRulerState state = State();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // A page width of zero or less leaves only the background, which keeps the scale below from
    // dividing by zero.
    if (state.PageWidth <= 0)
        return;
    // One pixel is kept free on each side, and x() maps twips to pixels starting at 1. Example: a
    // width of 602 and a page of 12240 twips give a scale of 600/12240, so x(1440) = 1 + 71 = 72.
    const double scale = (width() - 2) / static_cast<double>(state.PageWidth);
    const auto x = [&](int twips) { return 1 + static_cast<int>(std::lround(twips * scale)); };
    const int top = 2;
    const int bottom = height() - 3;
    // The writing area white, the margins grey.
    painter.fillRect(QRect(x(0), top, x(state.PageWidth) - x(0), bottom - top), QColor(200, 200, 200));
    // The white area runs from the left margin to the page width minus the right margin.
    painter.fillRect(QRect(x(state.MarginLeft), top,
                           x(state.PageWidth - state.MarginRight) - x(state.MarginLeft), bottom - top),
                     Qt::white);
    painter.setPen(Qt::darkGray);
    // A tick every quarter inch from the left margin, the inches numbered.
    QFont small = font();
    // Numbers are half the ruler's inner height, but at least 7 pixels.
    small.setPixelSize(std::max(7, (bottom - top) / 2));
    painter.setFont(small);
    // Steps by 360 twips (a quarter inch) from the left margin while still on the page. Each whole
    // inch after zero gets its number instead of a tick; half inches, including zero, get a
    // 5-pixel tick, and quarter inches a 3-pixel one.
    for (int twips = 0; state.MarginLeft + twips <= state.PageWidth; twips += 360) {
        const int at = x(state.MarginLeft + twips);
        if (twips % 1440 == 0 && twips > 0)
            painter.drawText(QRect(at - 10, top, 20, bottom - top), Qt::AlignCenter,
                             QString::number(twips / 1440));
        else
            painter.drawLine(at, bottom - (twips % 720 == 0 ? 5 : 3), at, bottom - 1);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::lightGray);
    // Each marker is a triangle 8 pixels wide and 5 tall. A down triangle hangs from the top edge,
    // an up one stands on the bottom edge.
    const auto triangle = [&](int at, bool down) {
        QPainterPath path;
        const int y = down ? top : bottom;
        const int tip = down ? top + 5 : bottom - 5;
        path.moveTo(at - 4, y);
        path.lineTo(at + 4, y);
        path.lineTo(at, tip);
        path.closeSubpath();
        painter.drawPath(path);
    };
    // The left indent counts from the left margin and the first-line indent from the left indent.
    // Example: margin 1440, LeftIndent 360, FirstIndent -360 put the top marker at 1440 and the
    // bottom-left marker at 1800.
    const int left = state.MarginLeft + state.LeftIndent;
    triangle(x(left + state.FirstIndent), true);
    triangle(x(left), false);
    triangle(x(state.PageWidth - state.MarginRight - state.RightIndent), false);
    // Tab positions count from the left margin; each is drawn as a small L at the bottom edge.
    for (int tab : state.Tabs) {
        const int at = x(state.MarginLeft + tab);
        painter.drawLine(at, bottom - 6, at, bottom - 1);
        painter.drawLine(at, bottom - 1, at + 4, bottom - 1);
    }
}

// --- TSpecialEffectsPanel --------------------------------------------------------------------

TSpecialEffectsPanel::TSpecialEffectsPanel(TNoteEditor* editor, QWidget* parent)
    : QWidget(parent), FEditor(editor)
{
    setObjectName(QStringLiteral("wpSpecialEffectsPanel"));
    QHBoxLayout* layout = NewRow(this);
    // Checks FEditor when a control is used, not when the panel is built.
    const auto merge = [this](const QTextCharFormat& format) {
        if (FEditor)
            FEditor->MergeCharFormat(format);
    };

    // Bars are laid out left to right in the order AddBar is called.
    QToolBar* bar = AddBar("wpSfx_01");
    FStrikeOut = AddToggle(bar, "wpStrikeOut", tr("Strike Out"),
                           GlyphIcon(QStringLiteral("S"), Styled(false, false, false, true)));
    connect(FStrikeOut, &QAction::triggered, this, [merge](bool on) {
        QTextCharFormat format;
        format.setFontStrikeOut(on);
        merge(format);
    });

    bar = AddBar("wpSfx_02");
    FSuperscript =
        AddToggle(bar, "wpSuperscript", tr("Superscript"), GlyphIcon(QStringLiteral("x\u00B2"), QFont()));
    FSubscript =
        AddToggle(bar, "wpSubscript", tr("Subscript"), GlyphIcon(QStringLiteral("x\u2082"), QFont()));
    connect(FSuperscript, &QAction::triggered, this, [merge](bool on) {
        QTextCharFormat format;
        format.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
        merge(format);
    });
    connect(FSubscript, &QAction::triggered, this, [merge](bool on) {
        QTextCharFormat format;
        format.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
        merge(format);
    });

    bar = AddBar("wpSfx_03");
    // The menus belong to the panel. Each colour entry sets both the foreground and the colour
    // key.
    auto* colourMenu = new QMenu(this);
    for (const TNamedColour& c : kTextColours) {
        QAction* action = colourMenu->addAction(
            GlyphIcon(QStringLiteral("A"), Styled(true, false, false, false), c.Colour), tr(c.Name));
        action->setObjectName(QStringLiteral("wpTextColour") + QLatin1String(c.Name));
        FTextColours.append(action);
        connect(action, &QAction::triggered, this, [merge, colour = c.Colour] {
            QTextCharFormat format;
            format.setForeground(colour);
            SetColourKey(format, colour);
            merge(format);
        });
    }
    auto* highlightMenu = new QMenu(this);
    QAction* none = highlightMenu->addAction(tr("None"));
    none->setObjectName(QStringLiteral("wpHighlightNone"));
    FHighlights.append(none);
    // "None" clears the background with NoBrush and sets no colour key.
    connect(none, &QAction::triggered, this, [merge] {
        QTextCharFormat format;
        format.setBackground(QBrush(Qt::NoBrush));
        merge(format);
    });
    for (const TNamedColour& c : kHighlights) {
        QAction* action = highlightMenu->addAction(
            GlyphIcon(QStringLiteral("ab"), QFont(), Qt::black, c.Colour), tr(c.Name));
        action->setObjectName(QStringLiteral("wpHighlight") + QLatin1String(c.Name));
        FHighlights.append(action);
        connect(action, &QAction::triggered, this, [merge, colour = c.Colour] {
            QTextCharFormat format;
            format.setBackground(colour);
            SetColourKey(format, colour);
            merge(format);
        });
    }
    // A click anywhere on the button opens its menu. The button's icon stays fixed (a red A, a
    // yellow ab) and does not follow the last choice.
    const auto menuButton = [bar](const char* name, const QString& text, const QIcon& icon, QMenu* menu) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(name));
        button->setIcon(icon);
        button->setText(text);
        button->setToolTip(text);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(button);
    };
    menuButton("wpTextColour", tr("Text Colour"),
               GlyphIcon(QStringLiteral("A"), Styled(true, false, false, false), kTextColours[1].Colour),
               colourMenu);
    menuButton("wpHighlight", tr("Highlight"),
               GlyphIcon(QStringLiteral("ab"), QFont(), Qt::black, kHighlights[0].Colour), highlightMenu);

    bar = AddBar("wpSfx_04");
    FHidden = AddToggle(bar, "wpHiddenText", tr("Hidden Text"),
                        GlyphIcon(QStringLiteral("H"), Styled(false, true, false, false), Qt::darkGray));
    connect(FHidden, &QAction::triggered, this, [merge](bool on) {
        QTextCharFormat format;
        format.setProperty(WPFormat::PropHidden, on);
        merge(format);
    });

    bar = AddBar("wpSfx_06");
    const char* const buttonNames[] = {"bbFont0", "bbFont1", "bbFont2"};
    const char* const buttonTexts[] = {"bf", "f1", "f2"};
    for (int i = 0; i < kFontButtons; ++i) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(buttonNames[i]));
        button->setText(QLatin1String(buttonTexts[i]));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(button);
        FFontButtons[i] = button;
        // Every font button starts with Arial at 10 points until SetButtonFont replaces it.
        FFonts[i] = QFont(QStringLiteral("Arial"), 10);
        // When OnFontButton is set it replaces the default action; i is captured by value.
        connect(button, &QToolButton::clicked, this, [this, i] {
            if (OnFontButton)
                OnFontButton(i);
            else
                ApplyButtonFont(i);
        });
    }

    // FBars holds the bars in creation order, so this is also their order on screen.
    for (QToolBar* each : FBars)
        layout->addWidget(each);
    layout->addStretch(1);

    if (editor) {
        connect(editor, &QTextEdit::currentCharFormatChanged, this, &TSpecialEffectsPanel::UpdateFromEditor);
        connect(editor, &QTextEdit::cursorPositionChanged, this, &TSpecialEffectsPanel::UpdateFromEditor);
        connect(editor, &TNoteEditor::DocumentEdited, this, &TSpecialEffectsPanel::UpdateFromEditor);
        connect(editor, &TNoteEditor::RichTextShown, this, &TSpecialEffectsPanel::UpdateFromEditor);
        connect(editor, &TNoteEditor::ReadOnlyChanged, this, &TSpecialEffectsPanel::UpdateFromEditor);
    }
    UpdateFromEditor();
}

// Every bar made here is recorded in FBars, which the layout, Bar and UpdateFromEditor all walk.
QToolBar* TSpecialEffectsPanel::AddBar(const char* name)
{
    QToolBar* bar = NewBar(this, name);
    FBars.append(bar);
    return bar;
}

QToolBar* TSpecialEffectsPanel::Bar(const QString& name) const
{
    // A linear search by object name, such as "wpSfx_03"; an unknown name gives nullptr.
    for (QToolBar* bar : FBars)
        if (bar->objectName() == name)
            return bar;
    return nullptr;
}

QToolButton* TSpecialEffectsPanel::FontButton(int index) const
{
    return index >= 0 && index < kFontButtons ? FFontButtons[index] : nullptr;
}

// Only stores the font and colour, without restyling the button; an out-of-range index is ignored.
void TSpecialEffectsPanel::SetButtonFont(int index, const QFont& font, const QColor& colour)
{
    if (index < 0 || index >= kFontButtons)
        return;
    FFonts[index] = font;
    FColours[index] = colour;
}

QFont TSpecialEffectsPanel::ButtonFont(int index) const
{
    // An out-of-range index gives a default-constructed QFont; ButtonColour below likewise gives a
    // default QColor.
    return index >= 0 && index < kFontButtons ? FFonts[index] : QFont();
}

QColor TSpecialEffectsPanel::ButtonColour(int index) const
{
    return index >= 0 && index < kFontButtons ? FColours[index] : QColor();
}

void TSpecialEffectsPanel::ApplyButtonFont(int index)
{
    if (!FEditor || index < 0 || index >= kFontButtons)
        return;
    // Hands the stored font and colour to the editor, which applies them.
    FEditor->ApplyFont(FFonts[index], FColours[index]);
    // Focus moves only when the editor is enabled and visible and so can take it.
    if (FEditor->isEnabled() && FEditor->isVisible())
        FEditor->setFocus(Qt::OtherFocusReason);
}

void TSpecialEffectsPanel::UpdateFromEditor()
{
    if (!FEditor)
        return;
    // Only the four toggles mirror the format; the colour menus and font buttons have no checked
    // state.
    const QTextCharFormat format = FEditor->CurrentCharFormat();
    FStrikeOut->setChecked(format.fontStrikeOut());
    FSuperscript->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    FSubscript->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSubScript);
    FHidden->setChecked(format.boolProperty(WPFormat::PropHidden));
    // Whole bars are disabled, including the colour menu buttons and the font buttons.
    const bool editable = !FEditor->isReadOnly();
    for (QToolBar* bar : FBars)
        bar->setEnabled(editable);
}

// --- TCaptionPanel ---------------------------------------------------------------------------

TCaptionPanel::TCaptionPanel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("wpCaptionPanel"));
    // Captions are the items' own texts: never read as markup.
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setMargin(2);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Starts with the kEmptyView caption; the full text always lives in FCaption.
    SetCaption(QLatin1String(kEmptyView));
}

void TCaptionPanel::SetCaption(const QString& caption)
{
    // Only the label's shown text is elided, so widening the panel brings back more of the
    // caption.
    FCaption = caption;
    Elide();
}

// One line high; as wide as its frame and an ellipsis, whatever the caption.
QSize TCaptionPanel::minimumSizeHint() const
{
    // The width covers the frame and the margin on both sides plus one ellipsis; the height is
    // that of a single line.
    const int frame = 2 * (frameWidth() + margin());
    return QSize(frame + fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::minimumSizeHint().height());
}

QSize TCaptionPanel::sizeHint() const
{
    // The preferred size equals the minimum, so a long caption never asks the layout for more
    // width.
    return minimumSizeHint();
}

void TCaptionPanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void TCaptionPanel::Elide()
{
    // contentsRect already excludes the frame; the margin is taken off both sides, and negative
    // room is clamped to 0.
    const int room = contentsRect().width() - 2 * margin();
    setText(fontMetrics().elidedText(FCaption, Qt::ElideRight, std::max(room, 0)));
}

// --- TSortedComboBox -------------------------------------------------------------------------

TSortedComboBox::TSortedComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void TSortedComboBox::AddSorted(const QString& text)
{
    // Order is case-insensitive, with ties broken by a case-sensitive comparison. Example: adding
    // "Apple" to ["apple"] gives order 0 with "apple" > "Apple", so place is 0 and the list
    // becomes ["Apple", "apple"].
    int place = count();
    for (int i = 0; i < count(); ++i) {
        const QString listed = itemText(i);
        if (listed == text)
            return;
        // An exact duplicate is dropped at once; without a larger entry, place stays at the end.
        const int order = QString::compare(listed, text, Qt::CaseInsensitive);
        if (order > 0 || (order == 0 && listed > text)) {
            place = i;
            break;
        }
    }
    // Later entries equal but for the letter case may still hold the text itself.
    for (int i = place; i < count(); ++i) {
        // Scans only the run of entries equal to the text apart from letter case, starting at
        // place.
        if (QString::compare(itemText(i), text, Qt::CaseInsensitive) != 0)
            break;
        if (itemText(i) == text)
            return;
    }
    insertItem(place, text);
}

void TSortedComboBox::SetItems(const QStringList& texts)
{
    // The edit text is kept across the refill, and signals are blocked while the list is cleared
    // and rebuilt; AddSorted drops duplicates in texts.
    const QString edit = currentText();
    const QSignalBlocker blocker(this);
    clear();
    for (const QString& text : texts)
        AddSorted(text);
    setEditText(edit);
}

QStringList TSortedComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TSortedComboBox::showPopup()
{
    // Emitted before the popup opens, so a handler can refill the list with SetItems and the popup
    // shows the new items.
    emit DropDown();
    QComboBox::showPopup();
}

// --- TFormulaPanel ---------------------------------------------------------------------------

TFormulaPanel::TFormulaPanel(TNoteEditor* editor, QWidget* parent) : QWidget(parent), FEditor(editor)
{
    setObjectName(QStringLiteral("wpFormulaPanel"));
    FNameEdit = new TSortedComboBox(this);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    // The tooltips come from the kNameHint and kFormulaHint constants.
    FNameEdit->setToolTip(QLatin1String(kNameHint));
    FNameEdit->setMinimumContentsLength(12);
    FNameEdit->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FFormulaEdit = new TSortedComboBox(this);
    FFormulaEdit->setObjectName(QStringLiteral("FormulaEdit"));
    FFormulaEdit->setToolTip(QLatin1String(kFormulaHint));
    FFormulaEdit->setMinimumContentsLength(24);
    FFormulaEdit->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    FTableBar = NewBar(this, "wpTableBar");
    QAction* insertTable =
        FTableBar->addAction(GlyphIcon(QStringLiteral("\u25A6"), QFont()), tr("Insert Table"));
    insertTable->setObjectName(QStringLiteral("wpInsertTable"));
    QAction* insertRow = FTableBar->addAction(GlyphIcon(QStringLiteral("\u2295"), QFont()), tr("Insert Row"));
    insertRow->setObjectName(QStringLiteral("wpInsertRow"));
    QAction* deleteRow = FTableBar->addAction(GlyphIcon(QStringLiteral("\u2296"), QFont()), tr("Delete Row"));
    deleteRow->setObjectName(QStringLiteral("wpDeleteRow"));
    connect(insertTable, &QAction::triggered, this, [this] {
        // Inserts a table of two rows and two columns at the cursor.
        if (FEditor)
            FEditor->InsertTable(2, 2);
    });
    connect(insertRow, &QAction::triggered, this, [this] {
        if (FEditor)
            FEditor->InsertTableRow();
    });
    connect(deleteRow, &QAction::triggered, this, [this] {
        if (FEditor)
            FEditor->DeleteTableRow();
    });
    // Inserting a table needs only an editable editor; the row buttons also need the cursor inside
    // a table. A null editor disables all three.
    const auto states = [this, insertTable, insertRow, deleteRow] {
        const bool editable = FEditor && !FEditor->isReadOnly();
        const bool inTable = FEditor && FEditor->textCursor().currentTable();
        insertTable->setEnabled(editable);
        insertRow->setEnabled(editable && inTable);
        deleteRow->setEnabled(editable && inTable);
    };
    if (editor) {
        connect(editor, &QTextEdit::cursorPositionChanged, this, states);
        connect(editor, &TNoteEditor::RichTextShown, this, states);
        connect(editor, &TNoteEditor::ReadOnlyChanged, this, states);
    }
    // Sets the three buttons' states once before any editor signal arrives.
    states();

    // The name box and the table buttons on one row, the formula box under them, so that a window
    // without the formula box keeps the panel's first row at half its height.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 1, 2, 1);
    column->setSpacing(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    first->addWidget(FNameEdit);
    first->addWidget(FTableBar);
    first->addStretch(1);
    column->addLayout(first);
    column->addWidget(FFormulaEdit);
}

void TFormulaPanel::HideFormulaEdit()
{
    // Measured before hiding, while the size hint still includes the formula box. Example: a size
    // hint of 50 and a first row of 22 + 1 + 1 = 24 give a maximum height of max(26, 24) = 26.
    const int height = sizeHint().height();
    const QMargins margins = layout()->contentsMargins();
    const int firstRow = std::max(FNameEdit->sizeHint().height(), FTableBar->sizeHint().height()) +
                         margins.top() + margins.bottom();
    FFormulaEdit->hide();
    setMaximumHeight(std::max(height / 2 + 1, firstRow));
}
