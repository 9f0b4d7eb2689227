/*
 * Tests how the project manager opens a project archive into the work folder, stores the tables
 * back as a new archive renamed over the project path, rotates the numbered backup copies, and
 * recovers a project whose file a cut-off store left missing. A fake table set keeps each member
 * file's text, so the generation an archive holds can be read back. A faulty file system logs
 * every file operation and can fail the Nth one or kill the process there, and a scripted gateway
 * answers dialogs and records messages, hints and gauge changes. Many tests run an operation once
 * with no failure to find a step in the log, then run it again with that step failing.
 */
#include "QZip.h"

#include "FaultyFileSystem.h"
#include "ULocations.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ZipArchive.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A table set whose tables are one text each, kept in the member files as they are. Enough
// for the manager, which only moves member files between the work folder and the archive.
class TFakeTables : public TProjectTables
{
public:
    // All reads and writes go through the given file system, so the manager's faulty file system
    // also sees, counts and can fail the tables' own file operations.
    TFakeTables(TFileSystem& files, std::string work, std::vector<std::string> members)
        : FFiles(files), FWork(std::move(work)), FMembers(std::move(members))
    {
    }

    bool LoadTables() override
    {
        // Counted before anything else, so a load that throws still counts; tests use an unchanged
        // count to show the tables were never loaded.
        ++LoadCount;
        if (OutOfMemory)
            throw std::bad_alloc();
        Ready = true;
        Contents.clear();
        // A member missing from the work folder loads as empty text and does not clear Ready. One
        // that exists but cannot be read, or whose text starts with CORRUPT, clears Ready while
        // the rest still load.
        for (const auto& member : FMembers) {
            std::string bytes;
            if (FFiles.Exists(FWork + "/" + member) && !FFiles.ReadFile(FWork + "/" + member, bytes))
                Ready = false;
            if (bytes.rfind("CORRUPT", 0) == 0)
                Ready = false;
            Contents[member] = bytes;
        }
        return Ready;
    }
    bool SaveTables() override
    {
        if (SaveOutOfMemory)
            throw std::bad_alloc();
        bool ok = true;
        for (const auto& member : FMembers)
            ok = FFiles.WriteFile(FWork + "/" + member, Contents[member]) && ok;
        return ok;
    }
    bool TablesReady() override { return Ready; }
    bool LoadContainer(const std::string& path, bool compressed) override
    {
        ContainerPath = path;
        ContainerCompressed = compressed;
        // The container's success is whatever the test set in ContainerResult; no file is read.
        Ready = ContainerResult;
        return ContainerResult;
    }
    void SetName(const std::string& name) override { Name = name; }

    // Every table holds the generation's text.
    void Fill(int generation)
    {
        // The text has the exact form GenerationOf parses, for example "generation 3 of
        // vm_NoteHdr.vm2", and Fill also marks the tables ready.
        for (const auto& member : FMembers)
            Contents[member] = "generation " + std::to_string(generation) + " of " + member;
        Ready = true;
    }

    // Public so tests can set faults and read what the manager asked of the tables.
    std::map<std::string, std::string> Contents;
    bool Ready = false;
    bool OutOfMemory = false;
    bool SaveOutOfMemory = false;
    int LoadCount = 0;
    bool ContainerResult = true;
    std::string ContainerPath;
    bool ContainerCompressed = false;
    // Stays Unspecified until the manager calls SetName; the dialog test expects the project's
    // title here.
    std::string Name = "Unspecified";

private:
    TFileSystem& FFiles;
    std::string FWork;
    std::vector<std::string> FMembers;
};

// The definition as start-up fills it, over folders of a temporary folder.
TProjectDefn DefinitionIn(const TTempDir& dir)
{
    // Only these five folders are created; the Transfers and Library folders are named in the
    // definition but never made.
    for (const char* folder : {"work", "Projects", "Backups", "Applications", "scratch"})
        std::filesystem::create_directories(dir.File(folder));
    TProjectDefn defn;
    defn.Define(dir.File("Projects"), dir.File("work"), dir.File("Backups"), dir.File("Applications"),
                dir.File("Transfers"), dir.File("Library"), QZip::kFilter, QZip::kDefaultExt,
                QZip::ProjectMemberFiles(), true);
    return defn;
}

class ProjectManagerTest : public ::testing::Test
{
protected:
    ProjectManagerTest()
    {
        // Every hook records its own name in FHooks when the manager calls it, so tests check
        // which hooks ran and in what order. The chained conditions map each hook's address to its
        // name, the last one falling to AfterProjectSaved.
        for (auto* hook : {&FDefn.BuildViewsMenu, &FDefn.ReviseMainMenu, &FDefn.ShowEditorBars,
                           &FDefn.CleanUpOpenViews, &FDefn.CloseViewsOfSet, &FDefn.AfterProjectSaved}) {
            const std::string name = hook == &FDefn.BuildViewsMenu     ? "BuildViewsMenu"
                                     : hook == &FDefn.ReviseMainMenu   ? "ReviseMainMenu"
                                     : hook == &FDefn.ShowEditorBars   ? "ShowEditorBars"
                                     : hook == &FDefn.CleanUpOpenViews ? "CleanUpOpenViews"
                                     : hook == &FDefn.CloseViewsOfSet  ? "CloseViewsOfSet"
                                                                       : "AfterProjectSaved";
            *hook = [this, name](TProjectManager&) { FHooks.push_back(name); };
        }
        // Runs after every member below is built, so the tables handed over already exist even
        // though they are declared after the manager.
        FManager.SetTables(&FTables);
    }

    // Plan.QPK, whose title is Plan, is the project most tests store and open.
    std::string Project(const std::string& name = "Plan.QPK") const { return FDir.File("Projects/" + name); }
    std::string Work(const std::string& member) const { return FDir.File("work/" + member); }
    // The manager's path for the nth backup copy; the definition test shows the form "Copy n of
    // Plan.QPK" in the backup folder.
    std::string Backup(int n) const { return FManager.BackupPath(Project(), n); }

    // A named, modified project at the path holding the generation, stored through the manager.
    void StoreGeneration(int generation, const std::string& path)
    {
        FTables.Fill(generation);
        FManager.SetFileName(path);
        // An ASSERT in a helper returns only from the helper, so a failed store does not by itself
        // end the calling test.
        ASSERT_TRUE(FManager.StoreByExtension(path)) << generation;
    }

    // The generation an archive holds: -1 when it is no archive, -2 when its members disagree.
    int GenerationOf(const std::string& archive)
    {
        const std::string scratch = FDir.File("scratch");
        // Anything that is not a file or does not unpack as a project gives -1.
        if (!FReal.Exists(archive) || Zip::Extract(FReal, archive, scratch, QZip::ProjectMemberFiles()) != 0)
            return -1;
        // -3 marks that no member has been read yet.
        int found = -3;
        for (const auto& member : QZip::ProjectMemberFiles()) {
            std::string text = ReadFileBytes(scratch + "/" + member);
            // A member whose text does not start with "generation " gets -2. For "generation 4 of
            // vm_Reports.vm2", substr(11) is "4 of vm_Reports.vm2", stoi gives 4, and the rebuilt
            // text equals the member's text.
            int generation = text.rfind("generation ", 0) == 0 ? std::stoi(text.substr(11)) : -2;
            if (text != "generation " + std::to_string(generation) + " of " + member)
                return -2;
            // Members holding different generations also give -2, so an archive mixing two stores
            // is never counted as either.
            if (found != -3 && found != generation)
                return -2;
            found = generation;
        }
        return found;
    }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        // Each report becomes one line with its category as a number, such as "QZip/ZipToQPK/Disk
        // Full!/5", which Logged compares whole.
        for (const auto& [unit, routine, message, category] : FReports)
            lines.push_back(unit + "/" + routine + "/" + message + "/" + std::to_string(category));
        return lines;
    }
    bool Logged(const std::string& line) const
    {
        auto lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TTempDir FDir;
    TFileSystem& FReal = RealFileSystem();
    // Every file operation of the manager and of FTables goes through this; FReal reads the disk
    // past its failures.
    TFaultyFileSystem FFiles;
    TScriptedGateway FGateway;
    // Declared after FGateway so the gateway exists when the guard puts it in place.
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    // The manager sees changes a test makes to FDefn after construction, such as KeepBackups or a
    // hook, as the tests below depend on.
    TProjectDefn FDefn = DefinitionIn(FDir);
    std::vector<std::tuple<std::string, std::string, std::string, uint8_t>> FReports;
    std::vector<std::string> FHooks;
    // Reports go into FReports through this callback; the last argument makes the manager use the
    // faulty file system.
    TProjectManager FManager{FDefn, nullptr,
                             [this](const std::string& u, const std::string& r, const std::string& m,
                                    uint8_t c) { FReports.emplace_back(u, r, m, c); },
                             FFiles};
    TFakeTables FTables{FFiles, FDir.File("work"), QZip::ProjectMemberFiles()};
};

TEST_F(ProjectManagerTest, NewProjectIsSavedThroughSaveAsAndOpensAgain)
{
    // A member file left by another project; NewProject must delete it before the tables are made
    // ready.
    ASSERT_TRUE(WriteFileBytes(Work("vm_NoteHdr.vm2"), "left by another project"));
    ASSERT_TRUE(FManager.NewProject());
    EXPECT_FALSE(FReal.Exists(Work("vm_NoteHdr.vm2"))) << "work files deleted first";
    EXPECT_TRUE(FManager.TablesReady());
    EXPECT_FALSE(FManager.IsNamed());
    EXPECT_EQ(FManager.GetTitle(), QZip::kUntitled);
    // An unnamed project's file name is only the extension.
    EXPECT_EQ(FManager.GetFileName(), ".QPK");

    FTables.Fill(1);
    FManager.SetModified(true);
    // The Save As dialog answers with Plan without an extension; the stored file gets .QPK.
    FGateway.AnswerFiles({Project("Plan")});
    ASSERT_TRUE(FManager.SaveProject());
    // Saving an unnamed project goes straight to the Save As dialog, the only gateway call.
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Kind, "SaveFile");
    EXPECT_EQ(FGateway.Calls[0].FileRequest.Filter, QZip::kFilter);
    EXPECT_EQ(FGateway.Calls[0].FileRequest.InitialDir, FDir.File("Projects"));
    EXPECT_EQ(FManager.GetFileName(), Project());
    EXPECT_EQ(FManager.GetTitle(), "Plan");
    EXPECT_FALSE(FManager.IsModified());

    auto entries = Zip::EntryNames(FReal, Project());
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front(), "vm_Reports.vm2");
    EXPECT_EQ(entries.back(), "vm_ProjView.vm2");
    EXPECT_EQ(Zip::Comment(FReal, Project()), "") << "a first store sets no comment";
    EXPECT_FALSE(FReal.Exists(FManager.TemporaryBackupPath(Project())));
    EXPECT_FALSE(FReal.Exists(Backup(1))) << "no previous file, no backup";
    EXPECT_NE(std::find(FHooks.begin(), FHooks.end(), "AfterProjectSaved"), FHooks.end());
    EXPECT_NE(std::find(FHooks.begin(), FHooks.end(), "BuildViewsMenu"), FHooks.end());
    // ShowEditorBars is not among the hooks this save calls.
    EXPECT_EQ(std::find(FHooks.begin(), FHooks.end(), "ShowEditorBars"), FHooks.end());

    // A second manager with its own tables opens the file, so the archive alone must carry the
    // contents.
    TFakeTables reopened(FFiles, FDir.File("work"), QZip::ProjectMemberFiles());
    TProjectManager other(FDefn, nullptr, {}, FFiles);
    other.SetTables(&reopened);
    ASSERT_TRUE(other.OpenProjectFile(Project()));
    EXPECT_EQ(reopened.Contents, FTables.Contents);
    EXPECT_TRUE(other.TablesReady());
    EXPECT_EQ(other.GetTitle(), "Plan");
    EXPECT_EQ(Log(), std::vector<std::string>{});
}

TEST_F(ProjectManagerTest, EveryStoreRotatesTheBackups)
{
    StoreGeneration(1, Project());
    for (int generation = 2; generation <= 6; ++generation) {
        SCOPED_TRACE(generation);
        StoreGeneration(generation, Project());
        EXPECT_EQ(GenerationOf(Project()), generation);
        for (int copy = 1; copy <= 3; ++copy)
            EXPECT_EQ(GenerationOf(Backup(copy)), generation - copy > 0 ? generation - copy : -1);
        EXPECT_FALSE(FReal.Exists(FManager.TemporaryBackupPath(Project())));
    }
    // The backup carries the title upper-cased in its comment; the project file carries none.
    EXPECT_EQ(Zip::Comment(FReal, Backup(1)), "Zipped project: PLAN");
    EXPECT_EQ(Zip::Comment(FReal, Project()), "");
}

// A store writes the project once: the new archive beside the path, renamed over it. The previous
// file is never written again: its comment goes into its end in place once it is the backup, and
// its own name (the project's path) is never written to nor copied under ".part".
TEST_F(ProjectManagerTest, AStoreWritesTheNewArchiveOnceAndOfThePreviousFileOnlyItsEnd)
{
    StoreGeneration(1, Project());
    const std::string first = ReadFileBytes(Project());
    const std::string temporary = FManager.TemporaryBackupPath(Project());
    const std::string fresh = FManager.NewArchivePath(Project());
    std::set<std::string> members;
    for (const auto& member : QZip::ProjectMemberFiles())
        members.insert(Work(member));
    // The first store already wrote these paths, so only the growth during the second store is
    // measured.
    const int64_t freshBefore = FFiles.BytesWritten(fresh), temporaryBefore = FFiles.BytesWritten(temporary);

    // FailAt(0) runs the next store with no injected failure; its log is what the loop below
    // checks.
    FFiles.FailAt(0);
    StoreGeneration(2, Project());
    const std::string second = ReadFileBytes(Project());
    for (const std::string& operation : FFiles.Log()) {
        for (const std::string kind : {"create ", "write ", "sync ", "close ", "rewrite end "}) {
            // Folder syncs name folders, not files, so they are left out of the check.
            if (operation.rfind(kind, 0) != 0 || operation.rfind("sync folder ", 0) == 0)
                continue;
            const std::string path = operation.substr(kind.size());
            // Each file written is a work member, the new archive, or the temporary backup, whose
            // end alone is rewritten.
            EXPECT_TRUE(members.count(path) > 0 || path == fresh ||
                        (kind == "rewrite end " && path == temporary))
                << operation;
        }
    }
    EXPECT_EQ(FFiles.BytesWritten(fresh) - freshBefore, static_cast<int64_t>(second.size()))
        << "the new archive is written once";
    EXPECT_EQ(FFiles.BytesWritten(Project()), 0);
    EXPECT_EQ(FFiles.BytesWritten(Project() + ".part"), 0);
    const std::string comment = "Zipped project: PLAN";
    // A zip archive's end record holds a two-byte comment length, so rewriting the end adds the
    // comment and rewrites those two bytes.
    EXPECT_EQ(FFiles.BytesWritten(temporary) - temporaryBefore, static_cast<int64_t>(2 + comment.size()));

    // The backup is the previous file with the comment at its end.
    EXPECT_EQ(Zip::Comment(FReal, Backup(1)), comment);
    EXPECT_EQ(Zip::Comment(FReal, Project()), "");
    const std::string backup = ReadFileBytes(Backup(1));
    // The backup grows by the comment only, so the length field was rewritten in place, not added.
    ASSERT_EQ(backup.size(), first.size() + comment.size());
    // All but the last two bytes, the comment length field, are the first store's bytes unchanged.
    EXPECT_EQ(backup.substr(0, first.size() - 2), first.substr(0, first.size() - 2));
    EXPECT_EQ(GenerationOf(Backup(1)), 1);
    EXPECT_EQ(GenerationOf(Project()), 2);
    EXPECT_FALSE(FReal.Exists(Project() + ".part"));
}

// A copy of the project file or of its ".~" that a store was cut off writing stays under its
// ".part" name; an open of the project removes it (the file it was copied from is still there),
// also when the open takes the project back from its ".~". Another project's is left alone.
TEST_F(ProjectManagerTest, OpeningAProjectRemovesTheCopiesACutOffStoreLeft)
{
    StoreGeneration(1, Project());
    StoreGeneration(7, Project("Other.QPK"));
    const std::string temporary = FManager.TemporaryBackupPath(Project());
    const std::string whole = ReadFileBytes(Project());
    // Half-length copies under ".part" names, of the project and of its ".~", stand for what a
    // cut-off store leaves.
    const std::vector<std::string> stale = {Project() + ".part", temporary + ".part"};
    const std::string others = Project("Other.QPK") + ".part";
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "the project recovered from its .~" : "the project at its path");
        // In the second pass the project sits only in its ".~", so the open must take it back and
        // still remove the copies.
        if (missing)
            fs::rename(Project(), temporary);
        for (const std::string& path : stale)
            ASSERT_TRUE(WriteFileBytes(path, whole.substr(0, whole.size() / 2)));
        ASSERT_TRUE(WriteFileBytes(others, "cut off"));
        FGateway.Calls.clear();
        ASSERT_TRUE(FManager.OpenProjectFile(Project()));
        for (const std::string& path : stale)
            EXPECT_FALSE(FReal.Exists(path)) << path;
        EXPECT_TRUE(FReal.Exists(others));
        EXPECT_EQ(GenerationOf(Project()), 1);
        EXPECT_EQ(FTables.Contents["vm_NoteHdr.vm2"], "generation 1 of vm_NoteHdr.vm2");
    }
}

TEST_F(ProjectManagerTest, WithoutKeepBackupsThePreviousFileGoes)
{
    // The manager reads this flag from the shared definition at store time.
    FDefn.KeepBackups = false;
    StoreGeneration(1, Project());
    StoreGeneration(2, Project());
    EXPECT_EQ(GenerationOf(Project()), 2);
    EXPECT_FALSE(FReal.Exists(Backup(1)));
    EXPECT_FALSE(FReal.Exists(FManager.TemporaryBackupPath(Project())));
}

TEST_F(ProjectManagerTest, SaveChoosesBetweenStoreAndSaveAs)
{
    StoreGeneration(1, Project());
    // Named but not modified: Save As, cancelled here.
    FManager.SetModified(false);
    FGateway.AnswerCancel();
    EXPECT_FALSE(FManager.SaveProject());
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Kind, "SaveFile");

    // Named and modified with its file present: stored in place without a dialog.
    FGateway.Calls.clear();
    FTables.Fill(2);
    FManager.SetModified(true);
    EXPECT_TRUE(FManager.SaveProject());
    EXPECT_TRUE(FGateway.Calls.empty());
    EXPECT_EQ(GenerationOf(Project()), 2);

    // Save As over another existing file asks first.
    StoreGeneration(7, Project("Other.QPK"));
    FManager.SetFileName(Project());
    FTables.Fill(2);
    // The dialog picks Other.QPK and the replace question is answered No, so nothing is written
    // and the file keeps generation 7.
    FGateway.AnswerFiles({Project("Other.QPK")}).Answer(mrNo);
    EXPECT_FALSE(FManager.SaveProjectAs());
    EXPECT_EQ(FGateway.Messages().back(), "Replace Other?");
    EXPECT_EQ(GenerationOf(Project("Other.QPK")), 7);
    FGateway.AnswerFiles({Project("Other.QPK")}).Answer(mrYes);
    EXPECT_TRUE(FManager.SaveProjectAs());
    EXPECT_EQ(GenerationOf(Project("Other.QPK")), 2);
    EXPECT_EQ(FManager.GetFileName(), Project("Other.QPK"));

    // An empty file name is refused with a status line hint rather than a message.
    FGateway.AnswerFiles({""});
    EXPECT_FALSE(FManager.SaveProjectAs());
    EXPECT_EQ(FGateway.Hints.back(), QZip::kNoFileSpecified);
}

// Save As asks for the file it writes: a name given without the project's extension, or with
// another one, is stored with it, and an existing file of that name is asked for once.
TEST_F(ProjectManagerTest, SaveAsAsksBeforeReplacingTheFileWithTheProjectsExtension)
{
    StoreGeneration(1, Project());
    StoreGeneration(7, Project("Other.QPK"));
    // A name typed without the project's extension and one with another extension both become
    // Other.QPK, and the replace question is asked once, by title.
    for (const char* typed : {"Other", "Other.txt"}) {
        SCOPED_TRACE(typed);
        FManager.SetFileName(Project());
        FTables.Fill(2);
        FGateway.Calls.clear();
        FGateway.AnswerFiles({Project(typed)}).Answer(mrNo);
        EXPECT_FALSE(FManager.SaveProjectAs());
        EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"Replace Other?"});
        EXPECT_EQ(GenerationOf(Project("Other.QPK")), 7);
        EXPECT_EQ(FManager.GetFileName(), Project());
    }
    FGateway.AnswerFiles({Project("Other")}).Answer(mrYes);
    EXPECT_TRUE(FManager.SaveProjectAs());
    EXPECT_EQ(GenerationOf(Project("Other.QPK")), 2);
    EXPECT_EQ(FManager.GetFileName(), Project("Other.QPK"));
    // No file is made under the name as typed.
    EXPECT_FALSE(FReal.Exists(Project("Other")));
}

TEST_F(ProjectManagerTest, ReadOnlyTargetsAreRefusedWithoutMovingTheProject)
{
    // A dialog folder unlike the project's folder shows that the refused save leaves the dialog's
    // starting folder alone.
    FDefn.DialogFolder = FDir.File("elsewhere");
    StoreGeneration(1, Project());
    FFiles.SetReadOnly(Project());
    FManager.SetModified(true);
    EXPECT_FALSE(FManager.SaveProject());
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{QZip::kCannotResave});
    // The refusal is shown with an abort button only.
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbAbort);
    EXPECT_EQ(FManager.GetFileName(), Project()) << "the project keeps its path";
    EXPECT_EQ(FManager.Module().SaveDialog.InitialDir, FDir.File("elsewhere"));
    EXPECT_EQ(GenerationOf(Project()), 1);

    // Save As onto another read-only project is refused the same way and leaves that file's
    // generation.
    StoreGeneration(5, Project("Mine.QPK"));
    FFiles.SetReadOnly(Project("Mine.QPK"));
    FGateway.AnswerFiles({Project("Mine.QPK")});
    FTables.Fill(6);
    EXPECT_FALSE(FManager.SaveProjectAs());
    EXPECT_EQ(FGateway.Messages().back(), QZip::kCannotResave);
    EXPECT_EQ(GenerationOf(Project("Mine.QPK")), 5);
}

// Save As to a place where the new file cannot be written: the project keeps its name and its
// file, is told that its last file is still there, and the next Save goes to that file.
TEST_F(ProjectManagerTest, AFailedSaveAsKeepsTheProjectsNameAndFile)
{
    // A dry run finds the operation that creates the new archive.
    StoreGeneration(1, Project());
    FTables.Fill(2);
    FManager.SetModified(true);
    FGateway.AnswerFiles({Project("Dry.QPK")});
    FFiles.FailAt(0);
    ASSERT_TRUE(FManager.SaveProjectAs());
    int archiveCreate = 0;
    // The first create of the new archive for Dry.QPK; its place in the log, counted from one, is
    // the number FailAt takes to fail it.
    for (size_t i = 0; i < FFiles.Log().size() && archiveCreate == 0; ++i)
        if (FFiles.Log()[i] == "create " + FManager.NewArchivePath(Project("Dry.QPK")))
            archiveCreate = static_cast<int>(i) + 1;
    ASSERT_GT(archiveCreate, 0);

    const struct {
        const char* What;
        std::string Target;
        int FailAt;
    } cases[] = {
        {"a folder that does not exist", FDir.File("missing/Test.QPK"), 0},
        {"a read-only file system", Project("Test.QPK"), archiveCreate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        FManager.SetFileName(Project());
        FManager.SetModified(true);
        FGateway.Calls.clear();
        FReports.clear();
        FGateway.AnswerFiles({c.Target});
        FFiles.FailAt(c.FailAt, EROFS);
        EXPECT_FALSE(FManager.SaveProjectAs());
        FFiles.FailAt(0);
        EXPECT_EQ(FManager.GetFileName(), Project()) << "the project keeps its name";
        EXPECT_TRUE(FManager.IsModified());
        ASSERT_FALSE(FGateway.Messages().empty());
        EXPECT_EQ(FGateway.Messages().back(),
                  std::string(QZip::kCommitFailed) + QZip::kPreserved + QZip::kTerminate);
        // The report names the path that was kept, with category 5.
        EXPECT_TRUE(Logged("QZip/ZipToQPK/" + Project() + " preserved./5"));
        EXPECT_FALSE(FReal.Exists(c.Target));
        EXPECT_EQ(GenerationOf(Project()), 1);

        // Save stores to the file the project kept, without a dialog.
        FGateway.Calls.clear();
        EXPECT_TRUE(FManager.SaveProject());
        EXPECT_TRUE(FGateway.Calls.empty());
        EXPECT_EQ(GenerationOf(Project()), 2);
        // Puts generation 1 back at the project's path and refills generation 2 for the next case.
        StoreGeneration(1, Project());
        FTables.Fill(2);
    }

    // A new project that was never stored has no file to keep: the failure says so.
    FManager.SetFileName("");
    FManager.SetModified(true);
    FGateway.Calls.clear();
    FGateway.AnswerFiles({FDir.File("missing/New.QPK")});
    EXPECT_FALSE(FManager.SaveProjectAs());
    EXPECT_FALSE(FManager.IsNamed());
    EXPECT_EQ(FGateway.Messages().back(), std::string(QZip::kCommitFailed) + QZip::kLost + QZip::kTerminate);
}

TEST_F(ProjectManagerTest, ClosingAsksOnlyWhenModified)
{
    StoreGeneration(1, Project());
    ASSERT_TRUE(FManager.OpenProjectFile(Project()));
    EXPECT_TRUE(FReal.Exists(Work("vm_NoteHdr.vm2")));

    FManager.SetModified(true);
    // Cancel leaves the project open and modified.
    FGateway.Answer(mrCancel);
    EXPECT_FALSE(FManager.CloseProject());
    EXPECT_TRUE(FManager.IsModified());
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"Save changes to Plan?"});
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbYesNoCancel);

    // No closes without storing: the work files go, the file keeps generation 1, and
    // CloseViewsOfSet runs.
    FGateway.Answer(mrNo);
    FHooks.clear();
    EXPECT_TRUE(FManager.CloseProject());
    EXPECT_NE(std::find(FHooks.begin(), FHooks.end(), "CloseViewsOfSet"), FHooks.end());
    EXPECT_FALSE(FReal.Exists(Work("vm_NoteHdr.vm2")));
    EXPECT_EQ(GenerationOf(Project()), 1);

    FGateway.Calls.clear();
    EXPECT_TRUE(FManager.CloseProject()) << "not modified: nothing asked";
    EXPECT_TRUE(FGateway.Calls.empty());

    FTables.Fill(2);
    FManager.SetModified(true);
    // Yes stores the project before closing it.
    FGateway.Answer(mrYes);
    EXPECT_TRUE(FManager.CloseProject());
    EXPECT_EQ(GenerationOf(Project()), 2);
}

TEST_F(ProjectManagerTest, TablesThatAreNotReadyAreNeitherStoredNorDroppedSilently)
{
    StoreGeneration(1, Project());
    // Tables that are not ready are refused by the store, so the file keeps generation 1.
    FTables.Ready = false;
    FManager.SetModified(true);
    EXPECT_FALSE(FManager.SaveProject());
    EXPECT_EQ(FGateway.Messages().back(),
              std::string(QZip::kCommitFailed) + QZip::kPreserved + QZip::kTerminate);
    EXPECT_EQ(GenerationOf(Project()), 1);

    FGateway.Answer(mrYes);
    // Answering Yes runs the store, which fails, so the close is refused and the question is the
    // second message.
    EXPECT_FALSE(FManager.CloseProject()) << "the failed store keeps the project open";
    EXPECT_EQ(FGateway.Messages()[1], "Save changes to Plan?");
    FGateway.Answer(mrNo);
    EXPECT_TRUE(FManager.CloseProject());
}

TEST_F(ProjectManagerTest, DiskFullDuringTheStoreLeavesThePreviousFileInPlace)
{
    StoreGeneration(1, Project());
    const std::string first = ReadFileBytes(Project());
    // A dry run finds the operation that writes the new archive.
    FTables.Fill(2);
    FFiles.FailAt(0);
    ASSERT_TRUE(FManager.StoreByExtension(Project()));
    int archiveWrite = 0;
    // This loop has no break, so it keeps the last write to the new archive, whereas the create
    // search above keeps the first.
    for (size_t i = 0; i < FFiles.Log().size(); ++i)
        if (FFiles.Log()[i] == "write " + FManager.NewArchivePath(Project()))
            archiveWrite = static_cast<int>(i) + 1;
    ASSERT_GT(archiveWrite, 0);

    // Puts generation 1 back and removes the backup so the failing run starts as the first store
    // did.
    ASSERT_TRUE(WriteFileBytes(Project(), first));
    fs::remove(Backup(1));
    FGateway.Calls.clear();
    FFiles.FailAt(archiveWrite, ENOSPC);
    EXPECT_FALSE(FManager.StoreByExtension(Project()));
    auto messages = FGateway.Messages();
    // Two messages: the first, shown without buttons, names the path and an error code; the second
    // is the commit-failed text.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Save to " + Project() + "\r\nfailed on error code 150");
    EXPECT_EQ(FGateway.Calls[0].Buttons, 0u) << "shown without buttons";
    EXPECT_EQ(messages[1], std::string(QZip::kCommitFailed) + QZip::kPreserved + QZip::kTerminate);
    EXPECT_EQ(GenerationOf(Project()), 1);
    // No rename ever had the project path as its source.
    for (const auto& operation : FFiles.Log())
        EXPECT_EQ(operation.rfind("rename " + Project() + " ", 0), std::string::npos)
            << "the previous file never left its path: " << operation;
    EXPECT_FALSE(FReal.Exists(FManager.TemporaryBackupPath(Project())));
    EXPECT_FALSE(FReal.Exists(FManager.NewArchivePath(Project())));
    EXPECT_FALSE(FReal.Exists(Backup(1)));
    EXPECT_TRUE(Logged("QZip/ZipToQPK/Disk Full!/5"));
    EXPECT_TRUE(Logged("QZip/ZipToQPK/" + Project() + " preserved./5"));
}

TEST_F(ProjectManagerTest, EveryFailedOperationLeavesTheOldProjectOrTheNewOne)
{
    // Three earlier stores: the project holds 4, its backups 3, 2 and 1.
    for (int generation = 1; generation <= 4; ++generation)
        StoreGeneration(generation, Project());
    std::map<std::string, std::string> start;
    for (const std::string& path : {Project(), Backup(1), Backup(2), Backup(3)})
        start[path] = ReadFileBytes(path);

    // Round n fails the nth operation. Each round first empties the backup folder, removes the
    // ".~" and rewrites the four starting files. It ends when the failure never fires because the
    // store has fewer than n steps; 400 rounds is the cap.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 400);
        FFiles.FailAt(0);
        for (const auto& entry : fs::directory_iterator(FDir.File("Backups")))
            fs::remove(entry.path());
        fs::remove(FManager.TemporaryBackupPath(Project()));
        for (const auto& [path, bytes] : start)
            ASSERT_TRUE(WriteFileBytes(path, bytes));
        FTables.Fill(5);
        FGateway.Calls.clear();

        // A cross-device error is what a backup folder on another file system gives a rename.
        const int errors[] = {EIO, ENOSPC, EXDEV};
        // The errors cycle with n: round 1 gets ENOSPC, round 2 EXDEV, round 3 EIO.
        FFiles.FailAt(n, errors[n % 3]);
        const bool stored = FManager.StoreByExtension(Project());
        const std::vector<std::string> operations = FFiles.Log();
        FFiles.FailAt(0);
        const int now = GenerationOf(Project());
        // The project holds the previous generation 4 or the new 5, never a mix.
        EXPECT_TRUE(now == 4 || now == 5) << now;
        // The store reports success exactly when the path holds the new archive.
        EXPECT_EQ(stored, now == 5);
        EXPECT_FALSE(FReal.Exists(Project() + ".part"));
        EXPECT_FALSE(FReal.Exists(FManager.NewArchivePath(Project())));
        // The previous file never leaves the path: only the new one replaces it, in one step.
        for (const auto& operation : operations)
            EXPECT_NE(operation.rfind("rename " + Project() + " ", 0), 0u) << operation;
        if (!stored) {
            EXPECT_FALSE(FGateway.Messages().empty()) << "a failed store is reported";
            EXPECT_FALSE(FReal.Exists(FManager.TemporaryBackupPath(Project())))
                << "nothing is left beside it";
            // The backups are untouched.
            for (int copy = 1; copy <= 3; ++copy)
                EXPECT_EQ(GenerationOf(Backup(copy)), 4 - copy);
            continue;
        }
        // Every earlier generation but the oldest is still kept, in order when nothing failed.
        std::vector<int> kept;
        // The ".~" is included because a rotation that fails can leave the previous project there.
        for (const std::string& path :
             {Backup(1), Backup(2), Backup(3), FManager.TemporaryBackupPath(Project())})
            kept.push_back(GenerationOf(path));
        // A failure that never fired means a full, undisturbed store, whose rotation is 4, 3, 2
        // and no ".~"; the loop ends here.
        if (!FFiles.Fired()) {
            EXPECT_EQ(kept, (std::vector<int>{4, 3, 2, -1}));
            break;
        }
        // Even with a fired failure, generations 4, 3 and 2 must each still be found among the
        // copies or the ".~".
        for (int generation : {4, 3, 2})
            EXPECT_NE(std::find(kept.begin(), kept.end(), generation), kept.end()) << generation;
        if (kept != std::vector<int>{4, 3, 2, -1}) {
            EXPECT_FALSE(FGateway.Messages().empty()) << "a rotation left undone is told";
        }
    }
}

TEST_F(ProjectManagerTest, AStoreKilledAtAnyStepLeavesAProjectThatOpens)
{
    for (int generation = 1; generation <= 2; ++generation)
        StoreGeneration(generation, Project());
    std::map<std::string, std::string> start;
    for (const std::string& path : {Project(), Backup(1)})
        start[path] = ReadFileBytes(path);
    const std::string temporary = FManager.TemporaryBackupPath(Project());

    // Each round restores the two starting files and removes the backups, the ".~" and the new
    // archive, then forks a child to store.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 400);
        for (const auto& entry : fs::directory_iterator(FDir.File("Backups")))
            fs::remove(entry.path());
        for (const std::string& path : {temporary, FManager.NewArchivePath(Project())})
            fs::remove(path);
        for (const auto& [path, bytes] : start)
            ASSERT_TRUE(WriteFileBytes(path, bytes));

        // The child stores generation 3 and dies the moment its Nth file operation starts (a
        // write dies halfway through), as a crash or a kill at that step would leave the disk.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FTables.Fill(3);
            FFiles.FailAt(n);
            FFiles.OnStrike([] { raise(SIGKILL); });
            // _exit ends the child without destructors or atexit handlers, so the test framework
            // does not run a second time in the child.
            _exit(FManager.StoreByExtension(Project()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that was not killed ran past its last step: n exceeds the store's operations,
        // and the path must hold generation 3.
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the store runs to its end when nothing stops it";
            EXPECT_EQ(GenerationOf(Project()), 3);
            break;
        }
        ASSERT_EQ(WTERMSIG(status), SIGKILL);

        // The path holds the previous project as it was, or the new one, whole: it never needs its
        // ".~", and no copy of it is left beside it.
        const int atPath = GenerationOf(Project());
        EXPECT_TRUE(atPath == 2 || atPath == 3) << atPath;
        // A path still holding generation 2 must match the starting bytes exactly.
        if (atPath == 2) {
            EXPECT_EQ(ReadFileBytes(Project()), start[Project()]) << "the previous file is never written";
        }
        EXPECT_FALSE(FReal.Exists(Project() + ".part"));

        // An open finds it.
        FGateway.Calls.clear();
        TFakeTables reopened(FFiles, FDir.File("work"), QZip::ProjectMemberFiles());
        // A fresh manager over fresh tables opens the path as a later run would; it must tell
        // nothing.
        TProjectManager opener(FDefn, nullptr, {}, FFiles);
        opener.SetTables(&reopened);
        ASSERT_TRUE(opener.OpenProjectFile(Project()));
        const std::string text = reopened.Contents["vm_NoteHdr.vm2"];
        EXPECT_TRUE(text == "generation 2 of vm_NoteHdr.vm2" || text == "generation 3 of vm_NoteHdr.vm2")
            << text;
        EXPECT_TRUE(FReal.Exists(Project()));
        EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{}) << "nothing needed recovering";
    }
}

TEST_F(ProjectManagerTest, AMissingProjectFileIsRecoveredFromItsTemporaryBackup)
{
    StoreGeneration(1, Project());
    const std::string temporary = FManager.TemporaryBackupPath(Project());
    const std::string told = std::string(QZip::kRecoveredHead) + Project() + QZip::kRecoveredTail;

    // Left between the two renames of a store: the previous project aside, the new one unplaced.
    fs::rename(Project(), temporary);
    ASSERT_TRUE(FManager.OpenProjectFile(Project()));
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{told});
    EXPECT_EQ(GenerationOf(Project()), 1);
    EXPECT_FALSE(FReal.Exists(temporary));
    EXPECT_TRUE(Logged("QZip/OpenProject/" + Project() + " recovered from " + temporary + "/5"));

    // When the ".~" cannot be moved back, it is read where it lies.
    fs::rename(Project(), temporary);
    FGateway.Calls.clear();
    // The first operation of the open is the rename of the ".~" back, which fails; the open then
    // reads the ".~" where it lies.
    FFiles.FailAt(1);
    ASSERT_TRUE(FManager.OpenProjectFile(Project()));
    EXPECT_EQ(FFiles.FailedOperation(), "rename " + temporary + " -> " + Project());
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{told});
    EXPECT_EQ(FTables.Contents["vm_NoteHdr.vm2"], "generation 1 of vm_NoteHdr.vm2");
    EXPECT_EQ(FManager.GetFileName(), Project()) << "the next store writes the project's own path";
    FFiles.FailAt(0);

    // Nothing to recover: the open fails as before, and a ".~" of another kind of file is not
    // taken for a project.
    const std::string project = ReadFileBytes(temporary);
    fs::remove(temporary);
    FGateway.Calls.clear();
    EXPECT_FALSE(FManager.OpenProjectFile(Project()));
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{QZip::kUnableToOpen});
    // Notes.~ is the temporary backup name of Notes.zip as well, but a .zip open does not recover
    // it.
    ASSERT_TRUE(WriteFileBytes(FDir.File("Projects/Notes.~"), project));
    FGateway.Calls.clear();
    EXPECT_FALSE(FManager.OpenProjectFile(FDir.File("Projects/Notes.zip")));
    EXPECT_TRUE(FReal.Exists(FDir.File("Projects/Notes.~")));
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{QZip::kUnableToOpen});
}

// What a store cut off at any point leaves when the project file itself is missing: its ".~",
// the new archive (".new") complete or cut short, or both. The newest complete one is taken
// back and the user told which; one that is cut short is never taken.
TEST_F(ProjectManagerTest, AMissingProjectFileIsRecoveredFromTheNewestCompleteFileItsStoreLeft)
{
    const std::string temporary = FManager.TemporaryBackupPath(Project());
    // The paths are taken before any store, since they depend only on the project path.
    const std::string fresh = FManager.NewArchivePath(Project());
    StoreGeneration(1, Project());
    const std::string first = ReadFileBytes(Project());
    StoreGeneration(2, Project());
    const std::string second = ReadFileBytes(Project());
    const std::string fromTemporary = std::string(QZip::kRecoveredHead) + Project() + QZip::kRecoveredTail;
    const std::string fromNew = std::string(QZip::kRecoveredHead) + Project() + QZip::kRecoveredNewTail;
    // The first half of generation 2's archive, standing for a file whose write was cut off.
    const std::string cut = second.substr(0, second.size() / 2);
    const struct {
        const char* What;
        std::string Temporary; // "" for none
        std::string New;
        int Opened; // the generation the open finds; 0 when it fails
        std::vector<std::string> Told;
        std::vector<std::string> Logged;
    } cases[] = {
        {"the first store of a new project, cut off before its archive was put in place",
         "",
         first,
         1,
         {fromNew},
         {"QZip/OpenProject/" + Project() + " recovered from " + fresh + "/5"}},
        {"a store cut off while it wrote the new archive",
         first,
         cut,
         1,
         {fromTemporary},
         {"QZip/OpenProject/" + fresh + QZip::kIncompleteLog + "/5",
          "QZip/OpenProject/" + Project() + " recovered from " + temporary + "/5"}},
        {"nothing complete to take back",
         "",
         cut,
         0,
         {QZip::kUnableToOpen},
         {"QZip/OpenProject/" + fresh + QZip::kIncompleteLog + "/5"}},
        {"a .~ cut short",
         cut,
         "",
         0,
         {QZip::kUnableToOpen},
         {"QZip/OpenProject/" + temporary + QZip::kIncompleteLog + "/5"}},
        {"a store cut off between its two renames",
         first,
         second,
         2,
         {fromNew},
         {"QZip/OpenProject/" + Project() + " recovered from " + fresh + "/5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts with none of the three files, then writes only the ones it names.
        for (const std::string& path : {Project(), temporary, fresh})
            fs::remove(path);
        if (!c.Temporary.empty()) {
            ASSERT_TRUE(WriteFileBytes(temporary, c.Temporary));
        }
        if (!c.New.empty()) {
            ASSERT_TRUE(WriteFileBytes(fresh, c.New));
        }
        FGateway.Calls.clear();
        FReports.clear();
        // Cleared so IsNamed after a failed open shows the open's own effect.
        FManager.SetFileName("");
        EXPECT_EQ(FManager.OpenProjectFile(Project()), c.Opened != 0);
        EXPECT_EQ(FGateway.Messages(), c.Told);
        for (const auto& line : c.Logged)
            EXPECT_TRUE(Logged(line)) << line;
        if (c.Opened == 0) {
            EXPECT_FALSE(FReal.Exists(Project())) << "nothing cut short is put in place";
            EXPECT_FALSE(FManager.IsNamed());
            continue;
        }
        EXPECT_EQ(GenerationOf(Project()), c.Opened) << "put back in place";
        EXPECT_EQ(FTables.Contents["vm_NoteHdr.vm2"],
                  "generation " + std::to_string(c.Opened) + " of vm_NoteHdr.vm2");
        EXPECT_EQ(FManager.GetFileName(), Project());
    }

    // The next store after a recovery goes through as any other.
    FTables.Fill(3);
    FManager.SetFileName(Project());
    ASSERT_TRUE(FManager.StoreByExtension(Project()));
    EXPECT_EQ(GenerationOf(Project()), 3);
    EXPECT_EQ(GenerationOf(Backup(1)), 2);
    EXPECT_EQ(GenerationOf(Backup(2)), 1);
}

// A store keeps the previous file at the project's path until the new one replaces it in one
// step: another program looking at the path (a backup tool, a second look by the user) never
// finds it missing, on the real disk.
TEST_F(ProjectManagerTest, TheProjectPathIsNeverMissingWhileStoresRun)
{
    StoreGeneration(1, Project());
    const std::string path = Project();
    std::atomic<bool> stop{false};
    std::atomic<long> looks{0}, missing{0};
    // The reader polls the path with lstat as fast as it can while twenty stores run. The counters
    // are atomic because both threads use them.
    std::thread reader([&] {
        while (!stop.load()) {
            struct stat st {
            };
            if (::lstat(path.c_str(), &st) != 0)
                ++missing;
            ++looks;
        }
    });
    for (int generation = 2; generation <= 21; ++generation)
        StoreGeneration(generation, path);
    stop = true;
    reader.join();
    EXPECT_EQ(missing.load(), 0) << "of " << looks.load() << " looks";
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(GenerationOf(path), 21);
    EXPECT_EQ(GenerationOf(Backup(1)), 20);
}

// Renames between two folders fail as between two file systems.
class TTwoDeviceFileSystem : public TFaultyFileSystem
{
public:
    bool Rename(const std::string& from, const std::string& to) override
    {
        // A rename between two folders never moves the file. If it is the operation the faulty
        // file system was told to fail, Struck applies the injected error; otherwise it fails with
        // EXDEV, as between two file systems. Renames within one folder go to the base class.
        if (fs::path(from).parent_path() != fs::path(to).parent_path()) {
            if (Strike("rename " + from + " -> " + to))
                Struck(); // fails with the injected error instead
            else
                SetLastError(EXDEV);
            return false;
        }
        return TFaultyFileSystem::Rename(from, to);
    }
    using TFileSystem::SetLastError;
};

TEST_F(ProjectManagerTest, BackupsOnAnotherFileSystemAreCopiedAndARotationLeftUndoneIsTold)
{
    TTwoDeviceFileSystem devices;
    TProjectManager manager(FDefn, nullptr, {}, devices);
    manager.SetTables(&FTables);
    for (int generation = 1; generation <= 5; ++generation) {
        SCOPED_TRACE(generation);
        FTables.Fill(generation);
        manager.SetFileName(Project());
        // The backup folder differs from the project folder, so each store must copy the previous
        // project rather than rename it, and still rotate as usual.
        ASSERT_TRUE(manager.StoreByExtension(Project()));
        EXPECT_EQ(GenerationOf(Project()), generation);
        for (int copy = 1; copy <= 3; ++copy)
            EXPECT_EQ(GenerationOf(Backup(copy)), generation - copy > 0 ? generation - copy : -1);
        EXPECT_FALSE(FReal.Exists(manager.TemporaryBackupPath(Project())));
    }
    // Copying instead of renaming tells the user nothing.
    EXPECT_TRUE(FGateway.Calls.empty());

    // A move that fails outright stops the rotation, which the user is told; the store stands.
    FTables.Fill(6);
    // A dry run with no failure finds the rename of copy 1 to copy 2, which lies within the backup
    // folder and so reaches the base class.
    devices.FailAt(0);
    manager.StoreByExtension(Project());
    int renameOfCopy1 = 0;
    for (size_t i = 0; i < devices.Log().size(); ++i)
        if (devices.Log()[i] == "rename " + Backup(1) + " -> " + Backup(2))
            renameOfCopy1 = static_cast<int>(i) + 1;
    ASSERT_GT(renameOfCopy1, 0);
    FTables.Fill(7);
    devices.FailAt(renameOfCopy1);
    // That rename fails with the default error; the store still succeeds.
    EXPECT_TRUE(manager.StoreByExtension(Project()));
    EXPECT_EQ(GenerationOf(Project()), 7);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{std::string(QZip::kBackupsNotRotated) +
                                                            Backup(1) + " -> " + Backup(2)});
    // Copy 2 was already moved to copy 3 before the failure, copy 1 keeps 5, and the previous
    // project, generation 6, stays in the ".~".
    EXPECT_EQ(GenerationOf(Backup(1)), 5) << "no generation is overwritten";
    EXPECT_EQ(GenerationOf(Backup(3)), 4);
    EXPECT_EQ(GenerationOf(manager.TemporaryBackupPath(Project())), 6);
}

// The backup folder on another file system: the previous project is copied there. A store killed
// at any step of that copy never leaves a backup cut short under a backup's name, and the
// project itself is the previous one or the new one, whole.
TEST_F(ProjectManagerTest, ABackupCopiedToAnotherFileSystemIsNeverLeftCutShort)
{
    TTwoDeviceFileSystem devices;
    TProjectManager manager(FDefn, nullptr, {}, devices);
    manager.SetTables(&FTables);
    for (int generation = 1; generation <= 3; ++generation) {
        FTables.Fill(generation);
        manager.SetFileName(Project());
        ASSERT_TRUE(manager.StoreByExtension(Project()));
    }
    std::map<std::string, std::string> start;
    for (const std::string& path : {Project(), Backup(1), Backup(2)})
        start[path] = ReadFileBytes(path);
    const std::string temporary = manager.TemporaryBackupPath(Project());

    bool copied = false;
    // Each round kills the child at the nth operation of a store that copies the previous project
    // into the backup folder.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 400);
        for (const auto& entry : fs::directory_iterator(FDir.File("Backups")))
            fs::remove(entry.path());
        for (const std::string& path : {temporary, manager.NewArchivePath(Project())})
            fs::remove(path);
        for (const auto& [path, bytes] : start)
            ASSERT_TRUE(WriteFileBytes(path, bytes));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FTables.Fill(4);
            devices.FailAt(n);
            devices.OnStrike([] { raise(SIGKILL); });
            _exit(manager.StoreByExtension(Project()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(GenerationOf(Backup(1)), 3);
            break;
        }
        const int now = GenerationOf(Project());
        EXPECT_TRUE(now == 3 || now == 4) << now;
        // Any copy present must hold a whole generation from 1 to 3; a copy cut short would give
        // -1 or -2 and fail the check.
        for (int copy = 1; copy <= 3; ++copy) {
            if (!FReal.Exists(Backup(copy)))
                continue;
            const int kept = GenerationOf(Backup(copy));
            EXPECT_TRUE(kept >= 1 && kept <= 3) << Backup(copy) << " holds " << kept;
            // Set once a kill left copy 1 complete with generation 3, which shows the rounds
            // reached past the copy.
            copied = copied || (copy == 1 && kept == 3);
        }
    }
    EXPECT_TRUE(copied) << "some kill came after the copy was complete";
}

// An archive refused before anything of it is written says why in the log. One whose member
// entries are damaged or forged (a link, a name stored twice, a size no member can have) is
// told as compromised and not opened, never as data lost; one larger than can be loaded or
// unpacked here says so.
TEST_F(ProjectManagerTest, ARefusedArchiveSaysWhyAndAnOversizedMemberIsCompromised)
{
    // Builds a full project archive with the given entry in place of vm_NoteHdr.vm2, plus an extra
    // entry holding "again" when a name is given.
    const auto project = [](const TZipEntrySpec& hdr, const std::string& extra = "") {
        TZipBuilder builder;
        for (const auto& member : QZip::ProjectMemberFiles()) {
            if (member == "vm_NoteHdr.vm2")
                builder.Add(hdr);
            else
                builder.Add(member, "rows of " + member);
        }
        if (!extra.empty())
            builder.Add(extra, "again");
        return builder.Bytes();
    };
    // Two megabytes that do not deflate, declared as two gibibytes: a thousand to one, as honest
    // as zeros deflate, so only a cap on a member's size refuses it before it is unpacked.
    std::string noise(2000000, '\0');
    // A fixed seed gives the same incompressible bytes on every run.
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());
    TZipEntrySpec huge{"vm_NoteHdr.vm2", noise};
    // Two to the power 31 is the 2147483648 bytes the log must name.
    huge.DeclaredSize = int64_t(1) << 31;
    // Stored as a Unix link entry whose target text is /etc/passwd.
    TZipEntrySpec link{"vm_NoteHdr.vm2", "/etc/passwd"};
    link.Deflate = false;
    link.UnixLink = true;
    TZipEntrySpec lie{"vm_NoteHdr.vm2", "abc"};
    lie.Deflate = false;
    // Three stored bytes declaring four times the largest expansion ratio, more than three bytes
    // can expand to.
    lie.DeclaredSize = int64_t(4 * Zip::MAX_EXPANSION_RATIO);
    const TZipEntrySpec plain{"vm_NoteHdr.vm2", "rows of vm_NoteHdr.vm2"};

    const auto compromised = [&](const std::string& name) {
        return std::string(QZip::kArchiveCompromisedHead) + Project(name) + QZip::kArchiveCompromisedTail;
    };
    // A free space of -1 is the value the other cases use to leave the free space check out of
    // play.
    const struct {
        const char* Name;
        std::string Bytes;
        uint64_t LoadLimit;
        int64_t FreeSpace;
        std::string Why;       // in the log line
        std::string WhyDetail; // and this too
        std::vector<std::string> Told;
    } cases[] = {
        {"Link.QPK",
         project(link),
         UINT64_MAX,
         -1,
         "vm_NoteHdr.vm2",
         Zip::kRefusedLink,
         {compromised("Link.QPK")}},
        {"Twice.QPK",
         project(plain, "VM_NOTEHDR.VM2"),
         UINT64_MAX,
         -1,
         "VM_NOTEHDR.VM2",
         Zip::kRefusedTwice,
         {compromised("Twice.QPK")}},
        {"Huge.QPK",
         project(huge),
         UINT64_MAX,
         -1,
         "vm_NoteHdr.vm2 declares 2147483648 bytes",
         Zip::kRefusedOverCap,
         {compromised("Huge.QPK")}},
        {"Lie.QPK",
         project(lie),
         UINT64_MAX,
         -1,
         "vm_NoteHdr.vm2 declares 4400 bytes",
         Zip::kRefusedRatio,
         {compromised("Lie.QPK")}},
        {"Large.QPK",
         project(plain),
         100,
         -1,
         "more than the 100 bytes",
         Zip::kRefusedTooLarge,
         {QZip::kTooLargeToLoad, QZip::kUnableToOpen}},
        {"Full.QPK",
         project(plain),
         UINT64_MAX,
         10,
         "more than the 10 bytes",
         Zip::kRefusedNoRoom,
         {QZip::kNoRoomToOpen, QZip::kUnableToOpen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFileBytes(Project(c.Name), c.Bytes));
        FManager.SetLoadLimit(c.LoadLimit);
        FFiles.SetFreeSpace(c.FreeSpace);
        FManager.SetFileName("");
        FGateway.Calls.clear();
        FReports.clear();
        EXPECT_FALSE(FManager.OpenProjectFile(Project(c.Name)));
        // Messages are compared by their start, since the compromised message goes on to say why.
        ASSERT_EQ(FGateway.Messages().size(), c.Told.size());
        for (size_t i = 0; i < c.Told.size(); ++i)
            EXPECT_EQ(FGateway.Messages()[i].substr(0, c.Told[i].size()), c.Told[i]);
        for (const auto& message : FGateway.Messages())
            EXPECT_EQ(message.find("Project data has been lost"), std::string::npos) << message;
        const std::string head = "QZip/UnzipProject/" + Project(c.Name) + QZip::kRefusedLog;
        const auto lines = Log();
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(head, 0) == 0 && l.find(c.Why) != std::string::npos &&
                   l.find(c.WhyDetail) != std::string::npos;
        });
        EXPECT_NE(line, lines.end()) << ::testing::PrintToString(lines);
        if (line != lines.end() && c.Told.size() == 1) {
            // The part of the log line after its head, less the trailing "/5", is the reason the
            // user's message must contain.
            const std::string why = line->substr(head.size(), line->size() - head.size() - 2);
            EXPECT_NE(FGateway.Messages()[0].find(why), std::string::npos) << "the user is told why";
        }
        // The refusal came before anything was unpacked, named or loaded.
        EXPECT_FALSE(FManager.AnyWorkFileExists());
        EXPECT_FALSE(FManager.IsNamed());
        EXPECT_EQ(FTables.LoadCount, 0) << "nothing of it was loaded";
    }
}

TEST_F(ProjectManagerTest, AProjectTooLargeToLoadIsToldAndLeavesNothingBehind)
{
    // Ten members of about 30 bytes exceed a load limit of 100.
    StoreGeneration(1, Project()); // ten members of about 30 bytes
    FManager.SetLoadLimit(100);
    EXPECT_FALSE(FManager.OpenProjectFile(Project()));
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{QZip::kTooLargeToLoad, QZip::kUnableToOpen}));
    EXPECT_FALSE(FManager.AnyWorkFileExists());

    // Memory that runs out while the tables load, wherever that happens.
    FManager.SetLoadLimit(UINT64_MAX);
    // Running out of memory while the tables load is told as too large to load, and logged.
    FTables.OutOfMemory = true;
    FGateway.Calls.clear();
    EXPECT_FALSE(FManager.OpenProjectFile(Project()));
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{QZip::kTooLargeToLoad, QZip::kUnableToOpen}));
    EXPECT_FALSE(FManager.AnyWorkFileExists());
    EXPECT_TRUE(Logged("QZip/OpenProject/Out of memory loading " + Project() + "/5"));

    // The open dialog reaches the same failure and tells it the same way.
    FGateway.AnswerFiles({Project()});
    FGateway.Calls.clear();
    EXPECT_FALSE(FManager.OpenProjectDialog());
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{QZip::kTooLargeToLoad, QZip::kUnableToOpen}));

    FTables.OutOfMemory = false;
    // Ten bytes of free space leave no room to unpack the project.
    FFiles.SetFreeSpace(10);
    FGateway.Calls.clear();
    EXPECT_FALSE(FManager.OpenProjectFile(Project()));
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{QZip::kNoRoomToOpen, QZip::kUnableToOpen}));
}

TEST_F(ProjectManagerTest, ProgressFillsTwoHalvesAndEndsAtZero)
{
    FManager.Module().ProgressBar = true;
    StoreGeneration(1, Project());
    EXPECT_EQ(FGateway.WorkWaits, 1) << "the store's work was waited for through the gateway";
    ASSERT_FALSE(FGateway.Hints.empty());
    EXPECT_EQ(FGateway.Hints.front(), QZip::kStoringProject) << "the status line says the store runs";
    EXPECT_EQ(FGateway.Hints.back(), "") << "and is cleared when it ends";
    const auto& changes = FGateway.GaugeChanges;
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes.back().Position, 0);
    bool sawFifty = false, sawHundred = false;
    // The last change is left out because it drops back to 0; every earlier one stays within 100
    // and never goes down, passing 50 and 100.
    for (size_t i = 0; i + 1 < changes.size(); ++i) {
        EXPECT_LE(changes[i].Position, 100);
        if (i > 0) {
            EXPECT_GE(changes[i].Position, changes[i - 1].Position);
        }
        sawFifty = sawFifty || changes[i].Position == 50;
        sawHundred = sawHundred || changes[i].Position == 100;
    }
    EXPECT_TRUE(sawFifty);
    EXPECT_TRUE(sawHundred);
    EXPECT_FALSE(FManager.Module().SecondPass);
}

TEST_F(ProjectManagerTest, EveryRequestMadeWhileAStoreWaitsIsRefusedAndTheStoreCompletes)
{
    StoreGeneration(1, Project());
    FTables.Fill(2);
    FManager.SetModified(true);
    FHooks.clear();
    FGateway.Calls.clear();
    FGateway.WorkWaits = 0;
    // What a person or a timer could ask for while the window waits for the store's work.
    std::map<std::string, bool> results;
    // Runs while the store's work is waited for, standing for clicks and timers arriving then.
    FGateway.WhileWaiting = [&] {
        results["SaveProject"] = FManager.SaveProject();
        results["SaveProjectAs"] = FManager.SaveProjectAs();
        results["SaveAsTemplate"] = FManager.SaveAsTemplate();
        results["StoreToCurrentPath"] = FManager.StoreToCurrentPath();
        results["StoreByExtension"] = FManager.StoreByExtension(Project("Other.QPK"));
        results["ZipToQPK"] = FManager.ZipToQPK(Project("Other.QPK"));
        results["CloseProject"] = FManager.CloseProject();
        results["NewProject"] = FManager.NewProject();
        results["OpenProjectDialog"] = FManager.OpenProjectDialog();
        results["OpenProjectFile"] = FManager.OpenProjectFile(Backup(1));
        // DeleteWorkFiles returns nothing; that it did nothing shows in the work files still being
        // there below.
        FManager.DeleteWorkFiles();
    };
    ASSERT_TRUE(FManager.SaveProject());
    EXPECT_EQ(FGateway.WorkWaits, 1);
    EXPECT_EQ(results.size(), 10u);
    for (const auto& [request, result] : results)
        EXPECT_FALSE(result) << request;
    EXPECT_TRUE(FGateway.Calls.empty()) << "no request asked or told anything";
    // Only the store's own hooks ran, in this order.
    EXPECT_EQ(FHooks, (std::vector<std::string>{"CleanUpOpenViews", "ReviseMainMenu", "AfterProjectSaved"}));
    EXPECT_EQ(GenerationOf(Project()), 2);
    EXPECT_FALSE(FReal.Exists(Project("Other.QPK")));
    EXPECT_TRUE(FManager.AllWorkFilesExist()) << "the member files the store wrote were kept";
    EXPECT_FALSE(FManager.IsModified());

    // Once the store has ended, the same requests work again.
    FGateway.WhileWaiting = nullptr;
    FTables.Fill(3);
    FManager.SetModified(true);
    EXPECT_TRUE(FManager.SaveProject());
    EXPECT_EQ(GenerationOf(Project()), 3);
}

TEST_F(ProjectManagerTest, AStoreWhoseWorkRaisesStillEndsAndClearsTheStatusLine)
{
    FManager.Module().ProgressBar = true;
    StoreGeneration(1, Project());
    FGateway.Hints.clear();
    FTables.Fill(2);
    // SaveTables then throws std::bad_alloc, which passes out of StoreByExtension.
    FTables.SaveOutOfMemory = true;
    EXPECT_THROW(FManager.StoreByExtension(Project()), std::bad_alloc);
    // Even so the store is marked as ended, the status line is cleared and the gauge is back at 0.
    EXPECT_FALSE(FDefn.StoreRunning);
    ASSERT_FALSE(FGateway.Hints.empty());
    EXPECT_EQ(FGateway.Hints.front(), QZip::kStoringProject);
    EXPECT_EQ(FGateway.Hints.back(), "");
    EXPECT_EQ(FGateway.Gauge.Position, 0);
    EXPECT_EQ(GenerationOf(Project()), 1);

    FTables.SaveOutOfMemory = false;
    EXPECT_TRUE(FManager.StoreByExtension(Project()));
    EXPECT_EQ(GenerationOf(Project()), 2);
}

// The status line tells of an open or a store while it runs and is empty again once it has
// ended, whether it succeeded or not.
TEST_F(ProjectManagerTest, TheStatusLineTellsOfAnOpenOrAStoreOnlyWhileItRuns)
{
    StoreGeneration(1, Project());
    ASSERT_TRUE(WriteFileBytes(Project("Junk.QPK"), "not a zip"));
    const struct {
        const char* What;
        const char* Hint;
        std::function<void()> Run;
    } cases[] = {
        {"open", QZip::kOpeningProject, [&] { EXPECT_TRUE(FManager.OpenProjectFile(Project())); }},
        {"failed open", QZip::kOpeningProject,
         [&] { EXPECT_FALSE(FManager.OpenProjectFile(Project("Junk.QPK"))); }},
        {"store", QZip::kStoringProject, [&] { StoreGeneration(2, Project()); }},
        {"failed store", QZip::kStoringProject,
         [&] {
             // A dry run finds the write of the new archive, which then fails for want of room.
             FFiles.FailAt(0);
             // An ASSERT inside the lambda returns from the lambda only.
             ASSERT_TRUE(FManager.StoreByExtension(Project()));
             const auto& log = FFiles.Log();
             const auto write =
                 std::find(log.begin(), log.end(), "write " + FManager.NewArchivePath(Project()));
             ASSERT_NE(write, log.end());
             const int archiveWrite = static_cast<int>(write - log.begin()) + 1;
             // Cleared after the dry run so only the failing store's hints are checked.
             FGateway.Hints.clear();
             FFiles.FailAt(archiveWrite, ENOSPC);
             EXPECT_FALSE(FManager.StoreByExtension(Project()));
             FFiles.FailAt(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        FGateway.Hints.clear();
        c.Run();
        ASSERT_FALSE(FGateway.Hints.empty());
        EXPECT_NE(std::find(FGateway.Hints.begin(), FGateway.Hints.end(), c.Hint), FGateway.Hints.end());
        EXPECT_EQ(FGateway.Hints.back(), "") << "cleared when the work ended";
    }
}

TEST_F(ProjectManagerTest, OpenFailuresAreToldAndCompromisedProjectsSaySo)
{
    // Text that is no zip is refused.
    ASSERT_TRUE(WriteFileBytes(Project("Junk.QPK"), "not a zip"));
    EXPECT_FALSE(FManager.OpenProjectFile(Project("Junk.QPK")));
    EXPECT_EQ(FGateway.Messages().back(), QZip::kUnableToOpen);

    ASSERT_TRUE(WriteFileBytes(Project("Empty.QPK"),
                               TZipBuilder().Add("readme.txt", "x").Add("../vm_NoteHdr.vm2", "y").Bytes()));
    EXPECT_FALSE(FManager.OpenProjectFile(Project("Empty.QPK")));
    EXPECT_EQ(FGateway.Messages().back(), QZip::kUnableToOpen);
    EXPECT_TRUE(Logged("QZip/UnzipProject/Skipped archive entry readme.txt/5"));
    EXPECT_TRUE(Logged("QZip/UnzipProject/Skipped archive entry ../vm_NoteHdr.vm2/5"));

    // A file that does not exist cannot be opened.
    EXPECT_FALSE(FManager.OpenProjectFile(Project("Old.VZF")));
    EXPECT_EQ(FGateway.Messages().back(), QZip::kUnableToOpen);
}

// An archive that does not hold the whole project is refused: the open keeps neither the tables
// nor the path nor any member file, whichever of the two open routines read it.
TEST_F(ProjectManagerTest, AnArchiveWithoutEveryTableIsRefusedAndLeavesNoTrace)
{
    // Builds a project archive without one member, or with one member whose text starts with
    // CORRUPT, which the fake tables refuse to load.
    const auto archive = [](const std::string& missing, const std::string& corrupt) {
        TZipBuilder builder;
        for (const auto& member : QZip::ProjectMemberFiles())
            if (member != missing)
                builder.Add(member, member == corrupt ? "CORRUPT rows" : "rows of " + member);
        return builder.Bytes();
    };
    const struct {
        const char* Name;
        std::string Bytes;
        std::vector<std::string> Told;
        std::string Logged;
    } cases[] = {
        {"NoView.QPK",
         archive("vm_ProjView.vm2", ""),
         {QZip::kUnableToOpen},
         "QZip/ProjectManager:CriticalFiles/Missing " + Work("vm_ProjView.vm2") + "/11"},
        {"NoReports.QPK",
         archive("vm_Reports.vm2", ""),
         {QZip::kUnableToOpen},
         "QZip/ProjectManager:CriticalFiles/Missing " + Work("vm_Reports.vm2") + "/11"},
        {"BadHdr.QPK",
         archive("", "vm_NoteHdr.vm2"),
         {QZip::kCompromised},
         "QZip/MakeTablesReadyIfAnyExist/Project failed to Open/5"},
    };
    // Each case runs by name and through the open dialog, which must refuse it alike.
    for (const bool dialog : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (dialog ? " through the dialog" : " by name"));
            ASSERT_TRUE(WriteFileBytes(Project(c.Name), c.Bytes));
            FManager.SetFileName("");
            FGateway.Calls.clear();
            FReports.clear();
            if (dialog) {
                FGateway.AnswerFiles({Project(c.Name)});
                EXPECT_FALSE(FManager.OpenProjectDialog());
            } else {
                EXPECT_FALSE(FManager.OpenProjectFile(Project(c.Name)));
            }
            EXPECT_EQ(FGateway.Messages(), c.Told);
            EXPECT_TRUE(Logged(c.Logged));
            EXPECT_FALSE(FManager.IsNamed()) << FManager.GetFileName();
            EXPECT_FALSE(FManager.AnyWorkFileExists());
        }
    }

    // A refused open keeps the path of the project the manager had.
    FManager.SetFileName(Project("Plan.QPK"));
    EXPECT_FALSE(FManager.OpenProjectFile(Project("BadHdr.QPK")));
    EXPECT_EQ(FManager.GetFileName(), Project("Plan.QPK"));
}

TEST_F(ProjectManagerTest, OpenDialogNamesTheTablesAndContainersTakeTheProjectPath)
{
    StoreGeneration(3, Project());
    FGateway.AnswerFiles({Project()});
    ASSERT_TRUE(FManager.OpenProjectDialog());
    // The tables are named with the project's title.
    EXPECT_EQ(FTables.Name, "Plan");
    EXPECT_EQ(FGateway.Calls[0].Kind, "OpenFile");
    EXPECT_TRUE(FGateway.Calls[0].FileRequest.FileMustExist);
    // The busy cursor is shown, then restored.
    EXPECT_EQ(FGateway.CursorChanges, (std::vector<bool>{true, false}));

    FGateway.AnswerCancel();
    EXPECT_FALSE(FManager.OpenProjectDialog());

    // A stale member from another project must not replace the container's tables.
    ASSERT_TRUE(WriteFileBytes(Work("vm_NoteHdr.vm2"), "stale"));
    const int loadsBefore = FTables.LoadCount;
    ASSERT_TRUE(FManager.OpenProjectFile(FDir.File("Projects/Notes.vdf")));
    EXPECT_EQ(FTables.ContainerPath, FDir.File("Projects/Notes.vdf"));
    EXPECT_TRUE(FTables.ContainerCompressed);
    // Opening a container names the project with the .QPK extension.
    EXPECT_EQ(FManager.GetFileName(), Project("Notes.QPK"));
    EXPECT_EQ(FTables.LoadCount, loadsBefore);
    // The extension is matched in any letter case; .VTF loads uncompressed.
    ASSERT_TRUE(FManager.OpenProjectFile(FDir.File("Projects/Notes.VTF")));
    EXPECT_FALSE(FTables.ContainerCompressed);
    FTables.ContainerResult = false;
    // A container that fails to load fails the open.
    EXPECT_FALSE(FManager.OpenProjectFile(FDir.File("Projects/Bad.vtf")));
}

TEST_F(ProjectManagerTest, AFailingHookIsLoggedAndTheOperationGoesOn)
{
    FDefn.ReviseMainMenu = [](TProjectManager&) { throw std::runtime_error("menu gone"); };
    StoreGeneration(1, Project());
    EXPECT_TRUE(FManager.OpenProjectFile(Project()));
    // The hook's error is logged under the hook's name with category 9, and the open still
    // succeeds.
    EXPECT_TRUE(Logged("QZip/FProject.ReviseMainMenu/menu gone/9"));
}

} // namespace

namespace
{

TEST(ProjectDefinitionTest, StartUpDefinesTheStandardFoldersAndMembers)
{
    TStandardLocations locations("/opt/tallowin", "/var/local", nullptr);
    TProjectDefn defn;
    // All folders lie under the first root given to the locations.
    QZip::DefineProjectFiles(defn, locations, true);
    EXPECT_EQ(defn.DialogFolder, "/opt/tallowin/Projects");
    EXPECT_EQ(defn.WorkFolder, "/opt/tallowin");
    EXPECT_EQ(defn.BackupFolder, "/opt/tallowin/Backups");
    EXPECT_EQ(defn.TemplateFolder, "/opt/tallowin/Applications");
    EXPECT_EQ(defn.TransferFolder, "/opt/tallowin/Transfers");
    EXPECT_EQ(defn.LibraryFolder, "/opt/tallowin/Library");
    EXPECT_EQ(defn.Filter, "Project Files (*.QPK)|*.QPK");
    EXPECT_EQ(defn.DefaultExt, "QPK");
    EXPECT_TRUE(defn.KeepBackups);
    ASSERT_EQ(defn.MemberFiles.size(), 10u);
    EXPECT_EQ(defn.MemberFiles.front(), "vm_ProjView.vm2");
    EXPECT_EQ(defn.MemberFiles[4], "vm_NoteDocs.vm2");
    EXPECT_EQ(defn.MemberFiles.back(), "vm_Reports.vm2");

    TProjectManager manager(defn, &locations, {});
    manager.SetFileName("/home/u/Plan.vdf");
    // SetFileName replaces the extension with the project's.
    EXPECT_EQ(manager.GetFileName(), "/home/u/Plan.QPK");
    EXPECT_EQ(manager.GetFileTitle(), "Plan");
    EXPECT_EQ(manager.BackupPath(manager.GetFileName(), 2), "/opt/tallowin/Backups/Copy 2 of Plan.QPK");
    // The temporary backup path replaces the extension with "~" in the same folder.
    EXPECT_EQ(TProjectManager::TemporaryBackupPath("/home/u/Plan.QPK"), "/home/u/Plan.~");
    // No tables have been given to this manager, so there is no title.
    EXPECT_EQ(manager.GetTitle(), "") << "no tables, no title";

    // Paths read from stored data may carry either separator; a dot in a folder is no extension.
    const struct {
        const char* Given;
        const char* Path;
        const char* Title;
    } paths[] = {
        {"C:\\Data.Old\\Plan", "C:\\Data.Old\\Plan.QPK", "Plan"},
        {"/home/u/v2.0/Plan", "/home/u/v2.0/Plan.QPK", "Plan"},
        {"D:\\Work/Mixed.d\\Notes.vtf", "D:\\Work/Mixed.d\\Notes.QPK", "Notes"},
        {"Plan.Final.qpk", "Plan.Final.QPK", "Plan.Final"},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.Given);
        manager.SetFileName(p.Given);
        EXPECT_EQ(manager.GetFileName(), p.Path);
        EXPECT_EQ(manager.GetFileTitle(), p.Title);
    }
    EXPECT_EQ(TProjectManager::TemporaryBackupPath("C:\\Data.Old\\Plan.QPK"), "C:\\Data.Old\\Plan.~");
}

} // namespace
