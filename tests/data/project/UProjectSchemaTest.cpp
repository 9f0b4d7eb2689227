/*
 * Checks the serial key helpers and the current user lookup. Keys handed in come back unchanged,
 * blank input yields a fresh key of kSerialKeyLength digits, and successive helpers produce ever
 * larger order prefixes. MakeUniqueKey also trims its input and, given a table client, skips keys
 * a row already holds while leaving the caller's index current. The retry fixture pins the clock
 * and the random source, records the next twelve keys, then resets the maker, so each case can
 * preload the table with the first Held of them and predict exactly which key comes back.
 */
#include "UProjectSchema.h"

#include "Clock.h"
#include "DateTime.h"
#include "FixedClock.h"
#include "Seam.h"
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
    // A key is exactly kSerialKeyLength characters, all decimal digits; anything shorter, longer
    // or containing a space fails.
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
            // Only the order prefix is compared; both prefixes are digit strings of the same
            // length, so the string comparison is also a numeric one.
            EXPECT_GT(made[i].substr(0, kSerialKeyOrderLength), made[i - 1].substr(0, kSerialKeyOrderLength));
        }
    }
}

TEST(UProjectSchemaTest, MakeUniqueKeyWithoutTableTrimsOrMakes)
{
    EXPECT_EQ(MakeUniqueKey("  123 \t"), "123");
    EXPECT_EQ(MakeUniqueKey("123"), "123");
    // Input made only of whitespace is treated like empty input, so a new key is made instead of
    // an empty one.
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
    // Three rows, each with its first three key fields filled with fresh keys; held records each
    // row's NoteHdrSK3 value, the one the made key must differ from.
    for (int i = 0; i < 3; ++i) {
        table.Append();
        for (int k = 0; k < 3; ++k)
            table.Fields(k)->SetAsString(NewSerialKey());
        held.push_back(table.FieldByName("NoteHdrSK3")->AsString());
        table.Post();
    }
    // A different index is made current so the check below shows MakeUniqueKey puts back whatever
    // index the caller had.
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
    // A null set, a set without the setting, and a same-section key with a different name all
    // yield kUnknownUserId.
    EXPECT_EQ(CurrentUserId(nullptr), kUnknownUserId);
    EXPECT_EQ(CurrentUserId(&settings), kUnknownUserId);
    settings.Register("Identification", "LocalUserIDX", "wrong", TSystemParameter::kStored);
    EXPECT_EQ(CurrentUserId(&settings), kUnknownUserId);
    TSystemParameter* id =
        settings.Register(kIdentificationSection, kLocalUserIdKey, NewSerialKey(), TSystemParameter::kStored);
    // Right after Register the lookup gives the registered default; once Value is set, that value
    // wins.
    EXPECT_EQ(CurrentUserId(&settings), id->Default);
    id->Value = "36526250000000042000";
    EXPECT_EQ(CurrentUserId(&settings), "36526250000000042000");
}

} // namespace

namespace
{

// The keys the maker will make next are known in advance: the clock stands still and every random
// part is 42, so the nth key after a reset is the first one with n added to its time part.
class MakeUniqueKeyRetryTest : public ::testing::Test
{
protected:
    MakeUniqueKeyRetryTest()
    {
        FClock.Set(EncodeDate(2024, 5, 17) + 0.25);
        TAbstractSerialKey::SetRandomSource([] { return 42; });
        // The first reset makes the recorded list start where a fresh maker starts; the second
        // reset lets the first key asked for be FNext[0] again.
        TAbstractSerialKey::ResetKeyMaker();
        for (int i = 0; i < 12; ++i)
            FNext.push_back(TAbstractSerialKey::AskNow());
        TAbstractSerialKey::ResetKeyMaker();
        DefineProjectTables(FTableSet);
        FTables.Configure("mem", "vm_", &FTableSet, FDir.Path(), "vm2");
    }
    ~MakeUniqueKeyRetryTest() override
    {
        // Clearing the random source and resetting the maker keep later tests from inheriting the
        // fixed sequence.
        TAbstractSerialKey::SetRandomSource({});
        TAbstractSerialKey::ResetKeyMaker();
    }

    // How often the log holds the message (repeated reports are counted on one entry).
    int Reported(const char* message) const
    {
        int count = 0;
        for (int i = 0; i < FLog.Count(); ++i)
            if (FLog.Items(i)->Unit == kUniqueKeyUnit && FLog.Items(i)->Procedure == kUniqueKeyRoutine &&
                FLog.Items(i)->Message == message)
                count += FLog.Items(i)->Count;
        return count;
    }

    TFixedClock FClock;
    TSeamGuard<TClock> FGuard{&FClock, InstallClock};
    TTempDir FDir;
    TTableSet FTableSet{"td", nullptr};
    TMemClientSet FTables{nullptr, "Keys"};
    TExceptionSet FLog;
    std::vector<std::string> FNext;
};

TEST_F(MakeUniqueKeyRetryTest, AHeldKeyIsMadeAgainUpToTenTimesAndEachTryIsLogged)
{
    const struct {
        int Held; // the table holds the first this many keys the maker will make
        int Result;
        int Retries;
        int Failures;
    } cases[] = {{0, 0, 0, 0}, {3, 3, 3, 0}, {10, 10, 10, 0}, {11, 10, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Held);
        ASSERT_TRUE(FTables.LoadTables());
        TMemClient* client = FTables.ClientByName("memNoteHdr");
        TmtxMemTable& table = client->Table();
        for (int i = 0; i < c.Held; ++i) {
            table.Append();
            table.Fields(0)->SetAsString("SK1");
            table.Fields(1)->SetAsString("SK2");
            table.Fields(2)->SetAsString(FNext[static_cast<size_t>(i)]);
            table.Post();
        }
        table.SetIndexName("ViewHdrSK3");
        // FLog persists across the cases, so counts are taken before each call and compared as
        // differences.
        const int retriesBefore = Reported(kRetryUniqueKey);
        const int failuresBefore = Reported(kFailedUniqueKey);
        // Earlier cases advanced the maker, so it is reset to make FNext[0] the first candidate
        // again.
        TAbstractSerialKey::ResetKeyMaker();

        EXPECT_EQ(MakeUniqueKey("", client, &FLog), FNext[static_cast<size_t>(c.Result)]);
        EXPECT_EQ(Reported(kRetryUniqueKey) - retriesBefore, c.Retries);
        EXPECT_EQ(Reported(kFailedUniqueKey) - failuresBefore, c.Failures);
        EXPECT_EQ(table.IndexName(), "ViewHdrSK3") << "the caller's index is current again";
    }
}

} // namespace
