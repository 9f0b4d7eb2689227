// Members read while they are extracted: the reader sees each member's bytes as the member file
// gets them, on one thread or several, and a failure leaves no member file behind.

#include "ZipArchive.h"

#include "FaultyFileSystem.h"
#include "RawDeflate.h"
#include "TempDir.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// The four members every extraction here asks for; the fixture's archive also holds readme.txt,
// which is not among them, so Extract must take only the listed names. WorkFiles reports in this
// order, so comparing it with kMembers means all four files exist.
const std::vector<std::string> kMembers = {"vm_ProjView.vm2", "vm_NoteHdr.vm2", "vm_NoteIndx.vm2",
                                           "vm_Reports.vm2"};

// Gives size pseudo-random letters from 'a' to 'f'. mt19937 with a fixed seed yields the same
// sequence on every run, so a seed fixes the bytes, as with the corrupt entries built from seed 9.
std::string Bytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('a' + random() % 6);
    return bytes;
}

class ZipStreamTest : public ::testing::Test
{
protected:
    ZipStreamTest()
    {
        // The work directory exists before any test body runs, so a test can place a stale member
        // file in it before extracting.
        fs::create_directories(Work());
        TZipBuilder builder;
        // Sizes come out as 0, 5,000,000, 10,000 and 15,000 bytes for i = 0..3, so the first
        // member is empty and the second is the large one; each member's seed is its index.
        for (size_t i = 0; i < kMembers.size(); ++i) {
            // One member large enough to be inflated ahead of its reader on a pool.
            FContents[kMembers[i]] = Bytes(i == 1 ? 5000000 : 5000 * i, static_cast<unsigned>(i));
            builder.Add(kMembers[i], FContents[kMembers[i]]);
        }
        // A name outside kMembers, left in the archive to show that entries nobody asked for are
        // passed over.
        builder.Add("readme.txt", "not a member");
        EXPECT_TRUE(WriteFileBytes(Archive(), builder.Bytes()));
    }

    std::string Work() const { return FDir.File("work"); }
    std::string Archive() const { return FDir.File("Plan.QPK"); }
    // Lists the kMembers names that have a file in the work directory, in kMembers order: empty
    // means no member file is left, all four means a full extraction.
    std::vector<std::string> WorkFiles() const
    {
        std::vector<std::string> files;
        for (const auto& member : kMembers)
            if (fs::exists(Work() + "/" + member))
                files.push_back(member);
        return files;
    }

    // Extracts with a reader that takes `portion` of every member (1: all of it) in uneven steps
    // of at most `step` bytes.
    int ExtractReading(TFileSystem& files, TWorkPool* pool, double portion,
                       std::map<std::string, std::string>& seen, size_t step = 7919)
    {
        // With a pool of several threads, Consume may run on pool threads at once, so writes to
        // seen are serialised.
        std::mutex lock;
        Zip::TExtractOptions options;
        options.Pool = pool;
        // Each member's reader keeps asking for bytes until it has its share or read returns 0, so
        // with a portion below 1 the rest of the member is never read by the callback.
        options.Consume = [&](const std::string& member, uint64_t size, const Zip::TMemberSource& read) {
            std::string bytes;
            std::vector<char> buffer(step);
            // The share truncates: 15,000 bytes at 0.5 gives 7,500, and portion 0 gives 0, so the
            // loop never calls read at all.
            const auto want = static_cast<size_t>(static_cast<double>(size) * portion);
            while (bytes.size() < want) {
                // Never asks for more than is still wanted, so with step 7919 a 10,000-byte member
                // at portion 1 is read as 7,919 then 2,081 bytes.
                const size_t got = read(buffer.data(), std::min(buffer.size(), want - bytes.size()));
                if (got == 0)
                    break;
                bytes.append(buffer.data(), got);
            }
            // The lock is taken only to store the result, after reading, so readers on different
            // threads read concurrently.
            std::lock_guard<std::mutex> guard(lock);
            seen[member] = bytes;
        };
        return Zip::Extract(files, Archive(), Work(), kMembers, options);
    }

    // FDir holds the archive and the work directory; FContents maps each member to the bytes it
    // was built from.
    TTempDir FDir;
    std::map<std::string, std::string> FContents;
};

TEST_F(ZipStreamTest, TheReaderSeesWhatTheMemberFileGets)
{
    for (int threads : {1, 4}) {
        for (double portion : {1.0, 0.5, 0.0}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, portion " + std::to_string(portion));
            // A new pool each round; later rounds extract over the member files earlier rounds
            // left, and the files must still end up whole.
            TWorkPool pool(threads);
            std::map<std::string, std::string> seen;
            ASSERT_EQ(ExtractReading(FileSystem(), &pool, portion, seen), Zip::ZIP_OK);
            // Consume runs once per member even at portion 0, where it reads nothing.
            ASSERT_EQ(seen.size(), kMembers.size());
            for (const auto& member : kMembers) {
                SCOPED_TRACE(member);
                // The member file is whole however much the reader took.
                EXPECT_EQ(ReadFileBytes(Work() + "/" + member), FContents[member]);
                const std::string& whole = FContents[member];
                // The prefix truncates as the reader's share does: the 5,000,000-byte member at
                // 0.5 must have given 2,500,000 bytes.
                EXPECT_EQ(seen[member],
                          whole.substr(0, static_cast<size_t>(static_cast<double>(whole.size()) * portion)));
            }
        }
    }
}

TEST_F(ZipStreamTest, AReaderWithoutMemberFilesGetsEveryByteAndTheChecksStillHold)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        // A member file of an earlier project goes first, as with files written.
        ASSERT_TRUE(WriteFileBytes(Work() + "/" + kMembers[2], "left by another project"));
        std::map<std::string, std::string> seen;
        std::vector<std::string> extracted;
        Zip::TExtractOptions options;
        options.Pool = &pool;
        // With WriteFiles off, the reader is the only place the bytes go; Extracted receives the
        // names taken.
        options.WriteFiles = false;
        options.Extracted = &extracted;
        std::mutex lock;
        options.Consume = [&](const std::string& member, uint64_t, const Zip::TMemberSource& read) {
            std::string bytes(1 << 16, '\0');
            std::string all;
            // Reads in 64 KiB pieces until read returns 0, so the whole member is taken.
            while (size_t got = read(bytes.data(), bytes.size()))
                all.append(bytes.data(), got);
            std::lock_guard<std::mutex> guard(lock);
            seen[member] = all;
        };
        ASSERT_EQ(Zip::Extract(FileSystem(), Archive(), Work(), kMembers, options), Zip::ZIP_OK);
        EXPECT_TRUE(WorkFiles().empty()) << "nothing written, the stale file deleted";
        // Both lists are sorted, so only which names were extracted is checked, not their order.
        std::sort(extracted.begin(), extracted.end());
        std::vector<std::string> sorted = kMembers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(extracted, sorted);
        for (const auto& member : kMembers)
            EXPECT_EQ(seen[member], FContents[member]) << member;

        // A member missing from the archive is not among those extracted; a corrupt one still
        // refuses the archive.
        ASSERT_TRUE(WriteFileBytes(FDir.File("Short.QPK"), TZipBuilder().Add(kMembers[0], "fine").Bytes()));
        // The options, reader and Extracted list included, are reused. An archive holding only the
        // first member still succeeds and lists just that one.
        ASSERT_EQ(Zip::Extract(FileSystem(), FDir.File("Short.QPK"), Work(), kMembers, options), Zip::ZIP_OK);
        EXPECT_EQ(extracted, std::vector<std::string>{kMembers[0]});
        TZipEntrySpec corrupt{"vm_NoteHdr.vm2", Bytes(300000, 9)};
        corrupt.CorruptCrc = true;
        ASSERT_TRUE(WriteFileBytes(FDir.File("Bad.QPK"), TZipBuilder().Add(corrupt).Bytes()));
        // A sentinel value: the failing extraction must leave the list as it was.
        extracted = {"untouched"};
        EXPECT_EQ(Zip::Extract(FileSystem(), FDir.File("Bad.QPK"), Work(), kMembers, options),
                  Zip::ZIP_CORRUPT_ENTRY);
        EXPECT_EQ(extracted, std::vector<std::string>{"untouched"}) << "filled only on success";
    }
}

TEST_F(ZipStreamTest, ProgressComesFromTheCallerAndEndsAtAHundred)
{
    TWorkPool pool(4);
    std::vector<int> reports;
    // Becomes true at the first report made on any thread other than the test's own.
    bool elsewhere = false;
    const auto caller = std::this_thread::get_id();
    Zip::TExtractOptions options;
    options.Pool = &pool;
    options.Progress = [&](int percent) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        reports.push_back(percent);
    };
    // A reader that reads nothing; extraction must still finish and report 100.
    options.Consume = [](const std::string&, uint64_t, const Zip::TMemberSource&) {};
    ASSERT_EQ(Zip::Extract(FileSystem(), Archive(), Work(), kMembers, options), Zip::ZIP_OK);
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 100);
}

TEST_F(ZipStreamTest, AReaderThatRaisesEndsTheExtraction)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        Zip::TExtractOptions options;
        options.Pool = &pool;
        // Reads 100 bytes before throwing, so the exception comes while the member is being read.
        // The thrower is kMembers[2].
        options.Consume = [](const std::string& member, uint64_t, const Zip::TMemberSource& read) {
            char buffer[100];
            read(buffer, sizeof buffer);
            if (member == "vm_NoteIndx.vm2")
                throw std::bad_alloc();
        };
        // The exception leaves Extract as the same type, on one thread or four.
        EXPECT_THROW(Zip::Extract(FileSystem(), Archive(), Work(), kMembers, options), std::bad_alloc);
        // No member file remains, not even those of members handled before the throwing one.
        EXPECT_TRUE(WorkFiles().empty());
    }
}

TEST_F(ZipStreamTest, ACorruptMemberFailsTheExtractionWhileItIsRead)
{
    TZipEntrySpec corrupt{"vm_NoteHdr.vm2", Bytes(300000, 9)};
    corrupt.CorruptCrc = true;
    // Replaces the fixture's archive with a good first member, a corrupt second one, and none of
    // the other two.
    ASSERT_TRUE(WriteFileBytes(Archive(), TZipBuilder().Add(kMembers[0], "fine").Add(corrupt).Bytes()));
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        std::map<std::string, std::string> seen;
        // Even the good member, read in full, leaves no file once the corrupt one fails.
        EXPECT_EQ(ExtractReading(FileSystem(), &pool, 1.0, seen), Zip::ZIP_CORRUPT_ENTRY);
        EXPECT_TRUE(WorkFiles().empty());
    }
}

TEST_F(ZipStreamTest, EveryFailedFileOperationLeavesNoMemberFile)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TWorkPool pool(threads);
        // Wraps the real file system; ExtractReading goes through it, while WorkFiles and the
        // cleanup use std::filesystem directly.
        TFaultyFileSystem faulty(FileSystem());
        // Fails the n-th file operation, for n = 1, 2, ..., until a run finishes without the fault
        // firing, so every operation the extraction makes has been failed once.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            // Stops the loop if the fault keeps firing.
            ASSERT_LT(n, 400);
            // Starts each run with no member files, so an empty result below belongs to this run.
            for (const auto& member : WorkFiles())
                fs::remove(Work() + "/" + member);
            // Alternates errors: odd n fails with ENOSPC, even n with EIO.
            faulty.FailAt(n, n % 2 ? ENOSPC : EIO);
            std::map<std::string, std::string> seen;
            // Reads in steps of 262,144 bytes.
            const int code = ExtractReading(faulty, &pool, 1.0, seen, size_t(1) << 18);
            const bool fired = faulty.Fired();
            faulty.FailAt(0);
            // n is past the last operation: the run must succeed with all four files, which ends
            // the loop.
            if (!fired) {
                EXPECT_EQ(code, Zip::ZIP_OK);
                EXPECT_EQ(WorkFiles(), kMembers);
                break;
            }
            // Any fired failure must surface as an error code and leave no member file.
            EXPECT_NE(code, Zip::ZIP_OK);
            EXPECT_TRUE(WorkFiles().empty());
        }
    }
}

TEST_F(ZipStreamTest, MembersDeflatedAlreadyAreStoredAsTheyAre)
{
    std::vector<Zip::TPackedEntry> entries;
    // Deflates the members in reverse order, each fed in 4096-byte pieces. Each entry takes the
    // deflater's size and checksum along with its output.
    for (auto member = kMembers.rbegin(); member != kMembers.rend(); ++member) {
        TRawDeflater deflater;
        const std::string& bytes = FContents[*member];
        for (size_t at = 0; at < bytes.size(); at += 4096)
            deflater.Add(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
        deflater.Finish();
        entries.push_back({*member, deflater.Size(), deflater.Crc(), deflater.Output()});
    }
    const std::string packed = FDir.File("Packed.QPK");
    ASSERT_EQ(Zip::BuildPacked(FileSystem(), packed, entries), Zip::ZIP_OK);
    // Names come back in the order the entries were given, reversed from kMembers.
    EXPECT_EQ(Zip::EntryNames(FileSystem(), packed),
              std::vector<std::string>(kMembers.rbegin(), kMembers.rend()));
    size_t deflated = 0;
    for (const auto& entry : entries)
        deflated += entry.Deflated.size();
    // The archive may be at most 1,000 bytes larger than the deflated data together, which leaves
    // room for headers only.
    EXPECT_LT(fs::file_size(packed), deflated + 1000) << "the deflated bytes are not compressed again";
    // Extracting with default options writes the files, which must hold the original bytes.
    ASSERT_EQ(Zip::Extract(FileSystem(), packed, Work(), kMembers), Zip::ZIP_OK);
    for (const auto& member : kMembers)
        EXPECT_EQ(ReadFileBytes(Work() + "/" + member), FContents[member]) << member;

    // A lie about the checksum is caught when the archive is read.
    entries[0].Crc ^= 1;
    // entries[0] is vm_Reports.vm2 with one checksum bit flipped: building accepts it, extraction
    // refuses it.
    ASSERT_EQ(Zip::BuildPacked(FileSystem(), packed, entries), Zip::ZIP_OK);
    EXPECT_EQ(Zip::Extract(FileSystem(), packed, Work(), kMembers), Zip::ZIP_CORRUPT_ENTRY);
    // An empty list builds nothing.
    EXPECT_EQ(Zip::BuildPacked(FileSystem(), packed, {}), Zip::ZIP_NOTHING_TO_ZIP);

    // A member larger than any extraction takes back is never archived: the store keeps the file
    // it had instead of writing one that would not open.
    fs::remove(packed);
    // One byte over the limit. packed was removed first, so its absence afterwards shows that no
    // file was created.
    entries[0].Size = Zip::MAX_MEMBER_SIZE + 1;
    EXPECT_EQ(Zip::BuildPacked(FileSystem(), packed, entries), Zip::ZIP_TOO_LARGE);
    EXPECT_FALSE(fs::exists(packed));
}

} // namespace
