// The audits of a view: the notes of several items assembled into one document behind hidden
// markers, shown in the modal note editor, and the edited document cut apart again at those
// markers into the items' notes.

#include "outline/View.h"

#include "Gateway.h"
#include "Ports.h"
#include "QZip.h"
#include "RtfDocument.h"
#include "RtfReader.h"
#include "Streams.h"
#include "UExceptions.h"
#include "UMem.h"
#include "WPAside.h"
#include "WPFormat.h"
#include "WPRichText.h"
#include "outline/ProjectFormats.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

#include <QHash>
#include <QTextBlock>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace
{

// The longest part of an audit document's assembly between two rounds of the event loop.
constexpr std::chrono::milliseconds kAuditPartTime{20};

bool IsOurMarker(const QString& bookmark)
{
    return bookmark.startsWith(QLatin1String(UProblemDomain::kAuditMarkerPrefix));
}

// The items whose notes an audit document holds, in document order: a list of one holds its item
// whatever its NoAudit; a longer list only the items without NoAudit.
std::vector<TSubdoc*> AssembledItems(const std::vector<TSubdoc*>& items)
{
    std::vector<TSubdoc*> assembled;
    assembled.reserve(items.size());
    for (TSubdoc* item : items)
        if (item && (items.size() == 1 || !item->NoAudit))
            assembled.push_back(item);
    return assembled;
}

// The attributes every marker of the text has: the text's writing attributes, hidden, in the
// bookmark style.
QTextCharFormat HiddenMarkerFormat(const TWPRichText& text)
{
    QTextCharFormat hidden = text.WritingAttributes();
    hidden.setProperty(WPFormat::PropHidden, true);
    hidden.setProperty(WPFormat::PropBookmarkStyle, true);
    return hidden;
}

// The attributes of an item's marker: the hidden marker attributes, named as a bookmark after the
// marker.
QTextCharFormat MarkerFormat(QTextCharFormat hidden, const QString& marker)
{
    hidden.setProperty(WPFormat::PropBookmarkName, marker);
    return hidden;
}

// Puts the item's marker, hidden and named as a bookmark, at the start of the paragraph where the
// item's note begins. With a page break that paragraph begins a new page; a note that begins with
// a table gets a paragraph of its own for the marker first, so that the break stands before the
// table.
void InsertMarker(TWPRichText& text, int paragraph, const QString& marker, bool pageBreak)
{
    if (pageBreak && text.IsTableCell(paragraph))
        text.InsertParagraphBefore(paragraph);
    // One edit: the caret is placed without laying out the paragraph it stands in. (No table is
    // looked for inside it: the document knows a table made in an edit only once the edit ends.)
    const TWPEditBlock edits(text);
    text.SetCPPosition(text.ParagraphStart(paragraph));
    const QTextCharFormat plain = text.WritingAttributes();
    // Written in its final attributes at once: no second pass over the characters.
    text.SetWritingAttributes(MarkerFormat(HiddenMarkerFormat(text), marker));
    text.InsertText(marker);
    text.SetWritingAttributes(plain);
    text.HideSelection();
    text.SetProtectHidden(true);
    if (pageBreak)
        text.SetNewPage(paragraph, true);
}

// An append fills an empty last paragraph of the target; the note before keeps its own empty
// last paragraph (one after a table, say) when the next note begins in a paragraph of its own.
void KeepFinalEmptyParagraph(TWPRichText& target)
{
    if (target.IsEmpty())
        return;
    QTextCursor end(&target.Document());
    end.movePosition(QTextCursor::End);
    if (end.block().length() <= 1)
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

// Deletes every character of the text that belongs to an audit marker: a section cut out of an
// audit document (a marker copied into a table's first cell along with the cell, say) never takes
// one into a note.
void DeleteMarkers(TWPRichText& text)
{
    text.DeleteCharsWhere([](const QTextCharFormat& format) {
        return IsOurMarker(format.stringProperty(WPFormat::PropBookmarkName));
    });
}

void Report(TViewSet* viewSet, const char* routine, const std::string& message, uint8_t category)
{
    if (viewSet && viewSet->ExceptionSet)
        viewSet->ExceptionSet->Add(UProblemDomain::kUnit, routine, message, category);
}

// Calls work(i) for every i below count, in parts of at most kAuditPartTime between which the
// gateway runs the events: a hundred thousand notes read or written at once would freeze the
// program for seconds.
void RunInParts(size_t count, const std::function<void(size_t)>& work)
{
    size_t next = 0;
    const auto part = [&] {
        const auto deadline = std::chrono::steady_clock::now() + kAuditPartTime;
        while (next < count) {
            work(next++);
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
        return next == count;
    };
    if (!part())
        Gateway().RunSteps(part);
}

std::vector<TSubdoc*> ItemsOfNodes(const TOutline& outline, const TNodeList& nodes)
{
    std::vector<TSubdoc*> items;
    items.reserve(nodes.size());
    // In parts too: the items of a few hundred thousand nodes take a step of their own.
    RunInParts(nodes.size(), [&](size_t i) {
        if (TSubdoc* item = UtlTV::ItemOf(outline, nodes[i]))
            items.push_back(item);
    });
    return items;
}

} // namespace

std::string AuditMarker(const TSubdoc& item)
{
    return std::string(UProblemDomain::kAuditMarkerPrefix) + item.NoteHdrSK1 + "]";
}

void TView::RunAudit(std::vector<TSubdoc*>& items, const std::string& title)
{
    std::unique_ptr<TWPRichText> document;
    {
        // The hourglass while the document is made, not while the person works in the editor.
        TBusyCursor busy;
        // The document and its twin, made at once: the note editor window works on the twin as on
        // a copy, which it would otherwise make after the document, in as long again.
        std::vector<std::unique_ptr<TWPRichText>> made = AssembleAuditDocuments(items, 2);
        for (const std::unique_ptr<TWPRichText>& text : made) {
            if (ViewSet) {
                if (ViewSet->HeaderText && text->Header())
                    UtlWP::CopyRichText(*ViewSet->HeaderText, *text->Header());
                if (ViewSet->FooterText && text->Footer())
                    UtlWP::CopyRichText(*ViewSet->FooterText, *text->Footer());
                text->SetPageMode(ViewSet->PageMode);
            }
            text->CaretToStart();
        }
        document = std::move(made.front());
        document->SetTwin(std::move(made.back()));
    }
    if (NoteEditor().ShowModal(*document, UProblemDomain::kAuditTitle, title, items))
        KeepEditorChanges(*document, items);
    // Freed as it was made, aside: a large document takes a second to free (its twin with it, when
    // the editor did not take it).
    DisposeRichTextAside(std::move(document));
}

void TView::AuditCurrentView(TOutline& outline)
{
    try {
        TNodeList nodes;
        UtlTV::CollectNodes(outline, nodes);
        std::vector<TSubdoc*> items = ItemsOfNodes(outline, nodes);
        RunAudit(items, LongId);
        Gateway().ProcessMessages();
    } catch (const std::exception& e) {
        Report(ViewSet, "AuditCurrentView", e.what(), ecSystem);
    }
}

void TView::AuditSubTree(TOutline& outline, TNodeHandle node)
{
    try {
        TSubdoc* first = UtlTV::ItemOf(outline, node);
        if (!first)
            return;
        TNodeList nodes;
        UtlTV::CollectSubtree(outline, node, nodes);
        std::vector<TSubdoc*> items = ItemsOfNodes(outline, nodes);
        if (!items.empty())
            RunAudit(items, LongId + " - " + first->TreeText);
    } catch (const std::exception& e) {
        Report(ViewSet, "AuditSubTree", e.what(), ecSystem);
    }
}

void TView::AuditItem(TOutline& outline, TNodeHandle node)
{
    try {
        TSubdoc* item = UtlTV::ItemOf(outline, node);
        if (!item)
            return;
        std::vector<TSubdoc*> items{item};
        RunAudit(items, LongId + " - " + item->TreeText);
    } catch (const std::exception& e) {
        Report(ViewSet, "AuditItem", e.what(), ecSystem);
    }
}

std::unique_ptr<TWPRichText> TView::AssembleAuditDocument(const std::vector<TSubdoc*>& items)
{
    return std::move(AssembleAuditDocuments(items, 1).front());
}

std::vector<std::unique_ptr<TWPRichText>> TView::AssembleAuditDocuments(const std::vector<TSubdoc*>& items,
                                                                        int copies)
{
    if (ViewSet)
        ProjectFormats::ApplyProjectFormats(*ViewSet);
    const std::vector<TSubdoc*> assembled = AssembledItems(items);
    bool landscape = false;
    bool readOnly = false;
    for (const TSubdoc* item : assembled) {
        landscape = landscape || item->Landscape;
        readOnly = readOnly || item->ReadOnly;
    }
    // What the document is made of is taken from the items here, in parts; the document itself is
    // made on a thread of its own, which reaches neither the items nor their tables.
    struct TNote {
        QString Marker;
        std::string Bytes;
        bool PageBreak = false;
        bool AutoTrim = false;
    };
    // Reserved, not made: a hundred thousand empty notes made at once would take a step of their
    // own; each is made with its part.
    std::vector<TNote> notes;
    notes.reserve(assembled.size());
    RunInParts(assembled.size(), [&](size_t i) {
        TSubdoc* item = assembled[i];
        TNote& note = notes.emplace_back();
        note.Marker = QString::fromStdString(AuditMarker(*item));
        std::unique_ptr<TMemoryStream> stored = item->CreateWpStream();
        note.Bytes = stored->TakeBytes();
        item->ReleaseWpStream(std::move(stored), false);
        note.PageBreak = item->PageBreak;
        note.AutoTrim = item->AutoTrim;
    });

    // Each copy reads every note; a note's bytes are let go by the copy that reads them last, as
    // they are read, as a single making lets them go: the notes are not all held until the end.
    const int readers = std::max(copies, 1);
    const std::unique_ptr<std::atomic<int>[]> read(new std::atomic<int>[notes.size()]());
    return MakeRichTextsAside(
        [&](TWPRichText& target) {
            const auto setSwitches = [&] {
                target.SetReadOnly(readOnly);
                target.SetLandscape(landscape);
                // The markers are hidden: the editor keeps the person from typing over them.
                if (!notes.empty())
                    target.SetProtectHidden(true);
            };
            setSwitches();
            // The document is built once and shown; undo of the assembly is of no use and costs a
            // copy of every note.
            const bool undo = target.Document().isUndoRedoEnabled();
            target.Document().setUndoRedoEnabled(false);
            const QTextCharFormat hiddenMarker = HiddenMarkerFormat(target);
            const auto append = [&](const TNote& note) {
                // A stored RTF note is read straight into the end of the document: a copy of each
                // note made first and appended would cost the assembly of a large view more than
                // reading every note twice.
                if (note.Bytes.empty() || RtfReader::LooksLikeRtf(note.Bytes)) {
                    // The note begins in a paragraph of its own, its marker at the start of it (in one
                    // of its own before a table the note begins with), both made as the note is read.
                    const int first = target.IsEmpty() ? 0 : target.ParagraphCount();
                    RtfDocument::TAppendStart start;
                    start.NewParagraph = true;
                    start.Lead = TWPRichText::TypedText(note.Marker);
                    start.LeadFormat = MarkerFormat(hiddenMarker, note.Marker);
                    RtfDocument::AppendBody(note.Bytes, target, start);
                    if (note.PageBreak)
                        target.SetNewPage(first, true);
                    if (note.AutoTrim)
                        UtlWP::TrimTrailingEmptyParagraphs(target, first);
                    return;
                }
                // A note that is no RTF is read as the note's reader reads it, and appended.
                TWPRichText copy;
                copy.LoadFromRtf(note.Bytes);
                InsertMarker(copy, 0, note.Marker, note.PageBreak);
                if (note.AutoTrim)
                    UtlWP::TrimTrailingEmptyParagraphs(copy);
                KeepFinalEmptyParagraph(target);
                UtlWP::AppendRichText(copy, target);
            };
            {
                const TWPUpdateLock updates(target);
                for (size_t i = 0; i < notes.size(); ++i) {
                    append(notes[i]);
                    if (read[i].fetch_add(1, std::memory_order_acq_rel) + 1 == readers)
                        std::string().swap(notes[i].Bytes);
                }
            }
            target.Document().setUndoRedoEnabled(undo);
            setSwitches();
        },
        readers);
}

void TView::KeepEditorChanges(TWPRichText& document, const std::vector<TSubdoc*>& items)
{
    TBusyCursor busy;
    std::vector<TSubdoc*> missed;
    try {
        if (ViewSet) {
            if (ViewSet->HeaderText && document.Header()) {
                ViewSet->HeaderText->Clear();
                UtlWP::CopyRichText(*document.Header(), *ViewSet->HeaderText);
            }
            if (ViewSet->FooterText && document.Footer()) {
                ViewSet->FooterText->Clear();
                UtlWP::CopyRichText(*document.Footer(), *ViewSet->FooterText);
            }
            ViewSet->PageMode = document.PageMode();
        }

        // The markers of the document, found in one pass. The sections are cut at the markers of
        // the items the document was assembled from, so that an item left out of it never takes
        // its neighbour's section with it; a bookmark of the person's own is part of the text.
        const std::vector<TSubdoc*> assembled = AssembledItems(items);
        QHash<QString, int> markerStart;
        std::vector<int> markerStarts;
        for (const TWPRichText::TBookmark& bookmark : document.Bookmarks())
            if (IsOurMarker(bookmark.Name)) {
                markerStart.insert(bookmark.Name, bookmark.Start); // the first of a name wins
                markerStarts.push_back(bookmark.Start);
            }
        const auto startOf = [&](const TSubdoc& item) {
            const auto found = markerStart.constFind(QString::fromStdString(AuditMarker(item)));
            return found == markerStart.constEnd() ? -1 : found.value();
        };
        const int end = document.EndPosition();
        // The document is only read from here on: in one edit the selection is placed without
        // laying out the paragraphs it begins and ends in.
        const TWPEditBlock edits(document);

        // Each note is written back as RTF: the notes of a large view are written in parts.
        RunInParts(assembled.size(), [&](size_t i) {
            TSubdoc* item = assembled[i];
            if (item->ReadOnly)
                return;
            const bool last = i + 1 == assembled.size();
            const int markerAt = startOf(*item);
            const int a = markerAt < 0 ? 0 : markerAt + static_cast<int>(AuditMarker(*item).size());
            // The first marker at or after the section's start.
            const auto next = std::lower_bound(markerStarts.begin(), markerStarts.end(), a);
            int b = next == markerStarts.end() ? 0 : *next;
            int n = 0;
            if (last)
                n = end;
            else if (const int nextAt = startOf(*assembled[i + 1]); nextAt >= 0)
                n = nextAt - 1;
            if (last && b == 0)
                b = n;
            if (a <= 0 || n <= 0 || b < n || n < a) {
                missed.push_back(item);
                return;
            }
            document.SetSelection(a, n - a);
            // The note keeps its header, footer and page settings; its body is the section. The
            // stored body is not built only to be replaced.
            TWPRichText text;
            {
                std::unique_ptr<TMemoryStream> stored = item->CreateWpStream();
                RtfDocument::LoadAllButBody(stored->Bytes(), text);
                item->ReleaseWpStream(std::move(stored), false);
            }
            text.Document().setUndoRedoEnabled(false);
            UtlWP::CopySelection(document, text);
            DeleteMarkers(text);
            const bool pageBreaks = UtlWP::RemoveLeadingPageBreaks(text);
            UtlWP::ClearFinalPageBreak(text);
            text.SetLandscape(item->Landscape);
            item->SetModified(true);
            item->SaveWpBuffer(text);
            if (pageBreaks)
                item->PageBreak = true;
        });
        document.HideSelection();
    } catch (const std::exception& e) {
        Report(ViewSet, "KeepEditorChanges", e.what(), ecSystem);
    }
    if (!missed.empty()) {
        Report(ViewSet, "KeepEditorChanges", "Recapture missed: " + missed.back()->TreeText, ecStorage);
        std::string text = UProblemDomain::kAuditMissed;
        for (const TSubdoc* item : missed)
            text += "\r\n" + item->PathCaption();
        MessageDlg(text, mtWarning, mbOK);
    }
    // The project whose items were edited is the one to save.
    if (ViewSet && ViewSet->ProjectManager)
        ViewSet->ProjectManager->SetModified(true);
}
