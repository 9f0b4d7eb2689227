// Printing a document as large as the audit of 10,000 items (per item a hidden marker, a caption
// paragraph and 1 KiB of text) to PDF through WPPrint::PrintDocument, with a header and a footer
// holding page, page-count and date fields on every page, against Qt's own QTextDocument::print
// of an equal document without header and footer. Goal: ours / Qt's <= 1.5.

#include "BenchRatios.h"
#include "DateTime.h"
#include "WPPrint.h"
#include "WPRichText.h"

#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

constexpr int kItems = 10000;

TWPRichText& Audit()
{
    static std::unique_ptr<TWPRichText> doc;
    if (doc)
        return *doc;
    doc = std::make_unique<TWPRichText>();
    const QString words =
        "The quick brown fox jumps over the lazy dog and keeps the minutes of the meeting. ";
    QString body;
    while (body.size() < 1024)
        body += words;
    body.truncate(1024);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat hidden;
    hidden.setProperty(WPFormat::PropHidden, true);
    for (int i = 0; i < kItems; ++i) {
        if (i > 0)
            doc->InsertParagraphBreak();
        doc->SetWritingAttributes(hidden);
        doc->InsertText(QString("[NMRK:%1]").arg(i, 20, 10, QChar('0')));
        doc->SetWritingAttributes(bold);
        doc->InsertText(QString("Item %1").arg(i));
        doc->InsertParagraphBreak();
        doc->SetWritingAttributes(plain);
        doc->InsertText(body);
    }
    doc->Header()->InsertText("Confidential - page ");
    doc->Header()->InsertField(WPPrint::kFieldPage, "");
    doc->Header()->InsertText(" of ");
    doc->Header()->InsertField(WPPrint::kFieldNumPages, "");
    doc->Footer()->InsertText("Printed ");
    doc->Footer()->InsertField(WPPrint::kFieldDate, "");
    doc->SetPageMode(WPFormat::PageModeEveryPage);
    return *doc;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_PrintDocument(benchmark::State& state)
{
    const TWPRichText& doc = Audit();
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(Folder().filePath("ours.pdf"));
        pages = WPPrint::PrintDocument(doc, writer);
    }
    state.counters["pages"] = pages;
}

void BM_QtPrint(benchmark::State& state)
{
    // The same body without header and footer (what Qt's own printing knows of it).
    const std::unique_ptr<QTextDocument> doc(Audit().Document().clone());
    for (auto _ : state) {
        QPdfWriter writer(Folder().filePath("qt.pdf"));
        writer.setPageSize(QPageSize(QPageSize::Letter));
        doc->print(&writer);
    }
}

BENCHMARK(BM_PrintDocument)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_QtPrint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    Audit();
    return RunWithRatios(argc, argv, {{{"BM_PrintDocument", "BM_QtPrint"}, "print to PDF (goal <= 1.50)"}});
}
