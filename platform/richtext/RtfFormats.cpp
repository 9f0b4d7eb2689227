#include "RtfFormats.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <cmath>

namespace RtfFormats
{

namespace
{

// Lengths in twips are kept in points (1/20) so that Qt lays them out.
double Points(int twips)
{
    return twips / 20.0;
}
int Twips(double points)
{
    if (!std::isfinite(points))
        return 0;
    return static_cast<int>(std::lround(std::clamp(points * 20.0, -1e9, 1e9)));
}

} // namespace

QTextCharFormat ToCharFormat(const TRtfCharProps& p, const QString& bookmark)
{
    QTextCharFormat f;
    if (!p.Family.isEmpty())
        f.setFontFamilies(QStringList{p.Family});
    if (p.HalfPoints > 0)
        f.setFontPointSize(p.HalfPoints / 2.0);
    if (p.Bold)
        f.setFontWeight(QFont::Bold);
    if (p.Italic)
        f.setFontItalic(true);
    if (p.Underline)
        f.setFontUnderline(true);
    if (p.Strike)
        f.setFontStrikeOut(true);
    if (p.Vertical == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (p.Vertical == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (p.Foreground >= 0)
        f.setForeground(QColor(QRgb(p.Foreground)));
    if (p.Background >= 0)
        f.setBackground(QColor(QRgb(p.Background)));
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
    if (!p.CellName.isEmpty())
        f.setProperty(WPFormat::PropCellName, p.CellName);
    if (!p.CellCommand.isEmpty())
        f.setProperty(WPFormat::PropCellCommand, p.CellCommand);
    return f;
}

QTextTableFormat ToTableFormat(const QList<int>& cellX, bool border, int columns)
{
    QTextTableFormat f;
    f.setBorder(border ? 1 : 0);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setCellSpacing(0);
    f.setCellPadding(3);
    if (cellX.size() == columns) {
        QList<QTextLength> widths;
        int left = 0;
        for (int x : cellX) {
            widths.append(QTextLength(QTextLength::FixedLength, Points(std::max(x - left, 1))));
            left = x;
        }
        f.setColumnWidthConstraints(widths);
        QVariantList edges;
        for (int x : cellX)
            edges.append(x);
        f.setProperty(WPFormat::PropCellX, edges);
    }
    return f;
}

TRtfCharProps FromCharFormat(const QTextCharFormat& f)
{
    TRtfCharProps p;
    if (f.hasProperty(QTextFormat::FontFamilies))
        p.Family = f.fontFamilies().toStringList().value(0);
    if (p.Family.isEmpty() && f.hasProperty(QTextFormat::FontFamily))
        p.Family = f.property(QTextFormat::FontFamily).toString();
    if (f.hasProperty(QTextFormat::FontPointSize))
        p.HalfPoints = std::clamp(static_cast<int>(std::lround(f.fontPointSize() * 2)), 0, 3276);
    p.Bold = f.fontWeight() >= QFont::DemiBold;
    p.Italic = f.fontItalic();
    p.Underline = f.fontUnderline();
    p.Strike = f.fontStrikeOut();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.Vertical = 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.Vertical = 2;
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
    p.InTable = inTable;
    p.CellName = f.stringProperty(WPFormat::PropCellName);
    p.CellCommand = f.stringProperty(WPFormat::PropCellCommand);
    return p;
}

} // namespace RtfFormats
