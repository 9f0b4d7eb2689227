/*
 * Converts between the RTF reader's and writer's property records (character, paragraph, list
 * level, table column edges) and Qt's text formats, in both directions. The To functions turn
 * twips and half points into Qt units and also store the RTF values as WPFormat custom properties.
 * The From functions read those stored values first, so details Qt cannot express come back
 * unchanged, and fall back to Qt's own settings for formats made in the editor. Values read back
 * are clamped to fixed ranges, so a format that is read in and written again keeps the same
 * numbers.
 */
#include "RtfFormats.h"

#include <QColor>
#include <QFont>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace RtfFormats
{

namespace
{

// Lengths in twips are kept in points (1/20) so that Qt lays them out.
double Points(int twips)
{
    // Twenty twips make one point, so 360 twips give 18.0 points.
    return twips / 20.0;
}
int Twips(double points)
{
    // Non-finite input gives 0, and the product is clamped before rounding so the int conversion
    // cannot overflow; 18.0 points give 360 twips.
    if (!std::isfinite(points))
        return 0;
    return static_cast<int>(std::lround(std::clamp(points * 20.0, -1e9, 1e9)));
}

// Tab stops as text "position kind leader;..." (what the block format keeps).
QString TabsText(const QList<TRtfTab>& tabs)
{
    // One "position kind leader;" item per stop, in list order; a right tab (kind 2) at 720 with
    // leader 0 gives "720 2 0;".
    QString text;
    for (const TRtfTab& t : tabs)
        text += QString::number(t.Position) + QLatin1Char(' ') + QString::number(t.Kind) + QLatin1Char(' ') +
                QString::number(t.Leader) + QLatin1Char(';');
    return text;
}

QList<TRtfTab> TabsOf(const QString& text)
{
    QList<TRtfTab> tabs;
    // Items that do not split into exactly three space-separated parts are dropped. Non-numeric
    // parts read as 0, and the three fields are clamped to 0..126720, 0..4 and 0..6.
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(' '));
        if (parts.size() != 3)
            continue;
        tabs.append(TRtfTab{std::clamp(parts[0].toInt(), 0, 31680 * 4), std::clamp(parts[1].toInt(), 0, 4),
                            std::clamp(parts[2].toInt(), 0, 6)});
    }
    return tabs;
}

} // namespace

QTextCharFormat ToCharFormat(const TRtfCharProps& p, const QString& bookmark)
{
    QTextCharFormat f;
    if (!p.Family.isEmpty())
        WPFormat::SetFontFamily(f, p.Family);
    // A zero or negative size leaves the font size unset; 24 half points give 12 points.
    if (p.HalfPoints > 0)
        f.setFontPointSize(p.HalfPoints / 2.0);
    if (p.Bold)
        f.setFontWeight(QFont::Bold);
    if (p.Italic)
        f.setFontItalic(true);
    // Dotted, dash and wave have their own Qt styles; single and every other kind fall back to a
    // plain underline.
    switch (p.Underline) {
    case UlNone:
        break;
    case UlDotted:
        f.setUnderlineStyle(QTextCharFormat::DotLine);
        break;
    case UlDash:
        f.setUnderlineStyle(QTextCharFormat::DashUnderline);
        break;
    case UlWave:
        f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        break;
    default:
        f.setFontUnderline(true);
        break;
    }
    // Kinds other than none and single are kept as a property, which FromCharFormat reads before
    // Qt's underline state, so a thick or double kind survives a round trip.
    if (p.Underline != UlNone && p.Underline != UlSingle)
        f.setProperty(WPFormat::PropUnderline, p.Underline);
    if (p.Caps)
        f.setFontCapitalization(p.Caps == 2 ? QFont::SmallCaps : QFont::AllUppercase);
    if (p.Raise) {
        f.setProperty(WPFormat::PropRaise, p.Raise);
        // Raised by half points: as a share of the font size (12 points when none is given).
        const int size = p.HalfPoints > 0 ? p.HalfPoints : 24;
        // Qt wants a percentage of the font height; raising by 6 half points on a 24 half-point
        // font gives 25%.
        f.setBaselineOffset(100.0 * p.Raise / size);
    }
    if (!p.Footnote.isEmpty()) {
        f.setProperty(WPFormat::PropFootnote, p.Footnote);
        f.setProperty(WPFormat::PropFootnoteNumber, p.FootnoteNumber);
        // The footnote text also shows as a tooltip over the run.
        f.setToolTip(p.Footnote);
    }
    if (p.Strike)
        f.setFontStrikeOut(true);
    if (p.Vertical == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (p.Vertical == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // A negative value means no colour, and the int is read as a QRgb.
    if (p.Foreground >= 0)
        f.setForeground(QColor(QRgb(p.Foreground)));
    if (p.Background >= 0)
        f.setBackground(QColor(QRgb(p.Background)));
    if (p.Foreground >= 0 || p.Background >= 0)
        f.setProperty(WPFormat::PropColourKey, int(uint32_t(p.Foreground) * 31u + uint32_t(p.Background)));
    if (p.Hidden)
        f.setProperty(WPFormat::PropHidden, true);
    if (p.BookmarkStyle)
        f.setProperty(WPFormat::PropBookmarkStyle, true);
    if (!p.FieldInst.isEmpty())
        f.setProperty(WPFormat::PropFieldInst, p.FieldInst);
    if (!bookmark.isEmpty())
        f.setProperty(WPFormat::PropBookmarkName, bookmark);
    return f;
}

QTextBlockFormat ToBlockFormat(const TRtfParaProps& p)
{
    QTextBlockFormat f;
    // Only 1, 2 and 3 set an alignment; anything else leaves Qt's default.
    switch (p.Align) {
    case 1:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case 2:
        f.setAlignment(Qt::AlignRight);
        break;
    case 3:
        f.setAlignment(Qt::AlignJustify);
        break;
    default:
        break;
    }
    // Zero values are skipped, leaving each property unset rather than explicitly 0.
    if (p.LeftIndent)
        f.setLeftMargin(Points(p.LeftIndent));
    if (p.RightIndent)
        f.setRightMargin(Points(p.RightIndent));
    if (p.FirstIndent)
        f.setTextIndent(Points(p.FirstIndent));
    if (p.SpaceBefore)
        f.setTopMargin(Points(p.SpaceBefore));
    if (p.SpaceAfter)
        f.setBottomMargin(Points(p.SpaceAfter));
    if (p.PageBreakBefore)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.LineSpacing) {
        // The raw RTF spacing is kept so the writer can restore it without going through Qt's
        // line-height types.
        f.setProperty(WPFormat::PropLineSpacing, p.LineSpacing);
        if (p.LineMultiple)
            f.setProperty(WPFormat::PropLineMultiple, true);
        // Multiple spacing is in 240ths of a line, so 360 gives 150% proportional. Otherwise a
        // positive value is a minimum height and a negative one a fixed height of its size, e.g.
        // -240 gives exactly 12 points.
        if (p.LineMultiple)
            f.setLineHeight(std::abs(p.LineSpacing) * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
        else if (p.LineSpacing > 0)
            f.setLineHeight(Points(p.LineSpacing), QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(Points(-p.LineSpacing), QTextBlockFormat::FixedHeight);
    }
    if (!p.Tabs.isEmpty()) {
        // The full stop list, including bars and leaders, is kept as text because the Qt tab list
        // below drops both.
        f.setProperty(WPFormat::PropTabs, TabsText(p.Tabs));
        QList<QTextOption::Tab> tabs; // rising, as Qt lays them out
        for (const TRtfTab& t : p.Tabs) {
            if (t.Kind == 4)
                continue; // a bar is no stop
            const QTextOption::TabType type = t.Kind == 1   ? QTextOption::CenterTab
                                              : t.Kind == 2 ? QTextOption::RightTab
                                              : t.Kind == 3 ? QTextOption::DelimiterTab
                                                            : QTextOption::LeftTab;
            // The twip position is divided by 15, so 720 becomes 48. Decimal stops align on '.',
            // and the leader is not passed to Qt.
            tabs.append(QTextOption::Tab(t.Position / 15.0, type, t.Kind == 3 ? QChar('.') : QChar()));
        }
        // A stable sort keeps stops at equal positions in their input order.
        std::stable_sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab& a, const QTextOption::Tab& b) {
            return a.position < b.position;
        });
        f.setTabPositions(tabs);
    }
    if (!p.CellName.isEmpty())
        f.setProperty(WPFormat::PropCellName, p.CellName);
    if (!p.CellCommand.isEmpty())
        f.setProperty(WPFormat::PropCellCommand, p.CellCommand);
    return f;
}

QTextTableFormat ToTableFormat(const std::vector<int>& edges, bool border)
{
    QTextTableFormat f;
    f.setBorder(border ? 1 : 0);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setCellSpacing(0);
    f.setCellPadding(3);
    QList<QTextLength> widths;
    QString text;
    int left = 0;
    for (int x : edges) {
        // Edges are right edges in twips, measured from the table's left side. Each column is the
        // gap from the previous edge, at least 1 twip, so edges {1440, 2880} give two columns of
        // 72 points.
        widths.append(QTextLength(QTextLength::FixedLength, Points(std::max(x - left, 1))));
        left = x;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::number(x);
    }
    // With no edges, Qt's default column widths stay and no PropCellX text is stored.
    if (!edges.empty()) {
        f.setColumnWidthConstraints(widths);
        f.setProperty(WPFormat::PropCellX, text);
    }
    return f;
}

std::vector<int> TableEdges(const QTextTableFormat& format, int columns)
{
    std::vector<int> edges;
    const QStringList parts =
        format.stringProperty(WPFormat::PropCellX).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A stored edge count that differs from the table's column count (for example after a column
    // was inserted) gives an empty result.
    if (parts.size() != columns)
        return edges;
    int previous = 0;
    for (const QString& part : parts) {
        // Edges are forced to rise strictly: a stored "100 50" reads back as 100, 101.
        const int x = std::max(std::clamp(part.toInt(), 0, 1 << 30), previous + 1);
        edges.push_back(x);
        previous = x;
    }
    return edges;
}

QTextListFormat ToListFormat(const TRtfParaProps& p)
{
    const TRtfListLevel& l = p.ListDef;
    QTextListFormat f;
    // Nfc 0 to 4 are numbering styles and 23 is a bullet, shown as a circle for level text "o" and
    // a disc otherwise. Unknown codes number in decimal.
    switch (l.Nfc) {
    case 0:
        f.setStyle(QTextListFormat::ListDecimal);
        break;
    case 1:
        f.setStyle(QTextListFormat::ListUpperRoman);
        break;
    case 2:
        f.setStyle(QTextListFormat::ListLowerRoman);
        break;
    case 3:
        f.setStyle(QTextListFormat::ListUpperAlpha);
        break;
    case 4:
        f.setStyle(QTextListFormat::ListLowerAlpha);
        break;
    case 23:
        f.setStyle(l.Text == QLatin1String("o") ? QTextListFormat::ListCircle : QTextListFormat::ListDisc);
        break;
    default:
        f.setStyle(QTextListFormat::ListDecimal);
        break;
    }
    if (l.Nfc != 23) {
        // Shown around the number: the level text before its first and after its last number.
        int first = -1, last = -1;
        // Characters below code 9 in the level text stand for level numbers; the prefix is the
        // text before the first one and the suffix the text after the last. For "(", placeholder,
        // ")" this gives "(" and ")", and anything between placeholders is not shown.
        for (int i = 0; i < l.Text.size(); ++i)
            if (l.Text.at(i).unicode() < 9) {
                if (first < 0)
                    first = i;
                last = i;
            }
        f.setNumberPrefix(first >= 0 ? l.Text.left(first) : QString());
        f.setNumberSuffix(last >= 0 ? l.Text.mid(last + 1) : QString());
    }
    // With indent 0, Qt adds no list indent of its own.
    f.setIndent(0); // the paragraphs carry their own indents
    // The RTF list values are stored so FromListFormat can rebuild the level exactly.
    f.setProperty(WPFormat::PropListId, p.List);
    f.setProperty(WPFormat::PropListLevel, p.ListLevel);
    f.setProperty(WPFormat::PropListNfc, l.Nfc);
    f.setProperty(WPFormat::PropListStart, l.Start);
    f.setProperty(WPFormat::PropListText, l.Text);
    f.setProperty(WPFormat::PropListFont, l.Font);
    f.setProperty(WPFormat::PropListIndent, l.LeftIndent);
    f.setProperty(WPFormat::PropListFirst, l.FirstIndent);
    return f;
}

void FromListFormat(const QTextListFormat& f, int& id, int& level, TRtfListLevel& l)
{
    l = TRtfListLevel{};
    // PropListNfc is present only on formats made by ToListFormat; each value read back is
    // clamped, e.g. level to 0..8 and start to 0..32767.
    if (f.hasProperty(WPFormat::PropListNfc)) {
        id = std::max(0, f.intProperty(WPFormat::PropListId));
        level = std::clamp(f.intProperty(WPFormat::PropListLevel), 0, 8);
        l.Nfc = std::clamp(f.intProperty(WPFormat::PropListNfc), 0, 255);
        l.Start = std::clamp(f.intProperty(WPFormat::PropListStart), 0, 32767);
        l.Text = f.stringProperty(WPFormat::PropListText);
        l.Font = f.stringProperty(WPFormat::PropListFont);
        l.LeftIndent = std::clamp(f.intProperty(WPFormat::PropListIndent), -31680, 31680 * 4);
        l.FirstIndent = std::clamp(f.intProperty(WPFormat::PropListFirst), -31680, 31680 * 4);
        return;
    }
    // A list made here: its style and indent.
    id = 0;
    // An editor-made list has no id, and its level is Qt's indent minus one, so indent 1 gives
    // level 0.
    level = std::clamp(f.indent() - 1, 0, 8);
    switch (f.style()) {
    case QTextListFormat::ListDecimal:
        l.Nfc = 0;
        break;
    case QTextListFormat::ListUpperRoman:
        l.Nfc = 1;
        break;
    case QTextListFormat::ListLowerRoman:
        l.Nfc = 2;
        break;
    case QTextListFormat::ListUpperAlpha:
        l.Nfc = 3;
        break;
    case QTextListFormat::ListLowerAlpha:
        l.Nfc = 4;
        break;
    default:
        l.Nfc = 23;
        break;
    }
    // Numbered levels get a placeholder whose code equals the level (at most 8), which is below 9,
    // so ToListFormat treats it as the number, followed by '.'.
    l.Text = l.Nfc == 23 ? QString(QChar(0x2022)) : QString(QChar(level)) + QLatin1Char('.');
    // 360 twips per level with a 360-twip hanging first line; level 0 gives a left indent of 360.
    l.LeftIndent = 360 * (level + 1);
    l.FirstIndent = -360;
}

TRtfCharProps FromCharFormat(const QTextCharFormat& f)
{
    TRtfCharProps p;
    // The first of the font families wins, and the single family property is used only when that
    // yields nothing.
    if (f.hasProperty(QTextFormat::FontFamilies))
        p.Family = f.fontFamilies().toStringList().value(0);
    if (p.Family.isEmpty() && f.hasProperty(QTextFormat::FontFamily))
        p.Family = f.property(QTextFormat::FontFamily).toString();
    if (f.hasProperty(QTextFormat::FontPointSize))
        p.HalfPoints = std::clamp(static_cast<int>(std::lround(f.fontPointSize() * 2)), 0, 3276);
    // DemiBold or heavier counts as bold; other weights are lost.
    p.Bold = f.fontWeight() >= QFont::DemiBold;
    p.Italic = f.fontItalic();
    if (f.hasProperty(WPFormat::PropUnderline))
        p.Underline = std::clamp(f.intProperty(WPFormat::PropUnderline), 0, static_cast<int>(UlThick));
    else if (f.fontUnderline())
        p.Underline = UlSingle;
    else if (f.underlineStyle() == QTextCharFormat::DotLine)
        p.Underline = UlDotted;
    else if (f.underlineStyle() == QTextCharFormat::DashUnderline)
        p.Underline = UlDash;
    else if (f.underlineStyle() == QTextCharFormat::WaveUnderline)
        p.Underline = UlWave;
    if (f.hasProperty(QTextFormat::FontCapitalization))
        p.Caps = f.fontCapitalization() == QFont::AllUppercase ? 1
                 : f.fontCapitalization() == QFont::SmallCaps  ? 2
                                                               : 0;
    // A missing property reads as 0, which means not raised.
    p.Raise = std::clamp(f.intProperty(WPFormat::PropRaise), -3276, 3276);
    p.Footnote = f.stringProperty(WPFormat::PropFootnote);
    p.Strike = f.fontStrikeOut();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.Vertical = 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.Vertical = 2;
    // A NoBrush brush counts as no colour; the colour is masked to 24 bits, dropping alpha.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        p.Foreground = static_cast<int>(f.foreground().color().rgb() & 0xFFFFFF);
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        p.Background = static_cast<int>(f.background().color().rgb() & 0xFFFFFF);
    p.Hidden = f.boolProperty(WPFormat::PropHidden);
    p.BookmarkStyle = f.boolProperty(WPFormat::PropBookmarkStyle);
    p.FieldInst = f.stringProperty(WPFormat::PropFieldInst);
    return p;
}

TRtfParaProps FromBlockFormat(const QTextBlockFormat& f, bool inTable)
{
    TRtfParaProps p;
    // Centre is tested before justify and right, so a mask with several bits set resolves in that
    // order; left and others leave Align at its default.
    const Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        p.Align = 1;
    else if (h & Qt::AlignJustify)
        p.Align = 3;
    else if (h & Qt::AlignRight)
        p.Align = 2;
    // The same ranges the reader accepts, so that a second round gives the same values.
    p.LeftIndent = std::clamp(Twips(f.leftMargin()), -31680, 31680 * 4);
    p.RightIndent = std::clamp(Twips(f.rightMargin()), -31680, 31680 * 4);
    p.FirstIndent = std::clamp(Twips(f.textIndent()), -31680, 31680 * 4);
    p.SpaceBefore = std::clamp(Twips(f.topMargin()), 0, 31680);
    p.SpaceAfter = std::clamp(Twips(f.bottomMargin()), 0, 31680);
    p.PageBreakBefore = (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    // The stored RTF spacing is preferred. The multiple flag is kept only for a nonzero spacing,
    // and Qt's line height is read only for editor-made formats.
    if (f.hasProperty(WPFormat::PropLineSpacing)) {
        p.LineSpacing = std::clamp(f.intProperty(WPFormat::PropLineSpacing), -31680, 31680);
        p.LineMultiple = p.LineSpacing != 0 && f.boolProperty(WPFormat::PropLineMultiple);
    } else if (f.hasProperty(QTextFormat::LineHeight)) {
        switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // 100% is single spacing and is left unset; 150% gives 360 in 240ths of a line.
            if (std::isfinite(f.lineHeight()) && f.lineHeight() != 100) {
                p.LineSpacing = static_cast<int>(std::lround(std::clamp(f.lineHeight() * 2.4, 1.0, 31680.0)));
                p.LineMultiple = true;
            }
            break;
        case QTextBlockFormat::MinimumHeight:
            p.LineSpacing = std::clamp(Twips(f.lineHeight()), 0, 31680);
            break;
        case QTextBlockFormat::FixedHeight:
            // Fixed heights are stored negative, matching the sign rule in ToBlockFormat.
            p.LineSpacing = -std::clamp(Twips(f.lineHeight()), 0, 31680);
            break;
        default:
            break;
        }
    }
    // Tabs come only from the stored text; stops set directly in Qt's tab list are not read.
    p.Tabs = TabsOf(f.stringProperty(WPFormat::PropTabs));
    p.InTable = inTable;
    p.CellName = f.stringProperty(WPFormat::PropCellName);
    p.CellCommand = f.stringProperty(WPFormat::PropCellCommand);
    return p;
}

} // namespace RtfFormats
