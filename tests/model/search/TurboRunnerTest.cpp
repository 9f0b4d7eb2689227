// The runner of the turbo search: the source filled in steps, the notes' texts extracted on the
// workers and kept in the project's cache, searches of large sources in parts; what it lists
// against a direct test of every item, and a note changed between two searches found by its new
// words and not by its old ones, however it changed.

#include "search/TurboRunner.h"

#include "BackgroundWork.h"
#include "CellNotes.h"
#include "FakeWindows.h"
#include "Gate.h"
#include "Seam.h"
#include "Streams.h"
#include "AsciiText.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "cells/UExpression.h"
#include "cells/WqFormula.h"
#include "mtxMemTable.h"
#include "outline/ItemText.h"
#include "projects/MultiDoc.h"
#include "outline/UTurboSearch.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Runs the event loop until the runner's results no longer change, and with `ready` until every
// note's text is in as well (a hang fails the test instead).
void Settle(const TTurboRunner& runner, bool ready = false)
{
    const auto settled = [&] { return !runner.Busy() && (!ready || runner.Ready()); };
    QDeadlineTimer deadline(60000);
    while (!settled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(settled()) << "the runner never settled";
}

std::vector<TSubdoc*> ItemsOf(TView& view)
{
    std::vector<TSubdoc*> items;
    view.Items.CopyToList(items);
    return items;
}

// A filter with a runner over a view's items, as a Turbo Search dialog makes them.
struct TSearch {
    TTurboSearch Filter;
    TTurboRunner Runner{Filter};

    explicit TSearch(TView& view, bool notes = true)
    {
        Runner.SetIncludeNotes(notes);
        Runner.Fill(ItemsOf(view));
        Settle(Runner, true);
    }
    // The captions the key lists.
    std::vector<std::string> Find(const std::string& key)
    {
        Runner.SetKey(key);
        Settle(Runner);
        std::vector<std::string> found;
        for (int i = 0; i < Filter.ResultCount(); ++i)
            found.push_back(Runner.ResultLine(i));
        return found;
    }
};

class TurboRunnerTest : public ::testing::Test
{
protected:
    TFakeUserId FUser{"USER-3"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
};

// A deep outline of random captions and notes: the runner, filling in steps of no time at all and
// searching in parts of seven entries on the workers, lists what a direct test of every item keeps,
// and never reads a note on this thread.
TEST_F(TurboRunnerTest, ItListsWhatEveryItemTestedDirectlyGives)
{
    TModelProject project;
    TView& view = project.AddView("Deep");
    std::mt19937 random(77);
    const std::vector<std::string> words = {"alder", "birch", "cedar", "damson", "elm", "fir", "gorse"};
    auto text = [&](int count) {
        std::string made;
        for (int i = 0; i < count; ++i)
            made += (i ? " " : "") + words[random() % words.size()];
        return made;
    };
    std::vector<TSubdoc*> items;
    for (int i = 0; i < 300; ++i) {
        TSubdoc* parent = items.empty() || random() % 5 == 0 ? nullptr : items[random() % items.size()];
        TSubdoc& item = project.AddItem(view, text(1), parent);
        item.NoSearch = random() % 15 == 0;
        if (random() % 3 == 0)
            project.StoreNote(item, text(4));
        else if (random() % 4 == 0)
            project.StoreBytes(item, "{\\rtf1\\ansi{\\fonttbl{\\f0 Garamond;}}\\f0 " + text(3) + "\\par}");
        items.push_back(&item);
    }
    const int notes = project.RowCount("memNoteHdr");

    TTurboSearch filter;
    TTurboRunner runner(filter);
    runner.StepTime = std::chrono::milliseconds(0);
    runner.PartEntries = 7;
    int results = 0;
    runner.OnResults = [&] { ++results; };
    runner.SetIncludeNotes(true);
    runner.Fill(ItemsOf(view));
    EXPECT_TRUE(runner.Busy()) << "a step of no time adds a few entries only";
    Settle(runner, true);
    EXPECT_EQ(filter.ItemCount(), 300);
    EXPECT_EQ(runner.Extracted(), notes) << "each note's text extracted once, on the workers";
    EXPECT_EQ(filter.NotesMissing(), 0);

    auto expected = [&](const std::string& key, bool withNotes) {
        const std::vector<std::string> keyWords = UtlStr::CommaTextItems(UtlStr::UpperCase(key));
        std::vector<std::string> kept;
        for (TSubdoc* item : ItemsOf(view)) {
            if (item->NoSearch)
                continue;
            const std::string caption = item->PathCaption();
            bool all = true;
            for (const std::string& word : keyWords)
                all = all && !word.empty() &&
                      (UtlStr::UpperCase(caption).find(word) != std::string::npos ||
                       (withNotes && item->ContainsStr(word)));
            if (all)
                kept.push_back(caption);
        }
        return kept;
    };
    const struct {
        const char* Key;
        bool Notes;
    } keys[] = {{"", true},        {"e", true},        {"el", true},       {"elm", true},
                {"elm bir", true}, {"elm bir", false}, {"garamond", true}, {"cedar,", true},
                {"fir ald", true}, {"fir ald", false}, {"deep - ", true},  {"gorse", false},
                {"gorse", true}};
    for (const auto& key : keys) {
        SCOPED_TRACE(std::string(key.Key) + (key.Notes ? " with notes" : ""));
        runner.SetIncludeNotes(key.Notes);
        runner.SetKey(key.Key);
        Settle(runner);
        std::vector<std::string> listed;
        for (int i = 0; i < filter.ResultCount(); ++i)
            listed.push_back(runner.ResultLine(i));
        EXPECT_EQ(listed, expected(key.Key, key.Notes));
    }
    EXPECT_EQ(filter.NotesRead(), 0) << "no note was read on this thread";
    EXPECT_GT(results, 0);

    // A second fill of the same items takes every text from the project's cache.
    TSearch again(view);
    EXPECT_EQ(again.Runner.Extracted(), 0);
    EXPECT_EQ(again.Find("gorse"), expected("gorse", true));
}

// Notes of every kind: the text each extracts on the workers is the one the filter converted on
// this thread at every key before (the note's plain text, a-z upper-cased), and every word lists
// what a fresh conversion of every note at that key lists, with the RTF source's own words (font
// names, control words, field codes) found nowhere.
TEST_F(TurboRunnerTest, ItListsWhatConvertingEveryNoteAtTheKeyListed)
{
    const struct {
        const char* Kind;
        std::string Bytes;
    } notes[] = {
        {"plain bytes", "plain walnut ledger"},
        {"plain UTF-8 bytes", "na\xC3\xAFve caf\xC3\xA9 \xD0\x96\xD1\x83\xD0\xBA"},
        {"empty", ""},
        {"RTF text in fonts and styles",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Garamond;}{\\f1 Courier New;}}\\f0 hazel {\\b\\f1 "
         "grove}\\par second\\tab line\\par}"},
        {"RTF escapes and Unicode", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9 "
                                    "cr\\'e8me \\uc1\\u1046?\\u1091?\\u1082? "
                                    "\\u8364? euro \\u-3913? end\\par}"},
        {"RTF table",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\trgaph108\\cellx1000\\cellx2000\\pard\\intbl "
         "{\\*\\wpcellname RATE}tariff\\cell\\pard\\intbl 42\\cell\\row\\trowd\\cellx1000\\cellx2000"
         "\\pard\\intbl bracken\\cell\\pard\\intbl fern\\cell\\row\\pard after table\\par}"},
        {"RTF fields",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\f0 see {\\field{\\*\\fldinst "
         "HYPERLINK \"http://example.invalid/\"}{\\fldrslt {\\ul linked words}}} and {\\field{\\*\\fldinst "
         "MACROBUTTON DoIt press here}{\\fldrslt }} and {\\field{\\*\\fldinst SYMBOL 65 \\\\f \"Symbol\"}}"
         " done\\par}"},
        {"RTF cut short", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 unfinished {\\b sentence"},
    };
    TModelProject project;
    TView& view = project.AddView("Kinds");
    std::vector<TSubdoc*> items;
    for (const auto& note : notes) {
        TSubdoc& item = project.AddItem(view, note.Kind);
        project.StoreBytes(item, note.Bytes);
        items.push_back(&item);
    }
    TSubdoc& noNote = project.AddItem(view, "No note");
    items.push_back(&noNote);

    // What the filter converted at each key before, on this thread.
    const auto converted = [](TSubdoc& item) { return AsciiUpperCase(NotePlainText(item)); };
    TSearch search(view);
    EXPECT_EQ(search.Filter.NotesMissing(), 0);
    for (TSubdoc* item : items) {
        SCOPED_TRACE(item->TreeText);
        EXPECT_EQ(*CachedNoteSearchText(*item), converted(*item)) << "the text extracted on a worker";
    }

    std::vector<std::string> keys = {
        "GARAMOND",     "COURIER",         "FLDINST",      "HYPERLINK",   "MACROBUTTON",
        "CELLX",        "WPCELLNAME",      "RTF1",         "ANSI",        "PAR",
        "u1046",        "example.invalid", "grove hazel",  "second line", "tariff 42",
        "bracken fern", "linked",          "press",        "caf\xC3\xA9", "\xD0\x96\xD1\x83\xD0\xBA",
        "\xE2\x82\xAC", "na\xC3\xAFve",    "cr\xC3\xA8me", "unfinished",  "walnut",
        "after table"};
    // And every word each note shows.
    for (TSubdoc* item : items)
        for (const std::string& word : UtlStr::CommaTextItems(NotePlainText(*item)))
            if (!word.empty())
                keys.push_back(word);
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const std::vector<std::string> words = UtlStr::CommaTextItems(AsciiUpperCase(key));
        std::vector<std::string> expected;
        for (TSubdoc* item : items) {
            const std::string caption = AsciiUpperCase(item->PathCaption());
            const std::string text = converted(*item);
            bool all = true;
            for (const std::string& word : words)
                all =
                    all && (caption.find(word) != std::string::npos || text.find(word) != std::string::npos);
            if (all)
                expected.push_back(item->PathCaption());
        }
        EXPECT_EQ(search.Find(key), expected);
    }
    EXPECT_EQ(search.Filter.NotesRead(), 0) << "no note was converted on this thread";
}

// However a note changes between two searches, the next search finds it by its new words and not
// by its old ones, and extracts again only the notes that changed.
TEST_F(TurboRunnerTest, AChangedNoteIsFoundByItsNewWordsAndNotByItsOldOnes)
{
    // Plan: "Rates" (RATE 5), "Costs" (COST = RATES.RATE*3, showing 15), "Other" ("chestnut orchard").
    struct TPlan {
        TCellProject Cells;
        TView& View = Cells.Project.AddView("Plan");
        TSubdoc& Rates = Cells.AddNoteItem(View, "Rates", {{{"RATE||5"}}});
        TSubdoc& Costs = Cells.AddNoteItem(View, "Costs", {{{"COST|RATES.RATE*3|15"}}});
        TSubdoc& Other = Cells.Project.AddItem(View, "Other");
    };
    using TChange = std::function<void(TPlan&)>;
    const struct {
        const char* Way;
        TChange Change;
        const char* Old;
        const char* New;
        const char* Changed; // the caption of the item whose note changed
        int Extracted;       // notes whose text the second search extracts
    } ways[] = {
        {"edited and committed from an editor",
         [](TPlan& plan) {
             TNoteCheckOut note(plan.Other);
             note.Text().LoadFromPlainText("walnut harvest");
             note.CheckIn(true);
         },
         "chestnut", "walnut", "Plan - Other", 1},
        {"stored as bytes",
         [](TPlan& plan) {
             plan.Cells.Project.StoreBytes(
                 plan.Other, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 walnut \\b harvest\\b0\\par}");
         },
         "chestnut", "walnut", "Plan - Other", 1},
        {"a value computed into it by a cell formula",
         [](TPlan& plan) {
             TWPRichText editor;
             BuildCellNote(editor, {{{"RATE||7"}}});
             {
                 TNoteCheckOut note(plan.Rates);
                 note.Text().LoadFromRtf(editor.SaveToRtf());
                 note.CheckIn(true);
             }
             TItemList all;
             plan.View.CollectItems(all.Items);
             TWqFormula::RunTableComputations(plan.Rates, editor, all);
         },
         // The rates' note, committed from the editor, and the costs', computed.
         "15", "21", "Plan - Costs", 2},
        {"its table loaded again with other notes (a reload)",
         [](TPlan& plan) {
             TmtxMemTable& table = plan.Cells.Project.Table("memNoteHdr");
             plan.Cells.Project.StoreNote(plan.Other, "walnut harvest");
             TMemoryStream stored;
             table.SaveToStream(stored);
             plan.Cells.Project.StoreNote(plan.Other, "chestnut orchard");
             TSearch kept(plan.View); // keeps the texts of the notes the reload replaces
             stored.SetPosition(0);
             table.LoadFromStream(stored);
         },
         // A reload may change any note.
         "chestnut", "walnut", "Plan - Other", 3},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        UExpression::Evaluator().Reset();
        TPlan plan;
        plan.Cells.Project.StoreNote(plan.Other, "chestnut orchard");
        {
            TSearch first(plan.View);
            EXPECT_EQ(first.Find(way.Old), std::vector<std::string>{way.Changed});
            EXPECT_EQ(first.Runner.Extracted(), 3);
        }
        way.Change(plan);

        TSearch second(plan.View);
        EXPECT_EQ(second.Find(way.New), std::vector<std::string>{way.Changed});
        EXPECT_EQ(second.Find(way.Old), std::vector<std::string>{});
        EXPECT_EQ(second.Runner.Extracted(), way.Extracted);
        EXPECT_EQ(second.Filter.NotesRead(), 0);
    }
}

// Saving the model into the tables writes no note: the texts stay kept. A row the save deletes, or
// gives another item's key, is read afresh.
TEST_F(TurboRunnerTest, ASaveKeepsTheTextsOfTheNotesItDoesNotWrite)
{
    TModelProject project;
    TView& view = project.AddView("Plan");
    TSubdoc& first = project.AddItem(view, "First");
    TSubdoc& second = project.AddItem(view, "Second");
    project.StoreNote(first, "quince jelly");
    project.StoreNote(second, "medlar tart");
    ASSERT_TRUE(project.Project().SaveToClient());
    {
        TSearch search(view);
        EXPECT_EQ(search.Runner.Extracted(), 2);
    }
    first.TreeText = "First, renamed";
    ASSERT_TRUE(project.Project().SaveToClient());
    TSearch after(view);
    EXPECT_EQ(after.Runner.Extracted(), 0);
    EXPECT_EQ(after.Find("quince"), std::vector<std::string>{"Plan - First, renamed"});

    // The second item's row deleted by a save: its note is read again, and is empty.
    view.Items.DeleteItemTrees({&second});
    ASSERT_TRUE(project.Project().SaveToClient());
    TSearch deleted(view);
    EXPECT_EQ(deleted.Find("medlar"), std::vector<std::string>{});
}

// A save in parts keeps the texts as a save at once does; a note stored between two of its parts
// (a view window that loses its activation stores its note) is read again, and only that note.
TEST_F(TurboRunnerTest, ASaveInPartsKeepsTheTextsButOfANoteStoredBetweenItsParts)
{
    TModelProject project;
    TView& view = project.AddView("Plan");
    std::vector<TSubdoc*> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(&project.AddItem(view, "Item " + std::to_string(i)));
        project.StoreNote(*items.back(), "quince jelly");
    }
    ASSERT_TRUE(project.Project().SaveToClient());
    {
        TSearch first(view);
        EXPECT_EQ(first.Runner.Extracted(), 12);
    }
    items[0]->TreeText = "Item 0, renamed";
    TViewSetSave save(project.Project());
    ASSERT_FALSE(save.Step(1)) << "a part of one item leaves the rest for later parts";
    project.StoreNote(*items[3], "medlar tart");
    while (!save.Step(1)) {
    }
    ASSERT_TRUE(save.Result());

    TSearch after(view);
    EXPECT_EQ(after.Runner.Extracted(), 1);
    EXPECT_EQ(after.Find("medlar"), std::vector<std::string>{"Plan - Item 3"});
    const std::vector<std::string> quince = after.Find("quince");
    EXPECT_EQ(quince.size(), 11u);
    EXPECT_EQ(std::count(quince.begin(), quince.end(), "Plan - Item 3"), 0);
}

// While a store's work holds the tables no note is taken; the texts follow once it has ended.
TEST_F(TurboRunnerTest, NoNoteIsTakenWhileAStoreRuns)
{
    TModelProject project;
    TView& view = project.AddView("Plan");
    project.StoreNote(project.AddItem(view, "Item"), "rowan berries");
    TGate gate;
    TBackgroundWork store;
    store.Start([&gate] { gate.Pass(); });
    TTurboSearch filter;
    TTurboRunner runner(filter);
    runner.SetIncludeNotes(true);
    runner.Fill(ItemsOf(view));
    runner.SetKey("rowan");
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(runner.Busy());
    EXPECT_EQ(filter.ItemCount(), 1) << "the captions are in";
    EXPECT_EQ(filter.NotesMissing(), 1) << "the note is not";
    gate.Open();
    store.Finish();
    Settle(runner);
    EXPECT_EQ(filter.ResultCount(), 1);
}

// A runner destroyed while its workers extract texts and search parts joins them; the texts they
// extracted are kept for the next search, which extracts only the rest.
TEST_F(TurboRunnerTest, ARunnerDestroyedAtWorkLeavesNothingBehindButTheTexts)
{
    TModelProject project;
    TView& view = project.AddView("Plan");
    for (int i = 0; i < 400; ++i)
        project.StoreNote(project.AddItem(view, "Item " + std::to_string(i)),
                          "hazel " + std::to_string(i) + std::string(600, 'x'));
    int extracted = 0;
    for (const int events : {0, 1, 3}) {
        TTurboSearch filter;
        auto runner = std::make_unique<TTurboRunner>(filter);
        runner->PartEntries = 16;
        runner->SetIncludeNotes(true);
        runner->Fill(ItemsOf(view));
        runner->SetKey("hazel 1");
        for (int i = 0; i < events; ++i)
            QCoreApplication::processEvents();
        runner.reset();
        extracted = static_cast<int>(project.Project().NoteTexts.Count());
    }
    TSearch last(view);
    EXPECT_EQ(last.Runner.Extracted() + extracted, 400);
    EXPECT_EQ(last.Find("hazel 399").size(), 1u);
}

} // namespace
