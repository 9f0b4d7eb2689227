// One key stroke of the turbo search over the path captions of 100,000 items in a deep outline
// (a five-way tree seven levels deep, two words a caption from a vocabulary of 200), each item
// with a note of about 500 bytes of RTF, against bare case-insensitive scans of the same texts,
// in the same run:
// - the filter of a key over the whole source / a scan of every caption for the key (goal: at
//   most 2.0);
// - with the notes included, a key that only notes hold / a scan of every note's plain text for
//   it (goal: at most 1.5).
// The keys alternate between two that do not begin each other, so that every key stroke filters
// the whole source as the first one typed does. The filter has seen its source once (the dialog
// lists every item before the first key): what it reads of the items, the notes too, is read by
// then. Two lines without a goal tell the filter's own share (the filter / the same upper-cased
// search without the filter around it) and what the first key with notes costs, when every note
// is read (that key stroke / reading every note's plain text and scanning it).
// Sets QT_QPA_PLATFORM=offscreen itself.

#include "AsciiText.h"
#include "BenchProject.h"
#include "BenchRatios.h"
#include "UtlStr.h"
#include "outline/ItemText.h"
#include "outline/ViewSet.h"
#include "outline/UTurboSearch.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace BenchProject;

constexpr int kFanOut = 5;

// The items, their path captions and their notes, made once.
struct TOutline {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> Docs = Folders.NewList();
    std::vector<TSubdoc*> Items;
    std::vector<std::string> Captions;    // path captions
    std::vector<std::string> NoteTexts;   // each note's plain text
    std::vector<std::string> CaptionKeys; // typed keys that captions hold
    std::vector<std::string> NoteKeys;    // typed keys that only notes hold

    TOutline()
    {
        std::mt19937 random(7);
        std::vector<std::string> captionWords, noteWords;
        for (int i = 0; i < 200; ++i)
            captionWords.push_back(RandomWord(random, static_cast<char>('A' + random() % 26)));
        // Note words begin with "q"; five of their letters are not likely to stand in a caption.
        for (int i = 0; i < 400; ++i)
            noteWords.push_back(RandomWord(random, 'q'));
        TComDoc* project = Docs->NewDocument();
        if (!project->ProjectManager().NewProject())
            std::abort();
        TView* view = project->ViewSet().AddView();
        view->ShortId = view->LongId = "Deep Plan";
        for (int i = 0; i < kItems; ++i) {
            TSubdoc* parent = i < kFanOut ? nullptr : Items[static_cast<size_t>((i - kFanOut) / kFanOut)];
            TSubdoc* item = view->Items.AddItemUnder(parent, captionWords[random() % 200] + " " +
                                                                 captionWords[random() % 200]);
            item->NoSearch = random() % 100 == 0;
            std::string note = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
            while (note.size() < 500)
                note += noteWords[random() % 400] + (random() % 9 == 0 ? ".\\par " : " ");
            StoreNote(*item, note + "}");
            Items.push_back(item);
        }
        for (TSubdoc* item : Items) {
            Captions.push_back(item->PathCaption());
            NoteTexts.push_back(NotePlainText(*item));
        }
        // Typed in lower case; the captions' words begin in upper case.
        for (const int word : {17, 42})
            CaptionKeys.push_back(UtlStr::LowerCase(captionWords[word].substr(0, 4)));
        for (const int word : {17, 42})
            NoteKeys.push_back(noteWords[word].substr(0, 5));
    }
};

TOutline* Data = nullptr;

TOutline& Outline()
{
    if (!Data)
        Data = new TOutline;
    return *Data;
}

// A filter over the outline's path captions that has listed every item once.
std::unique_ptr<TTurboSearch> NewFilter(bool notes)
{
    auto filter = std::make_unique<TTurboSearch>();
    for (TSubdoc* item : Outline().Items)
        filter->AddItem(item->PathCaption(), item);
    filter->SetIncludeNotes(notes);
    filter->SetKey("");
    return filter;
}

// The bare scan: every text searched for the upper-cased key, folding its letters on the way.
bool ContainsIgnoringCase(std::string_view text, std::string_view upperKey)
{
    return std::search(text.begin(), text.end(), upperKey.begin(), upperKey.end(),
                       [](char a, char b) { return AsciiUpper(a) == b; }) != text.end();
}

void Scan(benchmark::State& state, const std::vector<std::string>& texts,
          const std::vector<std::string>& keys)
{
    std::vector<int32_t> hits;
    hits.reserve(texts.size());
    size_t stroke = 0;
    for (auto _ : state) {
        const std::string key = AsciiUpperCase(keys[stroke++ % keys.size()]);
        hits.clear();
        for (size_t i = 0; i < texts.size(); ++i)
            if (ContainsIgnoringCase(texts[i], key))
                hits.push_back(static_cast<int32_t>(i));
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}

void Filter(benchmark::State& state, bool notes, const std::vector<std::string>& keys)
{
    std::unique_ptr<TTurboSearch> filter = NewFilter(notes);
    // Every note is read once, as the first key with notes does.
    for (const std::string& key : keys)
        filter->SetKey(key);
    size_t stroke = 0;
    for (auto _ : state) {
        filter->SetKey(keys[stroke++ % keys.size()]);
        if (filter->LastSource() != 0)
            state.SkipWithError("a key filtered a cached level, not the whole source");
        benchmark::DoNotOptimize(filter->ResultCount());
    }
    state.counters["hits"] = filter->ResultCount();
}

void BM_TurboCaptions(benchmark::State& state)
{
    Filter(state, false, Outline().CaptionKeys);
}

void BM_ScanCaptions(benchmark::State& state)
{
    Scan(state, Outline().Captions, Outline().CaptionKeys);
}

// The filter's own search without the filter: upper-cased copies searched for the key.
void BM_UpperFindCaptions(benchmark::State& state)
{
    std::vector<std::string> upper;
    for (const std::string& caption : Outline().Captions)
        upper.push_back(AsciiUpperCase(caption));
    std::vector<int32_t> hits;
    hits.reserve(upper.size());
    size_t stroke = 0;
    for (auto _ : state) {
        const std::string key = AsciiUpperCase(Outline().CaptionKeys[stroke++ % 2]);
        hits.clear();
        for (size_t i = 0; i < upper.size(); ++i)
            if (upper[i].find(key) != std::string::npos)
                hits.push_back(static_cast<int32_t>(i));
        benchmark::DoNotOptimize(hits.data());
    }
}

void BM_TurboNotes(benchmark::State& state)
{
    Filter(state, true, Outline().NoteKeys);
}

void BM_ScanNotes(benchmark::State& state)
{
    Scan(state, Outline().NoteTexts, Outline().NoteKeys);
}

// The first key with notes of a filter that reads the notes itself, on this thread, with the
// project's cache of note texts emptied: every note is read from its row as plain text. (The Turbo
// Search dialog has the texts extracted on worker threads instead: TurboSearchDialogBench.)
void BM_FirstKeyWithNotes(benchmark::State& state)
{
    std::unique_ptr<TTurboSearch> filter = NewFilter(true);
    for (auto _ : state) {
        state.PauseTiming();
        filter->ClearLevels();
        filter->SetKey("");
        Outline().Items.front()->ViewSet()->NoteTexts.Clear();
        state.ResumeTiming();
        filter->SetKey(Outline().NoteKeys[0]);
        benchmark::DoNotOptimize(filter->ResultCount());
    }
}

void BM_ReadAndScanNotes(benchmark::State& state)
{
    const std::string key = AsciiUpperCase(Outline().NoteKeys[0]);
    for (auto _ : state) {
        int hits = 0;
        for (TSubdoc* item : Outline().Items)
            hits += ContainsIgnoringCase(NotePlainText(*item), key);
        benchmark::DoNotOptimize(hits);
    }
}

BENCHMARK(BM_ScanCaptions)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_UpperFindCaptions)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_TurboCaptions)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_ScanNotes)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_TurboNotes)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_ReadAndScanNotes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FirstKeyWithNotes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int result = RunWithRatios(
        argc, argv,
        {{{"BM_TurboCaptions", "BM_ScanCaptions"}, "key stroke / caption scan (goal <= 2.0)"},
         {{"BM_TurboNotes", "BM_ScanNotes"}, "key stroke with notes / note scan (goal <= 1.5)"},
         {{"BM_TurboCaptions", "BM_UpperFindCaptions"}, "key stroke / its own search alone (no goal)"},
         {{"BM_FirstKeyWithNotes", "BM_ReadAndScanNotes"}, "first key with notes / read+scan (no goal)"}});
    // The engine's tables go before its static caches do.
    delete Data;
    Data = nullptr;
    return result;
}
