// Opening and storing through the manager with the program's tables: tables read while their
// members are extracted (nothing read back from the disk), serial and parallel runs that end
// equal, index definitions as the schema has them, and a store that deflates each member once
// and still leaves the old project or the new one whatever operation fails.

#include "UMem.h"

#include "Crc32.h"
#include "FaultyFileSystem.h"
#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UAsk.h"
#include "UEarlyOpen.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "ZipArchive.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

namespace
{

namespace fs = std::filesystem;

// Counts whole-file reads per path; passes everything on.
class TReadCountingFileSystem : public TFileSystemWrapper
{
public:
    using TFileSystemWrapper::TFileSystemWrapper;
    // The count is taken under the lock because parallel loads can call ReadFile from several
    // threads. Counts are keyed by file name alone, so tests look them up by member name.
    bool ReadFile(const std::string& path, std::string& bytes) override
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            ++Reads[FileNameOfPath(path)];
        }
        return TFileSystemWrapper::ReadFile(path, bytes);
    }
    // A name that was never read is absent from the map, so looking it up with operator[] yields
    // 0.
    std::map<std::string, int> Reads;

private:
    std::mutex FLock;
};

using TRows = std::vector<std::vector<std::string>>;

class MemLoadTest : public ::testing::Test
{
protected:
    // Builds the program's table definitions and creates the work, project and backup folders that
    // the project definition is given, together with QZip's filter, extension and member list.
    MemLoadTest()
    {
        DefineProjectTables(FTableSet);
        fs::create_directories(FDir.File("work"));
        fs::create_directories(FDir.File("Projects"));
        fs::create_directories(FDir.File("Backups"));
        FDefn.Define(FDir.File("Projects"), FDir.File("work"), FDir.File("Backups"), "", "", "",
                     QZip::kFilter, QZip::kDefaultExt, QZip::ProjectMemberFiles(), true);
    }

    // Each set names its clients with the prefix mem and its member files vm_*.vm2 in the work
    // folder (for example memNoteHdr and vm_NoteHdr.vm2). It loads and saves through files with
    // the given thread count; log, when given, is where tests later read the set's entries.
    std::unique_ptr<TMemClientSet> NewSet(int threads, TFileSystem& files = FileSystem(),
                                          TExceptionSet* log = nullptr)
    {
        auto set = std::make_unique<TMemClientSet>(log, UMem::kUnspecified, files);
        set->Configure("mem", "vm_", &FTableSet, FDir.File("work"), "vm2");
        set->SetThreads(threads);
        return set;
    }
    std::string Project(const std::string& name = "Plan.QPK") const { return FDir.File("Projects/" + name); }
    std::string Work(const std::string& member) const { return FDir.File("work/" + member); }

    // Every row gets fresh serial keys in its first three fields. The named values are written
    // afterwards, so a key field among them takes the given value instead; blob fields take raw
    // bytes.
    static void AddRow(TmtxMemTable& table, const std::vector<std::pair<std::string, std::string>>& values)
    {
        table.Append();
        for (int i = 0; i < 3; ++i)
            table.Fields(i)->SetAsString(NewSerialKey());
        for (const auto& [name, value] : values) {
            TField* field = table.FieldByName(name);
            if (field->IsBlob())
                field->SetBlobBytes(value);
            else
                field->SetAsString(value);
        }
        table.Post();
    }

    // A project with rows in every table: many items in a few views, notes with every byte.
    void Fill(TMemClientSet& set, int items)
    {
        // All 256 byte values, zero included, are appended to every rich text, so blobs must carry
        // every byte through a store and an open.
        std::string binary;
        for (int c = 0; c < 256; ++c)
            binary.push_back(static_cast<char>(c));
        AddRow(set.ClientByName("memProjView")->Table(), {{"InternalId", "X1"}});
        std::vector<std::string> views;
        for (int v = 0; v < 4; ++v) {
            TmtxMemTable& view = set.ClientByName("memNoteView")->Table();
            AddRow(view, {{"ViewIndex", std::to_string(v)}, {"ShortID", "V" + std::to_string(v)}});
            // The view's own key is read back after posting, and items refer to their view by it.
            views.push_back(view.FieldByName("ViewHdrSK3")->AsString());
        }
        for (int i = 0; i < items; ++i)
            for (const char* name : {"memNoteHdr", "memNoteIndx"}) {
                TmtxMemTable& table = set.ClientByName(name)->Table();
                // Items go to the four views in turn, every seventh item carries the note key
                // "gone", and four consecutive items share each tree index.
                std::vector<std::pair<std::string, std::string>> values = {
                    {"ViewHdrSK3", views[size_t(i) % views.size()]},
                    {"NoteHdrSK4", i % 7 == 0 ? "gone" : ""},
                    {"TreeIndex", std::to_string(i / 4)}};
                if (std::string(name) == "memNoteHdr") {
                    values.push_back({"TreeText", "Item " + std::to_string(i)});
                    values.push_back({"RichText", "{\\rtf1 note " + std::to_string(i) + "}" + binary});
                }
                AddRow(table, values);
            }
        // The other six tables get one row each, so every member file holds data.
        for (const char* name :
             {"memNoteDocs", "memNoteLocs", "memNoteWebs", "memNoteEmls", "memControls", "memReports"})
            AddRow(set.ClientByName(name)->Table(), {});
    }

    // Stores a filled project at the path through the manager.
    void StoreProject(const std::string& path, int items)
    {
        // Stores with a one-thread set. The work files are deleted afterwards so that the test's
        // open finds none for this project.
        auto set = NewSet(1);
        TProjectManager manager(FDefn, nullptr, {});
        manager.SetTables(set.get());
        ASSERT_TRUE(manager.NewProject());
        Fill(*set, items);
        manager.SetFileName(path);
        ASSERT_TRUE(manager.StoreByExtension(path));
        manager.DeleteWorkFiles();
    }

    // Every row of every table in the order of every index, and the index definitions.
    static std::vector<std::string> Snapshot(TMemClientSet& set)
    {
        // The lines cover the index definitions, each index's record-id order and every row in the
        // table's current order. Equal snapshots therefore mean equal data, equal definitions and
        // equal orders.
        std::vector<std::string> lines;
        for (int c = 0; c < set.Count(); ++c) {
            TmtxMemTable& table = set.GetClient(c)->Table();
            for (int d = 0; d < table.IndexDefs().Count(); ++d) {
                const TIndexDef& def = table.IndexDefs().Items(d);
                lines.push_back(set.GetClient(c)->Name() + " index " + def.Name + " " + def.Fields + " " +
                                std::to_string(def.Options));
            }
            for (int x = 0; x < table.Indexes()->Count(); ++x) {
                TmtxIndex* index = table.Indexes()->Items(x);
                std::string order = set.GetClient(c)->Name() + " " + index->Name() + ":";
                for (PmtxRecord record : index->References().ToVector())
                    order += " " + std::to_string(record->RecordId);
                lines.push_back(order);
            }
            // First moves to the start of the current order. Blob fields give their bytes and
            // other fields their text, each followed by a bar.
            table.First();
            while (!table.Eof()) {
                std::string row;
                for (int f = 0; f < table.FieldCount(); ++f) {
                    TField* field = table.Fields(f);
                    row += (field->IsBlob() ? field->BlobBytes() : field->AsString()) + "|";
                }
                lines.push_back(row);
                table.Next();
            }
        }
        return lines;
    }

    TTempDir FDir;
    TTableSet FTableSet{"td", nullptr};
    TProjectDefn FDefn;
    // FGateway is declared before its guard, so it exists while installed and outlives the guard.
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
};

TEST_F(MemLoadTest, AnOpenWritesNoMemberFileAndAStoreAfterItWritesEveryTable)
{
    StoreProject(Project(), 300);
    // Each pass opens with a fresh set and manager, first with one thread and then with four.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // A member file another project left must not be taken for this one's.
        ASSERT_TRUE(WriteFileBytes(Work("vm_NoteHdr.vm2"), "left by another project"));
        // Wrapping the program's file system counts every whole-file read that the manager and the
        // set make through it.
        TReadCountingFileSystem files(FileSystem());
        auto set = NewSet(threads, files);
        TProjectManager opener(FDefn, nullptr, {}, files);
        opener.SetTables(set.get());
        ASSERT_TRUE(opener.OpenProjectFile(Project()));
        EXPECT_TRUE(opener.TablesReady());
        // Every work file counts as present while the tables hold the members, although none of
        // them was written to disk.
        EXPECT_TRUE(opener.AllWorkFilesExist()) << "the members are at hand in the tables";
        for (const auto& member : QZip::ProjectMemberFiles()) {
            // No member file is read at all, because the tables were filled while the members were
            // extracted.
            EXPECT_EQ(files.Reads[member], 0) << member;
            EXPECT_FALSE(fs::exists(Work(member))) << member;
        }
        EXPECT_EQ(set->ClientByName("memNoteHdr")->Table().RecordCount(), 300);
        const std::vector<std::string> opened = Snapshot(*set);

        // Once the work files are deleted, nothing counts as there any more.
        opener.DeleteWorkFiles();
        // With nothing present any more, the store that follows has to write every table from
        // memory.
        EXPECT_FALSE(opener.AnyWorkFileExists());

        // A store writes every table, and the project opens again as it was.
        const std::string copy = Project("Copy" + std::to_string(threads) + ".QPK");
        opener.SetFileName(copy);
        ASSERT_TRUE(opener.StoreByExtension(copy));
        opener.DeleteWorkFiles();
        auto reopened = NewSet(threads);
        TProjectManager again(FDefn, nullptr, {});
        again.SetTables(reopened.get());
        ASSERT_TRUE(again.OpenProjectFile(copy));
        // The copy must reopen with the same rows, index orders and definitions that the first
        // open produced.
        EXPECT_EQ(Snapshot(*reopened), opened);
        again.DeleteWorkFiles();
    }

    // An archive that lacks a member is no whole project, although no member file is looked for.
    const std::string scratch = FDir.File("scratch");
    fs::create_directories(scratch);
    // The stored project's members are extracted so that an archive with all of them except
    // vm_Reports.vm2 can be built.
    ASSERT_EQ(Zip::Extract(FileSystem(), Project(), scratch, QZip::ProjectMemberFiles()), Zip::ZIP_OK);
    TZipBuilder builder;
    for (const auto& member : QZip::ProjectMemberFiles())
        if (member != "vm_Reports.vm2")
            builder.Add(member, ReadFileBytes(scratch + "/" + member));
    ASSERT_TRUE(WriteFileBytes(Project("Short.QPK"), builder.Bytes()));
    auto set = NewSet(4);
    std::vector<std::string> reports;
    // The callback records each report as routine and message, so the test can look for the
    // missing-member report.
    TProjectManager opener(FDefn, nullptr,
                           [&](const std::string&, const std::string& routine, const std::string& message,
                               uint8_t) { reports.push_back(routine + ": " + message); });
    opener.SetTables(set.get());
    EXPECT_FALSE(opener.OpenProjectFile(Project("Short.QPK")));
    EXPECT_FALSE(opener.TablesReady());
    // The report comes under the kCriticalFiles routine and joins kMissing to the member's path in
    // the work folder.
    EXPECT_NE(std::find(reports.begin(), reports.end(),
                        std::string(QZip::kCriticalFiles) + ": " + QZip::kMissing + Work("vm_Reports.vm2")),
              reports.end());
}

TEST_F(MemLoadTest, LoadedTablesHaveTheSchemasIndexDefinitions)
{
    StoreProject(Project(), 50);
    auto set = NewSet(2);
    TProjectManager opener(FDefn, nullptr, {});
    opener.SetTables(set.get());
    ASSERT_TRUE(opener.OpenProjectFile(Project()));
    for (int c = 0; c < set->Count(); ++c) {
        // Clients and table definitions are paired by position: client c is checked against
        // definition c.
        const TTableDef& definition = FTableSet.GetItem(c);
        TmtxMemTable& table = set->GetClient(c)->Table();
        SCOPED_TRACE(definition.Name());
        ASSERT_EQ(table.IndexDefs().Count(), definition.IndexDefs.Count());
        for (int d = 0; d < table.IndexDefs().Count(); ++d) {
            EXPECT_EQ(table.IndexDefs().Items(d).Options, definition.IndexDefs.Items(d).Options);
            // Every defined index must exist on the loaded table under its name and must be
            // ordered.
            EXPECT_TRUE(table.Indexes()->FindByName(definition.IndexDefs.Items(d).Name)->Ordered());
        }
        EXPECT_EQ(table.IndexDefs().Items(2).Options, ixPrimary) << "the SK3 index is primary again";
    }
}

TEST_F(MemLoadTest, TheSchemaCheckComparesWhatAMemberFileHolds)
{
    struct TCase {
        const char* What;
        std::function<void(TIndexDefs&)> Change;
        TSchemaDifferences Expected;
    };
    // Each case changes one index definition of a freshly built memNoteHdr table. Losing ixPrimary
    // alone counts as no difference, while changing case sensitivity, uniqueness, direction or
    // fields, or dropping an index, gives sdIndexesDiffer.
    const TCase cases[] = {
        {"as defined", [](TIndexDefs&) {}, 0},
        {"primary lost", [](TIndexDefs& defs) { defs.Items(2).Options &= ~ixPrimary; }, 0},
        {"case-sensitive", [](TIndexDefs& defs) { defs.Items(0).Options &= ~ixCaseInsensitive; },
         sdIndexesDiffer},
        {"unique", [](TIndexDefs& defs) { defs.Items(1).Options |= ixUnique; }, sdIndexesDiffer},
        {"descending", [](TIndexDefs& defs) { defs.Items(3).Options |= ixDescending; }, sdIndexesDiffer},
        {"other fields", [](TIndexDefs& defs) { defs.Items(3).Fields = "NoteHdrSK5"; }, sdIndexesDiffer},
        {"one less", [](TIndexDefs& defs) { defs.Delete(defs.Count() - 1); }, sdIndexesDiffer},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new client is built for each case, so one case's change does not carry into the next.
        auto client = TMemClient::MemCreate(nullptr, "memNoteHdr");
        // Definition 2 of the table set is the one used for memNoteHdr here.
        BuildEmptyTable(*client, FTableSet.GetItem(2));
        c.Change(client->Table().IndexDefs());
        EXPECT_EQ(CompareWithSchema(*client, FTableSet.GetItem(2)), c.Expected);
    }
}

TEST_F(MemLoadTest, SerialAndParallelOpensEndEqualWithEqualLogs)
{
    StoreProject(Project(), 400);
    // A second project with members that load differently: an older layout (upgraded) and a
    // member cut short (not ready, so the open is refused after the tables were read).
    {
        const std::string scratch = FDir.File("scratch");
        fs::create_directories(scratch);
        ASSERT_EQ(Zip::Extract(FileSystem(), Project(), scratch, QZip::ProjectMemberFiles()), Zip::ZIP_OK);
        // Definition 4 is used for memNoteDocs: its schema table plus an Extra field, saved with
        // one row that fills both Extra and Descriptor.
        auto old = TMemClient::MemCreate(nullptr, "memNoteDocs");
        BuildEmptyTable(*old, FTableSet.GetItem(4));
        old->Table().FieldDefs().Add("Extra", ftString, 10, false);
        old->Table().CreateTable();
        old->Table().Open();
        AddRow(old->Table(), {{"Extra", "dropped"}, {"Descriptor", "kept"}});
        old->SaveToFile(scratch + "/vm_NoteDocs.vm2");
        TZipBuilder builder;
        for (const auto& member : QZip::ProjectMemberFiles()) {
            std::string bytes = ReadFileBytes(scratch + "/" + member);
            // Dropping the last 30 bytes of vm_NoteIndx.vm2 keeps the archive readable while
            // leaving that member incomplete.
            builder.Add(member, member == "vm_NoteIndx.vm2" ? bytes.substr(0, bytes.size() - 30) : bytes);
        }
        ASSERT_TRUE(WriteFileBytes(Project("Mixed.QPK"), builder.Bytes()));
    }
    for (const std::string& path : {Project(), Project("Mixed.QPK")}) {
        SCOPED_TRACE(path);
        std::vector<std::string> snapshots[2], logs[2];
        bool ready[2] = {};
        for (int run = 0; run < 2; ++run) {
            TExceptionSet log;
            // Run 0 loads with one thread and run 1 with six; everything recorded must match
            // between the two runs.
            auto set = NewSet(run == 0 ? 1 : 6, FileSystem(), &log);
            TProjectManager opener(FDefn, nullptr, {});
            opener.SetTables(set.get());
            // Only the unaltered project is expected to open.
            EXPECT_EQ(opener.OpenProjectFile(path), path == Project());
            ready[run] = opener.TablesReady();
            snapshots[run] = Snapshot(*set);
            // Log entries are compared in order, so a parallel load must log the same entries in
            // the same order as a serial one.
            for (int i = 0; i < log.Count(); ++i)
                logs[run].push_back(log.Items(i)->Procedure + ": " + log.Items(i)->Message);
        }
        EXPECT_EQ(ready[0], ready[1]);
        EXPECT_EQ(snapshots[0], snapshots[1]);
        EXPECT_EQ(logs[0], logs[1]);
        if (path == Project("Mixed.QPK")) {
            EXPECT_FALSE(ready[0]) << "the member cut short";
            EXPECT_FALSE(logs[0].empty());
        }
    }
}

TEST_F(MemLoadTest, AnOpenTakingTheEarlyReadEndsAsAnOpenReadingItself)
{
    StoreProject(Project(), 300);
    const std::string scratch = FDir.File("scratch");
    fs::create_directories(scratch);
    ASSERT_EQ(Zip::Extract(FileSystem(), Project(), scratch, QZip::ProjectMemberFiles()), Zip::ZIP_OK);
    // Archives an open treats in each of its ways: whole with an extra entry, a member cut short
    // (read, then refused as compromised), a member whose data is corrupt (refused by the
    // extraction) and a member missing.
    const auto build = [&](const std::string& name,
                           const std::function<void(TZipBuilder&, const std::string&, std::string)>& add) {
        TZipBuilder builder;
        for (const auto& member : QZip::ProjectMemberFiles())
            add(builder, member, ReadFileBytes(scratch + "/" + member));
        ASSERT_TRUE(WriteFileBytes(Project(name), builder.Bytes()));
    };
    build("Extra.QPK", [](TZipBuilder& b, const std::string& member, std::string bytes) {
        b.Add(member, bytes);
        if (member == "vm_NoteHdr.vm2")
            b.Add("readme.txt", "not a member");
    });
    build("Cut.QPK", [](TZipBuilder& b, const std::string& member, std::string bytes) {
        b.Add(member, member == "vm_NoteIndx.vm2" ? bytes.substr(0, bytes.size() - 30) : bytes);
    });
    build("Corrupt.QPK", [](TZipBuilder& b, const std::string& member, std::string bytes) {
        TZipEntrySpec entry{member, bytes};
        // Only vm_NoteHdr.vm2 has its entry's CRC marked as corrupt.
        entry.CorruptCrc = member == "vm_NoteHdr.vm2";
        b.Add(entry);
    });
    build("Missing.QPK", [](TZipBuilder& b, const std::string& member, std::string bytes) {
        if (member != "vm_Controls.vm2")
            b.Add(member, bytes);
    });
    // The early read uses the same naming as the sets: table set td, client prefix mem, member
    // prefix vm_ and extension vm2.
    const TEarlyOpen::TNaming naming{"td", "mem", "vm_", "vm2"};

    struct TOutcome {
        bool Opened = false;
        bool Ready = false;
        std::vector<std::string> Tables, Log, Reports, Messages;
        bool operator==(const TOutcome&) const = default;
    };
    // Runs one open on a fresh four-thread set and gathers everything it produces. The guard is
    // scoped to OpenProjectFile alone, so early is installed only for the open.
    const auto open = [&](const std::string& path, TEarlyOpen* early) {
        TOutcome outcome;
        TExceptionSet log;
        auto set = NewSet(4, FileSystem(), &log);
        TProjectManager opener(FDefn, nullptr,
                               [&](const std::string&, const std::string& routine, const std::string& message,
                                   uint8_t) { outcome.Reports.push_back(routine + ": " + message); });
        opener.SetTables(set.get());
        // A stale member file is put in place before every open and must be gone afterwards,
        // whether or not the open succeeds.
        EXPECT_TRUE(WriteFileBytes(Work("vm_NoteHdr.vm2"), "left by another project"));
        // Clearing the gateway's calls leaves Messages holding only what this open sent.
        FGateway.Calls.clear();
        {
            TSeamGuard<TEarlyOpen> guard(early, InstallEarlyOpen);
            outcome.Opened = opener.OpenProjectFile(path);
        }
        outcome.Ready = opener.TablesReady();
        outcome.Tables = Snapshot(*set);
        for (int i = 0; i < log.Count(); ++i)
            outcome.Log.push_back(log.Items(i)->Procedure + ": " + log.Items(i)->Message);
        outcome.Messages = FGateway.Messages();
        EXPECT_FALSE(fs::exists(Work("vm_NoteHdr.vm2"))) << "the stale member file went first";
        opener.DeleteWorkFiles();
        return outcome;
    };
    for (const char* name : {"Plan.QPK", "Extra.QPK", "Cut.QPK", "Corrupt.QPK", "Missing.QPK"}) {
        SCOPED_TRACE(name);
        const std::string path = Project(name);
        TOutcome itself, taken;
        itself = open(path, nullptr);
        // The early read is made for the same path and the manager's default load limit.
        TEarlyOpen early(path, naming, TProjectManager::DefaultLoadLimit());
        taken = open(path, &early);
        // Once an open has taken the early read, it no longer serves that path.
        EXPECT_FALSE(early.Serves(path, TProjectManager::DefaultLoadLimit(), QZip::ProjectMemberFiles()))
            << "taken once";
        EXPECT_EQ(taken.Opened, itself.Opened);
        EXPECT_EQ(taken.Ready, itself.Ready);
        EXPECT_EQ(taken.Tables, itself.Tables);
        EXPECT_EQ(taken.Log, itself.Log);
        EXPECT_EQ(taken.Reports, itself.Reports);
        EXPECT_EQ(taken.Messages, itself.Messages);
        // An extra entry does not stop an open, while a cut, corrupt or missing member refuses it.
        EXPECT_EQ(itself.Opened, std::string(name) == "Plan.QPK" || std::string(name) == "Extra.QPK");
    }

    // A read of another path, or one whose tables are named otherwise, is not taken as tables:
    // the open reads the file itself, or refuses rather than come up with empty tables.
    {
        // This is an early read of Extra.QPK, while the open is of Plan.QPK.
        TEarlyOpen other(Project("Extra.QPK"), naming, TProjectManager::DefaultLoadLimit());
        const TOutcome outcome = open(Project(), &other);
        EXPECT_TRUE(outcome.Opened);
        // The early read was not taken, so it still serves its own path.
        EXPECT_TRUE(other.Serves(Project("Extra.QPK"), TProjectManager::DefaultLoadLimit(),
                                 QZip::ProjectMemberFiles()));
        EXPECT_EQ(outcome.Tables, open(Project(), nullptr).Tables);
    }
    {
        // The path is the same, but the client prefix differs from the sets' prefix mem.
        TEarlyOpen renamed(Project(), {"td", "other", "vm_", "vm2"}, TProjectManager::DefaultLoadLimit());
        const TOutcome outcome = open(Project(), &renamed);
        EXPECT_FALSE(outcome.Opened);
        EXPECT_FALSE(outcome.Ready);
    }
}

TEST_F(MemLoadTest, AStoreDeflatesTheMembersItWritesAndOpensAgain)
{
    StoreProject(Project(), 200);
    auto set = NewSet(4);
    TProjectManager manager(FDefn, nullptr, {});
    manager.SetTables(set.get());
    ASSERT_TRUE(manager.OpenProjectFile(Project()));
    const std::vector<std::string> before = Snapshot(*set);
    std::vector<Zip::TPackedEntry> packed;
    std::vector<int> progress;
    // Saves and packs every table with four threads, collecting the progress percentages they
    // report.
    ASSERT_TRUE(set->SavePackedTables(packed, [&](int percent) { progress.push_back(percent); }));
    // Ten entries are expected, one for each table that Fill writes to.
    ASSERT_EQ(packed.size(), 10u);
    // The four threads' progress reaches the store one rise at a time and ends at 100.
    ASSERT_FALSE(progress.empty());
    // adjacent_find with greater_equal finds the first pair that does not rise. Reaching the end
    // means each report was higher than the one before it.
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<int>()),
              progress.end());
    EXPECT_EQ(progress.back(), 100);
    for (const auto& entry : packed) {
        SCOPED_TRACE(entry.Name);
        // Each entry's size and CRC-32 (started from 0) must match the work file written for it.
        const std::string bytes = ReadFileBytes(Work(entry.Name));
        EXPECT_EQ(entry.Size, bytes.size());
        EXPECT_EQ(entry.Crc, Crc32Update(0, bytes.data(), bytes.size()));
    }
    manager.SetModified(true);
    ASSERT_TRUE(manager.SaveProject());
    EXPECT_EQ(Zip::EntryNames(FileSystem(), Project()).front(), "vm_Reports.vm2");

    // Reopened with one thread, the saved project must match the snapshot taken after the
    // four-thread open.
    auto again = NewSet(1);
    TProjectManager opener(FDefn, nullptr, {});
    opener.SetTables(again.get());
    ASSERT_TRUE(opener.OpenProjectFile(Project()));
    EXPECT_EQ(Snapshot(*again), before);
}

TEST_F(MemLoadTest, EveryFailedOperationOfAParallelStoreLeavesTheOldProjectOrTheNewOne)
{
    StoreProject(Project(), 30);
    // These bytes of the first stored project are written back before every attempt.
    const std::string first = ReadFileBytes(Project());
    TFaultyFileSystem faulty(FileSystem());
    auto set = NewSet(4, faulty);
    TProjectManager manager(FDefn, nullptr, {}, faulty);
    manager.SetTables(set.get());
    ASSERT_TRUE(manager.OpenProjectFile(Project()));
    AddRow(set->ClientByName("memReports")->Table(), {{"Title", "generation 2"}});
    const std::string scratch = FDir.File("scratch");
    fs::create_directories(scratch);
    // The generation an archive holds: 1 without the new report, 2 with it, -1 when unreadable.
    const auto generation = [&](const std::string& path) {
        if (Zip::Extract(FileSystem(), path, scratch, QZip::ProjectMemberFiles()) != Zip::ZIP_OK)
            return -1;
        TMemClientSet check(nullptr, UMem::kUnspecified);
        check.Configure("mem", "vm_", &FTableSet, scratch, "vm2");
        if (!check.LoadTables() || !check.TablesReady())
            return -1;
        return check.ClientByName("memReports")->Table().RecordCount() == 2 ? 2 : 1;
    };
    // n selects the operation at which the faulty file system fails during the store, and
    // ASSERT_LT stops the loop at 400 attempts.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 400);
        // FailAt(0) is set while the backups folder is emptied, generation 1 is rewritten and any
        // temporary backup is removed.
        faulty.FailAt(0);
        for (const auto& entry : fs::directory_iterator(FDir.File("Backups")))
            fs::remove(entry.path());
        ASSERT_TRUE(WriteFileBytes(Project(), first));
        fs::remove(manager.TemporaryBackupPath(Project()));
        // Every third attempt fails with ENOSPC and the others fail with EIO.
        faulty.FailAt(n, n % 3 == 0 ? ENOSPC : EIO);
        const bool stored = manager.StoreByExtension(Project());
        const bool fired = faulty.Fired();
        faulty.FailAt(0);
        // If the project file is gone, the temporary backup must hold the project instead.
        const std::string holds = fs::exists(Project()) ? Project() : manager.TemporaryBackupPath(Project());
        const int now = generation(holds);
        // After a failure either generation is acceptable, but an unreadable archive or an
        // incomplete set of tables is not.
        EXPECT_TRUE(now == 1 || now == 2) << now;
        if (stored) {
            EXPECT_EQ(now, 2);
        }
        // Once n passes the number of operations a store makes, no fault fires and the store must
        // succeed. By then every earlier operation has been failed once.
        if (!fired) {
            EXPECT_TRUE(stored);
            break;
        }
    }
}

} // namespace
