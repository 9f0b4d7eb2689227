// RTF save and load of a 1 MiB note (paragraphs in several fonts and styles and a
// 20 x 5 table with cell names and commands) against Qt's own HTML export and import
// of the same document. Prints the ratios ours / Qt's (goal: 1.0 or less).
#include "RtfDocument.h"
#include "WPRichText.h"

#include <QGuiApplication>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{

// Types four runs per paragraph and then a paragraph break, until the document reaches 740 * 1024
// characters. i grows by 4 each pass, so i == 400 is met exactly once, after the 100th paragraph,
// and the 20 x 5 table is inserted only there.
void MakeNote(TWPRichText& d)
{
    const char* families[] = {"Arial", "Times New Roman", "Courier New"};
    const QString words = QString::fromUtf8(
        "The quick brown fox jumps over the lazy dog; Grüße from the café, 12.50 per unit. ");
    int i = 0;
    // The format cycles with n: the family by n % 3, the size from 9 to 13 pt, bold when n % 4 ==
    // 1, italic when n % 6 == 2, red when n % 7 == 3. For example, n = 1 gives Times New Roman, 10
    // pt, bold.
    auto type = [&](int n) {
        QTextCharFormat f;
        f.setFontFamilies(QStringList{families[n % 3]});
        f.setFontPointSize(9 + n % 5);
        if (n % 4 == 1)
            f.setFontWeight(QFont::Bold);
        if (n % 6 == 2)
            f.setFontItalic(true);
        if (n % 7 == 3)
            f.setForeground(QColor(200, 0, 0));
        d.SetWritingAttributes(f);
        d.InsertText(words);
    };
    while (d.Document().characterCount() < 740 * 1024) {
        for (int r = 0; r < 4; ++r)
            type(i++);
        d.InsertParagraphBreak();
        if (i == 400) {
            d.InsertTable(20, 5);
            QTextTable* t = d.Cursor().currentTable();
            for (int r = 0; r < 20; ++r)
                for (int c = 0; c < 5; ++c) {
                    QTextCursor cell = t->cellAt(r, c).firstCursorPosition();
                    cell.insertText(QString::number(r * 5 + c) + ".00");
                    // The name and the command are keyed by the block number of the cell's first
                    // block. Cell r = 2, c = 3 holds "13.00" and is named "C2_3".
                    d.SetCellName(cell.block().blockNumber(), QString("C%1_%2").arg(r).arg(c));
                    d.SetCellCommand(cell.block().blockNumber(), "A*2;0.00");
                }
            // Moves the caret back to the end before typing resumes.
            d.CaretToEnd();
        }
    }
}

// Builds the note lazily, once, and shares it among all four benchmarks. Each benchmark calls this
// before its timed loop, so the building and the size printout (one save and one export) are never
// timed.
TWPRichText& Note()
{
    static TWPRichText note;
    static bool made = false;
    if (!made) {
        MakeNote(note);
        made = true;
        std::printf("note: %zu bytes of RTF, %zu bytes of HTML\n", note.SaveToRtf().size(),
                    static_cast<size_t>(note.ToHtml().toUtf8().size()));
    }
    return note;
}

void RtfSave(benchmark::State& state)
{
    TWPRichText& note = Note();
    for (auto _ : state)
        benchmark::DoNotOptimize(note.SaveToRtf());
}

void HtmlSave(benchmark::State& state)
{
    TWPRichText& note = Note();
    for (auto _ : state)
        benchmark::DoNotOptimize(note.ToHtml());
}

void RtfLoad(benchmark::State& state)
{
    // The input is made once. Each iteration loads into a fresh document, and reading
    // ParagraphCount keeps the load from being optimized away.
    const std::string rtf = Note().SaveToRtf();
    for (auto _ : state) {
        TWPRichText d;
        d.LoadFromRtf(rtf);
        benchmark::DoNotOptimize(d.ParagraphCount());
    }
}

void HtmlLoad(benchmark::State& state)
{
    const QString html = Note().ToHtml();
    for (auto _ : state) {
        TWPRichText d;
        d.LoadFromHtml(html);
        benchmark::DoNotOptimize(d.ParagraphCount());
    }
}

BENCHMARK(RtfSave)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlSave)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlLoad)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run so that main can print the ratios.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;
    // A later run with the same name overwrites the earlier time. The runs are still passed on to
    // the console output.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Created first, so Qt's text and font code has a GUI application while the note is built and
    // measured.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / Qt's):\n");
    auto ratio = [&](const char* ours, const char* qts) {
        // Prints only when both names were reported and the divisor is positive, so a filtered-out
        // benchmark prints nothing. For example, 12 ms over 8 ms prints 1.50x.
        if (reporter.Times.count(ours) && reporter.Times.count(qts) && reporter.Times[qts] > 0)
            std::printf("  %s / %s (goal <= 1.0)   %6.2fx\n", ours, qts,
                        reporter.Times[ours] / reporter.Times[qts]);
    };
    ratio("RtfSave", "HtmlSave");
    ratio("RtfLoad", "HtmlLoad");
    benchmark::Shutdown();
    return 0;
}
