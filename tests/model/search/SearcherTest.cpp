// The search thread: the warnings, a whole run on the real thread (row order, caption, hits kept
// alive for their rows), failures caught inside the thread, and opening a stored document.

#include "search/Searcher.h"

#include "BrokenTempFolder.h"
#include "FakeSearchGrid.h"
#include "FakeWindows.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "OpenProjects.h"
#include "RecordingShell.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Shell.h"
#include "TempFolder.h"
#include "UMem.h"
#include "URWUtils.h"
#include "WPRichText.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "projects/ComDoc.h"
#include "references/ItemLocations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using namespace USearcher;

// Builds a warning row as grid.Lines() shows it: the cells joined by bars, that is the area, the
// WARNING tag, the code and the message.
std::string Warning(const char* area, const char* code, const std::string& message)
{
    return std::string(area) + "|WARNING|" + code + "|" + message;
}

// Each case sets the options that decide the warnings and calls AddWarnings alone. The expected
// lines fix the order: no result, special characters, no include pattern, then the missing folder.
TEST(SearcherWarnings, AreAddedInTheirOrderWhenTheyApply)
{
    const std::string noResult = Warning(kFindText, kNoResult, kNoResultText);
    // Rows puts one row in the grid before the warnings. Missing stands for a folder that was not
    // found. Lines is every row of the grid afterwards.
    const struct {
        const char* Name;
        bool Rows, Notes, Files, WholeWord, FileWholeWords, Missing;
        const char* Text;
        const char* Inclusions;
        std::vector<std::string> Lines;
    } cases[] = {
        // clang-format off
        {"no hit", false, true, false, false, false, false, "x", "*.txt", {noResult}},
        {"a hit", true, true, false, false, false, false, "x", "*.txt", {"hit|||"}},
        {"special", true, true, false, true, false, false, "two-words.x-y", "*.txt",
         {"hit|||", Warning(kFindText, kNoSpecial, std::string(kNoSpecialText) + "-." + kNoSpecialEnd)}},
        {"special in files", false, false, true, false, true, false, "a/b c", "*.txt",
         {noResult, Warning(kFindText, kNoSpecial, std::string(kNoSpecialText) + "/" + kNoSpecialEnd)}},
        {"no special without whole words", true, true, false, false, false, false, "a-b", "*.txt", {"hit|||"}},
        {"no include", false, false, true, false, false, false, "x", "  ",
         {noResult, Warning(kFindText, kNoInclude, kNoIncludeText)}},
        {"no options", false, false, false, false, false, false, "x", "*.txt",
         {noResult, Warning(kFindText, kNoOptions, kNoOptionsText)}},
        {"missing folder", true, false, true, false, false, true, "x", "*.txt",
         {"hit|||", Warning(kFindFile, kNoDirectory, kNoDirectoryText)}},
        {"all that can meet", false, false, true, false, true, true, "x-y", "",
         {noResult, Warning(kFindText, kNoSpecial, std::string(kNoSpecialText) + "-" + kNoSpecialEnd),
          Warning(kFindText, kNoInclude, kNoIncludeText), Warning(kFindFile, kNoDirectory, kNoDirectoryText)}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeSearchGrid grid;
        // A row already in the grid counts as a result, so the no-result warning is left out. The
        // row reads "hit|||", a first cell followed by three empty ones.
        if (c.Rows)
            grid.SetCell(0, 0, "hit");
        // No projects are given: AddWarnings works from the options and the grid alone.
        TSearcher searcher(nullptr);
        searcher.AttachGrid(&grid, &grid);
        searcher.FindInNotes = c.Notes;
        searcher.FindInFiles = c.Files;
        searcher.NoteSearcher->WholeWord = c.WholeWord;
        searcher.FileSearcher->WholeWords = c.FileWholeWords;
        searcher.DataSearcher->SearchText = c.Text;
        searcher.FileSearcher->Inclusions = c.Inclusions;
        searcher.DirectoryMissing = c.Missing;
        // Special characters are warned of only when whole words are on, for notes or for files.
        // Each character is listed once, in the order it first appears: "two-words.x-y" gives "-."
        // and "a/b c" gives "/", so the blank is not listed.
        searcher.AddWarnings();
        EXPECT_EQ(grid.Lines(), c.Lines);
        // Warning rows carry no hit. In the cases without a warning the last row is the one
        // SetCell made, which has none either.
        EXPECT_EQ(grid.Rows.back().Hit, nullptr);
    }
}

// Project FA holds two folder locations, one web address and two items; only "Alpha plans" has a
// note. FA is made the current document, so the scope of the current project covers it.
class SearcherTest : public ::testing::Test
{
protected:
    SearcherTest()
    {
        AddLocationRow(FA.ViewSet(), "/data/alpha");
        AddLocationRow(FA.ViewSet(), "/data/beta");
        AddWebAddressRow(FA.ViewSet(), "http://alpha.example.org");
        TSubdoc& first = TOpenProjects::AddItem(FA, "Alpha plans");
        TWPRichText note;
        note.LoadFromPlainText("one alpha, two alpha");
        first.SaveWpBuffer(note);
        TOpenProjects::AddItem(FA, "Other");
        FOpen.Docs().CurrentDocument = &FA;
    }

    // Runs the searcher on its thread to the end.
    void Run(TSearcher& searcher)
    {
        // Resume starts the thread and WaitForEnd blocks until it is done, so every check
        // afterwards sees the finished run and the filled grid.
        searcher.AttachGrid(&FGrid, &FGrid);
        searcher.Resume();
        searcher.WaitForEnd();
    }

    TOpenProjects FOpen;
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TComDoc& FA = FOpen.NewProject();
    TFakeSearchGrid FGrid;
};

// Stored directory names and web addresses come before the note hits. The caption hit comes before
// the hits in the note text, and the note gives one row per occurrence.
TEST_F(SearcherTest, AThreadRunListsReferencesThenNotesAndFinishes)
{
    TSearcher searcher(&FOpen.Docs());
    searcher.Scope = 1;
    searcher.FindInNotes = searcher.FindInCaptions = true;
    searcher.FindStoredDirectoryNames = searcher.FindStoredWebAddresses = true;
    for (auto* text : {&searcher.NoteSearcher->SearchText, &searcher.DataSearcher->SearchText})
        *text = "alpha";
    Run(searcher);
    EXPECT_TRUE(searcher.Finished());
    EXPECT_EQ(FGrid.Caption, "Search Results for \"alpha\"");
    EXPECT_EQ(FGrid.Fronted, 1);
    const std::vector<std::string> lines = FGrid.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "SDIR_NAME: |STORED|DESCRIPTOR|/data/alpha");
    EXPECT_EQ(lines[1], "SWEB_ADDR:  |STORED|DESCRIPTOR|http://alpha.example.org");
    EXPECT_EQ(lines[2].substr(lines[2].find("Alpha plans")), "Alpha plans       |< Caption Only >");
    EXPECT_EQ(lines[3].substr(lines[3].rfind('|')), "|one alpha, two alpha");
    EXPECT_EQ(lines[4].substr(lines[4].rfind('|')), "|one alpha, two alpha");
    // The second "alpha" starts after "one alpha, two ", 11 + 4 = 15 characters in.
    EXPECT_EQ(dynamic_cast<const TNoteSearcherHit*>(FGrid.Rows[4].Hit)->Position, 15);
    // The search reads notes without leaving an item checked out.
    for (TSubdoc* item : {FA.ViewSet().Views[0]->Items.Item(0), FA.ViewSet().Views[0]->Items.Item(1)})
        EXPECT_FALSE(item->CheckedOut());
    EXPECT_EQ(FOpen.Log.Count(), 0) << FOpen.LogText();
}

// The folders are searched in the order given, two before one. The missing folder lists nothing
// and adds its warning after all hits.
TEST_F(SearcherTest, FilesAreListedFolderByFolderAndEveryRowKeepsItsHit)
{
    const std::string one = FOpen.Dir.File("one"), two = FOpen.Dir.File("two");
    for (const std::string& folder : {one, two}) {
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/notes.txt") << "a needle here";
    }
    TSearcher searcher(&FOpen.Docs());
    searcher.FindInFiles = true;
    // The run itself turns FindInNotes off (checked at the end), so only the file search lists
    // rows, while FindInFiles is on.
    searcher.FindInNotes = searcher.FindStoredFileNames = true; // cleared by the page
    searcher.Directories = {two, FOpen.Dir.File("missing"), one};
    searcher.Inclusions = "*.txt";
    searcher.FileSearcher->SearchText = searcher.NoteSearcher->SearchText = "needle";
    Run(searcher);
    EXPECT_EQ(FGrid.Lines(),
              (std::vector<std::string>{"FILE_TEXT  |" + TRWUtils::AbbreviatePath(two, 29) + "|notes.txt|",
                                        "FILE_TEXT  |" + TRWUtils::AbbreviatePath(one, 29) + "|notes.txt|",
                                        Warning(kFindFile, kNoDirectory, kNoDirectoryText)}));
    // The first folder's hit outlived the second folder's search.
    EXPECT_EQ(dynamic_cast<const TFileSearcherHit*>(FGrid.Rows[0].Hit)->Folder, two);
    EXPECT_FALSE(searcher.FindInNotes);
}

// A file system whose folder listing fails as no file system should.
class TThrowingFiles : public TFileSystemWrapper
{
public:
    // Forwards every call to the real file system except the folder listing, which throws.
    TThrowingFiles() : TFileSystemWrapper(RealFileSystem()) {}
    bool ListFolderEntries(const std::string&, std::vector<TFolderEntry>&) override
    {
        throw std::runtime_error("listing exploded");
    }
};

// The exception from the listing is caught inside the thread and logged once, with the searcher's
// unit and the Thread category. The run still finishes, sets the caption and writes the no-result
// warning.
TEST_F(SearcherTest, AFailureInsideTheThreadIsLoggedAndTheLastStepStillRuns)
{
    TThrowingFiles files;
    TSearcher searcher(&FOpen.Docs());
    searcher.FileSearcher = std::make_unique<TFileSearcher>(&files);
    searcher.FindInFiles = true;
    searcher.Directories = {FOpen.Dir.Path()};
    searcher.Inclusions = "*";
    // A text that no temporary folder's name holds.
    searcher.FileSearcher->SearchText = searcher.NoteSearcher->SearchText = "#none#";
    Run(searcher);
    EXPECT_TRUE(searcher.Finished());
    EXPECT_EQ(FGrid.Caption, "Search Results for \"#none#\"");
    EXPECT_EQ(FGrid.Lines(), (std::vector<std::string>{Warning(kFindText, kNoResult, kNoResultText)}));
    ASSERT_EQ(FOpen.Log.Count(), 1);
    const TException& entry = *FOpen.Log.Items(0);
    EXPECT_EQ(entry.Unit, kUnit);
    EXPECT_EQ(entry.Message, "listing exploded");
    EXPECT_EQ(entry.CategoryName(), "Thread");
}

class OpenStoredDocumentTest : public SearcherTest
{
protected:
    OpenStoredDocumentTest()
    {
        // Both projects store a document under the same key and file name but with different
        // bytes. The bytes written out show which project's row was read.
        for (auto [project, bytes] : {std::pair<TComDoc*, const char*>{&FA, "first"}, {&FB, "second"}}) {
            TmtxMemTable& table = project->Tables().ClientByName("memNoteDocs")->Table();
            table.Append();
            table.FieldByName("NoteDocSK3")->SetAsString("K");
            table.FieldByName("Filename")->SetAsString("../Plan.txt");
            table.FieldByName("Fileblob")->SetBlobBytes(bytes);
            table.Post();
        }
    }

    TComDoc& FB = FOpen.NewProject();
    // The gateway fake records the messages shown and the shell fake records the files opened, in
    // place of the real ones.
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
};

TEST_F(OpenStoredDocumentTest, WritesTheHitsProjectsDocumentPrivatelyAndOpensIt)
{
    // The private folder does not exist yet: the write makes it.
    TPrivateTempFolder temp{FOpen.Dir.Path()};
    TSeamGuard<TTempFolder> tempGuard{&temp, InstallTempFolder};
    // The private folder is named with the effective user id.
    ASSERT_FALSE(std::filesystem::exists(FOpen.Dir.Path() + "/tallowin-" + std::to_string(::geteuid())));
    // FB is passed, so the bytes written must be FB's, "second".
    OpenStoredDocument(&FB, "../Plan.txt");
    ASSERT_EQ(FShell.Calls.size(), 1u) << (FGateway.Calls.empty() ? "" : FGateway.Calls[0].Text);
    EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
    // The stored name's "../" is dropped: the file is written straight into the private folder,
    // under a "$" prefix.
    EXPECT_EQ(FShell.Calls[0].Target, temp.Path() + "/$Plan.txt");
    std::string bytes;
    ASSERT_TRUE(RealFileSystem().ReadFile(FShell.Calls[0].Target, bytes));
    EXPECT_EQ(bytes, "second");
    // Only the owner may read and write the written file.
    EXPECT_EQ(std::filesystem::status(FShell.Calls[0].Target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A name the project does not store, or no project: nothing happens.
    OpenStoredDocument(&FB, "Other.txt");
    OpenStoredDocument(nullptr, "../Plan.txt");
    EXPECT_EQ(FShell.Calls.size(), 1u);
    EXPECT_TRUE(FGateway.Calls.empty());
}

TEST_F(OpenStoredDocumentTest, AFailedWriteIsToldAndNothingIsOpened)
{
    // The folder fails with this reason, which the message must repeat.
    TBrokenTempFolder temp("the folder is another user's");
    TSeamGuard<TTempFolder> tempGuard{&temp, InstallTempFolder};
    OpenStoredDocument(&FA, "../Plan.txt");
    EXPECT_TRUE(FShell.Calls.empty());
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    // A failed write shows one message that holds both the fixed text and the folder's reason, and
    // nothing is opened.
    EXPECT_NE(FGateway.Calls[0].Text.find(kStoredFileUnwritten), std::string::npos);
    EXPECT_NE(FGateway.Calls[0].Text.find("the folder is another user's"), std::string::npos);
}

TEST_F(SearcherTest, ScopeLocationsListTheCurrentOrEveryProjectsFolders)
{
    TComDoc& other = FOpen.NewProject();
    AddLocationRow(other.ViewSet(), "/data/ALPHA");
    AddLocationRow(other.ViewSet(), "/data/gamma");
    FOpen.Docs().CurrentDocument = &FA;
    // The list is cleared first, so "stale" never survives.
    std::vector<std::string> list{"stale"};
    // Scope 1 lists only the current project's folders.
    ListScopeLocations(FOpen.Docs(), list, 1);
    EXPECT_EQ(list, (std::vector<std::string>{"/data/alpha", "/data/beta"}));
    // Scope 3 lists every project's folders. "/data/ALPHA" does not appear, as it differs from
    // "/data/alpha" only in case.
    ListScopeLocations(FOpen.Docs(), list, 3);
    EXPECT_EQ(list, (std::vector<std::string>{"/data/alpha", "/data/beta", "/data/gamma"}));
    // Scope 2 lists no folders.
    ListScopeLocations(FOpen.Docs(), list, 2);
    EXPECT_TRUE(list.empty());
}

} // namespace
