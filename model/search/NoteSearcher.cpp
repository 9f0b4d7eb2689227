/*
 * Matches item captions and note texts of snapshot views and builds hit records that can locate
 * and show each match. Take copies a view's handles and captions on the user-interface thread.
 * SearchViews then walks the items in order: it tests each caption with an ASCII transform, and
 * each note, fetched in slices through Fetch or FetchNotes, by turning its stored bytes into plain
 * text and scanning a folded copy with the same transform applied to the pattern.
 */
#include "search/NoteSearcher.h"

#include "AsciiText.h"
#include "Streams.h"
#include "URWUtils.h"
#include "WPRichText.h"
#include "outline/ItemText.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "QZip.h"

#include <QStringView>

#include <algorithm>

namespace
{

// The text as the note finder compares it: letter case folded unless case-sensitive (simple
// Unicode case folding: one character for one, so that positions stay those of the text); with
// whole words every character that is no word character (TWPRichText::IsWordCharacter) a blank
// and a blank before and after, so that a word's ends are blanks. ASCII takes the short way.
QString Comparable(const QString& text, bool caseSensitive, bool wholeWord)
{
    QString result;
    result.reserve(text.size() + 2);
    if (wholeWord)
        result += QLatin1Char(' ');
    result += text;
    char16_t* data = reinterpret_cast<char16_t*>(result.data());
    const qsizetype size = result.size();
    for (qsizetype i = wholeWord ? 1 : 0; i < size; ++i) {
        char16_t& c = data[i];
        if (c < 0x80) {
            if (!caseSensitive && c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + (u'a' - u'A'));
            else if (wholeWord && TRWUtils::IsDelimiter(static_cast<char>(c)))
                c = u' ';
            continue;
        }
        // A character beyond the basic plane is a surrogate pair, read and written as one.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]);
        const char32_t u = pair ? QChar::surrogateToUcs4(c, data[i + 1]) : char32_t{c};
        // A non-word character outside ASCII becomes a blank; for a surrogate pair both units
        // become blanks, so the length holds.
        if (wholeWord && !TWPRichText::IsWordCharacter(u)) {
            c = u' ';
            if (pair)
                data[++i] = u' ';
            continue;
        }
        // A fold that would change the number of code units, one unit into a pair or a pair into
        // one unit, is not applied, so no position shifts.
        if (!caseSensitive) {
            const char32_t folded = QChar::toCaseFolded(u);
            if (!pair && folded <= 0xFFFF) {
                c = static_cast<char16_t>(folded);
            } else if (pair && QChar::requiresSurrogates(folded)) {
                c = QChar::highSurrogate(folded);
                data[i + 1] = QChar::lowSurrogate(folded);
            }
        }
        if (pair)
            ++i;
    }
    if (wholeWord)
        result += QLatin1Char(' ');
    return result;
}

// The text of the paragraph that holds the position (paragraphs end at "\n").
QString ParagraphAt(const QString& text, qsizetype position)
{
    // Example: in "ab\ncd" at position 3, start is lastIndexOf('\n', 2) + 1 = 3 and no later
    // newline gives end 5, so the result is "cd". A position on a newline belongs to the paragraph
    // that ends there.
    const qsizetype start = position > 0 ? text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1 : 0;
    qsizetype end = text.indexOf(QLatin1Char('\n'), position);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start);
}

std::string CaptionText(const std::string& text, bool caseSensitive, bool wholeWord)
{
    std::string result = caseSensitive ? text : AsciiUpperCase(text);
    return wholeWord ? TRWUtils::SpaceDelimit(result, ' ') : result;
}

} // namespace

// Handles, the read-only flag, the title and each item's caption are copied, but no note bytes;
// null items are left out.
TNoteSnapshotView TNoteSnapshotView::Take(TView& view)
{
    TNoteSnapshotView snapshot;
    snapshot.View = view.Handle();
    snapshot.LongId = view.LongId;
    if (TViewSet* viewSet = view.ViewSet) {
        snapshot.Project = viewSet->Handle();
        snapshot.ReadOnly = viewSet->ReadOnly;
        if (viewSet->ProjectManager)
            snapshot.ProjectTitle = viewSet->ProjectManager->GetTitle();
    }
    std::vector<TSubdoc*> items;
    view.Items.CopyToList(items);
    snapshot.Items.reserve(items.size());
    for (TSubdoc* item : items)
        if (item)
            snapshot.Items.push_back({item->Handle(), item->TreeText});
    return snapshot;
}

void TNoteSearcher::FetchNotes(const TNoteSnapshotView& view, size_t first, std::vector<std::string>& notes)
{
    notes.clear();
    size_t bytes = 0;
    // Both limits are checked before each item, so a slice holds at least one item when first is
    // in range, and its last note may carry it past kSliceBytes.
    for (size_t i = first; i < view.Items.size() && notes.size() < kSliceItems && bytes < kSliceBytes; ++i) {
        TSubdoc* item = TSubdoc::FromHandle(view.Items[i].Item);
        // A vanished item still takes a slot, which keeps notes aligned with item indexes.
        if (!item) {
            notes.emplace_back();
            continue;
        }
        std::unique_ptr<TMemoryStream> stream = item->CreateWpStream();
        notes.push_back(stream->TakeBytes());
        item->ReleaseWpStream(std::move(stream), false);
        bytes += notes.back().size();
    }
}

void TNoteSearcher::SearchViews(const std::vector<TNoteSnapshotView>& views, const std::string& text)
{
    Hits.Clear();
    if (views.size() == 1) {
        SearchView(views.front(), text);
        return;
    }
    for (const TNoteSnapshotView& view : views)
        if (!view.ReadOnly)
            SearchView(view, text);
}

void TNoteSearcher::SearchView(const TNoteSnapshotView& view, const std::string& text)
{
    // Captions use the byte-wise ASCII transform and notes the Unicode one, so the pattern is
    // prepared both ways once per view.
    const std::string captionPattern = CaptionText(text, CaseSensitive, WholeWord);
    const QString pattern = Comparable(QString::fromStdString(text), CaseSensitive, WholeWord);
    std::vector<std::string> notes;
    size_t noteBase = 0;
    for (size_t i = 0; i < view.Items.size() && !StopRequested; ++i) {
        const TNoteSnapshotItem& item = view.Items[i];
        if (FindInCaptions && !text.empty() &&
            CaptionText(item.Caption, CaseSensitive, WholeWord).find(captionPattern) != std::string::npos) {
            TNoteSearcherHit* hit = Hits.Add();
            hit->View = view.View;
            hit->Item = item.Item;
            hit->Project = view.Project;
            hit->ProjectTitle = view.ProjectTitle;
            hit->ViewLongId = view.LongId;
            hit->Caption = item.Caption;
            hit->Position = 0;
            hit->Context = kCaptionOnly;
        }
        if (!FindInTexts || text.empty())
            continue;
        // When i passes the current slice, the next slice starts at i, so notes[i - noteBase] is
        // always item i's note. Example: a slice of 1000 from 0 covers items 0 to 999, and at i =
        // 1000 a new slice begins with noteBase 1000.
        if (i >= noteBase + notes.size()) {
            noteBase = i;
            if (Fetch)
                Fetch(view, i, notes);
            else
                FetchNotes(view, i, notes);
            // An empty slice ends the view's loop, captions of later items included.
            if (notes.empty())
                break;
        }
        SearchNote(view, item, notes[i - noteBase], pattern);
        // Swapping with an empty string frees the note's memory at once rather than when the next
        // slice replaces it.
        std::string().swap(notes[i - noteBase]);
    }
}

void TNoteSearcher::SearchNote(const TNoteSnapshotView& view, const TNoteSnapshotItem& item,
                               const std::string& bytes, const QString& pattern)
{
    if (bytes.empty() || pattern.isEmpty())
        return;
    const QString plain = NoteBytesPlainText(bytes);
    const QString comparable = Comparable(plain, CaseSensitive, WholeWord);
    // With whole words a find's last blank may be the next find's first.
    const qsizetype step = WholeWord ? pattern.size() - 1 : pattern.size();
    qsizetype at = QStringView(comparable).indexOf(pattern, 0, Qt::CaseSensitive);
    while (at >= 0) {
        // With whole words the comparable text has one blank more in front: a find at `at` is
        // the blank before the word, which starts at `at` in the plain text.
        const qsizetype position = at;
        TNoteSearcherHit* hit = Hits.Add();
        hit->View = view.View;
        hit->Item = item.Item;
        hit->Project = view.Project;
        hit->ProjectTitle = view.ProjectTitle;
        hit->ViewLongId = view.LongId;
        hit->Caption = item.Caption;
        hit->Position = static_cast<int>(position);
        hit->Context = ParagraphAt(plain, std::min(position, plain.size())).toStdString();
        // Example with whole words: the pattern " cat " has 5 units, so step is 4. A find at 0 in
        // " cat cat " resumes at 4, the blank that starts the second word.
        at = QStringView(comparable).indexOf(pattern, at + std::max<qsizetype>(step, 1), Qt::CaseSensitive);
    }
}

void TNoteSearcher::ReportRange(int first, int count)
{
    USearch::ReportHits(Grid, Hits, first, count,
                        [](TSearchGrid& grid, int row, const TNoteSearcherHit& hit) {
                            // Title, view id and caption are each fitted to kColumnWidth. The
                            // context has its tabs turned into blanks and is cut to kContextWidth
                            // UTF-16 units.
                            grid.SetCell(0, row, USearch::PadOrCut(hit.ProjectTitle, kColumnWidth));
                            grid.SetCell(1, row, USearch::PadOrCut(hit.ViewLongId, kColumnWidth));
                            grid.SetCell(2, row, USearch::PadOrCut(hit.Caption, kColumnWidth));
                            QString context = QString::fromStdString(AsciiTrim(hit.Context));
                            context.replace(QLatin1Char('\t'), QLatin1Char(' '));
                            grid.SetCell(3, row, context.left(kContextWidth).toStdString());
                        });
}
