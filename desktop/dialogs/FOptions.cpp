/*
 * Builds the options dialog over the settings and writes them back on OK. The Application Startup
 * page holds four startup check boxes and a description that follows them. The Remote Processing
 * page picks FTP, LAN or no updates and edits the access fields. Load copies the settings into the
 * boxes and into FDistribution, a working copy of the remote fields that the radio buttons and
 * edits update and RefreshDistribution displays. StoreSettings writes only the chosen mode's
 * fields, and only to settings that already exist. EditStartupOptions runs the dialog and stores
 * its values only when it is accepted.
 */
#include "dialogs/FOptions.h"

#include "widgets/DialogRunner.h"
#include "USystemParameters.h"
#include "UtlStr.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace
{

using namespace FOptions;

// Captions of the four startup boxes, paired by index with kStartupKeys in Load and StoreSettings.
constexpr const char* kCheckCaptions[4] = {"Maximize on Startup", "Restore Last Project Opened",
                                           "Add Clipboard Organizer to File Menu",
                                           "Add Tools Menu to Main Menu"};
// Lines the description boxes have room for.
constexpr int kStartupLines = 5;
constexpr int kRemoteLines = 2;
// Room for a folder path in the edits.
constexpr int kEditColumns = 40;

// A description box of room for the lines, wide enough for the longest line it can show, so that
// no line wraps into more than the box holds, whatever else sets the width of the dialog.
QPlainTextEdit* NewDescription(const char* name, int lines, std::initializer_list<const char*> texts,
                               QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    // Takes no focus, because it only describes the choices made elsewhere.
    memo->setFocusPolicy(Qt::NoFocus);
    // The box holds all it can show: a scroll bar would only narrow it while the dialog is laid
    // out (the text is set before it is shown) and leave its lines wrapped.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics = memo->fontMetrics();
    // Frame plus document margin on both sides, counted into both the width and the height.
    const int frame = 2 * memo->frameWidth() + static_cast<int>(2 * memo->document()->documentMargin());
    int widest = 0;
    for (const char* text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(text)));
    // Room for the caret and for rounding of the glyphs' widths.
    memo->setMinimumWidth(widest + frame + 2 * metrics.averageCharWidth());
    // A fixed height of exactly `lines` line spacings plus the frame; with the scroll bar off, any
    // further lines would be cut from view.
    memo->setFixedHeight(metrics.lineSpacing() * lines + frame);
    return memo;
}

QLineEdit* NewEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// A group holding one widget.
QGroupBox* NewGroup(const char* title, const char* name, QWidget* content, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    // Moves the content into the group, whatever parent it was created with.
    content->setParent(group);
    layout->addWidget(content);
    return group;
}

} // namespace

// privateBuild decides whether the remote page and the local user name are offered, and whether
// StoreSettings writes the name.
TfmOptions::TfmOptions(TSystemParameterSet& settings, bool privateBuild, QWidget* parent)
    : QDialog(parent), FSettings(settings), FPrivateBuild(privateBuild)
{
    setObjectName(kDialogName);
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName("pcOptions");

    // "Application Startup"
    auto* startupPage = new QWidget(FPages);
    startupPage->setObjectName("tsStartup");
    auto* startupLayout = new QVBoxLayout(startupPage);
    auto* options = new QGroupBox("Application Startup Options", startupPage);
    options->setObjectName("gbStartup");
    auto* optionsLayout = new QVBoxLayout(options);
    for (int i = 0; i < 4; ++i) {
        FChecks[i] = new QCheckBox(kCheckCaptions[i], options);
        // Names run from cbP01 to cbP04: the index plus one, padded to two digits with zeros.
        FChecks[i]->setObjectName(QString("cbP%1").arg(i + 1, 2, 10, QChar('0')));
        optionsLayout->addWidget(FChecks[i]);
        // Each toggle, whether by the person or by Load, rewrites the startup description.
        connect(FChecks[i], &QCheckBox::toggled, this, &TfmOptions::cbP01MouseUp);
    }
    startupLayout->addWidget(options);
    FStartup =
        NewDescription("mmoStartup", kStartupLines,
                       {kMaximized, kWindowed, kRestored, kNotRestored, kOrganizer, kToolsMenu}, startupPage);
    startupLayout->addWidget(NewGroup("Description", "gbStartupDescription", FStartup, startupPage));
    startupLayout->addStretch(1);
    FPages->addTab(startupPage, "Application Startup");

    // "Remote Processing"
    auto* remotePage = new QWidget(FPages);
    remotePage->setObjectName("tsDistribution");
    // The connection types and the access fields sit side by side in row 0, the directories and
    // the description span both columns below, and the empty row 4 takes the spare height.
    auto* remoteLayout = new QGridLayout(remotePage);
    auto* types = new QGroupBox("Remote Connection Type", remotePage);
    types->setObjectName("gbConnectionType");
    auto* typesLayout = new QVBoxLayout(types);
    FFTP = new QRadioButton("File Transfer Protocol", types);
    FFTP->setObjectName("rbFTP");
    FLAN = new QRadioButton("Local Area Network", types);
    FLAN->setObjectName("rbLAN");
    FDisabled = new QRadioButton("Do not Send Any Updates", types);
    FDisabled->setObjectName("rbDISABLED");
    // Clicked rather than toggled, so only the person's choice runs rbXXXClick; the setChecked in
    // RefreshDistribution does not loop back into it.
    for (QRadioButton* radio : {FFTP, FLAN, FDisabled}) {
        typesLayout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, &TfmOptions::rbXXXClick);
    }
    typesLayout->addStretch(1);
    remoteLayout->addWidget(types, 0, 0);

    FAccessGroup = new QGroupBox("Remote Access Parameters", remotePage);
    FAccessGroup->setObjectName("gbAccess");
    auto* access = new QFormLayout(FAccessGroup);
    FAddress = NewEdit("edAddress", FAccessGroup);
    FPort = NewEdit("edPort", FAccessGroup);
    // Replaced in Load, because RefreshDistribution always sets this box to the stored port or to
    // kNotRequired.
    FPort->setText(kDefaultPort);
    FUsername = NewEdit("edUsername", FAccessGroup);
    FPassword = NewEdit("edPassword", FAccessGroup);
    FPassword->setEchoMode(QLineEdit::Password);
    access->addRow("Address", FAddress);
    access->addRow("Port", FPort);
    access->addRow("Username", FUsername);
    access->addRow("Password", FPassword);
    remoteLayout->addWidget(FAccessGroup, 0, 1);

    FUploads = NewEdit("edRemoteUploads", remotePage);
    FUploads->setMinimumWidth(FUploads->fontMetrics().averageCharWidth() * kEditColumns);
    FUploadGroup = NewGroup("Remote Upload Directory", "gbUploads", FUploads, remotePage);
    remoteLayout->addWidget(FUploadGroup, 1, 0, 1, 2);
    FDownloads = NewEdit("edRemoteDownloads", remotePage);
    FDownloadGroup = NewGroup("Remote Download Directory", "gbDownloads", FDownloads, remotePage);
    remoteLayout->addWidget(FDownloadGroup, 2, 0, 1, 2);
    FRemote = NewDescription("mmoRemoteProcessing", kRemoteLines,
                             {kLANInEffect, kFTPInEffect, kRemoteDisabled}, remotePage);
    remoteLayout->addWidget(NewGroup("Description", "gbRemoteDescription", FRemote, remotePage), 3, 0, 1, 2);
    remoteLayout->setRowStretch(4, 1);
    FPages->addTab(remotePage, "Remote Processing");
    // textEdited fires only for typing, not for setText, so the texts RefreshDistribution shows
    // never flow back into FDistribution.
    for (QLineEdit* edit : {FAddress, FPort, FUsername, FPassword, FUploads, FDownloads})
        connect(edit, &QLineEdit::textEdited, this, &TfmOptions::edKeyUp);
    layout->addWidget(FPages);

    auto* user = new QHBoxLayout;
    FLocalUsernameLabel = new QLabel("Local Username", this);
    FLocalUsernameLabel->setObjectName("lbLocalUsername");
    FLocalUsername = NewEdit("edLocalUsername", this);
    FLocalUsernameLabel->setBuddy(FLocalUsername);
    user->addWidget(FLocalUsernameLabel);
    user->addWidget(FLocalUsername, 1);
    layout->addLayout(user);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FOk = buttons->button(QDialogButtonBox::Ok);
    FOk->setObjectName("OKBtn");
    FOk->setDefault(true);
    FCancel = buttons->button(QDialogButtonBox::Cancel);
    FCancel->setObjectName("CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog keeps the size its layout needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Keyboard order runs from the tabs through the startup boxes, then the remote controls, and
    // ends at the local user name.
    setTabOrder(FPages, FChecks[0]);
    for (int i = 1; i < 4; ++i)
        setTabOrder(FChecks[i - 1], FChecks[i]);
    QWidget* previous = FChecks[3];
    for (QWidget* next : std::initializer_list<QWidget*>{FFTP, FLAN, FDisabled, FAddress, FPort, FUsername,
                                                         FPassword, FUploads, FDownloads, FLocalUsername}) {
        setTabOrder(previous, next);
        previous = next;
    }

    // The hidden remote tab still exists, so Load still sets its radio buttons, and StoreSettings
    // still writes the mode they show.
    if (!FPrivateBuild) {
        FLocalUsernameLabel->hide();
        FLocalUsername->hide();
        FPages->setTabVisible(FPages->indexOf(remotePage), false);
    }
    Load();
    FChecks[0]->setFocus();
}

void TfmOptions::Load()
{
    for (int i = 0; i < 4; ++i) {
        const TSystemParameter* setting = FSettings.Find(kApplicationSection, kStartupKeys[i]);
        // A missing setting leaves its box unticked.
        FChecks[i]->setChecked(setting && setting->AsBoolean());
    }
    FLocalUsername->setText(
        QString::fromStdString(FSettings.GetValue(kIdentificationSection, kLocalUsername)));
    FPages->setCurrentIndex(0);
    auto value = [this](const char* key) { return FSettings.GetValue(kDistributedSection, key); };
    // Upper-cased before it is compared with kLAN and kFTP; any other value is treated as
    // disabled.
    FDistribution.Mode = UtlStr::UpperCase(value(kMode));
    FDistribution.Address = value(kAddress);
    FDistribution.Username = value(kUsername);
    FDistribution.Password = value(kPassword);
    FDistribution.Port = value(kPort);
    FDistribution.UploadDirectory = value(kUploadDirectory);
    FDistribution.DownloadDirectory = value(kDownloadDirectory);
    // Called directly, because setChecked on a box that does not change emits no toggled signal,
    // and the description would otherwise stay empty.
    RefreshDistribution();
    cbP01MouseUp();
}

void TfmOptions::cbP01MouseUp()
{
    QStringList lines;
    lines << (FChecks[0]->isChecked() ? kMaximized : kWindowed);
    lines << (FChecks[1]->isChecked() ? kRestored : kNotRestored);
    if (FChecks[2]->isChecked())
        lines << kOrganizer;
    if (FChecks[3]->isChecked())
        lines << kToolsMenu;
    FStartup->setPlainText(lines.join('\n'));
}

void TfmOptions::rbXXXClick()
{
    // FTP wins over LAN, and anything else is kDisabled. The boxes then show FDistribution's
    // values for the new mode, so a switch from FTP to LAN and back keeps what was typed for FTP.
    FDistribution.Mode = FFTP->isChecked() ? kFTP : FLAN->isChecked() ? kLAN : kDisabled;
    RefreshDistribution();
}

void TfmOptions::edKeyUp()
{
    auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    // In disabled mode, typing changes nothing; under LAN only the two directories are taken, so
    // the kNotRequired text in the access boxes is never copied.
    if (FDistribution.Mode == kLAN) {
        FDistribution.UploadDirectory = text(FUploads);
        FDistribution.DownloadDirectory = text(FDownloads);
    } else if (FDistribution.Mode == kFTP) {
        FDistribution.Username = text(FUsername);
        FDistribution.Password = text(FPassword);
        FDistribution.Port = text(FPort);
        FDistribution.Address = text(FAddress);
        FDistribution.UploadDirectory = text(FUploads);
        FDistribution.DownloadDirectory = text(FDownloads);
    }
}

void TfmOptions::RefreshDistribution()
{
    const bool lan = FDistribution.Mode == kLAN, ftp = FDistribution.Mode == kFTP;
    auto show = [](QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); };
    (ftp ? FFTP : lan ? FLAN : FDisabled)->setChecked(true);
    FRemote->setPlainText(ftp ? kFTPInEffect : lan ? kLANInEffect : kRemoteDisabled);
    // Fields the mode does not use show kNotRequired, while FDistribution keeps their values.
    show(FAddress, ftp ? FDistribution.Address : kNotRequired);
    show(FUsername, ftp ? FDistribution.Username : kNotRequired);
    show(FPassword, ftp ? FDistribution.Password : kNotRequired);
    show(FPort, ftp ? FDistribution.Port : kNotRequired);
    show(FUploads, ftp || lan ? FDistribution.UploadDirectory : kNotRequired);
    show(FDownloads, ftp || lan ? FDistribution.DownloadDirectory : kNotRequired);
    // The password is masked; the words standing in for it when it is not used are not.
    FPassword->setEchoMode(ftp ? QLineEdit::Password : QLineEdit::Normal);
    // The access fields can be edited only under FTP, and the upload group only under FTP or LAN.
    FAccessGroup->setEnabled(ftp);
    FUploadGroup->setEnabled(ftp || lan);
}

void TfmOptions::StoreSettings()
{
    // Only settings that already exist are changed; a missing key is skipped, not created.
    auto set = [this](const char* section, const char* key, const std::string& text) {
        if (TSystemParameter* setting = FSettings.Find(section, key))
            setting->Value = text;
    };
    // Each startup box is stored as a boolean in its own setting, when that setting exists.
    for (int i = 0; i < 4; ++i)
        if (TSystemParameter* setting = FSettings.Find(kApplicationSection, kStartupKeys[i]))
            setting->SetBoolean(FChecks[i]->isChecked());
    // Without the private build the name is not shown, so it is not changed either.
    if (FPrivateBuild)
        set(kIdentificationSection, kLocalUsername, FLocalUsername->text().toStdString());
    // Values come from the boxes rather than from FDistribution, and the mode is written after its
    // fields.
    auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    // Only the checked mode's fields are written, so stored FTP values survive a switch to LAN.
    if (FLAN->isChecked()) {
        set(kDistributedSection, kUploadDirectory, text(FUploads));
        set(kDistributedSection, kDownloadDirectory, text(FDownloads));
        set(kDistributedSection, kMode, kLAN);
    } else if (FFTP->isChecked()) {
        set(kDistributedSection, kAddress, text(FAddress));
        set(kDistributedSection, kUsername, text(FUsername));
        set(kDistributedSection, kPassword, text(FPassword));
        set(kDistributedSection, kPort, text(FPort));
        set(kDistributedSection, kUploadDirectory, text(FUploads));
        set(kDistributedSection, kDownloadDirectory, text(FDownloads));
        set(kDistributedSection, kMode, kFTP);
    } else {
        // The choice the page describes as disabling remote processing does disable it.
        set(kDistributedSection, kMode, kDisabled);
    }
}

void EditStartupOptions(TSystemParameterSet& settings, bool privateBuild, QWidget* parent)
{
    TfmOptions dialog(settings, privateBuild, parent);
    // Cancel or closing the window stores nothing.
    if (RunDialog(dialog) == QDialog::Accepted)
        dialog.StoreSettings();
}
