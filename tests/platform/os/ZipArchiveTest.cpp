/*
 * Exercises the Zip functions over TFaultyFileSystem, which logs every operation, counts bytes
 * written per file, can cap free space and can make its nth operation fail with a chosen errno.
 * Create and Build pack source files, and SetComment rewrites only the archive's end. Extract
 * copies only the names in kMembers into the work folder: stale members and planted links are
 * removed first, other entries are skipped and reported, and hostile, oversized or corrupt members
 * refuse the whole archive with nothing left behind. Fault sweeps raise the failing operation's
 * index until no fault fires, checking that every failure leaves either the old archive or a
 * complete new one.
 */
#include "ZipArchive.h"

#include "FaultyFileSystem.h"
#include "TempDir.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// The only names Extract is asked for; every other entry in an archive is skipped.
const std::vector<std::string> kMembers = {"vm_ProjView.vm2", "vm_NoteHdr.vm2", "vm_Reports.vm2"};

class ZipArchiveTest : public ::testing::Test
{
protected:
    // The sources, the extraction target and the archive each get their own folder under FDir.
    ZipArchiveTest()
    {
        fs::create_directories(FDir.File("src"));
        fs::create_directories(FDir.File("work"));
        fs::create_directories(FDir.File("out"));
    }

    std::string Src(const std::string& name) const { return FDir.File("src/" + name); }
    std::string Work() const { return FDir.File("work"); }
    std::string Archive() const { return FDir.File("out/Plan.QPK"); }

    // Writes source files and returns their paths in the given order.
    std::vector<std::string> MakeSources(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<std::string> paths;
        for (const auto& [name, data] : files) {
            EXPECT_TRUE(WriteFileBytes(Src(name), data));
            paths.push_back(Src(name));
        }
        return paths;
    }

    void WriteArchive(const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(Archive(), bytes)); }

    // Most tests extract the three members with default options.
    int ExtractMembers() { return Zip::Extract(FFs, Archive(), Work(), kMembers); }

    // Every file below the temporary folder, relative to it.
    std::set<std::string> AllFiles() const
    {
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(FDir.Path()))
            if (!e.is_directory())
                files.insert(fs::relative(e.path(), FDir.Path()).string());
        return files;
    }
    std::set<std::string> WorkFiles() const
    {
        std::set<std::string> files;
        for (const auto& e : fs::directory_iterator(Work()))
            files.insert(e.path().filename().string());
        return files;
    }

    TTempDir FDir;
    TFaultyFileSystem FFs;
};

// Gives deterministic lowercase letters that deflate well. For seed 1, i=0 gives (1+0+0)%26=1,
// 'b', and i=1 gives 8, 'i'. The i/13 term shifts the 26-step cycle of i*7, and different seeds
// give different contents.
std::string Text(size_t size, char seed)
{
    std::string s;
    for (size_t i = 0; i < size; ++i)
        s.push_back(static_cast<char>('a' + (seed + i * 7 + i / 13) % 26));
    return s;
}

TEST_F(ZipArchiveTest, CreateThenExtractGivesTheSameFiles)
{
    // The length 9 is passed explicitly so the leading NUL bytes stay part of the data.
    const std::string hdr = Text(200000, 1), view = std::string("\0\1\2binary", 9);
    auto files = MakeSources({{"vm_Reports.vm2", ""}, {"vm_NoteHdr.vm2", hdr}, {"vm_ProjView.vm2", view}});
    ASSERT_EQ(Zip::Create(FFs, Archive(), files), Zip::ZIP_OK);

    EXPECT_EQ(Zip::EntryNames(FFs, Archive()),
              (std::vector<std::string>{"vm_Reports.vm2", "vm_NoteHdr.vm2", "vm_ProjView.vm2"}))
        << "entries in list order, without folders";
    // 200000 bytes of Text must pack below 50000 bytes, which only a deflated entry can do.
    EXPECT_LT(FFs.Size(Archive()), static_cast<int64_t>(hdr.size() / 4)) << "deflated";
    // Create must leave no .part file beside the archive.
    EXPECT_FALSE(FFs.Exists(Archive() + ".part"));

    ASSERT_EQ(ExtractMembers(), Zip::ZIP_OK);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"vm_Reports.vm2", "vm_NoteHdr.vm2", "vm_ProjView.vm2"}));
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_NoteHdr.vm2")), hdr);
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_ProjView.vm2")), view);
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_Reports.vm2")), "");
}

TEST_F(ZipArchiveTest, CreateReplacesAnArchiveAndRefusesWhatItCannotRead)
{
    ASSERT_EQ(Zip::Create(FFs, Archive(), MakeSources({{"vm_NoteHdr.vm2", "first"}})), Zip::ZIP_OK);
    // A second Create replaces the archive completely instead of adding to it.
    ASSERT_EQ(Zip::Create(FFs, Archive(), MakeSources({{"vm_ProjView.vm2", "second"}})), Zip::ZIP_OK);
    EXPECT_EQ(Zip::EntryNames(FFs, Archive()), std::vector<std::string>{"vm_ProjView.vm2"});

    const std::string before = ReadFileBytes(Archive());
    EXPECT_EQ(Zip::Create(FFs, Archive(), {}), Zip::ZIP_NOTHING_TO_ZIP);
    EXPECT_EQ(Zip::Create(FFs, Archive(), {Src("missing.vm2")}), Zip::ZIP_CANNOT_READ_FILE);
    // Neither refused call touched the existing archive.
    EXPECT_EQ(ReadFileBytes(Archive()), before);
}

TEST_F(ZipArchiveTest, CreateUnderFaultsLeavesTheOldArchiveOrTheNewOne)
{
    ASSERT_EQ(Zip::Create(FFs, Archive(), MakeSources({{"vm_NoteHdr.vm2", "old"}})), Zip::ZIP_OK);
    const std::string oldBytes = ReadFileBytes(Archive());
    auto files = MakeSources({{"vm_ProjView.vm2", Text(3000000, 5)}});
    // Operation n fails on each pass, odd n with EIO and even n with ENOSPC. The loop stops at the
    // first n past Create's last operation, and 100 bounds it.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100);
        // Each pass starts again from the old archive.
        ASSERT_TRUE(WriteFileBytes(Archive(), oldBytes));
        FFs.FailAt(n, n % 2 ? EIO : ENOSPC);
        int code = Zip::Create(FFs, Archive(), files);
        EXPECT_FALSE(FFs.Exists(Archive() + ".part"));
        if (!FFs.Fired()) {
            EXPECT_EQ(code, Zip::ZIP_OK);
            EXPECT_EQ(Zip::EntryNames(FFs, Archive()), std::vector<std::string>{"vm_ProjView.vm2"});
            break;
        }
        if (code == Zip::ZIP_OK) {
            // Only a failed delete of a leftover can pass unnoticed, and it must leave the new archive.
            EXPECT_EQ(Zip::EntryNames(FFs, Archive()), std::vector<std::string>{"vm_ProjView.vm2"});
            continue;
        }
        EXPECT_TRUE(code == Zip::ZIP_CANNOT_WRITE || code == Zip::ZIP_DISK_FULL) << code;
        // A full disk during a write must be reported as ZIP_DISK_FULL; other failures may give
        // either code.
        if (FFs.LastError() == ENOSPC && FFs.FailedOperation().rfind("write", 0) == 0) {
            EXPECT_EQ(code, Zip::ZIP_DISK_FULL);
        }
        // A failed Create leaves the old archive byte for byte.
        EXPECT_EQ(ReadFileBytes(Archive()), oldBytes);
        // The fault is cleared before deleting, so the delete itself cannot fail.
        FFs.FailAt(0);
        FFs.Delete(Archive() + ".part");
    }
}

TEST_F(ZipArchiveTest, ProgressRunsTwoPassesForCreateAndOneForExtract)
{
    auto files = MakeSources({{"vm_NoteHdr.vm2", Text(3000000, 2)}, {"vm_ProjView.vm2", Text(100, 3)}});
    std::vector<int> reports;
    // 3000000 bytes of input make enough progress reports to check their order.
    ASSERT_EQ(Zip::Create(FFs, Archive(), files, [&](int p) { reports.push_back(p); }), Zip::ZIP_OK);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    auto firstHundred = std::find(reports.begin(), reports.end(), 100);
    // The first 100 must not be the last report, because a second pass follows.
    ASSERT_NE(firstHundred, reports.end() - 1) << "a second pass follows the first 100";
    for (int p : reports) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    // The first pass, up to and including its 100, never goes down.
    EXPECT_TRUE(std::is_sorted(reports.begin(), firstHundred + 1));
    auto second = std::find_if(firstHundred, reports.end(), [](int p) { return p < 100; });
    EXPECT_TRUE(std::is_sorted(second, reports.end()));
    // Each pass ends once: a gauge that follows the passes never runs backwards.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 100), 2);
    EXPECT_EQ(second, firstHundred + 1);

    reports.clear();
    Zip::TExtractOptions options;
    options.Progress = [&](int p) { reports.push_back(p); };
    // Extract runs a single pass, which rises to 100.
    ASSERT_EQ(Zip::Extract(FFs, Archive(), Work(), kMembers, options), Zip::ZIP_OK);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 100);
}

TEST_F(ZipArchiveTest, CommentIsSetKeepingTheEntries)
{
    auto files = MakeSources({{"vm_NoteHdr.vm2", Text(5000, 4)}});
    ASSERT_EQ(Zip::Create(FFs, Archive(), files), Zip::ZIP_OK);
    EXPECT_EQ(Zip::Comment(FFs, Archive()), "");
    ASSERT_EQ(Zip::SetComment(FFs, Archive(), "Zipped project: PLAN"), Zip::ZIP_OK);
    EXPECT_EQ(Zip::Comment(FFs, Archive()), "Zipped project: PLAN");
    ASSERT_EQ(Zip::SetComment(FFs, Archive(), std::string(300, 'x')), Zip::ZIP_OK);
    // A 300-character comment is cut to MAX_COMMENT_LENGTH characters.
    EXPECT_EQ(Zip::Comment(FFs, Archive()), std::string(Zip::MAX_COMMENT_LENGTH, 'x'));
    ASSERT_EQ(ExtractMembers(), Zip::ZIP_OK);
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_NoteHdr.vm2")), Text(5000, 4));

    EXPECT_EQ(Zip::SetComment(FFs, FDir.File("out/none.QPK"), "x"), Zip::ZIP_CANNOT_READ_FILE);
    ASSERT_TRUE(WriteFileBytes(FDir.File("out/junk.QPK"), "not a zip"));
    EXPECT_EQ(Zip::SetComment(FFs, FDir.File("out/junk.QPK"), "x"), Zip::ZIP_NOT_AN_ARCHIVE);
    // An invalid archive is reported and left unchanged.
    EXPECT_EQ(ReadFileBytes(FDir.File("out/junk.QPK")), "not a zip");
}

// The comment is the archive's last field: setting it writes the archive's end in place, a few
// bytes, and nothing else; the file stays the same file (a second name of it sees the comment),
// its entries are not written again, and no copy of it is made beside it.
TEST_F(ZipArchiveTest, CommentIsSetInPlaceWritingOnlyTheArchivesEnd)
{
    auto files = MakeSources({{"vm_NoteHdr.vm2", Text(50000, 4)}, {"vm_Reports.vm2", Text(3000, 9)}});
    ASSERT_EQ(Zip::Build(FFs, Archive(), files), Zip::ZIP_OK);
    const std::string second = FDir.File("out/Plan.~");
    // A hard link gives the same file a second name, so a change through one name is seen through
    // the other.
    ASSERT_EQ(::link(Archive().c_str(), second.c_str()), 0);
    const std::string built = ReadFileBytes(Archive());
    const std::set<std::string> before = AllFiles();

    const struct {
        const char* What;
        std::string Comment;
    } cases[] = {
        {"a first comment", "Zipped project: PLAN"},
        {"a longer one", "Zipped project: A PLAN WITH A LONGER NAME"},
        {"a shorter one", "Zipped project: X"},
        {"one cut to the longest kept", std::string(300, 'x')},
        {"none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        FFs.FailAt(0);
        // Bytes written to the file so far, so each case measures only its own rewrite.
        const int64_t written = FFs.BytesWritten(second);
        ASSERT_EQ(Zip::SetComment(FFs, second, c.Comment), Zip::ZIP_OK);
        const std::string kept = c.Comment.substr(0, Zip::MAX_COMMENT_LENGTH);
        // Exactly one operation is logged: the rewrite of the end.
        EXPECT_EQ(FFs.Log(), std::vector<std::string>{"rewrite end " + second});
        EXPECT_EQ(FFs.BytesWritten(second) - written, static_cast<int64_t>(2 + kept.size()))
            << "the comment's length and the comment";
        EXPECT_EQ(Zip::Comment(FFs, Archive()), kept) << "the other name is the same file";
        const std::string now = ReadFileBytes(Archive());
        EXPECT_EQ(now.size(), built.size() + kept.size());
        // The built archive has no comment, so its last two bytes are the comment length field.
        // Everything before that field must be unchanged.
        EXPECT_EQ(now.substr(0, built.size() - 2), built.substr(0, built.size() - 2)) << "entries untouched";
        EXPECT_TRUE(Zip::IsComplete(FFs, second, {"vm_NoteHdr.vm2", "vm_Reports.vm2"}));
        EXPECT_EQ(AllFiles(), before) << "no copy beside it";
    }
    ASSERT_EQ(ExtractMembers(), Zip::ZIP_OK);
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_NoteHdr.vm2")), Text(50000, 4));
}

// A rewrite of the end that fails part way (a full disk) would leave the comment's length and the
// comment at odds, an archive no extraction takes: the old end is put back.
TEST_F(ZipArchiveTest, ACommentThatCannotBeWrittenLeavesTheArchiveAsItWas)
{
    auto files = MakeSources({{"vm_NoteHdr.vm2", Text(5000, 4)}});
    ASSERT_EQ(Zip::Build(FFs, Archive(), files), Zip::ZIP_OK);
    ASSERT_EQ(Zip::SetComment(FFs, Archive(), "Zipped project: OLD"), Zip::ZIP_OK);
    const std::string before = ReadFileBytes(Archive());
    for (const std::string& comment : {std::string("Zipped project: A NEW ONE"), std::string("NEW")}) {
        SCOPED_TRACE(comment);
        // The first operation, the end rewrite, fails with ENOSPC. One new comment is longer than
        // the old one and the other shorter.
        FFs.FailAt(1, ENOSPC);
        EXPECT_EQ(Zip::SetComment(FFs, Archive(), comment), Zip::ZIP_DISK_FULL);
        EXPECT_EQ(FFs.FailedOperation(), "rewrite end " + Archive());
        FFs.FailAt(0);
        // The archive is back to its bytes from before, old comment included, and still extracts.
        EXPECT_EQ(ReadFileBytes(Archive()), before);
        EXPECT_EQ(ExtractMembers(), Zip::ZIP_OK);
    }
}

TEST_F(ZipArchiveTest, MemberNamesMatchIgnoringCaseAndAreWrittenUnderTheirOwnName)
{
    // The stored names differ from kMembers only in letter case; each is written under its
    // kMembers spelling.
    WriteArchive(TZipBuilder().Add("VM_NOTEHDR.VM2", "notes").Add("Vm_ProjView.Vm2", "view").Bytes());
    ASSERT_EQ(ExtractMembers(), Zip::ZIP_OK);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"vm_NoteHdr.vm2", "vm_ProjView.vm2"}));
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_NoteHdr.vm2")), "notes");
}

TEST_F(ZipArchiveTest, ExtraAndEscapingEntriesAreNeverWritten)
{
    // Extra names, escaping names, absolute names, drive-prefixed names, a folder entry and a lone
    // ".." are all skipped without failing the extraction.
    const std::vector<std::string> hostile = {
        "readme.txt",         "../vm_NoteHdr.vm2", "../../escape.txt", "/tmp/abs.vm2", "sub/vm_NoteHdr.vm2",
        "..\\vm_Reports.vm2", "C:vm_ProjView.vm2", "vm_NoteHdr.vm2/",  "..",           "Tallowin.INI"};
    TZipBuilder builder;
    builder.Add("vm_ProjView.vm2", "view");
    for (const auto& name : hostile)
        builder.Add(name, "evil");
    WriteArchive(builder.Bytes());
    const auto before = AllFiles();
    std::vector<std::string> skipped;
    Zip::TExtractOptions options;
    options.Skipped = [&](const std::string& name) { skipped.push_back(name); };
    ASSERT_EQ(Zip::Extract(FFs, Archive(), Work(), kMembers, options), Zip::ZIP_OK);
    auto after = AllFiles();
    after.erase("work/vm_ProjView.vm2");
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_ProjView.vm2")), "view");
    // Skipped entries are reported in archive order.
    EXPECT_EQ(skipped, hostile) << "every entry that is not a member is named to the caller";
}

// One entry the extraction must refuse, with the code and the message expected for it.
struct THostileCase {
    const char* Why;
    TZipEntrySpec Member;
    int Code;
    std::string Reason; // what the caller is told, after the member's name; "" when nothing
};

TEST_F(ZipArchiveTest, HostileMemberEntriesRefuseTheArchiveWriteNothingAndSayWhy)
{
    const std::string zeros(2000000, '\0');
    // Two million zeros pack very small, so a small declared size is easily exceeded by the data.
    const std::string packedZeros = RawDeflate(zeros);
    // Bytes that do not deflate, declared as two gibibytes: within the ratio a deflated member
    // can reach, past the size any member may have.
    std::string noise(2000000, '\0');
    uint32_t state = 7;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    std::vector<THostileCase> cases = {
        {"link",
         {"vm_NoteHdr.vm2", "/etc/passwd", false, -1, -1, false, true},
         Zip::ZIP_UNSAFE_ENTRY,
         Zip::kRefusedLink},
        {"declared size past the ratio",
         {"vm_NoteHdr.vm2", "abc", false, static_cast<int64_t>(3 * Zip::MAX_EXPANSION_RATIO + 1), -1, false},
         Zip::ZIP_UNSAFE_ENTRY,
         " declares 3301 bytes" + std::string(Zip::kRefusedRatio)},
        {"declared size past the cap of a member",
         {"vm_NoteHdr.vm2", noise, true, int64_t(1) << 31, -1, false},
         Zip::ZIP_UNSAFE_ENTRY,
         " declares 2147483648 bytes" + std::string(Zip::kRefusedOverCap)},
        // Cut data no longer fits the directory, which refuses the whole archive.
        {"truncated data",
         {"vm_NoteHdr.vm2", Text(50000, 7), true, -1, 100, false},
         Zip::ZIP_NOT_AN_ARCHIVE,
         ""},
        {"bad checksum",
         {"vm_NoteHdr.vm2", Text(50000, 8), true, -1, -1, true},
         Zip::ZIP_CORRUPT_ENTRY,
         Zip::kRefusedCorrupt},
        {"more data than declared",
         {"vm_NoteHdr.vm2", zeros, true, 1500, -1, false},
         Zip::ZIP_CORRUPT_ENTRY,
         Zip::kRefusedCorrupt},
        {"less data than declared",
         {"vm_NoteHdr.vm2", Text(1000, 9), false, 1200, -1, false},
         Zip::ZIP_CORRUPT_ENTRY,
         Zip::kRefusedCorrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // A good member first, so a failure must also take back what was written.
        WriteArchive(TZipBuilder().Add("vm_ProjView.vm2", "view").Add(c.Member).Bytes());
        // A stale member in the work folder must also be gone after the refusal.
        ASSERT_TRUE(WriteFileBytes(FDir.File("work/vm_Reports.vm2"), "stale"));
        const auto before = AllFiles();
        const int64_t writtenBefore = FFs.BytesWritten(FDir.File("work/vm_NoteHdr.vm2"));
        std::vector<std::string> told;
        Zip::TExtractOptions options;
        options.Refused = [&](const std::string& why) { told.push_back(why); };
        int code = Zip::Extract(FFs, Archive(), Work(), kMembers, options);
        EXPECT_NE(code, Zip::ZIP_OK);
        EXPECT_EQ(code, c.Code);
        const std::vector<std::string> expected = c.Reason.empty()
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"vm_NoteHdr.vm2" + c.Reason};
        EXPECT_EQ(told, expected);
        EXPECT_TRUE(WorkFiles().empty());
        auto after = AllFiles();
        // The only change allowed is the stale member's removal.
        EXPECT_EQ(after.size() + 1, before.size()) << "only the stale member went";
        const int64_t written = FFs.BytesWritten(FDir.File("work/vm_NoteHdr.vm2")) - writtenBefore;
        if (c.Code == Zip::ZIP_UNSAFE_ENTRY) {
            EXPECT_EQ(written, 0) << "refused before anything is written";
        }
        // Whatever the failure, no more bytes than declared reach the disk.
        if (c.Member.DeclaredSize >= 0) {
            EXPECT_LE(written, c.Member.DeclaredSize);
        }
    }
}

TEST_F(ZipArchiveTest, SizeBeyondTheFreeSpaceOrStoredTwiceIsRefused)
{
    WriteArchive(TZipBuilder().Add("vm_NoteHdr.vm2", std::string(1000000, '\0')).Bytes());
    // A 1000000-byte member against 999999 free bytes is refused as a full disk; exactly 1000000
    // free bytes is enough.
    FFs.SetFreeSpace(999999);
    EXPECT_EQ(ExtractMembers(), Zip::ZIP_DISK_FULL);
    EXPECT_TRUE(WorkFiles().empty());
    FFs.SetFreeSpace(1000000);
    EXPECT_EQ(ExtractMembers(), Zip::ZIP_OK);

    // Two entries whose names differ only in case would fill the same member, so the archive is
    // refused as unsafe.
    WriteArchive(TZipBuilder().Add("vm_NoteHdr.vm2", "a").Add("VM_NOTEHDR.VM2", "b").Bytes());
    EXPECT_EQ(ExtractMembers(), Zip::ZIP_UNSAFE_ENTRY);
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ZipArchiveTest, MembersLargerThanTheCallerCanLoadAreRefusedBeforeAnythingIsWritten)
{
    // Zeros deflate about a thousandfold, as far as deflate goes: no ratio test can tell this
    // from a project, only a cap on the sizes can.
    const std::string zeros(20000000, '\0');
    const std::string text = Text(600000, 3);
    const struct {
        const char* Why;
        std::vector<std::pair<std::string, const std::string*>> Members;
        uint64_t MaxBytes;
        int Code;
    } cases[] = {
        {"a compressed bomb past the cap", {{"vm_NoteHdr.vm2", &zeros}}, 10000000, Zip::ZIP_TOO_LARGE},
        {"one member past the cap", {{"vm_NoteHdr.vm2", &text}}, 599999, Zip::ZIP_TOO_LARGE},
        {"members together past the cap",
         {{"vm_NoteHdr.vm2", &text}, {"vm_Reports.vm2", &text}},
         1199999,
         Zip::ZIP_TOO_LARGE},
        {"members together at the cap",
         {{"vm_NoteHdr.vm2", &text}, {"vm_Reports.vm2", &text}},
         1200000,
         Zip::ZIP_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TZipBuilder builder;
        builder.Add("vm_ProjView.vm2", "view");
        for (const auto& [name, data] : c.Members)
            builder.Add(name, *data);
        WriteArchive(builder.Bytes());
        ASSERT_TRUE(WriteFileBytes(FDir.File("work/vm_Reports.vm2"), "stale"));
        Zip::TExtractOptions options;
        // text is 600000 bytes, so two members total 1200000. A cap of 1200000+4 admits them, and
        // 1199999+4 refuses them.
        options.MaxBytes = c.MaxBytes + 4; // the view member's bytes
        FFs.FailAt(0);
        EXPECT_EQ(Zip::Extract(FFs, Archive(), Work(), kMembers, options), c.Code);
        if (c.Code != Zip::ZIP_OK) {
            // A refused archive must not even create the members it would have written.
            EXPECT_TRUE(WorkFiles().empty());
            for (const char* member : {"vm_ProjView.vm2", "vm_NoteHdr.vm2"})
                EXPECT_EQ(
                    std::count(FFs.Log().begin(), FFs.Log().end(), "create " + FDir.File("work/") + member),
                    0)
                    << "nothing is written";
        } else {
            // The stale vm_Reports.vm2 is replaced by the archived copy.
            EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_Reports.vm2")), text);
        }
    }
}

TEST_F(ZipArchiveTest, BrokenArchivesAreRefused)
{
    auto files = MakeSources({{"vm_NoteHdr.vm2", Text(100000, 1)}});
    ASSERT_EQ(Zip::Create(FFs, Archive(), files), Zip::ZIP_OK);
    const std::string good = ReadFileBytes(Archive());
    // A cut of 0 bytes, 10 bytes, half the file, or all but the last byte makes a file that is not
    // an archive.
    for (size_t cut : {size_t(0), size_t(10), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        WriteArchive(good.substr(0, cut));
        EXPECT_EQ(ExtractMembers(), Zip::ZIP_NOT_AN_ARCHIVE);
        EXPECT_TRUE(WorkFiles().empty());
    }
    // A missing archive cannot be read, which is reported differently from a file that is not an
    // archive.
    EXPECT_EQ(Zip::Extract(FFs, FDir.File("out/none.QPK"), Work(), kMembers), Zip::ZIP_CANNOT_READ_FILE);
}

TEST_F(ZipArchiveTest, StaleMembersAndPlantedLinksAreRemovedFirst)
{
    const std::string outside = FDir.File("src/outside.txt");
    ASSERT_TRUE(WriteFileBytes(outside, "keep"));
    // A planted link sits where a member will be written, pointing at a file outside the work
    // folder.
    ASSERT_EQ(::symlink(outside.c_str(), FDir.File("work/vm_NoteHdr.vm2").c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(FDir.File("work/vm_Reports.vm2"), "from another project"));
    ASSERT_TRUE(WriteFileBytes(FDir.File("work/other.txt"), "not a member"));
    WriteArchive(TZipBuilder().Add("vm_NoteHdr.vm2", "notes").Bytes());

    ASSERT_EQ(ExtractMembers(), Zip::ZIP_OK);
    // The stale vm_Reports.vm2 is deleted and replaced by nothing, while other.txt, which is not a
    // member, is kept.
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"vm_NoteHdr.vm2", "other.txt"}));
    EXPECT_FALSE(fs::is_symlink(FDir.File("work/vm_NoteHdr.vm2")));
    EXPECT_EQ(ReadFileBytes(FDir.File("work/vm_NoteHdr.vm2")), "notes");
    // The link is replaced, never written through.
    EXPECT_EQ(ReadFileBytes(outside), "keep");
}

TEST_F(ZipArchiveTest, MemberNamesMustBePlain)
{
    WriteArchive(TZipBuilder().Add("vm_NoteHdr.vm2", "x").Bytes());
    // A bad name in the requested list refuses the call, even though a valid member is also
    // requested.
    for (const std::string bad : {"", "../x", "a/b", "a\\b", "..", "C:x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Zip::Extract(FFs, Archive(), Work(), {"vm_NoteHdr.vm2", bad}), Zip::ZIP_BAD_MEMBER_NAME);
    }
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ZipArchiveTest, ExtractionUnderFaultsLeavesNoMemberBehind)
{
    auto files = MakeSources({{"vm_ProjView.vm2", Text(2500000, 1)}, {"vm_NoteHdr.vm2", Text(10, 2)}});
    ASSERT_EQ(Zip::Create(FFs, Archive(), files), Zip::ZIP_OK);
    // A fault is injected at each operation of Extract in turn; any failed run must leave the work
    // folder empty.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100);
        FFs.FailAt(n);
        int code = ExtractMembers();
        if (!FFs.Fired()) {
            EXPECT_EQ(code, Zip::ZIP_OK);
            break;
        }
        if (code == Zip::ZIP_OK)
            continue; // a failed clean-up delete after success cannot happen, but tolerate it
        EXPECT_TRUE(WorkFiles().empty());
    }
}

} // namespace
