#include "UStartup.h"

#include "ProgramFile.h"
#include "ScriptedGateway.h"
#include "TempDir.h"
#include "ULocations.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{

TEST(StartupRecordTest, ConfiguredValues)
{
    const TStartupRecord record = UStartup::ConfiguredRecord();
    EXPECT_EQ(record.Title, "Tallowin II");
    EXPECT_EQ(record.ProductCode, "Tallowin");
    EXPECT_EQ(record.Configuration, "Tallowin");
    EXPECT_EQ(record.DefaultProject, "Corporate\\Support Tickets.QPK");
    EXPECT_TRUE(record.SingleProject);
    // The three switches follow the opposite of single-project mode.
    EXPECT_FALSE(record.ProxyHandOver);
    EXPECT_FALSE(record.ViewEditing);
    EXPECT_FALSE(record.FormulaEditShown);
    EXPECT_TRUE(record.ToolsMenu);
    EXPECT_TRUE(record.KeepBackups);
    EXPECT_EQ(record.IniFileName, "");
    EXPECT_EQ(record.DefaultViewCount, 1);
    ASSERT_EQ(record.DefaultViews.size(), 11u);
    EXPECT_EQ(record.DefaultViews[0].ShortId, "View 1");
    EXPECT_EQ(record.DefaultViews[0].LongId, "View 1");
    for (size_t i = 1; i < record.DefaultViews.size(); ++i)
        EXPECT_TRUE(record.DefaultViews[i].ShortId.empty() && record.DefaultViews[i].LongId.empty());
}

TEST(StartupHelpersTest, LastCharPos)
{
    EXPECT_EQ(UStartup::LastCharPos("My_Sales_Demo.AVI", '_'), 9);
    EXPECT_EQ(UStartup::LastCharPos("_x", '_'), 1);
    EXPECT_EQ(UStartup::LastCharPos("plain", '_'), 0);
    EXPECT_EQ(UStartup::LastCharPos("", '_'), 0);
}

TEST(StartupHelpersTest, FileCopyCopiesBytesAndRefusesEmptyOrMissingSources)
{
    TTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("a"), std::string("x\0y", 3)));
    ASSERT_TRUE(WriteFileBytes(dir.File("b"), "old and longer"));
    EXPECT_TRUE(UStartup::FileCopy(dir.File("a"), dir.File("b"), nullptr));
    EXPECT_EQ(ReadFileBytes(dir.File("b")), std::string("x\0y", 3));

    ASSERT_TRUE(WriteFileBytes(dir.File("empty"), ""));
    EXPECT_FALSE(UStartup::FileCopy(dir.File("empty"), dir.File("c"), nullptr));
    EXPECT_FALSE(UStartup::FileCopy(dir.File("missing"), dir.File("d"), nullptr));
    EXPECT_FALSE(fs::exists(dir.File("d")));
    EXPECT_FALSE(UStartup::FileCopy(dir.File("a"), dir.File("no/such/folder/e"), nullptr));
}

class TemplatesTest : public ::testing::Test
{
protected:
    TTempDir Dir;
    void Put(const std::string& name, const std::string& bytes = "template")
    {
        ASSERT_TRUE(WriteFileBytes(Dir.File(name), bytes));
    }
    bool Exists(const std::string& name) const { return fs::exists(Dir.File(name)); }
};

TEST_F(TemplatesTest, TemplatesMoveIntoTheirApplicationFolders)
{
    Put("Sales_Contacts.QPK", "contacts");
    Put("My_Sales_Demo.AVI", "clip");
    Put("Lower_case.qpk", "lower");
    Put("NoUnderscore.QPK");
    Put("Other_File.TXT");
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kProjectMask, nullptr);
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kClipMask, nullptr);

    struct TCase {
        const char *Source, *Target, *Bytes;
    } moved[] = {
        {"Sales_Contacts.QPK", "Applications/Sales/Contacts.QPK", "contacts"},
        {"My_Sales_Demo.AVI", "Applications/My_Sales/Demo.AVI", "clip"},
        {"Lower_case.qpk", "Applications/Lower/case.qpk", "lower"},
    };
    for (const auto& c : moved) {
        SCOPED_TRACE(c.Source);
        EXPECT_FALSE(Exists(c.Source));
        EXPECT_EQ(ReadFileBytes(Dir.File(c.Target)), c.Bytes);
    }
    EXPECT_TRUE(Exists("NoUnderscore.QPK"));
    EXPECT_TRUE(Exists("Other_File.TXT"));
}

TEST_F(TemplatesTest, NamesThatCouldLeaveApplicationsAreRefused)
{
    Put(".._Escape.QPK");
    Put("a\\b_c.QPK");
    Put("x.._y.QPK");
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kProjectMask, nullptr);
    for (const char* name : {".._Escape.QPK", "a\\b_c.QPK", "x.._y.QPK"})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_FALSE(Exists("Escape.QPK"));
    EXPECT_FALSE(Exists("Applications/a\\b"));
}

TEST_F(TemplatesTest, TemplateStaysWhenItsCopyFails)
{
    Put("Sales_Contacts.QPK");
    Put("Empty_Project.QPK", "");
    // A folder where the copy should go: the copy cannot be created.
    fs::create_directories(Dir.File("Applications/Sales/Contacts.QPK"));
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kProjectMask, nullptr);
    EXPECT_EQ(ReadFileBytes(Dir.File("Sales_Contacts.QPK")), "template");
    EXPECT_TRUE(Exists("Empty_Project.QPK"));
}

TEST_F(TemplatesTest, FoldersAndLinksNamedLikeTemplatesAreLeftAlone)
{
    fs::create_directory(Dir.File("Folder_Like.QPK"));
    Put("elsewhere", "outside");
    fs::create_symlink(Dir.File("elsewhere"), Dir.File("Link_Like.QPK"));
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kProjectMask, nullptr);
    EXPECT_TRUE(fs::is_directory(Dir.File("Folder_Like.QPK")));
    EXPECT_TRUE(fs::is_symlink(Dir.File("Link_Like.QPK")));
    EXPECT_FALSE(Exists("Applications/Link/Like.QPK"));
}

// Start-up and shutdown in a program folder of the test's own.
class StartupTest : public ::testing::Test
{
protected:
    TTempDir Dir;
    TScriptedGateway Gateway;
    TGateway* FPreviousGateway = nullptr;
    std::string FPreviousProgram;
    fs::path FPreviousCurrent;

    void SetUp() override
    {
        FPreviousGateway = InstallGateway(&Gateway);
        FPreviousProgram = OverrideProgramFilePath(Dir.File("Tallowin"));
        FPreviousCurrent = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(FPreviousCurrent);
        OverrideProgramFilePath(FPreviousProgram);
        InstallGateway(FPreviousGateway);
    }
    bool StartAndStop()
    {
        TStartupRecord record = UStartup::ConfiguredRecord();
        const bool started = UStartup::Startup(record, nullptr);
        Current = fs::current_path();
        UStartup::Shutdown();
        return started;
    }
    fs::path Current;
};

TEST_F(StartupTest, MissingManualAsksForReinstallAndEndsTheStart)
{
    EXPECT_FALSE(StartAndStop());
    EXPECT_EQ(Gateway.Messages(), std::vector<std::string>{UStartup::kReinstall});
    ASSERT_EQ(Gateway.Calls.size(), 1u);
    EXPECT_EQ(Gateway.Calls[0].Type, mtError);
    EXPECT_EQ(Gateway.Calls[0].Buttons, mbOK);
}

TEST_F(StartupTest, ManualBesideTheProgramLetsTheStartGoOnInTheProjectsFolder)
{
    ASSERT_TRUE(WriteFileBytes(Dir.File("Tallowin.DLL"), "manual"));
    EXPECT_TRUE(StartAndStop());
    EXPECT_TRUE(Gateway.Messages().empty());
    EXPECT_TRUE(fs::equivalent(Current, Dir.File("Projects")));
    // Shutdown makes the program's folder current again.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), Dir.Path()));
}

} // namespace
