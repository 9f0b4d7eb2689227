// The file search on a temporary tree: names and contents, masks, hidden files, FIFOs, links to
// folders, finds across a block boundary, whole words, case, several folders and a stop.

#include "search/FileSearcher.h"

#include "FakeSearchGrid.h"
#include "FileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace
{

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileSearcherTest : public ::testing::Test
{
protected:
    FileSearcherTest()
    {
        const std::string boundary = std::string(TFileSearcher::kBlockSize - 3, 'x') + " needle tail";
        Write(FDir.File("hello.txt"), "say hello needle world");
        Write(FDir.File("UPPER.TXT"), "nothing here");
        Write(FDir.File(".hidden.txt"), "needle");
        Write(FDir.File("needle-name.txt"), "abc");
        Write(FDir.File("report.doc"), "the NEEDLE in caps");
        Write(FDir.File("image.png"), "needle");
        Write(FDir.File("boundary.txt"), boundary);
        Write(FDir.File("lower.txt"), "needle at the start");
        EXPECT_EQ(::mkfifo(FDir.File("pipe.txt").c_str(), 0600), 0);
        std::filesystem::create_directory(FDir.File("sub"));
        Write(FDir.File("sub/deep.txt"), "deep needle");
        std::filesystem::create_directory_symlink("..", FDir.File("sub/loop"));
        std::filesystem::create_directory(FDir.File("needlefolder"));
        std::filesystem::create_symlink(FDir.File("hello.txt"), FDir.File("link.txt"));
    }

    // The hits as "D|N|T folder-relative-name", in order.
    std::vector<std::string> Search(TFileSearcher& searcher)
    {
        searcher.TopDirectory = FDir.Path();
        searcher.Search();
        std::vector<std::string> lines;
        for (int i = 0; i < searcher.Hits.Count(); ++i) {
            const TFileSearcherHit& hit = *searcher.Hits.Get(i);
            std::string folder = hit.Folder.substr(std::min(hit.Folder.size(), FDir.Path().size()));
            lines.push_back(std::string(hit.IsDirectory  ? "D "
                                        : hit.IsFileName ? "N "
                                                         : "T ") +
                            (folder.empty() ? "" : folder.substr(1) + "/") + hit.Name);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    TTempDir FDir;
};

TEST_F(FileSearcherTest, FindsNamesAndContentsAndSkipsWhatItMustNotRead)
{
    const struct {
        const char* Text;
        bool CaseSensitive;
        bool WholeWords;
        bool NamesOnly;
        bool Subfolders;
        std::vector<std::string> Hits;
    } cases[] = {
        // clang-format off
        // Hidden files, FIFOs and files the masks leave out are never read; the link to a folder is
        // never followed; a link to a file is a file; a find across a block boundary counts; a file
        // whose first byte begins the text is found.
        {"needle", false, false, false, false,
         {"D needlefolder", "N needle-name.txt", "T boundary.txt", "T hello.txt", "T link.txt", "T lower.txt",
          "T report.doc"}},
        {"needle", false, false, false, true,
         {"D needlefolder", "N needle-name.txt", "T boundary.txt", "T hello.txt", "T link.txt", "T lower.txt",
          "T report.doc", "T sub/deep.txt"}},
        {"needle", true, false, false, false,
         {"D needlefolder", "N needle-name.txt", "T boundary.txt", "T hello.txt", "T link.txt", "T lower.txt"}},
        {"NEEDLE", true, false, false, false, {"T report.doc"}},
        {"needle", false, false, true, false, {"D needlefolder", "N needle-name.txt"}},
        // Whole words: "needle-name" holds the word, "needlefolder" does not; the block boundary
        // is no word boundary.
        {"needle", false, true, false, false,
         {"N needle-name.txt", "T boundary.txt", "T hello.txt", "T link.txt", "T lower.txt", "T report.doc"}},
        {"needl", false, true, false, false, {}},
        {"xneedle", false, true, false, false, {}},
        {"hello needle", false, true, false, false, {"T hello.txt", "T link.txt"}},
        {"nothing", false, false, false, false, {"T UPPER.TXT"}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.CaseSensitive ? " case" : "") + (c.WholeWords ? " whole" : "") +
                     (c.NamesOnly ? " names" : "") + (c.Subfolders ? " subfolders" : ""));
        TFileSearcher searcher;
        searcher.SearchText = c.Text;
        searcher.CaseSensitive = c.CaseSensitive;
        searcher.WholeWords = c.WholeWords;
        searcher.NamesOnly = c.NamesOnly;
        searcher.IncludeSubdirectories = c.Subfolders;
        EXPECT_EQ(Search(searcher), c.Hits);
    }
}

TEST_F(FileSearcherTest, ContentsMatchFindsEveryOccurrenceAcrossBlocks)
{
    const size_t block = TFileSearcher::kBlockSize;
    const struct {
        std::string Bytes;
        const char* Text;
        bool WholeWords;
        bool Found;
    } cases[] = {
        {"AAAB", "AAB", false, true},
        {"ABABAC", "ABAC", false, true},
        {std::string(block - 1, 'A') + "AB", "AAB", false, true},
        {std::string(block - 2, ' ') + "word next", "word", true, true},
        {std::string(block - 2, ' ') + "wordy next", "word", true, false},
        {std::string(block, 'z') + "word", "word", true, false},
        {"word", "word", true, true},
        {"", "word", false, false},
        // The scan jumps between the places of the pattern's least common letter in either case
        // ("z" here, "x" in "jukebox"): places that do not begin a find, a find at the file's end,
        // and the letter itself past a block's end.
        {"ZANZIBAx zanZIBAR", "zanzibar", false, true},
        {"zanzibax Zanzibar", "zanzibar", false, true},
        {"ZANZIBAx zanZIBAx", "zanzibar", false, false},
        {"box jukebo JUKEBOX", "jukebox", false, true},
        {std::string(block - 6, '.') + "jukebox", "jukebox", false, true},
        // A file of exactly one block: its end is still a word's end.
        {std::string(block - 4, ' ') + "word", "word", true, true},
        // A pattern of delimiters only, under the whole-word rule, is tried at every place.
        {"a - b", "-", true, true},
        {"a-b", "-", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " #" + std::to_string(n));
        const std::string path = FDir.File("case" + std::to_string(n++) + ".bin");
        Write(path, c.Bytes);
        TFileSearcher searcher;
        searcher.SearchText = c.Text;
        searcher.WholeWords = c.WholeWords;
        searcher.TopDirectory = FDir.Path();
        searcher.Search(); // prepares the pattern
        EXPECT_EQ(searcher.ContentsMatch(path), c.Found);
    }
}

// A file that tells no size and gives its bytes a few at a time, as a kernel's pseudo file does,
// is read until a read gives nothing: a short read is no end there.
TEST_F(FileSearcherTest, AFileThatTellsNoSizeIsReadToItsEnd)
{
    class TTrickle : public TFileSource
    {
    public:
        explicit TTrickle(std::string bytes) : FBytes(std::move(bytes)) {}
        uint64_t Size() const override { return 0; }
        int64_t ReadAt(uint64_t offset, char* buffer, size_t size) override
        {
            const size_t got = std::min({size, size_t{4}, FBytes.size() - std::min(FBytes.size(), offset)});
            FBytes.copy(buffer, got, offset);
            return static_cast<int64_t>(got);
        }

    private:
        std::string FBytes;
    };
    class TTrickleFiles : public TFileSystemWrapper
    {
    public:
        TTrickleFiles() : TFileSystemWrapper(RealFileSystem()) {}
        std::unique_ptr<TFileSource> OpenRead(const std::string&) override
        {
            return std::make_unique<TTrickle>("say hello needle world");
        }
    } files;
    for (const char* text : {"needle", "world"}) {
        SCOPED_TRACE(text);
        TFileSearcher searcher(&files);
        searcher.SearchText = text;
        searcher.TopDirectory = FDir.File("missing");
        searcher.Search(); // prepares the pattern
        EXPECT_TRUE(searcher.ContentsMatch(FDir.File("hello.txt")));
    }
}

TEST_F(FileSearcherTest, MasksSelectTheFilesAndFoldersSearched)
{
    const struct {
        const char* Inclusions;
        const char* Exclusions;
        const char* FolderExclusions;
        std::vector<std::string> Hits;
    } cases[] = {
        {"*.txt, *.doc", "", "", {"T hello.txt", "T report.doc", "T sub/deep.txt"}},
        {"*.*", "", "", {"T hello.txt", "T image.png", "T report.doc", "T sub/deep.txt"}},
        {"*.txt *.doc", "*.doc", "", {"T hello.txt", "T sub/deep.txt"}},
        {"\"h*.txt\",*.png", "", "", {"T hello.txt", "T image.png"}},
        {"[h-i]*", "", "", {"T hello.txt", "T image.png"}},
        {"*.txt", "", "s?b", {"T hello.txt"}},
        {"", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Inclusions) + " / " + c.Exclusions + " / " + c.FolderExclusions);
        TFileSearcher searcher;
        searcher.SearchText = "needle";
        searcher.IncludeSubdirectories = true;
        searcher.Inclusions = c.Inclusions;
        searcher.Exclusions = c.Exclusions;
        searcher.FolderExclusions = c.FolderExclusions;
        std::vector<std::string> hits = Search(searcher);
        // Only the contents hits of these files are compared.
        std::erase_if(hits, [](const std::string& hit) {
            return hit.rfind("T ", 0) != 0 || (hit != "T hello.txt" && hit != "T report.doc" &&
                                               hit != "T sub/deep.txt" && hit != "T image.png");
        });
        EXPECT_EQ(hits, c.Hits);
    }
}

TEST_F(FileSearcherTest, TheTopFolderIsTestedByItsPathAndAStopEndsTheWalk)
{
    TFileSearcher searcher;
    searcher.SearchText = "needlefolder";
    searcher.TopDirectory = FDir.File("needlefolder");
    searcher.Search();
    ASSERT_EQ(searcher.Hits.Count(), 1);
    EXPECT_TRUE(searcher.Hits.Get(0)->IsDirectory);
    EXPECT_EQ(searcher.Hits.Get(0)->Folder, FDir.File("needlefolder"));
    EXPECT_EQ(searcher.Hits.Get(0)->Name, "");

    searcher.SearchText = "needle";
    searcher.TopDirectory = FDir.Path();
    searcher.StopRequested = true;
    searcher.Search();
    EXPECT_EQ(searcher.Hits.Count(), 0);
}

// A stop asked for while a large file is read (the results window closed) ends the read after the
// block in hand: no further block of that file is read and no further file is opened.
TEST_F(FileSearcherTest, AStopDuringTheReadOfALargeFileEndsItBeforeTheNextBlock)
{
    // Files of 200 GB of zeros that tell each read and the searcher to stop at the third.
    class TLargeFiles : public TFileSystemWrapper
    {
    public:
        TLargeFiles() : TFileSystemWrapper(RealFileSystem()) {}
        TFileSearcher* Searcher = nullptr;
        std::vector<std::string> Opened;
        int Reads = 0;

        std::unique_ptr<TFileSource> OpenRead(const std::string& path) override
        {
            Opened.push_back(path.substr(path.rfind('/') + 1));
            class TZeros : public TFileSource
            {
            public:
                explicit TZeros(TLargeFiles& files) : FFiles(files) {}
                uint64_t Size() const override { return uint64_t{200} << 30; }
                int64_t ReadAt(uint64_t offset, char* buffer, size_t size) override
                {
                    if (++FFiles.Reads == 3)
                        FFiles.Searcher->StopRequested = true;
                    const uint64_t left = Size() - std::min(Size(), offset);
                    const size_t got = static_cast<size_t>(std::min<uint64_t>(size, left));
                    std::fill_n(buffer, got, '\0');
                    return static_cast<int64_t>(got);
                }

            private:
                TLargeFiles& FFiles;
            };
            return std::make_unique<TZeros>(*this);
        }
    } files;
    TTempDir dir;
    for (const char* name : {"big1.txt", "big2.txt"})
        Write(dir.File(name), "");
    std::filesystem::create_directory(dir.File("sub"));
    Write(dir.File("sub/big3.txt"), "");
    TFileSearcher searcher(&files);
    files.Searcher = &searcher;
    searcher.SearchText = "needle";
    searcher.IncludeSubdirectories = true;
    searcher.TopDirectory = dir.Path();
    searcher.Search();
    EXPECT_EQ(files.Reads, 3);
    EXPECT_EQ(files.Opened, (std::vector<std::string>{"big1.txt"}));
    EXPECT_EQ(searcher.Hits.Count(), 0);
}

// The entries of a folder are taken by name, ASCII letter case ignored, whatever order the system
// lists them in; subfolders are walked in the same order, after the folder's own entries.
TEST_F(FileSearcherTest, EntriesAreTakenByNameWithAsciiCaseIgnored)
{
    // Lists every folder backwards by bytes, an order a file system may well give.
    class TBackwards : public TFileSystemWrapper
    {
    public:
        TBackwards() : TFileSystemWrapper(RealFileSystem()) {}
        bool ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries) override
        {
            if (!TFileSystemWrapper::ListFolderEntries(folder, entries))
                return false;
            std::sort(entries.begin(), entries.end(),
                      [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name > b.Name; });
            return true;
        }
    } files;
    TTempDir dir;
    const char* names[] = {"b.txt",   "A2.txt", "a1.txt", "Same.txt", "same.txt",    "Z.txt",
                           "c10.txt", "C9.txt", "_u.txt", "0.txt",    "\xC3\xA9.txt"};
    for (const char* name : names)
        Write(dir.File(name), "needle");
    for (const char* folder : {"b", "A", "c"}) {
        std::filesystem::create_directory(dir.File(folder));
        Write(dir.File(std::string(folder) + "/x.txt"), "needle");
    }
    TFileSearcher searcher(&files);
    searcher.SearchText = "needle";
    searcher.IncludeSubdirectories = true;
    searcher.TopDirectory = dir.Path();
    searcher.Search();
    std::vector<std::string> hits;
    for (int i = 0; i < searcher.Hits.Count(); ++i) {
        const TFileSearcherHit& hit = *searcher.Hits.Get(i);
        hits.push_back(hit.Folder.substr(dir.Path().size()) + "/" + hit.Name);
    }
    // Digits before letters, letters whatever their case, "_" after "Z" (a-z are compared as
    // A-Z), letters beyond ASCII last; two names that differ only in case by their bytes.
    EXPECT_EQ(hits, (std::vector<std::string>{"/0.txt", "/a1.txt", "/A2.txt", "/b.txt", "/c10.txt", "/C9.txt",
                                              "/Same.txt", "/same.txt", "/Z.txt", "/_u.txt", "/\xC3\xA9.txt",
                                              "/A/x.txt", "/b/x.txt", "/c/x.txt"}));
}

TEST_F(FileSearcherTest, AMissingOrUnreadableFolderGivesNoHits)
{
    TFileSearcher searcher;
    searcher.SearchText = "needle";
    searcher.TopDirectory = FDir.File("missing");
    searcher.Search();
    EXPECT_EQ(searcher.Hits.Count(), 0);
    EXPECT_FALSE(searcher.ContentsMatch(FDir.File("missing.txt")));
    EXPECT_FALSE(searcher.ContentsMatch(FDir.File("pipe.txt")));
    EXPECT_FALSE(searcher.ContentsMatch(FDir.File("sub")));
}

TEST(FileSearcherReport, RowsNameTheKindAndAbbreviateTheFolder)
{
    TFakeSearchGrid grid;
    TFileSearcher searcher;
    searcher.Grid = &grid;
    const struct {
        bool Directory, Name, Text;
    } kinds[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& kind : kinds) {
        TFileSearcherHit* hit = searcher.Hits.Add();
        hit->Folder = "/home/user/projects/2026/reports/final";
        hit->Name = "plan.txt";
        hit->IsDirectory = kind.Directory;
        hit->IsFileName = kind.Name;
        hit->IsFileText = kind.Text;
    }
    searcher.Report();
    EXPECT_EQ(grid.Lines(), (std::vector<std::string>{"DIRECTORY |/.../2026/reports/final|plan.txt|",
                                                      "FILE_NAME  |/.../2026/reports/final|plan.txt|",
                                                      "FILE_TEXT  |/.../2026/reports/final|plan.txt|"}));
}

} // namespace
