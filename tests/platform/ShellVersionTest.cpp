#include "DebugOutput.h"
#include "ProgramFile.h"
#include "Shell.h"
#include "VersionResource.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace
{

TEST(DesktopShell, ReportsMissingFilesWithoutStartingAnything)
{
    TTempDir dir;
    TDesktopShell shell;
    std::string error;
    EXPECT_FALSE(shell.Perform("OPEN", dir.File("missing.txt"), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(shell.Perform("PRINT", dir.File("missing; rm -rf x"), error));
    EXPECT_FALSE(error.empty());
}

TEST(VersionResource, StampedResourceCarriesTheBuildVersionAndFlags)
{
    TStampedVersionResource stamped;
    ASSERT_GT(stamped.InfoSize(), 0u);
    const TVersionResource r = stamped.Read();
    EXPECT_EQ(r.FileVersionMS, 2u << 16);
    EXPECT_EQ(r.FileVersionLS, 0u);
    EXPECT_EQ(r.FileFlags & r.FileFlagsMask, 0u);
    EXPECT_NE(r.FileFlagsMask & VS_FF_PRIVATEBUILD, 0u);
    EXPECT_EQ(r.StringBlocks.count("040904E4"), 0u);
    EXPECT_EQ(r.StringBlocks.count("100904E4"), 1u);
}

TEST(ProgramFile, OverrideAndFileFacts)
{
    TTempDir dir;
    const std::string fake = dir.File("Tallowin.exe");
    WriteFileBytes(fake, std::string(1500, 'x'));
    const std::string real = ProgramFilePath();
    EXPECT_FALSE(real.empty());
    OverrideProgramFilePath(fake);
    EXPECT_EQ(ProgramFilePath(), fake);
    OverrideProgramFilePath("");
    EXPECT_EQ(ProgramFilePath(), real);

    const TFileFacts facts = FileFacts(fake);
    EXPECT_TRUE(facts.Exists);
    EXPECT_FALSE(facts.IsFolder);
    EXPECT_EQ(facts.Size, 1500);
    EXPECT_GT(facts.Modified, 40000.0);
    EXPECT_FALSE(FileFacts(dir.File("none")).Exists);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"Tallowin.exe"}));
}

TEST(DebugOutput, RecordingOutputKeepsTexts)
{
    TRecordingDebugOutput recording;
    TDebugOutput* previous = InstallDebugOutput(&recording);
    OutputDebugString("Unable to access INI file!\\n\\r");
    InstallDebugOutput(previous);
    EXPECT_EQ(recording.Texts(), (std::vector<std::string>{"Unable to access INI file!\\n\\r"}));
}

} // namespace
