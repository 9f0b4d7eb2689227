// The reference stores over the real tables of open projects, with a scripted gateway, a recording
// shell and a private temporary folder of the test's own: loading, marks, the mark-and-sweep save,
// adding, editing, copying and opening each kind.

#include "FakeClipboard.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "RecordingShell.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempFolder.h"
#include "UMem.h"
#include "UtlStr.h"
#include "Variant.h"
#include "WPRichText.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "references/DataStore.h"
#include "references/ReferenceTargets.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using namespace UDataStore;

// One row of a reference table, every column this unit reads or writes.
struct TRow {
    // The key columns are named by the kind's key stem plus a digit. File is read and written only
    // for documents.
    std::string SK1, SK2, SK3, SK6, TBD, Descriptor, Value, KeyWords, Note1, Note2, File;
    // The defaulted comparison lets whole tables, stamps included, be compared with EXPECT_EQ
    // before and after a save.
    bool operator==(const TRow&) const = default;
};

// Prints the stored file by size only, so failure messages stay readable when the bytes hold zeros
// or unprintable values.
std::ostream& operator<<(std::ostream& out, const TRow& row)
{
    return out << "{" << row.SK1 << " " << row.SK2 << " " << row.SK3 << " " << row.SK6 << " TBD=" << row.TBD
               << " '" << row.Descriptor << "' '" << row.Value << "' kw='" << row.KeyWords << "' file "
               << row.File.size() << " bytes}";
}

class DataStoreTest : public ::testing::Test
{
protected:
    // The table of each kind is found through the client name that KindTable gives for it.
    TmtxMemTable& Table(TComDoc& project, int kind)
    {
        return project.Tables().ClientByName(KindTable(kind).Client)->Table();
    }

    // Appends a row as another program run would have written it.
    void AddRow(TComDoc& project, int kind, const TRow& row)
    {
        TmtxMemTable& table = Table(project, kind);
        const std::string stem = KindTable(kind).KeyStem;
        // Rows appended here bypass the store set, so the set sees them only after
        // LoadFromProject.
        table.Append();
        table.FieldByName(stem + "1")->SetAsString(row.SK1);
        table.FieldByName(stem + "2")->SetAsString(row.SK2);
        table.FieldByName(stem + "3")->SetAsString(row.SK3);
        table.FieldByName(stem + "6")->SetAsString(row.SK6);
        table.FieldByName("TBD")->SetAsString(row.TBD);
        table.FieldByName("Descriptor")->SetAsString(row.Descriptor);
        table.FieldByName(KindTable(kind).ValueColumn)->SetAsString(row.Value);
        // Key words and notes are blob columns and take raw bytes, line breaks included; the
        // loader splits them into lines.
        table.FieldByName("KeyWords")->SetBlobBytes(row.KeyWords);
        table.FieldByName("Note1")->SetBlobBytes(row.Note1);
        table.FieldByName("Note2")->SetBlobBytes(row.Note2);
        // Only the document table has a Fileblob column to fill.
        if (kind == rkDocument)
            table.FieldByName("Fileblob")->SetBlobBytes(row.File);
        table.Post();
    }

    // A row with the given key and value and old keys of its own.
    static TRow Row(const std::string& sk3, const std::string& value, const std::string& descriptor = "")
    {
        // SK1 and SK2 are built from SK3, so each row's stamps differ from every other row's. SK6
        // is "OTHER" rather than the fake user "ME", so a renewed stamp shows as a change.
        return {"1111" + sk3, "2222" + sk3, sk3, "OTHER", "", descriptor, value, "", "", "", ""};
    }

    // The rows of a table in SK3 order.
    std::vector<TRow> Rows(TComDoc& project, int kind)
    {
        TmtxMemTable& table = Table(project, kind);
        const std::string stem = KindTable(kind).KeyStem;
        // Indexing on the third key gives an order that does not depend on the order of appends.
        // For example, a generated key beginning with a digit comes before "L1".
        table.SetIndexName(stem + "3");
        std::vector<TRow> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            auto text = [&](const std::string& name) { return table.FieldByName(name)->AsString(); };
            auto bytes = [&](const std::string& name) { return table.FieldByName(name)->BlobBytes(); };
            rows.push_back({text(stem + "1"), text(stem + "2"), text(stem + "3"), text(stem + "6"),
                            text("TBD"), text("Descriptor"), text(KindTable(kind).ValueColumn),
                            bytes("KeyWords"), bytes("Note1"), bytes("Note2"),
                            kind == rkDocument ? bytes("Fileblob") : ""});
        }
        return rows;
    }

    std::vector<std::vector<TRow>> AllRows(TComDoc& project)
    {
        std::vector<std::vector<TRow>> all;
        // Walks the kinds from rkLocation to rkEmail in order, so two snapshots compare table by
        // table.
        for (int kind = rkLocation; kind <= rkEmail; ++kind)
            all.push_back(Rows(project, kind));
        return all;
    }

    // The reference of the set with the key.
    TDataStore* Find(const std::string& sk3)
    {
        // Linear search by SK3 that returns the first match, or null when none has the key.
        for (const auto& store : FSet.Stores())
            if (store->SK3 == sk3)
                return store.get();
        return nullptr;
    }

    // The private temporary folder is where Open writes copies of stored documents.
    std::string TempPath(const std::string& name) { return FTemp.Path() + "/" + name; }

    TOpenProjects FOpen;
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    TFakeClipboard FClipboard;
    TSeamGuard<TClipboardPort> FClipboardGuard{&FClipboard, InstallClipboard};
    // Built inside FOpen's directory, so FOpen has to be declared above it. Each seam guard
    // follows its fake, so the guards are destroyed first.
    TPrivateTempFolder FTemp{FOpen.Dir.Path()};
    TSeamGuard<TTempFolder> FTempGuard{&FTemp, InstallTempFolder};
    // Two distinct projects, so a save to one can be checked against the other's tables.
    TComDoc& FA = FOpen.NewProject();
    TComDoc& FB = FOpen.NewProject();
    // Declared last, so it is destroyed first, before the projects its stores point to.
    TDataStoreSet FSet;
};

// --- listing ----------------------------------------------------------------------------------------

TEST_F(DataStoreTest, TheListingLinePadsOrCutsDescriptorAndValueAndQuotesKeyWords)
{
    // Forty characters, longer than the 36-column descriptor field, to show cutting.
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    // The listing is the descriptor padded or cut to 36 columns, then the value padded or cut to
    // 48, then the key words joined by commas. In the first case, "Tool" plus 32 blanks makes 36
    // columns and the 7-character value plus 41 blanks makes 48. A key word is quoted when it
    // holds a blank, is empty or contains a quote, and inner quotes are doubled.
    const struct {
        std::string Descriptor;
        std::string Value;
        std::vector<std::string> KeyWords;
        std::string Expected;
    } cases[] = {
        {"Tool",
         "C:\\Work",
         {"two words"},
         "Tool" + std::string(32, ' ') + "C:\\Work" + std::string(41, ' ') + "\"two words\""},
        {forty, "x", {}, forty.substr(0, 36) + "x" + std::string(47, ' ')},
        {"   ", "x", {}, std::string(36, ' ') + "x" + std::string(47, ' ')},
        {"", std::string(50, 'v'), {"a", "b"}, std::string(36, ' ') + std::string(48, 'v') + "a,b"},
        {"D", "x", {""}, UtlStr::PadRight("D", 36) + UtlStr::PadRight("x", 48) + "\"\""},
        {"D",
         "x",
         {"say \"hi\"", "plain"},
         UtlStr::PadRight("D", 36) + UtlStr::PadRight("x", 48) + "\"say \"\"hi\"\"\",plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        // A new store per case; they accumulate in FSet, but only the one just returned is read.
        TDataStore* store = FSet.AddStore(rkLocation, &FA);
        store->Descriptor = c.Descriptor;
        store->Value = c.Value;
        store->KeyWords = c.KeyWords;
        EXPECT_EQ(store->ListingText(), c.Expected);
    }
}

// --- loading and marks --------------------------------------------------------------------------------

TEST_F(DataStoreTest, LoadingSkipsBlankValuesAndMarksWhatTheItemUses)
{
    // The blanks around the value show that loading keeps values as stored.
    TRow folder = Row("L1", " /data/plans ", "Plans");
    // Key words stored as CRLF-separated bytes load as separate entries.
    folder.KeyWords = "alpha\r\nbeta";
    folder.Note1 = "first note";
    AddRow(FA, rkLocation, folder);
    // A value of only blanks is not loaded at all.
    AddRow(FA, rkLocation, Row("L2", "   "));
    AddRow(FA, rkLocation, Row("L3", "/data/other"));
    AddRow(FA, rkWebAddress, Row("W1", "http://example.com"));
    AddRow(FA, rkEmail, Row("E1", "ann@example.org"));
    TSubdoc& item = TOpenProjects::AddItem(FA, "Item");
    item.LocAddresses.Add("l3"); // keys compare without regard to letter case
    item.EmlAddresses.Add("E1");

    // With a null item every loaded reference is marked Linked.
    FSet.LoadFromProject(&FA, nullptr);
    ASSERT_EQ(FSet.Count(), 4) << "the blank row is not loaded";
    TDataStore* plans = Find("L1");
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(plans->Value, " /data/plans ") << "kept as stored";
    EXPECT_EQ(plans->Descriptor, "Plans");
    EXPECT_EQ(plans->KeyWords, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(plans->Note1, std::vector<std::string>{"first note"});
    EXPECT_EQ(plans->SK6, "") << "a loaded reference has no writer of its own";
    EXPECT_EQ(plans->Project, &FA);
    for (const auto& store : FSet.Stores())
        EXPECT_TRUE(store->Linked) << "without an item every reference is marked";
    // Stores appear in kind order, and within a kind in key order.
    const std::vector<int> kinds = {FSet.GetStore(0)->Kind, FSet.GetStore(1)->Kind, FSet.GetStore(2)->Kind,
                                    FSet.GetStore(3)->Kind};
    EXPECT_EQ(kinds, (std::vector<int>{rkLocation, rkLocation, rkWebAddress, rkEmail}));

    FSet.Clear();
    // With an item, only references whose keys appear in that item's list for their kind are
    // marked, here L3 and E1.
    FSet.LoadFromProject(&FA, &item);
    std::vector<std::string> marked;
    for (const auto& store : FSet.Stores())
        if (store->Linked)
            marked.push_back(store->SK3);
    EXPECT_EQ(marked, (std::vector<std::string>{"L3", "E1"}));
    EXPECT_TRUE(Find("L3")->IsLinkedTo(&item));
    EXPECT_FALSE(Find("W1")->IsLinkedTo(&item));
    // IsLinkedTo is false for a null item even when the reference is marked.
    EXPECT_FALSE(Find("L3")->IsLinkedTo(nullptr));
}

// A table whose rows are all visible is read from its stored records in place; one that hides rows
// (a filter here, which hides none) is walked row by row. Both read the same references.
TEST_F(DataStoreTest, LoadingReadsTheSameReferencesInPlaceAsByWalkingTheTable)
{
    // Rows are appended out of key order and hold a blank value, a long value, and notes with lone
    // CR, lone LF and doubled CRLF breaks, so both reading paths meet each case.
    const struct {
        const char* Key;
        std::string Value, KeyWords, Note1, Note2;
    } rows[] = {
        {"L4", " /data/plans ", "alpha\r\nbeta", "first note", ""},
        {"L2", "   ", "", "", ""},
        {"L1", std::string(100, 'p'), "\r\n", "one\rtwo\nthree", "last line empty\r\n\r\n"},
        {"L3", "/data/other", "", "", "trailing break\r\n"},
    };
    for (const auto& row : rows) {
        TRow stored = Row(row.Key, row.Value, std::string("about ") + row.Key);
        stored.KeyWords = row.KeyWords;
        stored.Note1 = row.Note1;
        stored.Note2 = row.Note2;
        AddRow(FA, rkLocation, stored);
    }
    AddRow(FA, rkWebAddress, Row("W1", "http://example.com"));
    TSubdoc& item = TOpenProjects::AddItem(FA, "Item");
    item.LocAddresses.Add("L1");

    struct TLoaded {
        std::string SK3, Value, Descriptor;
        std::vector<std::string> KeyWords, Note1, Note2;
        bool Linked;
        bool operator==(const TLoaded&) const = default;
    };
    auto load = [&] {
        FSet.Clear();
        FSet.LoadFromProject(&FA, &item);
        std::vector<TLoaded> loaded;
        for (const auto& store : FSet.Stores())
            loaded.push_back({store->SK3, store->Value, store->Descriptor, store->KeyWords, store->Note1,
                              store->Note2, store->Linked});
        return loaded;
    };
    // No table filters yet, so this load reads the stored records in place.
    const std::vector<TLoaded> inPlace = load();
    ASSERT_EQ(inPlace.size(), 4u);
    EXPECT_EQ(inPlace[0].SK3, "L1") << "in key order";
    EXPECT_TRUE(inPlace[0].Linked);
    // A lone CR and a lone LF each break a line.
    EXPECT_EQ(inPlace[0].Note1, (std::vector<std::string>{"one", "two", "three"}));
    // One trailing CRLF adds no line, so "\r\n\r\n" at the end leaves a single empty line.
    EXPECT_EQ(inPlace[0].Note2, (std::vector<std::string>{"last line empty", ""}));
    // Key words of just "\r\n" load as one empty entry, not as none.
    EXPECT_EQ(inPlace[0].KeyWords, std::vector<std::string>{""});
    for (int kind = rkLocation; kind <= rkEmail; ++kind) {
        // A filter that accepts every row still makes HidesRecords true, which sends the next load
        // through the row-by-row walk.
        Table(FA, kind).OnFilterRecord = [](TDataSet*) { return true; };
        Table(FA, kind).SetFiltered(true);
    }
    EXPECT_TRUE(Table(FA, rkLocation).HidesRecords());
    EXPECT_EQ(load(), inPlace);
}

TEST_F(DataStoreTest, MarksGoIntoTheItemsKeyListsAndListingsReadTheLists)
{
    AddRow(FA, rkLocation, Row("L1", "/one"));
    AddRow(FA, rkLocation, Row("L2", "/two"));
    AddRow(FA, rkDocument, Row("D1", "report.txt"));
    AddRow(FB, rkLocation, Row("L9", "/b"));
    TSubdoc& item = TOpenProjects::AddItem(FA, "Item");
    item.LocAddresses.Add("L1");
    // A list entry that is not a key matches no reference and is not listed.
    item.LocAddresses.Add("old plain text");
    FSet.LoadFromProject(&FA, &item);
    // FB is loaded without an item, so its L9 is marked.
    FSet.LoadFromProject(&FB, nullptr);

    std::vector<TReferenceLine> lines;
    // ListLinked reads the item's key lists rather than the marks, giving each line the value text
    // and the matching store.
    FSet.ListLinked(lines, rkLocation, &item);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, "/one");
    EXPECT_EQ(lines[0].Reference, Find("L1"));

    // The marks, not the lists, decide what the item keeps; every project's references count.
    Find("L1")->Linked = false;
    Find("L2")->Linked = true;
    Find("D1")->Linked = true;
    // LinkToItem rewrites each of the item's lists from the marks of every store in the set, FB's
    // L9 included. L1 and the plain-text entry drop out.
    FSet.LinkToItem(&item);
    EXPECT_EQ(item.LocAddresses.Strings(), (std::vector<std::string>{"L2", "L9"}));
    EXPECT_EQ(item.DocAddresses.Strings(), std::vector<std::string>{"D1"});
    EXPECT_TRUE(item.WebAddresses.Empty());
    EXPECT_TRUE(FSet.AnyLinked(rkDocument));
    EXPECT_FALSE(FSet.AnyLinked(rkEmail));

    std::vector<TDataStore*> collected;
    FSet.CollectLinked(collected, rkLocation);
    // CollectLinked returns the marked stores of one kind in set order.
    EXPECT_EQ(collected, (std::vector<TDataStore*>{Find("L2"), Find("L9")}));
    FSet.UnlinkAll();
    EXPECT_FALSE(FSet.AnyLinked(rkLocation));

    TDataStore* removed = Find("L2");
    // Remove reports whether the store was in the set, so a second removal returns false.
    EXPECT_TRUE(FSet.Remove(removed));
    EXPECT_FALSE(FSet.Contains(removed));
    EXPECT_FALSE(FSet.Remove(removed));
    // Kinds 0 and 5 fall outside the accepted range and give no store.
    EXPECT_EQ(FSet.AddStore(0, &FA), nullptr);
    EXPECT_EQ(FSet.AddStore(5, &FA), nullptr);
}

// --- saving -----------------------------------------------------------------------------------------

TEST_F(DataStoreTest, ASaveKeepsOneRowPerReferenceAndSweepsTheRest)
{
    AddRow(FA, rkLocation, Row("L1", "/one"));
    AddRow(FA, rkLocation, Row("L2", "   "));
    AddRow(FA, rkWebAddress, Row("W1", "http://one.example"));
    AddRow(FA, rkWebAddress, Row("W2", "http://two.example"));
    AddRow(FA, rkWebAddress, Row("W3", "http://three.example"));
    AddRow(FA, rkWebAddress, Row("W4", "http://four.example"));
    // L2 is skipped on load because its value is blank, so no reference names its row.
    FSet.LoadFromProject(&FA, nullptr);
    // Two neighbouring rows that no reference names, and the last row of its table.
    FSet.Remove(Find("W2"));
    FSet.Remove(Find("W3"));
    TDataStore* fresh = FSet.AddStore(rkEmail, &FA);
    fresh->SK3 = "E1"; // a reference without a value is written all the same
    TDataStore* keyless = FSet.AddStore(rkLocation, &FA);
    keyless->Value = "/keyless"; // a key is required: it gets one of its own

    // The save writes a row for each of FA's references and deletes rows whose key no reference
    // has: L2, W2 and W3.
    FSet.SaveToProject(&FA);

    const auto locations = Rows(FA, rkLocation);
    ASSERT_EQ(locations.size(), 2u) << "the blank row was not loaded, so it is swept";
    // A missing key is replaced by a generated 20-character one.
    EXPECT_EQ(keyless->SK3.size(), 20u);
    EXPECT_EQ(locations[0].SK3, keyless->SK3) << "digits sort first";
    EXPECT_EQ(locations[0].Value, "/keyless");
    EXPECT_EQ(locations[1].SK3, "L1");
    const auto webs = Rows(FA, rkWebAddress);
    ASSERT_EQ(webs.size(), 2u);
    EXPECT_EQ(webs[0].SK3, "W1");
    EXPECT_EQ(webs[1].SK3, "W4");
    const auto emails = Rows(FA, rkEmail);
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails[0].Value, "");
    // Every written row, kept or new, gets TBD set to "N".
    for (const auto& rows : AllRows(FA))
        for (const TRow& row : rows)
            EXPECT_EQ(row.TBD, "N") << row;

    // The next load skips the empty value and the save after it removes its row.
    FSet.Clear();
    FSet.LoadFromProject(&FA, nullptr);
    FSet.SaveToProject(&FA);
    EXPECT_TRUE(Rows(FA, rkEmail).empty());
}

TEST_F(DataStoreTest, ASaveRenewsTheStampsOfChangedReferencesOnly)
{
    AddRow(FA, rkLocation, Row("L1", "/one", "Same"));
    AddRow(FA, rkLocation, Row("L2", "/two", "Before"));
    TRow document = Row("D1", "report.txt");
    document.File = std::string("stored\0bytes", 12);
    AddRow(FA, rkDocument, document);
    const auto before = Rows(FA, rkLocation);
    FSet.LoadFromProject(&FA, nullptr);
    Find("L2")->Descriptor = "After";
    Find("D1")->KeyWords = {"quarterly"};
    TDataStore* added = FSet.AddStore(rkLocation, &FA);
    added->SK3 = "L3";
    added->Value = "/three";

    FSet.SaveToProject(&FA);

    const auto after = Rows(FA, rkLocation);
    ASSERT_EQ(after.size(), 3u);
    // The untouched reference's row differs from before only in TBD.
    TRow unchanged = before[0];
    unchanged.TBD = "N";
    EXPECT_EQ(after[0], unchanged) << "an untouched reference keeps SK1, SK2 and SK6";
    EXPECT_EQ(after[1].SK1, before[1].SK1) << "the identity stays";
    // A changed reference keeps SK1 but gets a new SK2, and the current user goes into SK6.
    EXPECT_NE(after[1].SK2, before[1].SK2);
    EXPECT_EQ(after[1].SK6, "ME");
    EXPECT_EQ(after[1].Descriptor, "After");
    EXPECT_EQ(after[2].SK3, "L3");
    EXPECT_EQ(after[2].SK6, "ME");
    // A new reference gets generated 20-character SK1 and SK2.
    EXPECT_EQ(after[2].SK1.size(), 20u);
    EXPECT_EQ(after[2].SK2.size(), 20u);
    const auto documents = Rows(FA, rkDocument);
    ASSERT_EQ(documents.size(), 1u);
    // The file bytes, with their embedded zero, come through the save unchanged.
    EXPECT_EQ(documents[0].File, document.File) << "the stored file survives a save";
    // A single key word is written as its text with no separator.
    EXPECT_EQ(documents[0].KeyWords, "quarterly");
    EXPECT_NE(documents[0].SK2, document.SK2);

    // A second save of the same set changes no stamp at all.
    const auto saved = AllRows(FA);
    FSet.SaveToProject(&FA);
    EXPECT_EQ(AllRows(FA), saved);
}

TEST_F(DataStoreTest, SavingOneProjectLeavesAnotherProjectsTablesUnchanged)
{
    AddRow(FA, rkLocation, Row("L1", "/a"));
    AddRow(FB, rkLocation, Row("M1", "/b1"));
    AddRow(FB, rkLocation, Row("M2", "/b2"));
    TRow document = Row("D1", "b.txt");
    document.File = "bytes of b";
    AddRow(FB, rkDocument, document);
    FSet.LoadFromProject(&FA, nullptr);
    FSet.LoadFromProject(&FB, nullptr);
    // FB's references are changed and one is removed in the set, but only FA is saved.
    Find("M1")->Descriptor = "changed in the set";
    FSet.Remove(Find("M2"));
    Find("L1")->Descriptor = "A's change";
    const auto other = AllRows(FB);

    FSet.SaveToProject(&FA);

    EXPECT_EQ(AllRows(FB), other);
    ASSERT_EQ(Rows(FA, rkLocation).size(), 1u);
    EXPECT_EQ(Rows(FA, rkLocation)[0].Descriptor, "A's change");
}

// --- adding -----------------------------------------------------------------------------------------

TEST_F(DataStoreTest, AWebAddressBeginningWithWwwGetsHttpInFront)
{
    const struct {
        const char* Answer;
        const char* Value;
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"  www.example.com  ", "http://www.example.com"},
        {"WWW.example.com", "WWW.example.com"},
        {"see www.example.com", "see www.example.com"},
        {"example.com", "example.com"},
        {" https://example.com ", "https://example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // The recorded calls are cleared so each case sees exactly one input box.
        FGateway.Calls.clear();
        FGateway.AnswerText(c.Answer);
        TDataStore* store = FSet.AddNew(rkWebAddress, &FA);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->Value, c.Value);
        // A new web address gets kNoDescriptor and a 20-character key, and becomes LastChanged.
        EXPECT_EQ(store->Descriptor, kNoDescriptor);
        EXPECT_EQ(store->SK3.size(), 20u);
        EXPECT_EQ(FSet.LastChanged, store);
        ASSERT_EQ(FGateway.Calls.size(), 1u);
        // Caption, prompt and default text of the input box.
        EXPECT_EQ(FGateway.Calls[0].Caption, "Internet");
        EXPECT_EQ(FGateway.Calls[0].Text, "Web Address");
        EXPECT_EQ(FGateway.Calls[0].Value, "New Web Address");
    }
}

TEST_F(DataStoreTest, AFolderOrEmailAddressIsTakenTrimmed)
{
    FGateway.AnswerText("  /data/plans  ");
    TDataStore* folder = FSet.AddNew(rkLocation, &FA);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Value, "/data/plans");
    // With no current value, the folder dialog starts at "c:\\".
    EXPECT_EQ(FGateway.Calls.back().FolderRequest.StartFolder, "c:\\");

    FGateway.AnswerText(" ann@example.org ");
    TDataStore* email = FSet.AddNew(rkEmail, &FA);
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->Value, "ann@example.org");
    EXPECT_EQ(email->SK6, "ME");
    EXPECT_EQ(FGateway.Calls.back().Text, "Email Address");
    EXPECT_EQ(FGateway.Calls.back().Value, "New Email Address");
    EXPECT_EQ(FSet.LastChanged, email);

    // Editing starts from the current value; a cancelled edit keeps it.
    FGateway.AnswerText("  bob@example.org");
    // Edit offers the current value as the default and stores the trimmed answer.
    EXPECT_TRUE(email->Edit());
    EXPECT_EQ(FGateway.Calls.back().Value, "ann@example.org");
    EXPECT_EQ(email->Value, "bob@example.org");
    FGateway.AnswerCancel();
    // A cancelled edit returns false and keeps the value.
    EXPECT_FALSE(email->Edit());
    EXPECT_EQ(email->Value, "bob@example.org");
    FGateway.AnswerText("/data/other ");
    EXPECT_TRUE(folder->Edit());
    // Editing a folder starts the dialog at its current value.
    EXPECT_EQ(FGateway.Calls.back().FolderRequest.StartFolder, "/data/plans");
    EXPECT_EQ(folder->Value, "/data/other");
}

TEST_F(DataStoreTest, ACancelledAddCreatesNoReference)
{
    AddRow(FA, rkDocument, Row("D1", "report.txt"));
    // A file with the stored document's name exists, so picking it leads to the replace question.
    const std::string file = FOpen.Dir.File("report.txt");
    ASSERT_TRUE(WriteFileBytes(file, "new contents"));
    const auto stored = AllRows(FA);
    const struct {
        const char* Name;
        int Kind;
        // Each script cancels a different dialog. No or Cancel to the replace question also adds
        // nothing.
        std::function<void(TScriptedGateway&)> Script;
    } cases[] = {
        {"folder dialog", rkLocation, [](TScriptedGateway& g) { g.AnswerCancel(); }},
        {"web address box", rkWebAddress, [](TScriptedGateway& g) { g.AnswerCancel(); }},
        {"e-mail address box", rkEmail, [](TScriptedGateway& g) { g.AnswerCancel(); }},
        {"file dialog", rkDocument, [](TScriptedGateway& g) { g.AnswerCancel(); }},
        {"replace: No", rkDocument, [&](TScriptedGateway& g) { g.AnswerFiles({file}).Answer(mrNo); }},
        {"replace: Cancel", rkDocument, [&](TScriptedGateway& g) { g.AnswerFiles({file}).Answer(mrCancel); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Script(FGateway);
        EXPECT_EQ(FSet.AddNew(c.Kind, &FA), nullptr);
        EXPECT_EQ(FSet.Count(), 0);
        EXPECT_EQ(FSet.LastChanged, nullptr);
        // Every scripted answer is consumed, showing the dialogs ran as far as the script expects.
        EXPECT_EQ(FGateway.PendingAnswers(), 0u);
        // The project's tables are exactly as before each cancelled add.
        EXPECT_EQ(AllRows(FA), stored);
    }
}

TEST_F(DataStoreTest, AStoredDocumentIsAddedWithTheFilesBytes)
{
    // Bytes with an embedded zero and a high byte, to check they are stored unchanged.
    const std::string bytes("PK\x03\x04\0binary\xff", 12);
    const std::string file = FOpen.Dir.File("plan.ods");
    ASSERT_TRUE(WriteFileBytes(file, bytes));
    FGateway.AnswerFiles({file});

    TDataStore* document = FSet.AddNew(rkDocument, &FA);

    ASSERT_NE(document, nullptr) << FOpen.LogText();
    // The value is the file's name without its folder.
    EXPECT_EQ(document->Value, "plan.ods");
    EXPECT_EQ(document->Descriptor, kNewFile);
    EXPECT_EQ(document->SK6, "ME");
    EXPECT_EQ(FSet.LastChanged, document);
    // A single message is shown, of information type.
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{kFileAdded});
    EXPECT_EQ(FGateway.Calls.back().Type, mtInformation);
    const auto rows = Rows(FA, rkDocument);
    // AddNew writes the row at once with the bytes and SK6, but leaves the descriptor empty until
    // SaveToProject writes it.
    ASSERT_EQ(rows.size(), 1u) << "the row is written at once";
    EXPECT_EQ(rows[0].SK3, document->SK3);
    EXPECT_EQ(rows[0].Value, "plan.ods");
    EXPECT_EQ(rows[0].File, bytes);
    EXPECT_EQ(rows[0].SK6, "ME");
    EXPECT_EQ(rows[0].Descriptor, "") << "written by the next save";

    FSet.SaveToProject(&FA);
    EXPECT_EQ(Rows(FA, rkDocument)[0].Descriptor, kNewFile);
    EXPECT_EQ(Rows(FA, rkDocument)[0].File, bytes);
}

TEST_F(DataStoreTest, ReplacingAStoredDocumentKeepsItsKeyAndReadsTheNewFileFirst)
{
    TRow old = Row("D1", "report.txt", "Old report");
    old.File = "old bytes";
    AddRow(FA, rkDocument, old);
    TSubdoc& item = TOpenProjects::AddItem(FA, "Item");
    item.DocAddresses.Add("D1");
    const std::string file = FOpen.Dir.File("report.txt");
    ASSERT_TRUE(WriteFileBytes(file, "new bytes"));

    // A file that cannot be read after Yes leaves the stored one as it was and no reference.
    FGateway.AnswerFiles({FOpen.Dir.File("gone/report.txt")}).Answer(mrYes);
    // The failed read is logged under procedure "Add" and category ecStorage.
    EXPECT_EQ(FSet.AddNew(rkDocument, &FA), nullptr);
    EXPECT_EQ(Rows(FA, rkDocument), std::vector<TRow>{old});
    ASSERT_GE(FOpen.Log.Count(), 1);
    EXPECT_EQ(FOpen.Log.Items(FOpen.Log.Count() - 1)->Procedure, "Add");
    EXPECT_EQ(FOpen.Log.Items(FOpen.Log.Count() - 1)->Category, ecStorage);
    EXPECT_EQ(FSet.Count(), 0);

    FGateway.Calls.clear();
    // With a readable file, Yes to the warning with Yes, No and Cancel buttons replaces the stored
    // one.
    FGateway.AnswerFiles({file}).Answer(mrYes);
    TDataStore* document = FSet.AddNew(rkDocument, &FA);
    ASSERT_NE(document, nullptr) << FOpen.LogText();
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{kFileExists, kFileReplaced}));
    EXPECT_EQ(FGateway.Calls[1].Type, mtWarning);
    EXPECT_EQ(FGateway.Calls[1].Buttons, mbYesNoCancel);
    // The key D1 is kept while SK1 and SK2 are renewed and the descriptor is emptied.
    EXPECT_EQ(document->SK3, "D1") << "items that referred to the document still do";
    const auto rows = Rows(FA, rkDocument);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SK3, "D1");
    EXPECT_EQ(rows[0].File, "new bytes");
    EXPECT_EQ(rows[0].SK6, "ME");
    EXPECT_NE(rows[0].SK1, old.SK1);
    EXPECT_NE(rows[0].SK2, old.SK2);
    EXPECT_EQ(rows[0].Descriptor, "");

    FSet.Clear();
    // After a reload, the item's list still finds the replaced document.
    FSet.LoadFromProject(&FA, &item);
    std::vector<TReferenceLine> lines;
    FSet.ListLinked(lines, rkDocument, &item);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, "report.txt");
}

TEST_F(DataStoreTest, RenamingAStoredDocumentKeepsItsBytes)
{
    TRow document = Row("D1", "report.txt");
    document.File = "contents";
    AddRow(FA, rkDocument, document);
    FSet.LoadFromProject(&FA, nullptr);
    FGateway.AnswerText(" summary.txt ");
    TDataStore* stored = Find("D1");
    // For a stored document, Edit is a rename box. The answer is trimmed and the file bytes are
    // left alone.
    EXPECT_TRUE(stored->Edit());
    EXPECT_EQ(FGateway.Calls.back().Caption, "Rename");
    EXPECT_EQ(FGateway.Calls.back().Text, "Stored File");
    EXPECT_EQ(stored->Value, "summary.txt");
    EXPECT_EQ(stored->SK6, "ME");
    FSet.SaveToProject(&FA);
    const auto rows = Rows(FA, rkDocument);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Value, "summary.txt");
    EXPECT_EQ(rows[0].File, "contents");
}

TEST_F(DataStoreTest, AStoredDocumentCopiedIntoAnotherProjectCarriesItsContents)
{
    TRow document = Row("D1", "report.txt", "Report");
    document.File = std::string("\0\1\2 contents", 12);
    document.KeyWords = "finance";
    AddRow(FA, rkDocument, document);
    FSet.LoadFromProject(&FA, nullptr);
    TDataStore* source = Find("D1");
    source->Linked = true;
    TDataStore* copy = FSet.AddStore(rkDocument, &FB);
    copy->Linked = true;

    // AssignAsNew copies the value, descriptor and key words, gives a new 20-character key and the
    // current user, and clears the Linked mark even though both stores were marked.
    copy->AssignAsNew(*source);

    EXPECT_NE(copy->SK3, "D1");
    EXPECT_EQ(copy->SK3.size(), 20u);
    EXPECT_EQ(copy->SK6, "ME");
    EXPECT_EQ(copy->Value, "report.txt");
    EXPECT_EQ(copy->Descriptor, "Report");
    EXPECT_EQ(copy->KeyWords, std::vector<std::string>{"finance"});
    EXPECT_FALSE(copy->Linked);
    const auto sourceRows = AllRows(FA);

    // Saving FB writes the copy with the source's bytes and leaves FA's tables as they were.
    FSet.SaveToProject(&FB);

    const auto rows = Rows(FB, rkDocument);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SK3, copy->SK3);
    EXPECT_EQ(rows[0].File, document.File);
    EXPECT_EQ(AllRows(FA), sourceRows);
}

// --- opening ----------------------------------------------------------------------------------------

TEST_F(DataStoreTest, AStoredDocumentOpensAsAPrivateCopyOfItsBytes)
{
    TRow document = Row("D1", "report.txt");
    document.File = std::string("line one\r\n\0\xfe end", 16);
    AddRow(FA, rkDocument, document);
    FSet.LoadFromProject(&FA, nullptr);

    // With no editor, the document is opened as a file in the private folder.
    Find("D1")->Open(nullptr);

    // The copy is named by the stored value with '$' in front.
    const std::string path = TempPath("$report.txt");
    ASSERT_EQ(FShell.Calls.size(), 1u) << FOpen.LogText();
    EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
    EXPECT_EQ(FShell.Calls[0].Target, path);
    EXPECT_EQ(ReadFileBytes(path), document.File);
    struct stat info {
    };
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The copy is a regular file readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(DataStoreTest, AStoredNameCannotLeadTheCopyOutOfThePrivateFolder)
{
    TRow document = Row("D1", "x");
    document.File = "bytes";
    AddRow(FA, rkDocument, document);
    FSet.LoadFromProject(&FA, nullptr);
    TDataStore* stored = Find("D1");
    // Names are cut to their last part after '/' or '\\' and trimmed, and control characters
    // become '_'. A value that leaves no file name, such as "..", a trailing separator or a final
    // "..", is refused with a message that names it.
    const struct {
        const char* Value;
        const char* Name; // "" when refused
    } cases[] = {
        {"../../etc/passwd", "$passwd"},
        {"..\\..\\boot.ini", "$boot.ini"},
        {"/tmp/abs.txt", "$abs.txt"},
        {"bad\nname\t.txt", "$bad_name_.txt"},
        {" spaced.txt ", "$spaced.txt"},
        {"..", ""},
        {"folder/", ""},
        {"a/..", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        FShell.Calls.clear();
        FGateway.Calls.clear();
        stored->Value = c.Value;
        stored->Open(nullptr);
        if (*c.Name) {
            ASSERT_EQ(FShell.Calls.size(), 1u);
            EXPECT_EQ(FShell.Calls[0].Target, TempPath(c.Name));
            EXPECT_EQ(ReadFileBytes(TempPath(c.Name)), "bytes");
            EXPECT_TRUE(FGateway.Messages().empty());
        } else {
            EXPECT_TRUE(FShell.Calls.empty());
            ASSERT_EQ(FGateway.Messages().size(), 1u);
            EXPECT_EQ(FGateway.Messages()[0], std::string(kFileNameRefused) + "\r\n" + c.Value);
        }
    }
    // After every case, each file in the private folder still begins with '$'.
    for (const auto& entry : fs::directory_iterator(FTemp.Path()))
        EXPECT_EQ(entry.path().filename().string()[0], '$') << entry.path();
}

TEST_F(DataStoreTest, AnEarlierFileOrLinkOfTheSameNameIsReplacedNotFollowed)
{
    TRow document = Row("D1", "report.txt");
    document.File = "fresh";
    AddRow(FA, rkDocument, document);
    FSet.LoadFromProject(&FA, nullptr);
    const std::string victim = FOpen.Dir.File("victim.txt");
    ASSERT_TRUE(WriteFileBytes(victim, "keep me"));
    // A link already stands at the copy's path and points at a file outside the folder.
    ASSERT_EQ(::symlink(victim.c_str(), TempPath("$report.txt").c_str()), 0);

    Find("D1")->Open(nullptr);

    // The link is replaced by a regular file holding the stored bytes, and its old target keeps
    // its contents.
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(TempPath("$report.txt")));
    EXPECT_EQ(ReadFileBytes(TempPath("$report.txt")), "fresh");
    ASSERT_EQ(FShell.Calls.size(), 1u);
}

TEST_F(DataStoreTest, OpeningADocumentWhoseRowIsGoneTellsTheUserAndOpensNothing)
{
    // An earlier copy is already at the path this document would use.
    ASSERT_TRUE(WriteFileBytes(TempPath("$report.txt"), "left from earlier"));
    TDataStore* stored = FSet.AddStore(rkDocument, &FA);
    stored->SK3 = "MISSING";
    stored->Value = "report.txt";

    // No row has the key MISSING, so the user gets a message, nothing opens, and the earlier copy
    // is left as it was.
    stored->Open(nullptr);

    EXPECT_TRUE(FShell.Calls.empty());
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{std::string(kStoredFileMissing) + "\r\nreport.txt"});
    EXPECT_EQ(ReadFileBytes(TempPath("$report.txt")), "left from earlier");
}

TEST_F(DataStoreTest, WebAddressesOpenOnlyAsWebUrls)
{
    TDataStore* web = FSet.AddStore(rkWebAddress, &FA);
    web->Value = "www.example.com/page";
    web->Open(nullptr);
    // A value with another scheme is refused with a message naming it.
    web->Value = "file:///etc/passwd";
    web->Open(nullptr);
    // OpenHomePage opens kHomePage through the shell.
    web->OpenHomePage();

    ASSERT_EQ(FShell.Calls.size(), 2u);
    EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
    EXPECT_EQ(FShell.Calls[0].Target, "http://www.example.com/page");
    EXPECT_EQ(FShell.Calls[1].Target, kHomePage);
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{std::string(kWebAddressRefused) + "\r\nfile:///etc/passwd"});
}

TEST_F(DataStoreTest, FoldersOpenOnlyWhenTheyAreFolders)
{
    const std::string folder = FOpen.Dir.File("plans");
    fs::create_directory(folder);
    ASSERT_TRUE(WriteFileBytes(FOpen.Dir.File("plain.txt"), "x"));
    TDataStore* location = FSet.AddStore(rkLocation, &FA);
    // A folder opens with the verb EXPLORE after trimming. A plain file and a missing path are
    // each refused with a message.
    for (const std::string& value :
         {" " + folder + " ", FOpen.Dir.File("plain.txt"), FOpen.Dir.File("none")}) {
        location->Value = value;
        location->Open(nullptr);
    }
    location->Value = folder;
    location->Explore();

    ASSERT_EQ(FShell.Calls.size(), 2u);
    EXPECT_EQ(FShell.Calls[0].Verb, "EXPLORE");
    EXPECT_EQ(FShell.Calls[0].Target, folder);
    EXPECT_EQ(FShell.Calls[1].Target, folder);
    EXPECT_EQ(FGateway.Messages(),
              (std::vector<std::string>{std::string(kFolderRefused) + "\r\n" + FOpen.Dir.File("plain.txt"),
                                        std::string(kFolderRefused) + "\r\n" + FOpen.Dir.File("none")}));

    // A folder whose name ends with blanks is that folder, not the one without them; blanks typed
    // around a value that names no folder as it stands are still trimmed.
    const std::string spaced = folder + "  ";
    fs::create_directory(spaced);
    const struct {
        std::string Value;
        std::string Target;
    } cases[] = {{spaced, spaced}, {" " + folder + "\t", folder}};
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.Value + "]");
        FShell.Calls.clear();
        location->Value = c.Value;
        location->Explore();
        ASSERT_EQ(FShell.Calls.size(), 1u);
        EXPECT_EQ(FShell.Calls[0].Target, c.Target);
    }
}

TEST_F(DataStoreTest, AnEmailStartsAMessageWithTheNoteOnTheClipboard)
{
    TWPRichText note;
    note.LoadFromPlainText("First line\nSecond line");
    TDataStore* email = FSet.AddStore(rkEmail, &FA);
    // The value is trimmed, the plus sign is percent-encoded, and a fixed encoded subject is
    // added.
    email->Value = " ann+notes@example.org ";
    email->Open(&note);
    ASSERT_EQ(FShell.Calls.size(), 1u);
    EXPECT_EQ(FShell.Calls[0].Target, "mailto:ann%2Bnotes@example.org?subject=%3Cno%20subject%3E");
    ASSERT_EQ(FClipboard.Texts.size(), 1u);
    // The note's plain text is put on the clipboard.
    EXPECT_EQ(FClipboard.Texts[0], note.PlainText().toStdString());

    email->Open(nullptr);
    EXPECT_EQ(FShell.Calls.size(), 2u);
    // Opening without an editor starts the message and copies nothing.
    EXPECT_EQ(FClipboard.Texts.size(), 1u) << "without an editor nothing is copied";

    email->Value = "ann@example.org?bcc=eve@example.org";
    email->Open(&note);
    // A value with a query part is refused before anything is opened or copied.
    EXPECT_EQ(FShell.Calls.size(), 2u);
    EXPECT_EQ(FClipboard.Texts.size(), 1u);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{std::string(kEmailAddressRefused) + "\r\n" +
                                                            "ann@example.org?bcc=eve@example.org"});
}

TEST_F(DataStoreTest, TheBaseClassOnlySaysItWasUsedByMistake)
{
    // A base store of kind rkAll has no client, Add and Edit fail, and Open does nothing. The four
    // calls give four kMisuse messages, open nothing, and set no LastChanged.
    TDataStore plain(rkAll, &FSet, &FA);
    EXPECT_EQ(plain.Client(), nullptr);
    EXPECT_FALSE(plain.Add());
    EXPECT_FALSE(plain.Edit());
    plain.Open(nullptr);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>(4, kMisuse));
    EXPECT_TRUE(FShell.Calls.empty());
    EXPECT_EQ(FSet.LastChanged, nullptr);
}

} // namespace
