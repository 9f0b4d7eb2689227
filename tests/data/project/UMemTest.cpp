/*
 * Tests how a set of in-memory tables loads and saves a project's member files, upgrades older
 * layouts, refuses damaged members, fills tables from containers, and runs row operations:
 * purging, removing duplicate SK3 rows and merging. The fixture builds one configured set over a
 * temporary folder, with the project table definitions and an exception log written to log.LOG.
 * Most tests call LoadTables first, add rows through AddRow or FillProject, then save or operate.
 * A second set configured the same way loads the result, and Rows compares each table. Failures
 * are checked through the log file text or through Logged.
 */
#include "UMem.h"

#include "FaultyFileSystem.h"
#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "ULzh.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "ValueStream.h"
#include "ZipBuilder.h"
#include "mtxTableStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <new>

namespace
{

using TRows = std::vector<std::vector<std::string>>;

// The fixture's fields are built in declaration order, and later fields use earlier ones. FWriter
// needs FDir, and FTableSet and FSet take &FLog, so reordering the fields would hand them unbuilt
// objects.
class MemClientSetTest : public ::testing::Test
{
protected:
    // The exception log is sent to FWriter so that LogText can read what was logged. Configure
    // then points FSet at FTableSet and FDir.
    MemClientSetTest()
    {
        DefineProjectTables(FTableSet);
        FLog.SetExceptionLog(&FWriter);
        Configure(FSet);
    }
    // This body runs before the fields are destroyed in reverse order, and FWriter goes before
    // FLog. Detaching it here keeps FLog from holding a writer that no longer exists.
    ~MemClientSetTest() override { FLog.SetExceptionLog(nullptr); }

    // Taken together with the file names the tests use, client memNoteHdr is stored as
    // FDir/vm_NoteHdr.vm2. The same call must be made on every set whose files are compared.
    void Configure(TMemClientSet& set) { set.Configure("mem", "vm_", &FTableSet, FDir.Path(), "vm2"); }

    // ClientByName returns nullptr for a name the set lacks, matched with exact letter case. The
    // name must therefore be one of the set's tables.
    TmtxMemTable& Table(TMemClientSet& set, const std::string& name)
    {
        return set.ClientByName(name)->Table();
    }

    // Appends a row whose first six fields are the keys given ("" leaves a key empty).
    static void AddRow(TmtxMemTable& table, const std::vector<std::string>& keys,
                       const std::vector<std::pair<std::string, std::string>>& values = {})
    {
        // Keys are written by position, 0 to 5. Values are written by field name; blob fields take
        // raw bytes so that binary content survives. Post commits the row.
        table.Append();
        for (size_t i = 0; i < keys.size(); ++i)
            if (!keys[i].empty())
                table.Fields(static_cast<int>(i))->SetAsString(keys[i]);
        for (const auto& [name, value] : values) {
            TField* field = table.FieldByName(name);
            if (field->IsBlob())
                field->SetBlobBytes(value);
            else
                field->SetAsString(value);
        }
        table.Post();
    }

    // Positions: 0 to 2 are fresh serial keys, 3 is sk4, 4 is left empty and 5 is "USER". In the
    // row-operations test, rows given "GONE" as sk4 are the ones purged.
    static std::vector<std::string> NewKeys(const std::string& sk4 = "")
    {
        return {NewSerialKey(), NewSerialKey(), NewSerialKey(), sk4, "", "USER"};
    }

    // Every row of a table in its current order, every field as text (memos whole).
    static TRows Rows(TmtxMemTable& table)
    {
        TRows rows;
        table.First();
        while (!table.Eof()) {
            std::vector<std::string> row;
            for (int i = 0; i < table.FieldCount(); ++i) {
                TField* field = table.Fields(i);
                row.push_back(field->IsBlob() ? field->BlobBytes() : field->AsString());
            }
            rows.push_back(row);
            table.Next();
        }
        return rows;
    }

    // A project with a row in several tables, notes of every byte value among them.
    void FillProject(TMemClientSet& set)
    {
        AddRow(Table(set, "memProjView"), NewKeys(),
               {{"Defaults", "ShortDateFormat=dd/mm/yy\r\n"}, {"InternalId", "X1"}});
        const auto view = NewKeys();
        AddRow(Table(set, "memNoteView"), view,
               {{"ViewIndex", "0"}, {"ShortID", "Main"}, {"AutoOpen", "True"}});
        std::string binary;
        for (int c = 0; c < 256; ++c)
            binary.push_back(static_cast<char>(c));
        for (int i = 0; i < 5; ++i)
            AddRow(Table(set, "memNoteHdr"), NewKeys(),
                   {{"ViewHdrSK3", view[2]},
                    {"TreeText", "Item " + std::to_string(i)},
                    {"TreeIndex", std::to_string(i)},
                    {"RichText", "{\\rtf1 note " + std::to_string(i) + "}" + binary}});
        AddRow(Table(set, "memControls"), NewKeys(), {{"ControlStatus", "Deleted"}});
    }

    // Reads whatever FWriter has put into log.LOG so far.
    std::string LogText() const { return ReadFileBytes(FDir.File("log.LOG")); }
    // True when an entry of this unit matches both the routine and the message exactly.
    bool Logged(const std::string& routine, const std::string& message) const
    {
        for (int i = 0; i < FLog.Count(); ++i)
            if (FLog.Items(i)->Unit == UMem::kUnit && FLog.Items(i)->Procedure == routine &&
                FLog.Items(i)->Message == message)
                return true;
        return false;
    }

    // Temporary folder holding the member files, the log and any sub-folders made by the tests.
    TTempDir FDir;
    TExceptionSet FLog;
    TFileWriter FWriter{FDir.File("log.LOG"), FW_SHARED};
    TTableSet FTableSet{"td", &FLog};
    TMemClientSet FSet{&FLog, UMem::kUnspecified};
    // Records what the code under test sends to the gateway; the last test reads its Messages.
    TScriptedGateway FGateway;
    // Installs FGateway through InstallGateway for as long as the fixture lives.
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
};

// Indexes 0 to 9 are valid; 10 is past the end and yields nullptr rather than a client.
TEST_F(MemClientSetTest, ANewProjectHasTenEmptyTablesReady)
{
    ASSERT_TRUE(FSet.LoadTables());
    EXPECT_TRUE(FSet.TablesReady());
    ASSERT_EQ(FSet.Count(), 10);
    EXPECT_EQ(FSet.GetClient(0)->Name(), "memProjView");
    EXPECT_EQ(FSet.GetClient(9)->Name(), "memReports");
    EXPECT_EQ(FSet.GetClient(10), nullptr);
    EXPECT_NE(FSet.ClientByName("memNoteHdr"), nullptr);
    EXPECT_EQ(FSet.ClientByName("memnotehdr"), nullptr) << "names are matched exactly";
    for (int i = 0; i < FSet.Count(); ++i)
        EXPECT_TRUE(FSet.GetClient(i)->Table().IsEmpty());
    EXPECT_EQ(FLog.Count(), 0);
}

// SaveTables writes every member named by QZip::ProjectMemberFiles into FDir. A fresh set loading
// them sees the same layout, so nothing is regraded and nothing is logged.
TEST_F(MemClientSetTest, SavedTablesLoadBackWithEveryRowEqual)
{
    ASSERT_TRUE(FSet.LoadTables());
    FillProject(FSet);
    ASSERT_TRUE(FSet.SaveTables());
    for (const auto& member : QZip::ProjectMemberFiles())
        EXPECT_TRUE(std::filesystem::exists(FDir.File(member))) << member;

    TMemClientSet loaded(&FLog, UMem::kUnspecified);
    Configure(loaded);
    ASSERT_TRUE(loaded.LoadTables());
    EXPECT_TRUE(loaded.TablesReady());
    for (int i = 0; i < FSet.Count(); ++i) {
        SCOPED_TRACE(FSet.GetClient(i)->Name());
        EXPECT_EQ(Rows(loaded.GetClient(i)->Table()), Rows(FSet.GetClient(i)->Table()));
    }
    EXPECT_EQ(LogText().find(UMem::kRegraded), std::string::npos);
    EXPECT_EQ(FLog.Count(), 0);
}

// GetItem(2) is the definition used here for memNoteHdr. The member adds Extra to it, leaves SK1
// empty, pads SK3 with spaces and leaves ViewHdrSK3 empty. Loading drops Extra, fills SK1 with a
// 20-character key, trims SK3 and sets ViewHdrSK3 to kUnknownView.
TEST_F(MemClientSetTest, AnOlderLayoutIsRegraded)
{
    // A NoteHdr member with a field the definition lacks, an empty SK1 and no ViewHdrSK3.
    auto old = TMemClient::MemCreate(&FLog, "memNoteHdr");
    BuildEmptyTable(*old, FTableSet.GetItem(2));
    old->Table().FieldDefs().Add("Extra", ftString, 10, false);
    old->Table().CreateTable();
    old->Table().Open();
    AddRow(old->Table(), {"", NewSerialKey(), "  OLDKEY3 ", "", "", "U"},
           {{"Extra", "dropped"}, {"TreeText", "kept"}});
    old->SaveToFile(FDir.File("vm_NoteHdr.vm2"));

    ASSERT_TRUE(FSet.LoadTables());
    EXPECT_TRUE(FSet.TablesReady());
    EXPECT_NE(LogText().find("Regraded Unspecified:vm_NoteHdr.vm2"), std::string::npos);
    TmtxMemTable& table = Table(FSet, "memNoteHdr");
    EXPECT_EQ(table.FindField("Extra"), nullptr);
    ASSERT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_EQ(table.FieldByName("TreeText")->AsString(), "kept");
    EXPECT_EQ(table.FieldByName("NoteHdrSK1")->AsString().size(), 20u) << "a new key for the empty SK1";
    EXPECT_EQ(table.FieldByName("NoteHdrSK3")->AsString(), "OLDKEY3") << "trimmed";
    EXPECT_EQ(table.FieldByName("ViewHdrSK3")->AsString(), UMem::kUnknownView);
}

// NoteHdr is cut to half its bytes and Reports is removed. The missing member loads as an empty
// table, but the cut one fails: the set is not ready, the failure is logged, and the other tables
// still load.
TEST_F(MemClientSetTest, ATruncatedMemberLeavesTheSetNotReadyAndIsNeverSavedOver)
{
    ASSERT_TRUE(FSet.LoadTables());
    FillProject(FSet);
    ASSERT_TRUE(FSet.SaveTables());
    const std::string path = FDir.File("vm_NoteHdr.vm2");
    const std::string whole = ReadFileBytes(path);
    ASSERT_TRUE(WriteFileBytes(path, whole.substr(0, whole.size() / 2)));
    std::filesystem::remove(FDir.File("vm_Reports.vm2"));

    TMemClientSet loaded(&FLog, UMem::kUnspecified);
    Configure(loaded);
    loaded.LoadTables();
    EXPECT_FALSE(loaded.TablesReady());
    EXPECT_TRUE(Logged("Open Unspecified", UMem::kFailedToLoad + path));
    EXPECT_TRUE(Table(loaded, "memNoteHdr").IsEmpty());
    EXPECT_TRUE(Table(loaded, "memReports").IsEmpty()) << "a missing member is an empty table";
    EXPECT_EQ(Rows(Table(loaded, "memNoteView")), Rows(Table(FSet, "memNoteView")));

    // While the set is not ready, SaveTables fails and leaves the cut file as it was.
    EXPECT_FALSE(loaded.SaveTables());
    EXPECT_EQ(ReadFileBytes(path), whole.substr(0, whole.size() / 2))
        << "the damaged member is not overwritten";
}

// A member file of the definition's layout written value by value, with one field declared at
// another size and one row of texts, so that a text may exceed what its own file declares.
std::string MemberStream(const TTableDef& definition, const std::string& resized, int32_t declaredSize,
                         const std::vector<std::string>& row)
{
    // Order of the stream: a header, then the list of field definitions, then the list of index
    // definitions, then a list of rows. Its single row has a status of 0, followed by a not-null
    // flag and a text for each value.
    std::string bytes;
    // Writes pass through a 16384-byte buffer into bytes. Flush at the end moves whatever is left
    // in the buffer into bytes before they are returned.
    TValueWriter values([&bytes](const char* p, size_t n) { bytes.append(p, n); }, 16384);
    TTableStreamWriter writer(values);
    writer.WriteHeader();
    writer.BeginList();
    for (int i = 0; i < definition.FieldDefs.Count(); ++i) {
        const TFieldDef& field = definition.FieldDefs.Items(i);
        TStreamFieldDef def;
        def.Name = field.Name;
        def.FieldType = field.DataType;
        // Only the field named resized is declared at declaredSize; every other field keeps its
        // definition's size.
        def.Size = field.Name == resized ? declaredSize : field.Size;
        def.Required = field.Required;
        writer.WriteFieldDef(def);
    }
    writer.EndList();
    writer.BeginList();
    for (int i = 0; i < definition.IndexDefs.Count(); ++i) {
        const TIndexDef& index = definition.IndexDefs.Items(i);
        writer.WriteIndexDef(
            {index.Name, index.Fields, false, (index.Options & ixCaseInsensitive) != 0, false});
    }
    writer.EndList();
    writer.BeginList();
    writer.BeginList();
    writer.WriteStatus(0);
    for (const auto& text : row) {
        writer.WriteNullFlag(false);
        TStreamValue value;
        value.Text = text;
        writer.WriteValue(TStreamValueKind::Text, value);
    }
    writer.EndList();
    writer.EndList();
    values.Flush();
    return bytes;
}

// Title holds 150 characters, and the schema holds Title at 128. If the file declares 128 or 100,
// a 150-character text exceeds the file's own declaration, so the member is damage: the table
// stays empty and the failure is logged. If the file declares 200, the text fits its file, so the
// member is an older, wider layout and is cut to 128 without any log entry.
TEST_F(MemClientSetTest, ATextLongerThanItsOwnFileDeclaresIsDamageButANarrowedFieldIsAnUpgrade)
{
    // Table 9 is memReports.
    const TTableDef& reports = FTableSet.GetItem(9);
    const std::string title(150, 'T');
    // Eight texts, one for each field, in order: three serial keys, two empty keys, the user,
    // Title, then "mappings".
    const std::vector<std::string> row = {NewSerialKey(), NewSerialKey(), NewSerialKey(), "", "", "U",
                                          title,          "mappings"};
    const struct {
        const char* Case;
        int32_t DeclaredSize; // of Title, which the schema holds at 128
        bool Ready;
        std::string TitleAfter;
    } cases[] = {
        {"the file declares the schema's 128 and holds 150", 128, false, ""},
        {"the file declares 100 and holds 150", 100, false, ""},
        {"an older, wider layout: the schema narrowed the field", 200, true, title.substr(0, 128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A work folder of its own, so that each case's log lines name its own member.
        const std::string work = FDir.File(std::to_string(c.DeclaredSize));
        std::filesystem::create_directories(work);
        const std::string path = work + "/vm_Reports.vm2";
        ASSERT_TRUE(WriteFileBytes(path, MemberStream(reports, "Title", c.DeclaredSize, row)));
        // The count before loading; the ready case must add no entries to it.
        const int logged = FLog.Count();
        TMemClientSet loaded(&FLog, UMem::kUnspecified);
        loaded.Configure("mem", "vm_", &FTableSet, work, "vm2");
        loaded.LoadTables();
        EXPECT_EQ(loaded.TablesReady(), c.Ready);
        TmtxMemTable& table = Table(loaded, "memReports");
        if (c.Ready) {
            ASSERT_EQ(table.RecordCount(), 1);
            table.First();
            EXPECT_EQ(table.FieldByName("Title")->AsString(), c.TitleAfter);
            EXPECT_EQ(FLog.Count(), logged);
            continue;
        }
        EXPECT_TRUE(table.IsEmpty());
        EXPECT_GT(FLog.Count(), logged);
        // The message is the member's path, then ": 1", then kTextsCut, for the single over-long
        // Title.
        EXPECT_TRUE(Logged(UMem::kLoadFromFile, path + ": 1" + UMem::kTextsCut));
        EXPECT_TRUE(Logged("Open Unspecified", UMem::kFailedToLoad + path));
        EXPECT_FALSE(loaded.SaveTables());
        EXPECT_EQ(ReadFileBytes(path), MemberStream(reports, "Title", c.DeclaredSize, row))
            << "the damaged member is not overwritten";
    }

    // The same table inside a container.
    auto container = TMemClient::MemCreate(&FLog, "Container");
    container->Table().FieldDefs().Add(UMem::kContainerFilename, ftString, UMem::kContainerFilenameSize,
                                       true);
    container->Table().FieldDefs().Add(UMem::kContainerFile, ftMemo, 0, false);
    container->Table().CreateTable();
    container->Table().Open();
    AddRow(container->Table(), {},
           {{UMem::kContainerFilename, "memReports"},
            {UMem::kContainerFile, MemberStream(reports, "Title", 128, row)}});
    TMemoryStream whole;
    container->Table().SaveToStream(whole);
    ASSERT_TRUE(WriteFileBytes(FDir.File("Cut.VTF"), whole.Bytes()));
    TMemClientSet loaded(&FLog, "Cut");
    Configure(loaded);
    EXPECT_FALSE(loaded.LoadContainer(FDir.File("Cut.VTF"), false));
    EXPECT_FALSE(loaded.TablesReady());
    EXPECT_TRUE(Logged("Load Cut", std::string("memReports: 1") + UMem::kTextsCut));
}

// Runs out of memory reading one file, as a member too large for the machine would.
class TOutOfMemoryFileSystem : public TFaultyFileSystem
{
public:
    explicit TOutOfMemoryFileSystem(std::string victim) : FVictim(std::move(victim)) {}
    // Throws bad_alloc for the victim path only; every other path is handed to the base class.
    bool ReadFile(const std::string& path, std::string& bytes) override
    {
        if (path == FVictim)
            throw std::bad_alloc();
        return TFaultyFileSystem::ReadFile(path, bytes);
    }

private:
    std::string FVictim;
};

// vm_NoteIndx.vm2 is one of the saved members, so some tables have already loaded when the read
// throws. The exception passes out of LoadTables instead of being logged.
TEST_F(MemClientSetTest, MemoryRunningOutWhileTablesLoadFreesEveryTableAndPassesOn)
{
    ASSERT_TRUE(FSet.LoadTables());
    FillProject(FSet);
    ASSERT_TRUE(FSet.SaveTables());
    TOutOfMemoryFileSystem files(FDir.File("vm_NoteIndx.vm2"));
    TMemClientSet loaded(&FLog, UMem::kUnspecified, files);
    Configure(loaded);
    EXPECT_THROW(loaded.LoadTables(), std::bad_alloc);
    EXPECT_EQ(loaded.Count(), 0) << "the tables loaded before are freed";
    EXPECT_FALSE(loaded.TablesReady());

    // A container as well.
    TMemoryStream stream;
    // The content never matters here, because reading Big.VTF throws before anything is parsed.
    FSet.GetClient(0)->Table().SaveToStream(stream);
    ASSERT_TRUE(WriteFileBytes(FDir.File("Big.VTF"), stream.Bytes()));
    TOutOfMemoryFileSystem containerFiles(FDir.File("Big.VTF"));
    TMemClientSet container(&FLog, "Big", containerFiles);
    Configure(container);
    EXPECT_THROW(container.LoadContainer(FDir.File("Big.VTF"), false), std::bad_alloc);
    EXPECT_EQ(container.Count(), 0);
}

// The purge starts from five rows, three of them with "GONE" as sk4; two rows are left. The SK3
// values A, A, A, B become A, B. That produces one log entry, "memReports:A", whose Count is 2 for
// the two deleted rows. A second call finds nothing to delete and returns false.
TEST_F(MemClientSetTest, RowOperationsOfLoadingAndMerging)
{
    ASSERT_TRUE(FSet.LoadTables());
    TmtxMemTable& hdr = Table(FSet, "memNoteHdr");
    AddRow(hdr, NewKeys());
    AddRow(hdr, NewKeys("GONE"));
    AddRow(hdr, NewKeys("GONE"));
    AddRow(hdr, NewKeys("GONE"));
    AddRow(hdr, NewKeys());
    PurgeSupersededRows(*FSet.ClientByName("memNoteHdr"));
    EXPECT_EQ(hdr.RecordCount(), 2);

    TmtxMemTable& reports = Table(FSet, "memReports");
    for (const char* sk3 : {"A", "A", "A", "B"})
        AddRow(reports, {NewSerialKey(), NewSerialKey(), sk3, "", "", ""});
    EXPECT_TRUE(DeleteDuplicateSk3Records(*FSet.ClientByName("memReports"), &FLog));
    std::vector<std::string> left;
    for (const auto& row : Rows(reports))
        left.push_back(row[2]);
    EXPECT_EQ(left, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(FLog.Count(), 1);
    EXPECT_EQ(FLog.Items(0)->Message, "memReports:A");
    EXPECT_EQ(FLog.Items(0)->Count, 2);
    EXPECT_FALSE(DeleteDuplicateSk3Records(*FSet.ClientByName("memReports"), &FLog));

    // Merge: the local copy holds rows 1 and 2; the other copy an older row 1, a newer row 2
    // and a row 3 the local copy lacks.
    TMemClientSet other(&FLog, "Other");
    Configure(other);
    ASSERT_TRUE(other.LoadTables());
    TmtxMemTable& local = Table(FSet, "memReports");
    local.First();
    // Clears the rows left over from the duplicate check, so the merge starts from exactly two
    // local rows.
    while (!local.IsEmpty())
        local.Delete();
    // Twenty characters, the length of a serial key, and older than any key made during the test.
    const std::string older = "20000" + std::string("0000000000") + "00000";
    const std::string newer = NewSerialKey();
    const std::string middle = NewSerialKey();
    AddRow(local, {"L1", middle, "K1", "", "", "me"}, {{"Title", "local 1"}});
    AddRow(local, {"L2", middle, "K2", "", "", "me"}, {{"Title", "local 2"}});
    TmtxMemTable& remote = Table(other, "memReports");
    AddRow(remote, {"R1", older, "K1", "", "", "you"}, {{"Title", "remote 1"}});
    AddRow(remote, {"R2", NewSerialKey(), "K2", "", "", "you"}, {{"Title", "remote 2"}});
    AddRow(remote, {"R3", newer, "K3", "", "", "you"}, {{"Title", "remote 3"}});
    int additions = 0, edits = 0;
    // The expected results show the rule. R2's second key is made after middle, so remote K2
    // replaces local K2 and counts as one edit. R1's "20000…" key is older, so local K1 stays. K3,
    // which the local copy lacks, counts as one addition.
    MergeTable(*FSet.ClientByName("memReports"), *other.ClientByName("memReports"), additions, edits);
    EXPECT_EQ(additions, 1);
    EXPECT_EQ(edits, 1);
    std::map<std::string, std::vector<std::string>> bySk3;
    for (const auto& row : Rows(local))
        bySk3[row[2]] = row;
    EXPECT_EQ(bySk3["K1"][0], "L1");
    EXPECT_EQ(bySk3["K1"][6], "local 1");
    EXPECT_EQ(bySk3["K2"][0], "L2") << "an edit keeps the local SK1";
    EXPECT_EQ(bySk3["K2"][5], "you");
    EXPECT_EQ(bySk3["K2"][6], "remote 2");
    EXPECT_EQ(bySk3["K2"][4].size(), 20u) << "a new merge stamp";
    // The added row is copied whole: its own SK1, its second key, its user, its title and an empty
    // fifth key.
    EXPECT_EQ(bySk3["K3"], (std::vector<std::string>{"R3", newer, "K3", "", "", "you", "remote 3", ""}));
}

// One row per SK3 is kept, and what is left reads in ascending SK3 order. Letter case makes
// different keys, and "A" sorts before "a". The call returns true only when a row was deleted, and
// leaves the cursor at Eof.
TEST_F(MemClientSetTest, DuplicateSk3RowsAreDeletedWhereverTheyStandInKeyOrder)
{
    ASSERT_TRUE(FSet.LoadTables());
    TmtxMemTable& reports = Table(FSet, "memReports");
    const struct {
        std::vector<std::string> Added, Left;
    } cases[] = {
        {{"A", "B", "C"}, {"A", "B", "C"}},
        {{"A", "B", "B"}, {"A", "B"}},
        {{"C", "B", "A", "B"}, {"A", "B", "C"}},
        {{"B", "A", "C", "A", "C"}, {"A", "B", "C"}},
        {{"a", "A", "b"}, {"A", "a", "b"}}, // letter case counts
        {{"Z"}, {"Z"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Added));
        reports.EmptyTable();
        for (const std::string& sk3 : c.Added)
            AddRow(reports, {NewSerialKey(), NewSerialKey(), sk3, "", "", ""});
        EXPECT_EQ(DeleteDuplicateSk3Records(*FSet.ClientByName("memReports"), nullptr),
                  c.Left.size() < c.Added.size());
        EXPECT_TRUE(reports.Eof()) << "the rows were walked to the end";
        std::vector<std::string> left;
        for (const auto& row : Rows(reports))
            left.push_back(row[2]);
        EXPECT_EQ(left, c.Left);
    }
}

// With nothing to delete, the rows are checked from the index, and the cursor ends where the walk
// through them would leave it (the walk is what a table that a filter may hide rows of gets).
TEST_F(MemClientSetTest, ATableWithNothingToDeleteEndsAsAfterTheWalk)
{
    ASSERT_TRUE(FSet.LoadTables());
    TMemClientSet other(&FLog, "Other");
    Configure(other);
    ASSERT_TRUE(other.LoadTables());
    const std::function<void(TMemClient&)> operations[] = {
        [this](TMemClient& client) { EXPECT_FALSE(DeleteDuplicateSk3Records(client, &FLog)); },
        [](TMemClient& client) { PurgeSupersededRows(client); },
    };
    for (size_t operation = 0; operation < std::size(operations); ++operation)
        for (int rows : {0, 1, 2, 40}) {
            SCOPED_TRACE(std::to_string(operation) + ": " + std::to_string(rows) + " rows");
            std::vector<std::string> states;
            for (TMemClientSet* set : {&FSet, &other}) {
                TmtxMemTable& table = Table(*set, "memReports");
                table.SetIndexName("Title");
                table.First();
                while (!table.IsEmpty())
                    table.Delete();
                for (int i = 0; i < rows; ++i) // "k7" and "K7": letter case makes another key
                    AddRow(table,
                           {NewSerialKey(), NewSerialKey(), (i % 2 ? "k" : "K") + std::to_string(i / 2), "",
                            "", ""},
                           {{"Title", "T" + std::to_string(100 - i)}});
                // The filter accepts every row. Only the other set is filtered, so this set's
                // result must equal the unfiltered FSet's.
                if (set == &other) {
                    table.OnFilterRecord = [](TDataSet*) { return true; };
                    table.SetFiltered(true);
                }
                operations[operation](*set->ClientByName("memReports"));
                EXPECT_EQ(table.RecordCount(), rows) << "no row was deleted";
                // Captures the Eof and Bof flags, the index name, the row count and the current
                // row's SK3. Equal states in both sets mean the operation restored the Title index
                // and left the cursor at the same place.
                states.push_back(std::string(table.Eof() ? "eof " : "") + (table.Bof() ? "bof " : "") +
                                 table.IndexName() + " " + std::to_string(table.RecordCount()) + " " +
                                 (table.IsEmpty() ? "" : table.Fields(2)->AsString()));
                table.SetFiltered(false);
            }
            EXPECT_EQ(states[0], states[1]);
            EXPECT_EQ(FLog.Count(), 0);
        }
}

TEST_F(MemClientSetTest, ContainersFillTheTablesTheyName)
{
    ASSERT_TRUE(FSet.LoadTables());
    FillProject(FSet);
    // The container: one row per table, its stream whole; a row no table has is skipped.
    auto container = TMemClient::MemCreate(&FLog, "Container");
    container->Table().FieldDefs().Add(UMem::kContainerFilename, ftString, UMem::kContainerFilenameSize,
                                       true);
    container->Table().FieldDefs().Add(UMem::kContainerFile, ftMemo, 0, false);
    container->Table().CreateTable();
    container->Table().Open();
    for (int i = 0; i < FSet.Count(); ++i) {
        TMemoryStream stream;
        FSet.GetClient(i)->Table().SaveToStream(stream);
        AddRow(
            container->Table(), {},
            {{UMem::kContainerFilename, FSet.GetClient(i)->Name()}, {UMem::kContainerFile, stream.Bytes()}});
    }
    AddRow(container->Table(), {}, {{UMem::kContainerFilename, "memFoo"}, {UMem::kContainerFile, "junk"}});
    TMemoryStream whole;
    container->Table().SaveToStream(whole);
    ASSERT_TRUE(WriteFileBytes(FDir.File("Plan.VTF"), whole.Bytes()));
    std::string packed;
    CompressLHC(whole.Bytes(), packed);
    ASSERT_TRUE(WriteFileBytes(FDir.File("Plan.VDF"), packed));

    for (const auto& [file, compressed] : {std::pair{"Plan.VTF", false}, std::pair{"Plan.VDF", true}}) {
        SCOPED_TRACE(file);
        TMemClientSet loaded(&FLog, "Plan");
        Configure(loaded);
        ASSERT_TRUE(loaded.LoadContainer(FDir.File(file), compressed));
        EXPECT_TRUE(loaded.TablesReady());
        for (int i = 0; i < FSet.Count(); ++i)
            EXPECT_EQ(Rows(loaded.GetClient(i)->Table()), Rows(FSet.GetClient(i)->Table()));
    }
    TMemClientSet broken(&FLog, "Plan");
    Configure(broken);
    // A short file of bytes that are not a compressed container, opened as compressed, fails to
    // load.
    ASSERT_TRUE(WriteFileBytes(FDir.File("Bad.VDF"), "@LHC junk"));
    EXPECT_FALSE(broken.LoadContainer(FDir.File("Bad.VDF"), true));
}

TEST_F(MemClientSetTest, AProjectStoredByTheManagerOpensWithEveryRowEqual)
{
    std::filesystem::create_directories(FDir.File("Projects"));
    TProjectDefn defn;
    // Projects folder, work folder FDir, Backups folder, then QZip's filter, extension and member
    // list.
    defn.Define(FDir.File("Projects"), FDir.Path(), FDir.File("Backups"), "", "", "", QZip::kFilter,
                QZip::kDefaultExt, QZip::ProjectMemberFiles(), false);
    TProjectManager manager(defn, nullptr, {});
    manager.SetTables(&FSet);
    // NewProject loads empty tables into FSet before FillProject adds rows to them.
    ASSERT_TRUE(manager.NewProject());
    FillProject(FSet);
    const std::string path = FDir.File("Projects/Plan.QPK");
    manager.SetFileName(path);
    ASSERT_TRUE(manager.StoreByExtension(path));
    // Removes the member files from the work folder, so that the opener must take every member
    // from Plan.QPK.
    manager.DeleteWorkFiles();

    TMemClientSet loaded(&FLog, UMem::kUnspecified);
    Configure(loaded);
    TProjectManager opener(defn, nullptr, {});
    opener.SetTables(&loaded);
    ASSERT_TRUE(opener.OpenProjectFile(path));
    EXPECT_TRUE(opener.TablesReady());
    for (int i = 0; i < FSet.Count(); ++i) {
        SCOPED_TRACE(FSet.GetClient(i)->Name());
        EXPECT_EQ(Rows(loaded.GetClient(i)->Table()), Rows(FSet.GetClient(i)->Table()));
    }

    // The same project with its NoteHdr member cut short is compromised and refused: the manager
    // keeps the path it had and no member file.
    const std::string hdr = ReadFileBytes(FDir.File("vm_NoteHdr.vm2"));
    TZipBuilder builder;
    for (const auto& member : QZip::ProjectMemberFiles()) {
        std::string bytes = ReadFileBytes(FDir.File(member));
        // Every member is copied unchanged except NoteHdr, which loses its last 40 bytes.
        builder.Add(member, member == "vm_NoteHdr.vm2" ? bytes.substr(0, bytes.size() - 40) : bytes);
    }
    ASSERT_TRUE(WriteFileBytes(FDir.File("Projects/Cut.QPK"), builder.Bytes()));
    // Clears earlier calls so that Messages holds only what this open shows.
    FGateway.Calls.clear();
    EXPECT_FALSE(opener.OpenProjectFile(FDir.File("Projects/Cut.QPK")));
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{QZip::kCompromised});
    EXPECT_FALSE(opener.TablesReady());
    EXPECT_EQ(opener.GetFileName(), path) << "the refused file's path is not taken";
    EXPECT_FALSE(opener.AnyWorkFileExists());
    (void)hdr;
}

} // namespace
