#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// The operations manual that the build writes beside the program opens as a project of one
// view whose items all carry a note.
TEST(OperationsManualTest, TheBuiltManualIsALoadableProject)
{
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
        EXPECT_EQ(items.FieldByName("RichText")->BlobBytes().rfind("{\\rtf1", 0), 0u);
        EXPECT_EQ(items.FieldByName("ReadOnly")->AsString(), "Y");
        EXPECT_TRUE(items.FieldByName("NoteHdrSK4")->AsString().empty());
        roots += items.FieldByName("Parent_SK3")->AsString().empty() ? 1 : 0;
        items.Next();
    }
    EXPECT_GE(roots, 9);
}

} // namespace
