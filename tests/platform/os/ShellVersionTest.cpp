/*
 * Checks the desktop shell and several process and file helpers. TDesktopShell's actions are
 * captured by TRecordingStarter, installed through a seam guard, so they are recorded as argument
 * vectors instead of run. ResolveShellTarget turns a target into a URL and local path.
 * TSystemProcessStarter is tried for real with programs and folders that do or do not exist. The
 * remaining tests cover the stamped version resource, the program-path override, file facts,
 * folder listing and debug output.
 */
#include "DebugOutput.h"
#include "RecordingDebugOutput.h"
#include "ProgramFile.h"
#include "ProgramOverrideGuard.h"
#include "Shell.h"
#include "VersionResource.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include "Process.h"
#include "Seam.h"

namespace
{

// Records the argument vectors instead of starting anything.
class TRecordingStarter : public TProcessStarter
{
public:
    // Records the arguments and always reports success, leaving the error text untouched.
    bool StartDetached(const std::vector<std::string>& arguments, std::string&) override
    {
        Started.push_back(arguments);
        return true;
    }
    std::vector<std::vector<std::string>> Started;
};

TEST(DesktopShell, ReportsMissingFilesWithoutStartingAnything)
{
    TTempDir dir;
    TDesktopShell shell;
    std::string error;
    EXPECT_FALSE(shell.Perform("OPEN", dir.File("missing.txt"), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // A target that does not exist fails with a reason, even when its name holds shell
    // punctuation.
    EXPECT_FALSE(shell.Perform("PRINT", dir.File("missing; rm -rf x"), error));
    EXPECT_FALSE(error.empty());
}

TEST(DesktopShell, StartsTheDesktopOpenerAndThePrinterWithOneArgumentEach)
{
    TTempDir dir;
    const std::string file = dir.File("my notes; rm x.txt");
    WriteFileBytes(file, "x");
    TRecordingStarter starter;
    TSeamGuard<TProcessStarter> guard(&starter, InstallProcessStarter);
    TDesktopShell shell;
    std::string error;
    ASSERT_TRUE(shell.Perform("OPEN", file, error)) << error;
    ASSERT_TRUE(shell.Perform("PRINT", file, error)) << error;
    ASSERT_TRUE(shell.Perform("OPEN", "www.example.org", error)) << error;
    const std::string encoded = "file://" + dir.Path() + "/my%20notes%3B%20rm%20x.txt";
    EXPECT_EQ(starter.Started,
              (std::vector<std::vector<std::string>>{
                  {"xdg-open", encoded}, {"lp", "--", file}, {"xdg-open", "http://www.example.org"}}));
}

TEST(DesktopShell, ResolvesAddressesAndPaths)
{
    const struct {
        std::string Target, Url, LocalPath;
    } cases[] = {
        {"https://example.org/a", "https://example.org/a", ""},
        {"HTTP://example.org", "HTTP://example.org", ""},
        {"www.example.org", "http://www.example.org", ""},
        {"mailto:a@example.org", "mailto:a@example.org", ""},
        {"/tmp/a b", "file:///tmp/a%20b", "/tmp/a b"},
        {"file:///tmp/a%20b", "file:///tmp/a%20b", "/tmp/a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const TShellTarget t = ResolveShellTarget(c.Target);
        EXPECT_EQ(t.Url, c.Url);
        EXPECT_EQ(t.LocalPath, c.LocalPath);
    }
}

TEST(ProcessStarter, ReportsAProgramThatCannotBeStarted)
{
    TSystemProcessStarter starter;
    std::string error;
    EXPECT_FALSE(starter.StartDetached({"/nonexistent/tallowin-no-such-program"}, error));
    EXPECT_NE(error.find("tallowin-no-such-program"), std::string::npos);
    error.clear();
    // "true" is found through the search path and started detached.
    EXPECT_TRUE(starter.StartDetached({"true"}, error)) << error;
}

TEST(ProcessStarter, ReportsAWorkingFolderThatCannotBeEntered)
{
    TSystemProcessStarter starter;
    std::string error;
    EXPECT_FALSE(starter.StartDetachedIn({"true"}, "/nonexistent/tallowin-folder", error));
    // rfind(..., 0) == 0 is a starts-with test: the error must begin with kCannotEnterFolder, the
    // folder and ": ".
    EXPECT_EQ(error.rfind(std::string(kCannotEnterFolder) + "/nonexistent/tallowin-folder: ", 0), 0u)
        << error;
    error.clear();
    EXPECT_TRUE(starter.StartDetachedIn({"true"}, "/", error)) << error;
}

TEST(VersionResource, StampedResourceCarriesTheBuildVersionAndFlags)
{
    TStampedVersionResource stamped;
    ASSERT_GT(stamped.InfoSize(), 0u);
    const TVersionResource r = stamped.Read();
    // The high 32-bit version word is 2 << 16, with the low word 0.
    EXPECT_EQ(r.FileVersionMS, 2u << 16);
    EXPECT_EQ(r.FileVersionLS, 0u);
    // No flag the mask declares valid is set, yet the private-build bit is among the valid ones.
    // Of the two string-block keys checked, only the second is present.
    EXPECT_EQ(r.FileFlags & r.FileFlagsMask, 0u);
    EXPECT_NE(r.FileFlagsMask & VS_FF_PRIVATEBUILD, 0u);
    EXPECT_EQ(r.StringBlocks.count("040904E4"), 0u);
    EXPECT_EQ(r.StringBlocks.count("100904E4"), 1u);
}

// A program built in its own configuration from the same objects gives its own private-build flag,
// and only that flag.
TEST(VersionResource, AProgramsOwnPrivateBuildFlagReplacesTheStampedOne)
{
    const TVersionResource stamped = TStampedVersionResource().Read();
    for (const bool privateBuild : {true, false}) {
        SCOPED_TRACE(privateBuild);
        // An explicit choice sets or clears only the private-build bit; all other flags, the mask,
        // the version and the string blocks equal the default stamp.
        const TVersionResource r = TStampedVersionResource(privateBuild).Read();
        EXPECT_EQ((r.FileFlags & VS_FF_PRIVATEBUILD) != 0, privateBuild);
        EXPECT_EQ(r.FileFlags & ~VS_FF_PRIVATEBUILD, stamped.FileFlags & ~VS_FF_PRIVATEBUILD);
        EXPECT_EQ(r.FileFlagsMask, stamped.FileFlagsMask);
        EXPECT_EQ(r.FileVersionMS, stamped.FileVersionMS);
        EXPECT_EQ(r.StringBlocks, stamped.StringBlocks);
    }
}

TEST(ProgramFile, OverrideAndFileFacts)
{
    TTempDir dir;
    const std::string fake = dir.File("Tallowin.exe");
    WriteFileBytes(fake, std::string(1500, 'x'));
    const std::string real = ProgramFilePath();
    EXPECT_FALSE(real.empty());
    {
        // Inside the guard's scope ProgramFilePath reports the fake file; once the scope ends it
        // reports the real path again.
        TProgramFileGuard pretended(fake);
        EXPECT_EQ(ProgramFilePath(), fake);
    }
    EXPECT_EQ(ProgramFilePath(), real);

    const TFileFacts facts = FileFacts(fake);
    EXPECT_TRUE(facts.Exists);
    EXPECT_FALSE(facts.IsFolder);
    EXPECT_EQ(facts.Size, 1500);
    EXPECT_GT(facts.Modified, 40000.0);
    EXPECT_FALSE(FileFacts(dir.File("none")).Exists);
    // FolderEntries lists bare names, not full paths.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"Tallowin.exe"}));
}

TEST(DebugOutput, RecordingOutputKeepsTexts)
{
    TRecordingDebugOutput recording;
    TDebugOutput* previous = InstallDebugOutput(&recording);
    // The doubled backslashes are literal characters, not line ends, and the text must be kept
    // exactly.
    OutputDebugString("Unable to access INI file!\\n\\r");
    InstallDebugOutput(previous);
    EXPECT_EQ(recording.Texts(), (std::vector<std::string>{"Unable to access INI file!\\n\\r"}));
}

} // namespace
