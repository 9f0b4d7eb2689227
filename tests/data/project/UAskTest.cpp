/*
 * Tests the serial key maker, whose twenty-digit keys hold a five-digit day, a ten-digit time of
 * day and a five-digit random part, with the day and time digits forming the prefix that keys are
 * ordered by. Most tests use a fixture that installs a fixed clock through a seam guard and resets
 * the key maker before and after each test. The tests cover the layout FormatKey produces, keys
 * counting up within one clock reading and across midnight, the refusal of a sixth day digit,
 * reading keys back as date-times, the rejection of malformed text, and how CompareKeys ranks keys
 * dated far ahead of the clock.
 */
#include "UAsk.h"

#include "Clock.h"
#include "ConvertError.h"
#include "DateTime.h"
#include "Seam.h"
#include "TimeZone.h"
#include "FixedClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Keeps only the day and time digits that keys are ordered by and drops the trailing random
// digits; the tests show this prefix as 15 characters long.
std::string Order(const std::string& key)
{
    return key.substr(0, kSerialKeyOrderLength);
}

// Returns true on empty text, because no character is there to fail the check.
bool AllDigits(const std::string& text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A key maker on a clock that stands still until the test moves it.
class AskClockTest : public ::testing::Test
{
protected:
    // FClock is declared before FGuard, so the clock already exists when the guard installs its
    // address. Resetting in the destructor as well keeps this test's counted keys from affecting
    // later tests, including tests that do not use this fixture.
    AskClockTest() : FGuard(&FClock, InstallClock) { TAbstractSerialKey::ResetKeyMaker(); }
    ~AskClockTest() override { TAbstractSerialKey::ResetKeyMaker(); }

    void SetClock(TDateTime utc) { FClock.Set(utc); }
    void Advance(double ms) { FClock.AdvanceMilliseconds(ms); }

    // Makes `count` keys and checks each is a key that sorts after its predecessor.
    void MakeKeys(int count)
    {
        // A failed ASSERT in this helper returns only from the helper, so the calling test goes on
        // running with fewer keys than it asked for.
        for (int i = 0; i < count; ++i) {
            const std::string key = TAbstractSerialKey::AskNow();
            ASSERT_EQ(key.size(), kSerialKeyLength);
            ASSERT_TRUE(AllDigits(key)) << key;
            if (!FKeys.empty()) {
                // Only the order prefix is compared, so a fixed random source may repeat its
                // digits without failing this check.
                ASSERT_GT(Order(key), Order(FKeys.back())) << "after " << FKeys.back();
            }
            FKeys.push_back(key);
        }
    }

    TFixedClock FClock;
    TSeamGuard<TClock> FGuard;
    std::vector<std::string> FKeys;
};

TEST(UAskTest, FormatKeyLaysOutDayTimeAndRandomParts)
{
    const int64_t day = 36526; // 2000-01-01
    struct Case {
        const char* name;
        int64_t day;
        int64_t time;
        int32_t random;
        const char* key;
    };
    // A time of 2500000000 is 0.25 day in units of 1e-10 day, which is 06:00. The random part is
    // left-aligned and padded on the right (7 becomes 70000), while the time is padded on the left
    // (3 becomes 0000000003).
    const Case cases[] = {
        {"06:00 with random 42", day, 2500000000, 42, "36526250000000042000"},
        {"random 0", day, 2500000000, 0, "36526250000000000000"},
        {"random 7", day, 2500000000, 7, "36526250000000070000"},
        {"random 99998", day, 2500000000, 99998, "36526250000000099998"},
        {"midnight, counter 3", day, 3, 12345, "36526000000000312345"},
        {"four-digit day padded on the right", 9999, 1, 1, "99990000000000110000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TAbstractSerialKey::FormatKey(c.day, c.time, c.random), c.key);
    }
}

TEST_F(AskClockTest, KeysInOneTickCountUpFromTheClockReading)
{
    SetClock(EncodeDate(2000, 1, 1) + EncodeTime(6, 0, 0, 0));
    MakeKeys(3);
    // The clock does not move, so the second and third keys each add one time value to 2500000000
    // instead of repeating it.
    EXPECT_EQ(Order(FKeys[0]), "365262500000000");
    EXPECT_EQ(Order(FKeys[1]), "365262500000001");
    EXPECT_EQ(Order(FKeys[2]), "365262500000002");
    // Once the clock has moved past the counted keys, keys follow the clock again.
    Advance(1000);
    MakeKeys(1);
    // 1000 ms is 1/86400 day, about 1.1574e-5 day, which truncates to 115740 time values above
    // 2500000000.
    EXPECT_EQ(Order(FKeys[3]), "365262500115740");
}

TEST_F(AskClockTest, ARandomSourceMakesWholeKeysKnownInAdvance)
{
    SetClock(EncodeDate(2000, 1, 1) + EncodeTime(6, 0, 0, 0));
    // With the random part fixed at 42, the whole key is known in advance; the part is written as
    // 42000.
    TAbstractSerialKey::SetRandomSource([] { return 42; });
    MakeKeys(2);
    // An empty function puts the program's own generator back. The 200 keys made afterwards must
    // include at least one random part other than 42000.
    TAbstractSerialKey::SetRandomSource({});
    EXPECT_EQ(FKeys[0], "36526250000000042000");
    EXPECT_EQ(FKeys[1], "36526250000000142000");
    MakeKeys(200);
    EXPECT_GT(std::count_if(FKeys.begin() + 2, FKeys.end(),
                            [](const std::string& key) { return key.substr(15) != "42000"; }),
              0)
        << "the program's generator is back";
}

TEST_F(AskClockTest, TimePartAtNoonAndAtMidnight)
{
    // Noon is 0.5 day, so the ten time digits, which start at offset 5 after the day, read
    // 5000000000.
    SetClock(EncodeDate(2024, 2, 29) + 0.5);
    MakeKeys(1);
    EXPECT_EQ(FKeys[0].substr(5, 10), "5000000000");

    // Resetting drops the last key made, so the midnight keys start from the clock reading (time
    // 0) and then count up by one.
    TAbstractSerialKey::ResetKeyMaker();
    FKeys.clear();
    SetClock(EncodeDate(2024, 3, 1));
    MakeKeys(2);
    EXPECT_EQ(FKeys[0].substr(5, 10), "0000000000");
    EXPECT_EQ(FKeys[1].substr(5, 10), "0000000001");
}

// The last millisecond of a day holds about 115 time values: a burst of keys there
// runs past ten digits and must carry into the next day, not be cut.
TEST_F(AskClockTest, KeysAroundMidnightStayInOrderAndReadBackTrue)
{
    const TDateTime day = EncodeDate(2026, 12, 14);
    const TDateTime lastMillisecond = day + EncodeTime(23, 59, 59, 999);
    SetClock(lastMillisecond);
    MakeKeys(300);
    SetClock(day + 1);
    MakeKeys(300);
    Advance(1000);
    MakeKeys(300);

    // Every key reads back later than its predecessor: no time part was cut.
    for (std::size_t i = 1; i < FKeys.size(); ++i)
        ASSERT_GT(TAbstractSerialKey::KeyToUTC(FKeys[i]), TAbstractSerialKey::KeyToUTC(FKeys[i - 1]));
    // One time value is 8.64 microseconds, so the last millisecond holds about 115.7 of them, and
    // 300 keys run past midnight.
    const double unit = 1e-10; // one time value, in days
    // The burst ran past the day's last time value and carried into 2026-12-15.
    EXPECT_EQ(FKeys[299].substr(0, 5), "46371");
    EXPECT_NEAR(TAbstractSerialKey::KeyToUTC(FKeys[299]), lastMillisecond + 299 * unit, 2 * unit);
    // Before the clock overtook the burst, keys went on counting; afterwards they follow it.
    EXPECT_NEAR(TAbstractSerialKey::KeyToUTC(FKeys[599]), lastMillisecond + 599 * unit, 2 * unit);
    // The first burst ended about 600 time values (about 5 ms) after the clock first stood. The
    // clock then stands one second past midnight, so key 600 takes the clock reading again.
    EXPECT_NEAR(TAbstractSerialKey::KeyToUTC(FKeys[600]), day + 1 + EncodeTime(0, 0, 1, 0), 2 * unit);
    EXPECT_NEAR(TAbstractSerialKey::KeyToUTC(FKeys[899]), day + 1 + EncodeTime(0, 0, 1, 0) + 299 * unit,
                2 * unit);
}

TEST_F(AskClockTest, SubMillisecondAndBackwardClocksKeepTheOrder)
{
    SetClock(EncodeDate(2030, 6, 1) + 0.25);
    // 2000 steps of 0.3 microseconds add 0.6 ms, about 69 time values. That is far fewer than the
    // 2000 keys made, so the keys run ahead of the clock by counting.
    for (int i = 0; i < 2000; ++i) {
        MakeKeys(1);
        Advance(0.0003); // 0.3 microseconds: finer than one time value
    }
    // The ordering check in MakeKeys shows that keys still rise after the clock goes back.
    Advance(-3600000.0); // the clock is set back an hour
    MakeKeys(50);
    // Going two hours forward leaves the clock about an hour past the last counted key, so the
    // next key takes the reading itself.
    Advance(2 * 3600000.0);
    MakeKeys(1);
    // After the clock has caught up, the key is the clock reading itself.
    EXPECT_NEAR(TAbstractSerialKey::KeyToUTC(FKeys.back()), FClock.NowUTC(), 1e-10);
}

TEST_F(AskClockTest, DayNumberBeyondFiveDigitsIsRefusedNotCut)
{
    // The clock stands on the last time value of day 99999. The first key uses it, and the next
    // key would need day 100000, a sixth digit.
    SetClock(99999 + 0.9999999999);
    std::string failure;
    try {
        for (int i = 0; i < 10; ++i)
            TAbstractSerialKey::AskNow();
    } catch (const EConvertError& e) {
        failure = e.Message();
    }
    // If nothing was thrown, failure stays empty and this check fails.
    EXPECT_EQ(failure, kAskNowOutOfOrder);
}

TEST(UAskTest, MillionKeysInATightLoopIncreaseStrictly)
{
    // Without the fixture no fixed clock is installed, so these keys come from whatever clock the
    // program has in place.
    std::string previous = Order(TAbstractSerialKey::AskNow());
    int outOfOrder = 0;
    for (int i = 0; i < 1000000; ++i) {
        std::string order = Order(TAbstractSerialKey::AskNow());
        if (order <= previous)
            ++outOfOrder;
        previous = std::move(order);
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST_F(AskClockTest, KeyReadsBackAsItsDateTime)
{
    // 36526.25 is day 36526 plus 2500000000 × 1e-10; the random digits take no part in the value.
    EXPECT_DOUBLE_EQ(TAbstractSerialKey::KeyToUTC("36526250000000042000"), 36526.25);
    EXPECT_DOUBLE_EQ(TAbstractSerialKey::KeyToUTC("46370000000000199999"), 46370.0000000001);
    SetClock(EncodeDate(2026, 12, 14) + EncodeTime(7, 45, 12, 345));
    MakeKeys(1);
    EXPECT_NEAR(TAbstractSerialKey::KeyToUTC(FKeys[0]), FClock.NowUTC(), 1e-10);
    EXPECT_DOUBLE_EQ(TAbstractSerialKey::KeyToLocal(FKeys[0]),
                     UtcToLocalDateTime(TAbstractSerialKey::KeyToUTC(FKeys[0])));
}

TEST(UAskTest, TextsThatAreNotTwentyDigitsAreNoKeys)
{
    // These texts have lengths 0, 3, 19 and 21, or are twenty characters with a space, a dot, a
    // letter or a minus sign. Each function that parses keys must throw EConvertError for every
    // one of them.
    const char* texts[] = {"",
                           "123",
                           "3652625000000004200",
                           "365262500000000420000",
                           " 3652625000000004200",
                           "36526.5000000004200X",
                           "3652625000000004200A",
                           "-3652625000000004200"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TAbstractSerialKey::KeyToUTC(text), EConvertError);
        EXPECT_THROW(TAbstractSerialKey::KeyToLocal(text), EConvertError);
        EXPECT_THROW(TAbstractSerialKey::CompareKeys(text, "36526250000000042000"), EConvertError);
    }
}

TEST_F(AskClockTest, CompareKeysTrustsNoKeyFromTheFarFuture)
{
    // The clock reads day 46370 at noon. inTwoDays lies 2 days ahead of it and tomorrow 0.9 day
    // ahead.
    const TDateTime today = EncodeDate(2026, 12, 14) + 0.5;
    SetClock(today);
    const std::string now = TAbstractSerialKey::AskNow();
    const std::string older = TAbstractSerialKey::FormatKey(46369, 1, 1); // the day before
    const std::string inTwoDays = TAbstractSerialKey::FormatKey(46372, 5000000000, 1);
    const std::string inThreeDays = TAbstractSerialKey::FormatKey(46373, 0, 1);
    const std::string tomorrow = TAbstractSerialKey::FormatKey(46371, 4000000000, 1); // within a day

    struct Case {
        const char* name;
        std::string key1;
        std::string key2;
        int result;
    };
    // CompareKeys gives 1 when the first key is newer than or equal to the second, and 2 when the
    // second is newer. A key more than a day ahead of the clock ranks as the oldest, unless both
    // keys are that far ahead; then their text decides.
    const Case cases[] = {
        {"itself", now, now, 1},
        {"newer first", now, older, 1},
        {"older first", older, now, 2},
        {"far future counts as 0", now, inTwoDays, 1},
        {"far future first", inTwoDays, now, 2},
        {"within a day ahead is trusted", tomorrow, now, 1},
        {"both far future: text decides", inTwoDays, inThreeDays, 2},
        {"both far future, reversed", inThreeDays, inTwoDays, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TAbstractSerialKey::CompareKeys(c.key1, c.key2), c.result);
        // Both spellings of CompareKeys must give the same result in every case.
        EXPECT_EQ(TASK::CompareKeys(c.key1, c.key2), c.result);
    }
}

TEST(UAskTest, EnsureKeyMakesAKeyOnlyWhenEmpty)
{
    // Any non-empty text comes back unchanged, even one that is not a key.
    EXPECT_EQ(TAbstractSerialKey::EnsureKey("36526250000000042000"), "36526250000000042000");
    EXPECT_EQ(TAbstractSerialKey::EnsureKey("odd"), "odd");
    const std::string made = TAbstractSerialKey::EnsureKey("");
    EXPECT_EQ(made.size(), kSerialKeyLength);
    EXPECT_TRUE(AllDigits(made));
}

} // namespace
