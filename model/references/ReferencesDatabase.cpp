#include "references/ReferencesDatabase.h"

#include "UtlStr.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <array>

namespace
{

// The tabs' kinds in tab order: web addresses, folders, stored documents, e-mail addresses.
constexpr std::array<int, 4> kTabKinds = {rkWebAddress, rkLocation, rkDocument, rkEmail};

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

TReferenceTexts ReferenceTexts(const TDataStore& reference)
{
    return {reference.Descriptor, UtlStr::Trim(JoinLines(reference.KeyWords)), JoinLines(reference.Note1),
            JoinLines(reference.Note2)};
}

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
    for (int i = 0; i < docs.DocumentCount(); ++i)
        FReferences.LoadFromProject(docs.GetDocument(i), item);
    for (const auto& reference : FReferences.Stores())
        reference->Linked = reference->IsLinkedTo(item);

    TComDoc* own = item ? docs.DocumentOfViewSet(item->ViewSet()) : nullptr;
    if (!item && docs.DocumentCount() > 1)
        FProjects.push_back({kAllProjects, nullptr});
    for (int i = 0; i < docs.DocumentCount(); ++i)
        if (TComDoc* project = docs.GetDocument(i); project && (!item || project == own))
            FProjects.push_back({project->ProjectManager().GetTitle(), project});

    FKind = KindOfTab(TabOfKind(kind));
    FProject = FProjects.empty() ? nullptr : FProjects.front().Project;
    FillSource();
}

int TReferencesDatabase::TabOfKind(int kind)
{
    const auto found = std::find(kTabKinds.begin(), kTabKinds.end(), kind);
    return found == kTabKinds.end() ? 0 : static_cast<int>(found - kTabKinds.begin());
}

int TReferencesDatabase::KindOfTab(int tab)
{
    return tab >= 0 && tab < static_cast<int>(kTabKinds.size()) ? kTabKinds[static_cast<size_t>(tab)] : rkAll;
}

TSubdoc* TReferencesDatabase::Item() const
{
    return TSubdoc::FromHandle(FItem);
}

// --- the listing ------------------------------------------------------------------------------

void TReferencesDatabase::Select(int kind, TComDoc* project)
{
    FKind = kind;
    FProject = project;
    FFilter.ClearLevels();
    FillSource();
}

void TReferencesDatabase::FillSource()
{
    // The source is filled in the listing's order, so that the filter's results, which keep the
    // source's order, come out sorted whatever the key.
    std::vector<TDataStore*> listed;
    std::vector<std::string> texts, upper;
    for (const auto& reference : FReferences.Stores())
        if (reference->Kind == FKind && (!FProject || reference->Project == FProject)) {
            listed.push_back(reference.get());
            texts.push_back(reference->ListingText());
            upper.push_back(UtlStr::UpperCase(texts.back()));
        }
    std::vector<size_t> order(listed.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&upper](size_t a, size_t b) { return upper[a] < upper[b]; });
    FFilter.ClearItems();
    for (const size_t i : order)
        FFilter.AddItem(texts[i], listed[i]);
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
    return TDataStore::FromHandle(FFilter.Result(row).Object);
}

std::string TReferencesDatabase::LineText(int row) const
{
    const TDataStore* reference = LineReference(row);
    return reference ? reference->ListingText() : FFilter.Result(row).Text;
}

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
    const bool marked = FReferences.AnyLinked(FKind);
    const bool item = FItem != 0;
    TReferenceButtons buttons;
    buttons.Add = project;
    buttons.Delete = buttons.Edit = marked && project;
    buttons.Copy = marked && FCopyList.empty() && !item && project && FProjects.size() > 1;
    buttons.Paste = project && FProject != FCopySource && !FCopyList.empty() && !item;
    buttons.Clear = marked || !FCopyList.empty();
    buttons.Export = selected && selected->Kind == rkDocument;
    buttons.Open = selected != nullptr;
    return buttons;
}

// --- the person's actions -----------------------------------------------------------------------

void TReferencesDatabase::EmptyCopyList()
{
    FCopyList.clear();
    FCopySource = nullptr;
}

void TReferencesDatabase::Touch(TComDoc* project)
{
    FChanged = true;
    if (project && std::find(FTouched.begin(), FTouched.end(), project) == FTouched.end())
        FTouched.push_back(project);
}

bool TReferencesDatabase::IsOpen(TComDoc* project) const
{
    return project && FDocs.FindDocument(project);
}

TDataStore* TReferencesDatabase::Add()
{
    if (!IsOpen(FProject))
        return nullptr;
    EmptyCopyList();
    TDataStore* added = FReferences.AddNew(FKind, FProject);
    if (added)
        Touch(FProject);
    return added;
}

bool TReferencesDatabase::Edit(TDataStore* reference)
{
    if (!FReferences.Contains(reference))
        return false;
    EmptyCopyList();
    const std::string value = reference->Value, user = reference->SK6;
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
    TComDoc* project = reference->Project;
    FReferences.Remove(reference);
    Touch(project);
}

void TReferencesDatabase::Copy()
{
    if (!FProject)
        return;
    FReferences.CollectLinked(FCopyList, FKind);
    FCopySource = FProject;
}

void TReferencesDatabase::Paste()
{
    if (!IsOpen(FProject))
        return;
    const std::vector<TDataStore*> sources = FCopyList;
    EmptyCopyList();
    for (TDataStore* source : sources) {
        if (!FReferences.Contains(source) || source->Project == FProject)
            continue;
        TDataStore* copy = FReferences.AddStore(source->Kind, FProject);
        if (!copy)
            continue;
        try {
            copy->AssignAsNew(*source);
        } catch (...) {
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
    EmptyCopyList();
    // The item loses its marks: OK must store that.
    FChanged = true;
}

void TReferencesDatabase::SetLinked(TDataStore* reference, bool linked)
{
    if (!FReferences.Contains(reference))
        return;
    reference->Linked = linked;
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
    for (int i = 0; i < FDocs.DocumentCount(); ++i) {
        TComDoc* project = FDocs.GetDocument(i);
        if (std::find(FTouched.begin(), FTouched.end(), project) == FTouched.end())
            continue;
        FReferences.SaveToProject(project);
        MarkProjectModified(project);
    }
}
