/*
 * Composes field-mapped lists from a Mappings text. The Composition section's Scope picks the
 * items, and its KeyWords and OrderBy keys drive the filtering and the sorting. CollectScopeItems
 * feeds FilterAndSortItems. That call refreshes the cells, drops items that lack named cells, lack
 * any keyword or lack a single-cell row, then sorts the rest by keys that OrderKey reads from each
 * item's cells and CompareOrderKeys orders. The parameter helpers build the window settings for a
 * composed view or for the startup view. Every lookup goes through the current project of the
 * TMultiDoc passed in.
 */
#include "projects/FieldMappedViews.h"

#include "UtlStr.h"
#include "cells/UClassToken.h"
#include "cells/UWqCells.h"
#include "cells/WqFormula.h"
#include "outline/ClassView.h"
#include "outline/ItemText.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <algorithm>
#include <numeric>

using namespace UFieldMappedViews;

// --- the composer ------------------------------------------------------------------------------------

std::string TFieldMappedViews::CompositionValue(const TStringLines& mappings, const std::string& key)
{
    // A missing key or section gives the empty default.
    return TIniList(mappings).ReadString(kComposition, key, "");
}

std::vector<std::string> TFieldMappedViews::CompositionList(const TStringLines& mappings,
                                                            const std::string& key)
{
    return UtlStr::CommaTextItems(CompositionValue(mappings, key));
}

void TFieldMappedViews::CollectScopeItems(const TMultiDoc& docs, const TStringLines& mappings,
                                          std::vector<TSubdoc*>& items)
{
    const TViewSet* project = docs.CurrentViewSet();
    if (!project)
        return;
    // The scope is trimmed and upper-cased first, so " <project> " matches kCurrentProject.
    const std::string scope = UtlStr::UpperCase(UtlStr::Trim(CompositionValue(mappings, kScope)));
    // The list is cleared only after the project check. Without a current project, items keeps
    // whatever it held before.
    items.clear();
    if (scope == kAllProjects) {
        TItemList all;
        docs.CollectAllItems(all);
        // The collected items are moved out of the local list rather than copied.
        items = std::move(all.Items);
    } else if (scope == kCurrentProject) {
        project->CollectItems(items);
    } else if (!scope.empty()) {
        // Views are named by their normalised names wherever a text names them, so the letter case
        // of the view's name does not decide whether it is found.
        const std::string name = TClassView::NormalizeName(scope);
        const TView* found = nullptr;
        // The loop does not stop at the first match, so the last view with the name wins.
        for (const auto& view : project->Views)
            if (view->NormalizedName() == name)
                found = view.get();
        if (found)
            found->Items.CopyToList(items);
    } else if (project->ViewCount() > 0) {
        project->GetView(0)->Items.CopyToList(items);
    }
}

void TFieldMappedViews::FilterAndSortItems(const TMultiDoc& docs, const TStringLines& mappings,
                                           const std::vector<TSubdoc*>& input, std::vector<TSubdoc*>& output)
{
    if (!docs.CurrentViewSet())
        return;
    // As in CollectScopeItems, output is assigned only once a current project exists.
    output = input;
    std::vector<std::string> keyWords;
    for (const std::string& word : CompositionList(mappings, kKeyWords))
        if (!word.empty()) // an empty word is in every text
            keyWords.push_back(UtlStr::UpperCase(word));
    std::vector<std::string> orderBy;
    for (const std::string& name : CompositionList(mappings, kOrderBy))
        orderBy.push_back(UtlStr::UpperCase(name));

    // All input items are verified before any filter runs, so the named-cell and row checks see
    // current cells. Without a cell set nothing is refreshed.
    if (TWqCellSet* cells = WqCellSet()) {
        TItemList list;
        list.Items = input;
        cells->Verify(list, nullptr);
    }
    // An item is dropped when none of its non-null cells has a name.
    std::erase_if(output, [](const TSubdoc* item) {
        return std::none_of(item->Cells.begin(), item->Cells.end(),
                            [](const TWqCell* cell) { return cell && cell->HasName(); });
    });
    // An item is dropped when any keyword is missing from its note. Example: with RED and BIG, a
    // note "big red box" upper-cases to BIG RED BOX and stays, while "red box" lacks BIG and is
    // dropped.
    if (!keyWords.empty())
        std::erase_if(output, [&keyWords](TSubdoc* item) {
            // One reading of the note serves every word.
            const std::string text = UtlStr::UpperCase(NotePlainText(*item));
            return std::any_of(keyWords.begin(), keyWords.end(), [&text](const std::string& word) {
                return text.find(word) == std::string::npos;
            });
        });
    std::erase_if(output, [](const TSubdoc* item) { return !UWqCells::HasSingleCellRow(*item); });
    if (orderBy.empty())
        return;

    // Each item's keys are taken once; the sort compares them, items of equal keys keeping their order.
    const size_t names = orderBy.size();
    // Keys are laid out one row per item. Example: 3 items and 2 names give 6 keys, and item 1's
    // second key sits at index 1*2+1 = 3.
    std::vector<TOrderKey> keys(output.size() * names);
    for (size_t i = 0; i < output.size(); ++i)
        for (size_t n = 0; n < names; ++n)
            keys[i * names + n] = OrderKey(output[i], orderBy[n]);
    std::vector<size_t> order(output.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Indices are sorted instead of items, so each comparison reads cached keys. The first name
    // that differs decides.
    std::stable_sort(order.begin(), order.end(), [&keys, names](size_t a, size_t b) {
        for (size_t n = 0; n < names; ++n)
            if (const int c = CompareOrderKeys(keys[a * names + n], keys[b * names + n]); c != 0)
                return c < 0;
        return false;
    });
    std::vector<TSubdoc*> sorted;
    sorted.reserve(output.size());
    for (size_t i : order)
        sorted.push_back(output[i]);
    output = std::move(sorted);
}

TOrderKey TFieldMappedViews::OrderKey(TSubdoc* item, const std::string& name)
{
    TWqSumSpec request;
    // The upper-cased name serves as both the token and the name of the request.
    request.Token = request.Name = UtlStr::UpperCase(name);
    request.Item = item;
    request.Kind = TClassToken::tkName;
    request.Scope = TClassToken::skName; // the item's own cells
    TWqSumRec sum;
    TWqFormula::Summarize(request, sum);
    TOrderKey key;
    // The plain name's text: a number cell's value, a text cell's text, blank for blank cells.
    key.Text = TWqFormula::AggregateText("", sum);
    int32_t decimals = 0;
    // A text that ParseNumber accepts becomes a number key holding its Value. The decimals count
    // it reports is not kept.
    if (key.Text.empty())
        key.Kind = TOrderKey::okBlank;
    else if (TClassToken::ParseNumber(key.Text, key.Value, decimals))
        key.Kind = TOrderKey::okNumber;
    else
        key.Kind = TOrderKey::okText;
    return key;
}

int TFieldMappedViews::CompareOrderKeys(const TOrderKey& a, const TOrderKey& b)
{
    // The kinds are declared blank, number, text, so the enum order puts blanks first. Example: a
    // blank against "5" gives -1.
    if (a.Kind != b.Kind)
        return a.Kind < b.Kind ? -1 : 1;
    // Numbers compare by Value alone, so two texts that parse to the same value compare equal.
    if (a.Kind == TOrderKey::okNumber) {
        if (a.Value != b.Value)
            return a.Value < b.Value ? -1 : 1;
        return 0;
    }
    // The byte comparison makes letter case count: "B" (66) sorts before "a" (97).
    const int c = a.Text.compare(b.Text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int TFieldMappedViews::CompareByOrderBy(TSubdoc* a, TSubdoc* b, const std::vector<std::string>& orderBy)
{
    // Here the keys are recomputed on every call, two summaries per name, unlike the cached keys
    // in FilterAndSortItems.
    for (const std::string& name : orderBy)
        if (const int c = CompareOrderKeys(OrderKey(a, name), OrderKey(b, name)); c != 0)
            return c;
    return 0;
}

TCreationParameters TFieldMappedViews::ComposedParameters(const TStringLines& mappings,
                                                          const TCreationParameters* start,
                                                          const std::string& caption)
{
    TCreationParameters parameters;
    parameters.Assign(start);
    parameters.Sections = mappings;
    // A Composition that gives only a Scope does not make a composed list.
    parameters.ComposedList =
        !CompositionList(mappings, kOrderBy).empty() || !CompositionList(mappings, kKeyWords).empty();
    parameters.CardView = true;
    parameters.Caption = caption;
    return parameters;
}

TCreationParameters TFieldMappedViews::StartupParameters(const TCreationParameters& viewParameters)
{
    TCreationParameters parameters;
    // Working on a copy leaves the view's own parameters unchanged.
    parameters.Assign(&viewParameters);
    parameters.WindowState = 2;
    parameters.CardView = true;
    return parameters;
}
