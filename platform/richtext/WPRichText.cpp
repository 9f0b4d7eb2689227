/*
 * Keeps a rich-text body in a QTextDocument, with optional header and footer parts that are each
 * another TWPRichText built without parts of their own, a cursor (FCursor) that the caret,
 * selection and typing calls share, and a writing format (FWriting) that typed text and fields
 * take. Loading from RTF, HTML or plain text replaces the body and rebuilds the cursor at the
 * start; inserting data goes into a temporary part whose content is pasted at the cursor.
 * Paragraph-numbered calls look up blocks by number, and table calls turn Qt's grid of cells into
 * counts of RTF cells, using a JSON list of merged parts kept on a cell's first paragraph. Hidden
 * text, bookmark style and bookmark names are character properties set fragment by fragment. A
 * twin object can be parked and is handed back only while no document's revision has changed since
 * it was parked.
 */
#include "WPRichText.h"

#include "RtfDocument.h"
#include "RtfFormats.h"
#include "RtfReader.h"
#include "WPCopy.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// The character that ends just before the position and the one that starts at it, a surrogate
// pair read as one character.
char32_t CharacterBefore(const QString& text, qsizetype position)
{
    // Needs position >= 1; a low surrogate without a high one before it is returned as it stands.
    const char16_t last = text.at(position - 1).unicode();
    if (QChar::isLowSurrogate(last) && position >= 2 &&
        QChar::isHighSurrogate(text.at(position - 2).unicode()))
        return QChar::surrogateToUcs4(text.at(position - 2).unicode(), last);
    return last;
}

char32_t CharacterAt(const QString& text, qsizetype position)
{
    // Needs position < text.size(); a high surrogate at the end of the string, or one not followed
    // by a low surrogate, is returned alone.
    const char16_t first = text.at(position).unicode();
    if (QChar::isHighSurrogate(first) && position + 1 < text.size() &&
        QChar::isLowSurrogate(text.at(position + 1).unicode()))
        return QChar::surrogateToUcs4(first, text.at(position + 1).unicode());
    return first;
}

} // namespace

// Header and footer are not made here: SubPart creates them on first request, and only when
// withHeaderFooter is true.
TWPRichText::TWPRichText(bool withHeaderFooter)
    : FDoc(std::make_unique<QTextDocument>()), FWithHeaderFooter(withHeaderFooter), FCursor(FDoc.get())
{
    FDoc->setUndoRedoEnabled(true);
}

// Returns the existing part, or creates it when there is none and this object may have parts;
// otherwise returns null, so callers must check the result.
TWPRichText* TWPRichText::SubPart(std::unique_ptr<TWPRichText>& part)
{
    if (!part && FWithHeaderFooter)
        part = std::make_unique<TWPRichText>(false);
    return part.get();
}

TWPRichText::~TWPRichText() = default;

void TWPRichText::MoveToThread(QThread* thread)
{
    // The body, header and footer documents move, and the parked twin is moved too, recursively
    // with its own parts.
    ForEachDocument([thread](QTextDocument& document) { document.moveToThread(thread); });
    if (FTwin)
        FTwin->MoveToThread(thread);
}

void TWPRichText::Swap(TWPRichText& other) noexcept
{
    using std::swap;
    // The documents themselves stay where they are in memory (only the owning pointers change
    // hands), so each swapped FCursor still points into the document it now travels with.
    swap(FDoc, other.FDoc);
    swap(FHeader, other.FHeader);
    swap(FFooter, other.FFooter);
    swap(FWithHeaderFooter, other.FWithHeaderFooter);
    swap(FCursor, other.FCursor);
    swap(FWriting, other.FWriting);
    swap(FPage, other.FPage);
    swap(FPageMode, other.FPageMode);
    swap(FDefaultFamily, other.FDefaultFamily);
    swap(FReadOnly, other.FReadOnly);
    swap(FProtectHidden, other.FProtectHidden);
    swap(FUpdateLock, other.FUpdateLock);
    swap(FTwin, other.FTwin);
    swap(FTwinRevisions, other.FTwinRevisions);
}

std::vector<int> TWPRichText::Revisions() const
{
    std::vector<int> revisions;
    // The order is body, then header, then footer (each recursively); an absent part adds no
    // entry, so creating a header or footer later changes the vector's length.
    ForEachDocument([&revisions](QTextDocument& document) { revisions.push_back(document.revision()); });
    return revisions;
}

void TWPRichText::SetTwin(std::unique_ptr<TWPRichText> twin)
{
    FTwin = std::move(twin);
    // The snapshot of revisions that TakeTwin compares against.
    FTwinRevisions = Revisions();
}

std::unique_ptr<TWPRichText> TWPRichText::TakeTwin()
{
    // Any edit since SetTwin, or a header or footer created since then, changes Revisions() and
    // makes the twin unavailable; on success FTwin is left empty.
    if (!FTwin || Revisions() != FTwinRevisions)
        return nullptr;
    return std::move(FTwin);
}

void TWPRichText::PrepareReadingAside() const
{
    // Calls rootFrame() on every document and discards the result, ahead of reads made aside.
    ForEachDocument([](QTextDocument& document) { document.rootFrame(); });
}

void TWPRichText::ForEachDocument(const std::function<void(QTextDocument&)>& visit) const
{
    // The body is visited before the header and footer, matching the order Revisions() relies on.
    visit(*FDoc);
    for (const TWPRichText* part : {FHeader.get(), FFooter.get()})
        if (part)
            part->ForEachDocument(visit);
}

// --- whole text ----------------------------------------------------------------------

void TWPRichText::ClearBody()
{
    FDoc->clear();
    // A fresh cursor at position 0, with no selection; the writing format FWriting is kept.
    FCursor = QTextCursor(FDoc.get());
}

void TWPRichText::Clear()
{
    // Header and footer are emptied but kept, so their page settings objects and SubPart pointers
    // stay valid.
    ClearBody();
    if (FHeader)
        FHeader->ClearBody();
    if (FFooter)
        FFooter->ClearBody();
}

bool TWPRichText::IsEmpty() const
{
    // One block holding at most its paragraph mark and no child frame (a table is a child frame);
    // character and paragraph formats do not count.
    return FDoc->blockCount() == 1 && FDoc->firstBlock().length() <= 1 &&
           FDoc->rootFrame()->childFrames().isEmpty();
}

std::string TWPRichText::SaveToRtf() const
{
    return RtfDocument::Save(*this);
}

void TWPRichText::LoadFromRtf(const std::string& bytes)
{
    // Empty input goes to the RTF loader as well; anything else that does not look like RTF is
    // read as UTF-8 plain text after clearing the header and footer too.
    if (RtfReader::LooksLikeRtf(bytes) || bytes.empty())
        RtfDocument::Load(bytes, *this);
    else {
        Clear();
        LoadFromPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    FCursor = QTextCursor(FDoc.get());
}

void TWPRichText::Assign(const TWPRichText& source)
{
    // TWPCopy does the whole copy.
    TWPCopy(source, *this).Run();
}

void TWPRichText::CopyPictures(const QTextDocument& from)
{
    // Pictures are copied once per image fragment, so an image used twice is copied twice; call
    // this before pasting a fragment from `from`, so its image names resolve in this body.
    for (QTextBlock b = from.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat())
                CopyPictureResources(from, *FDoc, f.toImageFormat().name());
}

QString TWPRichText::PlainText() const
{
    QString text;
    // Paragraphs are joined by one '\n' with none after the last; U+2028 line breaks inside a
    // paragraph stay. Example: paragraphs "ab" and "c" give "ab\nc", where "c" is at offset 3 as
    // in the document.
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next()) {
        if (b != FDoc->begin())
            text += QLatin1Char('\n');
        text += b.text();
    }
    return text;
}

QStringList TWPRichText::Lines() const
{
    QStringList lines;
    // Each paragraph is split at its U+2028 line breaks as well, so an empty document gives one
    // empty line.
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (const QString& line : b.text().split(QChar(0x2028)))
            lines.append(line);
    return lines;
}

void TWPRichText::LoadFromPlainText(const QString& text)
{
    ClearBody();
    QString body = text;
    // CR LF is turned into one LF before lone CRs are, so "\r\n" makes one break and not two.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Characters that would make frames or objects are not text.
    for (QChar& c : body)
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 || c.unicode() == 0xFFFC || c.unicode() == 0)
            c = QChar(0xFFFD);
    // insertText makes a new paragraph at each '\n', so after this every break in the text becomes
    // a paragraph mark.
    body.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    // Only one break is dropped: "a\nb\n" gives two paragraphs, while "a\n\n" gives "a" followed
    // by an empty paragraph.
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1); // a line break ends the last line; it starts no paragraph
    QTextCursor cursor(FDoc.get());
    cursor.insertText(body);
    FCursor = QTextCursor(FDoc.get());
}

QString TWPRichText::ToHtml() const
{
    return FDoc->toHtml();
}

void TWPRichText::LoadFromHtml(const QString& html)
{
    ClearBody();
    // Only the body is replaced; the header and footer keep their content.
    FDoc->setHtml(html);
    FCursor = QTextCursor(FDoc.get());
}

void TWPRichText::InsertData(const std::string& bytes)
{
    // RTF is loaded into a temporary part without header or footer; its pictures are copied before
    // the paste so the pasted images find their resources here.
    if (RtfReader::LooksLikeRtf(bytes)) {
        TWPRichText part(false);
        RtfDocument::Load(bytes, part);
        CopyPictures(*part.FDoc);
        FCursor.insertFragment(QTextDocumentFragment(part.FDoc.get()));
        return;
    }
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // HTML is recognised only by a leading tag in the first 256 characters, trimmed and compared
    // in lower case.
    const QString start = text.left(256).trimmed().toLower();
    if (start.startsWith(QLatin1String("<html")) || start.startsWith(QLatin1String("<!doctype html")))
        FCursor.insertFragment(QTextDocumentFragment::fromHtml(text));
    else {
        // Plain text goes through LoadFromPlainText so that it gets the same break and
        // frame-character handling, and its line breaks become paragraphs.
        TWPRichText part(false);
        part.LoadFromPlainText(text);
        FCursor.insertFragment(QTextDocumentFragment(part.FDoc.get()));
    }
}

// --- header, footer, page ------------------------------------------------------------

void TWPRichText::SetPageMode(int mode)
{
    // Modes outside 0..3 fall back to 0.
    FPageMode = mode >= 0 && mode <= 3 ? mode : 0;
}

// --- caret and selection -------------------------------------------------------------

int TWPRichText::EndPosition() const
{
    // characterCount includes the final paragraph mark, so the last place a caret can stand is one
    // before it; an empty document gives 0.
    return std::max(0, FDoc->characterCount() - 1);
}

void TWPRichText::SetCPPosition(int position)
{
    FCursor.setPosition(std::clamp(position, 0, EndPosition()));
}

bool TWPRichText::MoveToNextParagraph()
{
    // Inside a table the next block is usually the next cell's paragraph; at the last block the
    // cursor stays where it is and false is returned.
    QTextBlock next = FCursor.block().next();
    if (!next.isValid())
        return false;
    FCursor.setPosition(next.position());
    return true;
}

void TWPRichText::SetSelection(int start, int length)
{
    const int end = EndPosition();
    const int a = std::clamp(start, 0, end);
    // A negative length counts as 0 and both ends are clamped: start 5, length 10 in a document
    // whose EndPosition is 8 selects 5..8; start -3, length 5 selects 0..2.
    const int b = std::clamp(start + std::max(0, length), 0, end);
    FCursor.setPosition(a);
    FCursor.setPosition(b, QTextCursor::KeepAnchor);
}

void TWPRichText::SelectAll()
{
    FCursor.setPosition(0);
    // The selection stops before the final paragraph mark.
    FCursor.setPosition(EndPosition(), QTextCursor::KeepAnchor);
}

void TWPRichText::HideSelection()
{
    FCursor.clearSelection();
}

QString TWPRichText::SelectedText() const
{
    // Qt's selectedText reports paragraph breaks as U+2029; they and frame marks become '\n',
    // while U+2028 line breaks stay.
    QString text = FCursor.selectedText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QLatin1Char('\n');
    return text;
}

std::string TWPRichText::SelectionToRtf() const
{
    TWPRichText part(false);
    // With no selection the result is the RTF of an empty document.
    if (FCursor.hasSelection()) {
        QTextCursor target(part.FDoc.get());
        target.insertFragment(FCursor.selection());
    }
    return part.SaveToRtf();
}

void TWPRichText::DeleteSelection()
{
    FCursor.removeSelectedText();
}

// --- typing --------------------------------------------------------------------------

void TWPRichText::SetWritingFont(const QString& family, double points, bool bold, bool italic, bool underline,
                                 bool strike)
{
    // A size of 0 or less keeps the current size; weight, italic, underline and strike-out are
    // always set, so false values clear them.
    WPFormat::SetFontFamily(FWriting, family);
    if (points > 0)
        FWriting.setFontPointSize(points);
    FWriting.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    FWriting.setFontItalic(italic);
    FWriting.setFontUnderline(underline);
    FWriting.setFontStrikeOut(strike);
}

QString TWPRichText::WritingFontFamily() const
{
    // The first family of the writing format, else the document's default family.
    if (FWriting.hasProperty(QTextFormat::FontFamilies))
        return FWriting.fontFamilies().toStringList().value(0);
    return FDoc->defaultFont().family();
}

void TWPRichText::SetDefaultFont(const QString& family, double points, bool bold, bool italic)
{
    // Family and size go to the document's default font; bold and italic go only to the writing
    // format.
    QFont font(family);
    if (points > 0)
        font.setPointSizeF(points);
    FDoc->setDefaultFont(font);
    FWriting.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    FWriting.setFontItalic(italic);
}

void TWPRichText::SetDefaultFontFamily(const QString& family)
{
    FDefaultFamily = family;
    // The family is remembered even when empty, but an empty one leaves the document's default
    // font unchanged.
    if (family.isEmpty())
        return;
    QFont font = FDoc->defaultFont();
    // Only the family changes; the default font's size and style stay.
    font.setFamilies(QStringList{family});
    FDoc->setDefaultFont(font);
}

QString TWPRichText::TypedText(const QString& text)
{
    QString clean = text;
    // Every paragraph break and frame or object character becomes a line break U+2028, so typed
    // text never splits or adds a paragraph.
    for (QChar& c : clean)
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 || c.unicode() == 0xFFFC ||
            c == QChar::ParagraphSeparator || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QChar(0x2028);
    return clean;
}

void TWPRichText::InsertText(const QString& text)
{
    FCursor.insertText(TypedText(text), FWriting);
}

void TWPRichText::InsertParagraphBreak()
{
    // Inside a table cell a line break in the writing format is inserted instead of a new block;
    // outside, insertBlock splits the paragraph with the cursor's current formats.
    if (FCursor.currentTable())
        FCursor.insertText(QString(QChar(0x2028)), FWriting);
    else
        FCursor.insertBlock();
}

void TWPRichText::InsertField(const QString& instruction, const QString& result)
{
    QTextCharFormat format = FWriting;
    // The trimmed instruction is stored on every character of the shown text, which is how the
    // field is recognised later.
    format.setProperty(WPFormat::PropFieldInst, instruction.trimmed());
    // An empty result shows the instruction itself; if both are empty nothing is inserted and the
    // field is dropped.
    QString text = result.isEmpty() ? instruction.trimmed() : result;
    text.replace(QChar::ParagraphSeparator, QChar(0x2028));
    if (text.isEmpty())
        return;
    FCursor.insertText(text, format);
}

// --- paragraphs ----------------------------------------------------------------------

QTextBlock TWPRichText::Block(int paragraph) const
{
    // An unknown number gives an invalid block; callers either check it or rely on an invalid
    // block yielding empty text and formats.
    return FDoc->findBlockByNumber(paragraph);
}

int TWPRichText::ParagraphAt(int position) const
{
    // Positions out of range are clamped, so -5 gives paragraph 0.
    return FDoc->findBlock(std::clamp(position, 0, EndPosition())).blockNumber();
}

int TWPRichText::ParagraphStart(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    // -1 when there is no such paragraph.
    return b.isValid() ? b.position() : -1;
}

QString TWPRichText::ParagraphText(int paragraph) const
{
    return Block(paragraph).text();
}

bool TWPRichText::IsTableCell(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    return b.isValid() && QTextCursor(b).currentTable() != nullptr;
}

namespace
{

// How many RTF cells of row r a grid cell stands for: itself in its first row and the cells
// merged into it there; in a row further down, the cells merged into it in that row (or one,
// the continuation every spanned row has).
// The same for the row `offset` rows below the cell's first row.
int CellsInRowAt(const QTextDocument& doc, const QTextTableCell& cell, int offset)
{
    // The property is a JSON array of objects whose "o" value is a row offset from the cell's
    // first row. Example: [{"o":0},{"o":1},{"o":1}] gives 2 at offset 0 (the cell plus one part),
    // 2 at offset 1, and 1 at offset 2; a missing or unparsable property counts as no parts.
    const QString parts =
        doc.findBlock(cell.firstPosition()).blockFormat().stringProperty(WPFormat::PropCellParts);
    int count = 0;
    if (!parts.isEmpty())
        for (const QJsonValue& v : QJsonDocument::fromJson(parts.toUtf8()).array())
            count += v.toObject().value(QStringLiteral("o")).toInt() == offset ? 1 : 0;
    if (offset == 0)
        return count + 1;
    return std::max(count, 1);
}

int CellsInRow(const QTextDocument& doc, const QTextTableCell& cell, int r)
{
    // r must be a row the cell spans; the offset is taken from the row where the cell begins.
    return CellsInRowAt(doc, cell, r - cell.row());
}

// The number of RTF cells of row r before grid column column.
int CellsBefore(const QTextDocument& doc, const QTextTable& table, int r, int column)
{
    // Column spans are jumped over so a merged cell counts once. Example: cell A spanning grid
    // columns 0-1 and cell B at column 2; for column 2, c=0 finds A, adds 1, then jumps to c=2 and
    // stops, giving 1.
    int count = 0;
    for (int c = 0; c < column;) {
        const QTextTableCell cell = table.cellAt(r, c);
        count += CellsInRow(doc, cell, r);
        c = std::max(c + 1, cell.column() + std::max(1, cell.columnSpan()));
    }
    return count;
}

// Shared by every TWPRichText in the program, not per document; SetBulletSymbol changes them for
// all.
QString BulletFontName = QStringLiteral("Courier New");
QChar BulletChar(0x2022);

} // namespace

int TWPRichText::CellRow(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return -1;
    QTextCursor c(b);
    QTextTable* t = c.currentTable();
    // The grid row where the paragraph's cell begins, even for a paragraph of a cell that spans
    // several rows.
    return t ? t->cellAt(c).row() : -1;
}

int TWPRichText::CellColumn(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return -1;
    QTextCursor c(b);
    QTextTable* t = c.currentTable();
    if (!t)
        return -1;
    const QTextTableCell cell = t->cellAt(c);
    // A count of RTF cells before the cell in its first row, not Qt's grid column.
    return CellsBefore(*FDoc, *t, cell.row(), cell.column());
}

int TWPRichText::TableRowCount(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    QTextTable* t = b.isValid() ? QTextCursor(b).currentTable() : nullptr;
    return t ? t->rows() : 0;
}

int TWPRichText::TableColumnCount(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    QTextTable* t = b.isValid() ? QTextCursor(b).currentTable() : nullptr;
    if (!t)
        return 0;
    int most = 0;
    for (int r = 0; r < t->rows(); ++r)
        most = std::max(most, CellsBefore(*FDoc, *t, r, t->columns()));
    return most;
}

int TWPRichText::CellColumnSpan(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    // The cursor is built even for an invalid block, but currentTable is only asked for a valid
    // one; 0 outside a table.
    QTextCursor c(b);
    QTextTable* t = b.isValid() ? c.currentTable() : nullptr;
    return t ? t->cellAt(c).columnSpan() : 0;
}

int TWPRichText::CellRowSpan(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    QTextCursor c(b);
    QTextTable* t = b.isValid() ? c.currentTable() : nullptr;
    return t ? t->cellAt(c).rowSpan() : 0;
}

QString TWPRichText::CellName(int paragraph) const
{
    // Empty when the property is missing or the paragraph does not exist.
    return Block(paragraph).blockFormat().stringProperty(WPFormat::PropCellName);
}

QString TWPRichText::CellCommand(int paragraph) const
{
    return Block(paragraph).blockFormat().stringProperty(WPFormat::PropCellCommand);
}

namespace
{

// The table a position lies in (the innermost one), as a cursor there finds it.
QTextTable* TableAt(const QTextDocument& doc, int position)
{
    // frameAt gives the innermost frame at the position; climbing its parents skips frames that
    // are not tables.
    for (QTextFrame* frame = doc.frameAt(position); frame; frame = frame->parentFrame())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    return nullptr;
}

} // namespace

namespace
{

// A cell of a table as TableCells walks it: where it starts in the grid, and how many RTF cells
// come before it in that row (what CellColumn tells of its paragraphs).
struct TGridCell {
    QTextTableCell Cell;
    // The grid row where the cell begins.
    int Row = 0;
    // RTF cells before this cell in its first row, as CellColumn reports for its paragraphs.
    int Column = 0;
};

// The cells of the table in row-major order (the order of their paragraphs), each once. A grid
// place that holds the cell of the place to its left or above is covered by that cell's span:
// its RTF cells are counted in its row, but the cell is listed where it begins.
void CollectGridCells(const QTextDocument& doc, const QTextTable& table, std::vector<TGridCell>& cells)
{
    cells.clear();
    const int columns = table.columns();
    // For each column, the cell of the row above and the row it begins in.
    std::vector<std::pair<QTextTableCell, int>> above(static_cast<size_t>(columns));
    for (int r = 0; r < table.rows(); ++r) {
        int count = 0;
        QTextTableCell left;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            auto& [upper, firstRow] = above[static_cast<size_t>(c)];
            // The same cell as in the row above means a row span. Example: a 2x2 grid where A
            // spans column 0 over both rows and B, C are at column 1: row 0 lists A at 0 and B at
            // 1; in row 1, A is from above and adds 1, so C is listed at 1.
            const bool fromAbove = r > 0 && cell == upper;
            // The left test comes first, so a cell spanning both rows and columns is counted once
            // per row, at its first column.
            if (c > 0 && cell == left) {
                // Covered by the span of the cell to the left: nothing more to count.
            } else if (fromAbove)
                count += CellsInRowAt(doc, cell, r - firstRow);
            else {
                cells.push_back({cell, r, count});
                count += CellsInRowAt(doc, cell, 0);
            }
            // A cell from above keeps its recorded first row, so the offset passed to CellsInRowAt
            // keeps growing down the span.
            if (!fromAbove) {
                upper = cell;
                firstRow = r;
            }
            left = cell;
        }
    }
}

} // namespace

std::vector<TWPRichText::TTableCell> TWPRichText::TableCells() const
{
    std::vector<TTableCell> cells;
    const QTextTable* table = nullptr;
    // The cells of the current table; the paragraphs come in their order, so the cell of the next
    // paragraph is the one of the last paragraph or one after it.
    std::vector<TGridCell> grid;
    size_t next = 0;
    int paragraph = 0;
    // One entry for each paragraph inside a table, in document order; paragraphs outside tables
    // are skipped but still counted in `paragraph`.
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next(), ++paragraph) {
        const int position = b.position();
        QTextTable* t = TableAt(*FDoc, position);
        if (!t)
            continue;
        // Entering a different table, including a nested one or coming back out of it, rebuilds
        // the grid and restarts the search at its first cell.
        if (t != table) {
            table = t;
            CollectGridCells(*FDoc, *t, grid);
            next = 0;
        }
        const QTextTableCell cell = t->cellAt(position);
        // The search starts at the last found cell, so a cell with several paragraphs matches
        // again at the same index.
        size_t k = next;
        while (k < grid.size() && !(grid[k].Cell == cell))
            ++k;
        if (k == grid.size()) // not met in order: looked for from the start
            for (k = 0; k < grid.size() && !(grid[k].Cell == cell);)
                ++k;
        TTableCell found;
        found.Paragraph = paragraph;
        if (k < grid.size()) {
            next = k;
            found.Row = grid[k].Row;
            found.Column = grid[k].Column;
        } else {
            // A cell not found in the grid gets its first row and a CellsBefore count instead.
            found.Row = cell.row();
            found.Column = CellsBefore(*FDoc, *t, cell.row(), cell.column());
        }
        const QTextBlockFormat format = b.blockFormat();
        found.Name = format.stringProperty(WPFormat::PropCellName);
        found.Command = format.stringProperty(WPFormat::PropCellCommand);
        found.Text = b.text();
        cells.push_back(std::move(found));
    }
    return cells;
}

namespace
{

void SetBlockProperty(QTextDocument* doc, const QTextBlock& block, int property, const QVariant& value)
{
    if (!block.isValid())
        return;
    QTextCursor c(block);
    QTextBlockFormat f = block.blockFormat();
    // A null value or an empty string removes the property rather than storing an empty one.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        f.clearProperty(property);
    else
        f.setProperty(property, value);
    // setBlockFormat replaces the paragraph's whole format with the edited copy, so other block
    // properties carry over unchanged.
    c.setBlockFormat(f);
    (void)doc;
}

} // namespace

void TWPRichText::SetCellName(int paragraph, const QString& name)
{
    SetBlockProperty(FDoc.get(), Block(paragraph), WPFormat::PropCellName, name);
}

void TWPRichText::SetCellCommand(int paragraph, const QString& command)
{
    SetBlockProperty(FDoc.get(), Block(paragraph), WPFormat::PropCellCommand, command);
}

bool TWPRichText::NewPage(int paragraph) const
{
    // Only the AlwaysBefore bit is tested; other page-break bits are ignored.
    return (Block(paragraph).blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
}

void TWPRichText::SetNewPage(int paragraph, bool on)
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return;
    QTextBlockFormat f = b.blockFormat();
    if (on)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    else
        f.clearProperty(QTextFormat::PageBreakPolicy);
    QTextCursor(b).setBlockFormat(f);
}

QString TWPRichText::ParagraphFontFamily(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return QString();
    // An empty paragraph has no fragment, so its block character format is used; otherwise the
    // first fragment's format decides.
    QTextCharFormat f = b.charFormat();
    auto it = b.begin();
    if (!it.atEnd())
        f = it.fragment().charFormat();
    if (f.hasProperty(QTextFormat::FontFamilies))
        return f.fontFamilies().toStringList().value(0);
    // Falls back to the single-family property when no family list is set.
    return f.stringProperty(QTextFormat::FontFamily);
}

void TWPRichText::SetParagraphFont(int paragraph, const QString& family, double points)
{
    QTextCharFormat f;
    WPFormat::SetFontFamily(f, family);
    // A size of 0 or less leaves the sizes as they are.
    if (points > 0)
        f.setFontPointSize(points);
    MergeParagraphFont(paragraph, f);
}

void TWPRichText::MergeParagraphFont(int paragraph, const QTextCharFormat& font)
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return;
    QTextCursor c(b);
    // The block's character format is merged too, which covers the paragraph mark and text later
    // typed into an empty paragraph.
    c.mergeBlockCharFormat(font);
    // The selection runs from the paragraph's start to before its mark, so every run in it is
    // merged, keeping their other properties.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.mergeCharFormat(font);
}

void TWPRichText::ReplaceParagraphText(int paragraph, const QString& text)
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return;
    const auto it = b.begin();
    // The new text takes the first run's format (or the block's for an empty paragraph); formats
    // of later runs are lost.
    const QTextCharFormat f = it.atEnd() ? b.charFormat() : it.fragment().charFormat();
    QTextCursor c(b);
    // The whole paragraph up to its mark (a block's length counts the mark).
    c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    // Characters that would break the paragraph or make frames or objects become line breaks; a
    // text without them (most are) is inserted as it is.
    auto breaking = [](QChar ch) {
        return ch.unicode() == 0xFDD0 || ch.unicode() == 0xFDD1 || ch.unicode() == 0xFFFC ||
               ch == QChar::ParagraphSeparator || ch == QLatin1Char('\n') || ch == QLatin1Char('\r');
    };
    // The cleaning matches TypedText: the result always stays one paragraph.
    if (std::none_of(text.begin(), text.end(), breaking)) {
        c.insertText(text, f);
        return;
    }
    QString clean = text;
    for (QChar& ch : clean)
        if (breaking(ch))
            ch = QChar(0x2028);
    c.insertText(clean, f);
}

bool TWPRichText::DeleteParagraph(int paragraph)
{
    QTextBlock b = Block(paragraph);
    // Refuses an unknown paragraph, the only paragraph, and any table cell; false means nothing
    // changed.
    if (!b.isValid() || FDoc->blockCount() <= 1 || IsTableCell(paragraph))
        return false;
    QTextBlock prev = b.previous();
    QTextBlock next = b.next();
    const bool prevIsCell = prev.isValid() && QTextCursor(prev).currentTable();
    const bool nextIsCell = next.isValid() && QTextCursor(next).currentTable();
    // The paragraphs just before and just after a table stay.
    if (prevIsCell || nextIsCell)
        return false;
    QTextCursor c(FDoc.get());
    // From before the previous paragraph's mark to before this one's: that mark and this
    // paragraph's text go. Example: paragraphs "ab", "cd", "ef", deleting 1 leaves "ab" and "ef".
    if (prev.isValid()) {
        c.setPosition(prev.position() + prev.length() - 1);
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    } else {
        // The first paragraph has no mark before it, so its text and its own mark are selected up
        // to the next paragraph's start.
        c.setPosition(b.position());
        c.setPosition(next.position(), QTextCursor::KeepAnchor);
    }
    if (!prev.isValid()) {
        // The first paragraph goes: the next one takes its place with its own formats.
        const QTextBlockFormat bf = next.blockFormat();
        const QTextCharFormat cf = next.charFormat();
        c.removeSelectedText();
        c.setBlockFormat(bf);
        c.setBlockCharFormat(cf);
    } else
        c.removeSelectedText();
    return true;
}

void TWPRichText::InsertParagraphBefore(int paragraph)
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return;
    QTextCursor c(FDoc.get());
    // A new paragraph cannot go inside a table cell, so it is added after the paragraph that
    // stands in front of the table.
    if (QTextTable* t = QTextCursor(b).currentTable()) {
        // In front of a table: a paragraph at the end of the one before it.
        QTextBlock before = FDoc->findBlock(t->firstPosition() - 1);
        c.setPosition(before.position() + before.length() - 1);
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        return;
    }
    c.setPosition(b.position());
    // The formats are read before the split; they go to the block that carries the old text on, so
    // that paragraph keeps its look.
    const QTextBlockFormat bf = b.blockFormat();
    const QTextCharFormat cf = b.charFormat();
    c.insertBlock(bf, cf);
    // The new empty paragraph is the one before; it takes plain formats.
    QTextCursor first(FDoc->findBlock(b.position()));
    first.setBlockFormat(QTextBlockFormat());
    // The empty paragraph keeps the character format, so text typed into it looks like its
    // neighbour's.
    first.setBlockCharFormat(cf);
}

void TWPRichText::InsertTable(int rows, int columns)
{
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellSpacing(0);
    format.setCellPadding(3);
    // At least one row and one column; the table goes in at the cursor, replacing any selection,
    // with a one-unit solid border, no spacing and padding 3.
    FCursor.insertTable(std::max(1, rows), std::max(1, columns), format);
}

// --- lists ---------------------------------------------------------------------------

void TWPRichText::SetBulletSymbol(const QString& font, int code)
{
    // Changes the bullet for every document in the program, since both values are file-wide.
    BulletFontName = font;
    // The character of the system code page.
    const QString text =
        RtfReader::PlainText("{\\rtf1\\ansi\\ansicpg1252 \\'" +
                             QByteArray::number(code & 0xFF, 16).rightJustified(2, '0').toStdString() + "}");
    // Anything but exactly one character falls back to U+2022.
    BulletChar = text.size() == 1 ? text.at(0) : QChar(0x2022);
}

QString TWPRichText::BulletFont()
{
    return BulletFontName;
}

QChar TWPRichText::BulletCharacter()
{
    return BulletChar;
}

void TWPRichText::SetBulletList(int paragraph, bool on)
{
    QTextBlock b = Block(paragraph);
    if (!b.isValid())
        return;
    QTextCursor c(b);
    // The indents of the lists made here, in twips: the bullet stands where the first line
    // begins and the text at the hanging indent, as a word processor shows the list's RTF. The
    // editor draws a bullet before its paragraph's first line, so the line must leave it room.
    constexpr int left = 720;
    // In points these are 36 left and -18 first line (twips divided by 20).
    constexpr int first = -360;
    if (!on) {
        if (QTextList* list = b.textList())
            list->remove(b);
        QTextBlockFormat f = b.blockFormat();
        // Clearing the object index drops the block's link to its list.
        f.clearProperty(QTextFormat::ObjectIndex);
        // The indents the list gave go with it; indents of the paragraph's own stay.
        if (qFuzzyCompare(f.leftMargin(), left / 20.0) && qFuzzyCompare(f.textIndent(), first / 20.0)) {
            f.clearProperty(QTextFormat::BlockLeftMargin);
            f.clearProperty(QTextFormat::TextIndent);
        }
        c.setBlockFormat(f);
        return;
    }
    // A paragraph already in any list is left as it is.
    if (b.textList())
        return;
    QTextBlockFormat indents = b.blockFormat();
    indents.setLeftMargin(left / 20.0);
    indents.setTextIndent(first / 20.0);
    c.setBlockFormat(indents);
    QTextBlock previous = b.previous();
    // The paragraph joins the previous paragraph's list when that list shows the current bullet,
    // so consecutive bullets form one list.
    if (previous.isValid() && previous.textList() &&
        previous.textList()->format().stringProperty(WPFormat::PropListText) == QString(BulletChar)) {
        previous.textList()->add(b);
        return;
    }
    TRtfParaProps p;
    p.List = 1;
    // 23 is the numbering code ListItemText treats as a bullet that shows its level text alone.
    p.ListDef.Nfc = 23;
    p.ListDef.Text = QString(BulletChar);
    p.ListDef.Font = BulletFontName;
    p.ListDef.LeftIndent = left;
    p.ListDef.FirstIndent = first;
    c.createList(RtfFormats::ToListFormat(p));
}

int TWPRichText::ListLevel(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    QTextList* list = b.isValid() ? b.textList() : nullptr;
    if (!list)
        return -1;
    // -1 means the paragraph is not in a list.
    int id = 0, level = 0;
    TRtfListLevel numbering;
    RtfFormats::FromListFormat(list->format(), id, level, numbering);
    return level;
}

QString TWPRichText::ListItemText(int paragraph) const
{
    QTextBlock b = Block(paragraph);
    QTextList* list = b.isValid() ? b.textList() : nullptr;
    if (!list)
        return QString();
    int id = 0, level = 0;
    TRtfListLevel numbering;
    RtfFormats::FromListFormat(list->format(), id, level, numbering);
    if (numbering.Nfc == 23)
        return numbering.Text;
    // Code 255 shows no text.
    if (numbering.Nfc == 255)
        return QString();
    // The level text with the item's number in its level's place.
    const int number = list->itemNumber(b) + numbering.Start;
    QString digits;
    if (numbering.Nfc == 1 || numbering.Nfc == 2) {
        static const std::pair<int, const char*> romans[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
        // Roman numbers are clamped to 1..3999: 14 gives "XIV", or "xiv" for code 2; 0 becomes
        // "I".
        int rest = std::clamp(number, 1, 3999);
        for (const auto& [value, letters] : romans)
            for (; rest >= value; rest -= value)
                digits += QLatin1String(letters);
        if (numbering.Nfc == 2)
            digits = digits.toLower();
    } else if (numbering.Nfc == 3 || numbering.Nfc == 4) {
        const int n = std::max(number, 1) - 1;
        // Letters repeat past Z: number 28 gives n=27, two copies of the second letter, "BB".
        digits = QString(n / 26 + 1, QChar('A' + n % 26));
        if (numbering.Nfc == 4)
            digits = digits.toLower();
    } else
        digits = QString::number(number);
    QString text;
    // Characters of code 9 and above are copied; lower codes stand for level numbers, and only the
    // one equal to this level takes the digits. Example: text "\x00." at level 0, number 3, gives
    // "3.".
    for (QChar c : numbering.Text)
        if (c.unicode() >= 9)
            text += c;
        else if (c.unicode() == level)
            text += digits;
    return text;
}

// --- character styles, bookmarks -----------------------------------------------------

void TWPRichText::SetCharProperty(int start, int length, int property, const QVariant& value)
{
    const int end = EndPosition();
    const int a = std::clamp(start, 0, end);
    // Clamped as in SetSelection, so the final paragraph mark is never changed; an empty range
    // does nothing.
    const int b = std::clamp(start + std::max(0, length), 0, end);
    if (a >= b)
        return;
    // Fragment by fragment, so that the other properties of each stay; the changes are
    // made after the walk because changing formats merges fragments.
    struct TChange {
        int Start;
        int End;
        QTextCharFormat Format;
    };
    std::vector<TChange> changes;
    for (QTextBlock block = FDoc->findBlock(a); block.isValid() && block.position() < b; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Each fragment is cut to the range, so only its overlapping part changes.
            const int fa = std::max(a, f.position());
            const int fb = std::min(b, f.position() + f.length());
            if (fa >= fb)
                continue;
            QTextCharFormat format = f.charFormat();
            // A null value or false removes the property rather than storing false; other values,
            // an empty string included, are stored.
            if (value.isNull() || (value.typeId() == QMetaType::Bool && !value.toBool()))
                format.clearProperty(property);
            else
                format.setProperty(property, value);
            changes.push_back({fa, fb, format});
        }
    QTextCursor c(FDoc.get());
    // One edit block, so the whole change is one undo step.
    c.beginEditBlock();
    for (const TChange& change : changes) {
        c.setPosition(change.Start);
        c.setPosition(change.End, QTextCursor::KeepAnchor);
        c.setCharFormat(change.Format);
    }
    c.endEditBlock();
}

void TWPRichText::SetHidden(int start, int length, bool on)
{
    SetCharProperty(start, length, WPFormat::PropHidden, on);
}

void TWPRichText::SetBookmarkStyle(int start, int length, bool on)
{
    SetCharProperty(start, length, WPFormat::PropBookmarkStyle, on);
}

namespace
{

QTextCharFormat FormatAt(const QTextDocument& doc, int position)
{
    // The format of the character at the position (a cursor reports the one before it).
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(position);
    // The position before a paragraph mark has no character after it, so an empty format is
    // returned.
    if (c.atBlockEnd())
        return QTextCharFormat();
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat();
}

} // namespace

bool TWPRichText::IsHiddenAt(int position) const
{
    // The final paragraph mark and positions out of range count as not hidden.
    if (position < 0 || position >= EndPosition())
        return false;
    return FormatAt(*FDoc, position).boolProperty(WPFormat::PropHidden);
}

bool TWPRichText::IsBookmarkStyleAt(int position) const
{
    if (position < 0 || position >= EndPosition())
        return false;
    return FormatAt(*FDoc, position).boolProperty(WPFormat::PropBookmarkStyle);
}

bool TWPRichText::HasHiddenText() const
{
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().boolProperty(WPFormat::PropHidden))
                return true;
    return false;
}

bool TWPRichText::DeleteCharsWith(int property)
{
    return DeleteCharsWhere(
        [property](const QTextCharFormat& format) { return format.boolProperty(property); });
}

bool TWPRichText::DeleteCharsWhere(const std::function<bool(const QTextCharFormat&)>& deleted)
{
    // Collect first, delete from the end, so that positions stay valid.
    std::vector<std::pair<int, int>> ranges;
    // Whole fragments are deleted; their ranges come in ascending order, so walking them backwards
    // keeps earlier positions valid.
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (deleted(f.charFormat()))
                ranges.emplace_back(f.position(), f.length());
        }
    QTextCursor c(FDoc.get());
    // All deletions are one undo step; the result tells whether anything was deleted.
    c.beginEditBlock();
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
        c.setPosition(r->first);
        c.setPosition(r->first + r->second, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.endEditBlock();
    return !ranges.empty();
}

bool TWPRichText::DeleteHiddenText()
{
    return DeleteCharsWith(WPFormat::PropHidden);
}

bool TWPRichText::MarkHiddenAsBookmarks()
{
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().boolProperty(WPFormat::PropHidden))
                ranges.emplace_back(f.position(), f.length());
        }
    // The text stays hidden and gains the bookmark style; each range is its own undo step.
    for (const auto& [start, length] : ranges)
        SetBookmarkStyle(start, length, true);
    return !ranges.empty();
}

void TWPRichText::AddBookmark(const QString& name, int start, int length)
{
    if (name.isEmpty())
        return;
    // The name is set on the clamped range and may span several fragments and paragraphs.
    SetCharProperty(start, length, WPFormat::PropBookmarkName, name);
}

int TWPRichText::FindBookmark(const QString& name) const
{
    // The first fragment carrying the name in document order; an empty name never matches and
    // gives -1.
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().stringProperty(WPFormat::PropBookmarkName) == name &&
                !name.isEmpty())
                return it.fragment().position();
    return -1;
}

int TWPRichText::NextBookmark(int from) const
{
    // A bookmark starts where a named character follows one without that name.
    QString previous;
    int previousEnd = -1;
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString name = f.charFormat().stringProperty(WPFormat::PropBookmarkName);
            // A fragment that goes on from one with the same name ending exactly at its start
            // belongs to the same bookmark, so a `from` inside a bookmark skips to the next one;
            // the next paragraph starts one past the mark, so a name running on there counts as a
            // new start.
            const bool continues = name == previous && previousEnd == f.position();
            if (!name.isEmpty() && !continues && f.position() >= from)
                return f.position();
            previous = name;
            previousEnd = f.position() + f.length();
        }
    return -1;
}

std::vector<TWPRichText::TBookmark> TWPRichText::Bookmarks() const
{
    std::vector<TBookmark> bookmarks;
    // A name is looked up once per format: a large text has many runs of few formats (and one
    // format of its own for each bookmark, which names it).
    std::unordered_map<int, QString> names;
    QString previous;
    int previousEnd = -1;
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments sharing a format index share the same format, so its name is read only
            // once.
            auto found = names.find(f.charFormatIndex());
            if (found == names.end())
                found = names
                            .emplace(f.charFormatIndex(),
                                     f.charFormat().stringProperty(WPFormat::PropBookmarkName))
                            .first;
            const QString& name = found->second;
            if (name.isEmpty()) {
                // A run without a name ends the current bookmark, so a later run of the same name
                // starts a new one.
                previous.clear();
                continue;
            }
            const int position = f.position();
            if (!(name == previous && previousEnd == position))
                bookmarks.push_back({position, name});
            previous = name;
            previousEnd = position + f.length();
        }
    return bookmarks;
}

QString TWPRichText::BookmarkNameAt(int position) const
{
    if (position < 0 || position >= EndPosition())
        return QString();
    // Empty at the final mark, out of range or at a paragraph end.
    return FormatAt(*FDoc, position).stringProperty(WPFormat::PropBookmarkName);
}

// --- finder --------------------------------------------------------------------------

int TWPRichText::FindIn(const QString& haystack, const QString& text, int from, bool wholeWord)
{
    if (text.isEmpty())
        return -1;
    // Case-insensitive; a negative start counts as 0, and a start past the end finds nothing.
    qsizetype pos = std::max(0, from);
    while (true) {
        pos = haystack.indexOf(text, pos, Qt::CaseInsensitive);
        if (pos < 0)
            return -1;
        const qsizetype end = pos + text.size();
        // A side fails only when a word character on both sides touches: text "-a" in "x-a"
        // matches as a whole word, since "-" is not a word character.
        const bool before = pos > 0 && IsWordCharacter(CharacterBefore(haystack, pos)) &&
                            IsWordCharacter(CharacterAt(text, 0));
        const bool after = end < haystack.size() && IsWordCharacter(CharacterAt(haystack, end)) &&
                           IsWordCharacter(CharacterBefore(text, text.size()));
        if (!wholeWord || (!before && !after))
            return static_cast<int>(pos);
        // The next try starts one character later, so overlapping matches are also tried.
        ++pos;
    }
}

bool TWPRichText::IsWordCharacter(char32_t c)
{
    // Within ASCII only letters, digits and underscore are word characters; beyond it letters,
    // numbers and combining marks are.
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

int TWPRichText::Find(const QString& text, int from, bool wholeWord) const
{
    // The plain text's offsets are the document's positions.
    return FindIn(PlainText(), text, from, wholeWord);
}
