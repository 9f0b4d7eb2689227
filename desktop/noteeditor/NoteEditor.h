#pragma once
// TNoteEditor: the note editor of a view window, a QTextEdit over the document of a TWPRichText.
// The widget and the rich text are one control: the widget shows the rich text's QTextDocument
// and edits it in place, and the widget's caret and the rich text's caret (TWPRichText::Cursor)
// are kept in step, so that the rich text's caret, selection and paragraph operations speak of
// what the person sees.
//
// Caret rule: the rich text's caret is the control's caret. A caret or selection change the person
// makes in the widget, or the program makes through the widget's own calls (setTextCursor,
// selectAll, ...), is copied into the rich text at once. A caret the program moves through the
// rich text is taken by the widget on SyncCaret(), on the next key or mouse event, when the
// editor gets the focus, and, after an edit of the program, when control returns to the event
// loop. The program that moves the rich text's caret and wants it seen at once calls SyncCaret().
//
// Signals:
// - Changed(): the change signal. Raised on every change of the document's contents or formats
//   (typing, pasting, formatting, and also text the program loads into the shown rich text) and,
//   before the key is handled, on every key pressed in the editor, caret keys included. Each
//   raise first sets the editor's own modified flag (Modified()).
// - DocumentEdited(): raised on a change of the document's contents or formats alone, never by
//   caret keys, selection, scrolling, focus or showing. It comes before the Changed() of the
//   same edit. It tells real edits apart from the key rule above.
// - ParagraphChanged(id): the caret stands in another paragraph than when last reported. Every
//   paragraph gets an identity (block user data) the first time the caret enters it; typing,
//   formatting and line separators keep it.
// - ParagraphCreated(id): an edit of the person (Enter, paste, drop) made new paragraphs; the id
//   is the caret's paragraph after the edit. Loads by the program do not raise it.
// - PreviousItemRequested() / NextItemRequested(): Ctrl+PageUp or Ctrl+Up / Ctrl+PageDown or
//   Ctrl+Down; the keys are consumed, and after the signal the caret goes to the start of the
//   text and the editor keeps the focus.
//
// Showing a rich text (SetRichText) raises none of these signals and clears the modified flag.
// Showing never changes the document: not its text, formats or default font.
//
// A note is loaded for showing with LoadNote: its document is built while the editor shows a
// notice in its place (so that nothing of it is laid out meanwhile), and then shown laid out as
// far as it is seen, the rest in steps of the event loop. A small note is loaded before LoadNote
// returns; a larger one in steps of the event loop, the window answering between them. A note
// too large to lay out is not shown: the notice says so and the rich text stays empty.
//
// In page layout (SetPageLayout) the text is laid out on the pages it prints on: white sheets of
// the shown rich text's paper size, orientation and margins on a grey ground, a gap between two
// of them, a paragraph that begins a new page at the top of the next one.
//
// A text shown is laid out as far as it is seen (in page layout: its first page) at once, and the
// rest from there in slices of the event loop, a paragraph at a time, so that the window answers
// while a large text is laid out. (Qt's own layout lays out in ever larger steps, the later ones
// long enough to be felt; while the editor lays the text out, the layout's own steps wait.)
//
// Enter inside a table cell inserts a line separator, and text pasted or dropped into a cell
// has its paragraph breaks turned into line separators, so that a cell keeps one paragraph.
// User-interface thread only.

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTextOption>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QAbstractTextDocumentLayout;
class QFont;
class QTextBlock;
namespace RtfDocument
{
class TLoad;
class TSource;
} // namespace RtfDocument
class QTextCharFormat;
class TWPRichText;

class TNoteEditor : public QTextEdit
{
    Q_OBJECT
public:
    // The editor starts with a rich text of its own: empty, default font "Arial" 11 points.
    explicit TNoteEditor(QWidget* parent = nullptr);
    ~TNoteEditor() override;

    // --- the shown rich text ---------------------------------------------------------------
    // The rich text shown (the editor's own one unless another was given).
    TWPRichText& RichText() { return *FRich; }
    const TWPRichText& RichText() const { return *FRich; }
    // Shows the rich text, not owned; nullptr shows the editor's own one again. The caret is taken
    // from the rich text's caret. REQUIRES: the rich text outlives its showing here (show another
    // one or nullptr before it is destroyed).
    void SetRichText(TWPRichText* text);
    // Shows it as SetRichText does, but leaves laying it out on its pages to UpdatePage(). Each of
    // the two lays a large text out once over every paragraph: a caller that cannot wait for both
    // at once runs them between events.
    void SetRichTextPagesLater(TWPRichText* text);
    bool ShowsOwnRichText() const { return FRich == FOwn.get(); }

    // --- loading a note for showing ----------------------------------------------------------
    // Notes of up to this many bytes are loaded before LoadNote returns.
    static constexpr size_t SyncLoadBytes = 256 * 1024;
    // Replaces the shown rich text's content by the note's bytes (as TWPRichText::LoadFromRtf
    // takes them) and shows it; a load still running is abandoned first. then(shown) is called
    // once the note is in the rich text and before it is shown (shown), or once it was refused
    // as too large to show (not shown: the rich text is empty, the editor read-only with the
    // notice); it is not called for an abandoned load. None of the change signals is raised.
    void LoadNote(std::string bytes, std::function<void(bool shown)> then = {});
    // The same for a note read from a source a piece at a time (see RtfDocument::TLoad): a large
    // note is not copied whole before it is known to be showable, nor in one go.
    void LoadNote(std::unique_ptr<RtfDocument::TSource> source, std::function<void(bool shown)> then = {});
    // A load still running.
    bool LoadingNote() const { return FLoad != nullptr; }
    // The notice that the note is too large to show stands in the editor.
    bool NoteRefused() const { return FRefused; }
    // The text of the notice shown in place of the note (empty while the note is shown).
    QString NoticeText() const;

    // --- change bookkeeping ----------------------------------------------------------------
    // The editor's own modified flag (not the document's).
    bool Modified() const { return FModified; }
    void SetModified(bool on) { FModified = on; }
    // Raises the change signal: the modified flag is set and Changed() emitted.
    void SignalChange();

    // --- caret and paragraphs ---------------------------------------------------------------
    // Brings the widget's caret and the rich text's caret into step now (rule in the header).
    void SyncCaret();
    // The identity of the caret's paragraph (never 0).
    quintptr CurrentParagraphId();
    // The identity of the paragraph, given to it now when it has none (0 for an invalid block).
    static quintptr ParagraphId(const QTextBlock& block);
    // The identity the paragraph has, 0 when none was given yet.
    static quintptr ExistingParagraphId(const QTextBlock& block);

    // --- state and display -------------------------------------------------------------------
    // Read-only: nothing can be typed or pasted; the caret still moves and text can be selected
    // and copied. The rich text's read-only state follows. (A notice is always read-only; the
    // state is taken again when the note is shown.)
    void SetReadOnly(bool on);
    // Scrolls the text by the units of the vertical scroll bar's single step (negative: up).
    void ScrollBy(int units);
    // The view to the top of the text and, in page layout, to the page's left edge; it stays there
    // while the caret stands at the start of the text (as the editor grows from the small size it
    // has while its window is made, say) until the person scrolls or works in the editor.
    void ScrollToTop();
    // Suspends and resumes drawing; brackets nest, the outermost end draws again.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateLock > 0; }

    // --- pages -------------------------------------------------------------------------------
    // The gap between two pages, and above the first, in pixels.
    static constexpr int PageGap = 16;
    // Page layout on or off (off at construction: the text runs the width of the editor).
    void SetPageLayout(bool on);
    bool PageLayout() const { return FPaged; }
    // Lays the text out again on the shown rich text's page settings, after they changed.
    void UpdatePage();
    // The paper and the margins of the shown rich text's pages on the screen, in pixels at the
    // editor's resolution; the paper turned for landscape.
    struct TPageGeometry {
        QSize Paper;
        QMargins Margins;
    };
    TPageGeometry PageGeometry() const;
    // What showing a rich text gives its document, taken from the editor: whether it lays the text
    // out in pages, at which resolution, and how it wraps lines.
    struct TShowingSetup {
        bool Paged = false;
        int DpiX = 96;
        int DpiY = 96;
        QTextOption::WrapMode Wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    };
    TShowingSetup ShowingSetup() const;
    // Gives a text that is about to be shown the page margins and wrapping the editor shows it
    // with, and its layout, which takes the changes its document held back for one. Each of these
    // is a walk over every paragraph, a few dozen milliseconds at a hundred thousand notes, and
    // showing the text leaves them out when they are there. Touches nothing but the text (the
    // layout lays nothing out yet): it runs on the thread that owns the text, the one that made it
    // aside included.
    static void PrepareForShowing(TWPRichText& text, const TShowingSetup& setup);
    // The paper of the page (0 the first) in the editor's coordinates as it is drawn now (an empty
    // rectangle without page layout).
    QRect PageRect(int page) const;
    // The first page of the shown text is laid out (or all of the text, when it is shorter);
    // without page layout, as much as the editor shows.
    bool FirstPageLaidOut() const;
    // The layout places text in a range of heights: past about 33.5 million pixels (some 30,000
    // pages) its positions wrap round, and once they have, any repaint makes it lay out all the
    // rest of the text at once. The editor lays a text out down to this height and no further;
    // its scroll range ends there (LayoutCapped).
    static constexpr qreal kLayoutHeightLimit = 32'000'000;
    bool LayoutCapped() const { return FLayoutCapped; }
    // A lower limit, for a short text to be laid out as a tall one is.
    void SetLayoutHeightLimit(qreal limit) { FLayoutHeightLimit = limit; }

    // --- formatting (selection, or the writing attributes at the caret) ---------------------
    // Merges the format into the selected characters; without a selection into the attributes
    // that typed text takes (the widget's and the rich text's writing attributes). Nothing in
    // read-only mode.
    void MergeCharFormat(const QTextCharFormat& format);
    // Gives the selection or insertion point the font (family, size, bold, italic, underline,
    // strike-out) and, when the colour is valid, the text colour.
    void ApplyFont(const QFont& font, const QColor& colour = QColor());
    // The horizontal alignment of every paragraph of the selection (the caret's paragraph).
    void SetParagraphAlignment(Qt::Alignment alignment);
    // Makes every paragraph of the selection a bullet item, or no list item.
    void SetBullets(bool on);
    // Pastes and drops come here: the data goes in at the caret (in a table cell with its
    // paragraphs as lines). Nothing in read-only mode.
    void insertFromMimeData(const QMimeData* source) override;
    // The format typed text takes at the caret.
    QTextCharFormat CurrentCharFormat() const;
    // A table of rows x columns at the caret, in a paragraph of its own; the caret goes into its
    // first cell.
    void InsertTable(int rows, int columns);
    // A row after the caret's row of its table / the caret's row removed (the whole table with its
    // last row). False outside a table or in read-only mode.
    bool InsertTableRow();
    bool DeleteTableRow();

signals:
    void Changed();
    void DocumentEdited(int position, int charsRemoved, int charsAdded);
    void ParagraphChanged(quintptr paragraphId);
    void ParagraphCreated(quintptr paragraphId);
    void PreviousItemRequested();
    void NextItemRequested();
    // Another rich text is shown (SetRichText); for the bars bound to the editor.
    void RichTextShown();
    void ReadOnlyChanged(bool readOnly);
    // A drag was dropped here and its data went in (after the change signals of the edit); the
    // source is the drag's source object (nil for a drag from another program).
    void TextDropped(QObject* source);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TWPRichText> FOwn;
    TWPRichText* FRich = nullptr;
    QPointer<QTextDocument> FDocument;
    bool FModified = false;
    int FUpdateLock = 0;
    // Inside an event of the person (key, mouse, paste): widget caret changes go into the rich text.
    int FUserDepth = 0;
    bool FSyncPending = false;
    // From a change of the document until the document says it is done with it.
    bool FEditing = false;
    bool FAttaching = false;
    bool FAdopting = false;
    bool FDestroying = false;
    // The person's event made new paragraphs; raised when the event is done.
    bool FCreatedPending = false;
    quintptr FLastParagraph = 0;
    int FBlockCount = 0;
    bool FReadOnly = false;
    // A notice stands in place of the rich text's document (which is then not laid out).
    std::unique_ptr<QTextDocument> FNotice;
    bool FDetached = false;
    bool FRefused = false;
    std::unique_ptr<RtfDocument::TLoad> FLoad;
    std::function<void(bool)> FLoadThen;
    QTimer FLoadTimer;
    // Page layout: the geometry the shown document is laid out on, the document's height as its
    // layout last told it, the scroll range the editor set (before it was made whole pages).
    bool FPaged = false;
    TPageGeometry FPage;
    qreal FLaidOutHeight = 0;
    int FEditorRange = 0;
    int FPageCount = 1;
    bool FFittingRange = false;
    QMetaObject::Connection FLayoutSize;
    // Laying the shown document out in slices: the layout whose own steps wait meanwhile, its
    // timers told apart (the one of its steps, the one that reports its size), and the position
    // from which the next slice goes on.
    QTimer FLayoutTimer;
    QPointer<QAbstractTextDocumentLayout> FLayout;
    QSet<int> FStepTimers;
    QSet<int> FSizeTimers;
    bool FSizeReported = false;
    int FLaidOutTo = 0;
    // The shown document is taller than the layout can place: it was laid out down to
    // kLayoutHeightLimit, and no further, at the height given.
    bool FLayoutCapped = false;
    qreal FCappedHeight = 0;
    qreal FLayoutHeightLimit = kLayoutHeightLimit;
    bool FLayoutCheckPending = false;
    // The view is kept at the top left (ScrollToTop): a caret at the start of the text, made visible
    // while the editor was smaller than the page's margins, does not scroll the page away.
    bool FKeepTopLeft = false;
    // The rich text being shown is laid out on its pages by UpdatePage (SetRichTextPagesLater).
    bool FPagesLater = false;

    // keepParagraph: the caret's paragraph is compared with the one last reported (a note
    // shown again), not taken as reported (another rich text shown).
    void Attach(TWPRichText* text, bool keepParagraph = false);
    // The widget shows the document, laid out on pages in page layout.
    void ShowDocument(QTextDocument* document);
    void ApplyPages();
    static QMarginsF LayoutMargins(const TPageGeometry& page);
    // The page centred in the editor where the editor is wider than the paper.
    void PlacePage();
    // The scroll range takes in the whole of the last page and the gap under it.
    void FitScrollRange();
    // Lays the shown document out on from where the last slice ended, for a slice of time.
    void LayoutSlice();
    bool LaidOutToTheEnd() const;
    // Scroll range and layout end where the layout can place no more (FLayoutCapped).
    void CapLayout(qreal height);
    void StartLayout();
    // After an edit: the page's margins and the layout in slices as they should be.
    void ScheduleLayoutCheck();
    void ShowNotice(const QString& text);
    void ApplyReadOnly(bool on);
    void StartLoad(std::unique_ptr<RtfDocument::TLoad> load, std::function<void(bool shown)> then);
    void CancelLoad();
    void LoadSlice();
    void FinishLoad();
    void OnContentsChange(int position, int charsRemoved, int charsAdded);
    void OnWidgetCaretMoved();
    void ScheduleSync();
    // Widget caret into the rich text.
    void PushCaret();
    // The rule of the header, without signals: inside the person's event the widget's caret goes
    // into the rich text, otherwise the widget takes the rich text's.
    void BringCaretsInStep();
    void FinishUserEvent();
    void CheckParagraph();
    bool HandleItemKeys(QKeyEvent* event);
    // Typing, Backspace and Delete beside or over a field: the field stays one unit and what is
    // typed is plain text.
    bool HandleFieldKeys(QKeyEvent* event);
    void InsertLineSeparator();

    // Marks the handling of the person's events (nesting).
    class TUserScope;
};
