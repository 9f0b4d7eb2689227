// The application options: what the dialog shows for the settings, what OK stores (and Cancel
// does not), the values kept while switching connection types, the private-build parts, and the
// password kept out of sight.

#include "dialogs/FOptions.h"

#include "widgets/DialogRunner.h"
#include "TempDir.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "USystemParameters.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace
{

using TValues = std::map<std::string, std::string>; // "Section/Key" -> value

// The settings the dialog works on, with the program's defaults.
const TValues kDefaults = {
    {"Application/MaximizeOnStartup", "NO"},
    {"Application/RestoreLastProject", "NO"},
    {"Application/AddPersonalOrganizer", "NO"},
    {"Application/AddToolsMenu", "NO"},
    {"DistributedProcessing/DP_Address", "127.0.0.1"},
    {"DistributedProcessing/DP_Username", "username"},
    {"DistributedProcessing/DP_Password", "mossgate"},
    {"DistributedProcessing/DP_Port", "21"},
    {"DistributedProcessing/DP_UploadDirectory", "c:\\temp\\Uploads"},
    {"DistributedProcessing/DP_DownloadDirectory", "c:\\temp\\Downloads"},
    {"DistributedProcessing/DP_Mode", "Local"},
    {"Identification/LocalUsername", "Ann"},
};

// Every setting of kDefaults is registered, with "Section/Key" split at the first slash, into a
// settings set whose file lies in the test's temporary folder.
class OptionsDialogTest : public ::testing::Test
{
protected:
    OptionsDialogTest()
    {
        for (const auto& [name, value] : kDefaults) {
            const size_t slash = name.find('/');
            FSettings.Register(name.substr(0, slash), name.substr(slash + 1), value,
                               TSystemParameter::kStored);
        }
    }

    // Each name must be a key of kDefaults; Setting reports a missing one as a test failure.
    void Set(const TValues& values)
    {
        for (const auto& [name, value] : values)
            Setting(name)->Value = value;
    }
    TSystemParameter* Setting(const std::string& name)
    {
        const size_t slash = name.find('/');
        TSystemParameter* setting = FSettings.Find(name.substr(0, slash), name.substr(slash + 1));
        EXPECT_NE(setting, nullptr) << name;
        return setting;
    }
    // Reads back only the settings named in kDefaults, in the map's key order.
    TValues Values()
    {
        TValues values;
        for (const auto& entry : kDefaults)
            values[entry.first] = Setting(entry.first)->Value;
        return values;
    }

    // Runs the dialog through its entry routine with the handler working it.
    void Edit(const std::function<void(TfmOptions&)>& work, bool privateBuild = true)
    {
        int shown = 0;
        TDialogHandlerGuard guard(FOptions::kDialogName, [&](QDialog& dialog) {
            ++shown;
            auto& form = static_cast<TfmOptions&>(dialog);
            EXPECT_EQ(form.windowTitle(), "Veldmark Startup Options");
            work(form);
        });
        EditStartupOptions(FSettings, privateBuild);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }

    // Replaces the edit's text as a person types it.
    static void Type(QLineEdit* edit, const QString& text)
    {
        // The text goes in through key events rather than by setting it directly, so the edit
        // reacts as it would to the keyboard.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // The order matches the remote-page cases: address, port, user name, password, uploads,
    // downloads.
    static std::vector<std::string> Texts(TfmOptions& form)
    {
        std::vector<std::string> texts;
        for (QLineEdit* edit : {form.edAddress(), form.edPort(), form.edUsername(), form.edPassword(),
                                form.edRemoteUploads(), form.edRemoteDownloads()})
            texts.push_back(edit->text().toStdString());
        return texts;
    }

    TTempDir FDir;
    TSystemParameterSet FSettings{FDir.File("Tallowin.INI")};
};

TEST_F(OptionsDialogTest, TheCheckBoxesShowTheApplicationSettings)
{
    const struct {
        const char* Value;
        bool Ticked;
    } cases[] = {{"YES", true}, {"yes", true}, {"1", true},   {"True", true}, {"NO", false},
                 {"0", false},  {"", false},   {"no", false}, {" YES", false}};
    const char* keys[] = {"Application/MaximizeOnStartup", "Application/RestoreLastProject",
                          "Application/AddPersonalOrganizer", "Application/AddToolsMenu"};
    // "YES", "yes", "1" and "True" tick a box; "NO", "0", the empty string, "no" and " YES" with
    // its leading space do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Value + "\"");
        // For each value, each of the four boxes is tried in turn: all four are reset to NO, then
        // only that box's setting takes the value, so only that box may be ticked.
        for (int box = 0; box < 4; ++box) {
            Set({{"Application/MaximizeOnStartup", "NO"},
                 {"Application/RestoreLastProject", "NO"},
                 {"Application/AddPersonalOrganizer", "NO"},
                 {"Application/AddToolsMenu", "NO"}});
            Set({{keys[box], c.Value}});
            Edit([&](TfmOptions& form) {
                QCheckBox* boxes[] = {form.cbP01(), form.cbP02(), form.cbP03(), form.cbP04()};
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(boxes[i]->isChecked(), i == box && c.Ticked) << keys[i];
                EXPECT_EQ(form.Pages()->currentIndex(), 0);
                // reject closes without storing, so the next round starts from the settings set
                // here.
                form.reject();
            });
        }
    }
}

TEST_F(OptionsDialogTest, TheStartupDescriptionFollowsTheBoxes)
{
    Edit([](TfmOptions& form) {
        // With every box off, as in the defaults, the description has two lines.
        EXPECT_EQ(form.mmoStartup()->toPlainText(), "Veldmark will expand to a windowed view on start-up.\n"
                                                    "Any new or existing projects must be opened manually.");
        // Clicking ticks all four boxes, which gives one line per box.
        for (QCheckBox* box : {form.cbP01(), form.cbP02(), form.cbP03(), form.cbP04()})
            box->click();
        EXPECT_EQ(form.mmoStartup()->toPlainText(),
                  "Veldmark will expand to full-screen on start-up.\n"
                  "The last project to be opened with be re-opened automatically.\n"
                  "A common 'clipboard' project will be added to the File menu.\n"
                  "A customizable Tools menu will be added to the main menu.");
        // Unticking the third box drops its line alone.
        form.cbP03()->click();
        EXPECT_FALSE(form.mmoStartup()->toPlainText().contains("clipboard"));
        form.reject();
    });
}

// Every description shows its whole text, in the public dialog (narrower: no remote page) as in
// the private one: nothing is cut off or left to scroll to.
TEST_F(OptionsDialogTest, TheDescriptionsShowTheirWholeTextInBothBuilds)
{
    // Counts the lines laid out over all blocks and compares them with the lines the viewport
    // holds after both document margins. For example, a viewport 100 high with margin 4 and
    // spacing 16 holds (100 - 8) / 16 = 5 lines. The scroll bar must also have nothing to scroll.
    const auto whole = [](QPlainTextEdit* memo) {
        // Events are processed first, so the layout and the scroll bar match the current text.
        QApplication::processEvents();
        int lines = 0;
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        const int room =
            (memo->viewport()->height() - 2 * static_cast<int>(memo->document()->documentMargin())) /
            memo->fontMetrics().lineSpacing();
        return lines <= room && memo->verticalScrollBar()->maximum() == 0;
    };
    const char* const keys[] = {"Application/MaximizeOnStartup", "Application/RestoreLastProject",
                                "Application/AddPersonalOrganizer", "Application/AddToolsMenu"};
    for (const bool privateBuild : {false, true}) {
        SCOPED_TRACE(privateBuild ? "private build" : "public build");
        // The description as the dialog opens on the settings, and as the boxes change it.
        for (int ticked = 0; ticked < 16; ++ticked) {
            for (int i = 0; i < 4; ++i)
                Setting(keys[i])->Value = ticked & (1 << i) ? "YES" : "NO";
            TfmOptions form(FSettings, privateBuild);
            form.show();
            EXPECT_TRUE(whole(form.mmoStartup())) << form.mmoStartup()->toPlainText().toStdString();
            // One box is then changed, so the text rebuilt by a click is checked as well.
            form.cbP02()->click();
            EXPECT_TRUE(whole(form.mmoStartup())) << form.mmoStartup()->toPlainText().toStdString();
        }
        // Only the private build has the remote page, which is checked for each starting mode and
        // then after each radio button.
        if (privateBuild) {
            for (const char* mode : {"FTP", "LAN", "Local"}) {
                Setting("DistributedProcessing/DP_Mode")->Value = mode;
                TfmOptions form(FSettings, privateBuild);
                form.show();
                form.Pages()->setCurrentIndex(1);
                EXPECT_TRUE(whole(form.mmoRemoteProcessing()))
                    << form.mmoRemoteProcessing()->toPlainText().toStdString();
                for (QRadioButton* radio : {form.rbFTP(), form.rbLAN(), form.rbDISABLED()}) {
                    radio->click();
                    EXPECT_TRUE(whole(form.mmoRemoteProcessing()))
                        << form.mmoRemoteProcessing()->toPlainText().toStdString();
                }
            }
        }
    }
}

TEST_F(OptionsDialogTest, TheRemotePageShowsTheModeInEffect)
{
    const std::string notRequired = "<not required>";
    const struct {
        const char* Mode;
        const char* Radio;
        const char* Description;
        std::vector<std::string> Texts; // address, port, user name, password, uploads, downloads
        bool Access, Upload;
    } cases[] = {
        {"Local",
         "rbDISABLED",
         "Remote processing has been DISABLED.",
         {notRequired, notRequired, notRequired, notRequired, notRequired, notRequired},
         false,
         false},
        {"DISABLED",
         "rbDISABLED",
         "Remote processing has been DISABLED.",
         {notRequired, notRequired, notRequired, notRequired, notRequired, notRequired},
         false,
         false},
        {"lan",
         "rbLAN",
         "Local Area Network processing is in effect.",
         {notRequired, notRequired, notRequired, notRequired, "c:\\temp\\Uploads", "c:\\temp\\Downloads"},
         false,
         true},
        {"FTP",
         "rbFTP",
         "File Transfer Protocol is in effect.",
         {"127.0.0.1", "21", "username", "mossgate", "c:\\temp\\Uploads", "c:\\temp\\Downloads"},
         true,
         true},
        {"Ftp",
         "rbFTP",
         "File Transfer Protocol is in effect.",
         {"127.0.0.1", "21", "username", "mossgate", "c:\\temp\\Uploads", "c:\\temp\\Downloads"},
         true,
         true},
    };
    // Mode matching ignores case ("lan", "Ftp"), and both "Local" and "DISABLED" pick the disabled
    // choice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        Set({{"DistributedProcessing/DP_Mode", c.Mode}});
        Edit([&](TfmOptions& form) {
            EXPECT_TRUE(form.findChild<QRadioButton*>(c.Radio)->isChecked());
            EXPECT_EQ(form.mmoRemoteProcessing()->toPlainText().toStdString(), c.Description);
            EXPECT_EQ(Texts(form), c.Texts);
            // FTP enables the access group and LAN only the upload group; the fields a mode does
            // not use read "<not required>".
            EXPECT_EQ(form.AccessGroup()->isEnabled(), c.Access);
            EXPECT_EQ(form.UploadGroup()->isEnabled(), c.Upload);
            EXPECT_TRUE(form.DownloadGroup()->isEnabled()) << "never disabled";
            // The password is masked; the words standing in for it are not.
            EXPECT_EQ(form.edPassword()->echoMode() == QLineEdit::Password, c.Access);
            if (c.Access) {
                EXPECT_FALSE(form.edPassword()->displayText().contains("mossgate"));
            }
            form.reject();
        });
    }
}

TEST_F(OptionsDialogTest, OKWithoutChangesWritesYesOrNoAndKeepsTheRest)
{
    // These are values that the boxes read as ticked or not.
    Set({{"Application/MaximizeOnStartup", "1"},
         {"Application/RestoreLastProject", "0"},
         {"Application/AddPersonalOrganizer", "true"},
         {"Application/AddToolsMenu", ""},
         {"DistributedProcessing/DP_Mode", "LAN"}});
    // expected starts from the settings as set, so DP_Mode "LAN" and the remote fields must come
    // back unchanged.
    TValues expected = Values();
    // OK writes each box as YES or NO: "1" and "true" become YES, and "0" and the empty string
    // become NO.
    expected["Application/MaximizeOnStartup"] = "YES";
    expected["Application/RestoreLastProject"] = "NO";
    expected["Application/AddPersonalOrganizer"] = "YES";
    expected["Application/AddToolsMenu"] = "NO";
    Edit([](TfmOptions& form) { form.OKButton()->click(); });
    EXPECT_EQ(Values(), expected);
}

TEST_F(OptionsDialogTest, ValuesTypedForOneModeSurviveSwitchingToAnotherAndBack)
{
    Set({{"DistributedProcessing/DP_Mode", "FTP"}});
    TValues expected = Values();
    Edit([](TfmOptions& form) {
        Type(form.edAddress(), "ftp.example.org");
        Type(form.edPort(), "2121");
        Type(form.edUsername(), "bob");
        Type(form.edPassword(), "s3cret");
        Type(form.edRemoteUploads(), "/srv/up");
        // Switching to LAN shows "<not required>" for the address but keeps the upload folder
        // typed under FTP.
        form.rbLAN()->click();
        EXPECT_EQ(form.edAddress()->text(), "<not required>");
        EXPECT_EQ(form.edRemoteUploads()->text(), "/srv/up");
        Type(form.edRemoteDownloads(), "/srv/down");
        // The downloads field then shows "<not required>". Text typed there while disabled is
        // dropped, since switching back to FTP shows the value typed under LAN.
        form.rbDISABLED()->click();
        EXPECT_EQ(form.edRemoteDownloads()->text(), "<not required>");
        Type(form.edRemoteDownloads(), "typed while disabled");
        form.rbFTP()->click();
        EXPECT_EQ(Texts(form), (std::vector<std::string>{"ftp.example.org", "2121", "bob", "s3cret",
                                                         "/srv/up", "/srv/down"}));
        form.OKButton()->click();
    });
    expected["Application/MaximizeOnStartup"] = "NO";
    expected["DistributedProcessing/DP_Address"] = "ftp.example.org";
    expected["DistributedProcessing/DP_Port"] = "2121";
    expected["DistributedProcessing/DP_Username"] = "bob";
    expected["DistributedProcessing/DP_Password"] = "s3cret";
    expected["DistributedProcessing/DP_UploadDirectory"] = "/srv/up";
    expected["DistributedProcessing/DP_DownloadDirectory"] = "/srv/down";
    expected["DistributedProcessing/DP_Mode"] = "FTP";
    EXPECT_EQ(Values(), expected);
}

TEST_F(OptionsDialogTest, OKStoresTheConnectionChosen)
{
    const struct {
        const char* Name;
        const char* Radio;
        TValues Changed; // besides what the dialog was started with
    } cases[] = {
        {"Local Area Network: the folders and the mode",
         "rbLAN",
         {{"DistributedProcessing/DP_UploadDirectory", "/srv/up"},
          {"DistributedProcessing/DP_DownloadDirectory", "/srv/down"},
          {"DistributedProcessing/DP_Mode", "LAN"}}},
        // The choice described as "Remote processing has been DISABLED." disables it, nothing else.
        {"Do not Send Any Updates: the mode only",
         "rbDISABLED",
         {{"DistributedProcessing/DP_Mode", "DISABLED"}}},
        {"File Transfer Protocol: the edits unchanged and the mode",
         "rbFTP",
         {{"DistributedProcessing/DP_Mode", "FTP"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the defaults with mode LAN, so changes made in one case do not
        // carry into the next.
        Set(kDefaults);
        Set({{"DistributedProcessing/DP_Mode", "LAN"}});
        TValues expected = Values();
        for (const auto& [name, value] : c.Changed)
            expected[name] = value;
        Edit([&](TfmOptions& form) {
            // Only the LAN case types folders; the others click their radio button with the fields
            // as they opened.
            if (std::string(c.Radio) == "rbLAN") {
                Type(form.edRemoteUploads(), "/srv/up");
                Type(form.edRemoteDownloads(), "/srv/down");
            }
            form.findChild<QRadioButton*>(c.Radio)->click();
            form.OKButton()->click();
        });
        EXPECT_EQ(Values(), expected);
    }
}

TEST_F(OptionsDialogTest, CancelLeavesEverySettingAsItWas)
{
    // FTP mode is set so the address field is in use and can be typed in.
    Set({{"Application/MaximizeOnStartup", "1"}, {"DistributedProcessing/DP_Mode", "FTP"}});
    const TValues before = Values();
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        Edit([&](TfmOptions& form) {
            // A box, the address, the local user name and the mode are all changed before closing,
            // so each change must be discarded.
            form.cbP02()->click();
            Type(form.edAddress(), "elsewhere");
            Type(form.edLocalUsername(), "Bob");
            form.rbLAN()->click();
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.CancelButton()->click();
        });
        EXPECT_EQ(Values(), before);
    }
}

TEST_F(OptionsDialogTest, OnlyThePrivateBuildShowsAndStoresTheRemotePageAndTheLocalUsername)
{
    for (bool privateBuild : {false, true}) {
        SCOPED_TRACE(privateBuild ? "private build" : "ordinary build");
        Set(kDefaults);
        Edit(
            [&](TfmOptions& form) {
                EXPECT_EQ(form.Pages()->isTabVisible(1), privateBuild);
                EXPECT_EQ(!form.lbLocalUsername()->isHidden(), privateBuild);
                EXPECT_EQ(!form.edLocalUsername()->isHidden(), privateBuild);
                EXPECT_EQ(form.edLocalUsername()->text(), "Ann");
                // The text is changed even in the public build, where the field is hidden, but
                // only the private build stores it.
                form.edLocalUsername()->setText("Bob");
                form.OKButton()->click();
            },
            privateBuild);
        EXPECT_EQ(Setting("Identification/LocalUsername")->Value, privateBuild ? "Bob" : "Ann");
    }
}

TEST_F(OptionsDialogTest, TheKeyboardWorksTheDialog)
{
    Edit([](TfmOptions& form) {
        // Return presses OK, and focus starts on the first check box.
        EXPECT_TRUE(form.OKButton()->isDefault());
        EXPECT_EQ(form.focusWidget(), form.cbP01());
        form.reject();
    });
}

TEST_F(OptionsDialogTest, ThePasswordReachesTheSettingsFileOnlyAndThatFileIsPrivate)
{
    const std::string ini = FDir.File("Tallowin.INI");
    // An existing settings file is written with another section and with permissions that let
    // others read it.
    ASSERT_TRUE(WriteFileBytes(ini, "[Other]\nKey=1\n"));
    ::chmod(ini.c_str(), 0644);
    TFileWriter writer(FDir.File("Tallowin.LOG"), FW_SHARED);
    TExceptionSet log;
    // The log is linked, keeps session lines and hooks the application, so anything logged while
    // the dialog runs is written to the log file.
    log.LinkToExceptionLog(&writer);
    log.KeepSessionLines(&writer);
    log.HookApplication();
    log.StartSession("1");
    Set({{"DistributedProcessing/DP_Mode", "FTP"}});
    Edit([](TfmOptions& form) {
        Type(form.edPassword(), "Pa55-word");
        EXPECT_EQ(form.edPassword()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(form.edPassword()->displayText().contains("Pa55"));
        form.OKButton()->click();
    });
    // The settings are saved and the session ended before either file is read.
    FSettings.Save();
    log.EndSession("");
    // The settings file holds the password exactly as typed.
    EXPECT_NE(ReadFileBytes(ini).find("DP_Password=Pa55-word"), std::string::npos);
    struct stat info {
    };
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    // After saving, the file allows reading and writing by its owner only, whatever it allowed
    // before.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The log file must not contain the password.
    EXPECT_EQ(ReadFileBytes(writer.FileName()).find("Pa55"), std::string::npos);
    // The writer is unlinked from the log before both locals are destroyed.
    log.SetExceptionLog(nullptr);
}

// Pictures of both pages in each mode, written under the build folder to be looked at (run once
// more with QT_SCALE_FACTOR=2 for the large ones).
TEST_F(OptionsDialogTest, ScreenshotsOfTheOptions)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString();
    // AddToolsMenu is already YES, so ticking the other three boxes below shows all four
    // description lines.
    Set({{"Application/AddToolsMenu", "YES"}, {"DistributedProcessing/DP_Mode", "FTP"}});
    {
        // The public build's dialog, narrower without the remote page, every description line shown.
        TfmOptions form(FSettings, false);
        for (QCheckBox* box : {form.cbP01(), form.cbP02(), form.cbP03()})
            box->click();
        form.show();
        QApplication::processEvents();
        EXPECT_TRUE(SavePicture(form, folder + "/options-public-startup-x" + scale + ".png"));
    }
    // The public form's block has ended, so that window is gone before the private one is made.
    TfmOptions form(FSettings, true);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(SavePicture(form, folder + "/options-startup-x" + scale + ".png"));
    // The remote page is shown, so each mode's picture shows its fields.
    form.Pages()->setCurrentIndex(1);
    // Each radio button's object name goes into the file name, giving one picture per mode.
    for (QRadioButton* radio : {form.rbFTP(), form.rbLAN()}) {
        radio->click();
        QApplication::processEvents();
        const std::string file =
            folder + "/options-remote-" + radio->objectName().toStdString() + "-x" + scale + ".png";
        EXPECT_TRUE(SavePicture(form, file));
    }
}

} // namespace
