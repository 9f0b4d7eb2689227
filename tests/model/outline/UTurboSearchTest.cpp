// The incremental filter: the words of a key against path captions and notes, omitted items,
// references, the cache of levels, and keys replaced rather than typed.

#include "outline/UTurboSearch.h"

#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "UtlStr.h"
#include "references/DataStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

class TurboSearchTest : public ::testing::Test
{
protected:
    TurboSearchTest()
    {
        // Plan - Alpha Project
        //        Plan - Alpha Project - Beta Tasks     (note: "gamma delta", RTF in Garamond)
        //        Plan - Omitted Alpha                  (NoSearch)
        //        Plan - Project Review                 (note: plain "alpha minutes")
        // and the reference "Alpha reference web" with no note of its own.
        TSubdoc& alpha = FProject.AddItem(FPlan, "Alpha Project");
        TSubdoc& beta = FProject.AddItem(FPlan, "Beta Tasks", &alpha);
        FProject.StoreBytes(beta, "{\\rtf1\\ansi{\\fonttbl{\\f0 Garamond;}}\\f0 gamma \\b delta\\b0\\par}");
        TSubdoc& omitted = FProject.AddItem(FPlan, "Omitted Alpha");
        omitted.NoSearch = true;
        TSubdoc& review = FProject.AddItem(FPlan, "Project Review");
        FProject.StoreBytes(review, "alpha minutes");
        for (TSubdoc* item : {&alpha, &beta, &omitted, &review})
            FFilter.AddItem(item->PathCaption(), item);
        FReference.Descriptor = "Alpha reference";
        FFilter.AddItem("Alpha reference web", &FReference);
    }

    // The strings of the results, joined by "|".
    static std::string Listed(const TTurboSearch& filter)
    {
        std::string out;
        for (int i = 0; i < filter.ResultCount(); ++i)
            out += (i ? "|" : "") + filter.Result(i).Text;
        return out;
    }

    TFakeUserId FUser{"USER-1"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    TView& FPlan = FProject.AddView("Plan");
    TDataStore FReference{1, nullptr, nullptr};
    TTurboSearch FFilter;
};

TEST_F(TurboSearchTest, KeysKeepTheEntriesHoldingEveryWord)
{
    const std::string a = "Plan - Alpha Project", b = "Plan - Alpha Project - Beta Tasks",
                      r = "Plan - Project Review", w = "Alpha reference web";
    const struct {
        const char* Key;
        bool Notes;
        std::string Listed;
    } cases[] = {
        // An empty key or one of blanks lists every entry but the omitted item, in source order.
        {"", false, a + "|" + b + "|" + r + "|" + w},
        {"   ", false, a + "|" + b + "|" + r + "|" + w},
        // Words in any order and place, letter case ignored; the omitted item never.
        {"alpha", false, a + "|" + b + "|" + w},
        {"project alpha", false, a + "|" + b},
        {"TASKS   plan", false, b},
        {"ject - al", false, a + "|" + b},
        {"alpha,project", false, a + "|" + b},
        {"\"alpha project\"", false, a + "|" + b},
        {"\"project alpha\"", false, ""},
        // A key ending in a comma, or with two commas in a row, has an empty word: nothing.
        {"alpha,", false, ""},
        {"alpha,,project", false, ""},
        {"omitted", false, ""},
        {"omitted", true, ""},
        // With notes, a word the caption lacks may stand in the item's note text.
        {"gamma", false, ""},
        {"gamma", true, b},
        {"beta DELTA", true, b},
        {"minutes review", true, r},
        {"alpha", true, a + "|" + b + "|" + r + "|" + w},
        {"minutes gamma", true, ""},
        // Control words and font names of the RTF are no text of the note.
        {"garamond", true, ""},
        {"fonttbl", true, ""},
        {"rtf1", true, ""},
        {"par", true, ""},
        // A reference has no note: only its string is searched.
        {"web", true, w},
        {"web minutes", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key \"") + c.Key + "\"" + (c.Notes ? " with notes" : ""));
        FFilter.SetIncludeNotes(c.Notes);
        FFilter.ClearLevels();
        FFilter.SetKey(c.Key);
        EXPECT_EQ(Listed(FFilter), c.Listed);
        EXPECT_EQ(FFilter.Words(), UtlStr::CommaTextItems(UtlStr::UpperCase(c.Key)));
    }
    // The results name their objects in order.
    FFilter.SetIncludeNotes(true);
    FFilter.SetKey("alpha");
    std::vector<TObjHandle> objects{42};
    FFilter.GetResults(objects);
    EXPECT_EQ(objects,
              (std::vector<TObjHandle>{FPlan.Roots[0]->Handle(), FPlan.Roots[0]->Children[0]->Handle(),
                                       FPlan.Roots[2]->Handle(), FReference.Handle()}));
}

TEST_F(TurboSearchTest, EntriesKeptForTheSearchAloneAreFoundAlikeAndListNoText)
{
    // The same source again, its texts kept only as searched: the caller draws the lines.
    TTurboSearch searchOnly;
    searchOnly.Reserve(5, 64, false);
    for (int i = 0; i < FFilter.ItemCount(); ++i)
        searchOnly.AddItem(FFilter.ItemText(i), TBaseObj::FromHandle(FFilter.ItemObject(i)), false);
    EXPECT_EQ(searchOnly.TextBytes(), FFilter.TextBytes());
    for (const char* key : {"", "alpha", "ject - al", "tasks plan", "omitted", "gamma", "web minutes"})
        for (const bool notes : {false, true}) {
            SCOPED_TRACE(std::string("key \"") + key + "\"" + (notes ? " with notes" : ""));
            std::vector<TObjHandle> expected, found;
            for (TTurboSearch* filter : {&FFilter, &searchOnly}) {
                filter->SetIncludeNotes(notes);
                filter->SetKey(key);
            }
            FFilter.GetResults(expected);
            searchOnly.GetResults(found);
            EXPECT_EQ(found, expected);
            for (int i = 0; i < searchOnly.ResultCount(); ++i)
                EXPECT_EQ(searchOnly.ResultText(i), "");
        }
}

TEST_F(TurboSearchTest, TypingFiltersTheCachedResultsOfAShorterKey)
{
    FFilter.SetKey("p");
    EXPECT_EQ(FFilter.LastSource(), 0);
    ASSERT_EQ(FFilter.Level(1).size(), 4u);
    EXPECT_EQ(FFilter.LevelKey(1), "p");
    FFilter.SetKey("pr");
    EXPECT_EQ(FFilter.LastSource(), 0) << "the level of the key one character shorter is not used";
    FFilter.SetKey("pro");
    EXPECT_EQ(FFilter.LastSource(), 1);
    EXPECT_EQ(Listed(FFilter),
              "Plan - Alpha Project|Plan - Alpha Project - Beta Tasks|Plan - Project Review");
    FFilter.SetKey("proj");
    EXPECT_EQ(FFilter.LastSource(), 2);
    EXPECT_EQ(FFilter.LevelKey(4), "proj");

    // Deleting back to two characters filters the whole source and empties level 3.
    FFilter.SetKey("pr");
    EXPECT_EQ(FFilter.LastSource(), 0);
    EXPECT_TRUE(FFilter.Level(3).empty());
    EXPECT_EQ(FFilter.LevelKey(3), "");
    EXPECT_EQ(FFilter.Level(2).size(), 3u);

    // An empty key only empties level 1.
    FFilter.SetKey("");
    EXPECT_TRUE(FFilter.Level(1).empty());
    EXPECT_EQ(FFilter.Level(2).size(), 3u);

    // Levels whose results are empty are never a source.
    FFilter.SetKey("x");
    FFilter.SetKey("xy");
    FFilter.SetKey("xyz");
    EXPECT_EQ(FFilter.LastSource(), 0);

    // A key of 100 characters or more is not cached but still filters from a fitting level.
    std::string key = "p";
    FFilter.ClearLevels();
    while (key.size() < 105) {
        FFilter.SetKey(key);
        key += ' ';
    }
    EXPECT_EQ(FFilter.LastSource(), 99);
    EXPECT_EQ(FFilter.LevelKey(100), "") << "the key of 100 characters emptied nothing and filled nothing";
    EXPECT_EQ(FFilter.ResultCount(), 4);

    // Characters, not bytes, number the levels.
    FFilter.SetKey("\xc3\xa9");
    EXPECT_EQ(FFilter.LevelKey(1), "\xc3\xa9");
}

TEST_F(TurboSearchTest, AReplacedKeyLosesNoHits)
{
    TSubdoc& betax = FProject.AddItem(FPlan, "BetaX");
    FFilter.AddItem(betax.PathCaption(), &betax);
    TSubdoc& alphax = FProject.AddItem(FPlan, "Alphabet BetaX");
    FFilter.AddItem(alphax.PathCaption(), &alphax);
    for (const char* key : {"A", "AL", "ALP", "ALPH", "ALPHA"})
        FFilter.SetKey(key);
    EXPECT_EQ(FFilter.ResultCount(), 4);

    // Same length, other text: the cached results of "ALP" do not hold "Plan - BetaX".
    FFilter.SetKey("BETAX");
    EXPECT_EQ(FFilter.LastSource(), 0);
    EXPECT_EQ(Listed(FFilter), "Plan - BetaX|Plan - Alphabet BetaX");
    // Longer, other text, after typing had cached levels for it.
    FFilter.SetKey("ALPHA");
    FFilter.SetKey("BETAX ALPHAB");
    EXPECT_EQ(FFilter.LastSource(), 0);
    EXPECT_EQ(Listed(FFilter), "Plan - Alphabet BetaX");
    // A key that a cached one begins still starts from it.
    FFilter.SetKey("BETAX ALPHABE");
    EXPECT_EQ(FFilter.LastSource(), 0);
    FFilter.SetKey("BETAX ALPHABET");
    EXPECT_EQ(FFilter.LastSource(), 12);
    EXPECT_EQ(Listed(FFilter), "Plan - Alphabet BetaX");
}

TEST_F(TurboSearchTest, AChangedSourceOrNoteRuleDropsTheCache)
{
    FFilter.SetKey("g");
    FFilter.SetKey("ga");
    EXPECT_EQ(FFilter.ResultCount(), 0);
    FFilter.SetIncludeNotes(true);
    FFilter.SetKey("gam");
    EXPECT_EQ(FFilter.LastSource(), 0);
    EXPECT_EQ(Listed(FFilter), "Plan - Alpha Project - Beta Tasks");

    // An entry added after the levels were filled is found by a longer key.
    FFilter.SetKey("p");
    TSubdoc& late = FProject.AddItem(FPlan, "Pending Work");
    FFilter.AddItem(late.PathCaption(), &late);
    FFilter.SetKey("pen");
    EXPECT_EQ(FFilter.LastSource(), 0);
    EXPECT_EQ(Listed(FFilter), "Plan - Pending Work");

    // ClearLevels forgets the flags read: an item omitted since is no longer listed.
    late.NoSearch = true;
    FFilter.ClearLevels();
    FFilter.SetKey("pen");
    EXPECT_EQ(FFilter.ResultCount(), 0);

    // Reset empties everything.
    FFilter.Reset();
    EXPECT_EQ(FFilter.ItemCount(), 0);
    EXPECT_EQ(FFilter.ResultCount(), 0);
    EXPECT_EQ(FFilter.Key(), "");
    EXPECT_TRUE(FFilter.Level(1).empty());
    FFilter.SetKey("");
    EXPECT_EQ(FFilter.ResultCount(), 0);
}

// A source handed over in one piece, as the references database fills it: the upper-cased
// strings lie one after another, and a word must be found within one entry, never across the
// joint of two.
TEST(TurboSearchPlainSourceTest, WordsAreFoundWithinAnEntryOnly)
{
    TDataStore first{1, nullptr, nullptr}, second{1, nullptr, nullptr}, third{1, nullptr, nullptr};
    TTurboSearch filter;
    filter.SetPlainSource({first.Handle(), second.Handle(), third.Handle()}, "ABCDEFCDX", {3, 6, 9});
    ASSERT_EQ(filter.ItemCount(), 3);
    const struct {
        const char* Key;
        std::vector<TObjHandle> Kept;
    } cases[] = {
        {"", {first.Handle(), second.Handle(), third.Handle()}},
        {"cd", {third.Handle()}}, // "ABC" + "DEF" joined hold it, no entry does
        {"c", {first.Handle(), third.Handle()}},
        {"cdx", {third.Handle()}},
        {"x,c", {third.Handle()}},
        {"f,d", {second.Handle()}},
        {"abcd", {}},
        {"a,", {}}, // an empty word occurs nowhere
        {"xa", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        filter.SetKey(c.Key);
        std::vector<TObjHandle> kept;
        filter.GetResults(kept);
        EXPECT_EQ(kept, c.Kept);
        for (int i = 0; i < filter.ResultCount(); ++i)
            EXPECT_EQ(filter.Result(i).Text, "") << "the caller draws the lines";
    }
    // Entries added one by one afterwards are searched with the others.
    filter.AddItem("bcd", &first);
    filter.SetKey("bcd");
    std::vector<TObjHandle> kept;
    filter.GetResults(kept);
    EXPECT_EQ(kept, std::vector<TObjHandle>{first.Handle()});
}

// Keys typed, deleted and pasted at random against a random outline: after every change the
// filter lists exactly the entries that a direct test of every entry keeps, the words read by
// the program's comma-text rule and notes searched by ContainsStr.
TEST(TurboSearchPropertyTest, EveryKeyListsWhatAFreshFilterOfTheWholeSourceLists)
{
    TFakeUserId user{"USER-2"};
    TSeamGuard<TUserIdPort> userGuard{&user, InstallUserId};
    TModelProject project;
    TView& view = project.AddView("Deep");
    std::mt19937 random(20240607);
    const std::string alphabet = "abAB ,\"";
    auto randomText = [&](size_t maxLength) {
        std::string text;
        const size_t length = random() % (maxLength + 1);
        while (text.size() < length)
            text += random() % 12 == 0 ? std::string("\xc3\xa9")
                                       : std::string(1, alphabet[random() % alphabet.size()]);
        return text;
    };
    TTurboSearch filter;
    std::vector<TSubdoc*> items;
    for (int i = 0; i < 120; ++i) {
        TSubdoc* parent = items.empty() || random() % 4 == 0 ? nullptr : items[random() % items.size()];
        TSubdoc& item = project.AddItem(view, randomText(6), parent);
        item.NoSearch = random() % 10 == 0;
        if (random() % 3 == 0)
            project.StoreNote(item, randomText(12));
        items.push_back(&item);
        filter.AddItem(item.PathCaption(), &item);
    }
    TDataStore reference{1, nullptr, nullptr};
    filter.AddItem("ab ba", &reference);

    auto expected = [&](const std::string& key, bool notes) {
        const std::vector<std::string> words = UtlStr::CommaTextItems(UtlStr::UpperCase(key));
        std::vector<std::string> kept;
        for (int i = 0; i < filter.ItemCount(); ++i) {
            const TTurboEntry& entry = filter.Item(i);
            TSubdoc* item = TSubdoc::FromHandle(entry.Object);
            if (item && item->NoSearch)
                continue;
            bool all = true;
            for (const std::string& word : words) {
                const bool inText =
                    !word.empty() && UtlStr::UpperCase(entry.Text).find(word) != std::string::npos;
                all = all && (inText || (notes && item && item->ContainsStr(word)));
            }
            if (all)
                kept.push_back(entry.Text);
        }
        return kept;
    };

    std::string key;
    bool notes = false;
    for (int step = 0; step < 1500; ++step) {
        const unsigned action = random() % 20;
        if (action < 10) {
            key += randomText(1); // typed
        } else if (action < 15) {
            if (!key.empty()) // deleted at the end, or a character anywhere
                key.erase(action == 14 ? random() % key.size() : key.size() - 1, 1);
        } else if (action < 18) {
            const std::string pasted = randomText(action == 17 ? 120 : 8); // pasted over the key or into it
            if (random() % 2)
                key = pasted;
            else
                key.insert(random() % (key.size() + 1), pasted);
        } else if (action == 18) {
            notes = !notes;
            filter.SetIncludeNotes(notes);
        } else {
            key.clear();
        }
        filter.SetKey(key);
        std::vector<std::string> listed;
        for (int i = 0; i < filter.ResultCount(); ++i)
            listed.push_back(filter.Result(i).Text);
        ASSERT_EQ(listed, expected(key, notes)) << "step " << step << ", key \"" << key << "\"";
    }
}

// A search in parts, each part on a thread of its own and all at once, lists and caches what the
// search of the whole source at once does, key after key, with and without the notes.
TEST(TurboSearchPartsTest, ASearchInPartsListsWhatASearchAtOnceLists)
{
    TFakeUserId user{"USER-4"};
    TSeamGuard<TUserIdPort> userGuard{&user, InstallUserId};
    TModelProject project;
    TView& view = project.AddView("Wide");
    std::mt19937 random(31);
    const std::string alphabet = "abcAB ,";
    auto randomText = [&](size_t maxLength) {
        std::string text;
        const size_t length = random() % (maxLength + 1);
        while (text.size() < length)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    TTurboSearch whole, parted;
    for (int i = 0; i < 90; ++i) {
        TSubdoc& item = project.AddItem(view, randomText(5));
        item.NoSearch = random() % 12 == 0;
        if (random() % 2 == 0)
            project.StoreNote(item, randomText(10));
        whole.AddItem(item.PathCaption(), &item);
        parted.AddItem(item.PathCaption(), &item);
    }
    TDataStore reference{1, nullptr, nullptr};
    whole.AddItem("ab reference", &reference);
    parted.AddItem("ab reference", &reference);

    std::string key;
    for (int step = 0; step < 400; ++step) {
        if (random() % 4 == 0 && !key.empty())
            key.pop_back();
        else
            key += randomText(1);
        if (random() % 25 == 0) {
            const bool notes = !whole.IncludeNotes();
            whole.SetIncludeNotes(notes);
            parted.SetIncludeNotes(notes);
        }
        whole.SetKey(key);
        parted.BeginSearch(key, 1 + random() % 30);
        std::vector<std::thread> threads;
        for (int part = parted.PartCount() - 1; part >= 0; --part)
            threads.emplace_back([&parted, part] { parted.SearchPart(part); });
        for (std::thread& thread : threads)
            thread.join();
        parted.EndSearch();
        std::vector<TObjHandle> a, b;
        whole.GetResults(a);
        parted.GetResults(b);
        ASSERT_EQ(b, a) << "step " << step << ", key \"" << key << "\"";
        ASSERT_EQ(parted.LastSource(), whole.LastSource());
        ASSERT_EQ(parted.Key(), key);
        for (int level = 1; level <= TTurboSearch::kMaxLevel; ++level)
            ASSERT_EQ(parted.Level(level), whole.Level(level)) << "level " << level;
    }
}

} // namespace
