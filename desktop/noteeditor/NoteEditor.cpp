#include "noteeditor/NoteEditor.h"

#include "BackgroundWork.h"
#include "RtfDocument.h"
#include "RtfFormats.h"
#include "RtfReader.h"
#include "WPFields.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QSignalBlocker>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimerEvent>
#include <QTextTable>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{

// The identity of a paragraph, kept in its block's user data: it stays with the block while
// text is typed into it and goes with it when the block is removed.
class TParagraphIdentity : public QTextBlockUserData
{
public:
    explicit TParagraphIdentity(quintptr id) : Id(id) {}
    const quintptr Id;
};

quintptr NewParagraphId()
{
    static std::atomic<quintptr> next{0};
    return ++next;
}

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A load in steps reads this many bytes a step, and steps on until a slice of the event loop's
// time is used.
constexpr size_t kLoadStepBytes = 16 * 1024;
constexpr qint64 kLoadSliceMs = 20;
// The layout of a text shown goes on for this long a slice of the event loop.
constexpr qint64 kLayoutSliceMs = 10;

const char* const kLoadingNotice = "Loading the note...";
const char* const kTooLargeNotice = "This note is too large to show.";
const char* const kTooLongParagraph =
    "One of its paragraphs holds more than %1 characters, more than the editor can lay out.";
const char* const kTooLongWord =
    "It holds a word of more than %1 characters without a space or hyphen, more than the editor can "
    "lay out.";
const char* const kTooMuchText = "It holds more than %1 characters, more than the editor can lay out.";
const char* const kNoteKept = "The note is kept in the project unchanged. A note with shorter paragraphs, or "
                              "the text split into several notes, can be shown.";

QString Count(long long n)
{
    return QLocale(QLocale::English).toString(n);
}

QString RefusalText(RtfDocument::TLoadLimit limit)
{
    QString reason;
    switch (limit) {
    case RtfDocument::TLoadLimit::Paragraph:
        reason = QString::fromLatin1(kTooLongParagraph).arg(Count(RtfDocument::MaxParagraphLength));
        break;
    case RtfDocument::TLoadLimit::Word:
        reason = QString::fromLatin1(kTooLongWord).arg(Count(RtfDocument::MaxWordLength));
        break;
    case RtfDocument::TLoadLimit::Text:
    case RtfDocument::TLoadLimit::None:
        reason = QString::fromLatin1(kTooMuchText).arg(Count(RtfDocument::MaxTextLength));
        break;
    }
    return QString::fromLatin1(kTooLargeNotice) + QLatin1Char('\n') + reason + QLatin1Char('\n') +
           QString::fromLatin1(kNoteKept);
}

// The ground the pages lie on, and the paper's edge.
const QColor kDeskColour(128, 128, 128);
const QColor kPaperEdge(96, 96, 96);

int TwipsToPixels(double twips, int dpi)
{
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// The root frame's margins are the page's: the layout puts every page's text between them. Set
// quietly (a setting of the view, not an edit of the text): no change signals, nothing to undo,
// the modified flag as it was.
void SetPageMargins(QTextDocument& document, const QMarginsF& margins)
{
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    if (frame.leftMargin() == margins.left() && frame.topMargin() == margins.top() &&
        frame.rightMargin() == margins.right() && frame.bottomMargin() == margins.bottom() &&
        frame.border() == 0 && frame.padding() == 0)
        return;
    frame.setLeftMargin(margins.left());
    frame.setTopMargin(margins.top());
    frame.setRightMargin(margins.right());
    frame.setBottomMargin(margins.bottom());
    frame.setBorder(0);
    frame.setPadding(0);
    const bool modified = document.isModified();
    const bool undo = document.isUndoRedoEnabled();
    const QSignalBlocker quiet(&document);
    if (undo)
        document.setUndoRedoEnabled(false);
    document.rootFrame()->setFrameFormat(frame);
    if (undo)
        document.setUndoRedoEnabled(true);
    document.setModified(modified);
}

// A paragraph given the formats it is drawn with (QTextLayout::setFormats) counts as changed, and
// a document without a layout holds such changes back as one change from the first to the last of
// them, handed to the layout with the next edit: the first key typed into a large text would lay
// all of it out again at once. A new layout takes that change here, while it has laid out nothing
// yet (quietly: it is no edit).
void HandOverHeldChanges(QTextDocument& document)
{
    const QSignalBlocker quiet(&document);
    QTextCursor handOver(&document);
    handOver.beginEditBlock();
    handOver.endEditBlock();
}

// The paper and margins of pages of the settings on a screen of the resolution, in pixels.
TNoteEditor::TPageGeometry PageGeometryOf(const WPFormat::TPageSettings& page, int dpiX, int dpiY)
{
    // The paper as the printout turns it: upright, then turned for landscape (or when it is wider
    // than high); at least an inch each way, and a page of text at least a quarter inch each way.
    const double w = std::max(page.PaperWidth, 1440);
    const double h = std::max(page.PaperHeight, 1440);
    const bool landscape = page.Landscape || w > h;
    const double width = landscape ? std::max(w, h) : std::min(w, h);
    const double height = landscape ? std::min(w, h) : std::max(w, h);
    const auto fit = [](double first, double second, double room) {
        first = std::max(first, 0.0);
        second = std::max(second, 0.0);
        const double free = room - 360;
        if (first + second > free && first + second > 0) {
            const double scale = free / (first + second);
            first *= scale;
            second *= scale;
        }
        return std::pair{first, second};
    };
    const auto [left, right] = fit(page.MarginLeft, page.MarginRight, width);
    const auto [top, bottom] = fit(page.MarginTop, page.MarginBottom, height);
    TNoteEditor::TPageGeometry geometry;
    geometry.Paper = QSize(TwipsToPixels(width, dpiX), TwipsToPixels(height, dpiY));
    geometry.Margins = QMargins(TwipsToPixels(left, dpiX), TwipsToPixels(top, dpiY),
                                TwipsToPixels(right, dpiX), TwipsToPixels(bottom, dpiY));
    return geometry;
}

} // namespace

// Counts the depth of the person's events being handled; at the end of the outermost one the
// widget's caret goes into the rich text and the paragraph signals are raised.
class TNoteEditor::TUserScope
{
public:
    explicit TUserScope(TNoteEditor& editor) : FEditor(editor)
    {
        FEditor.FKeepTopLeft = false;
        if (FEditor.FUserDepth == 0)
            FEditor.BringCaretsInStep();
        ++FEditor.FUserDepth;
    }
    ~TUserScope()
    {
        if (--FEditor.FUserDepth == 0)
            FEditor.FinishUserEvent();
    }
    TUserScope(const TUserScope&) = delete;
    TUserScope& operator=(const TUserScope&) = delete;

private:
    TNoteEditor& FEditor;
};

TNoteEditor::TNoteEditor(QWidget* parent) : QTextEdit(parent), FOwn(std::make_unique<TWPRichText>())
{
    setObjectName(QStringLiteral("reNotes"));
    FOwn->SetDefaultFont(QStringLiteral("Arial"), 11);
    setTabChangesFocus(false);
    setAcceptRichText(true);
    // A white page whatever the colour scheme: notes are written on paper.
    QPalette page = palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    setPalette(page);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TNoteEditor::OnWidgetCaretMoved);
    connect(this, &QTextEdit::selectionChanged, this, &TNoteEditor::OnWidgetCaretMoved);
    FLoadTimer.setInterval(0);
    connect(&FLoadTimer, &QTimer::timeout, this, &TNoteEditor::LoadSlice);
    FLayoutTimer.setInterval(0);
    connect(&FLayoutTimer, &QTimer::timeout, this, &TNoteEditor::LayoutSlice);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (FFittingRange)
            return;
        FEditorRange = maximum;
        FitScrollRange();
    });
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::actionTriggered, this, [this] { FKeepTopLeft = false; });
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
            // Only while the caret stands at the start: one put elsewhere is to be seen.
            if (FKeepTopLeft && value != bar->minimum() && textCursor().position() == 0 &&
                !textCursor().hasSelection())
                bar->setValue(bar->minimum());
        });
    }
    Attach(FOwn.get());
}

TNoteEditor::~TNoteEditor()
{
    // The widget lets go of the document before the rich text that owns it goes.
    CancelLoad();
    FDestroying = true;
    FLayoutTimer.stop();
    if (FLayout)
        FLayout->removeEventFilter(this);
    disconnect(FLayoutSize);
    if (FDocument)
        disconnect(FDocument.data(), nullptr, this, nullptr);
    QTextEdit::setDocument(nullptr);
}

// --- the shown rich text ---------------------------------------------------------------------

void TNoteEditor::SetRichText(TWPRichText* text)
{
    if (!text)
        text = FOwn.get();
    if (text == FRich && !FDetached)
        return;
    CancelLoad();
    Attach(text);
    emit RichTextShown();
}

void TNoteEditor::SetRichTextPagesLater(TWPRichText* text)
{
    FPagesLater = true;
    const auto done = qScopeGuard([this] { FPagesLater = false; });
    SetRichText(text);
}

void TNoteEditor::Attach(TWPRichText* text, bool keepParagraph)
{
    FAttaching = true;
    if (FDocument)
        disconnect(FDocument.data(), nullptr, this, nullptr);
    FRich = text;
    QTextDocument* document = &text->Document();
    const QFont keep = document->defaultFont();
    // A document the widget did not show yet is laid out from its start in steps of the event
    // loop, as far as it is seen first.
    ShowDocument(document);
    if (document->defaultFont() != keep)
        document->setDefaultFont(keep);
    FDocument = document;
    FDetached = false;
    FRefused = false;
    ApplyReadOnly(FReadOnly);
    connect(document, &QTextDocument::contentsChange, this, &TNoteEditor::OnContentsChange);
    FBlockCount = document->blockCount();
    text->SetReadOnly(FReadOnly);
    connect(document, &QTextDocument::contentsChanged, this, [this] { FEditing = false; });
    setTextCursor(text->Cursor());
    if (!keepParagraph)
        FLastParagraph = ParagraphId(textCursor().block());
    FModified = false;
    FCreatedPending = false;
    FAttaching = false;
    if (keepParagraph)
        ScheduleSync(); // the caret's paragraph is reported when it is another one
}

void TNoteEditor::ShowDocument(QTextDocument* document)
{
    // The margins first: a document shown for the first time has no layout yet, which they would
    // make lay it out again.
    if (FPaged) {
        FPage = PageGeometry();
        SetPageMargins(*document, LayoutMargins(FPage));
        // And the viewport at the paper's width, which the widget lays it out at.
        PlacePage();
    }
    QTextEdit::setDocument(document);
    HandOverHeldChanges(*document);
    // The pages are drawn as far as the layout has come, or as far as the editor expects the text
    // to reach once it is laid out to its end (its scroll range), whichever is further.
    disconnect(FLayoutSize);
    FLaidOutHeight = 0;
    FLayoutSize = connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                          [this](const QSizeF& size) {
                              FSizeReported = true;
                              FLaidOutHeight = size.height();
                              FitScrollRange();
                          });
    if (FPagesLater && FPaged)
        return;
    ApplyPages();
    StartLayout();
}

// --- laying out in slices --------------------------------------------------------------------

void TNoteEditor::StartLayout()
{
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    if (layout != FLayout) {
        if (FLayout)
            FLayout->removeEventFilter(this);
        FLayout = layout;
        FStepTimers.clear();
        FSizeTimers.clear();
        layout->installEventFilter(this);
    }
    FLaidOutTo = 0;
    FLayoutCapped = false;
    if (!LaidOutToTheEnd())
        FLayoutTimer.start();
}

bool TNoteEditor::LaidOutToTheEnd() const
{
    const QTextLayout* last = document()->lastBlock().layout();
    return last && last->lineCount() > 0;
}

void TNoteEditor::LayoutSlice()
{
    QTextDocument* shown = document();
    QAbstractTextDocumentLayout* layout = shown->documentLayout();
    QElapsedTimer clock;
    clock.start();
    // Asked where a paragraph stands, the layout lays it out with all before it. (A layout that
    // came to the limit goes on after an edit: the edit may have made the text short enough.)
    FLayoutCapped = false;
    QTextBlock block = shown->findBlock(FLaidOutTo);
    while (block.isValid() && clock.elapsed() < kLayoutSliceMs) {
        const QRectF placed = layout->blockBoundingRect(block);
        block = block.next();
        if (placed.bottom() > FLayoutHeightLimit) {
            CapLayout(placed.bottom());
            break;
        }
    }
    FLaidOutTo = block.isValid() ? block.position() : shown->characterCount();
    if (FLayoutCapped) {
        FLayoutTimer.stop(); // the layout's own steps go on waiting
    } else if (!block.isValid() || LaidOutToTheEnd()) {
        // Done: the layout's step timer is gone, and its number may be another timer's now.
        FLayoutTimer.stop();
        FStepTimers.clear();
    }
}

void TNoteEditor::CapLayout(qreal height)
{
    FLayoutCapped = true;
    FCappedHeight = height;
    FitScrollRange();
}

bool TNoteEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FLayout || event->type() != QEvent::Timer)
        return QTextEdit::eventFilter(watched, event);
    // While the editor lays the text out, the layout's own steps wait; its size is reported as ever.
    // Past the height the layout can place they wait for good, and so does a timer not met before.
    if (FLayoutCapped) {
        const int id = static_cast<QTimerEvent*>(event)->timerId();
        return !FSizeTimers.contains(id);
    }
    if (!FLayoutTimer.isActive()) {
        FStepTimers.clear();
        return false;
    }
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    if (FStepTimers.contains(id))
        return true;
    if (FSizeTimers.contains(id))
        return false;
    // A timer not met before is told by what it does: the one that reports the size reports it.
    FSizeReported = false;
    watched->event(event);
    (FSizeReported ? FSizeTimers : FStepTimers).insert(id);
    return true;
}

// --- pages -----------------------------------------------------------------------------------

void TNoteEditor::SetPageLayout(bool on)
{
    if (FPaged == on)
        return;
    FPaged = on;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, on ? kDeskColour : QColor(Qt::white));
    if (on)
        colours.setColor(QPalette::Window, kDeskColour);
    setPalette(colours);
    setAutoFillBackground(on); // the ground beside the viewport, where the page is centred
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    if (!on) {
        setViewportMargins(0, 0, 0, 0);
        const qreal margin = document()->documentMargin();
        SetPageMargins(*document(), QMarginsF(margin, margin, margin, margin));
        setLineWrapMode(QTextEdit::WidgetWidth);
        return;
    }
    ApplyPages();
}

void TNoteEditor::UpdatePage()
{
    ApplyPages();
    StartLayout();
    viewport()->update();
}

void TNoteEditor::ScheduleLayoutCheck()
{
    if (FLayoutCheckPending || FDestroying)
        return;
    FLayoutCheckPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FLayoutCheckPending = false;
            if (FDestroying || FDetached)
                return;
            // A text loaded into the shown document (which empties it first) comes without the
            // page's margins; a large edit leaves the layout to go on in steps.
            if (FPaged && document()->rootFrame()->frameFormat().topMargin() != LayoutMargins(FPage).top())
                UpdatePage();
            else if (!FLayoutTimer.isActive() && !LaidOutToTheEnd())
                FLayoutTimer.start();
        },
        Qt::QueuedConnection);
}

TNoteEditor::TPageGeometry TNoteEditor::PageGeometry() const
{
    const TShowingSetup setup = ShowingSetup();
    return PageGeometryOf(FRich->Page(), setup.DpiX, setup.DpiY);
}

TNoteEditor::TShowingSetup TNoteEditor::ShowingSetup() const
{
    TShowingSetup setup;
    setup.Paged = FPaged;
    setup.DpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    setup.DpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    setup.Wrap = lineWrapMode() == QTextEdit::NoWrap ? QTextOption::NoWrap : wordWrapMode();
    return setup;
}

void TNoteEditor::PrepareForShowing(TWPRichText& text, const TShowingSetup& setup)
{
    QTextDocument& document = text.Document();
    if (setup.Paged)
        SetPageMargins(document, LayoutMargins(PageGeometryOf(text.Page(), setup.DpiX, setup.DpiY)));
    QTextOption option = document.defaultTextOption();
    if (option.wrapMode() != setup.Wrap) {
        option.setWrapMode(setup.Wrap);
        document.setDefaultTextOption(option);
    }
    // While its page has no size the layout only notes the changes; the editor gives it one when
    // it shows the text, and it lays out from there, in steps of the event loop of the thread it
    // is then on. (Laid out here, the text would use fonts this thread loaded and frees.)
    if (!document.pageSize().isNull())
        document.setPageSize(QSizeF(0, 0));
    document.documentLayout();
    HandOverHeldChanges(document);
}

// Each page of the layout is the gap above the paper and the paper: its text begins below the gap
// and the top margin, and ends above the bottom margin.
QMarginsF TNoteEditor::LayoutMargins(const TPageGeometry& page)
{
    const QMargins& m = page.Margins;
    return QMarginsF(m.left(), PageGap + m.top(), m.right(), m.bottom());
}

void TNoteEditor::ApplyPages()
{
    if (!FPaged)
        return;
    QTextDocument* shown = document();
    FPage = PageGeometry();
    SetPageMargins(*shown, LayoutMargins(FPage));
    if (lineWrapMode() != QTextEdit::FixedPixelWidth)
        setLineWrapMode(QTextEdit::FixedPixelWidth);
    if (lineWrapColumnOrWidth() != FPage.Paper.width())
        setLineWrapColumnOrWidth(FPage.Paper.width());
    // The editor gives the document its width and no height whenever it lays it out anew (another
    // document shown, the wrapping changed): the page's height comes after.
    const QSizeF size(FPage.Paper.width(), FPage.Paper.height() + PageGap);
    if (shown->pageSize() != size)
        shown->setPageSize(size);
    // The first page at once, as far as it is seen (the layout goes on from there in steps): each
    // paragraph asked for is laid out with those before it.
    const qreal seen = std::max<qreal>(size.height(), verticalScrollBar()->value() + viewport()->height());
    QAbstractTextDocumentLayout* layout = shown->documentLayout();
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
        if (layout->blockBoundingRect(block).top() >= seen)
            break;
    PlacePage();
    FitScrollRange();
}

void TNoteEditor::PlacePage()
{
    // Without pages the margins are left as they are: SetPageLayout(false) cleared them, and an
    // editor of its own may set its own.
    if (!FPaged)
        return;
    // The viewport is as wide as the paper wherever the editor has room for it (the scroll bar is
    // always there in page layout): each change of its width would make the widget lay the whole
    // text out again twice, once on its width and once more on its pages.
    const int bar = verticalScrollBar()->sizeHint().width();
    const int room = contentsRect().width() - bar - FPage.Paper.width();
    const int left = std::max(0, room / 2);
    const int right = std::max(0, room - left);
    // (A hidden editor's viewport keeps its size until the editor is shown: it is laid out here.)
    if (viewportMargins() != QMargins(left, 0, right, 0) ||
        viewport()->width() != contentsRect().width() - bar - left - right)
        setViewportMargins(left, 0, right, 0);
}

void TNoteEditor::FitScrollRange()
{
    if (!FPaged || FFittingRange || FDestroying)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int band = FPage.Paper.height() + PageGap;
    const int view = viewport()->height();
    const double height =
        std::max(FLaidOutHeight, FEditorRange > 0 ? static_cast<double>(FEditorRange + view) : 0.0);
    FPageCount = std::max(1, static_cast<int>(std::ceil((height - 1) / band)));
    int range = std::max({FEditorRange, FPageCount * band + PageGap - view, 0});
    if (FLayoutCapped)
        range = std::min(range, std::max(static_cast<int>(FCappedHeight) - view, 0));
    if (range == bar->maximum())
        return;
    FFittingRange = true;
    bar->setRange(0, range);
    FFittingRange = false;
}

QRect TNoteEditor::PageRect(int page) const
{
    if (!FPaged || page < 0)
        return QRect();
    const QPoint origin = viewport()->geometry().topLeft() -
                          QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return QRect(origin + QPoint(0, page * (FPage.Paper.height() + PageGap) + PageGap), FPage.Paper);
}

bool TNoteEditor::FirstPageLaidOut() const
{
    const QTextDocument* shown = document();
    const qreal firstPage = FPaged ? shown->pageSize().height() : viewport()->height();
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            return false;
        // The layout comes to a paragraph of the next page only once the first is done. (A table
        // cell's paragraph is placed within its cell.)
        if (layout->position().y() >= firstPage && QTextCursor(block).currentFrame() == shown->rootFrame())
            return true;
    }
    return true;
}

void TNoteEditor::paintEvent(QPaintEvent* event)
{
    if (FPaged) {
        QPainter painter(viewport());
        const QRect area = event->rect();
        const int band = FPage.Paper.height() + PageGap;
        const int top = verticalScrollBar()->value();
        painter.setPen(kPaperEdge);
        for (int page = std::max(0, (top + area.top()) / band); page < FPageCount; ++page) {
            const QRect paper(-horizontalScrollBar()->value(), page * band + PageGap - top,
                              FPage.Paper.width(), FPage.Paper.height());
            if (paper.top() > area.bottom())
                break;
            painter.fillRect(paper, Qt::white);
            painter.drawRect(paper.adjusted(-1, -1, 0, 0));
        }
    }
    QTextEdit::paintEvent(event);
}

bool TNoteEditor::event(QEvent* event)
{
    // The page keeps its place in the middle before the scroll area gives the viewport the new
    // size: the viewport keeps the paper's width.
    if (event->type() == QEvent::Resize)
        PlacePage();
    return QTextEdit::event(event);
}

void TNoteEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The editor gives the document the wrapping width and no page height when a resize makes it
    // lay the text out anew: the pages come back, laid out from the first in steps.
    if (FPaged && document()->pageSize() != QSizeF(FPage.Paper.width(), FPage.Paper.height() + PageGap)) {
        ApplyPages();
        StartLayout();
    }
    PlacePage();
    FitScrollRange();
    if (FKeepTopLeft && textCursor().position() == 0 && !textCursor().hasSelection())
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
            bar->setValue(bar->minimum());
}

// --- loading a note for showing --------------------------------------------------------------

void TNoteEditor::ShowNotice(const QString& text)
{
    if (!FNotice) {
        FNotice = std::make_unique<QTextDocument>();
        FNotice->setUndoRedoEnabled(false);
    }
    FNotice->clear();
    QTextCursor cursor(FNotice.get());
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setTopMargin(6);
    QTextCharFormat chars;
    chars.setForeground(QColor(80, 80, 80));
    bool first = true;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextCharFormat lineChars = chars;
        lineChars.setFontWeight(first ? QFont::Bold : QFont::Normal);
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        cursor.insertText(line, lineChars);
        first = false;
    }
    if (!FDetached) {
        FAttaching = true;
        if (FDocument)
            disconnect(FDocument.data(), nullptr, this, nullptr);
        ShowDocument(FNotice.get());
        // The rich text's document goes without a layout while it is not shown: the one it had
        // would follow every edit of a load, and go on laying out in steps of its own. Shown
        // again, it gets a new one.
        if (FDocument)
            FDocument->setDocumentLayout(nullptr);
        FDetached = true;
        FAttaching = false;
    }
    ApplyReadOnly(true);
}

QString TNoteEditor::NoticeText() const
{
    return FDetached && FNotice ? FNotice->toPlainText() : QString();
}

void TNoteEditor::LoadNote(std::string bytes, std::function<void(bool shown)> then)
{
    CancelLoad();
    ShowNotice(QString::fromLatin1(kLoadingNotice));
    StartLoad(std::make_unique<RtfDocument::TLoad>(std::move(bytes), *FRich), std::move(then));
}

void TNoteEditor::LoadNote(std::unique_ptr<RtfDocument::TSource> source, std::function<void(bool shown)> then)
{
    CancelLoad();
    ShowNotice(QString::fromLatin1(kLoadingNotice));
    StartLoad(std::make_unique<RtfDocument::TLoad>(std::move(source), *FRich), std::move(then));
}

void TNoteEditor::StartLoad(std::unique_ptr<RtfDocument::TLoad> load, std::function<void(bool shown)> then)
{
    FRefused = false;
    FLoad = std::move(load);
    FLoadThen = std::move(then);
    if (FLoad->Size() <= SyncLoadBytes && !TBackgroundWork::AnyRunning()) {
        FLoad->Run();
        FinishLoad();
        return;
    }
    FLoadTimer.start();
}

void TNoteEditor::CancelLoad()
{
    FLoadTimer.stop();
    FLoad.reset();
    FLoadThen = nullptr;
}

void TNoteEditor::LoadSlice()
{
    if (!FLoad) {
        FLoadTimer.stop();
        return;
    }
    // A note read from its row waits while a store holds the tables; the timer comes back.
    if (TBackgroundWork::AnyRunning())
        return;
    QElapsedTimer clock;
    clock.start();
    while (!FLoad->Step(kLoadStepBytes))
        if (clock.elapsed() >= kLoadSliceMs)
            return;
    FinishLoad();
}

void TNoteEditor::FinishLoad()
{
    FLoadTimer.stop();
    const RtfDocument::TLoadLimit refused = FLoad->Refused();
    FLoad.reset();
    std::function<void(bool)> then = std::move(FLoadThen);
    FLoadThen = nullptr;
    if (refused != RtfDocument::TLoadLimit::None) {
        ShowNotice(RefusalText(refused));
        FRefused = true;
    }
    const QPointer<TNoteEditor> alive(this);
    if (then)
        then(refused == RtfDocument::TLoadLimit::None);
    // The continuation may have begun another load, shown another rich text or closed the window.
    if (!alive || FLoad || !FDetached || refused != RtfDocument::TLoadLimit::None)
        return;
    Attach(FRich, true);
    emit RichTextShown();
}

// --- change bookkeeping ----------------------------------------------------------------------

void TNoteEditor::SignalChange()
{
    FModified = true;
    emit Changed();
}

void TNoteEditor::OnContentsChange(int position, int charsRemoved, int charsAdded)
{
    if (FDestroying || (charsRemoved == 0 && charsAdded == 0))
        return;
    const int blocks = FDocument ? FDocument->blockCount() : FBlockCount;
    if (blocks > FBlockCount && FUserDepth > 0)
        FCreatedPending = true;
    FBlockCount = blocks;
    // The layout goes on from the edit (a slice begun further on would lay out all before at once).
    FLaidOutTo = std::min(FLaidOutTo, position);
    ScheduleLayoutCheck();
    // Until the edit is done, widget caret moves are the edit's adjustments, not moves of anyone.
    FEditing = true;
    FModified = true;
    emit DocumentEdited(position, charsRemoved, charsAdded);
    emit Changed();
    if (FUserDepth == 0)
        ScheduleSync();
}

// --- caret and paragraphs --------------------------------------------------------------------

void TNoteEditor::OnWidgetCaretMoved()
{
    if (FAttaching || FAdopting || FDestroying || FDetached)
        return;
    if (FUserDepth > 0 || !FEditing)
        PushCaret(); // the person's move, or the program's through the widget
    else
        ScheduleSync(); // moved along by an edit of the program: the rich text's caret counts
}

void TNoteEditor::ScheduleSync()
{
    if (FSyncPending || FDestroying)
        return;
    FSyncPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FSyncPending = false;
            SyncCaret();
        },
        Qt::QueuedConnection);
}

void TNoteEditor::PushCaret()
{
    if (!FDetached) // a notice's caret is nothing of the rich text's
        FRich->Cursor() = textCursor();
}

void TNoteEditor::BringCaretsInStep()
{
    if (FDestroying || FDetached)
        return;
    // In the middle of the person's event the widget's caret is the one that counts; in the
    // middle of the program's edit neither is touched.
    if (FUserDepth > 0) {
        PushCaret();
        return;
    }
    if (FEditing)
        return;
    const QTextCursor& rich = FRich->Cursor();
    const QTextCursor widget = textCursor();
    if (rich.position() == widget.position() && rich.anchor() == widget.anchor())
        return;
    FAdopting = true;
    setTextCursor(rich);
    FAdopting = false;
}

void TNoteEditor::SyncCaret()
{
    BringCaretsInStep();
    if (FUserDepth == 0 && !FEditing)
        CheckParagraph();
}

void TNoteEditor::FinishUserEvent()
{
    PushCaret();
    if (FCreatedPending) {
        FCreatedPending = false;
        emit ParagraphCreated(ParagraphId(textCursor().block()));
    }
    CheckParagraph();
}

void TNoteEditor::CheckParagraph()
{
    if (FDetached)
        return;
    const quintptr id = ParagraphId(textCursor().block());
    if (id == FLastParagraph)
        return;
    FLastParagraph = id;
    emit ParagraphChanged(id);
}

quintptr TNoteEditor::CurrentParagraphId()
{
    BringCaretsInStep();
    return ParagraphId(FUserDepth > 0 && !FDetached ? textCursor().block() : FRich->Cursor().block());
}

quintptr TNoteEditor::ParagraphId(const QTextBlock& block)
{
    if (!block.isValid())
        return 0;
    if (const quintptr id = ExistingParagraphId(block))
        return id;
    const quintptr id = NewParagraphId();
    QTextBlock writable = block;
    writable.setUserData(new TParagraphIdentity(id));
    return id;
}

quintptr TNoteEditor::ExistingParagraphId(const QTextBlock& block)
{
    if (!block.isValid())
        return 0;
    const auto* identity = dynamic_cast<const TParagraphIdentity*>(block.userData());
    return identity ? identity->Id : 0;
}

// --- state and display -----------------------------------------------------------------------

void TNoteEditor::SetReadOnly(bool on)
{
    FReadOnly = on;
    if (!FDetached)
        ApplyReadOnly(on);
    FRich->SetReadOnly(on);
    emit ReadOnlyChanged(on);
}

void TNoteEditor::ApplyReadOnly(bool on)
{
    QTextEdit::setReadOnly(on);
    if (on) // the caret still moves by the keys, so that a protected note can be read and copied
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                Qt::LinksAccessibleByMouse);
}

void TNoteEditor::ScrollBy(int units)
{
    FKeepTopLeft = false;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + units * bar->singleStep());
}

void TNoteEditor::ScrollToTop()
{
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    if (FPaged) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
        FKeepTopLeft = true;
    }
}

void TNoteEditor::BeginUpdate()
{
    if (FUpdateLock++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TNoteEditor::EndUpdate()
{
    if (FUpdateLock == 0 || --FUpdateLock > 0)
        return;
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

// --- formatting ------------------------------------------------------------------------------

void TNoteEditor::MergeCharFormat(const QTextCharFormat& format)
{
    if (isReadOnly())
        return;
    TUserScope user(*this);
    const bool selection = textCursor().hasSelection();
    mergeCurrentCharFormat(format);
    if (!selection) {
        QTextCharFormat writing = FRich->WritingAttributes();
        writing.merge(format);
        FRich->SetWritingAttributes(writing);
    }
}

void TNoteEditor::ApplyFont(const QFont& font, const QColor& colour)
{
    QTextCharFormat format;
    WPFormat::SetFontFamily(format, font.family());
    if (font.pointSizeF() > 0)
        format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic());
    format.setFontUnderline(font.underline());
    // A kind of underline the rich text keeps beyond Qt's goes too.
    format.setProperty(WPFormat::PropUnderline, font.underline() ? UlSingle : UlNone);
    format.setFontStrikeOut(font.strikeOut());
    if (colour.isValid()) {
        format.setForeground(colour);
        format.setProperty(WPFormat::PropColourKey, static_cast<int>(colour.rgb() & 0xFFFFFF));
    }
    MergeCharFormat(format);
}

void TNoteEditor::SetParagraphAlignment(Qt::Alignment alignment)
{
    if (isReadOnly())
        return;
    TUserScope user(*this);
    setAlignment(alignment & Qt::AlignHorizontal_Mask);
}

void TNoteEditor::SetBullets(bool on)
{
    if (isReadOnly())
        return;
    TUserScope user(*this);
    const QTextCursor cursor = textCursor();
    const int first = FRich->ParagraphAt(cursor.selectionStart());
    const int last = FRich->ParagraphAt(cursor.selectionEnd());
    for (int paragraph = first; paragraph <= last; ++paragraph)
        FRich->SetBulletList(paragraph, on);
}

QTextCharFormat TNoteEditor::CurrentCharFormat() const
{
    return currentCharFormat();
}

void TNoteEditor::InsertTable(int rows, int columns)
{
    if (isReadOnly())
        return;
    // Through the rich text, so that the table is the rich text's own; its caret is taken over.
    BringCaretsInStep();
    FRich->InsertTable(rows, columns);
    // Columns of even width across the text width of the page, as the saved note will have
    // them, rather than cells as narrow as their empty text.
    if (QTextTable* table = FRich->Cursor().currentTable()) {
        const WPFormat::TPageSettings& page = FRich->Page();
        const int width = std::max(page.PaperWidth - page.MarginLeft - page.MarginRight, 1440);
        std::vector<int> edges;
        for (int c = 1; c <= table->columns(); ++c)
            edges.push_back(width * c / table->columns());
        QTextTableFormat format = table->format();
        format.merge(RtfFormats::ToTableFormat(edges, format.border() > 0));
        table->setFormat(format);
    }
    SyncCaret();
}

bool TNoteEditor::InsertTableRow()
{
    if (isReadOnly())
        return false;
    TUserScope user(*this);
    const QTextCursor cursor = textCursor();
    QTextTable* table = cursor.currentTable();
    if (!table)
        return false;
    table->insertRows(table->cellAt(cursor).row() + 1, 1);
    return true;
}

bool TNoteEditor::DeleteTableRow()
{
    if (isReadOnly())
        return false;
    TUserScope user(*this);
    const QTextCursor cursor = textCursor();
    QTextTable* table = cursor.currentTable();
    if (!table)
        return false;
    table->removeRows(table->cellAt(cursor).row(), 1);
    return true;
}

// --- events ----------------------------------------------------------------------------------

void TNoteEditor::keyPressEvent(QKeyEvent* event)
{
    // Every key first raises the change signal, caret keys too.
    SignalChange();
    if (HandleItemKeys(event))
        return;
    if (!isReadOnly() && HandleFieldKeys(event))
        return;
    if (IsEnter(event) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !isReadOnly() &&
        textCursor().currentTable()) {
        TUserScope user(*this);
        InsertLineSeparator();
        event->accept();
        return;
    }
    TUserScope user(*this);
    QTextEdit::keyPressEvent(event);
}

bool TNoteEditor::HandleItemKeys(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier)
        return false;
    const int key = event->key();
    const bool previous = key == Qt::Key_PageUp || key == Qt::Key_Up;
    const bool next = key == Qt::Key_PageDown || key == Qt::Key_Down;
    if (!previous && !next)
        return false;
    event->accept();
    if (previous)
        emit PreviousItemRequested();
    else
        emit NextItemRequested();
    // What the slot loaded is shown from its start, and the person writes on here.
    BringCaretsInStep();
    {
        TUserScope user(*this);
        QTextCursor start = textCursor();
        start.movePosition(QTextCursor::Start);
        setTextCursor(start);
    }
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool TNoteEditor::HandleFieldKeys(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QTextCursor cursor = textCursor();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        const WPFields::TRun run = WPFields::DeletionAt(cursor, event->key() == Qt::Key_Delete);
        if (!run.IsValid())
            return false;
        TUserScope user(*this);
        cursor.setPosition(run.Start);
        cursor.setPosition(run.End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
        event->accept();
        return true;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint() || !WPFields::TouchesField(cursor))
        return false;
    TUserScope user(*this);
    cursor.beginEditBlock();
    WPFields::PrepareForTyping(cursor);
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return true;
}

void TNoteEditor::InsertLineSeparator()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar(QChar::LineSeparator)));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TNoteEditor::mousePressEvent(QMouseEvent* event)
{
    TUserScope user(*this);
    QTextEdit::mousePressEvent(event);
}

void TNoteEditor::mouseMoveEvent(QMouseEvent* event)
{
    TUserScope user(*this);
    QTextEdit::mouseMoveEvent(event);
}

void TNoteEditor::mouseReleaseEvent(QMouseEvent* event)
{
    TUserScope user(*this);
    QTextEdit::mouseReleaseEvent(event);
}

void TNoteEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    TUserScope user(*this);
    QTextEdit::mouseDoubleClickEvent(event);
}

void TNoteEditor::inputMethodEvent(QInputMethodEvent* event)
{
    TUserScope user(*this);
    if (!isReadOnly() && !event->commitString().isEmpty() && WPFields::TouchesField(textCursor())) {
        QTextCursor cursor = textCursor();
        WPFields::PrepareForTyping(cursor);
        setTextCursor(cursor);
    }
    QTextEdit::inputMethodEvent(event);
}

void TNoteEditor::dropEvent(QDropEvent* event)
{
    QObject* source = event->source();
    {
        TUserScope user(*this);
        QTextEdit::dropEvent(event);
    }
    if (event->isAccepted())
        emit TextDropped(source);
}

// The menu runs its command (undo, cut, delete, select all) before it returns: the person's.
void TNoteEditor::contextMenuEvent(QContextMenuEvent* event)
{
    TUserScope user(*this);
    QTextEdit::contextMenuEvent(event);
}

void TNoteEditor::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    SyncCaret();
}

void TNoteEditor::changeEvent(QEvent* event)
{
    // The widget would make its own font the document's default font; the note keeps its own.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) &&
        FDocument) {
        const QFont keep = FDocument->defaultFont();
        QTextEdit::changeEvent(event);
        if (FDocument->defaultFont() != keep)
            FDocument->setDefaultFont(keep);
        return;
    }
    QTextEdit::changeEvent(event);
}

void TNoteEditor::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source || source->formats().isEmpty())
        return;
    TUserScope user(*this);
    if (!textCursor().currentTable()) {
        // What is pasted beside or over a field goes in as text of its own, the field kept whole;
        // the preparation and the paste are one step to undo.
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        if (WPFields::TouchesField(cursor)) {
            WPFields::PrepareForTyping(cursor);
            setTextCursor(cursor);
        }
        QTextEdit::insertFromMimeData(source);
        cursor.endEditBlock();
        return;
    }
    // Inside a table cell the paragraphs of the inserted text become lines of the cell's one
    // paragraph; their character formats stay. Objects (pictures) are left out.
    QTextDocument part;
    QTextCursor into(&part);
    if (acceptRichText() && source->hasHtml())
        into.insertFragment(QTextDocumentFragment::fromHtml(source->html()));
    else if (source->hasText())
        into.insertText(source->text());
    else
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    if (WPFields::TouchesField(cursor))
        WPFields::PrepareForTyping(cursor);
    bool first = true;
    for (QTextBlock block = part.begin(); block.isValid(); block = block.next()) {
        if (!first)
            cursor.insertText(QString(QChar(QChar::LineSeparator)));
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString text = fragment.text();
            text.remove(QChar(QChar::ObjectReplacementCharacter));
            if (!text.isEmpty())
                cursor.insertText(text, fragment.charFormat());
        }
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}
