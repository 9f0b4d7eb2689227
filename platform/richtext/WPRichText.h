#pragma once
// The rich-text document of the program: body text over a QTextDocument with
// character and paragraph formats, tables whose cells hold one paragraph each, per
// paragraph a table-cell name and command, hidden and bookmark character styles, named
// bookmarks, fields, header and footer sub-documents, the print-header-footer page mode
// and the page settings, together with a caret and a selection. No widget: hidden
// rich-text controls are plain instances; the note editor shows Document().
//
// Positions are the QTextDocument's caret positions (every paragraph, also every table
// cell, takes its length plus one). Paragraph numbers count every paragraph of the
// document in order, table cells included. Not thread-safe; the search thread uses
// RtfReader::PlainText instead.

#include "WPFormat.h"

#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

class QThread;

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TWPRichText
{
public:
    explicit TWPRichText(bool withHeaderFooter = true);
    ~TWPRichText();
    TWPRichText(const TWPRichText&) = delete;
    TWPRichText& operator=(const TWPRichText&) = delete;

    QTextDocument& Document() { return *FDoc; }
    const QTextDocument& Document() const { return *FDoc; }
    // Hands the documents (body, header and footer, and the twin's) to another thread: called on the
    // thread that owns them, which touches them no more.
    void MoveToThread(QThread* thread);
    // Trades everything (documents, caret, page settings, switches) with another text.
    void Swap(TWPRichText& other) noexcept;
    // Makes what the documents make on first use (the root frame of each), so that another thread
    // may read them while this one touches none of them.
    void PrepareReadingAside() const;
    // A twin is a second text made alike along with this one (the same making run twice at once),
    // held for a reader that would otherwise copy this text: a large text is made on two threads
    // in the time one copy of it takes. The giver makes the two alike in everything, header,
    // footer and settings included. TakeTwin hands it over once, and only while none of this
    // text's documents has changed since SetTwin; a twin no longer alike stays held and goes with
    // the text.
    void SetTwin(std::unique_ptr<TWPRichText> twin);
    std::unique_ptr<TWPRichText> TakeTwin();

    // --- whole text ------------------------------------------------------------------
    // Empties body, header and footer; the page mode and page settings stay.
    void Clear();
    // Empties the body only.
    void ClearBody();
    bool IsEmpty() const; // one empty paragraph and nothing else
    // RTF of the whole document (body, header, footer, page mode, page settings).
    std::string SaveToRtf() const;
    // Replaces everything by the RTF; bytes that are not RTF are taken as plain text
    // (UTF-8). Never throws on bad input; the caret goes to the start.
    void LoadFromRtf(const std::string& bytes);
    // Replaces everything by a copy of the source, as loading the source's RTF would, without
    // writing and reading it: the body with its formats, tables, lists and pictures, the
    // paragraphs' cell names and commands, header, footer, page mode, page settings and the
    // default font family. Undo starts afresh; the caret goes to the start.
    void Assign(const TWPRichText& source);
    // Plain text of the body: paragraphs joined by '\n' (offsets equal positions).
    QString PlainText() const;
    // Lines of the body as the note's "lines": paragraphs, table cells one line each.
    QStringList Lines() const;
    // Replaces the body by plain text lines: '\n', "\r\n" or '\r' ends a line (a final one
    // starts no paragraph), every line a paragraph.
    void LoadFromPlainText(const QString& text);
    // HTML export and import through Qt (what Qt's HTML holds of the document).
    QString ToHtml() const;
    void LoadFromHtml(const QString& html);
    // Inserts the bytes at the caret: RTF, HTML ("<html" or "<!DOCTYPE html") or UTF-8 text.
    void InsertData(const std::string& bytes);

    // --- header, footer, page ----------------------------------------------------------
    // The header and footer sub-documents (nullptr in a document made without them). Most notes
    // have neither, so they are made when first asked for through a writable document; read
    // through a const one, a part not made yet is nullptr, which means empty.
    TWPRichText* Header() { return SubPart(FHeader); }
    TWPRichText* Footer() { return SubPart(FFooter); }
    const TWPRichText* Header() const { return FHeader.get(); }
    const TWPRichText* Footer() const { return FFooter.get(); }
    TWPRichText* HeaderIfMade() { return FHeader.get(); }
    TWPRichText* FooterIfMade() { return FFooter.get(); }
    int PageMode() const { return FPageMode; }
    void SetPageMode(int mode); // 0..3; other values give 0
    const WPFormat::TPageSettings& Page() const { return FPage; }
    void SetPage(const WPFormat::TPageSettings& page) { FPage = page; }
    bool Landscape() const { return FPage.Landscape; }
    void SetLandscape(bool landscape) { FPage.Landscape = landscape; }

    // --- caret and selection ---------------------------------------------------------
    int CPPosition() const { return FCursor.position(); }
    void SetCPPosition(int position); // clamped to the text; drops the selection
    int EndPosition() const;          // position of the end of the text
    bool CPAtEnd() const { return FCursor.position() >= EndPosition(); }
    void CaretToStart() { SetCPPosition(0); }
    void CaretToEnd() { SetCPPosition(EndPosition()); }
    // Moves the caret to the start of the next paragraph; false at the last one.
    bool MoveToNextParagraph();
    bool HasSelection() const { return FCursor.hasSelection(); }
    int SelectionStart() const { return FCursor.selectionStart(); }
    int SelectionLength() const { return FCursor.selectionEnd() - FCursor.selectionStart(); }
    void SetSelection(int start, int length); // clamped; the caret ends at start + length
    void SelectAll();
    void HideSelection();         // the selection is dropped, the caret stays
    QString SelectedText() const; // plain, paragraphs joined by '\n'
    // RTF of the selected part (nothing selected: an empty document).
    std::string SelectionToRtf() const;
    void DeleteSelection();
    // Text cursor of the caret, for the note editor and for edits the class does not offer.
    QTextCursor& Cursor() { return FCursor; }

    // --- typing ----------------------------------------------------------------------
    // The writing attributes: the character format that typed text takes.
    QTextCharFormat WritingAttributes() const { return FWriting; }
    void SetWritingAttributes(const QTextCharFormat& format) { FWriting = format; }
    void SetWritingFont(const QString& family, double points, bool bold, bool italic, bool underline,
                        bool strike);
    QString WritingFontFamily() const;
    // The default font: the document's font where a text gives no family or size (a size of 0 or
    // less gives none), and its style, bold and italic, written into the writing attributes. The
    // style is not the document's: text read without a style of its own is regular text.
    void SetDefaultFont(const QString& family, double points, bool bold = false, bool italic = false);
    // The default font family the document's RTF names (\deff): "" when it names none. Setting
    // one also makes it the family of the default font.
    QString DefaultFontFamily() const { return FDefaultFamily; }
    void SetDefaultFontFamily(const QString& family);
    void InsertText(const QString& text); // at the caret, in the writing attributes
    // The text as InsertText inserts it: what would break the paragraph or make a frame or an
    // object becomes a line separator.
    static QString TypedText(const QString& text);
    // Inserts a paragraph break at the caret; inside a table cell a line separator.
    void InsertParagraphBreak();
    // Inserts a field (its instruction, "PAGE", "DATE", ...) showing its result text.
    void InsertField(const QString& instruction, const QString& result);

    // --- paragraphs ------------------------------------------------------------------
    int ParagraphCount() const { return FDoc->blockCount(); }
    int ParagraphAt(int position) const; // number of the paragraph holding the position
    int CurrentParagraph() const { return ParagraphAt(FCursor.position()); }
    int ParagraphStart(int paragraph) const;
    QString ParagraphText(int paragraph) const;
    bool IsTableCell(int paragraph) const;
    // The row of the cell and its place among the cells of that row, counting the cells
    // merged into others as their RTF rows hold them (so spans change only the layout);
    // -1 outside a table.
    int CellRow(int paragraph) const;
    int CellColumn(int paragraph) const;
    int TableRowCount(int paragraph) const;    // 0 outside a table
    int TableColumnCount(int paragraph) const; // the most cells of a row; 0 outside a table
    // Grid columns and rows the cell spans (0 outside a table).
    int CellColumnSpan(int paragraph) const;
    int CellRowSpan(int paragraph) const;
    QString CellName(int paragraph) const;
    QString CellCommand(int paragraph) const;
    // One paragraph of a table as TableCells gives it.
    struct TTableCell {
        int Paragraph = 0;
        int Row = 0;    // as CellRow
        int Column = 0; // as CellColumn
        QString Name;
        QString Command;
        QString Text;
    };
    // Every paragraph that lies in a table, in paragraph order, with what CellRow, CellColumn,
    // CellName, CellCommand and ParagraphText tell of it, in one pass over the text.
    std::vector<TTableCell> TableCells() const;
    void SetCellName(int paragraph, const QString& name);
    void SetCellCommand(int paragraph, const QString& command);
    // The new-page mark: the paragraph begins a new page.
    bool NewPage(int paragraph) const;
    void SetNewPage(int paragraph, bool on);
    // Font family of the paragraph: of its first character, or of its paragraph mark
    // when it is empty.
    QString ParagraphFontFamily(int paragraph) const;
    // Gives every character of the paragraph, and its mark, the font family and size.
    void SetParagraphFont(int paragraph, const QString& family, double points);
    // The font properties the format sets, merged into the paragraph's text and its mark.
    void MergeParagraphFont(int paragraph, const QTextCharFormat& font);
    // Replaces the paragraph's text, keeping the character attributes of its first
    // character (of its mark when empty).
    void ReplaceParagraphText(int paragraph, const QString& text);
    // Deletes the paragraph with its break; false for the only paragraph and for the
    // paragraphs the document needs around a table.
    bool DeleteParagraph(int paragraph);
    // Inserts an empty paragraph before the given one (before a table: in front of it).
    void InsertParagraphBefore(int paragraph);
    // Inserts a table of rows x columns at the caret (in a paragraph of its own).
    void InsertTable(int rows, int columns);

    // --- lists -----------------------------------------------------------------------
    // The bullet of the lists this program makes: a character of the system code page (1252)
    // in a font. Shared by every document.
    static void SetBulletSymbol(const QString& font, int code);
    static QString BulletFont();
    static QChar BulletCharacter();
    // Makes the paragraph an item of a bullet list of that bullet (joining the list of the
    // paragraph before it when that is one), indented as the list's level is (the bullet where
    // the first line begins, the text at the hanging indent), or no list item again (the list's
    // indents going with it).
    void SetBulletList(int paragraph, bool on);
    // The list level of the paragraph (0 the outermost), -1 when it is no list item.
    int ListLevel(int paragraph) const;
    // The bullet or number shown before the paragraph ("" when it is no list item).
    QString ListItemText(int paragraph) const;

    // --- character styles, bookmarks -------------------------------------------------
    void SetHidden(int start, int length, bool on);
    void SetBookmarkStyle(int start, int length, bool on);
    bool IsHiddenAt(int position) const;        // the character at position
    bool IsBookmarkStyleAt(int position) const; // the character at position
    bool HasHiddenText() const;
    // Deletes every hidden character; true when there was one.
    bool DeleteHiddenText();
    // Deletes every character whose format `deleted` accepts; true when any was.
    bool DeleteCharsWhere(const std::function<bool(const QTextCharFormat&)>& deleted);
    // Gives every hidden character the bookmark style too; true when there was one.
    bool MarkHiddenAsBookmarks();
    // Names the characters of the range as a bookmark.
    void AddBookmark(const QString& name, int start, int length);
    // Start position of the named bookmark, -1 when there is none.
    int FindBookmark(const QString& name) const;
    // Start position of the first bookmark starting at or after the position, -1 when none.
    int NextBookmark(int from) const;
    QString BookmarkNameAt(int position) const; // "" when none
    struct TBookmark {
        int Start = 0;
        QString Name;
    };
    // Every bookmark start in position order, as NextBookmark finds them one by one, in one
    // pass over the text.
    std::vector<TBookmark> Bookmarks() const;

    // --- finder ----------------------------------------------------------------------
    // Position of the first occurrence of the text at or after from, letter case
    // ignored (Unicode case folding), -1 when none. With wholeWord the find must not
    // touch a word character (IsWordCharacter) on either side.
    int Find(const QString& text, int from, bool wholeWord) const;
    static int FindIn(const QString& haystack, const QString& text, int from, bool wholeWord);
    // Whether the character belongs to a word for the finder: a letter or number of any script, a
    // combining mark (the accent of a letter written apart from it), or the underscore.
    static bool IsWordCharacter(char32_t c);

    // --- state of the control --------------------------------------------------------
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on) { FReadOnly = on; }
    bool ProtectHidden() const { return FProtectHidden; }
    void SetProtectHidden(bool on) { FProtectHidden = on; }
    bool Modified() const { return FDoc->isModified(); }
    void SetModified(bool on) { FDoc->setModified(on); }
    // Suspending display updates nests; a document without a view only counts.
    void BeginUpdate() { ++FUpdateLock; }
    void EndUpdate()
    {
        if (FUpdateLock > 0)
            --FUpdateLock;
    }
    bool Updating() const { return FUpdateLock > 0; }
    // The edits between BeginEdits and EndEdits (they nest) are one step of undo, and the
    // document finishes them once, at the last EndEdits.
    void BeginEdits() { QTextCursor(FDoc.get()).beginEditBlock(); }
    void EndEdits() { QTextCursor(FDoc.get()).endEditBlock(); }

private:
    TWPRichText* SubPart(std::unique_ptr<TWPRichText>& part);
    // Calls `visit` with the body's document, then the header's and the footer's where made.
    void ForEachDocument(const std::function<void(QTextDocument&)>& visit) const;
    // The images and bytes of the pictures the document names, from the one their text came from.
    void CopyPictures(const QTextDocument& from);

    std::unique_ptr<QTextDocument> FDoc;
    std::unique_ptr<TWPRichText> FHeader;
    std::unique_ptr<TWPRichText> FFooter;
    bool FWithHeaderFooter;
    QTextCursor FCursor;
    QTextCharFormat FWriting;
    WPFormat::TPageSettings FPage;
    int FPageMode = 0;
    QString FDefaultFamily;
    bool FReadOnly = false;
    bool FProtectHidden = false;
    int FUpdateLock = 0;
    std::unique_ptr<TWPRichText> FTwin;
    // The revisions of the documents (body, header, footer where made) when the twin was given.
    std::vector<int> FTwinRevisions;

    std::vector<int> Revisions() const;
    QTextBlock Block(int paragraph) const;
    void SetCharProperty(int start, int length, int property, const QVariant& value);
    bool DeleteCharsWith(int property);
};

// Holds a pair of a document's Begin/End calls open for the life of the object: display updates
// suspended (TWPUpdateLock) or the edits made one (TWPEditBlock).
template <void (TWPRichText::*Begin)(), void (TWPRichText::*End)()> class TWPScope
{
public:
    explicit TWPScope(TWPRichText& text) : FText(text) { (FText.*Begin)(); }
    ~TWPScope() { (FText.*End)(); }
    TWPScope(const TWPScope&) = delete;
    TWPScope& operator=(const TWPScope&) = delete;

private:
    TWPRichText& FText;
};

using TWPUpdateLock = TWPScope<&TWPRichText::BeginUpdate, &TWPRichText::EndUpdate>;
using TWPEditBlock = TWPScope<&TWPRichText::BeginEdits, &TWPRichText::EndEdits>;
