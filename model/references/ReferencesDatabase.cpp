/*
 * Backs the references dialog. It loads every open project's references into one set, sorts them
 * into per-kind buckets, and gives the filter the listing of the current kind and project. Adds,
 * edits, deletes and pastes go through the set and record the projects they touch. Store then
 * writes the item's marks back to its key lists and saves only those projects. Cached state (the
 * buckets with FIndexedCount, the per-kind FMarked answers and the copy list) is dropped by each
 * action that could make it stale, so FillSource and Buttons work on current data.
 */
#include "references/ReferencesDatabase.h"

#include "AsciiText.h"
#include "UtlStr.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace
{

// The tabs' kinds in tab order: web addresses, folders, stored documents, e-mail addresses.
constexpr std::array<int, 4> kTabKinds = {rkWebAddress, rkLocation, rkDocument, rkEmail};

// CRLF between lines and none after the last; an empty vector gives "".
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

} // namespace

// Key words are trimmed after joining, so blank leading or trailing lines disappear; the
// descriptor is passed as is.
TReferenceTexts ReferenceTexts(const TDataStore& reference)
{
    return {reference.Descriptor, UtlStr::Trim(JoinLines(reference.KeyWords)), JoinLines(reference.Note1),
            JoinLines(reference.Note2)};
}

// Key words are trimmed before splitting, as ReferenceTexts does. When all four parts are equal,
// the reference is left untouched and false lets callers skip Touch.
bool ApplyReferenceTexts(TDataStore& reference, const TReferenceTexts& texts)
{
    std::vector<std::string> keyWords = UtlWP::BytesToStrings(UtlStr::Trim(texts.KeyWords));
    std::vector<std::string> note1 = UtlWP::BytesToStrings(texts.Note1);
    std::vector<std::string> note2 = UtlWP::BytesToStrings(texts.Note2);
    if (texts.Descriptor == reference.Descriptor && keyWords == reference.KeyWords &&
        note1 == reference.Note1 && note2 == reference.Note2)
        return false;
    reference.Descriptor = texts.Descriptor;
    reference.KeyWords = std::move(keyWords);
    reference.Note1 = std::move(note1);
    reference.Note2 = std::move(note2);
    return true;
}

// --- TReferencesDatabase ----------------------------------------------------------------------

TReferencesDatabase::TReferencesDatabase(TMultiDoc& docs, TSubdoc* item, int kind)
    : FDocs(docs), FItem(item ? item->Handle() : 0)
{
    // The references of every open project are loaded, so the all-projects listing and pasting
    // between projects have their rows.
    for (int i = 0; i < docs.DocumentCount(); ++i)
        FReferences.LoadFromProject(docs.GetDocument(i), item);
    // One walk over the references both sets their marks and sorts them by kind for FillSource.
    for (const auto& reference : FReferences.Stores()) {
        // Without an item, no reference is marked.
        reference->Linked = item && reference->IsLinkedTo(item);
        // A kind outside FByKind's range stays in the set but is listed under no tab.
        if (static_cast<size_t>(reference->Kind) < FByKind.size())
            FByKind[static_cast<size_t>(reference->Kind)].push_back(reference.get());
    }
    // A matching count means the buckets are current. FillSource rebuilds them when the set's
    // count differs, and Add, Delete and Paste set -1 to force that.
    FIndexedCount = FReferences.Count();

    TComDoc* own = item ? docs.DocumentOfViewSet(item->ViewSet()) : nullptr;
    // With no item and several open projects, a kAllProjects entry with a null project comes
    // first; a null FProject lists every project. With an item, only the item's own project is
    // offered.
    if (!item && docs.DocumentCount() > 1)
        FProjects.push_back({kAllProjects, nullptr});
    for (int i = 0; i < docs.DocumentCount(); ++i)
        if (TComDoc* project = docs.GetDocument(i); project && (!item || project == own))
            FProjects.push_back({project->ProjectManager().GetTitle(), project});

    // The round trip through the tab index maps an unknown kind to the first tab's kind,
    // rkWebAddress.
    FKind = KindOfTab(TabOfKind(kind));
    // Null when the first entry is kAllProjects or when no project is listed.
    FProject = FProjects.empty() ? nullptr : FProjects.front().Project;
    FillSource();
}

int TReferencesDatabase::TabOfKind(int kind)
{
    const auto found = std::find(kTabKinds.begin(), kTabKinds.end(), kind);
    // The position in kTabKinds: rkLocation gives 1, and an unknown kind gives 0.
    return found == kTabKinds.end() ? 0 : static_cast<int>(found - kTabKinds.begin());
}

int TReferencesDatabase::KindOfTab(int tab)
{
    // A tab outside 0..3 gives rkAll.
    return tab >= 0 && tab < static_cast<int>(kTabKinds.size()) ? kTabKinds[static_cast<size_t>(tab)] : rkAll;
}

TSubdoc* TReferencesDatabase::Item() const
{
    return TSubdoc::FromHandle(FItem);
}

// --- the listing ------------------------------------------------------------------------------

void TReferencesDatabase::Select(int kind, TComDoc* project)
{
    // The filter's levels are cleared too, so the new listing starts unfiltered by levels.
    FKind = kind;
    FProject = project;
    FFilter.ClearLevels();
    FillSource();
}

void TReferencesDatabase::FillSource()
{
    ForgetMarked();
    // The listed references' lines, upper-cased, one after another: what the filter searches and
    // what the listing is sorted by (letter case ignored, ties in set order).
    std::vector<TDataStore*> listed;
    std::string upper;
    std::vector<size_t> ends;
    // The buckets are rebuilt only when the set's size no longer matches the count recorded at the
    // last indexing.
    if (FIndexedCount != FReferences.Count())
        IndexKinds();
    static const std::vector<TDataStore*> none;
    // A kind outside the buckets lists nothing.
    const std::vector<TDataStore*>& ofKind =
        FKind >= 0 && FKind < static_cast<int>(FByKind.size()) ? FByKind[static_cast<size_t>(FKind)] : none;
    for (TDataStore* reference : ofKind)
        if (!FProject || reference->Project == FProject) {
            // Only the bytes this reference appends are upper-cased. ends records where each line
            // stops, so line i spans ends[i-1] to ends[i].
            const size_t begin = upper.size();
            reference->AppendListingText(upper);
            for (size_t i = begin; i < upper.size(); ++i)
                upper[i] = AsciiUpper(upper[i]);
            listed.push_back(reference);
            ends.push_back(upper.size());
        }
    const auto text = [&upper, &ends](size_t i) {
        const size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(upper).substr(begin, ends[i] - begin);
    };
    // The sort compares the first eight bytes as one number, the rest only where those are equal.
    struct TSortKey {
        // The first eight bytes packed high byte first, so comparing the numbers orders those
        // bytes as a text comparison would; a shorter line is padded with 0, so "AB" comes before
        // "ABC".
        uint64_t Prefix;
        uint32_t Index;
    };
    std::vector<TSortKey> order(listed.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string_view line = text(i);
        uint64_t prefix = 0;
        for (size_t b = 0; b < 8; ++b)
            prefix = prefix << 8 | (b < line.size() ? static_cast<unsigned char>(line[b]) : 0u);
        order[i] = {prefix, static_cast<uint32_t>(i)};
    }
    // Ties fall to the full text and then to the original index, so equal lines keep set order and
    // the order is the same on every run.
    std::sort(order.begin(), order.end(), [&text](const TSortKey& a, const TSortKey& b) {
        if (a.Prefix != b.Prefix)
            return a.Prefix < b.Prefix;
        const int compared = text(a.Index).compare(text(b.Index));
        return compared != 0 ? compared < 0 : a.Index < b.Index;
    });
    std::vector<TObjHandle> objects;
    std::string sorted;
    std::vector<size_t> sortedEnds;
    objects.reserve(order.size());
    sorted.reserve(upper.size());
    sortedEnds.reserve(order.size());
    // Handles, text and ends are rebuilt in sorted order, so row i of the source names and shows
    // the same reference.
    for (const TSortKey& key : order) {
        objects.push_back(listed[key.Index]->Handle());
        sorted += text(key.Index);
        sortedEnds.push_back(sorted.size());
    }
    FFilter.SetPlainSource(std::move(objects), std::move(sorted), std::move(sortedEnds));
    // Searching again applies the current key to the new source.
    FFilter.Search();
}

void TReferencesDatabase::SetKey(const std::string& key)
{
    FFilter.SetKey(key);
}

void TReferencesDatabase::ResetFilter()
{
    FFilter.Reset();
}

TDataStore* TReferencesDatabase::LineReference(int row) const
{
    // Rows hold handles, and the reference is resolved from the handle on each call.
    return TDataStore::FromHandle(FFilter.Result(row).Object);
}

std::string TReferencesDatabase::LineText(int row) const
{
    const TDataStore* reference = LineReference(row);
    return reference ? reference->ListingText() : std::string();
}

// A linear scan of the filtered rows; -1 for null or for a reference filtered out.
int TReferencesDatabase::LineOf(const TDataStore* reference) const
{
    if (!reference)
        return -1;
    const TObjHandle handle = reference->Handle();
    for (int row = 0; row < FFilter.ResultCount(); ++row)
        if (FFilter.Result(row).Object == handle)
            return row;
    return -1;
}

TReferenceButtons TReferencesDatabase::Buttons(const TDataStore* selected) const
{
    const bool project = FProject != nullptr;
    const bool marked = KindMarked();
    const bool item = FItem != 0;
    TReferenceButtons buttons;
    buttons.Add = project;
    buttons.Delete = buttons.Edit = marked && project;
    // Copy needs marks, no pending copy, no item, a chosen project and more than one entry in
    // FProjects. Paste needs a pending copy and a current project other than the source.
    buttons.Copy = marked && FCopyList.empty() && !item && project && FProjects.size() > 1;
    buttons.Paste = project && FProject != FCopySource && !FCopyList.empty() && !item;
    buttons.Clear = marked || !FCopyList.empty();
    buttons.Export = selected && selected->Kind == rkDocument;
    buttons.Open = selected != nullptr;
    return buttons;
}

// --- the person's actions -----------------------------------------------------------------------

void TReferencesDatabase::IndexKinds()
{
    for (auto& references : FByKind)
        references.clear();
    for (const auto& reference : FReferences.Stores())
        if (static_cast<size_t>(reference->Kind) < FByKind.size())
            FByKind[static_cast<size_t>(reference->Kind)].push_back(reference.get());
    FIndexedCount = FReferences.Count();
}

bool TReferencesDatabase::KindMarked() const
{
    // Kinds outside FMarked, such as a negative one, are asked of the set each time and not
    // cached.
    if (FKind < 0 || FKind >= static_cast<int>(FMarked.size()))
        return FReferences.AnyLinked(FKind);
    // -1 means unknown; 0 and 1 are the cached answer until ForgetMarked.
    int8_t& marked = FMarked[static_cast<size_t>(FKind)];
    if (marked < 0)
        marked = FReferences.AnyLinked(FKind) ? 1 : 0;
    return marked == 1;
}

void TReferencesDatabase::ForgetMarked()
{
    FMarked.fill(-1);
}

void TReferencesDatabase::EmptyCopyList()
{
    FCopyList.clear();
    FCopySource = nullptr;
}

void TReferencesDatabase::Touch(TComDoc* project)
{
    // Each project is recorded once; Store saves only recorded projects.
    FChanged = true;
    if (project && std::find(FTouched.begin(), FTouched.end(), project) == FTouched.end())
        FTouched.push_back(project);
}

bool TReferencesDatabase::IsOpen(TComDoc* project) const
{
    // Add and Paste check this so that they do not write into a project no longer among the open
    // documents.
    return project && FDocs.FindDocument(project);
}

TDataStore* TReferencesDatabase::Add()
{
    if (!IsOpen(FProject))
        return nullptr;
    EmptyCopyList();
    ForgetMarked();
    TDataStore* added = FReferences.AddNew(FKind, FProject);
    // -1 never equals a count, so the next FillSource reindexes.
    FIndexedCount = -1;
    if (added)
        Touch(FProject);
    return added;
}

bool TReferencesDatabase::Edit(TDataStore* reference)
{
    if (!FReferences.Contains(reference))
        return false;
    EmptyCopyList();
    // Value and SK6 are saved, so that the project is touched only when one of them changes.
    // FChanged is set either way, so Store still runs.
    const std::string value = reference->Value, user = reference->SK6;
    ForgetMarked();
    const bool confirmed = reference->Edit();
    FChanged = true;
    if (reference->Value != value || reference->SK6 != user)
        Touch(reference->Project);
    return confirmed;
}

void TReferencesDatabase::Delete(TDataStore* reference)
{
    if (!FReferences.Contains(reference))
        return;
    EmptyCopyList();
    FFilter.Reset();
    // Read before Remove, since the reference may not survive it.
    TComDoc* project = reference->Project;
    ForgetMarked();
    FReferences.Remove(reference);
    FIndexedCount = -1;
    Touch(project);
}

void TReferencesDatabase::Copy()
{
    if (!FProject)
        return;
    // Collects the linked references of the current kind; the source project is kept so that Paste
    // stays off for that same project.
    FReferences.CollectLinked(FCopyList, FKind);
    FCopySource = FProject;
}

void TReferencesDatabase::Paste()
{
    if (!IsOpen(FProject))
        return;
    // A copy is taken because EmptyCopyList clears FCopyList before the loop runs.
    const std::vector<TDataStore*> sources = FCopyList;
    EmptyCopyList();
    ForgetMarked();
    FIndexedCount = -1;
    for (TDataStore* source : sources) {
        // Sources removed from the set since Copy, or already in the target project, are skipped.
        if (!FReferences.Contains(source) || source->Project == FProject)
            continue;
        TDataStore* copy = FReferences.AddStore(source->Kind, FProject);
        if (!copy)
            continue;
        try {
            copy->AssignAsNew(*source);
        } catch (...) {
            // A half-filled copy is removed before the exception goes on, so no empty reference is
            // left to save.
            FReferences.Remove(copy);
            throw;
        }
        Touch(FProject);
    }
    FChanged = true;
}

void TReferencesDatabase::ClearMarks()
{
    FReferences.UnlinkAll();
    ForgetMarked();
    EmptyCopyList();
    // The item loses its marks: OK must store that.
    FChanged = true;
}

void TReferencesDatabase::SetLinked(TDataStore* reference, bool linked)
{
    if (!FReferences.Contains(reference))
        return;
    reference->Linked = linked;
    ForgetMarked();
    // Counted as a change, so that marks set before the listing was filtered to nothing, where OK
    // finds no selected reference to apply, are still stored.
    FChanged = true;
}

void TReferencesDatabase::SetDescriptor(TDataStore* reference, const std::string& descriptor)
{
    if (!FReferences.Contains(reference) || reference->Descriptor == descriptor)
        return;
    reference->Descriptor = descriptor;
    Touch(reference->Project);
}

bool TReferencesDatabase::ApplyTexts(TDataStore* reference, const TReferenceTexts& texts)
{
    if (!FReferences.Contains(reference) || !ApplyReferenceTexts(*reference, texts))
        return false;
    Touch(reference->Project);
    return true;
}

void TReferencesDatabase::Store()
{
    if (!FChanged)
        return;
    if (TSubdoc* item = Item()) {
        // A snapshot of every key list, so the item and its project are marked modified only when
        // LinkToItem actually changed one.
        std::array<std::vector<std::string>, rkEmail + 1> before;
        for (int kind = rkLocation; kind <= rkEmail; ++kind)
            before[static_cast<size_t>(kind)] = UDataStore::KeyList(item, kind)->Strings();
        FReferences.LinkToItem(item);
        bool differ = false;
        for (int kind = rkLocation; kind <= rkEmail; ++kind)
            differ =
                differ || before[static_cast<size_t>(kind)] != UDataStore::KeyList(item, kind)->Strings();
        if (differ) {
            MarkProjectModified(FDocs.DocumentOfViewSet(item->ViewSet()));
            if (item->View)
                item->View->SetModified(true);
        }
    }
    // Walks the open documents rather than FTouched, so a touched project that has since closed is
    // not saved.
    for (int i = 0; i < FDocs.DocumentCount(); ++i) {
        TComDoc* project = FDocs.GetDocument(i);
        if (std::find(FTouched.begin(), FTouched.end(), project) == FTouched.end())
            continue;
        FReferences.SaveToProject(project);
        MarkProjectModified(project);
    }
}
