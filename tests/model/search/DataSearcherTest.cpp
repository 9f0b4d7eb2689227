// The search of stored reference values on real reference tables: the order of projects and
// kinds, duplicates folded, case and whole words, and the rows written.

#include "search/DataSearcher.h"

#include "FakeSearchGrid.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "Seam.h"
#include "UMem.h"
#include "mtxMemTable.h"
#include "outline/View.h"
#include "projects/ComDoc.h"
#include "references/DataStore.h"
#include "references/ItemLocations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class DataSearcherTest : public ::testing::Test
{
protected:
    // Project A gets two folder rows, two web address rows (one repeating a folder path) and one
    // document. Project B gets a folder row repeating one of A's and one document. These repeats
    // are the duplicates the first test expects to be folded.
    DataSearcherTest()
    {
        AddLocationRow(FA.ViewSet(), "/srv/shared");
        AddLocationRow(FA.ViewSet(), "/data/Plans");
        AddWebAddressRow(FA.ViewSet(), "http://plans.example.org");
        AddWebAddressRow(FA.ViewSet(), "/data/Plans");
        AddDocument(FA, "plans.txt", "alpha");
        AddLocationRow(FB.ViewSet(), "/data/Plans");
        AddDocument(FB, "Budget Plans.doc", "beta");
        // A's view is listed twice, yet the expected hits never repeat a value, so reaching a
        // project through a second view adds no hit.
        FViews = {&TOpenProjects::ViewOf(FA), &TOpenProjects::ViewOf(FB), &TOpenProjects::ViewOf(FA)};
    }

    static void AddDocument(TComDoc& project, const std::string& name, const std::string& bytes)
    {
        // Fields are set between Append and Post. The two key fields take the name behind
        // different prefixes, so each document's keys differ from every other document's.
        TmtxMemTable& table = project.Tables().ClientByName("memNoteDocs")->Table();
        table.Append();
        table.FieldByName("NoteDocSK1")->SetAsString("1" + name);
        table.FieldByName("NoteDocSK3")->SetAsString("3" + name);
        table.FieldByName("Filename")->SetAsString(name);
        table.FieldByName("Fileblob")->SetBlobBytes(bytes);
        table.Post();
    }

    // The hits as "kind value (A|B)".
    std::vector<std::string> Listed(const TDataSearcher& searcher)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < searcher.Hits.Count(); ++i) {
            const TDataSearcherHit& hit = *searcher.Hits.Get(i);
            // Kind is printed as its number (1 folder, 2 file name, 3 web address). A hit whose
            // project is neither A nor B shows " ?", so a wrong owner fails the comparison.
            lines.push_back(std::to_string(hit.Kind) + " " + hit.Value +
                            (hit.Project == FA.Handle()   ? " A"
                             : hit.Project == FB.Handle() ? " B"
                                                          : " ?"));
        }
        return lines;
    }

    TOpenProjects FOpen;
    TFakeUserId FUser{"ME"};
    // FUser is declared before the guard, so it exists when the guard installs it and outlives the
    // guard's teardown.
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    // FA and FB refer into FOpen, declared above them, so FOpen is built first.
    TComDoc& FA = FOpen.NewProject();
    TComDoc& FB = FOpen.NewProject();
    std::vector<TView*> FViews;
};

TEST_F(DataSearcherTest, FindsStoredValuesKindByKindAndReportsEachValueOnce)
{
    const struct {
        const char* Text;
        bool CaseSensitive, WholeWord, Folders, Files, Webs;
        std::vector<std::string> Hits;
    } cases[] = {
        // clang-format off
        // Folders of both projects, then file names, then web addresses; a value stored twice, in
        // either project or as a folder and a web address, is reported once, as first read.
        {"plans", false, false, true, true, true,
         {"1 /data/Plans A", "2 plans.txt A", "2 Budget Plans.doc B", "3 http://plans.example.org A"}},
        {"Plans", true, false, true, true, true, {"1 /data/Plans A", "2 Budget Plans.doc B"}},
        {"plans", false, true, true, true, true,
         {"1 /data/Plans A", "2 plans.txt A", "2 Budget Plans.doc B", "3 http://plans.example.org A"}},
        {"plan", false, true, true, true, true, {}},
        {"data/plans", false, true, true, true, true, {"1 /data/Plans A"}},
        {"plans", false, false, false, false, true, {"3 /data/Plans A", "3 http://plans.example.org A"}},
        {"plans", false, false, false, true, false, {"2 plans.txt A", "2 Budget Plans.doc B"}},
        {"shared", false, false, false, true, true, {}},
        {"", false, false, true, true, true, {}},
        // clang-format on
    };
    // Each case uses a fresh searcher so no hits carry over. For example, "Plans" with case kept
    // matches only "/data/Plans" and "Budget Plans.doc". With folders off, "/data/Plans" comes
    // back as kind 3, since no folder value is read first to absorb it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDataSearcher searcher;
        searcher.SearchText = c.Text;
        searcher.CaseSensitive = c.CaseSensitive;
        searcher.WholeWord = c.WholeWord;
        searcher.FindStoredDirectoryNames = c.Folders;
        searcher.FindStoredFileNames = c.Files;
        searcher.FindStoredWebAddresses = c.Webs;
        std::vector<TStoredValue> values;
        searcher.TakeSnapshot(FOpen.Docs(), FViews, values);
        searcher.Search(values);
        EXPECT_EQ(Listed(searcher), c.Hits);
    }
}

TEST_F(DataSearcherTest, RowsNameTheKindOfEachValue)
{
    TFakeSearchGrid grid;
    TDataSearcher searcher;
    searcher.Grid = &grid;
    // Kind 9 lies outside 1 to 3, and its row is written with the ERROR____ prefix.
    for (uint8_t kind : {1, 2, 3, 9}) {
        TDataSearcherHit* hit = searcher.Hits.Add();
        hit->Kind = kind;
        hit->Value = "v" + std::to_string(kind);
    }
    // A cell filled before Report stays in row 0, and the hits are written below it, so hit i
    // lands in row i+1.
    grid.SetCell(0, 0, "earlier");
    searcher.Report();
    EXPECT_EQ(grid.Lines(), (std::vector<std::string>{"earlier|||", "SDIR_NAME: |STORED|DESCRIPTOR|v1",
                                                      "SFIL_NAME:  |STORED|DESCRIPTOR|v2",
                                                      "SWEB_ADDR:  |STORED|DESCRIPTOR|v3",
                                                      "ERROR____:  |STORED|DESCRIPTOR|v9"}));
    // Row 4 points back to the fourth hit, the one of kind 9.
    EXPECT_EQ(grid.Rows[4].Hit, searcher.Hits.Get(3));
}

} // namespace
