#include "FileSystem.h"

#include "FaultyFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

class FileSystemTest : public ::testing::Test
{
protected:
    TTempDir FDir;
    TFileSystem& FFs = RealFileSystem();
};

TEST_F(FileSystemTest, WritesReadsRenamesAndDeletes)
{
    const std::string a = FDir.File("a.bin"), b = FDir.File("b.bin");
    const std::string bytes("one\0two", 7);
    ASSERT_TRUE(FFs.WriteFile(a, bytes));
    EXPECT_TRUE(FFs.Exists(a));
    EXPECT_EQ(FFs.Size(a), 7);
    std::string back;
    ASSERT_TRUE(FFs.ReadFile(a, back));
    EXPECT_EQ(back, bytes);

    ASSERT_TRUE(FFs.WriteFile(b, "old"));
    ASSERT_TRUE(FFs.Rename(a, b)); // replaces the target
    EXPECT_FALSE(FFs.Exists(a));
    EXPECT_EQ(ReadFileBytes(b), bytes);

    ASSERT_TRUE(FFs.Copy(b, a));
    EXPECT_EQ(ReadFileBytes(a), bytes);
    ASSERT_TRUE(FFs.Delete(a));
    EXPECT_FALSE(FFs.Exists(a));
    EXPECT_EQ(FFs.Size(a), -1);
    EXPECT_FALSE(FFs.Delete(a));
    EXPECT_EQ(FFs.LastError(), ENOENT);
    EXPECT_FALSE(FFs.ReadFile(a, back));
    EXPECT_FALSE(FFs.Exists(FDir.Path())) << "a folder is not a file";
    EXPECT_TRUE(FFs.FolderExists(FDir.Path()));
    EXPECT_FALSE(FFs.FolderExists(b));
}

TEST_F(FileSystemTest, NeverWritesThroughALink)
{
    const std::string outside = FDir.File("outside.txt"), link = FDir.File("member.vm2");
    ASSERT_TRUE(WriteFileBytes(outside, "keep"));
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_TRUE(FFs.Exists(link));
    EXPECT_EQ(FFs.Create(link), nullptr);
    EXPECT_FALSE(FFs.WriteFile(link, "evil"));
    ASSERT_TRUE(FFs.Delete(link));
    EXPECT_EQ(ReadFileBytes(outside), "keep");
}

TEST_F(FileSystemTest, FileWithoutWriteBitsIsReadOnly)
{
    const std::string path = FDir.File("p.QPK");
    ASSERT_TRUE(WriteFileBytes(path, "x"));
    EXPECT_FALSE(FFs.IsReadOnly(path));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(FFs.IsReadOnly(path));
    EXPECT_FALSE(FFs.IsReadOnly(FDir.File("missing")));
    EXPECT_GT(FFs.FreeSpace(FDir.Path()), 0);
}

TEST_F(FileSystemTest, PathHelpers)
{
    EXPECT_EQ(FileNameOfPath("/a/b/vm_NoteHdr.vm2"), "vm_NoteHdr.vm2");
    EXPECT_EQ(FileNameOfPath("C:\\x\\Plan.QPK"), "Plan.QPK");
    EXPECT_EQ(FileNameOfPath("Plan.QPK"), "Plan.QPK");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST_F(FileSystemTest, FaultyFileSystemFailsTheNthMutatingOperation)
{
    TFaultyFileSystem faulty;
    const std::string a = FDir.File("a"), b = FDir.File("b");
    ASSERT_TRUE(faulty.WriteFile(a, "0123456789")); // create, write, close
    EXPECT_EQ(faulty.Operations(), 3);

    faulty.FailAt(2, ENOSPC);
    EXPECT_FALSE(faulty.WriteFile(b, "0123456789"));
    EXPECT_TRUE(faulty.Fired());
    EXPECT_EQ(faulty.LastError(), ENOSPC);
    EXPECT_EQ(ReadFileBytes(b), "01234") << "a failing write leaves half its bytes";

    faulty.FailAt(1);
    EXPECT_FALSE(faulty.Rename(a, b));
    EXPECT_TRUE(faulty.Exists(a));
    EXPECT_TRUE(faulty.Rename(a, b)) << "only the Nth operation fails";

    faulty.FailAt(1);
    EXPECT_FALSE(faulty.Delete(b));
    EXPECT_TRUE(faulty.Exists(b));
    EXPECT_EQ(faulty.Log().front(), "delete " + b);

    faulty.SetReadOnly(b);
    EXPECT_TRUE(faulty.IsReadOnly(b));
    faulty.SetFreeSpace(10);
    EXPECT_EQ(faulty.FreeSpace(FDir.Path()), 10);
}

} // namespace
