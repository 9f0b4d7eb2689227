/*
 * Tests TQtGateway, the Qt side of the program's user interface: message boxes, the input box,
 * file and folder dialogs, the status line's hint and gauge, the busy cursor, waiting on
 * background work and running stepped work. Each modal dialog is caught by a TDialogHandlerGuard
 * keyed by the dialog's object name, whose handler reads the dialog and answers it in place of a
 * user. TBoxAnswers builds on that for message boxes, recording each box through Look and clicking
 * scripted buttons in turn. TearDown expects TakeUnansweredDialogs() to be empty after every test.
 * The last tests check that input is held while the event loop keeps running, and that storing a
 * project behind the gateway writes the same archive as storing it without one.
 */
#include "widgets/QtGateway.h"

#include "BackgroundWork.h"
#include "widgets/DialogRunner.h"
#include "Gate.h"
#include "QZip.h"
#include "ScriptedFolders.h"
#include "Seam.h"
#include "TempDir.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// What a message box showed, taken by the handler before it answers.
struct TShownBox {
    QString Text;
    QString Title;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::TextFormat Format = Qt::AutoText;
    QStringList Buttons; // object names, in the order they were added
    QStringList Captions;
    // Default and Escape hold button object names; Look leaves them empty when the box has no such
    // button.
    QString Default;
    QString Escape;
};

// Reads the box while it is still open, before the handler answers it. Object names are what
// TBoxAnswers clicks by and what tests compare; captions are the visible labels.
TShownBox Look(QMessageBox& box)
{
    TShownBox shown;
    shown.Text = box.text();
    shown.Title = box.windowTitle();
    shown.Icon = box.icon();
    shown.Format = box.textFormat();
    // Buttons and Captions are filled from the same loop, so they line up index by index;
    // ButtonSetsDefaultAndEscapeButtons relies on this pairing through indexOf.
    for (QAbstractButton* button : box.buttons()) {
        shown.Buttons << button->objectName();
        shown.Captions << button->text();
    }
    shown.Default = box.defaultButton() ? box.defaultButton()->objectName() : QString();
    shown.Escape = box.escapeButton() ? box.escapeButton()->objectName() : QString();
    return shown;
}

// Answers every message box by clicking the named button ("" closes it with reject, as Escape or
// the title bar would), keeping what each box showed.
class TBoxAnswers
{
public:
    // FGuard installs the handler for every dialog named kMessageBoxName for as long as this
    // object lives; the lambda captures this, so it reads and writes this object's Shown, FClicks
    // and FNext.
    explicit TBoxAnswers(std::vector<QString> clicks)
        : FClicks(std::move(clicks)), FGuard(TQtGateway::kMessageBoxName, [this](QDialog& dialog) {
              auto& box = static_cast<QMessageBox&>(dialog);
              Shown.push_back(Look(box));
              // Clicks are used in order, and once they run out each further box gets an empty
              // click and is rejected. With {"mbYes", "mbOK"} the first box gets Yes, the second
              // OK, and a third would be rejected.
              const QString click = FNext < FClicks.size() ? FClicks[FNext++] : QString();
              if (click.isEmpty()) {
                  box.reject();
                  return;
              }
              // Buttons are found by object name, which the gateway sets to the mb flag names; a
              // name that matches no button fails the test and returns from the handler without
              // clicking.
              auto* button = box.findChild<QAbstractButton*>(click);
              ASSERT_NE(button, nullptr) << click.toStdString();
              button->click();
          })
    {
    }

    // One entry per box, in the order the boxes appeared; tests check its size to prove how many
    // boxes came up.
    std::vector<TShownBox> Shown;

private:
    std::vector<QString> FClicks;
    size_t FNext = 0;
    // Declared last, so it is built after FClicks and FNext are set and destroyed first, removing
    // the handler before the members it uses go away.
    TDialogHandlerGuard FGuard;
};

// Every test gets a fresh TQtGateway built without a window.
class QtGatewayTest : public ::testing::Test
{
protected:
    TQtGateway Gateway;

    // The box title falls back to the application name when the caption is empty, so it is fixed
    // here for the tests to compare.
    void SetUp() override { QApplication::setApplicationName("Tallowin II"); }
    void TearDown() override { EXPECT_TRUE(TakeUnansweredDialogs().isEmpty()); }

    // Packs a TMessageRequest with no DefaultButton set and returns the result the gateway maps
    // from the button clicked.
    TModalResult Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                     const std::string& caption = "")
    {
        TMessageRequest request;
        request.Text = text;
        request.Caption = caption;
        request.Type = type;
        request.Buttons = buttons;
        return Gateway.Message(request);
    }
};

TEST_F(QtGatewayTest, MessageBoxAnswersWithTheClickedButton)
{
    struct TCase {
        TMsgDlgButtons Buttons;
        const char* Click;
        TModalResult Expected;
    } cases[] = {
        {mbYesNoCancel, "mbNo", mrNo},
        {mbYesNoCancel, "mbYes", mrYes},
        {mbYesNoCancel, "mbCancel", mrCancel},
        {mbOKCancel, "mbCancel", mrCancel},
        {mbOK, "mbOK", mrOk},
        {mbYes | mbNo | mbAll, "mbAll", mrAll},
        {mbAbort | mbRetry | mbIgnore, "mbIgnore", mrIgnore},
        {mbYes | mbNo | mbYesToAll | mbNoToAll, "mbNoToAll", mrNoToAll},
        {mbYes | mbNo | mbYesToAll | mbNoToAll, "mbYesToAll", mrYesToAll},
        {mbAbort, "mbAbort", mrAbort},
        {mbRetry | mbCancel, "mbRetry", mrRetry},
    };
    // A fresh TBoxAnswers per case scripts exactly one click, and its guard leaves scope at the
    // end of each pass, so cases share no handler.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Click);
        TBoxAnswers answers({c.Click});
        EXPECT_EQ(Ask("Save changes to Project?", mtConfirmation, c.Buttons), c.Expected);
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Text, "Save changes to Project?");
        // The caption was left empty, so the title is the application name set in SetUp.
        EXPECT_EQ(answers.Shown[0].Title, "Tallowin II");
    }
}

TEST_F(QtGatewayTest, ButtonSetsDefaultAndEscapeButtons)
{
    struct TCase {
        TMsgDlgButtons Buttons;
        QStringList Names;
        QStringList Captions;
        const char* Default;
        const char* Escape;
        TModalResult Closed; // the answer when the box is closed without a button
    } cases[] = {
        {mbYesNoCancel,
         {"mbYes", "mbNo", "mbCancel"},
         {"&Yes", "&No", "Cancel"},
         "mbYes",
         "mbCancel",
         mrCancel},
        {mbYesNo, {"mbYes", "mbNo"}, {"&Yes", "&No"}, "mbYes", "mbNo", mrNo},
        {mbOKCancel, {"mbOK", "mbCancel"}, {"OK", "Cancel"}, "mbOK", "mbCancel", mrCancel},
        {mbOK, {"mbOK"}, {"OK"}, "mbOK", "mbOK", mrOk},
        {mbAbort, {"mbAbort"}, {"&Abort"}, "mbAbort", "mbAbort", mrAbort},
        {mbAbort | mbRetry | mbIgnore,
         {"mbAbort", "mbRetry", "mbIgnore"},
         {"&Abort", "&Retry", "&Ignore"},
         "mbRetry",
         "mbAbort",
         mrAbort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Default);
        // The empty click rejects the box as Escape would, so Closed is what the gateway returns
        // for a rejected box: for mbYesNo that is mrNo, No being the escape button.
        TBoxAnswers answers({""});
        EXPECT_EQ(Ask("Replace Project?", mtConfirmation, c.Buttons), c.Closed);
        ASSERT_EQ(answers.Shown.size(), 1u);
        const TShownBox& shown = answers.Shown[0];
        // Names are compared sorted, as sets, so the test does not depend on the order in which
        // buttons() lists them.
        QStringList names = shown.Buttons, expected = c.Names;
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
        // indexOf finds where each expected name sits in Buttons, and the caption at that same
        // index must match, ampersand mnemonics included.
        for (int i = 0; i < c.Names.size(); ++i)
            EXPECT_EQ(shown.Captions[shown.Buttons.indexOf(c.Names[i])], c.Captions[i]);
        EXPECT_EQ(shown.Default, c.Default);
        EXPECT_EQ(shown.Escape, c.Escape);
    }
}

// A request may name the button Enter presses (a question whose safe answer is No, say); a name
// that is not one button of the box leaves the box's own choice.
TEST_F(QtGatewayTest, ARequestedDefaultButtonIsTheOneEnterPresses)
{
    const struct {
        TMsgDlgButtons Buttons;
        TMsgDlgButtons Requested;
        const char* Default;
    } cases[] = {
        {mbYesNo, mbNo, "mbNo"},
        {mbYesNoCancel, mbCancel, "mbCancel"},
        {mbOKCancel, mbCancel, "mbCancel"},
        {mbYesNo, mbYes, "mbYes"},
        {mbYesNo, mbCancel, "mbYes"}, // not a button of the box
        {mbYesNo, mbYesNo, "mbYes"},  // two buttons at once
        {mbYesNo, 0, "mbYes"},        // none asked for
    };
    for (const auto& c : cases) {
        // Requested is a set of button flags; the cases show that only a single flag that is also
        // one of the box's buttons moves the default, so mbYesNo with mbCancel keeps mbYes.
        SCOPED_TRACE(std::string(c.Default) + " for " + std::to_string(c.Requested));
        TBoxAnswers answers({""});
        TMessageRequest request;
        request.Text = "Start the program?";
        request.Type = mtWarning;
        request.Buttons = c.Buttons;
        request.DefaultButton = c.Requested;
        // The box is rejected, so whatever default was asked for, the answer is
        // SafestAnswer(c.Buttons): asking for a default changes which button Enter presses, not
        // what Escape gives.
        EXPECT_EQ(Gateway.Message(request), SafestAnswer(c.Buttons));
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Default, c.Default);
        // For every case in this table Escape is Cancel when the box has one and No otherwise.
        EXPECT_EQ(answers.Shown[0].Escape, QString::fromLatin1(c.Buttons & mbCancel ? "mbCancel" : "mbNo"));
    }
}

TEST_F(QtGatewayTest, TypeGivesTheIconAndCaptionDefaultsToTheApplicationTitle)
{
    struct TCase {
        TMsgDlgType Type;
        QMessageBox::Icon Icon;
    } cases[] = {
        {mtWarning, QMessageBox::Warning},         {mtError, QMessageBox::Critical},
        {mtInformation, QMessageBox::Information}, {mtConfirmation, QMessageBox::Question},
        {mtCustom, QMessageBox::NoIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        // Two clicks for two boxes: the first, with an empty caption, must show the application
        // name; the second shows its own caption "Rename".
        TBoxAnswers answers({"mbOK", "mbOK"});
        Ask("Please re-install this application.", c.Type, mbOK);
        Ask("Stored File", c.Type, mbOK, "Rename");
        ASSERT_EQ(answers.Shown.size(), 2u);
        // Only the first box's icon is checked; both boxes share the same type.
        EXPECT_EQ(answers.Shown[0].Icon, c.Icon);
        EXPECT_EQ(answers.Shown[0].Title, "Tallowin II");
        EXPECT_EQ(answers.Shown[1].Title, "Rename");
    }
}

TEST_F(QtGatewayTest, TextIsShownAsItStands)
{
    // Names from data may hold markup; a box shows them, it does not render them.
    TBoxAnswers answers({"mbOK"});
    Ask("Delete <b>Plan</b> & <NONE>?", mtConfirmation, mbOK);
    ASSERT_EQ(answers.Shown.size(), 1u);
    // PlainText rather than AutoText, since AutoText would let Qt guess rich text from the angle
    // brackets and render the tags.
    EXPECT_EQ(answers.Shown[0].Format, Qt::PlainText);
    EXPECT_EQ(answers.Shown[0].Text, "Delete <b>Plan</b> & <NONE>?");
}

TEST_F(QtGatewayTest, BoxWithoutButtonsGetsAnOkButton)
{
    // Clicking OK and rejecting both give mrOk, since the added OK button is the box's only button
    // and so also its escape button.
    for (const char* click : {"mbOK", ""}) {
        SCOPED_TRACE(click);
        TBoxAnswers answers({click});
        EXPECT_EQ(Ask("Unable to send to spreadsheet!", mtWarning, 0), mrOk);
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Buttons, QStringList{"mbOK"});
    }
}

TEST_F(QtGatewayTest, InputBoxShowsItsTextsAndReturnsTheEditedValue)
{
    struct TCase {
        bool Ok;
        bool Result;
        const char* Value;
    } cases[] = {{true, true, "www.example.org"}, {false, false, "unchanged"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ok);
        QString title, label, initial;
        // The handler records the texts first, then changes the value and presses Ok or Cancel
        // through the dialog's own button box.
        TDialogHandlerGuard guard(TQtGateway::kInputBoxName, [&](QDialog& dialog) {
            auto& input = static_cast<QInputDialog&>(dialog);
            title = input.windowTitle();
            label = input.labelText();
            initial = input.textValue();
            input.setTextValue("www.example.org");
            auto* buttons = input.findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            buttons->button(c.Ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        // Fields in order are caption, prompt and initial value, as the assertions below pair
        // them.
        TInputRequest request{"Internet", "Web Address", "New Web Address"};
        std::string value = "unchanged";
        // On Cancel, Input returns false and leaves value as it was, even though the text field
        // was edited.
        EXPECT_EQ(Gateway.Input(request, value), c.Result);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(title, "Internet");
        EXPECT_EQ(label, "Web Address");
        EXPECT_EQ(initial, "New Web Address");
    }
}

TEST_F(QtGatewayTest, FilterPairsBecomeQtFilters)
{
    // Pipe filters come as description and pattern pairs. The cases show that a description
    // already holding its pattern is kept as is; otherwise the patterns are appended in
    // parentheses with ';' turned into spaces. Pairs are joined by ';;', and an empty filter gives
    // an empty string.
    EXPECT_EQ(TQtGateway::QtFilter("Project Files (*.QPK)|*.QPK"), "Project Files (*.QPK)");
    EXPECT_EQ(TQtGateway::QtFilter("Text|*.TXT;*.RTF|All|*.*"), "Text (*.TXT *.RTF);;All (*.*)");
    EXPECT_EQ(TQtGateway::QtFilter(""), "");
}

TEST_F(QtGatewayTest, StartFolderCIsTheHomeFolder)
{
    // Every spelling of the bare C drive root, with or without a backslash and in either case,
    // maps to the home folder; other paths, deeper ones on C included, pass through unchanged.
    for (const char* folder : {"c:\\", "C:\\", "c:", "C:"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(TQtGateway::StartFolder(folder), QDir::homePath());
    }
    EXPECT_EQ(TQtGateway::StartFolder("/data/projects"), "/data/projects");
    EXPECT_EQ(TQtGateway::StartFolder("c:\\data"), "c:\\data");
}

// A file dialog's state as its handler saw it.
struct TShownFileDialog {
    QString Name;
    QString Title;
    QString Directory;
    QStringList Filters;
    QString SelectedFilter;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode Accept = QFileDialog::AcceptOpen;
    QString DefaultSuffix;
    // True unless the dialog carries DontUseNativeDialog; the tests expect the Qt-drawn dialog,
    // false here.
    bool Native = true;
};

// Overload for file dialogs. The directory is taken absolute so it compares with the temporary
// folder's paths; the braces follow the struct's field order.
TShownFileDialog Look(QFileDialog& dialog)
{
    return {dialog.objectName(),
            dialog.windowTitle(),
            dialog.directory().absolutePath(),
            dialog.nameFilters(),
            dialog.selectedNameFilter(),
            dialog.fileMode(),
            dialog.acceptMode(),
            dialog.defaultSuffix(),
            !dialog.testOption(QFileDialog::DontUseNativeDialog)};
}

// Adds a temporary folder per test; DirPath and FileIn give its paths as QString, for comparing
// with what the dialogs show.
class QtGatewayFileTest : public QtGatewayTest
{
protected:
    TTempDir Dir;
    QString DirPath() const { return QString::fromStdString(Dir.Path()); }
    QString FileIn(const char* name) const { return QString::fromStdString(Dir.File(name)); }
};

TEST_F(QtGatewayFileTest, OpenDialogTakesTitleFolderFiltersAndReturnsTheChosenFile)
{
    ASSERT_TRUE(WriteFileBytes(Dir.File("Plan.QPK"), "x"));
    TShownFileDialog shown;
    TDialogHandlerGuard guard(TQtGateway::kOpenDialogName, [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        shown = Look(files);
        // Picks the second of the two filters; the result reports it as FilterIndex 2, so filter
        // indexes are one-based both ways.
        files.selectNameFilter(files.nameFilters().at(1));
        files.selectFile(FileIn("Plan.QPK"));
        dialog.accept(); // the Open / Save button's path
    });
    TFileDialogRequest request;
    request.Title = "Open Project";
    request.Filter = "Project Files (*.QPK)|*.QPK|All Files|*.*";
    // One-based: 1 selects the first filter, which the dialog shows as its selected filter.
    request.FilterIndex = 1;
    request.InitialDir = Dir.Path();
    request.FileMustExist = true;
    TFileDialogResult result;
    ASSERT_TRUE(Gateway.FileDialog(request, result));
    EXPECT_EQ(result.Files, std::vector<std::string>{Dir.File("Plan.QPK")});
    EXPECT_EQ(result.FilterIndex, 2);
    EXPECT_EQ(shown.Name, "OpenDialog");
    EXPECT_EQ(shown.Title, "Open Project");
    EXPECT_EQ(shown.Directory, DirPath());
    EXPECT_EQ(shown.Filters, (QStringList{"Project Files (*.QPK)", "All Files (*.*)"}));
    EXPECT_EQ(shown.SelectedFilter, "Project Files (*.QPK)");
    EXPECT_EQ(shown.Mode, QFileDialog::ExistingFile);
    EXPECT_EQ(shown.Accept, QFileDialog::AcceptOpen);
    // The request names no file kind, and FileMustExist makes the mode ExistingFile.
    EXPECT_FALSE(shown.Native);
}

TEST_F(QtGatewayFileTest, DialogsWithoutATitleShowTheirOwn)
{
    struct TCase {
        TFileDialogKind Kind;
        const char* Name;
        const char* Title;
    } cases[] = {{fdOpen, "OpenDialog", "Open"}, {fdSave, "SaveDialog", "Save As"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TShownFileDialog shown;
        TDialogHandlerGuard guard(c.Name, [&](QDialog& dialog) {
            shown = Look(static_cast<QFileDialog&>(dialog));
            // Rejecting makes FileDialog return false; only the name and title taken before it
            // matter here.
            dialog.reject();
        });
        TFileDialogRequest request;
        request.Kind = c.Kind;
        TFileDialogResult result;
        EXPECT_FALSE(Gateway.FileDialog(request, result));
        EXPECT_EQ(shown.Name, c.Name);
        EXPECT_EQ(shown.Title, c.Title);
    }
}

TEST_F(QtGatewayFileTest, MultiSelectReturnsEveryChosenFile)
{
    ASSERT_TRUE(WriteFileBytes(Dir.File("a.txt"), "a"));
    ASSERT_TRUE(WriteFileBytes(Dir.File("b.txt"), "b"));
    TShownFileDialog shown;
    TDialogHandlerGuard guard(TQtGateway::kOpenDialogName, [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        shown = Look(files);
        // The quoted, space-separated list is QFileDialog's text form for several files, named
        // relative to its current folder.
        files.selectFile("\"a.txt\" \"b.txt\"");
        dialog.accept(); // the Open / Save button's path
    });
    TFileDialogRequest request;
    request.InitialDir = Dir.Path();
    request.MultiSelect = true;
    TFileDialogResult result;
    ASSERT_TRUE(Gateway.FileDialog(request, result));
    EXPECT_EQ(shown.Mode, QFileDialog::ExistingFiles);
    std::vector<std::string> files = result.Files;
    // Sorted so the test does not depend on the order of the chosen files.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{Dir.File("a.txt"), Dir.File("b.txt")}));
}

TEST_F(QtGatewayFileTest, AMissingFileIsRefusedThroughAMessageBoxAndTheDialogStaysOpen)
{
    TBoxAnswers answers({"mbOK"});
    bool stillOpen = false;
    TDialogHandlerGuard guard(TQtGateway::kOpenDialogName, [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        files.selectFile(FileIn("Missing.QPK"));
        dialog.accept(); // the Open / Save button's path
        // The warning box was shown and answered inside accept(), which returned with the dialog
        // still up; the handler must then reject it itself to end the dialog.
        stillOpen = files.isVisible();
        files.reject();
    });
    TFileDialogRequest request;
    request.InitialDir = Dir.Path();
    request.FileMustExist = true;
    TFileDialogResult result;
    EXPECT_FALSE(Gateway.FileDialog(request, result));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(answers.Shown.size(), 1u);
    // The message names the file alone, without its folder, followed by kFileMissing.
    EXPECT_EQ(answers.Shown[0].Text, QString("Missing.QPK") + TQtGateway::kFileMissing);
    EXPECT_EQ(answers.Shown[0].Icon, QMessageBox::Warning);
}

TEST_F(QtGatewayFileTest, SaveDialogAsksBeforeReplacingOnlyWhenTold)
{
    ASSERT_TRUE(WriteFileBytes(Dir.File("Plan.QPK"), "x"));
    struct TCase {
        bool OverwritePrompt;
        const char* Answer; // "" = no question expected
        bool Saved;
    } cases[] = {{true, "mbYes", true}, {true, "mbNo", false}, {false, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        TBoxAnswers answers({c.Answer});
        TShownFileDialog shown;
        TDialogHandlerGuard guard(TQtGateway::kSaveDialogName, [&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            shown = Look(files);
            // Typed without an extension; DefaultExt turns it into Plan.QPK, which exists, so the
            // replace question applies.
            files.selectFile(FileIn("Plan"));
            dialog.accept(); // the Open / Save button's path
            // After a No the dialog stays up, and rejecting it here makes FileDialog return false.
            if (files.isVisible())
                files.reject();
        });
        TFileDialogRequest request;
        request.Kind = fdSave;
        request.InitialDir = Dir.Path();
        request.DefaultExt = "QPK";
        request.OverwritePrompt = c.OverwritePrompt;
        TFileDialogResult result;
        EXPECT_EQ(Gateway.FileDialog(request, result), c.Saved);
        EXPECT_EQ(shown.Accept, QFileDialog::AcceptSave);
        EXPECT_EQ(shown.DefaultSuffix, "QPK");
        if (c.Saved) {
            EXPECT_EQ(result.Files, std::vector<std::string>{Dir.File("Plan.QPK")});
        }
        // An empty Answer marks the case where no question may appear.
        if (*c.Answer) {
            ASSERT_EQ(answers.Shown.size(), 1u);
            EXPECT_EQ(answers.Shown[0].Text, QString("Plan.QPK") + TQtGateway::kReplaceQuestion);
        } else {
            EXPECT_TRUE(answers.Shown.empty());
        }
    }
}

// A file dialog whose request names no starting folder starts where the file chosen last lies, as
// the system's own dialogs do; a folder the request names comes first, and a cancelled dialog
// changes nothing.
TEST_F(QtGatewayFileTest, ADialogWithoutAStartingFolderStartsInTheFolderLastUsed)
{
    ASSERT_TRUE(QDir().mkpath(FileIn("Reports")));
    // work is swapped between calls so one guard serves several dialogs: first a save that picks a
    // file, then look, which only records and rejects.
    std::function<void(QFileDialog&)> work;
    TDialogHandlerGuard guard(TQtGateway::kSaveDialogName,
                              [&](QDialog& dialog) { work(static_cast<QFileDialog&>(dialog)); });
    TShownFileDialog shown;
    const auto look = [&](QFileDialog& files) {
        shown = Look(files);
        files.reject();
    };
    TFileDialogRequest request;
    request.Kind = fdSave;
    TFileDialogResult result;

    work = [&](QFileDialog& files) {
        files.selectFile(FileIn("Reports/summary.rtf"));
        static_cast<QDialog&>(files).accept(); // the Save button's path
    };
    // The request names no starting folder, so the chosen file's folder, Reports, is the one
    // remembered.
    ASSERT_TRUE(Gateway.FileDialog(request, result));
    work = look;
    EXPECT_FALSE(Gateway.FileDialog(request, result));
    EXPECT_EQ(shown.Directory, FileIn("Reports"));

    request.InitialDir = Dir.Path();
    // A named InitialDir wins over the remembered folder; that dialog is cancelled, so Reports
    // stays remembered for the next call.
    EXPECT_FALSE(Gateway.FileDialog(request, result));
    EXPECT_EQ(shown.Directory, DirPath()) << "the folder the request names";
    request.InitialDir.clear();
    EXPECT_FALSE(Gateway.FileDialog(request, result));
    EXPECT_EQ(shown.Directory, FileIn("Reports")) << "a cancelled dialog changed nothing";
}

TEST_F(QtGatewayFileTest, FolderDialogReturnsTheChosenFolder)
{
    ASSERT_TRUE(QDir().mkpath(FileIn("Projects")));
    TShownFileDialog shown;
    TDialogHandlerGuard guard(TQtGateway::kFolderDialogName, [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        shown = Look(files);
        // A name relative to the dialog's current folder, which StartFolder set.
        files.selectFile("Projects");
        dialog.accept(); // the Open / Save button's path
    });
    TFolderRequest request;
    request.StartFolder = Dir.Path();
    std::string folder;
    ASSERT_TRUE(Gateway.SelectFolder(request, folder));
    EXPECT_EQ(folder, Dir.File("Projects"));
    // The request names no title, so the dialog shows kFolderTitle.
    EXPECT_EQ(shown.Title, TQtGateway::kFolderTitle);
    EXPECT_EQ(shown.Directory, DirPath());
    EXPECT_EQ(shown.Mode, QFileDialog::Directory);
}

TEST_F(QtGatewayFileTest, ATypedFolderThatDoesNotExistIsCreatedOnlyWhenAllowedAndAgreed)
{
    struct TCase {
        bool AllowCreate;
        const char* Answer;
        const char* Expected; // the question or refusal shown, after the folder
        bool Chosen;
    } cases[] = {
        {true, "mbYes", TQtGateway::kCreateFolderQuestion, true},
        {true, "mbNo", TQtGateway::kCreateFolderQuestion, false},
        {false, "mbOK", TQtGateway::kFolderMissing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        const QString target = FileIn("New/Deeper");
        // The parent is removed each pass so the target never exists before the dialog, whatever
        // an earlier case created.
        QDir(FileIn("New")).removeRecursively();
        TBoxAnswers answers({c.Answer});
        TDialogHandlerGuard guard(TQtGateway::kFolderDialogName, [&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            files.selectFile(target);
            dialog.accept(); // the Open / Save button's path
            if (files.isVisible())
                files.reject();
        });
        TFolderRequest request;
        request.StartFolder = Dir.Path();
        request.AllowCreate = c.AllowCreate;
        std::string folder = "before";
        EXPECT_EQ(Gateway.SelectFolder(request, folder), c.Chosen);
        // The folder exists afterwards only when creating was allowed and answered Yes; otherwise
        // folder keeps "before".
        EXPECT_EQ(QFileInfo(target).isDir(), c.Chosen);
        EXPECT_EQ(folder, c.Chosen ? target.toStdString() : "before");
        ASSERT_EQ(answers.Shown.size(), 1u);
        // The message shows the target with native separators, followed by the question or refusal
        // text.
        EXPECT_EQ(answers.Shown[0].Text, QDir::toNativeSeparators(target) + c.Expected);
    }
}

TEST_F(QtGatewayFileTest, AFolderThatCannotBeCreatedIsReportedAndNotChosen)
{
    const std::string target = Dir.File("Locked");
    TScriptedFolders folders;
    // Marks the temporary folder and each ancestor up to the root as existing, so only Locked is
    // missing; the loop ends when QFileInfo::path gives back the path itself, as at the root.
    for (QString up = DirPath(); !up.isEmpty();) {
        folders.Existing.insert(up.toStdString());
        const QString parent = QFileInfo(up).path();
        up = parent == up ? QString() : parent;
    }
    // Creating Locked is scripted to fail.
    folders.FailCreate.insert(target);
    // Puts the scripted file system in place of the real one until the guard leaves scope.
    TSeamGuard<TFileSystem> foldersGuard(&folders, InstallFileSystem);
    // Yes answers the create question, OK dismisses the failure report that follows it.
    TBoxAnswers answers({"mbYes", "mbOK"});
    TDialogHandlerGuard guard(TQtGateway::kFolderDialogName, [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        files.selectFile(QString::fromStdString(target));
        dialog.accept(); // the Open / Save button's path
        if (files.isVisible())
            files.reject();
    });
    TFolderRequest request;
    request.StartFolder = Dir.Path();
    request.AllowCreate = true;
    std::string folder;
    EXPECT_FALSE(Gateway.SelectFolder(request, folder));
    // Exactly one attempt was made, at the target itself.
    EXPECT_EQ(folders.CreateAttempts, std::vector<std::string>{target});
    ASSERT_EQ(answers.Shown.size(), 2u);
    EXPECT_EQ(answers.Shown[1].Text, QString::fromStdString(target) + TQtGateway::kCreateFolderFailed);
    // The failure is reported with the Critical icon, and the second box carries the target
    // followed by kCreateFolderFailed.
    EXPECT_EQ(answers.Shown[1].Icon, QMessageBox::Critical);
}

TEST_F(QtGatewayTest, HintAndGaugeGoToTheMainWindowsStatusBar)
{
    QMainWindow window;
    TQtGateway gateway(&window);
    gateway.StatusHint("Opening project");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Opening project");
    // Going by the assertions, the first field shows or hides the gauge and the last is its value,
    // here 40 within 0 to 100.
    gateway.Progress({true, 0, 100, 40});
    // This window has no gauge of its own, so the gateway adds a QProgressBar to the status bar.
    auto* gauge = window.statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->value(), 40);
    EXPECT_FALSE(gauge->isHidden());
    gateway.Progress({false, 0, 100, 0});
    EXPECT_TRUE(gauge->isHidden());
}

TEST_F(QtGatewayTest, TheMainWindowsOwnGaugeIsDrivenAndItsPanelLeftToTheWindow)
{
    // A command that does not show the progress panel must not find it shown after a save that
    // reported progress: nobody would hide it again.
    QMainWindow window;
    auto* panel = new QWidget(window.statusBar());
    panel->setObjectName(TQtGateway::kGaugePanelName);
    auto* gauge = new QProgressBar(panel);
    gauge->setObjectName(TQtGateway::kGaugeName);
    // The panel and gauge carry the object names the gateway looks for, so it drives this gauge
    // and adds none, as the count of one shows.
    window.statusBar()->addWidget(panel);
    panel->hide();
    TQtGateway gateway(&window);
    gateway.Progress({true, 0, 100, 70});
    EXPECT_EQ(window.findChildren<QProgressBar*>().size(), 1);
    EXPECT_EQ(gauge->value(), 70);
    // Progress with its first field true still leaves a hidden panel hidden.
    EXPECT_TRUE(panel->isHidden());
    // Shown by a command, it stays shown with its gauge while progress comes in.
    panel->show();
    gateway.Progress({false, 0, 100, 100});
    EXPECT_EQ(gauge->value(), 100);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(gauge->isHidden());
}

TEST_F(QtGatewayTest, BusyCursorIsRestoredWhateverTheNesting)
{
    TQtGateway gateway;
    gateway.SetBusyCursor(true);
    gateway.SetBusyCursor(true);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // One false call undoes both true ones and leaves no override cursor, unlike QApplication's
    // own stack, where each set needs its own restore.
    gateway.SetBusyCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A window that keeps what reaches it.
class TInputRecorder : public QWidget
{
public:
    // Events in the order they arrived, so tests can check that held input comes later and in
    // sequence.
    std::vector<QString> Seen;

protected:
    void keyPressEvent(QKeyEvent* event) override { Seen.push_back("key " + event->text()); }
    void mousePressEvent(QMouseEvent*) override { Seen.push_back("click"); }
    void closeEvent(QCloseEvent* event) override
    {
        Seen.push_back("close");
        // Accepting lets the widget close, which is why the steps test shows the recorder again
        // before its second round.
        event->accept();
    }
};

// The main window's status line as the program has it: the gauge in its panel, hidden at rest.
struct TStatusLine {
    QMainWindow Window;
    // Built in member initializers after Window, fields being initialized in declaration order;
    // Window owns them through Qt parenting.
    QWidget* Panel = new QWidget(Window.statusBar());
    QProgressBar* Gauge = new QProgressBar(Panel);
    TStatusLine()
    {
        Panel->setObjectName(TQtGateway::kGaugePanelName);
        Gauge->setObjectName(TQtGateway::kGaugeName);
        Window.statusBar()->addWidget(Panel);
        Panel->hide();
        // Shown so that visibility checks and input behave as they would on screen.
        Window.show();
    }
};

TEST_F(QtGatewayTest, AWaitKeepsTheLoopGoingBehindAModalProgressAndHoldsInputUntilTheWorkEnds)
{
    TStatusLine line;
    TQtGateway gateway(&line.Window);
    TInputRecorder recorder;
    recorder.show();
    TGate gate;
    // The work's reports reach the gateway's gauge through this callback, first 40 and then 100.
    TBackgroundWork work([&](int percent) { gateway.Progress({true, 0, 100, percent}); });
    struct {
        bool Ran = false;
        bool PanelShown = false;
        bool Hourglass = false;
        int Gauge = -1;
        std::vector<QString> Seen;
    } during;
    // Posted while the work runs: a key, a click and a close for the recorder, then a look at what
    // reached it, and only then the work may end.
    QTimer::singleShot(0, &recorder, [&] {
        QCoreApplication::postEvent(&recorder,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        QCoreApplication::postEvent(&recorder,
                                    new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&recorder, new QCloseEvent);
        // Queued from inside the first timer, so it runs after the posted events had their chance;
        // what the recorder saw by then shows whether they were held.
        QTimer::singleShot(0, &recorder, [&] {
            during.Ran = true;
            during.PanelShown = line.Panel->isVisible();
            during.Hourglass =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            during.Gauge = line.Gauge->value();
            during.Seen = recorder.Seen;
            // Opening the gate lets the work pass its wait and report 100, so the work cannot end
            // before this look has been taken.
            gate.Open();
        });
    });
    work.Start([&] {
        work.Report(40);
        // Blocks the work until the timer above calls gate.Open.
        gate.Pass();
        work.Report(100);
    });
    // Keeps an event loop running until the work ends; both timers above fire inside it.
    gateway.WaitForWork(work);
    work.Finish();

    ASSERT_TRUE(during.Ran) << "the event loop went on while the work ran";
    EXPECT_TRUE(during.PanelShown);
    EXPECT_TRUE(during.Hourglass);
    EXPECT_TRUE(during.Seen.empty()) << "input and closes wait for the work's end";
    EXPECT_EQ(line.Gauge->value(), 100);
    EXPECT_TRUE(recorder.Seen.empty()) << "nothing held ran before the wait returned";
    EXPECT_TRUE(line.Panel->isHidden()) << "the panel is as it was before the wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The held key, click and close are delivered only here, after the wait returned.
    QApplication::processEvents();
    EXPECT_EQ(recorder.Seen, (std::vector<QString>{"key a", "click", "close"})) << "held, not lost, in order";
}

// Work of this thread in steps: between two steps timers run, while input and closes are held
// until the last step, with the hourglass on and the tables counted as held; what a step raises
// ends the steps and reaches the caller, with the input released all the same.
TEST_F(QtGatewayTest, StepsRunTheTimersBetweenThemAndHoldInputUntilTheLast)
{
    TStatusLine line;
    TQtGateway gateway(&line.Window);
    TInputRecorder recorder;
    recorder.show();
    struct {
        int Ticks = 0;
        bool Held = true;
        bool Hourglass = true;
        std::vector<QString> Seen;
    } during;
    QTimer::singleShot(0, &recorder, [&] {
        QCoreApplication::postEvent(&recorder,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        QCoreApplication::postEvent(&recorder, new QCloseEvent);
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++during.Ticks; });
    ticker.start(0);
    int steps = 0;
    // Each call is one step and returning true ends the steps; here that needs at least two calls
    // and three timer ticks first.
    gateway.RunSteps([&] {
        // The && makes a single miss stick: one step without AnyRunning or without the wait cursor
        // fails the check.
        during.Held = during.Held && TBackgroundWork::AnyRunning();
        during.Hourglass = during.Hourglass && QApplication::overrideCursor() &&
                           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        during.Seen = recorder.Seen;
        // On until the timer has ticked between the steps a few times.
        return ++steps > 1 && during.Ticks >= 3;
    });
    ticker.stop();
    EXPECT_GE(during.Ticks, 3) << "timers ran between the steps";
    EXPECT_TRUE(during.Held);
    EXPECT_TRUE(during.Hourglass);
    EXPECT_TRUE(during.Seen.empty()) << "input and closes wait for the last step";
    EXPECT_FALSE(TBackgroundWork::AnyRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(recorder.Seen, (std::vector<QString>{"key a", "close"})) << "held, not lost, in order";

    recorder.Seen.clear();
    // The close delivered in the first round closed the recorder, so it is shown again.
    recorder.show();
    QTimer::singleShot(0, &recorder, [&] {
        QCoreApplication::postEvent(&recorder,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    });
    int failing = 0;
    // The fiftieth step throws; the exception leaves RunSteps, yet afterwards the cursor is
    // restored, nothing is left running and the held key is still delivered.
    EXPECT_THROW(gateway.RunSteps([&]() -> bool {
        if (++failing == 50)
            throw std::runtime_error("step failed");
        return false;
    }),
                 std::runtime_error);
    EXPECT_FALSE(TBackgroundWork::AnyRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(recorder.Seen, (std::vector<QString>{"key b"}));
}

TEST_F(QtGatewayTest, AStoreWaitedOnBehindTheProgressWritesWhatABareWaitWrites)
{
    TTempDir dir;
    for (const char* folder : {"work", "Projects", "Backups", "a", "b"})
        std::filesystem::create_directories(dir.File(folder));
    TTableSet tableSet{"td", nullptr};
    DefineProjectTables(tableSet);
    TProjectDefn defn;
    // Both archives are made by this one manager, so any difference between them comes from the
    // gateway in place.
    defn.Define(dir.File("Projects"), dir.File("work"), dir.File("Backups"), "", "", "", QZip::kFilter,
                QZip::kDefaultExt, QZip::ProjectMemberFiles(), false);
    TMemClientSet tables(nullptr, "Plan");
    tables.Configure("mem", "vm_", &tableSet, dir.File("work"), "vm2");
    // Four threads, so the deflate can be split among them once the notes below make the table
    // large enough.
    tables.SetThreads(4);
    TProjectManager manager(defn, nullptr, {});
    manager.SetTables(&tables);
    manager.Module().ProgressBar = true;
    ASSERT_TRUE(manager.NewProject());
    // Notes enough for the deflate to be cut into pieces on several threads.
    std::mt19937 random(3);
    TmtxMemTable& hdr = tables.ClientByName("memNoteHdr")->Table();
    for (int i = 0; i < 1500; ++i) {
        hdr.Append();
        for (const char* key : {"NoteHdrSK1", "NoteHdrSK2", "NoteHdrSK3"})
            hdr.FieldByName(key)->SetAsString(key + std::to_string(i));
        hdr.FieldByName("TreeText")->SetAsString("Item " + std::to_string(i));
        std::string note;
        // 300 runs of one to eight copies of a letter, each followed by a space, about 1.6 KB per
        // note and some 2.5 MB over 1500 rows.
        for (int w = 0; w < 300; ++w)
            note += std::string(1 + random() % 8, char('a' + random() % 26)) + ' ';
        hdr.FieldByName("RichText")->SetBlobBytes(note);
        hdr.Post();
    }

    TStatusLine line;
    TQtGateway responsive(&line.Window);
    int highest = 0;
    // highest keeps the peak value, since the gauge is back to 0 once the store ends.
    QObject::connect(line.Gauge, &QProgressBar::valueChanged,
                     [&](int value) { highest = std::max(highest, value); });
    const std::string waited = dir.File("Projects/Waited.QPK"), bare = dir.File("Projects/Bare.QPK");
    {
        // With the responsive gateway installed the store waits behind it; the guard puts the
        // previous gateway back at the end of the scope.
        TSeamGuard<TGateway> guard(&responsive, InstallGateway);
        ASSERT_TRUE(manager.ZipToQPK(waited));
    }
    EXPECT_EQ(highest, 100) << "the gauge reached its end";
    EXPECT_EQ(line.Gauge->value(), 0);
    EXPECT_EQ(line.Window.statusBar()->currentMessage(), "") << "the status line is cleared";
    {
        // No gateway installed, so this store takes the bare wait the first one is compared with.
        TSeamGuard<TGateway> guard(nullptr, InstallGateway);
        ASSERT_TRUE(manager.ZipToQPK(bare));
    }

    TFileSystem& files = RealFileSystem();
    // Matching entry names and byte-identical extracted members show that waiting behind the
    // progress changes nothing that is written.
    EXPECT_EQ(Zip::EntryNames(files, waited), Zip::EntryNames(files, bare));
    ASSERT_EQ(Zip::Extract(files, waited, dir.File("a"), QZip::ProjectMemberFiles()), 0);
    ASSERT_EQ(Zip::Extract(files, bare, dir.File("b"), QZip::ProjectMemberFiles()), 0);
    for (const std::string& member : QZip::ProjectMemberFiles()) {
        SCOPED_TRACE(member);
        std::string a, b;
        ASSERT_TRUE(files.ReadFile(dir.File("a/" + member), a));
        ASSERT_TRUE(files.ReadFile(dir.File("b/" + member), b));
        EXPECT_EQ(a, b);
        if (member == "vm_NoteHdr.vm2") {
            // The note table exceeds 1 MB, so the deflate had enough data to be split.
            EXPECT_GT(a.size(), size_t(1) << 20);
        }
    }
}

} // namespace
