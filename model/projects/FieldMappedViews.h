#pragma once
// Field-mapped views: lists of items composed on demand from a Mappings text (a section text whose
// "Composition" section names a scope, keywords and the cells to order by); the report
// definitions that each carry such a text are the rows of ReportRows.h. The composer picks the
// items of the scope, keeps those that carry named cells, contain every keyword and have a
// single-cell table row, and sorts them by the cells' values; the view window that shows the list
// is made by the main window. User-interface thread only (the cell set and the notes are read).

#include "UtlIniList.h"
#include "outline/CreationParameters.h"

#include <string>
#include <vector>

class TMultiDoc;
class TSubdoc;
class TViewSet;

namespace UFieldMappedViews
{
inline constexpr const char* kComposition = "Composition";
inline constexpr const char* kKeyWords = "KeyWords";
inline constexpr const char* kOrderBy = "OrderBy";
inline constexpr const char* kScope = "Scope";
inline constexpr const char* kAllProjects = "<PROJECTS>";
inline constexpr const char* kCurrentProject = "<PROJECT>";
inline constexpr const char* kStartupViewCaption = "Startup View";
} // namespace UFieldMappedViews

// The sort key of one OrderBy cell within one item: blanks first, then numbers by value, then other
// texts by their bytes. Every pair of keys compares the same way whichever is asked first, so a
// sort over them never meets a contradiction.
struct TOrderKey {
    enum TKind { okBlank, okNumber, okText };
    TKind Kind = okBlank;
    long double Value = 0;
    std::string Text;
};

class TFieldMappedViews
{
public:
    TFieldMappedViews() = delete;

    // The value of a key of the Composition section ("" when the key or the section is missing),
    // and the same value read as comma text.
    static std::string CompositionValue(const TStringLines& mappings, const std::string& key);
    static std::vector<std::string> CompositionList(const TStringLines& mappings, const std::string& key);

    // items := the items of the mappings' scope in the current project (nothing happens without
    // one): "<PROJECTS>" every item of every open project, "<PROJECT>" every item of the current
    // project (either in any letter case), another text the items of the current project's view
    // whose normalised name equals the text's (the last such view; none when no view matches),
    // an empty scope the items of the project's first view.
    static void CollectScopeItems(const TMultiDoc& docs, const TStringLines& mappings,
                                  std::vector<TSubdoc*>& items);
    // output := the input items, in their order, that carry a named cell, contain every keyword
    // (letter case ignored) and have a cell in a single-cell table row; sorted by the OrderBy cells
    // when there are any, items with equal values keeping their order. The input items' cells are
    // brought up to date first. Nothing happens without a current project.
    static void FilterAndSortItems(const TMultiDoc& docs, const TStringLines& mappings,
                                   const std::vector<TSubdoc*>& input, std::vector<TSubdoc*>& output);
    // -1 when a sorts before b by the OrderBy names (upper-cased, the first name first), 1 when
    // after, 0 when every name gives equal values.
    static int CompareByOrderBy(TSubdoc* a, TSubdoc* b, const std::vector<std::string>& orderBy);
    // The key of the named cells of the item: the cells' summary text within the item alone
    // ("Error" for a failed sum), a number when the text is one.
    static TOrderKey OrderKey(TSubdoc* item, const std::string& name);
    static int CompareOrderKeys(const TOrderKey& a, const TOrderKey& b);

    // The window parameters of a composed view: a copy of `start` (or defaults), with the mappings
    // as their section text, a composed list when there are keywords or OrderBy names, card mode
    // and the caption.
    static TCreationParameters ComposedParameters(const TStringLines& mappings,
                                                  const TCreationParameters* start,
                                                  const std::string& caption);
    // The startup view's window parameters: a copy of the view's own parameters, maximised and in
    // card mode; the view's parameters stay as they are.
    static TCreationParameters StartupParameters(const TCreationParameters& viewParameters);
};
