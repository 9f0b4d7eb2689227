#include "WPPrint.h"

#include "WPFormat.h"
#include "WPRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace WPPrint
{
namespace
{

constexpr char16_t kPageBreakChar = 0x000C;

// The resolution that the document's lengths (indents, table widths, frame margins) are given in:
// the layout scales them from it to the device's, as Qt's own printing relies on.
double SourceDpiY()
{
    if (QCoreApplication::instance() && QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::round(screen->logicalDotsPerInchY());
    return 100.0;
}

double SourceDpiX()
{
    if (QCoreApplication::instance() && QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::round(screen->logicalDotsPerInchX());
    return 100.0;
}

QString FirstWord(const QString& instruction)
{
    const QString trimmed = instruction.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    return (blank < 0 ? trimmed : trimmed.left(blank)).toUpper();
}

bool IsPageField(const QString& instruction)
{
    const QString word = FirstWord(instruction);
    return word == QLatin1String(kFieldPage) || word == QLatin1String(kFieldPriorPage) ||
           word == QLatin1String(kFieldNextPage);
}

// One field of a document: its characters and its instruction.
struct TFieldRun {
    int Position = 0;
    int Length = 0;
    QString Instruction;
    QTextCharFormat Format;
};

// The fields of the document: runs of characters that carry one field instruction.
std::vector<TFieldRun> Fields(const QTextDocument& doc)
{
    std::vector<TFieldRun> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        bool open = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString inst = f.charFormat().stringProperty(WPFormat::PropFieldInst);
            if (inst.isEmpty()) {
                open = false;
                continue;
            }
            if (open && runs.back().Instruction == inst &&
                runs.back().Position + runs.back().Length == f.position()) {
                runs.back().Length += f.length();
                continue;
            }
            runs.push_back({f.position(), f.length(), inst, f.charFormat()});
            open = true;
        }
    }
    return runs;
}

// Replaces every field's characters by its text for the page, keeping its character format.
void ResolveFields(QTextDocument& doc, const std::vector<TFieldRun>& fields, int page, int pageCount,
                   TDateTime now)
{
    QTextCursor c(&doc);
    for (auto r = fields.rbegin(); r != fields.rend(); ++r) {
        c.setPosition(r->Position);
        c.setPosition(r->Position + r->Length, QTextCursor::KeepAnchor);
        const QString text = FieldText(r->Instruction, page, pageCount, now);
        if (text.isEmpty())
            c.removeSelectedText();
        else
            c.insertText(text, r->Format);
    }
}

// Takes out what is not printed (hidden characters) and turns every page-break character into
// the start of a new paragraph that begins a new page (except before the first paragraph).
void PrepareBody(QTextDocument& doc)
{
    std::vector<std::pair<int, int>> hidden;
    std::vector<int> breaks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().boolProperty(WPFormat::PropHidden)) {
                hidden.emplace_back(f.position(), f.length());
                continue;
            }
            const QString text = f.text();
            for (qsizetype i = text.indexOf(QChar(kPageBreakChar)); i >= 0;
                 i = text.indexOf(QChar(kPageBreakChar), i + 1))
                breaks.push_back(f.position() + static_cast<int>(i));
        }
    // Hidden text goes first, so that a break after a hidden marker is seen at its paragraph's
    // start; each break moves back by the hidden characters before it. Both from the end
    // backwards, so that the positions collected stay valid.
    QTextCursor c(&doc);
    size_t h = 0;
    int removed = 0;
    for (int& p : breaks) {
        for (; h < hidden.size() && hidden[h].first < p; ++h)
            removed += hidden[h].second;
        p -= removed;
    }
    for (auto r = hidden.rbegin(); r != hidden.rend(); ++r) {
        c.setPosition(r->first);
        c.setPosition(r->first + r->second, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    for (auto p = breaks.rbegin(); p != breaks.rend(); ++p) {
        c.setPosition(*p);
        c.deleteChar();
        if (c.currentTable()) // a table cell holds one paragraph: a break there prints as nothing
            continue;
        if (c.position() != c.block().position())
            c.insertBlock();
        QTextBlockFormat f = c.blockFormat();
        f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(f);
    }
    // Nothing comes before the first paragraph: a break there would only print an empty page.
    QTextCursor start(&doc);
    QTextBlockFormat f = start.blockFormat();
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
        f.setPageBreakPolicy(f.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
        start.setBlockFormat(f);
    }
}

// The layout scales a frame's margins from the source resolution to the device's, but takes a
// paragraph's margins and indents as device units. On a printer of many dots per inch they would
// all but vanish (a bulleted paragraph's bullet would hang left of the text margin): they are
// scaled here as the layout scales the rest.
void ScaleParagraphLengths(QTextDocument& doc, const QPaintDevice& device)
{
    const double x = device.logicalDpiX() / SourceDpiX();
    const double y = device.logicalDpiY() / SourceDpiY();
    if (qFuzzyCompare(x, 1.0) && qFuzzyCompare(y, 1.0))
        return;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (f.leftMargin() == 0 && f.rightMargin() == 0 && f.textIndent() == 0 && f.topMargin() == 0 &&
            f.bottomMargin() == 0)
            continue;
        f.setLeftMargin(f.leftMargin() * x);
        f.setRightMargin(f.rightMargin() * x);
        f.setTextIndent(f.textIndent() * x);
        f.setTopMargin(f.topMargin() * y);
        f.setBottomMargin(f.bottomMargin() * y);
        QTextCursor(b).setBlockFormat(f);
    }
}

// A header or footer laid out for one page, ready to be drawn.
class THeaderFooterPrint
{
public:
    THeaderFooterPrint(const TWPRichText* source, QPaintDevice& device, double width, TDateTime now)
        : FDevice(device), FWidth(width), FNow(now)
    {
        if (!source || source->IsEmpty())
            return;
        FSource = &source->Document();
        FFields = Fields(*FSource);
        FPerPage = std::any_of(FFields.begin(), FFields.end(),
                               [](const TFieldRun& f) { return IsPageField(f.Instruction); });
    }

    bool Empty() const { return FSource == nullptr; }

    // The document for the page, laid out to the width.
    QTextDocument& For(int page, int pageCount)
    {
        if (!FDoc || FPerPage) {
            FDoc.reset(FSource->clone());
            PrepareBody(*FDoc);
            ResolveFields(*FDoc, Fields(*FDoc), page, pageCount, FNow);
            ScaleParagraphLengths(*FDoc, FDevice);
            FDoc->documentLayout()->setPaintDevice(&FDevice);
            FDoc->setDocumentMargin(0);
            FDoc->setTextWidth(FWidth);
        }
        return *FDoc;
    }

private:
    QPaintDevice& FDevice;
    double FWidth;
    TDateTime FNow;
    const QTextDocument* FSource = nullptr;
    std::vector<TFieldRun> FFields;
    bool FPerPage = false;
    std::unique_ptr<QTextDocument> FDoc;
};

void Draw(QPainter& painter, QTextDocument& doc, const QPointF& at, const QRectF& clip)
{
    painter.save();
    painter.translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = clip;
    if (clip.isValid())
        painter.setClipRect(clip);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

QPageLayout LayoutOf(const WPFormat::TPageSettings& page)
{
    const double w = std::max(page.PaperWidth, 1) / 20.0;
    const double h = std::max(page.PaperHeight, 1) / 20.0;
    const bool landscape = page.Landscape || w > h;
    // The size is given upright; the orientation turns it.
    const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Point, QString(),
                         QPageSize::ExactMatch);
    QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

} // namespace

QString FieldText(const QString& instruction, int page, int pageCount, TDateTime now)
{
    const QString word = FirstWord(instruction);
    if (word == QLatin1String(kFieldPage))
        return QString::number(page);
    if (word == QLatin1String(kFieldNumPages))
        return QString::number(pageCount);
    if (word == QLatin1String(kFieldPriorPage))
        return page > 1 ? QString::number(page - 1) : QString();
    if (word == QLatin1String(kFieldNextPage))
        return page < pageCount ? QString::number(page + 1) : QString();
    if (word == QLatin1String(kFieldDate))
        return QString::fromStdString(FormatDateTime(FormatSettings().ShortDateFormat, now));
    if (word == QLatin1String(kFieldTime))
        return QString::fromStdString(FormatDateTime(FormatSettings().ShortTimeFormat, now));
    return QString();
}

TDateTime LocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    return static_cast<double>(days) + now.time().msecsSinceStartOfDay() / static_cast<double>(MSecsPerDay);
}

bool PrintsHeaderFooter(int pageMode, int page)
{
    switch (pageMode) {
    case WPFormat::PageModeEveryPage:
        return true;
    case WPFormat::PageModeAfterFirst:
        return page > 1;
    case WPFormat::PageModeFirstOnly:
        return page == 1;
    default:
        return false;
    }
}

int PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device)
{
    return PrintDocument(doc, device, LocalNow());
}

QPageLayout PageLayoutOf(const TWPRichText& doc)
{
    return LayoutOf(doc.Page());
}

int PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device, TDateTime now)
{
    return PrintDocument(doc, device, now, TPrintJob{});
}

int PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device, TDateTime now, const TPrintJob& job)
{
    const WPFormat::TPageSettings& page = doc.Page();
    if (job.DevicePaper) {
        // The paper and orientation stay the device's; the painting origin is still the paper's corner.
        QPageLayout layout = device.pageLayout();
        layout.setMode(QPageLayout::FullPageMode);
        device.setPageLayout(layout);
    } else {
        device.setPageLayout(LayoutOf(page));
    }
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;

    const double dpiX = device.logicalDpiX();
    const double dpiY = device.logicalDpiY();
    const QRectF paper(0, 0, device.width(), device.height());
    // Lengths of the frame are given at the source resolution and scaled by the layout.
    const double srcX = SourceDpiX() / 1440.0;
    const double srcY = SourceDpiY() / 1440.0;

    std::unique_ptr<QTextDocument> body(doc.Document().clone());
    PrepareBody(*body);
    ScaleParagraphLengths(*body, device);
    body->documentLayout()->setPaintDevice(&device);
    QTextFrameFormat frame = body->rootFrame()->frameFormat();
    frame.setLeftMargin(page.MarginLeft * srcX);
    frame.setRightMargin(page.MarginRight * srcX);
    frame.setTopMargin(page.MarginTop * srcY);
    frame.setBottomMargin(page.MarginBottom * srcY);
    frame.setPadding(0);
    frame.setBorder(0);
    body->rootFrame()->setFrameFormat(frame);
    body->setPageSize(paper.size());
    const int pageCount = std::max(1, body->pageCount());

    // Header and footer span the body's width, from the left margin.
    const double left = page.MarginLeft * dpiX / 1440.0;
    const double width = std::max(1.0, paper.width() - (page.MarginLeft + page.MarginRight) * dpiX / 1440.0);
    const bool headers = doc.PageMode() != WPFormat::PageModeNone;
    THeaderFooterPrint header(headers ? doc.Header() : nullptr, device, width, now);
    THeaderFooterPrint footer(headers ? doc.Footer() : nullptr, device, width, now);
    const double headerTop = page.HeaderMargin * dpiY / 1440.0;
    const double footerBottom = paper.height() - page.FooterMargin * dpiY / 1440.0;

    const auto printPage = [&](int i) {
        const QRectF view(0, (i - 1) * paper.height(), paper.width(), paper.height());
        Draw(painter, *body, QPointF(0, -view.top()), view);
        if (!PrintsHeaderFooter(doc.PageMode(), i))
            return;
        if (!header.Empty())
            Draw(painter, header.For(i, pageCount), QPointF(left, headerTop), QRectF());
        if (!footer.Empty()) {
            QTextDocument& f = footer.For(i, pageCount);
            Draw(painter, f, QPointF(left, footerBottom - f.size().height()), QRectF());
        }
    };
    // A range beyond the last page prints nothing.
    const int first = std::max(job.FromPage, 1);
    const int last = job.ToPage > 0 ? std::min(job.ToPage, pageCount) : pageCount;
    if (first > last)
        return 0;
    const int copies = std::max(1, job.Copies);
    // Collated: the whole range once per copy; otherwise each page as often as there are copies.
    const int outer = job.Collate ? copies : last - first + 1;
    const int inner = job.Collate ? last - first + 1 : copies;
    int printed = 0;
    for (int o = 0; o < outer; ++o)
        for (int n = 0; n < inner; ++n) {
            if (printed++ > 0)
                device.newPage();
            printPage(first + (job.Collate ? n : o));
        }
    return printed;
}

} // namespace WPPrint
