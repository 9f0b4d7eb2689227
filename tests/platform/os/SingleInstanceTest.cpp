#include "SingleInstance.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace
{

const char* const kName = "SingleInstanceProgramMutex";

TEST(SingleInstanceTest, FreeLockIsTakenAndReleasedAtOnce)
{
    TTempDir dir;
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 1000));
    // Released: a second test and a holder both get it.
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 1000));
    TInstanceLockHolder holder(dir.Path(), kName);
    EXPECT_TRUE(holder.Held());
    struct stat st {
    };
    ASSERT_EQ(::stat(dir.File(kName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstanceTest, HeldLockTimesOutAndIsFreeAgainAfterRelease)
{
    TTempDir dir;
    {
        TInstanceLockHolder other(dir.Path(), kName);
        ASSERT_TRUE(other.Held());
        EXPECT_TRUE(InstanceRunning(dir.Path(), kName, 50));
    }
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 50));
}

TEST(SingleInstanceTest, LinkInPlaceOfTheLockFileIsNotFollowed)
{
    TTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("target"), "keep"));
    std::filesystem::create_symlink(dir.File("target"), dir.File(kName));
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 50));
    TInstanceLockHolder holder(dir.Path(), kName);
    EXPECT_FALSE(holder.Held());
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "keep");
}

} // namespace
