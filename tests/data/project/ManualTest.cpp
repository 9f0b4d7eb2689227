/*
 * Opens the operations manuals that the build writes beside the test programs as projects and
 * checks what they hold. Each open builds the same chain in this order: a scripted gateway put in
 * place through a seam guard, a temporary folder, the project table definitions, a memory client
 * set configured over them, and a project definition whose folders all lie in the temporary
 * folder. Only after the manager has been given the tables does OpenProjectFile run, and the
 * tables are then read back by client name.
 */
#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The notes of a manual's items, as stored (RTF), in table order.
std::vector<std::string> ManualNotes(const std::string& manual)
{
    // While the guard lives, the scripted gateway takes whatever the open would show, so the test
    // can require that nothing was told.
    TScriptedGateway gateway;
    TSeamGuard<TGateway> guard(&gateway, InstallGateway);
    TTempDir dir;
    TTableSet tableSet("td", nullptr);
    DefineProjectTables(tableSet);
    TMemClientSet tables(nullptr, "Manual");
    tables.Configure("mem", "vm_", &tableSet, dir.Path(), "vm2");
    TProjectDefn defn;
    defn.Define(dir.Path(), dir.Path(), dir.Path(), "", "", "", QZip::kFilter, QZip::kDefaultExt,
                QZip::ProjectMemberFiles(), false);
    TProjectManager manager(defn, nullptr, {});
    manager.SetTables(&tables);
    std::vector<std::string> notes;
    // A failed open gives an empty list, which the caller's ASSERT_FALSE then reports.
    if (!manager.OpenProjectFile(manual))
        return notes;
    TmtxMemTable& items = tables.ClientByName("memNoteHdr")->Table();
    // RichText is read as raw blob bytes, so each note stays in its stored RTF.
    for (items.First(); !items.Eof(); items.Next())
        notes.push_back(items.FieldByName("RichText")->BlobBytes());
    return notes;
}

// The operations manual that the build writes beside the program opens as a project of one
// view whose items all carry a note.
TEST(OperationsManualTest, TheBuiltManualIsALoadableProject)
{
    // The manual is looked for one folder above the test binary folder.
    const std::string manual = std::string(TALLOWIN_TEST_BINARY_DIR) + "/../Tallowin.DLL";
    ASSERT_TRUE(std::filesystem::exists(manual)) << manual;
    TScriptedGateway gateway;
    TSeamGuard<TGateway> guard(&gateway, InstallGateway);
    TTempDir dir;
    TTableSet tableSet("td", nullptr);
    DefineProjectTables(tableSet);
    TMemClientSet tables(nullptr, "Manual");
    tables.Configure("mem", "vm_", &tableSet, dir.Path(), "vm2");
    TProjectDefn defn;
    defn.Define(dir.Path(), dir.Path(), dir.Path(), "", "", "", QZip::kFilter, QZip::kDefaultExt,
                QZip::ProjectMemberFiles(), false);
    TProjectManager manager(defn, nullptr, {});
    manager.SetTables(&tables);
    ASSERT_TRUE(manager.OpenProjectFile(manual));
    EXPECT_TRUE(manager.TablesReady());
    EXPECT_TRUE(gateway.Messages().empty());

    EXPECT_EQ(tables.ClientByName("memProjView")->Table().RecordCount(), 1);
    EXPECT_EQ(tables.ClientByName("memNoteView")->Table().RecordCount(), 1);
    TmtxMemTable& items = tables.ClientByName("memNoteHdr")->Table();
    TmtxMemTable& positions = tables.ClientByName("memNoteIndx")->Table();
    // At least ten items, with exactly one memNoteIndx row for each item.
    ASSERT_GE(items.RecordCount(), 10);
    EXPECT_EQ(positions.RecordCount(), items.RecordCount());
    const std::string view =
        tables.ClientByName("memNoteView")->Table().FieldByName("ViewHdrSK3")->AsString();
    int roots = 0;
    items.First();
    while (!items.Eof()) {
        SCOPED_TRACE(items.FieldByName("TreeText")->AsString());
        EXPECT_FALSE(items.FieldByName("TreeText")->AsString().empty());
        EXPECT_EQ(items.FieldByName("ViewHdrSK3")->AsString(), view);
        // rfind from position 0 is a prefix test: it gives 0 only when the note starts with the
        // RTF header.
        EXPECT_EQ(items.FieldByName("RichText")->BlobBytes().rfind("{\\rtf1", 0), 0u);
        EXPECT_EQ(items.FieldByName("ReadOnly")->AsString(), "Y");
        EXPECT_TRUE(items.FieldByName("NoteHdrSK4")->AsString().empty());
        // An item with an empty Parent_SK3 counts as a root; at least nine roots are required
        // below.
        roots += items.FieldByName("Parent_SK3")->AsString().empty() ? 1 : 0;
        items.Next();
    }
    EXPECT_GE(roots, 9);
}

// Each program of the build gets the manual of its own configuration: the product's tells of
// single-project mode and names the other's commands as such, the other's the reverse.
TEST(OperationsManualTest, EachProgramsManualDescribesItsOwnConfiguration)
{
    // Each case names a manual file, a text one of its notes must contain, and a text none of its
    // notes may contain.
    const struct {
        const char* Manual;
        const char* Says;
        const char* DoesNotSay;
    } cases[] = {
        {"Tallowin.DLL", "This program is built in single-project mode",
         "built without single-project mode:"},
        {"TallowinOther.DLL", "This program is built without single-project mode",
         "built in single-project mode:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Manual);
        const std::vector<std::string> notes =
            ManualNotes(std::string(TALLOWIN_TEST_BINARY_DIR) + "/../" + c.Manual);
        ASSERT_FALSE(notes.empty());
        const auto says = [&notes](const char* text) {
            return std::any_of(notes.begin(), notes.end(), [text](const std::string& note) {
                // The texts are sought in the raw RTF bytes, so a sentence broken up by RTF
                // control words would not be found.
                return note.find(text) != std::string::npos;
            });
        };
        EXPECT_TRUE(says(c.Says));
        EXPECT_FALSE(says(c.DoesNotSay));
    }
}

} // namespace
