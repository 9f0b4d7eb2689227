// Printing onto pages: the header and footer on the pages their mode names, the fields resolved
// per page, page breaks of both kinds, hidden text left out and the paper turned for landscape.
// The printout is a PDF whose text is read back page by page with pdftotext (poppler-utils).

#include "WPPrint.h"

#include "DateTime.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QScreen>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// 2026-12-15 14:05 as a date-time value.
TDateTime PrintTime()
{
    return EncodeDate(2026, 12, 15) + EncodeTime(14, 5, 0, 0);
}

// Runs a poppler tool on the file and gives its standard output.
QString RunPoppler(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is missing: install poppler-utils (scripts/test does)";
        return QString();
    }
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page of the PDF.
std::vector<QString> PageTexts(const QString& pdf)
{
    // Compatibility forms undo the ligatures ("fi") that the PDF's fonts draw.
    QStringList pages = RunPoppler("pdftotext", {"-layout", pdf, "-"})
                            .normalized(QString::NormalizationForm_KC)
                            .split(QChar(0x000C));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast(); // pdftotext ends the last page with a form feed too
    return std::vector<QString>(pages.begin(), pages.end());
}

// Width and height of the first page in points, as the PDF gives them.
QSizeF PageSize(const QString& pdf)
{
    const QString info = RunPoppler("pdfinfo", {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

class WPPrintTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    void TearDown() override { FormatSettings() = FSaved; }

    // Prints the document into a new PDF and gives its name.
    QString Print(const TWPRichText& doc, int expectedPages)
    {
        const QString file = FDir.filePath(QString("print%1.pdf").arg(++FCount));
        {
            QPdfWriter writer(file);
            writer.setResolution(300);
            EXPECT_EQ(WPPrint::PrintDocument(doc, writer, PrintTime()), expectedPages);
        }
        return file;
    }

    // Three pages: the second starts with a new-page mark, the third after a page-break
    // character in the middle of a paragraph. A hidden item marker and a page break stand before
    // the first text.
    static void ThreePages(TWPRichText& doc)
    {
        doc.InsertText("Body one");
        doc.InsertParagraphBreak();
        doc.InsertText("Body two");
        doc.InsertText(QString(QChar(0x000C)));
        doc.InsertText("Body three");
        doc.SetNewPage(1, true);
        doc.SetSelection(0, 0);
        doc.InsertText("[NMRK:0001]");
        doc.SetHidden(0, 11, true);
        // A page break before everything else starts no empty first page.
        doc.InsertText(QString(QChar(0x000C)));
    }

    TFormatSettings FSaved = FormatSettings();
    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(WPPrintTest, HeaderAndFooterFollowThePageMode)
{
    struct TCase {
        int Mode;
        bool OnPage[3];
    };
    const TCase cases[] = {
        {1, {true, true, true}},
        {3, {true, false, false}},
        {2, {false, true, true}},
        {0, {false, false, false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("page mode " + std::to_string(c.Mode));
        TWPRichText doc;
        ThreePages(doc);
        doc.Header()->InsertText("Confidential");
        doc.Footer()->InsertText("Footnote line");
        doc.SetPageMode(c.Mode);
        const std::vector<QString> pages = PageTexts(Print(doc, 3));
        ASSERT_EQ(pages.size(), 3u);
        const char* bodies[] = {"Body one", "Body two", "Body three"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            EXPECT_EQ(pages[i].contains("Confidential"), c.OnPage[i]) << pages[i].toStdString();
            EXPECT_EQ(pages[i].contains("Footnote line"), c.OnPage[i]);
            EXPECT_TRUE(pages[i].contains(bodies[i])) << pages[i].toStdString();
            for (int j = 0; j < 3; ++j) {
                if (j != i) {
                    EXPECT_FALSE(pages[i].contains(bodies[j]));
                }
            }
            EXPECT_FALSE(pages[i].contains("NMRK")) << "hidden text is not printed";
        }
    }
}

TEST_F(WPPrintTest, FieldsAreResolvedPerPage)
{
    FormatSettings().ShortDateFormat = "DD-MMM-YY";
    FormatSettings().ShortTimeFormat = "hh:nn";
    TWPRichText doc;
    ThreePages(doc);
    TWPRichText& header = *doc.Header();
    header.InsertText("Page ");
    header.InsertField("PAGE", "");
    header.InsertText(" of ");
    header.InsertField("NUMPAGES", "");
    TWPRichText& footer = *doc.Footer();
    footer.InsertText("prior<");
    footer.InsertField("PRIORPAGE", "");
    footer.InsertText("> next<");
    footer.InsertField("NEXTPAGE", "");
    footer.InsertText("> ");
    footer.InsertField("DATE", "");
    footer.InsertText(" ");
    footer.InsertField("TIME", "");
    doc.SetPageMode(1);

    const QString pdf = Print(doc, 3);
    // Kept under the build folder for a person to look at (pdftoppm renders its pages).
    const QString kept = QString(TALLOWIN_TEST_BINARY_DIR) + "/screenshots/print-fields.pdf";
    QDir().mkpath(QFileInfo(kept).path());
    QFile::remove(kept);
    QFile::copy(pdf, kept);
    const std::vector<QString> pages = PageTexts(pdf);
    ASSERT_EQ(pages.size(), 3u);
    const char* expected[3][2] = {
        {"Page 1 of 3", "prior<> next<2> 15-Dec-26 14:05"},
        {"Page 2 of 3", "prior<1> next<3> 15-Dec-26 14:05"},
        {"Page 3 of 3", "prior<2> next<> 15-Dec-26 14:05"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains(expected[i][0])) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(expected[i][1])) << pages[i].toStdString();
    }
    // The document itself keeps its fields: printing works on a copy.
    EXPECT_TRUE(header.PlainText().contains("PAGE"));
}

TEST_F(WPPrintTest, LongTextFlowsOntoPagesEachWithItsHeader)
{
    TWPRichText doc;
    for (int i = 0; i < 150; ++i) {
        if (i > 0)
            doc.InsertParagraphBreak();
        doc.InsertText(QString("Line %1 of the long body").arg(i));
    }
    doc.Header()->InsertText("Confidential ");
    doc.Header()->InsertField("PAGE", "");
    doc.SetPageMode(1);
    const QString pdf = FDir.filePath("long.pdf");
    int printed = 0;
    {
        QPdfWriter writer(pdf);
        printed = WPPrint::PrintDocument(doc, writer, PrintTime());
    }
    const std::vector<QString> pages = PageTexts(pdf);
    ASSERT_GE(printed, 3);
    ASSERT_EQ(pages.size(), static_cast<size_t>(printed));
    for (int i = 0; i < printed; ++i)
        EXPECT_TRUE(pages[i].contains(QString("Confidential %1").arg(i + 1))) << i;
    EXPECT_TRUE(pages.front().contains("Line 0 of"));
    EXPECT_TRUE(pages.back().contains("Line 149 of"));
}

TEST_F(WPPrintTest, PaperFollowsTheOrientation)
{
    struct TCase {
        bool Landscape;
        int Width;
        int Height;
    };
    // The page settings' paper is given upright in twips; landscape turns it.
    for (const TCase& c : {TCase{false, 612, 792}, TCase{true, 792, 612}}) {
        TWPRichText doc;
        doc.InsertText("Turned");
        doc.SetLandscape(c.Landscape);
        const QString pdf = Print(doc, 1);
        const QSizeF size = PageSize(pdf);
        EXPECT_NEAR(size.width(), c.Width, 1) << "landscape " << c.Landscape;
        EXPECT_NEAR(size.height(), c.Height, 1) << "landscape " << c.Landscape;
        const std::vector<QString> pages = PageTexts(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].contains("Turned"));
    }
}

// Six pages, "Body 1" to "Body 6", each on a page of its own.
void SixPages(TWPRichText& doc)
{
    doc.InsertText("Body 1");
    for (int i = 2; i <= 6; ++i) {
        doc.InsertParagraphBreak();
        doc.InsertText(QString("Body %1").arg(i));
        doc.SetNewPage(i - 1, true);
    }
}

// The pages, copies and order a print dialog asks for; the header's page field still counts the
// whole document.
TEST_F(WPPrintTest, PrintsThePagesAndCopiesTheJobAsksFor)
{
    struct TCase {
        int From;
        int To;
        int Copies;
        bool Collate;
        std::vector<int> Pages;
    };
    const TCase cases[] = {
        {2, 2, 2, true, {2, 2}},
        {1, 3, 2, true, {1, 2, 3, 1, 2, 3}},
        {2, 3, 2, false, {2, 2, 3, 3}},
        {0, 0, 1, true, {1, 2, 3, 4, 5, 6}},
        {5, 9, 1, true, {5, 6}},
        {4, 0, 1, true, {4, 5, 6}},
        {7, 8, 3, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + "-" + std::to_string(c.To) + " x" + std::to_string(c.Copies) +
                     (c.Collate ? " collated" : ""));
        TWPRichText doc;
        SixPages(doc);
        doc.Header()->InsertText("Page ");
        doc.Header()->InsertField(WPPrint::kFieldPage, "");
        doc.Header()->InsertText(" of ");
        doc.Header()->InsertField(WPPrint::kFieldNumPages, "");
        doc.SetPageMode(WPFormat::PageModeEveryPage);
        const QString file = FDir.filePath(QString("job%1.pdf").arg(++FCount));
        {
            QPdfWriter writer(file);
            writer.setResolution(300);
            const WPPrint::TPrintJob job{c.From, c.To, c.Copies, c.Collate, false};
            EXPECT_EQ(WPPrint::PrintDocument(doc, writer, PrintTime(), job),
                      static_cast<int>(c.Pages.size()));
        }
        if (c.Pages.empty())
            continue;
        const std::vector<QString> pages = PageTexts(file);
        ASSERT_EQ(pages.size(), c.Pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_TRUE(pages[i].contains(QString("Body %1").arg(c.Pages[i]))) << pages[i].toStdString();
            EXPECT_TRUE(pages[i].contains(QString("Page %1 of 6").arg(c.Pages[i]))) << pages[i].toStdString();
        }
    }
}

// The paper and orientation chosen for the device win over the document's when the job says so.
TEST_F(WPPrintTest, DevicePaperKeepsThePaperAndOrientationChosen)
{
    struct TCase {
        bool DevicePaper;
        int Width;
        int Height;
    };
    for (const TCase& c : {TCase{true, 595, 420}, TCase{false, 612, 792}}) {
        SCOPED_TRACE(c.DevicePaper);
        TWPRichText doc;
        doc.InsertText("Chosen paper");
        const QString file = FDir.filePath(QString("paper%1.pdf").arg(++FCount));
        {
            QPdfWriter writer(file);
            writer.setResolution(300);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
            WPPrint::TPrintJob job;
            job.DevicePaper = c.DevicePaper;
            EXPECT_EQ(WPPrint::PrintDocument(doc, writer, PrintTime(), job), 1);
        }
        const QSizeF size = PageSize(file);
        EXPECT_NEAR(size.width(), c.Width, 1);
        EXPECT_NEAR(size.height(), c.Height, 1);
        const std::vector<QString> pages = PageTexts(file);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].contains("Chosen paper"));
    }
}

// A bulleted paragraph prints as the editor shows it: the bullet inside the text margin at the
// list's first-line indent, the text at its hanging indent (read off a rendering of the page).
TEST_F(WPPrintTest, BulletsPrintAtTheListIndentInsideTheMargin)
{
    TWPRichText doc;
    doc.InsertText("Bulleted line of text");
    doc.SetBulletList(0, true);
    const QString pdf = Print(doc, 1);
    const QString png = FDir.filePath("bullet");
    RunPoppler("pdftoppm", {"-r", "72", "-png", "-singlefile", "-f", "1", pdf, png});
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    // At 72 dots per inch a dot is a point. The first line's band: 20 points below the top margin.
    // The editor shows the paragraph's indents in the screen's dots; the first line starts at the
    // left indent less the hanging one.
    const double screenDpi = std::round(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    const QTextBlockFormat paragraph = doc.Document().begin().blockFormat();
    const double margin = doc.Page().MarginLeft / 20.0;
    const double firstLine = margin + (paragraph.leftMargin() + paragraph.textIndent()) * 72 / screenDpi;
    ASSERT_GT(firstLine, margin + 5);
    const int top = doc.Page().MarginTop / 20;
    std::vector<bool> dark(page.width(), false);
    for (int y = top; y < std::min(top + 20, page.height()); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 160)
                dark[x] = true;
    // The bullet is the first dark column; the text starts after the first gap of two points.
    const auto bullet = std::find(dark.begin(), dark.end(), true);
    ASSERT_NE(bullet, dark.end()) << "nothing printed on the first line";
    auto gap = std::find(bullet, dark.end(), false);
    while (gap != dark.end() && !(gap + 1 != dark.end() && !*(gap + 1)))
        gap = std::find(gap + 1, dark.end(), false);
    const auto text = std::find(gap, dark.end(), true);
    const int bulletX = static_cast<int>(bullet - dark.begin());
    const int textX = static_cast<int>(text - dark.begin());
    EXPECT_GE(bulletX, margin - 1) << "the bullet prints left of the text margin (" << margin << " pt)";
    EXPECT_LT(bulletX, firstLine);
    EXPECT_NEAR(textX, firstLine, 3);
}

TEST(WPPrintFields, TextsOfTheFields)
{
    const TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "YYYYMMDD";
    FormatSettings().ShortTimeFormat = "h:nn  am/pm";
    struct TCase {
        const char* Instruction;
        int Page;
        int Count;
        const char* Text;
    };
    const TCase cases[] = {
        {"PAGE", 2, 3, "2"},        {"page \\* MERGEFORMAT", 2, 3, "2"},
        {"NUMPAGES", 2, 3, "3"},    {"PRIORPAGE", 1, 3, ""},
        {"PRIORPAGE", 3, 3, "2"},   {"NEXTPAGE", 3, 3, ""},
        {"NEXTPAGE", 1, 3, "2"},    {"DATE", 1, 1, "20261215"},
        {"TIME", 1, 1, "2:05  pm"}, {"AUTHOR", 1, 1, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WPPrint::FieldText(c.Instruction, c.Page, c.Count, PrintTime()).toStdString(), c.Text)
            << c.Instruction << " on page " << c.Page;
    FormatSettings() = saved;
}

} // namespace
