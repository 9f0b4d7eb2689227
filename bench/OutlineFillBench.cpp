// Filling a view window's outline: the items of a view go through TClassView::FillTree (the path
// of a window's first fill and of its reorientation) into the tree view, shown offscreen, up to
// the first item selected and the outline laid out and painted. About one item in four hangs
// below a recent item, so the outline has depth; the roots are the fill's list and their
// descendants come with them. Prints the time per item and fill(100,000) / fill(10,000), which
// is about 10 when the fill is linear.

#include "BenchRatios.h"
#include "viewwindow/OutlineView.h"
#include "outline/ClassView.h"
#include "outline/CreationParameters.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Items without a view or tables: the fill reads only their captions, flags and children.
struct TItems {
    std::vector<std::unique_ptr<TSubdoc>> Owned;
    std::vector<TSubdoc*> Roots;

    ~TItems()
    {
        // Newest first: the object registry frees its latest entries fastest.
        while (!Owned.empty())
            Owned.pop_back();
    }
    TItems(const TItems&) = delete;
    TItems& operator=(const TItems&) = delete;

    explicit TItems(int count)
    {
        std::mt19937 random(7);
        Owned.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Owned.push_back(std::make_unique<TSubdoc>("Item " + std::to_string(i), nullptr));
            TSubdoc* item = Owned.back().get();
            if (i > 0 && random() % 4 == 0) {
                TSubdoc* parent =
                    Owned[static_cast<size_t>(i - 1 - static_cast<int>(random() % std::min(i, 50)))].get();
                item->Parent = parent;
                parent->Children.push_back(item);
            } else {
                Roots.push_back(item);
            }
        }
    }
};

std::map<int, std::unique_ptr<TItems>> AllItems;

TItems& Items(int count)
{
    auto& entry = AllItems[count];
    if (!entry)
        entry = std::make_unique<TItems>(count);
    return *entry;
}

void BM_FillOutline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TItems& items = Items(count);
    TCreationParameters parameters;
    TOutlineView view;
    view.resize(400, 700);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        UtlTV::ClearTree(view);
        QApplication::processEvents();
        state.ResumeTiming();

        TClassView::FillTree(parameters, items.Roots, view, true, false);
        view.Select(UtlTV::FirstNode(view));
        QApplication::processEvents();
        view.viewport()->repaint();

        state.PauseTiming();
        TNodeList nodes;
        UtlTV::CollectNodes(view, nodes);
        if (static_cast<int>(nodes.size()) != count ||
            view.model()->rowCount() != static_cast<int>(items.Roots.size()))
            state.SkipWithError("items missing from the outline");
        state.ResumeTiming();
    }
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FillOutline)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FillOutline)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int result = RunWithRatios(argc, argv,
                                     {{{"BM_FillOutline/100000", "BM_FillOutline/10000"},
                                       "100,000 items / 10,000 items (goal: about 10, linear)"}});
    AllItems.clear();
    return result;
}
