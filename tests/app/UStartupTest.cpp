/*
 * Tests the program's start-up and shutdown: the configured start record, the helpers that copy
 * files and move templates into application folders, and full start/stop runs in a temporary
 * program folder. StartupTest installs a scripted gateway, a private temporary folder, a memory
 * registry and an overridden program path in SetUp, and puts the previous ones back in TearDown,
 * so each test runs in a fresh folder. StartupProjectsTest adds a main window so that start-up can
 * open projects. Most checks read the log and the settings file a run leaves behind, and the order
 * of the lines in the log.
 */
#include "UStartup.h"
#include "projects/MultiDoc.h"

#include "ProgramBlock.h"
#include "QZip.h"
#include "UEarlyOpen.h"

#include "FaultyFileSystem.h"
#include "IniFile.h"
#include "ProgramFile.h"
#include "Registry.h"
#include "ScriptedFolders.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "ULocations.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UVersion.h"
#include "widgets/DialogRunner.h"
#include "main/FMain.h"
#include "viewwindow/FMDIChild.h"
#include "dialogs/FProjectOptions.h"
#include "tools/UTools.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

TEST(StartupRecordTest, ConfiguredValues)
{
    // Without an argument ConfiguredRecord gives the product's own configuration, which runs in
    // single-project mode.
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
    // Eleven default view slots exist, but only the first is filled, matching a DefaultViewCount
    // of one.
    ASSERT_EQ(record.DefaultViews.size(), 11u);
    EXPECT_EQ(record.DefaultViews[0].ShortId, "View 1");
    EXPECT_EQ(record.DefaultViews[0].LongId, "View 1");
    for (size_t i = 1; i < record.DefaultViews.size(); ++i)
        EXPECT_TRUE(record.DefaultViews[i].ShortId.empty() && record.DefaultViews[i].LongId.empty());
}

// The other configuration of the build: the three switches that follow single-project mode turn
// with it, and nothing else changes.
TEST(StartupRecordTest, WithoutSingleProjectModeTheHandOverViewEditingAndFormulaBoxAreOn)
{
    const TStartupRecord product = UStartup::ConfiguredRecord();
    // Passing false builds the same record with single-project mode off, so only the switches tied
    // to that mode may differ.
    const TStartupRecord other = UStartup::ConfiguredRecord(false);
    EXPECT_FALSE(other.SingleProject);
    EXPECT_TRUE(other.ProxyHandOver);
    EXPECT_TRUE(other.ViewEditing);
    EXPECT_TRUE(other.FormulaEditShown);
    EXPECT_EQ(other.DefaultProject, product.DefaultProject);
    EXPECT_EQ(other.Configuration, product.Configuration);
    EXPECT_EQ(other.ToolsMenu, product.ToolsMenu);
    EXPECT_EQ(other.KeepBackups, product.KeepBackups);
    EXPECT_EQ(other.DefaultViewCount, product.DefaultViewCount);
}

TEST(StartupHelpersTest, LastCharPos)
{
    // The position is 1-based, and 0 means the character is absent: in "My_Sales_Demo.AVI" the
    // last '_' is at index 8, so the result is 9.
    EXPECT_EQ(UStartup::LastCharPos("My_Sales_Demo.AVI", '_'), 9);
    EXPECT_EQ(UStartup::LastCharPos("_x", '_'), 1);
    EXPECT_EQ(UStartup::LastCharPos("plain", '_'), 0);
    EXPECT_EQ(UStartup::LastCharPos("", '_'), 0);
}

TEST(StartupHelpersTest, FileCopyCopiesBytesAndRefusesEmptyOrMissingSources)
{
    TTempDir dir;
    // The zero byte inside the source checks that raw bytes are copied. The longer target checks
    // that its old tail does not survive the copy.
    ASSERT_TRUE(WriteFileBytes(dir.File("a"), std::string("x\0y", 3)));
    ASSERT_TRUE(WriteFileBytes(dir.File("b"), "old and longer"));
    EXPECT_TRUE(UStartup::FileCopy(dir.File("a"), dir.File("b"), nullptr));
    EXPECT_EQ(ReadFileBytes(dir.File("b")), std::string("x\0y", 3));

    ASSERT_TRUE(WriteFileBytes(dir.File("empty"), ""));
    // An empty source is refused like a missing one, and a refused copy creates no target file.
    EXPECT_FALSE(UStartup::FileCopy(dir.File("empty"), dir.File("c"), nullptr));
    EXPECT_FALSE(UStartup::FileCopy(dir.File("missing"), dir.File("d"), nullptr));
    EXPECT_FALSE(fs::exists(dir.File("d")));
    EXPECT_FALSE(UStartup::FileCopy(dir.File("a"), dir.File("no/such/folder/e"), nullptr));
}

// Gives each template test a temporary folder, Put to write a file with given bytes and Exists to
// look for a path inside it.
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
    // Each mask moves only the names it matches, so both calls are needed to move the project and
    // the clip. The .TXT file and the name without '_' stay where they are.
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kProjectMask, nullptr);
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kClipMask, nullptr);

    // A name splits at its last '_': the part before it becomes the folder under Applications and
    // the rest becomes the file name, so "My_Sales_Demo.AVI" lands in
    // Applications/My_Sales/Demo.AVI. The lower-case extension shows that the mask matches
    // regardless of case.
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

// The "*" mask takes every file. A name is refused only when the folder part or the file part is
// exactly ".." or the name holds a backslash. Dots inside a longer part are kept as they are.
TEST_F(TemplatesTest, OnlyNamesWithADotDotPartOrASeparatorAreRefused)
{
    const struct {
        const char* Name;
        const char* Target; // nullptr: refused, the template stays
    } cases[] = {
        {".._Escape.QPK", nullptr},
        {"a\\b_c.QPK", nullptr},
        {"Up_..", nullptr},
        {"x.._y.QPK", "Applications/x../y.QPK"},
        {"Sales..2024_Contacts.QPK", "Applications/Sales..2024/Contacts.QPK"},
        {"Plans_Q1..Q2.QPK", "Applications/Plans/Q1..Q2.QPK"},
        {"Dots_..QPK", "Applications/Dots/..QPK"},
    };
    for (const auto& c : cases)
        Put(c.Name, c.Name);
    UStartup::InstallApplicationPackages(Dir.Path(), "*", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Target) {
            EXPECT_FALSE(Exists(c.Name));
            EXPECT_EQ(ReadFileBytes(Dir.File(c.Target)), c.Name);
        } else {
            EXPECT_EQ(ReadFileBytes(Dir.File(c.Name)), c.Name);
        }
    }
    // A refused name leaves nothing behind: no file one level up and no folder under Applications.
    EXPECT_FALSE(Exists("Escape.QPK"));
    EXPECT_FALSE(Exists("Applications/a\\b"));
    EXPECT_FALSE(Exists("Applications/Up"));
}

// Whichever step of the move fails, the template is still there: as itself or as its copy.
TEST_F(TemplatesTest, NoFailingFileOperationLosesATemplate)
{
    // A dry run on a recording file system counts the operations that one successful move takes.
    // The loop below then fails each of those operations in turn, in a fresh folder.
    TFaultyFileSystem probe;
    {
        TTempDir dry;
        ASSERT_TRUE(WriteFileBytes(dry.File("Sales_Contacts.QPK"), "contacts"));
        TSeamGuard<TFileSystem> guard(&probe, InstallFileSystem);
        UStartup::InstallApplicationPackages(dry.Path(), UStartup::kProjectMask, nullptr);
    }
    const int operations = probe.Operations();
    ASSERT_GE(operations, 6); // two folders, create, write, close, delete
    for (int failing = 1; failing <= operations; ++failing) {
        TTempDir dir;
        ASSERT_TRUE(WriteFileBytes(dir.File("Sales_Contacts.QPK"), "contacts"));
        TFaultyFileSystem faulty;
        faulty.FailAt(failing, ENOSPC);
        TExceptionSet log;
        {
            TSeamGuard<TFileSystem> guard(&faulty, InstallFileSystem);
            UStartup::InstallApplicationPackages(dir.Path(), UStartup::kProjectMask, &log);
        }
        SCOPED_TRACE(faulty.FailedOperation());
        EXPECT_TRUE(faulty.Fired());
        // After any single failure the bytes must survive in the template, in the moved copy, or
        // in both.
        const bool kept = ReadFileBytes(dir.File("Sales_Contacts.QPK")) == "contacts";
        const bool moved = ReadFileBytes(dir.File("Applications/Sales/Contacts.QPK")) == "contacts";
        EXPECT_TRUE(kept || moved);
        // A template that is gone from its place means the move finished, so no report may be
        // logged for it.
        if (!kept && moved) { // only a move that went through completely ends without a report
            EXPECT_EQ(log.Count(), 0);
        }
    }
}

// A folder standing where the copy belongs makes the copy fail, and the template keeps its bytes.
// The empty template also stays, because FileCopy refuses empty sources.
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

// Only regular files are moved. A folder named like a template stays, and so does a symbolic link;
// the file the link points to is not copied into Applications.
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

// Start-up and shutdown in a program folder of the test's own, with the log in a private
// temporary folder of its own.
class StartupTest : public ::testing::Test
{
protected:
    TTempDir Dir;
    TScriptedGateway Gateway;
    mutable TPrivateTempFolder Temp{Dir.File("tmp")};
    TMemoryRegistry Registry;
    TGateway* FPreviousGateway = nullptr;
    TTempFolder* FPreviousTemp = nullptr;
    TRegistry* FPreviousRegistry = nullptr;
    std::string FPreviousProgram;
    fs::path FPreviousCurrent;
    // Tests change fields of this record before they call Start.
    TStartupRecord Record = UStartup::ConfiguredRecord();
    fs::path Current; // the current folder between start-up and shutdown

    // Each Install call returns the object it replaces. That object is kept so that TearDown can
    // put it back.
    void SetUp() override
    {
        fs::create_directory(Dir.File("tmp"));
        FPreviousGateway = InstallGateway(&Gateway);
        FPreviousTemp = InstallTempFolder(&Temp);
        FPreviousRegistry = InstallRegistry(&Registry);
        FPreviousProgram = OverrideProgramFilePath(Dir.File("Tallowin"));
        FPreviousCurrent = fs::current_path();
    }
    void TearDown() override
    {
        // The current folder is reset first, because start-up moves into Projects. The argument
        // override is cleared so that no switch leaks into the next test.
        fs::current_path(FPreviousCurrent);
        OverrideProgramFilePath(FPreviousProgram);
        OverrideProgramArguments({});
        InstallRegistry(FPreviousRegistry);
        InstallTempFolder(FPreviousTemp);
        InstallGateway(FPreviousGateway);
    }

    // The operations manual that the build writes, beside the program.
    void PutManual()
    {
        // The build writes the manual one folder above the test binaries. It is copied beside the
        // overridden program path, where start-up looks for it.
        const std::string built = std::string(TALLOWIN_TEST_BINARY_DIR) + "/../Tallowin.DLL";
        ASSERT_TRUE(WriteFileBytes(Dir.File("Tallowin.DLL"), ReadFileBytes(built))) << built;
    }
    // A null window runs start-up without the steps that open projects.
    bool Start() { return UStartup::Startup(Record, nullptr); }
    void Stop()
    {
        // The current folder is taken before Shutdown, because shutdown makes the program folder
        // current again.
        Current = fs::current_path();
        UStartup::Shutdown();
    }
    bool StartAndStop()
    {
        const bool started = Start();
        Stop();
        return started;
    }
    std::string Log() const { return ReadFileBytes(Temp.Path() + "/Tallowin.LOG"); }
    std::string Ini() const { return ReadFileBytes(Dir.File("Tallowin.INI")); }
    std::vector<std::string> LogLines() const
    {
        // Lines are split at '\n' and a trailing '\r' is dropped; text after the last line end is
        // not returned.
        std::vector<std::string> lines;
        std::string text = Log(), line;
        for (char c : text) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
    // Index of the first log line containing `text`, -1 when none.
    int LogLineWith(const std::string& text) const
    {
        const auto lines = LogLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(StartupTest, MissingManualAsksForReinstallAndEndsTheStartWithTheLogClosed)
{
    // Without the manual, start-up fails after one error box that offers only OK. The log is still
    // closed with the normal-termination line, and the settings file is still written.
    EXPECT_FALSE(StartAndStop());
    EXPECT_EQ(Gateway.Messages(), std::vector<std::string>{UStartup::kReinstall});
    ASSERT_EQ(Gateway.Calls.size(), 1u);
    EXPECT_EQ(Gateway.Calls[0].Type, mtError);
    EXPECT_EQ(Gateway.Calls[0].Buttons, mbOK);
    EXPECT_GE(LogLineWith(" Message: Normal termination."), 0);
    EXPECT_FALSE(Ini().empty());
}

TEST_F(StartupTest, FolderNamedLikeTheManualIsNoManual)
{
    // A folder carrying the manual's name counts as a missing manual.
    fs::create_directory(Dir.File("Tallowin.DLL"));
    EXPECT_FALSE(StartAndStop());
    EXPECT_EQ(Gateway.Messages(), std::vector<std::string>{UStartup::kReinstall});
}

TEST_F(StartupTest, LogFollowsAnUnusableTemporaryFolderToItsFallbackAndTheUserIsToldOnce)
{
    PutManual();
    // Another user's link where our temporary folder belongs.
    fs::create_directory(Dir.File("elsewhere"));
    fs::create_directory_symlink(Dir.File("elsewhere"),
                                 Dir.File("tmp/tallowin-" + std::to_string(::geteuid())));
    TPrivateTempFolder fallingBack(Dir.File("tmp"), -1, {Dir.File("run/tallowin")});
    TSeamGuard<TTempFolder> guard(&fallingBack, InstallTempFolder);
    EXPECT_TRUE(StartAndStop());
    EXPECT_TRUE(StartAndStop());
    EXPECT_EQ(Gateway.Messages(), std::vector<std::string>{fallingBack.FallbackNotice()});
    EXPECT_EQ(Gateway.Calls.at(0).Type, mtWarning);
    const std::string log = ReadFileBytes(Dir.File("run/tallowin/Tallowin.LOG"));
    EXPECT_NE(log.find("Normal termination."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(Dir.File("elsewhere")));
}

TEST_F(StartupTest, ManualBesideTheProgramLetsTheStartGoOnInTheProjectsFolder)
{
    // After start-up the Projects folder is current; after shutdown the program folder is current
    // again.
    PutManual();
    EXPECT_TRUE(StartAndStop());
    EXPECT_TRUE(Gateway.Messages().empty());
    EXPECT_TRUE(fs::equivalent(Current, Dir.File("Projects")));
    // Shutdown makes the program's folder current again.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), Dir.Path()));
}

TEST_F(StartupTest, SharedObjectsComeInOrder)
{
    PutManual();
    // A file in the way of the first folder: its report must reach an open log, after the start block.
    ASSERT_TRUE(WriteFileBytes(Dir.File("SyncArea"), ""));
    ASSERT_TRUE(Start());
    ASSERT_NE(UStartup::SystemParameterSet, nullptr);
    ASSERT_NE(UStartup::VersionInformation, nullptr);
    ASSERT_NE(UStartup::ExceptionSet, nullptr);
    ASSERT_NE(UStartup::StandardLocations, nullptr);
    ASSERT_NE(UStartup::TableSet, nullptr);
    // Ten tables with the "td" prefix, one run-time DataSets setting for each of them.
    EXPECT_EQ(UStartup::TableSet->Count(), 10);
    EXPECT_EQ(UStartup::TableSet->Prefix(), "td");
    EXPECT_EQ(UStartup::VersionInformation->ProductName, "Tallowin II");
    EXPECT_EQ(UStartup::VersionInformation->LegalCopyright, Record.Copyright);
    EXPECT_EQ(UStartup::ExceptionSet->LogFileName(), Temp.Path() + "/Tallowin.LOG");

    // Settings: the folders and then one per table definition (both run-time), then the stored
    // ones in their table's order.
    const auto& settings = *UStartup::SystemParameterSet;
    // The last: the page mode of new projects, registered by the list of projects.
    ASSERT_EQ(settings.Count(), 11 + 10 + 33 + 1);
    EXPECT_EQ(settings.Items(54)->Section, "DefaultPageSettings");
    EXPECT_EQ(settings.Items(54)->Key, "HF_PageMode");
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(settings.Items(i)->Section, "Locations");
    for (int i = 11; i < 21; ++i) {
        EXPECT_EQ(settings.Items(i)->Section, "DataSets");
        EXPECT_EQ(settings.Items(i)->Key, UStartup::TableSet->GetItem(i - 11).Name());
        EXPECT_EQ(settings.Items(i)->Kind, TSystemParameter::kRunTime);
    }
    const std::vector<std::pair<std::string, std::string>> someStored = {
        {"Font0", "FontName"},
        {"Font4", "FontSize"},
        {"Application", "MaximizeOnStartup"},
        {"Application", "AddToolsMenu"},
        {"DistributedProcessing", "DP_Password"},
        {"FileSpecs", "LastProjectClosed"},
        {"ProjectDefaults", "AddExternalReferences"},
        {"Identification", "LocalUserID"},
        {"Identification", "LocalUsername"}};
    // The chosen stored settings must appear in this order. The inner loop keeps the last match
    // for each, and every index must be greater than the one before it.
    int previous = -1;
    for (const auto& [section, key] : someStored) {
        SCOPED_TRACE(section + "/" + key);
        int index = -1;
        for (int i = 0; i < settings.Count(); ++i)
            if (settings.Items(i)->Section == section && settings.Items(i)->Key == key)
                index = i;
        EXPECT_GT(index, previous);
        EXPECT_EQ(settings.Items(index)->Kind, TSystemParameter::kStored);
        previous = index;
    }
    // The first stored setting follows the 21 run-time ones directly. LocalUsername is second to
    // last, just before the setting added by the list of projects.
    EXPECT_EQ(settings.Items(21)->Section + "/" + settings.Items(21)->Key, "Font0/FontName");
    EXPECT_EQ(settings.Items(settings.Count() - 2)->Key, "LocalUsername");
    // A fresh start makes a new local user ID in serial-key form, and the password setting gets
    // its built-in default.
    EXPECT_TRUE(TRWUtils::IsSerialKey(settings.GetValue("Identification", "LocalUserID")));
    EXPECT_EQ(settings.GetValue("DistributedProcessing", "DP_Password"), "mossgate");
    Stop();

    const int started = LogLineWith(" Started: ");
    const int failed = LogLineWith("Locations:CheckDirectory Failed to create " + Dir.File("SyncArea"));
    const int stopped = LogLineWith(" Message: Normal termination.");
    EXPECT_GE(started, 0);
    EXPECT_GT(failed, started);
    EXPECT_GT(stopped, failed);
    // Start-up does not create the Backups folder.
    EXPECT_FALSE(fs::exists(Dir.File("Backups")));
}

TEST_F(StartupTest, ProjectFilesAreDefinedFromTheStandardFolders)
{
    PutManual();
    ASSERT_TRUE(Start());
    ASSERT_NE(UStartup::MultiDoc, nullptr);
    const TProjectDefn& defn = UStartup::MultiDoc->ProjectDefn();
    // The project definition is built from the standard folders: the work folder is the program
    // folder, with Projects and Backups below it. The filter and member files come from QZip, and
    // KeepBackups comes from the record.
    EXPECT_TRUE(fs::equivalent(defn.WorkFolder, Dir.Path()));
    EXPECT_EQ(defn.DialogFolder, defn.WorkFolder + "/Projects");
    EXPECT_EQ(defn.BackupFolder, defn.WorkFolder + "/Backups");
    EXPECT_EQ(defn.Filter, QZip::kFilter);
    EXPECT_EQ(defn.MemberFiles, QZip::ProjectMemberFiles());
    EXPECT_EQ(defn.KeepBackups, Record.KeepBackups);
    Stop();
    // Shutdown frees the project list and clears its pointer.
    EXPECT_EQ(UStartup::MultiDoc, nullptr);
}

TEST_F(StartupTest, SettingsAreReadAtStartAndWrittenPrivatelyAtExit)
{
    PutManual();
    // Values already in the settings file override the defaults at start. One boolean is changed
    // here so the test can check that it is written back as "YES".
    ASSERT_TRUE(WriteFileBytes(Dir.File("Tallowin.INI"),
                               "[Identification]\nLocalUserID=11111222223333344444\n"
                               "[Application]\nRestoreLastProject=YES\n"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(UStartup::SystemParameterSet->GetValue("Identification", "LocalUserID"),
              "11111222223333344444");
    EXPECT_EQ(UStartup::SystemParameterSet->GetValue("Application", "RestoreLastProject"), "YES");
    UStartup::SystemParameterSet->Find("Application", "AddToolsMenu")->SetBoolean(true);
    Stop();

    TIniFile ini(Dir.File("Tallowin.INI"));
    EXPECT_EQ(ini.ReadString("Identification", "LocalUserID", ""), "11111222223333344444");
    EXPECT_EQ(ini.ReadString("Application", "AddToolsMenu", ""), "YES");
    // A key the file lacked is written with its default; run-time folders never reach the file.
    EXPECT_EQ(ini.ReadString("Font3", "FontStyle", ""), "Regular");
    EXPECT_EQ(ini.ReadString("DistributedProcessing", "DP_Password", ""), "mossgate");
    EXPECT_EQ(ini.ReadString("Locations", "Projects", "absent"), "absent");
    struct stat st {
    };
    ASSERT_EQ(::stat(Dir.File("Tallowin.INI").c_str(), &st), 0);
    // The settings file is readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The password reaches the settings file only, never the log.
    EXPECT_EQ(Log().find("mossgate"), std::string::npos);
}

TEST_F(StartupTest, NewUserIdIsMadeOnceAndKept)
{
    PutManual();
    // The first run makes and stores a user ID; the second run reads it back and keeps it
    // unchanged.
    StartAndStop();
    const std::string first =
        TIniFile(Dir.File("Tallowin.INI")).ReadString("Identification", "LocalUserID", "");
    EXPECT_TRUE(TRWUtils::IsSerialKey(first));
    StartAndStop();
    EXPECT_EQ(TIniFile(Dir.File("Tallowin.INI")).ReadString("Identification", "LocalUserID", ""), first);
}

TEST_F(StartupTest, ShutdownReportsAFailedSaveAndFreesTheLogLast)
{
    PutManual();
    // Read as absent (every default), but its folder is missing, so it cannot be written.
    Record.IniFileName = Dir.File("gone/Settings.INI");
    ASSERT_TRUE(Start());
    Stop();
    const int report = LogLineWith("UStartup:Shutdown Unable to write to " + Dir.File("gone/Settings.INI"));
    const int stopped = LogLineWith(" Message: Normal termination.");
    EXPECT_GE(report, 0);
    EXPECT_GT(stopped, report);
    EXPECT_GE(LogLineWith("(System)"), 0);

    // Nothing points at the freed log: uncaught exceptions take the default way, and the writer,
    // which lives on, has no back link.
    EXPECT_EQ(UStartup::ExceptionSet, nullptr);
    EXPECT_FALSE(TExceptionSet::HandleUncaught(nullptr, std::runtime_error("late")));
    ASSERT_NE(UStartup::LogWriter, nullptr);
    EXPECT_EQ(UStartup::LogWriter->GetExceptions(), nullptr);
}

TEST_F(StartupTest, ShutdownReportsAProgramFolderItCannotEnter)
{
    PutManual();
    // Folders known to this file system only: the program's folder is not one of them.
    TScriptedFolders folders;
    TSeamGuard<TFileSystem> guard(&folders, InstallFileSystem);
    ASSERT_TRUE(Start());
    EXPECT_EQ(folders.Current, Dir.File("Projects"));
    Stop();
    const int report =
        LogLineWith("UStartup:Shutdown " + std::string(UStartup::kNoProgramFolder) + Dir.Path());
    EXPECT_GE(report, 0);
    EXPECT_GT(LogLineWith(" Message: Normal termination."), report);
}

TEST_F(StartupTest, TemplateSwitchMovesTemplatesOnlyForTheExactValueRenew)
{
    PutManual();
    ASSERT_TRUE(WriteFileBytes(Dir.File("Sales_Contacts.QPK"), "contacts"));
    ASSERT_TRUE(WriteFileBytes(Dir.File("My_Sales_Demo.AVI"), "clip"));
    // A lower-case value does not move the templates.
    OverrideProgramArguments({Dir.File("Tallowin"), "-l", "renew"});
    StartAndStop();
    EXPECT_TRUE(fs::exists(Dir.File("Sales_Contacts.QPK")));

    // Blanks around the switch do not matter, and the value must be exactly "RENEW" for the
    // templates to move.
    OverrideProgramArguments({Dir.File("Tallowin"), " -l ", "RENEW"});
    StartAndStop();
    EXPECT_EQ(ReadFileBytes(Dir.File("Applications/Sales/Contacts.QPK")), "contacts");
    EXPECT_EQ(ReadFileBytes(Dir.File("Applications/My_Sales/Demo.AVI")), "clip");
    EXPECT_FALSE(fs::exists(Dir.File("Sales_Contacts.QPK")));
    // The configured record never registers the file type.
    EXPECT_TRUE(Registry.Writes.empty());
}

TEST_F(StartupTest, FileTypeIsRegisteredOnlyWithHandOverAndBackupsUnderRenew)
{
    PutManual();
    // ProxyHandOver alone writes nothing to the registry. Together with RENEW it registers the
    // extension, its class and an open command that quotes the program path and "%1".
    Record.ProxyHandOver = true;
    StartAndStop();
    EXPECT_TRUE(Registry.Writes.empty());

    OverrideProgramArguments({Dir.File("Tallowin"), "-L", "RENEW"});
    StartAndStop();
    EXPECT_EQ(Registry.ReadDefault("HKEY_CLASSES_ROOT\\.qpk"), "Veldmark");
    EXPECT_EQ(Registry.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark"), "Veldmark Project File");
    EXPECT_EQ(Registry.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark\\Shell\\Open\\Command"),
              "\"" + Dir.File("Tallowin") + "\" \"%1\"");
}

TEST_F(StartupTest, TemplateReportsReachTheLog)
{
    ASSERT_TRUE(WriteFileBytes(Dir.File("Sales_Contacts.QPK"), "contacts"));
    fs::create_directories(Dir.File("Applications/Sales/Contacts.QPK"));
    ASSERT_TRUE(WriteFileBytes(Dir.File(".._Up.QPK"), "x"));
    TExceptionSet log;
    // Two reports reach the log: the failed copy and the refused name. Their order is not fixed,
    // so they are sorted before the check.
    UStartup::InstallApplicationPackages(Dir.Path(), UStartup::kProjectMask, &log);
    ASSERT_EQ(log.Count(), 2);
    std::vector<std::string> seen;
    for (int i = 0; i < log.Count(); ++i)
        seen.push_back(log.Items(i)->Unit + ":" + log.Items(i)->Procedure + " " + log.Items(i)->Message +
                       " " + std::to_string(log.Items(i)->Category));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0],
              "QZip:FileCopy Cannot create file \"" + Dir.File("Applications/Sales/Contacts.QPK") + "\". 5");
    EXPECT_EQ(seen[1], std::string("UStartup:InstallApplicationPackages ") + UStartup::kTemplateRefused +
                           ".._Up.QPK 5");
}

} // namespace

namespace
{

// Start-up with a main window: the steps that open projects.
class StartupProjectsTest : public StartupTest
{
protected:
    bool StartWithWindow() { return UStartup::Startup(Record, &Window); }
    // A copy of the manual is a project file of its own.
    std::string PutProject(const std::string& name)
    {
        fs::create_directories(Dir.File("Projects"));
        const std::string path = Dir.File("Projects/" + name);
        EXPECT_TRUE(WriteFileBytes(path, ReadFileBytes(Dir.File("Tallowin.DLL"))));
        return path;
    }

    TfmMain Window;
};

TEST_F(StartupProjectsTest, RenewOpensTheManualAsTheReadOnlyManualProject)
{
    PutManual();
    // RENEW opens the manual as the read-only manual document with one filled view. The manual is
    // never recorded as the project closed last.
    OverrideProgramArguments({Dir.File("Tallowin"), "-L", "RENEW"});
    ASSERT_TRUE(StartWithWindow());
    ASSERT_EQ(UStartup::MultiDoc->DocumentCount(), 1);
    TComDoc* manual = UStartup::MultiDoc->ManualDocument;
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->ViewSet().ReadOnly);
    ASSERT_EQ(manual->ViewSet().ViewCount(), 1);
    EXPECT_GT(manual->ViewSet().GetView(0)->Items.Count(), 0);
    EXPECT_TRUE(Window.ProjectLoadedAtStart);
    EXPECT_FALSE(fs::exists(Dir.File("vm_NoteHdr.vm2"))) << "work files removed";
    Stop();
    EXPECT_EQ(TIniFile(Dir.File("Tallowin.INI")).ReadString("FileSpecs", "LastProjectClosed", "absent"), "")
        << "the manual never records itself";
}

TEST_F(StartupProjectsTest, TheProjectNamedOnTheCommandLineOpens)
{
    PutManual();
    const std::string plan = PutProject("Plan.QPK");
    // A project named on the command line is opened by the open step, which shows its windows
    // itself, so ProjectLoadedAtStart stays false.
    OverrideProgramArguments({Dir.File("Tallowin"), plan});
    ASSERT_TRUE(StartWithWindow());
    ASSERT_EQ(UStartup::MultiDoc->DocumentCount(), 1);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ProjectManager().GetFileName(), plan);
    EXPECT_FALSE(Window.ProjectLoadedAtStart) << "its windows were opened by the open itself";
    Stop();
    // The project was freed after the settings were saved: what it recorded then is not stored.
    EXPECT_EQ(TIniFile(Dir.File("Tallowin.INI")).ReadString("FileSpecs", "LastProjectClosed", "absent"), "");
}

TEST_F(StartupProjectsTest, TheProjectNamedOnTheCommandLineIsReadBeforeTheWindowAndTakenByItsOpen)
{
    PutManual();
    const std::string plan = PutProject("Plan.QPK");
    OverrideProgramArguments({Dir.File("Tallowin"), plan});
    // StartEarlyOpen reads the named project before the window exists. Installed through the seam,
    // it is consumed by start-up's open, so afterwards it no longer serves that path.
    std::unique_ptr<TEarlyOpen> early = ProgramBlock::StartEarlyOpen();
    ASSERT_TRUE(early);
    {
        TSeamGuard<TEarlyOpen> guard(early.get(), InstallEarlyOpen);
        ASSERT_TRUE(StartWithWindow());
    }
    EXPECT_FALSE(early->Serves(plan, TProjectManager::DefaultLoadLimit(), QZip::ProjectMemberFiles()))
        << "the open took what was read";
    ASSERT_EQ(UStartup::MultiDoc->DocumentCount(), 1);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ProjectManager().GetFileName(), plan);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ViewSet().ViewCount(), 1);
    EXPECT_TRUE(Gateway.Messages().empty());
    Stop();

    // Nothing is read early for what an open would not extract as an archive.
    for (const std::string& argument :
         {Dir.File("Missing.QPK"), Dir.File("Plan.VTF"), Dir.File("Plan.VZF")}) {
        SCOPED_TRACE(argument);
        if (argument != Dir.File("Missing.QPK")) {
            ASSERT_TRUE(WriteFileBytes(argument, ReadFileBytes(plan)));
        }
        OverrideProgramArguments({Dir.File("Tallowin"), argument});
        EXPECT_FALSE(ProgramBlock::StartEarlyOpen());
    }
    // An extra argument stops the early read, and so does a relative path, which only the open
    // resolves from the folder start-up makes current.
    OverrideProgramArguments({Dir.File("Tallowin"), plan, "-x"});
    EXPECT_FALSE(ProgramBlock::StartEarlyOpen());
    // A relative path is resolved by the open itself, from the folder start-up made current.
    const std::string relative = std::filesystem::relative(plan).string();
    ASSERT_TRUE(FileSystem().IsFile(relative));
    OverrideProgramArguments({Dir.File("Tallowin"), relative});
    EXPECT_FALSE(ProgramBlock::StartEarlyOpen());
}

TEST_F(StartupProjectsTest, TheProjectClosedLastIsRestoredWhenTheSettingsAskForIt)
{
    PutManual();
    const std::string plan = PutProject("Plan.QPK");
    // With RestoreLastProject set to YES, the project recorded in LastProjectClosed is opened at
    // start; with NO, nothing is opened.
    ASSERT_TRUE(WriteFileBytes(
        Dir.File("Tallowin.INI"),
        "[Application]\nRestoreLastProject=YES\n[FileSpecs]\nLastProjectClosed=" + plan + "\n"));
    ASSERT_TRUE(StartWithWindow());
    ASSERT_EQ(UStartup::MultiDoc->DocumentCount(), 1);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ProjectManager().GetFileName(), plan);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ViewSet().ViewCount(), 1);
    EXPECT_TRUE(Window.ProjectLoadedAtStart);
    Stop();

    // Without the setting, nothing is opened.
    ASSERT_TRUE(WriteFileBytes(
        Dir.File("Tallowin.INI"),
        "[Application]\nRestoreLastProject=NO\n[FileSpecs]\nLastProjectClosed=" + plan + "\n"));
    TfmMain other;
    ASSERT_TRUE(UStartup::Startup(Record, &other));
    EXPECT_EQ(UStartup::MultiDoc->DocumentCount(), 0);
    EXPECT_FALSE(other.ProjectLoadedAtStart);
    Stop();
}

TEST_F(StartupProjectsTest, CustomizeToolsOpensTheProjectOptionsOnTheToolsPageAndTheMenuShowsTheirTools)
{
    PutManual();
    const std::string plan = PutProject("Plan.QPK");
    OverrideProgramArguments({Dir.File("Tallowin"), plan});
    ASSERT_TRUE(StartWithWindow());
    TViewSet& project = UStartup::MultiDoc->CurrentDocument->ViewSet();
    bool shown = false;
    {
        // The handler runs when the dialog with that object name is shown. It checks that the
        // dialog opens on the Tools page for the current project, then adds one tool, applies it
        // and confirms.
        TDialogHandlerGuard guard(TfmManager::kObjectName, [&](QDialog& dialog) {
            auto& form = static_cast<TfmManager&>(dialog);
            shown = true;
            EXPECT_EQ(form.ViewSet, &project);
            EXPECT_EQ(form.Pages()->currentIndex(), TfmManager::pgTools);
            form.Button("bbToolAdd")->click();
            form.ToolTitle()->setText("Word Count");
            form.ToolProgram()->setText("wc $P.txt");
            form.Button("bbToolApply")->click();
            form.OkButton()->click();
        });
        // The gateway answers Yes to the question about closing the view windows, which is asked
        // before the dialog appears.
        Gateway.Answer(mrYes); // close the view windows first
        Window.Action("miCustomizeTools")->trigger();
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }
    EXPECT_TRUE(shown);
    // The new tool is stored as five lines in the project's tool list and marks the project as
    // modified. The Tools menu then lists the tool, a separator and the customize entry.
    EXPECT_EQ(project.ToolList, (TStringLines{"ToolCount=1", "Title0=Word Count", "Prog0=wc $P.txt",
                                              "WorkingDir0=", "Parameters0="}));
    EXPECT_TRUE(project.ProjectManager->IsModified());
    std::vector<std::string> entries;
    for (QAction* action : Window.findChild<QMenu*>("miToolsMenu")->actions())
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Word Count", "-", UTools::kCustomizeTools}));
    // Clearing the modified flag keeps shutdown from asking whether to save.
    project.ProjectManager->SetModified(false); // no question about saving at shutdown
    Stop();
}

// The project closed last lost its file to a save cut off between its two renames: start-up
// takes it back from its ".~", opens it and tells the user.
TEST_F(StartupProjectsTest, TheProjectClosedLastIsRecoveredWhenASaveLeftItsFileMissing)
{
    PutManual();
    const std::string plan = PutProject("Plan.QPK");
    // Renaming the project to its ".~" name leaves what a save cut off between its two renames
    // would leave. Start-up restores the file, opens it, tells the user once and logs the
    // recovery.
    const std::string temporary = Dir.File("Projects/Plan.~");
    fs::rename(plan, temporary);
    ASSERT_TRUE(WriteFileBytes(
        Dir.File("Tallowin.INI"),
        "[Application]\nRestoreLastProject=YES\n[FileSpecs]\nLastProjectClosed=" + plan + "\n"));
    ASSERT_TRUE(StartWithWindow());
    ASSERT_EQ(UStartup::MultiDoc->DocumentCount(), 1);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ProjectManager().GetFileName(), plan);
    EXPECT_EQ(UStartup::MultiDoc->CurrentDocument->ViewSet().ViewCount(), 1);
    EXPECT_TRUE(Window.ProjectLoadedAtStart);
    EXPECT_EQ(Gateway.Messages(),
              std::vector<std::string>{std::string(QZip::kRecoveredHead) + plan + QZip::kRecoveredTail});
    EXPECT_TRUE(fs::exists(plan));
    Stop();
    EXPECT_GE(LogLineWith(plan + " recovered from " + temporary), 0) << Log();
}

// The program block shows the frame before start-up reads the start project (its first show then
// finds no project loaded): the restored project's start views open once it is there, and the
// Views menu lists it, also when the project was taken back from what a cut-off save left.
TEST_F(StartupProjectsTest, TheRestoredProjectShowsItsViewsThoughTheFrameWasShownBeforeItWasRead)
{
    PutManual();
    const struct {
        const char* Name;
        bool Recovered; // the file lost to a save cut off between its two renames
    } cases[] = {{"the project file", false}, {"taken back from its \".~\"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string plan = PutProject("Plan.QPK");
        if (c.Recovered)
            fs::rename(plan, Dir.File("Projects/Plan.~"));
        ASSERT_TRUE(WriteFileBytes(
            Dir.File("Tallowin.INI"),
            "[Application]\nRestoreLastProject=YES\n[FileSpecs]\nLastProjectClosed=" + plan + "\n"));
        TfmMain window;
        bool shownBeforeTheProject = false;
        // The callback runs before start-up reads the start project. It shows and paints the
        // window, then records that no project is loaded yet.
        ASSERT_TRUE(UStartup::Startup(Record, &window, [&] {
            window.show();
            QApplication::processEvents();
            shownBeforeTheProject = UStartup::MultiDoc->DocumentCount() == 0;
        }));
        EXPECT_TRUE(shownBeforeTheProject);
        ASSERT_EQ(UStartup::MultiDoc->DocumentCount(), 1);
        TComDoc* project = UStartup::MultiDoc->CurrentDocument;
        EXPECT_EQ(project->ProjectManager().GetFileName(), plan);
        // A window of its views, and its submenu in the Views menu.
        int windowsOfTheProject = 0;
        // Counts the MDI windows whose first view set belongs to the restored project.
        for (QMdiSubWindow* sub : window.ClientArea()->subWindowList())
            if (auto* child = qobject_cast<TfmMDIChild*>(sub->widget()))
                windowsOfTheProject += child->FirstViewSet() == &project->ViewSet() ? 1 : 0;
        EXPECT_GE(windowsOfTheProject, 1);
        QMenu* views = window.findChild<QMenu*>("Views1Menu0");
        ASSERT_NE(views, nullptr);
        EXPECT_EQ(views->title().toStdString(), project->ProjectManager().GetTitle());
        EXPECT_FALSE(window.ProjectLoadedAtStart) << "its views were opened once";
        // Closing the windows and clearing the modified flag lets shutdown run without questions.
        // Removing the file lets the next case write a fresh copy.
        window.ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        project->ProjectManager().SetModified(false);
        Stop();
        fs::remove(plan);
    }
}

} // namespace
