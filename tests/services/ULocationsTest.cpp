/*
 * Tests TStandardLocations, which derives its standard folders from a work root and a local root,
 * creates a fixed chain of six of them, changes into Projects, and publishes eleven paths as
 * run-time parameters. Most tests swap the file system for TScriptedFolders through a seam guard,
 * so existing folders, creation failures, attempts and the current folder can be scripted and read
 * back. The last two tests use a real temporary folder. A failed creation stops the chain, comes
 * back as false and is logged once to the optional TExceptionSet.
 */
#include "ULocations.h"

#include "ScriptedFolders.h"
#include "Seam.h"
#include "TempDir.h"
#include "UExceptions.h"
#include "USystemParameters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace
{

class LocationsTest : public ::testing::Test
{
protected:
    const std::string Root = "/prog";
    TScriptedFolders Folders;
    // The guard installs the scripted folders for the fixture's lifetime; being declared after
    // Folders, it is destroyed first, so the seam is released before the object it points to.
    TSeamGuard<TFileSystem> FFoldersGuard{&Folders, InstallFileSystem};
    // Held by pointer so a test can swap in a fresh log between rounds; Make hands out the raw
    // pointer, so the log must outlive each TStandardLocations built from it.
    std::unique_ptr<TExceptionSet> Reports = std::make_unique<TExceptionSet>();

    // Only the root exists at the start, so every folder in the chain has to be created.
    LocationsTest() { Folders.Existing.insert(Root); }

    TStandardLocations Make() { return TStandardLocations(Root, Root, Reports.get()); }
    std::string Folder(const char* name) const { return Root + "/" + name; }
};

// The six folders CheckDirectories creates, in the order it tries them; Archives and Library are
// derived paths but are not created.
const std::vector<std::string> kChain = {"SyncArea", "Backups",      "Clipboard",
                                         "Projects", "Applications", "Transfers"};

TEST_F(LocationsTest, AccessorsJoinRootsAndSuffixes)
{
    // A null log is accepted here. The expected values show plain joins: LocalSQL and LocalDIR
    // hang off the second root and everything else off the first.
    TStandardLocations locations("/work", "/local", nullptr);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {locations.WorkArea(), "/work"},
        {locations.SyncArea(), "/work/SyncArea"},
        {locations.Archives(), "/work/Archives"},
        {locations.BackArea(), "/work/Backups"},
        {locations.ClipArea(), "/work/Clipboard"},
        {locations.Projects(), "/work/Projects"},
        {locations.Template(), "/work/Applications"},
        {locations.Transfer(), "/work/Transfers"},
        {locations.VLibrary(), "/work/Library"},
        {locations.LocalSQL(), "/local/LocalSQL"},
        {locations.LocalDIR(), "/local/LocalDIR"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST_F(LocationsTest, EmptyProgramFolderCreatesSixFoldersInOrderAndEntersProjects)
{
    auto locations = Make();
    EXPECT_TRUE(locations.CheckDirectories());
    std::vector<std::string> expected;
    for (const auto& name : kChain)
        expected.push_back(Folder(name.c_str()));
    EXPECT_EQ(Folders.CreateAttempts, expected);
    // After the whole chain succeeds, the current folder is Projects, the fourth in the chain, not
    // the last one created.
    EXPECT_EQ(Folders.Current, Folder("Projects"));
    EXPECT_EQ(Reports->Count(), 0);
    for (const char* never : {"Archives", "Library"})
        EXPECT_FALSE(Folders.FolderExists(Folder(never))) << never;
}

TEST_F(LocationsTest, FirstFailureStopsTheChainAndIsReportedOnce)
{
    // Fails each chain member in turn. For failing = 2 (Clipboard), the attempts are SyncArea,
    // Backups and Clipboard, then the chain stops, so the count is failing + 1.
    for (size_t failing = 0; failing < kChain.size(); ++failing) {
        SCOPED_TRACE(kChain[failing]);
        // Scripted state and the log are reset each round, while Current is expected to stay at
        // "/start" whichever folder fails.
        Folders.Existing = {Root};
        Folders.FailCreate.clear();
        Folders.CreateAttempts.clear();
        Reports = std::make_unique<TExceptionSet>();
        const std::string failPath = Folder(kChain[failing].c_str());
        Folders.FailCreate.insert(failPath);
        // A later folder that fails too is never reached, so never reported.
        if (failing + 1 < kChain.size())
            Folders.FailCreate.insert(Folder(kChain[failing + 1].c_str()));

        auto locations = Make();
        EXPECT_FALSE(locations.CheckDirectories());
        ASSERT_EQ(Folders.CreateAttempts.size(), failing + 1);
        EXPECT_EQ(Folders.CreateAttempts.back(), failPath);
        ASSERT_EQ(Reports->Count(), 1);
        const TException* report = Reports->Items(0);
        EXPECT_EQ(report->Unit, TStandardLocations::kUnit);
        EXPECT_EQ(report->Procedure, TStandardLocations::kCheckDirectory);
        // The message is kFailedToCreate followed directly by the failing path.
        EXPECT_EQ(report->Message, TStandardLocations::kFailedToCreate + failPath);
        EXPECT_EQ(report->Category, ecStorage);
        EXPECT_EQ(report->Count, 1);
        EXPECT_EQ(Folders.Current, "/start");
    }
}

TEST_F(LocationsTest, ExistingFolderIsLeftAloneAndTheChainGoesOn)
{
    // Backups already exists, so it gets no creation attempt, and the other five are still tried.
    Folders.Existing.insert(Folder("Backups"));
    auto locations = Make();
    EXPECT_TRUE(locations.CheckDirectories());
    for (const auto& attempt : Folders.CreateAttempts)
        EXPECT_NE(attempt, Folder("Backups"));
    EXPECT_EQ(Folders.CreateAttempts.size(), kChain.size() - 1);
}

TEST_F(LocationsTest, FailureWithoutExceptionLogIsOnlyReturned)
{
    // With a null log a failure is only returned as false; the next call still succeeds, so one
    // failure does not block later checks.
    Folders.FailCreate.insert(Folder("SyncArea"));
    TStandardLocations locations(Root, Root, nullptr);
    EXPECT_FALSE(locations.CheckDirectory(Folder("SyncArea")));
    EXPECT_TRUE(locations.CheckDirectory(Folder("Backups")));
}

TEST_F(LocationsTest, RegisterParametersPublishesElevenRunTimeFoldersInOrder)
{
    TStandardLocations locations("/work", "/local", nullptr);
    // Only the registered entries are read back, so the settings file path need not exist.
    TSystemParameterSet parameters("/nowhere/Tallowin.INI");
    locations.RegisterParameters(parameters);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"WorkArea", "/work"},           {"SyncArea", "/work/SyncArea"},  {"Archives", "/work/Archives"},
        {"BackArea", "/work/Backups"},   {"ClipArea", "/work/Clipboard"}, {"Template", "/work/Applications"},
        {"Transfer", "/work/Transfers"}, {"VLibrary", "/work/Library"},   {"Projects", "/work/Projects"},
        {"LocalSQL", "/local/LocalSQL"}, {"LocalDIR", "/local/LocalDIR"},
    };
    // Order is checked too: Projects is published after VLibrary, and the two local-root folders
    // come last.
    ASSERT_EQ(parameters.Count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const TSystemParameter* setting = parameters.Items(static_cast<int>(i));
        EXPECT_EQ(setting->Section, "Locations");
        EXPECT_EQ(setting->Key, expected[i].first);
        EXPECT_EQ(setting->Value, expected[i].second);
        EXPECT_EQ(setting->Kind, TSystemParameter::kRunTime);
    }
}

// On the real file system: a plain file where the first folder should be.
TEST(LocationsRealTest, FileInTheWayOfSyncAreaStopsEverything)
{
    TTempDir dir;
    // A plain file named SyncArea blocks the first folder, so no later folder is tried and the
    // working directory is left unchanged.
    ASSERT_TRUE(WriteFileBytes(dir.File("SyncArea"), "x"));
    TExceptionSet reports;
    TStandardLocations locations(dir.Path(), dir.Path(), &reports);
    const auto before = std::filesystem::current_path();
    EXPECT_FALSE(locations.CheckDirectories());
    EXPECT_EQ(std::filesystem::current_path(), before);
    ASSERT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Items(0)->Message, "Failed to create " + dir.File("SyncArea"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Backups")));
}

TEST(LocationsRealTest, CreatesTheChainAndEntersProjects)
{
    TTempDir dir;
    const auto before = std::filesystem::current_path();
    TStandardLocations locations(dir.Path(), dir.Path(), nullptr);
    EXPECT_TRUE(locations.CheckDirectories());
    const auto now = std::filesystem::current_path();
    // The working directory is restored before checking, so later tests do not run inside the
    // folder that dir removes when it goes out of scope.
    std::filesystem::current_path(before);
    // equivalent rather than string equality, because the real current path may be spelled
    // differently from the joined string.
    EXPECT_TRUE(std::filesystem::equivalent(now, locations.Projects()));
    for (const auto& name : kChain)
        EXPECT_TRUE(std::filesystem::is_directory(dir.File(name))) << name;
}

} // namespace
