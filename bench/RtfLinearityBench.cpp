// Linear time of RTF loading and saving in every dimension a pasted document can grow in:
// fonts, runs, paragraphs, table rows, table columns, colours and cell names. Each
// dimension is loaded (and saved) at n, 2n and 4n. Reader time: RTF bytes loaded into a new
// document (TWPRichText::LoadFromRtf: the reader and the document built from it). Writer time:
// the RTF of a document loaded from them (TWPRichText::SaveToRtf). The program prints, per
// dimension and per doubling, the ratio of the best CPU times (goal: 2.3 or less, where
// quadratic work gives about 4), and beside the writer's those of Qt's own walk over the
// fragments and formats it reads, for reference. The sizes are run in interleaved rounds, so that a busy
// spell of the machine slows one round of every size rather than every repetition of one size.
#include "RtfDocument.h"
#include "WPRichText.h"

#include <QGuiApplication>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// n distinct fonts, one run in each.
std::string Fonts(int n)
{
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    for (int i = 0; i < n; ++i)
        rtf += "{\\f" + std::to_string(i) + "\\fnil Font Family " + std::to_string(i) + ";}";
    rtf += "}\n";
    for (int i = 0; i < n; ++i)
        rtf += "{\\f" + std::to_string(i) + " text " + std::to_string(i) + "}";
    return rtf + "\\par}";
}

// n runs of changing formats in one paragraph.
std::string Runs(int n)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\n";
    for (int i = 0; i < n; ++i)
        rtf += std::string(i % 2 ? "{\\b\\f1 " : "{\\i\\f0 ") + "word " + std::to_string(i) + " }";
    return rtf + "\\par}";
}

std::string Paragraphs(int n)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\n";
    for (int i = 0; i < n; ++i)
        rtf += "\\pard\\li" + std::to_string(i % 7 * 100) + " paragraph " + std::to_string(i) + "\\par\n";
    return rtf + "}";
}

std::string Table(int rows, int columns, bool names)
{
    std::string rtf = "{\\rtf1\\ansi\n";
    for (int r = 0; r < rows; ++r) {
        rtf += "\\trowd\\trgaph108";
        for (int c = 0; c < columns; ++c)
            rtf += "\\clbrdrt\\brdrs\\cellx" + std::to_string((c + 1) * 600);
        for (int c = 0; c < columns; ++c) {
            rtf += "\\pard\\intbl ";
            if (names)
                rtf += "{\\*\\wpcellname N" + std::to_string(r) + "_" + std::to_string(c) +
                       "}{\\*\\wpcellcom A*" + std::to_string(c) + "}";
            rtf += std::to_string(r * columns + c) + "\\cell ";
        }
        rtf += "\\row\n";
    }
    return rtf + "\\pard after\\par}";
}

std::string Rows(int n)
{
    return Table(n, 4, false);
}

std::string Columns(int n)
{
    return Table(4, n, false);
}

std::string CellNames(int n)
{
    return Table(n / 4, 4, true);
}

// n distinct colours, one run in each.
std::string Colours(int n)
{
    std::string rtf = "{\\rtf1\\ansi{\\colortbl;";
    for (int i = 0; i < n; ++i)
        rtf += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256 % 256) + "\\blue" +
               std::to_string(i / 65536) + ";";
    rtf += "}\n";
    for (int i = 0; i < n; ++i)
        rtf += "{\\cf" + std::to_string(i + 1) + " c" + std::to_string(i) + "}";
    return rtf + "\\par}";
}

struct TDimension {
    const char* Name;
    std::function<std::string(int)> Make;
    int Base;
};

const std::vector<TDimension>& Dimensions()
{
    static const std::vector<TDimension> dimensions = {
        {"fonts", Fonts, 2500},           {"runs", Runs, 10000},
        {"paragraphs", Paragraphs, 5000}, {"rows", Rows, 1000},
        {"columns", Columns, 1000},       {"colours", Colours, 5000},
        {"cell names", CellNames, 4000},
    };
    return dimensions;
}

void Load(benchmark::State& state, int dimension)
{
    const TDimension& d = Dimensions()[dimension];
    const std::string rtf = d.Make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TWPRichText document;
        document.LoadFromRtf(rtf);
        benchmark::DoNotOptimize(document.ParagraphCount());
    }
}

void Save(benchmark::State& state, int dimension)
{
    const TDimension& d = Dimensions()[dimension];
    TWPRichText document;
    document.LoadFromRtf(d.Make(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.SaveToRtf());
}

// Qt's own walk over the loaded document's paragraphs, fragments and their formats, as the writer
// walks it: no writer can be more nearly linear than this.
void Walk(benchmark::State& state, int dimension)
{
    const TDimension& d = Dimensions()[dimension];
    TWPRichText document;
    document.LoadFromRtf(d.Make(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        qsizetype sum = 0;
        for (QTextBlock block = document.Document().begin(); block.isValid(); block = block.next()) {
            sum += block.charFormat().fontFamilies().toStringList().value(0).size();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                sum += fragment.charFormat().fontFamilies().toStringList().value(0).size() +
                       fragment.text().size();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The best CPU time of every run, by name.
class TTimes : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Best;
    // The time of the runs named name, or name followed by "/" and more (repetitions).
    double Time(const std::string& name) const
    {
        for (const auto& [key, value] : Best)
            if (key == name || key.rfind(name + "/", 0) == 0)
                return value;
        return 0;
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto [it, fresh] = Best.emplace(run.benchmark_name(), run.GetAdjustedCPUTime());
            if (!fresh)
                it->second = std::min(it->second, run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const auto& dimensions = Dimensions();
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < static_cast<int>(dimensions.size()); ++i)
            for (const char* what : {"Load", "Save", "Walk"})
                for (int k : {1, 2, 4}) {
                    const std::string name = std::string(what) + "/" + dimensions[i].Name;
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 what[0] == 'L'   ? Load
                                                 : what[0] == 'S' ? Save
                                                                  : Walk,
                                                 i)
                        ->Arg(dimensions[i].Base * k)
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.2);
                }
    benchmark::Initialize(&argc, argv);
    TTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf(
        "\nReader time: RTF loaded into a new document; writer time: the RTF of the loaded document.\n"
        "Best CPU time of %d rounds at n, 2n and 4n; the ratio of each doubling:\n",
        rounds);
    bool ok = true;
    for (const auto& d : dimensions)
        for (const char* what : {"Load", "Save", "Walk"}) {
            const std::string prefix = std::string(what) + "/" + d.Name + "/";
            const double t1 = times.Time(prefix + std::to_string(d.Base));
            const double t2 = times.Time(prefix + std::to_string(d.Base * 2));
            const double t4 = times.Time(prefix + std::to_string(d.Base * 4));
            if (t1 <= 0 || t2 <= 0 || t4 <= 0)
                continue;
            const double r1 = t2 / t1, r2 = t4 / t2;
            if (what[0] == 'W') {
                // For reference, beside the writer's ratios: the memory of a larger document costs
                // more to reach a piece at a time.
                std::printf(
                    "  (Qt's walk over the fragments and formats the writer reads: 2x / 1x %.2f, 4x / 2x "
                    "%.2f, %.1f ms at n)\n",
                    r1, r2, t1);
                continue;
            }
            const char* time = what[0] == 'L' ? "reader" : "writer";
            ok = ok && r1 <= 2.3 && r2 <= 2.3;
            std::printf("RTF %s, %s time at 2x the %s / 1x = %.2f (goal <= 2.3)\n", d.Name, time, d.Name, r1);
            std::printf("RTF %s, %s time at 4x the %s / 2x = %.2f (goal <= 2.3)\n", d.Name, time, d.Name, r2);
            std::printf("  (%s time at n = %d: %.1f ms)\n", time, d.Base, t1);
        }
    std::printf("%s\n", ok ? "linear in every dimension" : "NOT linear in some dimension");
    benchmark::Shutdown();
    return 0;
}
