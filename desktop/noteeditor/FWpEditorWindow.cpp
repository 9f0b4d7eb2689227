#include "noteeditor/FWpEditorWindow.h"

#include "widgets/DialogRunner.h"
#include "noteeditor/EditorPanels.h"
#include "Exception.h"
#include "noteeditor/FWpHeaders.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "WPAside.h"
#include "WPFormat.h"
#include "WPPrint.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"
#include "widgets/FileToSave.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

enum class TFileFormat { Rtf, Html, Text };

// The extension of the path's name without its dot, upper-cased; "" when the name has none.
std::string ExtensionOf(const std::string& path)
{
    const std::string name = FileNameOfPath(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : UtlStr::UpperCase(name.substr(dot + 1));
}

// What a file of that name is written as: its extension decides where it names a format the
// window writes, the window's save format otherwise.
TFileFormat FormatOfFile(const std::string& path, TfmWordPad::TSaveFormat saveFormat)
{
    const std::string extension = ExtensionOf(path);
    if (extension == "HTM" || extension == "HTML")
        return TFileFormat::Html;
    if (extension == "TXT")
        return TFileFormat::Text;
    if (extension == "RTF")
        return TFileFormat::Rtf;
    switch (saveFormat) {
    case TfmWordPad::TSaveFormat::Html:
        return TFileFormat::Html;
    case TfmWordPad::TSaveFormat::Ansi:
        return TFileFormat::Text;
    case TfmWordPad::TSaveFormat::Auto:
        break;
    }
    return TFileFormat::Rtf;
}

std::string DocumentBytes(const TWPRichText& text, TFileFormat format)
{
    switch (format) {
    case TFileFormat::Html:
        return text.ToHtml().toStdString();
    case TFileFormat::Text: {
        QString plain = text.PlainText();
        plain.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
        return plain.toStdString();
    }
    case TFileFormat::Rtf:
        break;
    }
    return text.SaveToRtf();
}

// A copy of the whole text without its hidden text, for everything that leaves the window.
void VisibleCopy(TWPRichText& text, TWPRichText& copy)
{
    UtlWP::CopyRichText(text, copy);
    UtlWP::StripHiddenText(copy);
}

// The selected part of the text without its hidden text; true when there was hidden text in it.
bool VisibleSelection(TWPRichText& text, int start, int length, TWPRichText& part)
{
    const int caret = text.CPPosition();
    const bool selected = text.HasSelection();
    const int oldStart = text.SelectionStart();
    const int oldLength = text.SelectionLength();
    text.SetSelection(start, length);
    UtlWP::CopySelection(text, part);
    if (selected)
        text.SetSelection(oldStart, oldLength);
    else
        text.SetCPPosition(caret);
    return UtlWP::StripHiddenText(part);
}

QMimeData* MimeOf(const TWPRichText& part)
{
    auto* data = new QMimeData;
    const QTextDocumentFragment fragment(&part.Document());
    data->setHtml(fragment.toHtml());
    data->setText(fragment.toPlainText());
    return data;
}

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Keys that move the caret backwards: a caret they leave inside a marker goes to the marker's
// start, not past its end, which would keep it from ever passing the marker.
bool MovesBackwards(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_Backspace:
        return true;
    default:
        return false;
    }
}

// The caret's column as the person sees the line: hidden characters (the items' markers) take none.
int VisibleColumn(const QTextCursor& cursor)
{
    const int caret = cursor.position();
    int column = 1;
    for (auto it = cursor.block().begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.position() >= caret)
            break;
        if (!fragment.charFormat().boolProperty(WPFormat::PropHidden))
            column += std::min(fragment.position() + fragment.length(), caret) - fragment.position();
    }
    return column;
}

// The preview fits its pages to the window whenever its view changes size (shown, then
// maximised) and keeps the scroll position it had, which can leave the top of the first page, and
// the text on it, out of sight. While a fitting zoom is on and the first page is the current one,
// the view goes back to its top each time its scroll range changes.
void KeepTopOfFirstPage(QPrintPreviewWidget* pages)
{
    auto* view = pages->findChild<QGraphicsView*>();
    if (!view)
        return;
    QScrollBar* bar = view->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, pages, [pages, bar] {
        // The fitting sets the position after the range: the top is taken once it is done.
        QMetaObject::invokeMethod(
            pages,
            [pages, bar] {
                if (pages->zoomMode() != QPrintPreviewWidget::CustomZoom && pages->currentPage() == 1)
                    bar->setValue(bar->minimum());
            },
            Qt::QueuedConnection);
    });
}

} // namespace

// --- THiddenTextShade ----------------------------------------------------------------------------

namespace
{

// Paragraphs shaded by THiddenTextShade carry this state, so that a paragraph that loses its hidden
// text is cleared without every other paragraph being looked at.
constexpr int kShadedState = 0x5EAD;

// The longest a step of shading takes.
constexpr std::chrono::milliseconds kShadeStepTime{8};

} // namespace

THiddenTextShade::THiddenTextShade(QTextDocument* document) : QObject(document), FDocument(document)
{
    connect(document, &QTextDocument::contentsChange, this, &THiddenTextShade::OnContentsChange);
    FSteps.setInterval(0);
    connect(&FSteps, &QTimer::timeout, this, &THiddenTextShade::ShadeSome);
}

void THiddenTextShade::OnContentsChange(int position, int charsRemoved, int charsAdded)
{
    if (!FDocument)
        return;
    const int end = position + charsAdded;
    if (FFrom < 0) {
        FFrom = position;
        FTo = end;
    } else {
        // What is left of an earlier change moves with this one; both are shaded from the first.
        const int shift = charsAdded - charsRemoved;
        const auto moved = [&](int at) { return at <= position ? at : std::max(position, at + shift); };
        FFrom = std::min(moved(FFrom), position);
        FTo = std::max(moved(FTo), end);
    }
    ShadeSome();
}

void THiddenTextShade::ShadeSome()
{
    if (!FDocument || FFrom < 0) {
        FSteps.stop();
        return;
    }
    FFrom = ShadeBlocks(*FDocument, FFrom, FTo, std::chrono::steady_clock::now() + kShadeStepTime);
    if (FFrom >= 0) {
        FSteps.start();
    } else {
        FTo = -1;
        FSteps.stop();
    }
}

std::unique_ptr<QTextDocument> THiddenTextShade::LoadFonts(QTextDocument& document, qreal width)
{
    // About a page of text: what the layout lays out first when the document is shown.
    constexpr int kStart = 4000;
    QTextCursor start(&document);
    start.setPosition(std::min(kStart, document.characterCount() - 1), QTextCursor::KeepAnchor);
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(document.defaultFont());
    copy->setDefaultTextOption(document.defaultTextOption());
    QTextCursor(copy.get()).insertFragment(start.selection());
    ShadeAll(*copy);
    copy->setTextWidth(width);
    copy->size(); // laid out to its end
    return copy;
}

void THiddenTextShade::ShadeAll(QTextDocument& document)
{
    ShadeBlocks(document, 0, document.characterCount(), std::chrono::steady_clock::time_point::max());
}

int THiddenTextShade::ShadeBlocks(QTextDocument& document, int from, int to,
                                  std::chrono::steady_clock::time_point deadline)
{
    QTextCharFormat shade;
    shade.setForeground(Qt::transparent);
    shade.setFontPointSize(0.05);
    // Whether a format is hidden is looked up once per format of a call: a large text has many
    // runs of few formats (but one of its own for each marker, which names it).
    std::vector<signed char> hidden; // by format index: 1 hidden, 0 not, -1 not looked up yet
    const auto isHidden = [&hidden](const QTextFragment& fragment) {
        const auto index = static_cast<size_t>(fragment.charFormatIndex());
        if (index >= hidden.size())
            hidden.resize(index + 1, -1);
        if (hidden[index] < 0)
            hidden[index] = fragment.charFormat().boolProperty(WPFormat::PropHidden) ? 1 : 0;
        return hidden[index] == 1;
    };
    // The walk ends at the paragraph after the one `to` falls in (none at the document's end): a
    // position is a walk through the whole document's tree, too dear to ask of each paragraph.
    const QTextBlock last = document.findBlock(to);
    const QTextBlock stop = last.isValid() ? last.next() : QTextBlock();
    int count = 0;
    QTextBlock block = document.findBlock(from);
    for (; block.isValid() && block != stop; block = block.next()) {
        // The clock is read every few paragraphs; a paragraph costs about a microsecond.
        if (++count % 256 == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
        QList<QTextLayout::FormatRange> ranges;
        // A run's place in its paragraph is the length of the runs before it.
        int at = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (isHidden(fragment))
                ranges.append({at, fragment.length(), shade});
            at += fragment.length();
        }
        const bool shaded = block.userState() == kShadedState;
        if (ranges.isEmpty() && !shaded)
            continue;
        QTextLayout* layout = block.layout();
        const QList<QTextLayout::FormatRange> before = layout->formats();
        if (before == ranges)
            continue;
        const bool laidOut = layout->lineCount() > 0;
        layout->setFormats(ranges);
        block.setUserState(ranges.isEmpty() ? -1 : kShadedState);
        // A paragraph laid out already is laid out again, with the change that is being reported;
        // one not laid out yet takes the shading when the layout comes to it.
        if (laidOut)
            document.markContentsDirty(block.position(), block.length());
    }
    return block.isValid() && block != stop ? block.position() : -1;
}

// --- TWordPadEditor -------------------------------------------------------------------------------

TWordPadEditor::TWordPadEditor(QWidget* parent) : TNoteEditor(parent)
{
    setObjectName(QStringLiteral("WPRichText1"));
    viewport()->setMouseTracking(true);
}

void TWordPadEditor::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown && OnKeyDown(event)) {
        event->accept();
        return;
    }
    TNoteEditor::keyPressEvent(event);
    if (OnKeyUp)
        OnKeyUp(event);
}

void TWordPadEditor::mouseMoveEvent(QMouseEvent* event)
{
    TNoteEditor::mouseMoveEvent(event);
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint());
}

QMimeData* TWordPadEditor::createMimeDataFromSelection() const
{
    // Drags and the editor's own copies come here; the rich text's selection is the widget's.
    const QTextCursor cursor = textCursor();
    TWPRichText part(false);
    VisibleSelection(const_cast<TWordPadEditor*>(this)->RichText(), cursor.selectionStart(),
                     cursor.selectionEnd() - cursor.selectionStart(), part);
    return MimeOf(part);
}

// --- TfmWordPad -----------------------------------------------------------------------------------

TfmWordPad::TfmWordPad(QWidget* parent) : QDialog(parent), FRich(std::make_unique<TWPRichText>())
{
    setObjectName(kObjectName);
    setWindowTitle(kDesignCaption);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    BuildLayout();
    FormCreate();
}

TfmWordPad::~TfmWordPad()
{
    // The editor is a child widget and outlives the window's own members: nothing of it may call
    // back into the window any more, and it must not keep showing the window's document.
    disconnect(FEditor, nullptr, this, nullptr);
    disconnect(FEditor->horizontalScrollBar(), nullptr, this, nullptr);
    FEditor->removeEventFilter(this);
    FEditor->viewport()->removeEventFilter(this);
    disconnect(&FRich->Document(), nullptr, this, nullptr);
    FEditor->OnKeyDown = nullptr;
    FEditor->OnKeyUp = nullptr;
    FEditor->OnMouseMove = nullptr;
    FEditor->SetRichText(nullptr);
}

QAction* TfmWordPad::AddAction(QMenu* menu, const char* name, const char* caption,
                               const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void TfmWordPad::BuildMenus(QMenuBar* menu)
{
    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    // Hidden, but its shortcut works: a hidden action's own shortcut does not fire.
    QAction* newText = AddAction(file, "New1", "&New", QKeySequence(Qt::CTRL | Qt::Key_N));
    newText->setVisible(false);
    auto* newKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(newKey, &QShortcut::activated, newText, &QAction::trigger);
    connect(newText, &QAction::triggered, this, [this] { New1Click(); });
    connect(AddAction(file, "SaveAs1", "Save &As", QKeySequence(Qt::CTRL | Qt::Key_S)), &QAction::triggered,
            this, [this] { SaveAs1Click(); });
    connect(
        AddAction(file, "InsertFileatCursor1", "&Insert File at Cursor", QKeySequence(Qt::CTRL | Qt::Key_I)),
        &QAction::triggered, this, [this] { InsertFileatCursor1Click(); });
    QMenu* sendTo = file->addMenu(QStringLiteral("&Send to"));
    sendTo->setObjectName(QStringLiteral("Sendto1"));
    connect(AddAction(sendTo, "MyWordProcessor1", "My Word Processor"), &QAction::triggered, this,
            [this] { MyWordProcessor1Click(); });
    connect(AddAction(sendTo, "MyWebViewer1", "My Web Viewer"), &QAction::triggered, this,
            [this] { MyWebViewer1Click(); });
    QAction* email = AddAction(sendTo, "MyEmailService1", "My Email Service");
    email->setVisible(false);
    email->setEnabled(false);
    file->addSeparator();
    connect(AddAction(file, "Print1", "&Print ...", QKeySequence(Qt::CTRL | Qt::Key_P)), &QAction::triggered,
            this, [this] { Print1Click(); });
    connect(AddAction(file, "Preview1", "Pre&view"), &QAction::triggered, this, [this] { Preview1Click(); });
    QAction* layout = AddAction(file, "PageLayout1", "Page &Layout...");
    layout->setVisible(false);
    layout->setEnabled(false);
    connect(AddAction(file, "HeadersFooters1", "&Headers && Footers"), &QAction::triggered, this,
            [this] { HeadersFooters1Click(); });
    file->addSeparator();
    connect(AddAction(file, "CloseWindow1", "&Close Window"), &QAction::triggered, this,
            [this] { CloseWindow1Click(); });

    QMenu* edit = menu->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    QAction* cut = AddAction(edit, "Cut1", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(cut, &QAction::triggered, this, [this] { Cut1Click(); });
    QAction* copy = AddAction(edit, "Copy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(copy, &QAction::triggered, this, [this] { Copy1Click(); });
    QAction* paste = AddAction(edit, "Paste1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    connect(paste, &QAction::triggered, this, [this] { Paste1Click(); });
    FUndo = AddAction(edit, "Undo1", kUndoCaption, QKeySequence(Qt::CTRL | Qt::Key_Z));
    FUndo->setEnabled(false);
    connect(FUndo, &QAction::triggered, this, [this] { Undo1Click(); });
    edit->addSeparator();
    connect(AddAction(edit, "Find1", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
            [this] { Find1Click(); });
    connect(AddAction(edit, "Replace1", "&Replace", QKeySequence(Qt::CTRL | Qt::Key_R)), &QAction::triggered,
            this, [this] { Replace1Click(); });
    connect(AddAction(edit, "RepeatLastFind1", "Repeat &Last Find", QKeySequence(Qt::Key_F3)),
            &QAction::triggered, this, [this] { RepeatLastFind1Click(); });
    edit->addSeparator();
    connect(AddAction(edit, "FlipPageOrientation1", "Flip Page &Orientation"), &QAction::triggered, this,
            [this] { FlipPageOrientation1Click(); });
    QAction* contents = AddAction(edit, "TableofContents1", "&Table of Contents");
    contents->setVisible(false);
    contents->setEnabled(false);
    QAction* all = AddAction(edit, "SelectAll1", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(all, &QAction::triggered, this, [this] { SelectAll1Click(); });

    // The editor's pop-up menu offers the same commands, so that its Cut and Copy keep hidden
    // text out of the clipboard too.
    FEditor->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* separator = new QAction(FEditor);
    separator->setSeparator(true);
    FEditor->addActions({cut, copy, paste, separator, FUndo, all});
}

void TfmWordPad::BuildLayout()
{
    FEditor = new TWordPadEditor(this);
    FEditor->setFrameShape(QFrame::NoFrame);
    // The text on its pages as it prints, on the grey desk.
    FEditor->SetPageLayout(true);

    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu1"));
    BuildMenus(menu);

    FFormat = new TFormatPanel(FEditor, this);
    FFormat->setObjectName(QStringLiteral("WPToolBar1"));

    // The ruler over the page, as wide as the paper, wherever the editor places the page.
    FPageHost = new QWidget(this);
    FPageHost->setObjectName(QStringLiteral("WPPageHost"));
    FPageHost->setBackgroundRole(QPalette::Dark);
    FPageHost->setAutoFillBackground(true);
    FRulerStrip = new QWidget(FPageHost);
    FRulerStrip->setObjectName(QStringLiteral("WPRulerStrip"));
    FRuler = new TRulerBar(FEditor, FRulerStrip);
    FRuler->setObjectName(QStringLiteral("WPRuler1"));
    FRuler->setPalette(palette());
    FRuler->setAutoFillBackground(true);
    FRulerStrip->setFixedHeight(FRuler->sizeHint().height());
    FEditor->setParent(FPageHost);
    auto* desk = new QVBoxLayout(FPageHost);
    desk->setContentsMargins(0, 0, 0, 0);
    desk->setSpacing(0);
    desk->addWidget(FRulerStrip);
    desk->addWidget(FEditor, 1);
    FEditor->installEventFilter(this);
    FEditor->viewport()->installEventFilter(this);
    connect(FEditor->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceRuler(); });

    FStatus = new QStatusBar(this);
    FStatus->setObjectName(QStringLiteral("WPAltStatusBar1"));
    FStatus->setSizeGripEnabled(false);
    for (int i = 0; i < kStatusPanels; ++i) {
        FPanels[i] = new QLabel(QString::fromLatin1(kHoverNothing), FStatus);
        FPanels[i]->setObjectName(QStringLiteral("WPStatusPanel%1").arg(i));
        FPanels[i]->setMinimumWidth(i == kHoverPanel ? 160 : 80);
        FStatus->addWidget(FPanels[i], i == kHoverPanel ? 1 : 0);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(FFormat);
    layout->addWidget(FPageHost, 1);
    layout->addWidget(FStatus);

    FEditor->OnKeyDown = [this](QKeyEvent* event) { return EditorKeyDown(event); };
    FEditor->OnKeyUp = [this](QKeyEvent* event) { EditorKeyUp(event); };
    FEditor->OnMouseMove = [this](const QPoint& position) { EditorMouseMove(position); };
    connect(FEditor, &TNoteEditor::DocumentEdited, this, &TfmWordPad::OnDocumentEdited);
    connect(FEditor, &QTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor cursor = FEditor->textCursor();
        FPanels[0]->setText(QStringLiteral("Par %1").arg(cursor.blockNumber() + 1));
        FPanels[1]->setText(QStringLiteral("Col %1").arg(VisibleColumn(cursor)));
    });
}

void TfmWordPad::FormCreate()
{
    TWPRichText::SetBulletSymbol(QStringLiteral("Courier New"), 149);
    AttachRichText();
    FEditor->SetRichText(FRich.get());
    UpdatePageWidth();
}

void TfmWordPad::AttachRichText()
{
    FShade = new THiddenTextShade(&FRich->Document());
    QTextDocument& document = FRich->Document();
    connect(&document, &QTextDocument::undoCommandAdded, this, &TfmWordPad::OnUndoCommandAdded);
    connect(&document, &QTextDocument::undoAvailable, this, [this] { UpdateUndoCaption(); });
}

std::unique_ptr<TWPRichText> TfmWordPad::ReplaceRichText(std::unique_ptr<TWPRichText> text)
{
    FEditor->SetRichText(nullptr);
    disconnect(&FRich->Document(), nullptr, this, nullptr);
    delete FShade;
    std::unique_ptr<TWPRichText> replaced = std::exchange(FRich, std::move(text));
    AttachRichText();
    return replaced;
}

std::unique_ptr<TWPRichText> TfmWordPad::TakeRichText()
{
    std::unique_ptr<TWPRichText> taken = ReplaceRichText(std::make_unique<TWPRichText>());
    FEditor->SetRichText(FRich.get());
    return taken;
}

QFont TfmWordPad::DefaultFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    return font;
}

void TfmWordPad::LoadFrom(TWPRichText& source, const QFont& baseFont)
{
    // The source stays as it is until it takes the edited text: the page breaks go from the copy.
    // The copy is made on a thread of its own while the windows repaint (the copy of a hundred
    // thousand notes would freeze them for seconds, even in parts), and without a layout, which
    // would lay the whole of it out as it comes. Its paragraphs are shaded before that, as part of
    // the copy: shaded once the layout is there, each would count as changed and be laid out
    // again. Then, still aside, it gets its layout, its page margins and wrapping, which lay out
    // nothing yet: shown, it is laid out from its start in steps of the event loop.
    const TNoteEditor::TShowingSetup showing = FEditor->ShowingSetup();
    const auto prepare = [&](TWPRichText& made) {
        UtlWP::RemoveLeadingPageBreaks(made);
        THiddenTextShade::ShadeAll(made.Document());
        TNoteEditor::PrepareForShowing(made, showing);
    };
    // A source made with a twin hands it over: the twin is the copy, made along with the source.
    std::unique_ptr<TWPRichText> copy = source.TakeTwin();
    if (copy) {
        ReworkRichTextAside(*copy, [&](TWPRichText& made) {
            // The base font, then the family the text names, as a copy takes them.
            made.SetDefaultFont(baseFont.family(), baseFont.pointSizeF());
            made.SetDefaultFontFamily(made.DefaultFontFamily());
            prepare(made);
        });
    } else {
        source.PrepareReadingAside();
        copy = MakeRichTextAside([&](TWPRichText& made) {
            // Set before the copy, so that a default family the source's RTF names wins over it.
            made.SetDefaultFont(baseFont.family(), baseFont.pointSizeF());
            UtlWP::CopyRichText(source, made);
            prepare(made);
        });
    }
    // Taken in steps between events: the fonts of its start are loaded (the first use of each
    // font on this thread takes milliseconds); the window shows it; the window lays it out on its
    // pages. Each of the last two lays it out over every paragraph.
    std::unique_ptr<QTextDocument> fonts;
    int step = 0;
    Gateway().RunSteps([&] {
        switch (step++) {
        case 0:
            fonts = THiddenTextShade::LoadFonts(copy->Document(), PageWidth());
            return false;
        case 1:
            ReplaceRichText(std::move(copy));
            // What was loaded is the start, not an edit that could be undone.
            FRich->Document().clearUndoRedoStacks();
            FRich->Document().setModified(false);
            FUndoKinds.clear();
            FRedoKinds.clear();
            FRich->CaretToStart();
            FEditor->SetRichTextPagesLater(FRich.get());
            return false;
        default:
            UpdatePageWidth();
            return true;
        }
    });
    FEditor->SetReadOnly(source.ReadOnly());
    FEditor->SyncCaret();
    FEditor->ScrollToTop();
    FChangeCount = 0;
    UpdateUndoCaption();
}

QLabel* TfmWordPad::StatusPanel(int index) const
{
    return index >= 0 && index < kStatusPanels ? FPanels[index] : nullptr;
}

QAction* TfmWordPad::Action(const char* objectName) const
{
    return findChild<QAction*>(QString::fromLatin1(objectName));
}

void TfmWordPad::ReportFailure(const std::string& routine, const std::string& message)
{
    TExceptionSet* log = nullptr;
    if (TMultiDoc* docs = TheMultiDoc())
        log = docs->ExceptionSet;
    if (!log)
        log = TExceptionSet::Hooked();
    if (log)
        log->Add(kUnit, routine, message, ecSystem);
}

int TfmWordPad::PageWidth() const
{
    return FEditor->PageGeometry().Paper.width();
}

void TfmWordPad::UpdatePageWidth()
{
    FEditor->UpdatePage();
    PlaceRuler();
}

void TfmWordPad::PlaceRuler()
{
    const QRect page = FEditor->PageRect(0);
    const int left = FEditor->mapTo(FPageHost, page.topLeft()).x() - FRulerStrip->x();
    FRuler->setGeometry(left, 0, page.width(), FRulerStrip->height());
    FRuler->update();
}

bool TfmWordPad::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == FEditor || watched == FEditor->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceRuler();
    return QDialog::eventFilter(watched, event);
}

// --- closing --------------------------------------------------------------------------------------

bool TfmWordPad::FormCloseQuery()
{
    if (FChangeCount <= 0)
        return true;
    FEditor->setEnabled(false);
    const TModalResult answer = MessageDlg(kSaveChangesLead + windowTitle().toStdString() + kSaveChangesTail,
                                           mtConfirmation, mbYesNoCancel);
    FEditor->setEnabled(true);
    if (answer != mrYes && answer != mrNo)
        return false;
    FModalAnswer = answer;
    return true;
}

void TfmWordPad::reject()
{
    if (!FormCloseQuery())
        return;
    done(FModalAnswer == mrYes ? mrYes : FModalAnswer == mrNo ? mrNo : mrCancel);
}

void TfmWordPad::CloseWindow1Click()
{
    reject();
}

// --- changes and undo -----------------------------------------------------------------------------

void TfmWordPad::OnDocumentEdited(int, int charsRemoved, int charsAdded)
{
    if (FQuiet > 0)
        return;
    ++FChangeCount;
    if (FTopUnclassified && !FUndoKinds.empty()) {
        FUndoKinds.back() = QString::fromLatin1(charsAdded > charsRemoved   ? kUndoTyping
                                                : charsAdded < charsRemoved ? kUndoDelete
                                                                            : kUndoFormat);
        FTopUnclassified = false;
        UpdateUndoCaption();
    }
}

void TfmWordPad::OnUndoCommandAdded()
{
    FRedoKinds.clear();
    FUndoKinds.push_back(FPendingKind);
    FTopUnclassified = FPendingKind.isEmpty();
    UpdateUndoCaption();
}

void TfmWordPad::UpdateUndoCaption()
{
    const bool available = FRich->Document().isUndoAvailable();
    FUndo->setEnabled(available && !FEditor->isReadOnly());
    if (!available) {
        FUndo->setText(QString::fromLatin1(kUndoCaption));
        return;
    }
    const QString kind = FUndoKinds.empty() || FUndoKinds.back().isEmpty() ? QString::fromLatin1(kUndoEdit)
                                                                           : FUndoKinds.back();
    FUndo->setText(QString::fromLatin1(kUndoLead) + kind);
}

void TfmWordPad::Undo1Click()
{
    if (!FRich->Document().isUndoAvailable() || FEditor->isReadOnly())
        return;
    FEditor->undo();
    if (!FUndoKinds.empty()) {
        FRedoKinds.push_back(FUndoKinds.back());
        FUndoKinds.pop_back();
    }
    FTopUnclassified = false;
    UpdateUndoCaption();
}

void TfmWordPad::Redo()
{
    if (!FRich->Document().isRedoAvailable() || FEditor->isReadOnly())
        return;
    FEditor->redo();
    if (!FRedoKinds.empty()) {
        FUndoKinds.push_back(FRedoKinds.back());
        FRedoKinds.pop_back();
    }
    UpdateUndoCaption();
}

void TfmWordPad::RemarkHiddenText()
{
    // Only hidden characters that lost their bookmark style are marked, so that an intact text
    // is left as it is (no change, no undo step).
    bool unmarked = false;
    for (QTextBlock b = FRich->Document().begin(); b.isValid() && !unmarked; b = b.next())
        for (auto it = b.begin(); !it.atEnd() && !unmarked; ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            unmarked = format.boolProperty(WPFormat::PropHidden) &&
                       !format.boolProperty(WPFormat::PropBookmarkStyle);
        }
    if (!unmarked)
        return;
    const QTextCursor keep = FEditor->textCursor();
    ++FQuiet;
    FPendingKind = QString::fromLatin1(kUndoFormat);
    UtlWP::MarkHiddenText(*FRich);
    FPendingKind.clear();
    --FQuiet;
    FEditor->setTextCursor(keep);
}

// --- File -----------------------------------------------------------------------------------------

void TfmWordPad::New1Click()
{
    if (FEditor->isReadOnly())
        return;
    if (FChangeCount > 0) {
        const TModalResult answer = MessageDlg(kNewQuestion, mtConfirmation, mbYesNoCancel);
        if (answer == mrCancel)
            return;
        if (answer == mrYes)
            SaveAs1Click();
    }
    FPendingKind = QString::fromLatin1(kUndoDelete);
    QTextCursor all = FEditor->textCursor();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    FPendingKind.clear();
    FEditor->setTextCursor(all);
}

std::string TfmWordPad::ExtensionOfFilter(int filterIndex)
{
    return filterIndex == kFilterHtml ? ".HTM" : filterIndex == kFilterText ? ".TXT" : ".RTF";
}

void TfmWordPad::SaveAs1Click()
{
    std::string path;
    try {
        TWPRichText copy;
        VisibleCopy(*FRich, copy);
        TFileDialogRequest request;
        request.Title = kSaveAsTitle;
        request.Filter = kFileFilter;
        request.FilterIndex = FSaveFormat == TSaveFormat::Html   ? kFilterHtml
                              : FSaveFormat == TSaveFormat::Ansi ? kFilterText
                                                                 : kFilterRtf;
        TFileToSave file;
        if (!ChooseFileToSave(request, ExtensionOfFilter, file))
            return;
        path = file.Path;
        TFileSystem& files = FileSystem();
        if (!files.WriteFile(path, DocumentBytes(copy, FormatOfFile(path, FSaveFormat))))
            throw Exception(std::strerror(files.LastError()));
    } catch (const std::exception& e) {
        ReportFailure("SaveAs", e.what());
        MessageDlg(kSaveFailed + path + ":\r\n" + e.what(), mtWarning, mbOK);
        return;
    }
    MessageDlg(kSavedAs + path, mtInformation, mbOK);
}

void TfmWordPad::InsertFileatCursor1Click()
{
    if (FEditor->isReadOnly())
        return;
    std::string path;
    try {
        TFileDialogRequest request;
        request.Kind = fdOpen;
        request.Title = kInsertTitle;
        request.Filter = kFileFilter;
        request.FilterIndex = kFilterAll;
        request.FileMustExist = true;
        TFileDialogResult result;
        if (!Gateway().FileDialog(request, result) || result.Files.empty() || result.Files.front().empty())
            return;
        path = result.Files.front();
        std::string bytes;
        TFileSystem& files = FileSystem();
        if (!files.ReadFile(path, bytes))
            throw Exception(path + ": " + std::strerror(files.LastError()));
        // The file goes in as a paragraph of its own (within a table cell, into the cell).
        FEditor->SyncCaret();
        FRich->HideSelection();
        UtlWP::MoveOutOfHiddenText(*FRich);
        FPendingKind = QString::fromLatin1(kUndoInsert);
        FRich->BeginEdits();
        if (!FRich->IsTableCell(FRich->CurrentParagraph())) {
            FRich->InsertParagraphBreak();
            FRich->InsertData(bytes);
            // The text after the caret stays a paragraph of its own.
            if (FRich->CPPosition() != FRich->ParagraphStart(FRich->CurrentParagraph()))
                FRich->InsertParagraphBreak();
        } else {
            FRich->InsertData(bytes);
        }
        FRich->EndEdits();
        FPendingKind.clear();
        FEditor->SyncCaret();
    } catch (const std::exception& e) {
        FPendingKind.clear();
        ReportFailure("Insert", e.what());
        MessageDlg(kInsertFailed + std::string(e.what()), mtWarning, mbOK);
    }
}

void TfmWordPad::SendTo(const char* fileName, TSaveFormat format, const char* failure)
{
    FSaveFormat = format;
    try {
        TWPRichText copy;
        VisibleCopy(*FRich, copy);
        const std::string path =
            TempFolder().WriteFile(fileName, DocumentBytes(copy, FormatOfFile(fileName, format)));
        TRWUtils::ShellExec32("OPEN", path);
    } catch (const std::exception& e) {
        MessageDlg(failure + std::string(e.what()), mtError, mbOK);
    }
}

void TfmWordPad::MyWordProcessor1Click()
{
    SendTo(kWordProcessorFile, TSaveFormat::Auto, kDocumentFailed);
}

void TfmWordPad::MyWebViewer1Click()
{
    SendTo(kWebViewerFile, TSaveFormat::Html, kHtmlFailed);
}

namespace
{

// What the print dialog (or the preview's) set on the printer: the pages, the copies the printer
// does not make itself, their order, and its paper and orientation.
WPPrint::TPrintJob JobOf(const QPrinter& printer)
{
    WPPrint::TPrintJob job;
    if (printer.printRange() == QPrinter::PageRange) {
        job.FromPage = printer.fromPage();
        job.ToPage = printer.toPage();
    }
    job.Copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    job.Collate = printer.collateCopies();
    job.DevicePaper = true;
    return job;
}

} // namespace

void TfmWordPad::Print1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    // The dialog starts from the document's paper and orientation; what is chosen there prints.
    printer.setPageLayout(WPPrint::PageLayoutOf(*FRich));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    if (RunDialog(dialog) == QDialog::Accepted)
        WPPrint::PrintDocument(*FRich, printer, WPPrint::LocalNow(), JobOf(printer));
}

void TfmWordPad::Preview1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(WPPrint::PageLayoutOf(*FRich));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("Preview"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        WPPrint::PrintDocument(*FRich, *target, WPPrint::LocalNow(), JobOf(*target));
    });
    // The dialog's own "Fit width" command, so that its tool bar shows the fitting too.
    for (QAction* action : preview.findChildren<QAction*>())
        if (action->text() == QLatin1String("Fit width"))
            action->trigger();
    if (auto* pages = preview.findChild<QPrintPreviewWidget*>())
        KeepTopOfFirstPage(pages);
    preview.setWindowState(Qt::WindowMaximized);
    RunDialog(preview);
}

void TfmWordPad::HeadersFooters1Click()
{
    try {
        TWPRichText* header = FRich->Header();
        TWPRichText* footer = FRich->Footer();
        if (!header || !footer)
            return;
        TWPRichText editHeader(false);
        TWPRichText editFooter(false);
        UtlWP::CopyRichText(*header, editHeader);
        UtlWP::CopyRichText(*footer, editFooter);
        const std::string headerBefore = editHeader.SaveToRtf();
        const std::string footerBefore = editFooter.SaveToRtf();
        int mode = FRich->PageMode();
        const int modeBefore = mode;
        EditHeadersFooters(editHeader, editFooter, kHeadersFootersCaption, mode, this);
        // Only what the person changed counts: closing the editor with everything as it was is
        // no change.
        if (editHeader.SaveToRtf() == headerBefore && editFooter.SaveToRtf() == footerBefore &&
            mode == modeBefore)
            return;
        UtlWP::CopyRichText(editHeader, *header);
        UtlWP::CopyRichText(editFooter, *footer);
        FRich->SetPageMode(mode);
        ++FChangeCount;
    } catch (const std::exception& e) {
        ReportFailure("HeadersFooters", e.what());
    }
}

// --- Edit -----------------------------------------------------------------------------------------

void TfmWordPad::Cut1Click()
{
    const QTextCursor cursor = FEditor->textCursor();
    if (!cursor.hasSelection())
        return;
    TWPRichText part(false);
    const bool hidden = VisibleSelection(*FRich, cursor.selectionStart(),
                                         cursor.selectionEnd() - cursor.selectionStart(), part);
    QGuiApplication::clipboard()->setMimeData(MimeOf(part));
    // A selection that holds hidden text stays: cutting it would cut the markers with it.
    if (!hidden && !FEditor->isReadOnly()) {
        FPendingKind = QString::fromLatin1(kUndoCut);
        QTextCursor remove = cursor;
        remove.removeSelectedText();
        FPendingKind.clear();
        FEditor->setTextCursor(remove);
    }
    RemarkHiddenText();
}

void TfmWordPad::Copy1Click()
{
    const QTextCursor cursor = FEditor->textCursor();
    if (!cursor.hasSelection())
        return;
    TWPRichText part(false);
    VisibleSelection(*FRich, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), part);
    QGuiApplication::clipboard()->setMimeData(MimeOf(part));
    RemarkHiddenText();
}

void TfmWordPad::Paste1Click()
{
    if (FEditor->isReadOnly())
        return;
    FPendingKind = QString::fromLatin1(kUndoPaste);
    FEditor->paste();
    FPendingKind.clear();
}

void TfmWordPad::RunFind(bool replace)
{
    if (replace)
        FPendingKind = QString::fromLatin1(kUndoReplace);
    TFindDialog dialog(replace ? TFindDialog::TKind::Replace : TFindDialog::TKind::Find, *FEditor, FLastFind,
                       this);
    RunDialog(dialog);
    FPendingKind.clear();
    if (!dialog.Options().Text.isEmpty())
        FLastFind = dialog.Options();
}

void TfmWordPad::Find1Click()
{
    RunFind(false);
}

void TfmWordPad::Replace1Click()
{
    RunFind(true);
}

void TfmWordPad::RepeatLastFind1Click()
{
    if (FLastFind.Text.isEmpty()) {
        Find1Click();
        return;
    }
    if (!FindNext(*FEditor, FLastFind))
        MessageDlg(FindReplace::kNotFound + FLastFind.Text.toStdString() + FindReplace::kNotFoundEnd,
                   mtInformation, mbOK);
}

void TfmWordPad::FlipPageOrientation1Click()
{
    FRich->SetLandscape(!FRich->Landscape());
    // The orientation is part of the document the window gives back.
    ++FChangeCount;
    UpdatePageWidth();
    FRuler->update();
}

void TfmWordPad::SelectAll1Click()
{
    FEditor->selectAll();
}

// --- editor events --------------------------------------------------------------------------------

bool TfmWordPad::EditorKeyDown(QKeyEvent* event)
{
    // The clipboard keys take the window's own routes, which keep hidden text out.
    if (event->matches(QKeySequence::Cut)) {
        Cut1Click();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        Copy1Click();
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste1Click();
        return true;
    }
    if (event->matches(QKeySequence::Undo)) {
        Undo1Click();
        return true;
    }
    if (event->matches(QKeySequence::Redo)) {
        Redo();
        return true;
    }
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    if (mods == Qt::ControlModifier && (event->key() == Qt::Key_B || event->key() == Qt::Key_U)) {
        const QTextCharFormat current = FEditor->CurrentCharFormat();
        QTextCharFormat format;
        if (event->key() == Qt::Key_B)
            format.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        else
            format.setFontUnderline(!current.fontUnderline());
        FPendingKind = QString::fromLatin1(kUndoFormat);
        FEditor->MergeCharFormat(format);
        FPendingKind.clear();
        return true;
    }
    if (IsEnter(event) && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !FEditor->isReadOnly()) {
        // At the end of a table cell's text Enter goes on to the next paragraph; within the text
        // the editor breaks the cell's line.
        FEditor->SyncCaret();
        const QTextCursor caret = FEditor->textCursor();
        const int paragraph = FRich->ParagraphAt(caret.position());
        if (FRich->IsTableCell(paragraph) && !caret.hasSelection() &&
            caret.position() >= FRich->ParagraphStart(paragraph) + FRich->ParagraphText(paragraph).size()) {
            FRich->SetCPPosition(caret.position());
            FRich->MoveToNextParagraph();
            FEditor->SyncCaret();
            return true;
        }
    }
    // Backspace and Delete do not eat into a marker one invisible character at a time (a
    // selection holding one is deleted whole).
    if (!mods && !FEditor->isReadOnly() &&
        (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        const QTextCursor caret = FEditor->textCursor();
        const int next = event->key() == Qt::Key_Backspace ? caret.position() - 1 : caret.position();
        if (!caret.hasSelection() && next >= 0 && FRich->IsBookmarkStyleAt(next))
            return true;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).unicode() >= 32 && !(mods & Qt::ControlModifier))
        FPendingKind = QString::fromLatin1(kUndoTyping);
    else if (IsEnter(event))
        FPendingKind = QString::fromLatin1(kUndoTyping);
    else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        FPendingKind = QString::fromLatin1(kUndoDelete);
    return false;
}

void TfmWordPad::EditorKeyUp(QKeyEvent* event)
{
    FPendingKind.clear();
    try {
        const QTextCursor caret = FEditor->textCursor();
        if (caret.hasSelection())
            return;
        FRich->SetCPPosition(caret.position());
        const int before = FRich->CPPosition();
        if (MovesBackwards(event)) {
            // A key that moved into a marker from its end goes on to its start, so that the
            // marker is passed as one piece both ways.
            int position = before;
            if (FRich->IsBookmarkStyleAt(position))
                while (position > 0 && FRich->IsBookmarkStyleAt(position - 1))
                    --position;
            FRich->SetCPPosition(position);
        } else {
            UtlWP::MoveOutOfHiddenText(*FRich);
        }
        if (FRich->CPPosition() != before) {
            FEditor->SyncCaret();
            // What is typed here must not extend the marker nor be hidden with it.
            QTextCharFormat format = FEditor->currentCharFormat();
            format.clearProperty(WPFormat::PropHidden);
            format.clearProperty(WPFormat::PropBookmarkStyle);
            format.clearProperty(WPFormat::PropBookmarkName);
            FEditor->setCurrentCharFormat(format);
        }
    } catch (const std::exception& e) {
        ReportFailure("KeyDown", e.what());
    }
}

void TfmWordPad::EditorMouseMove(const QPoint& position)
{
    QString text = QString::fromLatin1(kHoverNothing);
    const int at = FEditor->cursorForPosition(position).position();
    const QString bookmark = FRich->BookmarkNameAt(at);
    if (!bookmark.isEmpty())
        text = QString::fromLatin1(kHoverBookmark) + bookmark;
    else if (!FEditor->anchorAt(position).isEmpty())
        text = QString::fromLatin1(kHoverHyperlink);
    FPanels[kHoverPanel]->setText(text);
}
