/*
 * Checks the text-file interface both on disk and in memory. TDiskTextFiles creates folders, makes
 * an owner-only file exclusively and appends to it through a handle whose Write and Close report
 * failures in an error string. TMemoryTextFiles keeps files in a map, counts open handles and can
 * be told to fail opens or writes.
 */
#include "TextFiles.h"

#include "TempDir.h"
#include "MemoryTextFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

TEST(DiskTextFiles, CreatesFoldersAndAnOwnerOnlyFileThenAppends)
{
    TTempDir dir;
    TDiskTextFiles files;
    std::string error;
    const std::string folder = dir.File("a/b/c");
    const std::string path = folder + "/x.LOG";
    // All three missing levels a/b/c are created in one call.
    ASSERT_TRUE(files.ForceFolders(folder, error)) << error;
    EXPECT_TRUE(files.FolderExists(folder));
    EXPECT_FALSE(files.FileExists(path));
    // Appending needs an existing file and does not create one.
    EXPECT_FALSE(files.OpenAppend(path, error)); // appending needs an existing file
    ASSERT_TRUE(files.CreateEmpty(path, error)) << error;
    // The file already exists, so creation fails: CreateEmpty is exclusive.
    EXPECT_FALSE(files.CreateEmpty(path, error));
    struct stat info {
    };
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    for (const char* line : {"one\r\n", "two\r\n"}) {
        auto file = files.OpenAppend(path, error);
        ASSERT_TRUE(file) << error;
        EXPECT_TRUE(file->Write(line, error));
        EXPECT_TRUE(file->Close(error));
        // A second Close on the same handle fails.
        EXPECT_FALSE(file->Close(error));
    }
    // Each pass opens, writes and closes on its own, so the second open appended rather than
    // truncated.
    EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
}

TEST(DiskTextFiles, ForceFoldersFailsBelowAFile)
{
    TTempDir dir;
    WriteFileBytes(dir.File("file"), "x");
    TDiskTextFiles files;
    std::string error;
    EXPECT_FALSE(files.ForceFolders(dir.File("file/sub"), error));
    // The failure also fills error with a reason.
    EXPECT_FALSE(error.empty());
}

TEST(MemoryTextFiles, FailsOnRequestAndCountsOpenFiles)
{
    TMemoryTextFiles files;
    std::string error;
    ASSERT_TRUE(files.CreateEmpty("/t/x", error));
    {
        auto file = files.OpenAppend("/t/x", error);
        ASSERT_TRUE(file);
        EXPECT_EQ(files.OpenFiles, 1);
        files.FailWrite = true;
        EXPECT_FALSE(file->Write("lost", error));
    }
    // The handle was released at the end of the block, which brings the count back to zero.
    EXPECT_EQ(files.OpenFiles, 0);
    files.FailOpen = true;
    EXPECT_FALSE(files.OpenAppend("/t/x", error));
    // The failed write stored nothing, so the file is still empty.
    EXPECT_EQ(files.Files["/t/x"], "");
}

} // namespace
