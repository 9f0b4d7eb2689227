// The note editor window of the audits: the closing question and what goes back to the source,
// Save As with its extensions, Cut and Copy without the hidden item markers, the send commands
// writing into the private temporary folder, and the header and footer command counting a change
// only when something changed.

#include "noteeditor/FWpEditor.h"
#include "noteeditor/FWpEditorWindow.h"

#include "widgets/DialogRunner.h"
#include "widgets/QtGateway.h"
#include "BrokenTempFolder.h"
#include "RecordingShell.h"
#include "ScriptedGateway.h"
#include "Screenshot.h"
#include "Seam.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "WPRichText.h"

#include "QtWarnings.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>
#include <QThread>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{

constexpr const char* kMarker = "[NMRK:00000000000000000042]";

// The text of an audit of `items` items, a line each.
QString AuditLines(int items)
{
    QString lines;
    for (int n = 0; n < items; ++n)
        lines += QStringLiteral("Item %1 of the view, with its note as the audit assembled it.\n").arg(n);
    return lines;
}

// Waits until the document is laid out to its end; false when it is not within ten minutes.
bool LaidOutToTheEnd(const QTextDocument& doc)
{
    return QTest::qWaitFor(
        [&] {
            const QTextLayout* end = doc.lastBlock().layout();
            return end && end->lineCount() > 0;
        },
        600'000);
}

class WordPadTest : public ::testing::Test
{
protected:
    WordPadTest()
    {
        MakeTwoItems(FSource);
        FOriginal = FSource.SaveToRtf();
    }

    // Two items as an audit assembles them: the second one's section starts with its hidden marker.
    static void MakeTwoItems(TWPRichText& text)
    {
        text.LoadFromPlainText("Alpha caption\nAlpha note\nBeta caption\nBeta note");
        const int start = text.ParagraphStart(2);
        text.SetCPPosition(start);
        text.InsertText(kMarker);
        const int length = static_cast<int>(std::string(kMarker).size());
        text.SetHidden(start, length, true);
        text.SetBookmarkStyle(start, length, true);
        text.AddBookmark(kMarker, start, length);
        text.CaretToStart();
    }

    // Runs the window with a handler that works it; returns what ShowModal returned.
    bool Show(const std::function<void(TfmWordPad&)>& work)
    {
        TDialogHandlerGuard guard(TfmWordPad::kObjectName,
                                  [&work](QDialog& dialog) { work(dynamic_cast<TfmWordPad&>(dialog)); });
        return TWordPad::ShowModal(FSource, "Print View", "Tasks", {});
    }
    static void Type(TfmWordPad& form, const QString& text)
    {
        QTextCursor cursor = form.Editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        form.Editor()->setTextCursor(cursor);
    }
    // Selects from the start of the text to the end of "Beta caption" (the marker within).
    static void SelectAcrossTheMarker(TfmWordPad& form)
    {
        TWPRichText& text = form.RichText();
        const int end = text.ParagraphStart(2) + text.ParagraphText(2).size();
        QTextCursor cursor = form.Editor()->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        form.Editor()->setTextCursor(cursor);
    }
    static QString ClipboardText() { return QGuiApplication::clipboard()->mimeData()->text(); }
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> texts;
        for (const TScriptedGateway::TCall& call : FGateway.Calls)
            if (call.Kind == "Message" && call.Type == mtConfirmation)
                texts.push_back(call.Text);
        return texts;
    }

    TWPRichText FSource;
    std::string FOriginal;
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    TTempDir FRoot;
    TPrivateTempFolder FTemp{FRoot.Path()};
    TSeamGuard<TTempFolder> FTempGuard{&FTemp, InstallTempFolder};
    TTempDir FFiles;
};

TEST_F(WordPadTest, OpeningAndClosingWithoutAChangeAsksNothing)
{
    bool shown = false;
    const bool changed = Show([&](TfmWordPad& form) {
        shown = true;
        EXPECT_EQ(form.windowTitle(), "Print View Tasks");
        EXPECT_EQ(form.RichText().PlainText(), FSource.PlainText());
        EXPECT_TRUE(form.RichText().HasHiddenText());
        EXPECT_EQ(form.Editor()->textCursor().position(), 0);
        EXPECT_FALSE(form.Action("Undo1")->isEnabled()) << "the text loaded is no edit to undo";
        form.Action("CloseWindow1")->trigger();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(FGateway.Calls.empty());
    EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
}

TEST_F(WordPadTest, TheClosingAnswerDecidesWhetherTheSourceTakesTheEdit)
{
    struct Case {
        const char* Label;
        std::vector<TModalResult> Answers;
        bool Result;
    };
    const Case cases[] = {
        {"No keeps the source", {mrNo}, false},
        {"Yes stores the edit", {mrYes}, true},
        {"Cancel keeps the window open, then No", {mrCancel, mrNo}, false},
        {"Cancel, then Yes", {mrCancel, mrYes}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        FSource.LoadFromRtf(FOriginal);
        FGateway.Calls.clear();
        for (TModalResult answer : c.Answers)
            FGateway.Answer(answer);
        int closes = 0;
        const bool result = Show([&](TfmWordPad& form) {
            Type(form, " edited");
            EXPECT_GT(form.ChangeCount(), 0);
            while (form.isVisible() && closes < 3) {
                form.CloseWindow1Click();
                ++closes;
            }
        });
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(closes, static_cast<int>(c.Answers.size()));
        EXPECT_EQ(Questions(),
                  std::vector<std::string>(c.Answers.size(), "Save Changes to Print View Tasks?"));
        EXPECT_EQ(FGateway.Calls.back().Buttons, mbYesNoCancel);
        if (c.Result) {
            EXPECT_TRUE(FSource.PlainText().endsWith("Beta note edited"));
            EXPECT_TRUE(FSource.HasHiddenText()) << "the markers go back with the text";
        } else {
            EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
        }
    }
}

TEST_F(WordPadTest, LeadingPageBreaksStayInTheSourceUntilItTakesTheEdit)
{
    FSource.CaretToStart();
    FSource.InsertText(QString(2, QChar(12)));
    FOriginal = FSource.SaveToRtf();
    for (TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer);
        FSource.LoadFromRtf(FOriginal);
        ASSERT_TRUE(FSource.PlainText().startsWith(QString(2, QChar(12)) + "Alpha caption"));
        FGateway.Answer(answer);
        Show([&](TfmWordPad& form) {
            EXPECT_TRUE(form.RichText().PlainText().startsWith("Alpha caption"));
            Type(form, " edited");
            form.CloseWindow1Click();
        });
        if (answer == mrNo)
            EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
        else
            EXPECT_TRUE(FSource.PlainText().startsWith("Alpha caption"));
    }
}

// The window works on a copy that is the source whole (text and formats, the table cells' names
// and commands, header, footer, page mode and page settings, the hidden markers): both save the same
// RTF. What is edited in the window, its text, its header and its page, stays in the copy.
TEST_F(WordPadTest, TheWindowsCopyIsTheSourceWholeAndItsEditsLeaveTheSourceAlone)
{
    FSource.CaretToEnd();
    FSource.InsertParagraphBreak();
    FSource.InsertTable(1, 2);
    const char* names[] = {"RATE", "TOTAL"};
    const char* commands[] = {"1;0.00", "RATE*2"};
    int cell = 0;
    for (int p = 0; p < FSource.ParagraphCount(); ++p)
        if (FSource.IsTableCell(p)) {
            FSource.ReplaceParagraphText(p, QString::number(cell + 1));
            FSource.SetCellName(p, names[cell]);
            FSource.SetCellCommand(p, commands[cell]);
            ++cell;
        }
    ASSERT_EQ(cell, 2);
    FSource.SetBulletList(1, true);
    FSource.Header()->InsertText("Project header");
    FSource.Footer()->InsertText("Page footer");
    FSource.SetPageMode(2);
    FSource.SetLandscape(true);
    FSource.CaretToStart();
    FOriginal = FSource.SaveToRtf();

    FGateway.Answer(mrNo);
    const bool changed = Show([&](TfmWordPad& form) {
        TWPRichText& copy = form.RichText();
        EXPECT_NE(&copy, &FSource);
        EXPECT_EQ(copy.SaveToRtf(), FOriginal);
        QStringList cells;
        for (const TWPRichText::TTableCell& c : copy.TableCells())
            cells << c.Name + "=" + c.Command;
        EXPECT_EQ(cells, (QStringList{"RATE=1;0.00", "TOTAL=RATE*2"}));
        Type(form, " edited");
        copy.Header()->CaretToEnd();
        copy.Header()->InsertText(" changed");
        form.Action("FlipPageOrientation1")->trigger();
        EXPECT_EQ(FSource.SaveToRtf(), FOriginal) << "the source is not touched while the window is open";
        form.CloseWindow1Click();
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
}

// A source made with a twin hands it to the window, which works on it as it would on a copy: its
// text, its fonts, the source left alone until it takes the edit. A twin given before the source
// changed is not taken: the window copies the source.
TEST_F(WordPadTest, TheWindowWorksOnTheSourcesTwinWhileItIsAlike)
{
    // The source and its twin are made alike, as the audit makes them.
    const auto make = [](TWPRichText& text) {
        MakeTwoItems(text);
        text.Header()->InsertText("Project header");
        text.SetPageMode(2);
    };
    FSource.Clear();
    make(FSource);
    FOriginal = FSource.SaveToRtf();
    // What the window shows of the source when it copies it.
    std::string copied;
    QFont copiedFont;
    Show([&](TfmWordPad& form) {
        copied = form.RichText().SaveToRtf();
        copiedFont = form.RichText().Document().defaultFont();
        form.CloseWindow1Click();
    });
    for (const bool changedAfter : {false, true}) {
        SCOPED_TRACE(changedAfter ? "changed after" : "alike");
        auto twin = std::make_unique<TWPRichText>();
        if (changedAfter)
            twin->LoadFromRtf(FOriginal);
        else
            make(*twin);
        const TWPRichText* const given = twin.get();
        FSource.SetTwin(std::move(twin));
        if (changedAfter) {
            FSource.CaretToEnd();
            FSource.InsertText(" later");
            FOriginal = FSource.SaveToRtf();
        }
        FGateway.Answer(mrYes);
        const bool kept = Show([&](TfmWordPad& form) {
            TWPRichText& shown = form.RichText();
            EXPECT_EQ(&shown == given, !changedAfter);
            EXPECT_EQ(shown.Document().thread(), QThread::currentThread());
            if (!changedAfter) {
                EXPECT_EQ(shown.SaveToRtf(), copied);
                EXPECT_EQ(shown.Document().defaultFont(), copiedFont);
            } else {
                EXPECT_EQ(shown.PlainText(), FSource.PlainText());
            }
            Type(form, " edited");
            EXPECT_EQ(FSource.SaveToRtf(), FOriginal) << "the source is not touched while the window is open";
            form.CloseWindow1Click();
        });
        EXPECT_TRUE(kept);
        EXPECT_TRUE(FSource.PlainText().endsWith(" edited"));
        FOriginal = FSource.SaveToRtf();
        copied = FOriginal;
    }
}

// A large document is copied into the window on a thread of its own while the events run. The copy
// comes whole and belongs to the window's thread, with the objects of its tables.
TEST_F(WordPadTest, ALargeDocumentIsCopiedAsideWhileTheEventsRun)
{
    QString lines;
    for (int n = 0; n < 100000; ++n)
        lines += QString::number(n) + QLatin1Char('\n');
    FSource.LoadFromPlainText(lines);
    QTextCursor end(&FSource.Document());
    end.movePosition(QTextCursor::End);
    end.insertTable(2, 2);
    // The copy gets its layout aside, where the layout must lay nothing out: its timers cannot run
    // on that thread, which Qt reports.
    const TWarnings warnings;
    Show([&](TfmWordPad& form) {
        EXPECT_EQ(FGateway.WorkWaits, 1);
        // The window's thread takes the copy in steps: the fonts of its start, the copy shown, the
        // copy laid out on its pages.
        EXPECT_EQ(FGateway.StepRuns, 1);
        EXPECT_EQ(FGateway.StepPauses, 2);
        const QTextDocument& copy = form.RichText().Document();
        EXPECT_EQ(form.Editor()->document(), &copy);
        EXPECT_EQ(copy.documentLayout()->thread(), QThread::currentThread());
        EXPECT_EQ(copy.pageSize().width(), form.PageWidth()) << "the window gave it its page";
        EXPECT_GT(copy.pageSize().height(), 0) << "and laid it out on its pages";
        EXPECT_EQ(form.RichText().PlainText(), FSource.PlainText());
        EXPECT_EQ(copy.thread(), QThread::currentThread());
        int tables = 0;
        for (const QObject* child : copy.children()) {
            EXPECT_EQ(child->thread(), QThread::currentThread());
            tables += qobject_cast<const QTextTable*>(child) ? 1 : 0;
        }
        EXPECT_EQ(tables, 1);
        form.CloseWindow1Click();
    });
    for (const std::string& text : warnings.Texts)
        EXPECT_TRUE(text.find("Timer") == std::string::npos && text.find("thread") == std::string::npos)
            << text;
}

// A large document shows its first page at once and the rest is laid out in steps while the window
// answers, as a view window shows a large note: the copy does not lay the whole of it out.
TEST_F(WordPadTest, TheWindowShowsALargeDocumentsFirstPageBeforeTheRestIsLaidOut)
{
    FSource.LoadFromPlainText(AuditLines(5000));
    Show([&](TfmWordPad& form) {
        QApplication::processEvents();
        const QTextDocument& doc = form.RichText().Document();
        EXPECT_EQ(form.Editor()->document(), &doc);
        EXPECT_TRUE(form.Editor()->FirstPageLaidOut());
        const QTextLayout* last = doc.lastBlock().layout();
        EXPECT_FALSE(last && last->lineCount() > 0) << "the rest waits for the event loop";
        EXPECT_TRUE(LaidOutToTheEnd(doc));
        form.CloseWindow1Click();
    });
}

// The markers of a large document, each a format of its own, are shaded from the start in steps,
// ahead of the layout: those on the first page as the window shows it, every one once the text is
// laid out to its end, and none is laid out unshaded and laid out again over the whole text, not
// even by the first key typed.
TEST_F(WordPadTest, TheMarkersOfALargeDocumentAreShadedAheadOfItsLayout)
{
    FSource.LoadFromPlainText(AuditLines(20000));
    std::vector<int> marked;
    for (int p = 0; p < 20000; p += 50) {
        const QString marker = QStringLiteral("[NMRK:%1]").arg(p, 20, 10, QLatin1Char('0'));
        const int start = FSource.ParagraphStart(p);
        FSource.SetCPPosition(start);
        FSource.InsertText(marker);
        FSource.SetHidden(start, static_cast<int>(marker.size()), true);
        FSource.AddBookmark(marker, start, static_cast<int>(marker.size()));
        marked.push_back(p);
    }
    FSource.CaretToStart();
    const auto shaded = [](const QTextBlock& block) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start == 0 && range.format.foreground().color() == QColor(Qt::transparent))
                return true;
        return false;
    };
    FGateway.Answer(mrNo);
    Show([&](TfmWordPad& form) {
        const QTextDocument& doc = form.RichText().Document();
        EXPECT_TRUE(shaded(doc.findBlockByNumber(0)));
        EXPECT_TRUE(shaded(doc.findBlockByNumber(50)));
        ASSERT_TRUE(LaidOutToTheEnd(doc));
        int unshaded = 0;
        for (const int p : marked)
            if (!shaded(doc.findBlockByNumber(p)))
                ++unshaded;
        EXPECT_EQ(unshaded, 0);
        EXPECT_TRUE(doc.findBlockByNumber(1).layout()->formats().isEmpty());
        // The shading is no change of the text: the first character typed is the only change the
        // layout is told of, not the whole text laid out again.
        QTextDocument& edited = form.RichText().Document();
        int from = -1, removed = -1, added = -1, changes = 0;
        const QMetaObject::Connection watch =
            QObject::connect(&edited, &QTextDocument::contentsChange, [&](int position, int less, int more) {
                from = position;
                removed = less;
                added = more;
                ++changes;
            });
        const int at = edited.findBlockByNumber(1).position();
        QTextCursor(edited.findBlockByNumber(1)).insertText(QStringLiteral("x"));
        QObject::disconnect(watch);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(from, at);
        EXPECT_EQ(removed, 0);
        EXPECT_EQ(added, 1);
        form.CloseWindow1Click();
    });
}

// The hidden markers of the document the window copies are not drawn: the paragraph that holds one
// is laid out with the marker's characters transparent, also after the paragraph was edited; a
// paragraph without hidden text keeps its own formats.
TEST_F(WordPadTest, TheCopiedMarkersAreNotDrawn)
{
    const auto shaded = [](const QTextBlock& block, int from, int length) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start <= from && range.start + range.length >= from + length &&
                range.format.foreground().color() == QColor(Qt::transparent))
                return true;
        return false;
    };
    const int length = static_cast<int>(std::string(kMarker).size());
    FGateway.Answer(mrNo);
    Show([&](TfmWordPad& form) {
        QApplication::processEvents();
        const QTextDocument& doc = form.RichText().Document();
        const QTextBlock marked = doc.findBlockByNumber(2);
        EXPECT_TRUE(shaded(marked, 0, length));
        EXPECT_TRUE(doc.firstBlock().layout()->formats().isEmpty());
        QTextCursor cursor(const_cast<QTextDocument*>(&doc));
        cursor.setPosition(marked.position() + length);
        cursor.insertText(QStringLiteral("New "));
        QApplication::processEvents();
        EXPECT_TRUE(shaded(doc.findBlockByNumber(2), 0, length));
        form.CloseWindow1Click();
    });
}

// The text stands on pages of the document's paper, turned with the page's orientation.
TEST_F(WordPadTest, TheTextStandsOnPagesOfTheDocumentsPaper)
{
    FGateway.Answer(mrNo);
    Show([&](TfmWordPad& form) {
        TWordPadEditor* editor = form.Editor();
        EXPECT_TRUE(editor->PageLayout());
        const int dpi = editor->logicalDpiX();
        const int width = static_cast<int>(std::lround(12240 * dpi / 1440.0));
        EXPECT_EQ(form.PageWidth(), width);
        EXPECT_EQ(editor->document()->pageSize().width(), width);
        const qreal band = editor->document()->pageSize().height();
        EXPECT_GT(band, width);
        EXPECT_EQ(editor->PageRect(0).width(), width);
        form.Action("FlipPageOrientation1")->trigger();
        EXPECT_EQ(editor->document()->pageSize().width(), band - TNoteEditor::PageGap);
        EXPECT_EQ(form.PageWidth(), band - TNoteEditor::PageGap);
        form.Action("FlipPageOrientation1")->trigger();
        form.CloseWindow1Click();
    });
}

TEST_F(WordPadTest, CaretKeysAndLeavingTheHeadersAndFootersAsTheyWereAreNoChange)
{
    const bool changed = Show([&](TfmWordPad& form) {
        QTest::keyClick(form.Editor(), Qt::Key_Down);
        QTest::keyClick(form.Editor(), Qt::Key_End);
        form.Action("HeadersFooters1")->trigger();
        EXPECT_EQ(form.ChangeCount(), 0);
        form.CloseWindow1Click();
    });
    EXPECT_FALSE(changed);
    EXPECT_TRUE(Questions().empty());
}

TEST_F(WordPadTest, FlippingThePageOrientationIsAChangeThatGoesBack)
{
    FGateway.Answer(mrYes);
    ASSERT_FALSE(FSource.Landscape());
    const bool changed = Show([&](TfmWordPad& form) {
        const int portrait = form.PageWidth();
        form.Action("FlipPageOrientation1")->trigger();
        EXPECT_TRUE(form.RichText().Landscape());
        EXPECT_GT(form.PageWidth(), portrait) << "the page on the screen turns too";
        form.CloseWindow1Click();
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(FSource.Landscape());
}

TEST_F(WordPadTest, SaveAsWritesTheVisibleTextUnderTheFiltersExtension)
{
    struct Case {
        const char* Label;
        const char* Name;
        int Filter;
        const char* Written;
        const char* Starts; // what the file begins with
    };
    const Case cases[] = {
        {"HTML filter", "report", TfmWordPad::kFilterHtml, "report.HTM", "<!DOCTYPE HTML"},
        {"text filter", "report", TfmWordPad::kFilterText, "report.TXT",
         "Alpha caption\nAlpha note\nBeta caption"},
        {"RTF filter", "report", TfmWordPad::kFilterRtf, "report.RTF", "{\\rtf1"},
        {"all files", "report", TfmWordPad::kFilterAll, "report.RTF", "{\\rtf1"},
        {"an extension of its own decides", "notes.htm", TfmWordPad::kFilterRtf, "notes.htm",
         "<!DOCTYPE HTML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        FGateway.Calls.clear();
        FGateway.AnswerFiles({FFiles.File(c.Name)}, c.Filter);
        Show([&](TfmWordPad& form) {
            form.Action("SaveAs1")->trigger();
            form.CloseWindow1Click();
        });
        const std::string path = FFiles.File(c.Written);
        const std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(bytes.rfind(c.Starts, 0), 0u) << bytes.substr(0, 80);
        EXPECT_NE(bytes.find("Beta note"), std::string::npos);
        EXPECT_EQ(bytes.find("[NMRK:"), std::string::npos) << "hidden text stays out of the file";
        ASSERT_EQ(FGateway.Calls.size(), 2u);
        EXPECT_EQ(FGateway.Calls[0].FileRequest.FilterIndex, TfmWordPad::kFilterRtf);
        EXPECT_EQ(FGateway.Calls[1].Text, "Saved as " + path);
        EXPECT_EQ(FGateway.Calls[1].Type, mtInformation);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
}

TEST_F(WordPadTest, SaveAsIntoAFolderThatCannotBeWrittenTellsSo)
{
    FGateway.AnswerFiles({FFiles.File("missing/report")}, TfmWordPad::kFilterHtml);
    Show([&](TfmWordPad& form) {
        form.SaveAs1Click();
        form.CloseWindow1Click();
    });
    const std::vector<std::string> messages = FGateway.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(TfmWordPad::kSaveFailed + FFiles.File("missing/report.HTM"), 0), 0u);
}

TEST_F(WordPadTest, InsertFileAtCursorPutsTheFileBetweenTheTwoPartsOfTheParagraph)
{
    ASSERT_TRUE(WriteFileBytes(FFiles.File("part.txt"), "Inserted line\n"));
    FGateway.AnswerFiles({FFiles.File("part.txt")}, TfmWordPad::kFilterAll).Answer(mrNo);
    Show([&](TfmWordPad& form) {
        QTextCursor cursor = form.Editor()->textCursor();
        cursor.setPosition(6); // "Alpha |caption"
        form.Editor()->setTextCursor(cursor);
        form.Action("InsertFileatCursor1")->trigger();
        TWPRichText& text = form.RichText();
        EXPECT_EQ(text.ParagraphText(0), "Alpha ");
        EXPECT_EQ(text.ParagraphText(1), "Inserted line");
        EXPECT_EQ(text.ParagraphText(2), "caption");
        EXPECT_GT(form.ChangeCount(), 0);
        EXPECT_EQ(form.Action("Undo1")->text(), "Undo: Insert File");
        form.CloseWindow1Click();
    });
    EXPECT_EQ(FGateway.Calls[0].Kind, "OpenFile");
    EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
}

TEST_F(WordPadTest, CutAndCopyPutOnlyTheVisibleTextOnTheClipboard)
{
    struct Case {
        const char* Label;
        std::function<void(TfmWordPad&)> Command;
        bool Removed; // the selection left the editor
    };
    const Case cases[] = {
        {"Copy", [](TfmWordPad& f) { f.Action("Copy1")->trigger(); }, false},
        {"Ctrl+C", [](TfmWordPad& f) { QTest::keyClick(f.Editor(), Qt::Key_C, Qt::ControlModifier); }, false},
        {"Cut with a marker leaves it", [](TfmWordPad& f) { f.Action("Cut1")->trigger(); }, false},
        {"Ctrl+X with a marker leaves it",
         [](TfmWordPad& f) { QTest::keyClick(f.Editor(), Qt::Key_X, Qt::ControlModifier); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        QGuiApplication::clipboard()->clear();
        Show([&](TfmWordPad& form) {
            const QString before = form.RichText().PlainText();
            SelectAcrossTheMarker(form);
            c.Command(form);
            EXPECT_EQ(ClipboardText(), "Alpha caption\nAlpha note\nBeta caption");
            EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->html().contains("NMRK"));
            EXPECT_EQ(form.RichText().PlainText(), before);
            EXPECT_TRUE(form.Editor()->textCursor().hasSelection()) << "the selection stays";
            EXPECT_EQ(form.ChangeCount(), 0);
            form.CloseWindow1Click();
        });
    }
}

TEST_F(WordPadTest, CutWithoutHiddenTextCutsTheSelection)
{
    QGuiApplication::clipboard()->clear();
    FGateway.Answer(mrNo);
    Show([&](TfmWordPad& form) {
        QTextCursor cursor = form.Editor()->textCursor();
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        form.Editor()->setTextCursor(cursor);
        QTest::keyClick(form.Editor(), Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(ClipboardText(), "Alpha caption");
        EXPECT_TRUE(form.RichText().PlainText().startsWith("\nAlpha note"));
        EXPECT_EQ(form.Action("Undo1")->text(), "Undo: Cut");
        form.Action("Undo1")->trigger();
        EXPECT_TRUE(form.RichText().PlainText().startsWith("Alpha caption\nAlpha note"));
        form.CloseWindow1Click();
    });
}

TEST_F(WordPadTest, SendToWritesBothFilesIntoThePrivateFolderAndHtmlStaysTheSaveFormat)
{
    FGateway.AnswerCancel(); // the Save As dialog afterwards
    Show([&](TfmWordPad& form) {
        form.Action("MyWordProcessor1")->trigger();
        EXPECT_EQ(form.SaveFormat(), TfmWordPad::TSaveFormat::Auto);
        form.Action("MyWebViewer1")->trigger();
        EXPECT_EQ(form.SaveFormat(), TfmWordPad::TSaveFormat::Html);
        form.Action("SaveAs1")->trigger();
        form.CloseWindow1Click();
    });
    const std::string doc = FTemp.Path() + "/UNTITLED.DOC";
    const std::string htm = FTemp.Path() + "/UNTITLED.HTM";
    ASSERT_EQ(FShell.Calls.size(), 2u);
    EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
    EXPECT_EQ(FShell.Calls[0].Target, doc);
    EXPECT_EQ(FShell.Calls[1].Verb, "OPEN");
    EXPECT_EQ(FShell.Calls[1].Target, htm);
    for (const auto& [path, starts] : {std::pair{doc, "{\\rtf1"}, std::pair{htm, "<!DOCTYPE HTML"}}) {
        SCOPED_TRACE(path);
        const std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(bytes.rfind(starts, 0), 0u);
        EXPECT_NE(bytes.find("Beta note"), std::string::npos);
        EXPECT_EQ(bytes.find("NMRK"), std::string::npos);
        struct stat info {
        };
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Kind, "SaveFile");
    EXPECT_EQ(FGateway.Calls[0].FileRequest.FilterIndex, TfmWordPad::kFilterHtml);
}

TEST_F(WordPadTest, ASendThatFailsTellsWhyInABoxWithAnOkButton)
{
    TBrokenTempFolder broken;
    TSeamGuard<TTempFolder> guard(&broken, InstallTempFolder);
    Show([&](TfmWordPad& form) {
        form.MyWordProcessor1Click();
        form.MyWebViewer1Click();
        EXPECT_TRUE(form.isVisible()) << "the window stays open";
        form.CloseWindow1Click();
    });
    EXPECT_TRUE(FShell.Calls.empty());
    ASSERT_EQ(FGateway.Calls.size(), 2u);
    EXPECT_EQ(FGateway.Calls[0].Text,
              std::string("Document Operation Failed:\r\n") + TBrokenTempFolder::kReason);
    EXPECT_EQ(FGateway.Calls[1].Text, std::string("HTML Operation Failed:\r\n") + TBrokenTempFolder::kReason);
    for (const TScriptedGateway::TCall& call : FGateway.Calls) {
        EXPECT_EQ(call.Type, mtError);
        EXPECT_EQ(call.Buttons, mbOK);
    }
}

TEST_F(WordPadTest, KeysOfTheEditor)
{
    // A table of one row of two cells after the text.
    FSource.CaretToEnd();
    FSource.InsertTable(1, 2);
    FOriginal = FSource.SaveToRtf();
    FGateway.Answer(mrNo);
    Show([&](TfmWordPad& form) {
        TWordPadEditor* editor = form.Editor();
        TWPRichText& text = form.RichText();
        int first = -1;
        for (int p = 0; p < text.ParagraphCount() && first < 0; ++p)
            if (text.IsTableCell(p))
                first = p;
        ASSERT_GE(first, 0);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(text.ParagraphStart(first));
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, "ab");
        EXPECT_EQ(form.Action("Undo1")->text(), "Undo: Typing");
        EXPECT_TRUE(form.Action("Undo1")->isEnabled());
        // Enter within the cell's text breaks its line; at its end it goes on to the next cell.
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(text.ParagraphText(first), QString("a") + QChar(QChar::LineSeparator) + "b");
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(editor->textCursor().position(), text.ParagraphStart(first + 1));
        EXPECT_EQ(text.ParagraphText(first), QString("a") + QChar(QChar::LineSeparator) + "b");
        // Ctrl+B and Ctrl+U toggle bold and underline of what is typed next.
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
        QTest::keyClicks(editor, "c");
        QTextCursor typed(&text.Document());
        typed.setPosition(text.ParagraphStart(first + 1) + 1);
        EXPECT_EQ(typed.charFormat().fontWeight(), QFont::Bold);
        EXPECT_TRUE(typed.charFormat().fontUnderline());
        EXPECT_EQ(text.ParagraphText(first + 1), "c");
        form.CloseWindow1Click();
    });
    EXPECT_EQ(FSource.SaveToRtf(), FOriginal);
}

TEST_F(WordPadTest, AMarkerIsNotShownAndTheCaretPassesItAsOnePiece)
{
    const int length = static_cast<int>(std::string(kMarker).size());
    FGateway.Answer(mrYes);
    Show([&](TfmWordPad& form) {
        QApplication::processEvents();
        TWordPadEditor* editor = form.Editor();
        TWPRichText& text = form.RichText();
        const int marker = text.ParagraphStart(2);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(marker);
        const int left = editor->cursorRect(cursor).left();
        cursor.setPosition(marker + length);
        const int width = editor->cursorRect(cursor).left() - left;
        EXPECT_GE(width, 0);
        EXPECT_LT(width, 4) << "the marker takes next to no room";
        cursor.setPosition(marker);
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_Right);
        EXPECT_EQ(editor->textCursor().position(), marker + length);
        QTest::keyClick(editor, Qt::Key_Left);
        EXPECT_EQ(editor->textCursor().position(), marker);
        QTest::keyClick(editor, Qt::Key_Right);
        QTest::keyClick(editor, Qt::Key_Backspace);
        EXPECT_EQ(text.ParagraphText(2), QString(kMarker) + "Beta caption") << "Backspace leaves the marker";
        EXPECT_EQ(form.ChangeCount(), 0);
        QTest::keyClicks(editor, "New ");
        form.CloseWindow1Click();
    });
    const int start = FSource.ParagraphStart(2) + length;
    EXPECT_EQ(FSource.ParagraphText(2).mid(length), "New Beta caption");
    EXPECT_TRUE(FSource.IsHiddenAt(start - 1));
    EXPECT_FALSE(FSource.IsHiddenAt(start)) << "what is typed after a marker is not hidden";
    EXPECT_EQ(FSource.BookmarkNameAt(start), "");
}

TEST_F(WordPadTest, TheStatusBarNamesTheBookmarkUnderTheMouse)
{
    FSource.AddBookmark("Plan", FSource.ParagraphStart(1), 5);
    Show([&](TfmWordPad& form) {
        QApplication::processEvents();
        TWPRichText& text = form.RichText();
        QWidget* viewport = form.Editor()->viewport();
        const auto hover = [&](int position) {
            QTextCursor at(&text.Document());
            at.setPosition(position);
            const QPoint point = form.Editor()->cursorRect(at).center() + QPoint(2, 0);
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            return form.StatusPanel(TfmWordPad::kHoverPanel)->text().toStdString();
        };
        EXPECT_EQ(hover(text.ParagraphStart(1) + 2), "Bookmark :Plan");
        EXPECT_EQ(hover(text.ParagraphStart(3) + 2), " ");
        form.CloseWindow1Click();
    });
}

// The status bar counts the characters the person sees: an item's hidden marker at the start of its
// paragraph takes no column.
TEST_F(WordPadTest, TheStatusBarCountsOnlyTheVisibleCharactersOfTheLine)
{
    Show([&](TfmWordPad& form) {
        TWPRichText& text = form.RichText();
        const auto caretAt = [&](int paragraph, int offset) {
            QTextCursor cursor = form.Editor()->textCursor();
            cursor.setPosition(text.ParagraphStart(paragraph) + offset);
            form.Editor()->setTextCursor(cursor);
            return form.StatusPanel(0)->text().toStdString() + " " +
                   form.StatusPanel(1)->text().toStdString();
        };
        const int marker = static_cast<int>(std::string(kMarker).size());
        EXPECT_EQ(caretAt(0, 5), "Par 1 Col 6");
        EXPECT_EQ(caretAt(2, marker), "Par 3 Col 1") << "right after the marker";
        EXPECT_EQ(caretAt(2, marker + 4), "Par 3 Col 5");
        form.CloseWindow1Click();
    });
}

// Print prints what its dialog leaves on the printer: "Pages 2 to 2, Copies 2" on landscape paper
// gives page 2 twice, turned (read back from the PDF with poppler's tools).
TEST_F(WordPadTest, PrintPrintsTheRangeCopiesAndPaperOfItsDialog)
{
    FSource.SetNewPage(2, true); // "Beta caption" starts page 2
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("printed.pdf");
    bool asked = false;
    TDialogHandlerGuard print("dlgPrint", [&](QDialog& dialog) {
        asked = true;
        QPrinter* printer = dynamic_cast<QPrintDialog&>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 2);
        printer->setCopyCount(2);
        printer->setPageOrientation(QPageLayout::Landscape);
        // OK as the dialog leaves it once its widgets are written to the printer.
        dialog.done(QDialog::Accepted);
    });
    Show([&](TfmWordPad& form) {
        form.Action("Print1")->trigger();
        form.CloseWindow1Click();
    });
    ASSERT_TRUE(asked);
    const auto poppler = [](const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.start(tool, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString() << " (poppler-utils) did not run";
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString info = poppler("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+2\n)"))) << info.toStdString();
    // Letter turned: wider than high.
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Page size:\s+792 x 612 pts)"))) << info.toStdString();
    const QStringList pages = poppler("pdftotext", {pdf, "-"}).split(QChar(0x000C), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(pages[i].contains("Beta caption")) << pages[i].toStdString();
        EXPECT_FALSE(pages[i].contains("Alpha")) << pages[i].toStdString();
    }
}

// The preview opens maximised, fitted to the width, on the top of the document's first page; its
// picture is written under the build folder to be looked at.
TEST_F(WordPadTest, PreviewShowsThePagesMaximisedAndFittedToTheWidth)
{
    bool shown = false;
    TDialogHandlerGuard preview("Preview", [&](QDialog& dialog) {
        shown = true;
        QApplication::processEvents();
        EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
        auto* pages = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(pages->pageCount(), 1);
        // The first page is seen from its top: the text starts there.
        auto* view = pages->findChild<QGraphicsView*>();
        ASSERT_NE(view, nullptr);
        QScrollBar* bar = view->verticalScrollBar();
        EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() == bar->minimum(); }, 2000))
            << bar->value() << " in " << bar->minimum() << ".." << bar->maximum();
        const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
        std::filesystem::create_directories(folder);
        const int scale = qRound(dialog.devicePixelRatioF());
        EXPECT_TRUE(SavePicture(dialog, folder + "/note-editor-preview-x" + std::to_string(scale) + ".png"));
        dialog.reject();
    });
    const bool changed = Show([&](TfmWordPad& form) {
        form.Action("Preview1")->trigger();
        form.CloseWindow1Click();
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(changed);
}

// A picture of the window on an assembled document, written under the build folder to be looked
// at (run once more with QT_SCALE_FACTOR=2 for the doubled one).
TEST_F(WordPadTest, ScreenshotOfTheWindow)
{
    TWPRichText doc;
    doc.LoadFromPlainText(
        "Launch plan\nThe launch is planned for the spring; the budget below is the one the "
        "board agreed.\nMilestones\nDesign, build and test each take a quarter of the year.\n");
    doc.SetParagraphFont(0, "Arial", 16);
    doc.SetParagraphFont(2, "Arial", 14);
    doc.CaretToEnd();
    doc.InsertTable(2, 3);
    const char* cells[] = {"Design", "Build", "Test", "Q1", "Q2", "Q3"};
    int cell = 0;
    for (int p = 0; p < doc.ParagraphCount() && cell < 6; ++p)
        if (doc.IsTableCell(p))
            doc.ReplaceParagraphText(p, cells[cell++]);
    // The second item's section starts with its hidden marker, as an audit assembles it.
    doc.SetCPPosition(doc.ParagraphStart(2));
    doc.InsertText(kMarker);
    doc.SetHidden(doc.ParagraphStart(2), static_cast<int>(std::string(kMarker).size()), true);
    TfmWordPad form;
    form.setWindowTitle("Print View Launch Plan");
    form.LoadFrom(doc);
    form.resize(1100, 760);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const int scale = qRound(form.devicePixelRatioF());
    EXPECT_TRUE(SavePicture(form, folder + "/note-editor-x" + std::to_string(scale) + ".png"));
    form.done(0);
}

// The question before a file is replaced names the file as it is written (a name typed without
// its extension takes the filter's), is asked once, and the dialog itself asks nothing.
TEST_F(WordPadTest, SaveAsAsksOnceBeforeReplacingTheFileItWrites)
{
    struct Case {
        const char* Label;
        const char* Existing; // the file there before
        const char* Typed;
        int Filter;
        TModalResult Answer; // mrNone: no question expected
        const char* Written; // the file written; "" when nothing is written
    };
    const Case cases[] = {
        {"typed without the extension, replaced", "report.RTF", "report", TfmWordPad::kFilterRtf, mrYes,
         "report.RTF"},
        {"typed without the extension, kept", "report.HTM", "report", TfmWordPad::kFilterHtml, mrNo, ""},
        {"typed with the extension, replaced", "notes.TXT", "notes.TXT", TfmWordPad::kFilterRtf, mrYes,
         "notes.TXT"},
        {"only the name as typed is there: nothing to ask", "plain", "plain", TfmWordPad::kFilterRtf, mrNone,
         "plain.RTF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        FGateway.Calls.clear();
        const std::string existing = FFiles.File(c.Existing);
        ASSERT_TRUE(WriteFileBytes(existing, "what was there"));
        FGateway.AnswerFiles({FFiles.File(c.Typed)}, c.Filter);
        if (c.Answer != mrNone)
            FGateway.Answer(c.Answer);
        Show([&](TfmWordPad& form) {
            form.SaveAs1Click();
            form.CloseWindow1Click();
        });
        ASSERT_FALSE(FGateway.Calls.empty());
        EXPECT_FALSE(FGateway.Calls[0].FileRequest.OverwritePrompt) << "the dialog asks nothing itself";
        std::vector<std::string> questions;
        for (const TScriptedGateway::TCall& call : FGateway.Calls)
            if (call.Kind == "Message" && call.Type == mtWarning)
                questions.push_back(call.Text);
        if (c.Answer == mrNone) {
            EXPECT_TRUE(questions.empty());
        } else {
            EXPECT_EQ(questions,
                      std::vector<std::string>{std::string(c.Existing) + TQtGateway::kReplaceQuestion});
        }
        if (*c.Written) {
            const std::string bytes = ReadFileBytes(FFiles.File(c.Written));
            EXPECT_NE(bytes.find("Beta note"), std::string::npos);
            EXPECT_EQ(FGateway.Messages().back(), TfmWordPad::kSavedAs + FFiles.File(c.Written));
        } else {
            EXPECT_EQ(ReadFileBytes(existing), "what was there");
            EXPECT_TRUE(FGateway.Messages() == questions) << "no \"Saved as\"";
        }
        if (std::string(c.Existing) != c.Written) {
            EXPECT_EQ(ReadFileBytes(existing), "what was there");
        }
        std::filesystem::remove(existing);
        if (*c.Written)
            std::filesystem::remove(FFiles.File(c.Written));
    }
    EXPECT_EQ(FGateway.PendingAnswers(), 0u);
}

// The Save As dialog starts in the folder of the file chosen last, also in a later window and
// after a dialog that opened elsewhere (a project's, in its own folder) was cancelled.
TEST_F(WordPadTest, SaveAsStartsInTheFolderLastUsed)
{
    std::filesystem::create_directories(FFiles.File("Reports"));
    std::filesystem::create_directories(FFiles.File("Projects"));
    TQtGateway gateway;
    TSeamGuard<TGateway> guard(&gateway, InstallGateway);
    std::vector<QString> folders;
    TDialogHandlerGuard saveDialog(TQtGateway::kSaveDialogName, [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        folders.push_back(files.directory().absolutePath());
        if (folders.size() == 1) {
            files.selectFile(QString::fromStdString(FFiles.File("Reports/summary")));
            dialog.accept(); // the Save button's path
        } else {
            dialog.reject();
        }
    });
    TDialogHandlerGuard openDialog(TQtGateway::kOpenDialogName, [](QDialog& dialog) { dialog.reject(); });
    TDialogHandlerGuard savedAs(TQtGateway::kMessageBoxName,
                                [](QDialog& box) { box.findChild<QAbstractButton*>("mbOK")->click(); });
    Show([&](TfmWordPad& form) {
        form.SaveAs1Click();
        form.CloseWindow1Click();
    });
    TFileDialogRequest elsewhere;
    elsewhere.InitialDir = FFiles.File("Projects");
    TFileDialogResult result;
    EXPECT_FALSE(Gateway().FileDialog(elsewhere, result));
    Show([&](TfmWordPad& form) {
        form.SaveAs1Click();
        form.CloseWindow1Click();
    });
    EXPECT_TRUE(std::filesystem::exists(FFiles.File("Reports/summary.RTF")));
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1], QString::fromStdString(FFiles.File("Reports")));
}

} // namespace
