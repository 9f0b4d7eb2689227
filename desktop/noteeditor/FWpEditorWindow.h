#pragma once
// TfmWordPad: the modal word-processor window of TWordPad::ShowModal. It edits its own copy of a
// document in page layout and keeps count of the changes made; the copy goes back to the caller
// only after a change and the answer Yes to the closing question. Cut, Copy, Save As and the send
// commands never carry hidden text (the item markers of assembled documents) out of the window.
// The window exists only while ShowModal runs. User-interface thread only.

#include "noteeditor/FindReplace.h"
#include "noteeditor/NoteEditor.h"
#include "WPRichText.h"

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenuBar;
class QMimeData;
class QStatusBar;
class QVBoxLayout;
class TFormatPanel;
class TRulerBar;

// The editor of the window: the note editor whose clipboard and drag data leave hidden text out,
// with the window's key rules (see TfmWordPad::EditorKeyDown) and a status text on mouse moves.
class TWordPadEditor : public TNoteEditor
{
    Q_OBJECT
public:
    explicit TWordPadEditor(QWidget* parent = nullptr);

    // Called before the editor handles a key; true consumes it.
    std::function<bool(QKeyEvent*)> OnKeyDown;
    // Called after the editor handled a key.
    std::function<void(QKeyEvent*)> OnKeyUp;
    // Called with the text position under the mouse while it moves over the text.
    std::function<void(const QPoint&)> OnMouseMove;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The selection without its hidden text, as HTML and plain text.
    QMimeData* createMimeDataFromSelection() const override;
};

// Hidden text is not shown: its characters are drawn transparent and nearly without width. Only
// the editor's layout changes; the document's text and formats stay as they are. The paragraphs
// that a change of the document touched are shaded as the change comes; of them, only those with
// hidden text, or shaded before, are looked at again, so that a large text shown for the first
// time costs one pass over its characters' formats and nothing of its layout. A change too large
// to look at between two events (a large paste) is shaded from its start in steps of the event
// loop; a text copied into the window is shaded whole before it is shown (ShadeAll).
class THiddenTextShade : public QObject
{
public:
    explicit THiddenTextShade(QTextDocument* document);
    // Shades the whole of a document that has no layout yet (see TfmWordPad::LoadFrom), on the
    // thread that owns it.
    static void ShadeAll(QTextDocument& document);
    // Lays out a shaded copy of the start of the document, at the width, on this thread: the fonts
    // of its first page, the shading's included, are loaded before it is shown (the first use of
    // a font on a thread takes milliseconds). They stay loaded while the copy lives.
    static std::unique_ptr<QTextDocument> LoadFonts(QTextDocument& document, qreal width);

private:
    QPointer<QTextDocument> FDocument;
    // The part of the text still to be shaded, from..to in positions (From < 0: none).
    int FFrom = -1;
    int FTo = -1;
    QTimer FSteps;

    void OnContentsChange(int position, int charsRemoved, int charsAdded);
    // Shades from FFrom on for a few milliseconds at most.
    void ShadeSome();
    // Shades the paragraphs from the one at `from` to the one at `to` until the deadline has passed;
    // the position of the first paragraph left, or -1 when none is left.
    static int ShadeBlocks(QTextDocument& document, int from, int to,
                           std::chrono::steady_clock::time_point deadline);
};

class TfmWordPad : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmWordPad";
    static constexpr const char* kDesignCaption = "Note Editor";
    static constexpr const char* kUnit = "FWpEditor";
    static constexpr const char* kSaveChangesLead = "Save Changes to ";
    static constexpr const char* kSaveChangesTail = "?";
    static constexpr const char* kSavedAs = "Saved as ";
    static constexpr const char* kSaveAsTitle = "Save As";
    static constexpr const char* kInsertTitle = "Insert File at Cursor";
    static constexpr const char* kSaveFailed = "The document could not be saved as ";
    static constexpr const char* kInsertFailed = "The file could not be inserted: ";
    static constexpr const char* kNewQuestion = "Save the current text before it is cleared?";
    // Filters of the save and open dialogs; the save dialog starts at the save format's entry.
    static constexpr const char* kFileFilter =
        "RTF Files (*.RTF)|*.RTF|HTML Files (*.HTM;*.HTML)|*.HTM;*.HTML|"
        "Text Files (*.TXT)|*.TXT|All Files (*.*)|*";
    static constexpr int kFilterRtf = 1;
    static constexpr int kFilterHtml = 2;
    static constexpr int kFilterText = 3;
    static constexpr int kFilterAll = 4;
    // The extension a file named without one is written with, by the filter chosen: ".HTM" for
    // HTML, ".TXT" for text, ".RTF" otherwise.
    static std::string ExtensionOfFilter(int filterIndex);
    // "&Send to": the file written into the private temporary folder and the failure's lead.
    static constexpr const char* kWordProcessorFile = "UNTITLED.DOC";
    static constexpr const char* kWebViewerFile = "UNTITLED.HTM";
    static constexpr const char* kDocumentFailed = "Document Operation Failed:\r\n";
    static constexpr const char* kHtmlFailed = "HTML Operation Failed:\r\n";
    static constexpr const char* kHeadersFootersCaption = "Headers & Footers";
    // "&Un-do" follows the kind of the last edit: kUndoLead + its name.
    static constexpr const char* kUndoCaption = "&Un-do";
    static constexpr const char* kUndoLead = "Undo: ";
    static constexpr const char* kUndoTyping = "Typing";
    static constexpr const char* kUndoDelete = "Delete";
    static constexpr const char* kUndoFormat = "Formatting";
    static constexpr const char* kUndoPaste = "Paste";
    static constexpr const char* kUndoCut = "Cut";
    static constexpr const char* kUndoInsert = "Insert File";
    static constexpr const char* kUndoReplace = "Replace";
    static constexpr const char* kUndoEdit = "Edit";
    // Panel kHoverPanel of the status bar: what lies under the mouse.
    static constexpr int kStatusPanels = 5;
    static constexpr int kHoverPanel = 4;
    static constexpr const char* kHoverBookmark = "Bookmark :";
    static constexpr const char* kHoverHyperlink = "Hyperlink";
    static constexpr const char* kHoverNothing = " ";

    // The format later saves write when the file's extension names none: "AUTO" writes RTF.
    enum class TSaveFormat { Auto, Html, Ansi };

    explicit TfmWordPad(QWidget* parent = nullptr);
    ~TfmWordPad() override;

    // Fills the editor from the source (leading page breaks left out) and makes it ready
    // for the person: change count 0, caret and view at the start, the source's read-only state.
    // Text without a font of its own shows in `baseFont` (the family the source's RTF names as
    // its default, if any, at the base font's size).
    void LoadFrom(TWPRichText& source, const QFont& baseFont = DefaultFont());
    // The editor's own base font, for a document that belongs to no project.
    static QFont DefaultFont();
    // The edited document (the window's own copy).
    TWPRichText& RichText() { return *FRich; }
    // The window's text, taken out of it: the editor shows an empty one from then on. The text
    // keeps the layout it had in the editor (freeing the layout of a large text takes long).
    std::unique_ptr<TWPRichText> TakeRichText();
    TWordPadEditor* Editor() const { return FEditor; }

    // Changes counted since LoadFrom: edits of the text and the header and footer command.
    int ChangeCount() const { return FChangeCount; }
    TSaveFormat SaveFormat() const { return FSaveFormat; }
    // The answer of the closing question (mrYes, mrNo), mrNone while none was given.
    int ModalAnswer() const { return FModalAnswer; }
    QLabel* StatusPanel(int index) const;
    // The width of the paper on the screen, in pixels.
    int PageWidth() const;
    QAction* Action(const char* objectName) const;

    // --- commands ---------------------------------------------------------------------------
    void New1Click();
    void SaveAs1Click();
    void InsertFileatCursor1Click();
    void MyWordProcessor1Click();
    void MyWebViewer1Click();
    void Print1Click();
    void Preview1Click();
    void HeadersFooters1Click();
    void CloseWindow1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Undo1Click();
    void Redo();
    void Find1Click();
    void Replace1Click();
    void RepeatLastFind1Click();
    void FlipPageOrientation1Click();
    void SelectAll1Click();

    // Logs a failure of the window (unit kUnit, category 9).
    static void ReportFailure(const std::string& routine, const std::string& message);

    // Closing asks when something changed; Escape and the window's close box come here too.
    void reject() override;

private:
    void BuildLayout();
    void BuildMenus(QMenuBar* menu);
    void FormCreate();
    // Shades FRich as it changes and follows its undo.
    void AttachRichText();
    // Puts `text` in FRich's place, attached as FormCreate attaches the first, and returns the text
    // it replaces, let go by the editor and the window. The editor is left showing a text of its own.
    std::unique_ptr<TWPRichText> ReplaceRichText(std::unique_ptr<TWPRichText> text);
    QAction* AddAction(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {});
    // The closing question; true when the window may close (FModalAnswer holds the answer).
    bool FormCloseQuery();
    void SendTo(const char* fileName, TSaveFormat format, const char* failure);
    // The pages on the screen follow the paper's size and orientation.
    void UpdatePageWidth();
    // The ruler over the page.
    void PlaceRuler();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnDocumentEdited(int position, int charsRemoved, int charsAdded);
    void OnUndoCommandAdded();
    void UpdateUndoCaption();
    // Marks the editor's hidden text again without counting a change or moving the caret.
    void RemarkHiddenText();
    bool EditorKeyDown(QKeyEvent* event);
    void EditorKeyUp(QKeyEvent* event);
    void EditorMouseMove(const QPoint& position);
    void RunFind(bool replace);

    std::unique_ptr<TWPRichText> FRich;
    THiddenTextShade* FShade = nullptr; // owned by FRich's document
    TWordPadEditor* FEditor = nullptr;
    QWidget* FPageHost = nullptr;
    QWidget* FRulerStrip = nullptr;
    TFormatPanel* FFormat = nullptr;
    TRulerBar* FRuler = nullptr;
    QStatusBar* FStatus = nullptr;
    std::array<QLabel*, kStatusPanels> FPanels{};
    QAction* FUndo = nullptr;
    int FChangeCount = 0;
    // Edits of the window's own bookkeeping (marking hidden text) are not changes.
    int FQuiet = 0;
    int FModalAnswer = 0;
    TSaveFormat FSaveFormat = TSaveFormat::Auto;
    TFindOptions FLastFind;
    // The kinds of the undo steps, oldest first, and of the steps undone; the kind the next step
    // takes ("" when the edit itself tells it).
    std::vector<QString> FUndoKinds;
    std::vector<QString> FRedoKinds;
    QString FPendingKind;
    bool FTopUnclassified = false;
};
