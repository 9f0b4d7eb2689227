/*
 * Implements UtlWP's class methods over TWPRichText documents. Memo fields go through byte
 * strings: RTF from SaveToRtf and LoadFromRtf, or line lists joined by CR LF. Copies move the body
 * with TWPCopy or a Qt document fragment, then set each paragraph's cell name and command.
 * Cleaning edits hidden-text bookmarks, page breaks, trailing empty paragraphs and empty
 * paragraphs' fonts, and conversions round-trip through a TRichEdit. TCopyInParts keeps its
 * progress in a TState held by pointer, so each Step resumes where the previous deadline stopped
 * it; CopyRichText runs it once with a deadline that never passes.
 */
#include "richtext/UtlWP.h"

#include "DataSet.h"
#include "RichEdit.h"
#include "TempFolder.h"
#include "WPCopy.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>

namespace
{

// Copies a paragraph's cell name and command.
void CopyCellAttributes(const TWPRichText& source, int from, TWPRichText& target, int to)
{
    // Each attribute is written only when it differs, so a paragraph that already matches is left
    // as it is.
    if (target.CellName(to) != source.CellName(from))
        target.SetCellName(to, source.CellName(from));
    if (target.CellCommand(to) != source.CellCommand(from))
        target.SetCellCommand(to, source.CellCommand(from));
}

// A null part counts as empty: it stands for a header or footer not made yet.
bool EmptyPart(const TWPRichText* part)
{
    return !part || part->IsEmpty();
}

// `into` := `source`, a part not made yet being empty.
void CopyPart(const TWPRichText* source, TWPRichText* into)
{
    if (!into)
        return;
    // An empty or missing source clears the target part instead of loading an empty RTF into it.
    if (EmptyPart(source))
        into->Clear();
    else
        into->LoadFromRtf(source->SaveToRtf());
}

// Most notes have neither header nor footer: where both parts are empty nothing is copied and the
// target's part is not made (appending many notes, an audit, must not copy nothing over and over).
void CopyHeaderFooter(const TWPRichText& source, TWPRichText& target)
{
    // A part is copied when either side has text. With the source header empty and the target
    // header never made, nothing happens; with the target header holding text and the source
    // empty, the target header is cleared.
    if (!EmptyPart(source.Header()) || !EmptyPart(target.HeaderIfMade()))
        CopyPart(source.Header(), target.Header());
    if (!EmptyPart(source.Footer()) || !EmptyPart(target.FooterIfMade()))
        CopyPart(source.Footer(), target.Footer());
    // The page mode is copied even when both parts were skipped.
    target.SetPageMode(source.PageMode());
}

// Text trimmed of every character with a code of 32 or less at both ends is empty.
bool IsBlank(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

} // namespace

// --- memo fields ---------------------------------------------------------------------

void UtlWP::LoadFromBlob(const TField& field, TWPRichText& text)
{
    LoadFromBytes(field.BlobBytes(), text);
}

void UtlWP::LoadFromBlobLimited(const TField& field, TWPRichText& text, int64_t limit)
{
    LoadFromBytesLimited(field.BlobBytes(), text, limit);
}

void UtlWP::SaveToBlob(const TWPRichText& text, TField& field)
{
    field.SetBlobBytes(SaveToBytes(text));
}

void UtlWP::StringsToBlob(const std::vector<std::string>& lines, TField& field)
{
    field.SetBlobBytes(StringsToBytes(lines));
}

std::vector<std::string> UtlWP::BlobToStrings(const TField& field, bool sorted)
{
    return BytesToStrings(field.BlobBytes(), sorted);
}

// --- stored bytes --------------------------------------------------------------------

void UtlWP::LoadFromBytes(const std::string& bytes, TWPRichText& text)
{
    text.LoadFromRtf(bytes);
}

void UtlWP::LoadFromBytesLimited(const std::string& bytes, TWPRichText& text, int64_t limit)
{
    // The size check comes before any parsing. Limit 1000 with 1500 bytes gives the placeholder
    // line; limit 0 or a limit equal to the size loads normally.
    if (limit > 0 && limit < static_cast<int64_t>(bytes.size())) {
        text.Clear();
        text.InsertText(QString::fromLatin1(OversizeDocument));
        text.CaretToStart();
        return;
    }
    LoadFromBytes(bytes, text);
}

std::string UtlWP::SaveToBytes(const TWPRichText& text)
{
    return text.SaveToRtf();
}

std::string UtlWP::StringsToBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    // Separators go only between lines: {"a","b"} gives "a\r\nb".
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            bytes += "\r\n";
        bytes += lines[i];
    }
    // A final line break gives no line when read, so an empty last line needs one of its own.
    if (!lines.empty() && lines.back().empty())
        bytes += "\r\n";
    // Example: {"a",""} gives "a\r\n\r\n", which BytesToStrings reads back as {"a",""}; without
    // the extra break it would read back as {"a"}.
    return bytes;
}

std::vector<std::string> UtlWP::BytesToStrings(const std::string& bytes, bool sorted)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            // CR LF counts as one break, but LF CR counts as two, so "a\n\rb" gives "a", "" and
            // "b".
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            start = ++i;
        } else
            ++i;
    }
    // Text after the last break forms a final line; a text ending in a break leaves start at the
    // size and adds no empty line.
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    // std::string ordering compares bytes, so upper case sorts before lower case; equal lines keep
    // their order.
    if (sorted)
        std::stable_sort(lines.begin(), lines.end());
    return lines;
}

// --- copies --------------------------------------------------------------------------

struct UtlWP::TCopyInParts::TState {
    TWPRichText& Source;
    TWPRichText& Target;
    const TWPUpdateLock LockSource;
    const TWPUpdateLock LockTarget;
    // Member order matters: both locks are taken before the caret is read and before TWPCopy is
    // built, and they stay held across every Step until the TCopyInParts is destroyed.
    const int Caret;
    TWPCopy Copy;
    bool Copied = false;
    // The paragraphs compared so far.
    QTextBlock From;
    QTextBlock To;
    int Paragraph = 0;
    bool Done = false;

    TState(TWPRichText& source, TWPRichText& target)
        : Source(source), Target(target), LockSource(source), LockTarget(target), Caret(source.CPPosition()),
          Copy(source, target)
    {
    }
};

UtlWP::TCopyInParts::TCopyInParts(TWPRichText& source, TWPRichText& target)
{
    // Copying a text onto itself leaves F null, so Step returns true at once and nothing changes.
    if (&source != &target)
        F = std::make_unique<TState>(source, target);
}

UtlWP::TCopyInParts::~TCopyInParts() = default;

bool UtlWP::TCopyInParts::Step(std::chrono::steady_clock::time_point deadline)
{
    if (!F || F->Done)
        return true;
    if (!F->Copied) {
        // While TWPCopy has not finished, this Step returns false and the paragraph comparison has
        // not begun.
        if (!F->Copy.Step(deadline))
            return false;
        F->Copied = true;
        F->From = F->Source.Document().begin();
        F->To = F->Target.Document().begin();
    }
    // The copy keeps the cell attributes with the paragraphs' formats; they are compared paragraph
    // by paragraph all the same, so that the cell engine never depends on the copy keeping them.
    constexpr int kBetweenClocks = 256;
    // Count starts at 1, so the clock is read only after every 256th paragraph. The walk ends at
    // the end of the shorter document.
    for (int count = 1; F->From.isValid() && F->To.isValid();
         F->From = F->From.next(), F->To = F->To.next(), ++F->Paragraph, ++count) {
        const QTextBlockFormat a = F->From.blockFormat();
        const QTextBlockFormat b = F->To.blockFormat();
        if (a.stringProperty(WPFormat::PropCellName) != b.stringProperty(WPFormat::PropCellName) ||
            a.stringProperty(WPFormat::PropCellCommand) != b.stringProperty(WPFormat::PropCellCommand))
            CopyCellAttributes(F->Source, F->Paragraph, F->Target, F->Paragraph);
        // Returning skips the loop's own increment, so the positions move on here. Otherwise the
        // next Step would compare the same paragraph again: after the clock check at paragraph
        // 255, the next Step resumes at 256.
        if (count % kBetweenClocks == 0 && std::chrono::steady_clock::now() >= deadline) {
            F->From = F->From.next();
            F->To = F->To.next();
            ++F->Paragraph;
            return false;
        }
    }
    // Both carets go to the source's position captured before the copy.
    F->Source.SetCPPosition(F->Caret);
    F->Target.SetCPPosition(F->Caret);
    F->Done = true;
    return true;
}

void UtlWP::CopyRichText(TWPRichText& source, TWPRichText& target)
{
    // The temporary object releases its locks at the end of this statement.
    TCopyInParts(source, target).Step(std::chrono::steady_clock::time_point::max());
}

void UtlWP::AppendRichText(TWPRichText& source, TWPRichText& target)
{
    if (&source == &target)
        return;
    const TWPUpdateLock lockSource(source);
    const TWPUpdateLock lockTarget(target);
    const int sourceCaret = source.CPPosition();
    const int targetCaret = target.CPPosition();
    // Emptiness is read before SetPage and the insertion change the target.
    const bool targetEmpty = target.IsEmpty();
    target.SetPage(source.Page());
    QTextDocument& doc = target.Document();
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    // A block's length counts its separator, so a length of 1 means an empty last paragraph. That
    // paragraph receives the fragment directly; a last paragraph with text gets a new one after
    // it.
    if (!targetEmpty && cursor.block().length() > 1)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // The edit block starts after the separating paragraph, so only the insertion and the format
    // changes are grouped.
    cursor.beginEditBlock();
    const int first = cursor.block().blockNumber();
    cursor.insertFragment(QTextDocumentFragment(&source.Document()));
    // Every appended paragraph takes its source paragraph's formats: the fragment does
    // not carry those of the paragraph it is inserted into, nor the cell attributes.
    const int count = std::min(source.ParagraphCount(), target.ParagraphCount() - first);
    for (int p = 0; p < count; ++p) {
        const QTextBlock from = source.Document().findBlockByNumber(p);
        const QTextBlock to = doc.findBlockByNumber(first + p);
        QTextCursor c(to);
        c.setBlockFormat(from.blockFormat());
        c.setBlockCharFormat(from.charFormat());
        if (source.IsTableCell(p))
            CopyCellAttributes(source, p, target, first + p);
    }
    cursor.endEditBlock();
    CopyHeaderFooter(source, target);
    source.SetCPPosition(sourceCaret);
    target.SetCPPosition(targetCaret);
}

bool UtlWP::CopySelection(TWPRichText& document, TWPRichText& target)
{
    const TWPUpdateLock lockDocument(document);
    const TWPUpdateLock lockTarget(target);
    // The selection's start gives the document paragraph that maps to target paragraph 0; the cell
    // attributes then pair document paragraph from+p with target paragraph p.
    const int start = document.SelectionStart();
    target.ClearBody();
    if (document.HasSelection()) {
        QTextCursor cursor(&target.Document());
        cursor.insertFragment(document.Cursor().selection());
        const int from = document.ParagraphAt(start);
        // Bounded by both documents, so neither index runs past its last paragraph.
        const int count = std::min(document.ParagraphCount() - from, target.ParagraphCount());
        for (int p = 0; p < count; ++p)
            CopyCellAttributes(document, from + p, target, p);
    }
    target.CaretToStart();
    return true;
}

// --- cleaning ------------------------------------------------------------------------

bool UtlWP::StripHiddenText(TWPRichText& text)
{
    // Caret to the start first, so it never stays inside text that is deleted; the result is
    // DeleteHiddenText's.
    const TWPUpdateLock lock(text);
    text.CaretToStart();
    return text.DeleteHiddenText();
}

bool UtlWP::MarkHiddenText(TWPRichText& text)
{
    const bool found = text.MarkHiddenAsBookmarks();
    text.CaretToStart();
    return found;
}

void UtlWP::MoveOutOfHiddenText(TWPRichText& text)
{
    // Walks forward from the caret over positions in bookmark style, stopping at the end of the
    // text.
    const int start = text.CPPosition();
    int position = start;
    const int end = text.EndPosition();
    while (position < end && text.IsBookmarkStyleAt(position))
        ++position;
    // A caret outside hidden text changes nothing, not even the writing attributes.
    if (position == start)
        return;
    text.SetCPPosition(position);
    // Text typed at the new caret gets neither the bookmark style nor its name.
    QTextCharFormat writing = text.WritingAttributes();
    writing.clearProperty(WPFormat::PropBookmarkStyle);
    writing.clearProperty(WPFormat::PropBookmarkName);
    text.SetWritingAttributes(writing);
}

bool UtlWP::RemoveLeadingPageBreaks(TWPRichText& text)
{
    // The page breaks at the start of the text stand in its first paragraph: the rest of a large
    // text is not looked at.
    int count = 0;
    const QString first = text.Document().firstBlock().text();
    // Counts the page-break characters at the start of the first paragraph: two of them before
    // text selects and deletes positions 0 to 2.
    while (count < first.size() && first.at(count).unicode() == 0x000C)
        ++count;
    if (count > 0) {
        text.SetSelection(0, count);
        text.DeleteSelection();
    }
    text.CaretToStart();
    return count > 0;
}

void UtlWP::ClearFinalPageBreak(TWPRichText& text)
{
    text.CaretToEnd();
    // Only the last paragraph's new-page flag is cleared.
    text.SetNewPage(text.ParagraphCount() - 1, false);
}

void UtlWP::EnsureFinalParagraph(TWPRichText& text)
{
    // A paragraph break is added even when the last paragraph is already empty.
    text.CaretToEnd();
    text.InsertParagraphBreak();
}

void UtlWP::TrimTrailingEmptyParagraphs(TWPRichText& text, int firstParagraph)
{
    // Most texts end in a paragraph with text: nothing to trim, and no paragraph looked up by its
    // number (a search through the whole of a large text).
    if (!IsBlank(text.Document().lastBlock().text()))
        return;
    const TWPUpdateLock lock(text);
    int paragraph = text.ParagraphCount() - 1;
    int count = 0;
    bool atCell = false;
    // A negative first paragraph counts as 0.
    while (paragraph >= std::max(firstParagraph, 0)) {
        if (text.IsTableCell(paragraph)) {
            atCell = true;
            break;
        }
        if (!IsBlank(text.ParagraphText(paragraph)))
            break;
        ++count;
        --paragraph;
    }
    // Example: a table followed by 3 blank paragraphs counts 3, reaches the cell and deletes only
    // 2. Blank paragraphs after ordinary text are all deleted.
    if (atCell && count > 0)
        --count; // one empty paragraph stays after a table
    bool deleted = false;
    // Always deletes the current last paragraph; deleted is true when any call reported a
    // deletion.
    for (int i = 0; i < count; ++i)
        deleted = text.DeleteParagraph(text.ParagraphCount() - 1) || deleted;
    if (deleted)
        text.CaretToEnd();
}

void UtlWP::ReplaceDefaultFont(TWPRichText& text)
{
    const TWPUpdateLock lock(text);
    // The writing font: its family, its size when it has one, and its style.
    const QTextCharFormat writing = text.WritingAttributes();
    QTextCharFormat font;
    WPFormat::SetFontFamily(font, text.WritingFontFamily());
    if (writing.hasProperty(QTextFormat::FontPointSize))
        font.setFontPointSize(writing.fontPointSize());
    if (writing.hasProperty(QTextFormat::FontWeight))
        font.setFontWeight(writing.fontWeight());
    if (writing.hasProperty(QTextFormat::FontItalic))
        font.setFontItalic(writing.fontItalic());
    // An empty paragraph without a font of its own is in the default font too.
    for (int p = 0; p < text.ParagraphCount(); ++p) {
        if (!text.ParagraphText(p).isEmpty())
            continue;
        const QString family = text.ParagraphFontFamily(p);
        // A paragraph with no family or with Arial is taken as being in the default font.
        if (family.isEmpty() || family == QLatin1String("Arial"))
            text.MergeParagraphFont(p, font);
    }
}

// --- the standard rich-edit control ----------------------------------------------------

void UtlWP::RichTextToRichEdit(const TWPRichText& text, TRichEdit& edit)
{
    edit.Clear();
    edit.LoadFromStream(text.SaveToRtf());
    edit.CaretToStart();
}

void UtlWP::RichEditToRichText(const TRichEdit& edit, TWPRichText& text)
{
    text.Clear();
    const std::string stream = edit.SaveToStream();
    // Plain-text content is read as UTF-8 and loses page settings and page mode; otherwise the
    // stream is RTF.
    if (edit.PlainText()) {
        text.LoadFromPlainText(QString::fromUtf8(stream.data(), static_cast<qsizetype>(stream.size())));
        text.SetPage(WPFormat::TPageSettings());
        text.SetPageMode(WPFormat::PageModeNone);
    } else
        text.LoadFromRtf(stream);
    text.CaretToStart();
}

bool UtlWP::ScrubFormatting(TWPRichText& text, bool plain)
{
    TRichEdit edit;
    RichTextToRichEdit(text, edit);
    // Plain is set before converting back, so the text receives only what the plain control keeps.
    if (plain)
        edit.SetPlainText(true);
    RichEditToRichText(edit, text);
    std::string name;
    // The name is filled by IsFixedTempPath; its return value is not used.
    TTempFolder::IsFixedTempPath(DeformatFile, name);
    try {
        TempFolder().WriteFile(name, edit.SaveToStream(), true);
    } catch (const ETempFolderError&) {
        // On a write error the text has already been replaced by the converted one.
        return false;
    }
    return true;
}

// --- text ----------------------------------------------------------------------------

std::string UtlWP::StripPrefix(const std::string& text, const std::string& prefix)
{
    // An empty or unmatched prefix returns the text unchanged; "Re: x" with prefix "Re: " gives
    // "x".
    if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0)
        return text.substr(prefix.size());
    return text;
}

std::string UtlWP_PageMode::ModeText(int mode)
{
    // Modes 0 to 3 have texts; any other mode gives an empty string, which ModeOfText maps back to
    // 0.
    switch (mode) {
    case 0:
        return NoHeaders;
    case 1:
        return EveryPage;
    case 2:
        return AfterFirstPage;
    case 3:
        return FirstPageOnly;
    default:
        return std::string();
    }
}

int UtlWP_PageMode::ModeOfText(const std::string& text)
{
    if (text == EveryPage)
        return 1;
    if (text == FirstPageOnly)
        return 3;
    if (text == AfterFirstPage)
        return 2;
    return 0;
}

void UtlWP_PageMode::FillList(std::vector<std::string>& list)
{
    list.clear();
    // The list order is modes 1, 3, 2, 0, not numeric order.
    list = {EveryPage, FirstPageOnly, AfterFirstPage, NoHeaders};
}
