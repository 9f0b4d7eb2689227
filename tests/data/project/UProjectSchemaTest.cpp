#include "UProjectSchema.h"

#include "TempDir.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UMem.h"
#include "USystemParameters.h"
#include "UTableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

bool IsKey(const std::string& text)
{
    return text.size() == kSerialKeyLength && text.find_first_not_of("0123456789") == std::string::npos;
}

TEST(UProjectSchemaTest, KeyHelpersKeepGivenKeysAndMakeNewOnes)
{
    const std::string key = "36526250000000042000";
    EXPECT_EQ(EnsureSK1Key(key), key);
    EXPECT_EQ(EnsureSK2Key(key), key);
    EXPECT_TRUE(IsKey(EnsureSK1Key("")));
    EXPECT_TRUE(IsKey(EnsureSK2Key("")));

    // Every helper that makes a key makes a newer one than the helper before it.
    const std::string made[] = {NewSerialKey(), NewSK5Key(), EnsureSK1Key(""), MakeUniqueKey("")};
    for (std::size_t i = 0; i < std::size(made); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsKey(made[i])) << made[i];
        if (i > 0) {
            EXPECT_GT(made[i].substr(0, kSerialKeyOrderLength), made[i - 1].substr(0, kSerialKeyOrderLength));
        }
    }
}

TEST(UProjectSchemaTest, MakeUniqueKeyWithoutTableTrimsOrMakes)
{
    EXPECT_EQ(MakeUniqueKey("  123 \t"), "123");
    EXPECT_EQ(MakeUniqueKey("123"), "123");
    EXPECT_TRUE(IsKey(MakeUniqueKey(" \r\n ")));
}

TEST(UProjectSchemaTest, MakeUniqueKeyWithTableMakesAKeyNoRowHoldsAndKeepsTheIndex)
{
    TTempDir dir;
    TTableSet tableSet("td", nullptr);
    DefineProjectTables(tableSet);
    TMemClientSet tables(nullptr, "Keys");
    tables.Configure("mem", "vm_", &tableSet, dir.Path(), "vm2");
    ASSERT_TRUE(tables.LoadTables());
    TMemClient* client = tables.ClientByName("memNoteHdr");
    TmtxMemTable& table = client->Table();
    std::vector<std::string> held;
    for (int i = 0; i < 3; ++i) {
        table.Append();
        for (int k = 0; k < 3; ++k)
            table.Fields(k)->SetAsString(NewSerialKey());
        held.push_back(table.FieldByName("NoteHdrSK3")->AsString());
        table.Post();
    }
    table.SetIndexName("ViewHdrSK1");
    TExceptionSet log;

    EXPECT_EQ(MakeUniqueKey("  123 ", client, &log), "123");
    const std::string made = MakeUniqueKey(" ", client, &log);
    EXPECT_TRUE(IsKey(made)) << made;
    EXPECT_EQ(std::find(held.begin(), held.end(), made), held.end());
    EXPECT_EQ(table.IndexName(), "ViewHdrSK1");
    EXPECT_EQ(log.Count(), 0); // no retry was needed
    EXPECT_TRUE(IsKey(MakeUniqueKey("", nullptr, &log)));
}

TEST(UProjectSchemaTest, CurrentUserIdIsTheLocalUserIdSetting)
{
    TSystemParameterSet settings("unused.INI");
    EXPECT_EQ(CurrentUserId(nullptr), kUnknownUserId);
    EXPECT_EQ(CurrentUserId(&settings), kUnknownUserId);
    settings.Register("Identification", "LocalUserIDX", "wrong", TSystemParameter::kStored);
    EXPECT_EQ(CurrentUserId(&settings), kUnknownUserId);
    TSystemParameter* id =
        settings.Register(kIdentificationSection, kLocalUserIdKey, NewSerialKey(), TSystemParameter::kStored);
    EXPECT_EQ(CurrentUserId(&settings), id->Default);
    id->Value = "36526250000000042000";
    EXPECT_EQ(CurrentUserId(&settings), "36526250000000042000");
}

} // namespace
