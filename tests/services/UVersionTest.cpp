/*
 * Tests TVersionInformation, which reads version numbers, flags and strings from a version
 * resource source, and the program file's size and date from whatever path is current as the
 * program path. Each test installs its own resource source or program path for its scope only, so
 * tests do not affect each other.
 */
#include "UVersion.h"

#include "ProgramFile.h"
#include "ProgramOverrideGuard.h"
#include "Seam.h"
#include "TempDir.h"
#include "VersionResource.h"

#include <gtest/gtest.h>

namespace
{

// Pretends the program file is a file of the given size inside a temporary folder.
class FakeProgram
{
public:
    // FDir is built first, then FPath inside it, then FPretended; the body writes size bytes to
    // the file and makes it the program path.
    FakeProgram(const std::string& name, size_t size) : FPath(FDir.File(name))
    {
        WriteFileBytes(FPath, std::string(size, 'x'));
        FPretended.Set(FPath);
    }
    const std::string& Path() const { return FPath; }

private:
    TTempDir FDir;
    std::string FPath;
    TProgramFileGuard FPretended{""};
};

TEST(TVersionInformation, ReadsNumbersFlagsAndTheUsEnglishStringBlock)
{
    TVersionResource r;
    // The high and low halves of each number give 3.14.15 and build 926.
    r.FileVersionMS = (3u << 16) | 14u;
    r.FileVersionLS = (15u << 16) | 926u;
    r.FileFlags = VS_FF_DEBUG | VS_FF_PRIVATEBUILD | VS_FF_SPECIALBUILD;
    // A flag counts only when it is both set and in the mask: debug and private build qualify,
    // pre-release is masked but not set, and special build is set but masked out.
    r.FileFlagsMask = VS_FF_DEBUG | VS_FF_PRERELEASE | VS_FF_PRIVATEBUILD; // special build masked out
    r.StringBlocks["040904E4"] = {{"CompanyName", "Maker"}, {"FileVersion", "3.14"}};
    // Only the 040904E4 block is read, so ProductName from the other block stays empty.
    r.StringBlocks["100904E4"] = {{"ProductName", "not read"}};
    TFixedVersionResource source(true, r);
    TSeamGuard<TVersionResourceSource> guard(&source, InstallVersionResource);

    TVersionInformation info;
    EXPECT_EQ(info.VersionString(), "3.14.15 (Build 926)");
    EXPECT_TRUE(info.IsDebug);
    EXPECT_FALSE(info.IsPreRelease);
    EXPECT_TRUE(info.IsPrivateBuild);
    EXPECT_FALSE(info.IsSpecialBuild);
    EXPECT_EQ(info.CompanyName, "Maker");
    EXPECT_EQ(info.FileVersion, "3.14");
    EXPECT_EQ(info.ProductName, "");
    EXPECT_TRUE(UVersion::IsDebugBuild());
}

TEST(TVersionInformation, NoResourceLeavesEverythingEmpty)
{
    TFixedVersionResource source(false, {});
    TSeamGuard<TVersionResourceSource> guard(&source, InstallVersionResource);
    TVersionInformation info;
    // Without a resource every number is empty, leaving only the separators.
    EXPECT_EQ(info.VersionString(), ".. (Build )");
    EXPECT_FALSE(info.IsDebug || info.IsPreRelease || info.IsPrivateBuild || info.IsSpecialBuild);
    EXPECT_FALSE(UVersion::IsDebugBuild());
}

TEST(TVersionInformation, TheProgramsOwnResourceShowsNoStrings)
{
    TVersionInformation info;
    EXPECT_EQ(info.VersionString(), "2.0.0 (Build 0)");
    EXPECT_FALSE(info.IsPrivateBuild);
    EXPECT_EQ(info.CompanyName + info.ProductName + info.FileDescription + info.FileVersion +
                  info.LegalCopyright,
              "");
}

TEST(TVersionInformation, FileSizeAndBuildStamp)
{
    {
        FakeProgram program("Tallowin.x.exe", 1023);
        TVersionInformation info;
        // 1023 bytes gives an empty size, while 5000 bytes below gives 4KB, so only whole
        // kilobytes count and zero shows as empty.
        EXPECT_EQ(info.ExeFileSizeKB(), "");
        const std::string date = FormatDateTime("DD-MMM-YY", FileFacts(program.Path()).Modified);
        EXPECT_EQ(info.ExeFileDate("DD-MMM-YY"), date);
        EXPECT_EQ(info.BuildStamp(), date + " ()");
        // The base name drops everything from the first dot: Tallowin.x.exe gives Tallowin.
        EXPECT_EQ(TVersionInformation::ExeBaseName(), "Tallowin");
    }
    {
        FakeProgram program("Tallowin", 5000);
        TVersionInformation info;
        EXPECT_EQ(info.ExeFileSizeKB(), "4KB");
    }
    // A missing program file gives an empty size and an empty date.
    TProgramFileGuard missing("/no/such/Tallowin");
    EXPECT_EQ(TVersionInformation().ExeFileSizeKB(), "");
    EXPECT_EQ(TVersionInformation().ExeFileDate("YYYY"), "");
}

} // namespace
