/*
 * Exercises one record store shared by several tables, versioning levels, copying and merging
 * between datasets, and saving to disk through a replaceable file system. TKeyTable bundles a
 * binary stream format with a table of Key and Name indexed on Key. Its helpers append a row,
 * rename a row found by Locate, list rows as "key=name", and count how many older versions hang
 * off a record by scanning the common store. ErrorOf turns a thrown Exception into its message,
 * with "" meaning nothing was thrown, so expected errors compare as plain values. TLoggedFiles
 * adds a log of read paths to the faulty file system that the persistence test installs through a
 * seam guard.
 */
#include "mtxMemTable.h"

#include "FaultyFileSystem.h"
#include "Seam.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A table of (Key Integer, Name String(20)) with verbs for the sharing and copying cases.
struct TKeyTable {
    TmtxBinaryStreamFormat Format; // outlives the table, which may save through it when freed
    TmtxMemTable Table;

    // attachSlots is set before CreateTable, so the store has room for attachments while the owner
    // is open. With open false, persistence settings can be applied before opening.
    explicit TKeyTable(bool open = true, int attachSlots = 1)
    {
        Table.DefaultFormat = &Format;
        Table.FieldDefs().Add("Key", ftInteger, 0, false);
        Table.FieldDefs().Add("Name", ftString, 20, false);
        Table.IndexDefs().Add("ixKey", "Key", 0);
        Table.SetAttachMaxCount(attachSlots);
        if (open) {
            Table.CreateTable();
            Table.Open();
        }
    }
    void Add(int key, const std::string& name)
    {
        Table.Append();
        Table.FieldByName("Key")->SetAsInteger(key);
        Table.FieldByName("Name")->SetAsString(name);
        Table.Post();
    }
    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed Locate stops the
    // rename but not the calling test.
    void Rename(int key, const std::string& name)
    {
        ASSERT_TRUE(Table.Locate("Key", TVariant(key), 0));
        Table.Edit();
        Table.FieldByName("Name")->SetAsString(name);
        Table.Post();
    }
    std::vector<std::string> Rows() { return RowsOf(Table); }
    // Works on any TDataSet and leaves it at Eof.
    static std::vector<std::string> RowsOf(TDataSet& table)
    {
        std::vector<std::string> rows;
        table.First();
        while (!table.Eof()) {
            rows.push_back(table.FieldByName("Key")->AsString() + "=" +
                           table.FieldByName("Name")->AsString());
            table.Next();
        }
        return rows;
    }
    // Number of older versions kept for the record with this key.
    int VersionsOf(int key)
    {
        // Scans the common store by id and skips null entries. SetWorkRecord points the fields at
        // a raw record so Key can be read, then resets to nullptr so later field reads go back to
        // the cursor. Returns the length of the PreviousVersion chain, or -1 when no record has
        // the key.
        EXPECT_TRUE(Table.Locate("Key", TVariant(key), 0));
        TmtxCommon* store = Table.Common();
        for (int id = 0; id < store->RecordCount(); ++id) {
            PmtxRecord r = store->Records(id);
            if (!r)
                continue;
            Table.SetWorkRecord(r);
            const bool match = Table.FieldByName("Key")->AsInteger() == key;
            Table.SetWorkRecord(nullptr);
            if (match) {
                int n = 0;
                for (PmtxRecord v = r->PreviousVersion; v; v = v->PreviousVersion)
                    ++n;
                return n;
            }
        }
        return -1;
    }
};

// Only Exception and its subclasses are caught; anything else propagates out of the test.
template <typename F> std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

} // namespace

// The attached table sees the owner's rows and adds its own to the shared store. Detaching leaves
// all three rows with the owner.
TEST(mtxMemTableShare, AttachedTablesShareTheirRecords)
{
    TKeyTable owner(true, 2); // a second slot, taken while the owner is open
    owner.Add(1, "one");
    TmtxMemTable second;
    second.SetAttachedTo(&owner.Table);
    EXPECT_EQ(second.AttachedTo(), &owner.Table);
    second.Open();
    EXPECT_EQ(TKeyTable::RowsOf(second), std::vector<std::string>{"1=one"});

    owner.Add(2, "two"); // AttachedAutoRefresh shows it in the other table at once
    EXPECT_EQ(second.RecordCount(), 2);
    second.Append();
    second.FieldByName("Key")->SetAsInteger(3);
    second.FieldByName("Name")->SetAsString("three");
    second.Post();
    EXPECT_EQ(owner.Rows(), (std::vector<std::string>{"1=one", "2=two", "3=three"}));

    second.SetAttachedTo(nullptr);
    EXPECT_EQ(second.AttachedTo(), nullptr);
    EXPECT_EQ(owner.Table.RecordCount(), 3);
}

// Self-attachment is refused, as is attaching to a table that is itself attached; after the
// refusal, third stays unattached.
TEST(mtxMemTableShare, AttachingToItselfOrToAnAttachmentIsRefused)
{
    TKeyTable owner(true, 2);
    TmtxMemTable second;
    TmtxMemTable third;
    EXPECT_EQ(ErrorOf([&] { owner.Table.SetAttachedTo(&owner.Table); }), mtxSCantAttachToSelf);
    second.SetAttachedTo(&owner.Table);
    EXPECT_EQ(ErrorOf([&] { third.SetAttachedTo(&second); }), mtxSCantAttachToAttachment);
    EXPECT_EQ(third.AttachedTo(), nullptr);
}

// The owner has one slot and is open, so a second attachment is refused. Once the owner is closed,
// attaching appends a slot, raising AttachMaxCount to 2.
TEST(mtxMemTableShare, NoFreeSlotWhileTheStoreIsOpenIsRefused)
{
    TKeyTable owner;
    TmtxMemTable second;
    EXPECT_EQ(ErrorOf([&] { second.SetAttachedTo(&owner.Table); }), mtxSTableMustBeClosed);
    EXPECT_EQ(second.AttachedTo(), nullptr);
    owner.Table.Close();
    second.SetAttachedTo(&owner.Table); // a closed store appends a slot
    EXPECT_EQ(owner.Table.AttachMaxCount(), 2);
}

// Freeing the owner detaches the attached table and leaves it closed.
TEST(mtxMemTableShare, FreeingTheOwnerLeavesAttachedTablesOnTheirOwn)
{
    auto owner = std::make_unique<TKeyTable>(true, 2);
    TmtxMemTable second;
    second.SetAttachedTo(&owner->Table);
    owner.reset();
    EXPECT_EQ(second.AttachedTo(), nullptr);
    EXPECT_FALSE(second.Active());
}

// Persistent fields of an attached table must match the owner's field of the same name in type and
// size, in either direction, and must exist in it. The calculated field's case expects a size
// error carrying the numbers shown.
TEST(mtxMemTableShare, PersistentFieldsOfAnAttachedTableMustFitTheOwner)
{
    const struct {
        const char* Name;
        TFieldType Type;
        int Size;
        TFieldKind Kind;
        std::string Error; // "" when the table opens
    } cases[] = {
        {"Name", ftString, 20, fkData, ""},
        {"Name", ftString, 200, fkData, FmtMessage(SFieldSizeMismatch, {"Name", "200", "20"})},
        {"Name", ftString, 5, fkData, FmtMessage(SFieldSizeMismatch, {"Name", "5", "20"})},
        {"Name", ftInteger, 0, fkData, FmtMessage(SFieldTypeMismatch, {"Name", "Integer", "String"})},
        {"Missing", ftInteger, 0, fkData, FmtMessage(SFieldNotFound, {"second", "Missing"})},
        {"Shown", ftString, 100, fkCalculated, FmtMessage(mtxSCalcFieldsTooLarge, {"102", "0"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Error);
        // A new owner per case keeps a failed open from affecting the next case.
        TKeyTable owner(true, 2);
        owner.Add(7, "seven");
        TmtxMemTable second;
        second.SetName("second");
        second.AddField(c.Name, c.Type, c.Size, c.Kind);
        second.SetAttachedTo(&owner.Table);
        EXPECT_EQ(ErrorOf([&] { second.Open(); }), c.Error);
        if (!c.Error.empty()) {
            EXPECT_FALSE(second.Active());
            continue;
        }
        // Each field addresses the owner's field of its name, whatever its own position.
        EXPECT_EQ(second.FieldByName("Name")->AsString(), "seven");
        EXPECT_EQ(second.FieldByName("Key")->AsInteger(), 7);
        second.Edit();
        // Thirty characters written through the attachment are stored cut to the owner's 20.
        second.FieldByName("Name")->SetAsString(std::string(30, 'x'));
        second.Post();
        EXPECT_EQ(owner.Rows(), std::vector<std::string>{"7=" + std::string(20, 'x')});
    }
}

// After two renames, the one-version mode keeps a single older version, while the all-versions
// mode keeps both.
TEST(mtxMemTableShare, VersioningKeepsOneOrEveryOlderVersion)
{
    const struct {
        TmtxVersioningMode Mode;
        int Versions;
    } cases[] = {{mtvm1SinceCheckPoint, 1}, {mtvmAllSinceCheckPoint, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Versions);
        TKeyTable t;
        t.Add(1, "a");
        t.Table.SetEnableVersioning(true);
        t.Table.SetVersioningMode(c.Mode);
        t.Rename(1, "b");
        t.Rename(1, "c");
        EXPECT_EQ(t.VersionsOf(1), c.Versions);
        EXPECT_EQ(t.Rows(), std::vector<std::string>{"1=c"});
    }
}

// A level cannot begin until versioning is on. Undoing the level reverts an append, a rename and a
// delete together, and leaves no deleted records behind.
TEST(mtxMemTableShare, UndoingALevelRestoresItsRecords)
{
    TKeyTable t;
    t.Add(1, "a");
    t.Add(2, "b");
    EXPECT_EQ(ErrorOf([&] { t.Table.BeginVersionLevel(); }), mtxSTransactionNeedsVersioning);
    t.Table.SetEnableVersioning(true);
    t.Table.SetVersioningMode(mtvmAllSinceCheckPoint);
    t.Table.BeginVersionLevel();
    EXPECT_EQ(t.Table.TransactionLevel(), 1);
    t.Add(3, "c");
    t.Rename(1, "changed");
    ASSERT_TRUE(t.Table.Locate("Key", TVariant(2), 0));
    t.Table.Delete();
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=changed", "3=c"}));

    t.Table.UndoVersionLevel();
    EXPECT_EQ(t.Table.TransactionLevel(), 0);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=a", "2=b"}));
    EXPECT_EQ(t.Table.Common()->DeletedCount(), 0);
}

TEST(mtxMemTableShare, KeepingALevelKeepsItsChanges)
{
    TKeyTable t;
    t.Add(1, "a");
    t.Table.SetEnableVersioning(true);
    t.Table.SetVersioningMode(mtvmAllSinceCheckPoint);
    t.Table.BeginVersionLevel();
    t.Add(2, "b");
    t.Rename(1, "changed");
    // Keeping the only level folds its changes into level 0, so the later Undo finds nothing to
    // revert.
    t.Table.KeepVersionLevel();
    EXPECT_EQ(t.Table.TransactionLevel(), 0);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=changed", "2=b"}));
    t.Table.UndoVersionLevel(); // nothing left to undo at level 0
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=changed", "2=b"}));
}

// Keeping the inner level merges its changes into the outer level. Undoing the outer level then
// restores the state before it began, including record 4, which was both added and deleted inside.
TEST(mtxMemTableShare, KeepingAnInnerLevelLeavesTheOuterLevelUndoable)
{
    TKeyTable t;
    t.Add(1, "a");
    t.Add(2, "b");
    t.Table.SetEnableVersioning(true);
    t.Table.SetVersioningMode(mtvmAllSinceCheckPoint);
    t.Table.BeginVersionLevel();
    t.Rename(1, "outer");
    t.Table.BeginVersionLevel();
    t.Rename(1, "inner");
    t.Rename(1, "inner again");
    t.Add(3, "c");
    t.Rename(3, "c changed");
    t.Add(4, "d");
    ASSERT_TRUE(t.Table.Locate("Key", TVariant(4), 0));
    t.Table.Delete();
    ASSERT_TRUE(t.Table.Locate("Key", TVariant(2), 0));
    t.Table.Delete();
    t.Table.KeepVersionLevel();
    EXPECT_EQ(t.Table.TransactionLevel(), 1);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=inner again", "3=c changed"}));

    t.Table.UndoVersionLevel();
    EXPECT_EQ(t.Table.TransactionLevel(), 0);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=a", "2=b"}));
    EXPECT_EQ(t.Table.Common()->DeletedCount(), 0);
}

// A deleted key becomes free again whether its level is kept before the key is reused (1) or after
// (2). The final duplicate Add fails in dsInsert, and Cancel discards that record.
TEST(mtxMemTableShare, ADeletedRecordGivesUpItsUniqueKey)
{
    TKeyTable t;
    t.Table.AddIndex("ixUniqueKey", "Key", ixUnique);
    t.Add(1, "a");
    t.Add(2, "b");
    t.Table.SetEnableVersioning(true);
    t.Table.SetVersioningMode(mtvmAllSinceCheckPoint);
    auto remove = [&](int key) {
        ASSERT_TRUE(t.Table.Locate("Key", TVariant(key), 0));
        t.Table.Delete();
    };
    // Deleted and kept, then the key is taken again.
    t.Table.BeginVersionLevel();
    remove(1);
    t.Table.KeepVersionLevel();
    t.Add(1, "again");
    // Deleted, taken again and kept.
    t.Table.BeginVersionLevel();
    remove(2);
    t.Add(2, "again");
    t.Table.KeepVersionLevel();
    t.Table.SetIndexName("ixUniqueKey");
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"1=again", "2=again"}));
    EXPECT_EQ(ErrorOf([&] { t.Add(2, "twice"); }), mtxSDuplicateIndexValue);
    t.Table.Cancel();
}

// Copies fields, display labels and rows in the source's record order, counting 2 loaded.
// mtcpoAppend adds to the existing rows, 0 replaces them, and mtcpoAppend with mtcpoStructure is
// expected to fail with the text shown.
TEST(mtxMemTableShare, CopyFromDataSetCopiesStructureAndRecords)
{
    TKeyTable source;
    source.Add(2, "two");
    source.Add(1, "one");
    source.Table.FieldByName("Name")->SetDisplayLabel("The name");

    TmtxMemTable copy;
    copy.CopyFromDataSet(&source.Table, mtcpoStructure | mtcpoProperties);
    EXPECT_TRUE(copy.Active());
    ASSERT_EQ(copy.FieldCount(), 2);
    EXPECT_EQ(copy.FieldByName("Name")->DisplayLabel(), "The name");
    EXPECT_EQ(TKeyTable::RowsOf(copy), (std::vector<std::string>{"2=two", "1=one"}));
    EXPECT_EQ(copy.LoadedCount, 2);

    copy.CopyFromDataSet(&source.Table, mtcpoAppend);
    EXPECT_EQ(copy.RecordCount(), 4);
    copy.CopyFromDataSet(&source.Table, 0); // replaces the records
    EXPECT_EQ(copy.RecordCount(), 2);

    EXPECT_EQ(ErrorOf([&] { copy.CopyFromDataSet(&source.Table, mtcpoAppend | mtcpoStructure); }),
              "Index  does not exist");
}

// Copying writes both rows and counts 2 saved. Merging by Key with mtmoUpdate changes only rows
// the target already has. mtmoAppend then adds the missing key 3.
TEST(mtxMemTableShare, CopyToAndMergeIntoAnotherDataSet)
{
    TKeyTable source;
    source.Add(1, "one");
    source.Add(2, "two");
    TKeyTable target;
    source.Table.CopyToDataSet(&target.Table);
    EXPECT_EQ(target.Rows(), (std::vector<std::string>{"1=one", "2=two"}));
    EXPECT_EQ(source.Table.SavedCount, 2);

    source.Rename(1, "ONE");
    source.Add(3, "three");
    source.Table.MergeIntoDataSet(&target.Table, "Key", mtmoUpdate);
    EXPECT_EQ(target.Rows(), (std::vector<std::string>{"1=ONE", "2=two"}));
    source.Table.MergeIntoDataSet(&target.Table, "Key", mtmoAppend);
    EXPECT_EQ(target.Rows(), (std::vector<std::string>{"1=ONE", "2=two", "3=three"}));
}

// The first table saves on Close through a temporary file that is renamed into place, so no .$$$
// file remains. The second loads the file on Open, and when freed while open it saves again,
// keeping the old file as .bak.
TEST(mtxMemTableShare, PersistentTablesLoadOnOpenAndSaveOnClose)
{
    TTempDir dir;
    const std::string path = dir.File("table.dat");
    {
        TKeyTable t(false);
        t.Table.PersistentFile = path;
        t.Table.Persistent = true;
        t.Table.PersistentFormat = &t.Format;
        t.Table.CreateTable();
        t.Table.Open();
        t.Add(1, "kept");
        t.Table.Close();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir.File("table.$$$")));
    {
        TKeyTable t(false);
        t.Table.PersistentFile = path;
        t.Table.Persistent = true;
        t.Table.PersistentBackup = true;
        t.Table.PersistentBackupExt = ".bak";
        t.Table.PersistentFormat = &t.Format;
        t.Table.CreateTable();
        t.Table.Open();
        EXPECT_EQ(t.Rows(), std::vector<std::string>{"1=kept"});
        t.Add(2, "added");
    } // freed while open: saved, the old file kept as the backup
    EXPECT_TRUE(std::filesystem::exists(dir.File("table.bak")));
    TKeyTable check;
    check.Table.LoadFromFile(path);
    EXPECT_EQ(check.Rows(), (std::vector<std::string>{"1=kept", "2=added"}));
}

// The faulty file system, which also logs what is read.
class TLoggedFiles : public TFaultyFileSystem
{
public:
    // Records each path read, then reads through the faulty file system as usual.
    bool ReadFile(const std::string& path, std::string& bytes) override
    {
        Reads.push_back(path);
        return TFaultyFileSystem::ReadFile(path, bytes);
    }
    std::vector<std::string> Reads;
};

// The guard installs the logging file system for this test's scope. FailAt(0) is used wherever a
// save must succeed.
TEST(mtxMemTableShare, PersistenceGoesThroughTheInstalledFileSystem)
{
    TTempDir dir;
    const std::string path = dir.File("table.dat"), temporary = dir.File("table.$$$"),
                      backup = dir.File("table.bak");
    TLoggedFiles files;
    TSeamGuard<TFileSystem> guard(&files, InstallFileSystem);
    auto open = [&](TKeyTable& t) {
        t.Table.PersistentFile = path;
        t.Table.Persistent = true;
        t.Table.PersistentBackup = true;
        t.Table.PersistentBackupExt = ".bak";
        t.Table.PersistentFormat = &t.Format;
        t.Table.CreateTable();
        t.Table.Open();
    };
    {
        TKeyTable t(false);
        open(t);
        t.Add(1, "kept");
        files.FailAt(0);
        t.Table.Close();
    }
    // No file existed yet, so the first save has no rename from path to backup.
    const std::vector<std::string> firstSave = {"create " + temporary, "write " + temporary,
                                                "close " + temporary, "delete " + backup,
                                                "rename " + temporary + " -> " + path};
    EXPECT_EQ(files.Log(), firstSave);

    // Every failing step of a save is reported; the table stays open, and the next close saves.
    const std::vector<std::string> save = {"create " + temporary,
                                           "write " + temporary,
                                           "close " + temporary,
                                           "delete " + backup,
                                           "rename " + path + " -> " + backup,
                                           "rename " + temporary + " -> " + path};
    const std::string cannotCreate = FmtMessage(mtxSCannotCreateFile, {temporary});
    // Failing the create, the write or the close all report that the temporary file cannot be
    // created. A failed backup delete is silent, and a failed rename names both paths.
    const std::string errors[] = {cannotCreate,
                                  cannotCreate,
                                  cannotCreate,
                                  "", // a backup that cannot be deleted is replaced by the move
                                  FmtMessage(mtxSCannotRenameFile, {path, backup}),
                                  FmtMessage(mtxSCannotRenameFile, {temporary, path})};
    // Each pass opens once, reading only the data file, adds key step+1 and fails the given save
    // step. Earlier saves have already kept keys 1..step, so the reloaded file must hold step+1
    // rows, e.g. 4 rows at step 3.
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        TKeyTable t(false);
        files.Reads.clear();
        open(t);
        EXPECT_EQ(files.Reads, std::vector<std::string>{path});
        t.Add(step + 1, "added");
        files.FailAt(step);
        EXPECT_EQ(ErrorOf([&] { t.Table.Close(); }), errors[step - 1]);
        EXPECT_EQ(files.FailedOperation(), save[size_t(step - 1)]);
        // A close repeated without a fault is needed only when the failed save left the table
        // open.
        if (t.Table.Active()) {
            files.FailAt(0);
            t.Table.Close();
        }
        TKeyTable check;
        check.Table.LoadFromFile(path);
        EXPECT_EQ(check.Rows().size(), size_t(step + 1));
    }
}

// The rename keeps one older version. With both delta flags set, the chain is written, read back
// as one version, and re-saved to identical bytes. Without the flags, only the current records
// travel and the copy has no versions.
TEST(mtxMemTableShare, VersionChainsTravelThroughTheStreamWithDeltas)
{
    TKeyTable t;
    t.Add(1, "a");
    t.Table.SetEnableVersioning(true);
    t.Rename(1, "b");
    t.Format.sfDeltas = sfSaveDeltas | sfLoadDeltas;
    TMemoryStream out;
    t.Table.SaveToStream(out);

    TKeyTable u;
    u.Format.sfDeltas = sfSaveDeltas | sfLoadDeltas;
    TMemoryStream in(out.Bytes());
    u.Table.LoadFromStream(in);
    EXPECT_EQ(u.Rows(), std::vector<std::string>{"1=b"});
    EXPECT_EQ(u.VersionsOf(1), 1);
    TMemoryStream again;
    u.Table.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // Without the deltas flag only the records themselves are written.
    t.Format.sfDeltas = 0;
    TMemoryStream plain;
    t.Table.SaveToStream(plain);
    TKeyTable w;
    TMemoryStream in2(plain.Bytes());
    w.Table.LoadFromStream(in2);
    EXPECT_EQ(w.VersionsOf(1), 0);
}
