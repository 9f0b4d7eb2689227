/*
 * Copies the stored reference values of the projects behind a set of views into a flat list on the
 * user-interface thread, so the matching never touches the model. TakeSnapshot must run first.
 * Search then adds one hit per matching distinct value text, and ReportRange writes the hits into
 * the grid through USearch::ReportHits.
 */
#include "search/DataSearcher.h"

#include "AsciiText.h"
#include "UMem.h"
#include "URWUtils.h"
#include "mtxMemTable.h"
#include "outline/View.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "references/DataStore.h"

#include <algorithm>
#include <unordered_set>

namespace
{

// The pattern and each value go through this same transform, so the substring test in Search
// compares like with like.
std::string Comparable(const std::string& text, bool caseSensitive, bool wholeWord)
{
    std::string result = caseSensitive ? text : AsciiUpperCase(text);
    return wholeWord ? TRWUtils::SpaceDelimit(result, ' ') : result;
}

} // namespace

void TDataSearcher::TakeSnapshot(TMultiDoc& docs, const std::vector<TView*>& views,
                                 std::vector<TStoredValue>& values) const
{
    values.clear();
    std::vector<TComDoc*> projects;
    for (TView* view : views)
        if (TComDoc* project = view ? docs.DocumentOfViewSet(view->ViewSet) : nullptr;
            project && std::find(projects.begin(), projects.end(), project) == projects.end())
            projects.push_back(project);
    // Kinds are read in this fixed order, so a snapshot lists every folder location before any
    // file name, and file names before web addresses.
    const std::pair<bool, int> kinds[] = {{FindStoredDirectoryNames, rkLocation},
                                          {FindStoredFileNames, rkDocument},
                                          {FindStoredWebAddresses, rkWebAddress}};
    for (const auto& [on, kind] : kinds) {
        if (!on)
            continue;
        const UDataStore::TKindTable table = UDataStore::KindTable(kind);
        // The number doubles as the index into kKindTexts: rkLocation gives 1, rkDocument gives 2,
        // and any other kind gives 3.
        const uint8_t searchKind = kind == rkLocation ? 1 : kind == rkDocument ? 2 : 3;
        for (TComDoc* project : projects) {
            TMemClient* client = project->Tables().ClientByName(table.Client);
            if (!client)
                continue;
            TmtxMemTable& rows = client->Table();
            rows.SetIndexName(table.ValueColumn);
            TField* field = rows.FieldByName(table.ValueColumn);
            for (rows.First(); !rows.Eof(); rows.Next())
                values.push_back({project->Handle(), searchKind, field->AsString()});
        }
    }
}

void TDataSearcher::Search(const std::vector<TStoredValue>& values)
{
    if (SearchText.empty())
        return;
    const std::string pattern = Comparable(SearchText, CaseSensitive, WholeWord);
    std::unordered_set<std::string> found;
    // Seeding with the existing hits keeps repeated calls from adding a value twice. The key is
    // the raw value text alone, so an address stored by two projects yields one hit, which carries
    // the first project in snapshot order.
    for (int i = 0; i < Hits.Count(); ++i)
        found.insert(Hits.Get(i)->Value);
    for (const TStoredValue& value : values) {
        if (Comparable(value.Value, CaseSensitive, WholeWord).find(pattern) == std::string::npos)
            continue;
        if (!found.insert(value.Value).second)
            continue;
        TDataSearcherHit* hit = Hits.Add();
        hit->Value = value.Value;
        hit->Kind = value.Kind;
        hit->Project = value.Project;
    }
}

void TDataSearcher::ReportRange(int first, int count)
{
    USearch::ReportHits(Grid, Hits, first, count,
                        [](TSearchGrid& grid, int row, const TDataSearcherHit& hit) {
                            // A kind above 3 shows the error text at index 0; kind 2 shows
                            // kKindTexts[2].
                            grid.SetCell(0, row, kKindTexts[hit.Kind <= 3 ? hit.Kind : 0]);
                            grid.SetCell(1, row, kStored);
                            grid.SetCell(2, row, kDescriptor);
                            grid.SetCell(3, row, hit.Value);
                        });
}
