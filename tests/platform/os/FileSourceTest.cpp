// Files read in parts: from the disk by the real file system, through ReadFile by every other.

#include "FileSystem.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace
{

// Reads up to size bytes at offset and trims to the count returned; a negative count becomes the
// marker <failed>, so a failure cannot pass for an empty read at the end.
std::string ReadPart(TFileSource& source, uint64_t offset, size_t size)
{
    std::string bytes(size, '\0');
    const int64_t got = source.ReadAt(offset, bytes.data(), size);
    bytes.resize(got < 0 ? 0 : size_t(got));
    return got < 0 ? "<failed>" : bytes;
}

// A file system whose files hold their own name, whatever the disk says.
class TNamedFiles : public TFileSystemWrapper
{
public:
    using TFileSystemWrapper::TFileSystemWrapper;
    // Ignores the disk and serves its own bytes, so OpenRead on this wrapper shows whether the
    // source is built from ReadFile.
    bool ReadFile(const std::string& path, std::string& bytes) override
    {
        bytes = "contents of " + FileNameOfPath(path);
        return true;
    }
};

TEST(FileSourceTest, TheDiskIsReadAtAnyOffset)
{
    TTempDir dir;
    std::string bytes;
    // Each byte differs from its neighbours, so a read at a shifted offset returns different
    // bytes.
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 7);
    ASSERT_TRUE(WriteFileBytes(dir.File("big.bin"), bytes));
    TRealFileSystem disk;
    auto source = disk.OpenRead(dir.File("big.bin"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Size(), bytes.size());
    EXPECT_EQ(ReadPart(*source, 0, 10), bytes.substr(0, 10));
    // Asking for 100 bytes at 99990 yields only the 10 that exist.
    EXPECT_EQ(ReadPart(*source, 99990, 100), bytes.substr(99990));
    EXPECT_EQ(ReadPart(*source, 4321, 5000), bytes.substr(4321, 5000));
    // At or past the end a read is empty, not failed.
    EXPECT_EQ(ReadPart(*source, 100000, 10), "");
    EXPECT_EQ(ReadPart(*source, 200000, 10), "");

    // A missing file gives null with ENOENT, and a folder is refused with EISDIR.
    EXPECT_EQ(disk.OpenRead(dir.File("missing.bin")), nullptr);
    EXPECT_EQ(disk.LastError(), ENOENT);
    std::filesystem::create_directories(dir.File("folder"));
    EXPECT_EQ(disk.OpenRead(dir.File("folder")), nullptr);
    EXPECT_EQ(disk.LastError(), EISDIR);
}

TEST(FileSourceTest, OtherFileSystemsServeWhatTheirReadFileGives)
{
    TTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("a.txt"), "on the disk"));
    TNamedFiles named(RealFileSystem());
    auto source = named.OpenRead(dir.File("a.txt"));
    ASSERT_NE(source, nullptr);
    // 17 is the length of "contents of " (12 characters) plus a.txt, so offset 12 reads exactly
    // the name, not the 11 bytes on disk.
    EXPECT_EQ(source->Size(), 17u);
    EXPECT_EQ(ReadPart(*source, 12, 100), "a.txt");
}

} // namespace
