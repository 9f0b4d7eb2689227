#pragma once
// The application options: TfmOptions edits the start-up choices of the [Application] settings,
// the local user name and the connection for remote processing ([DistributedProcessing]);
// EditStartupOptions runs it and stores what it holds into the settings on OK. The settings reach
// the settings file when the program ends. User-interface thread only.

#include <QDialog>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TSystemParameterSet;

namespace FOptions
{
inline constexpr const char* kDialogName = "fmOptions";
inline constexpr const char* kCaption = "Veldmark Startup Options";
inline constexpr const char* kApplicationSection = "Application";
inline constexpr const char* kDistributedSection = "DistributedProcessing";
inline constexpr const char* kIdentificationSection = "Identification";
inline constexpr const char* kLocalUsername = "LocalUsername";
// The [Application] keys of the four check boxes, in their order.
inline constexpr const char* kStartupKeys[4] = {"MaximizeOnStartup", "RestoreLastProject",
                                                "AddPersonalOrganizer", "AddToolsMenu"};
inline constexpr const char* kMode = "DP_Mode";
inline constexpr const char* kAddress = "DP_Address";
inline constexpr const char* kUsername = "DP_Username";
inline constexpr const char* kPassword = "DP_Password";
inline constexpr const char* kPort = "DP_Port";
inline constexpr const char* kUploadDirectory = "DP_UploadDirectory";
inline constexpr const char* kDownloadDirectory = "DP_DownloadDirectory";
// The connection modes; any other DP_Mode (the default "Local", say) means remote processing off.
inline constexpr const char* kLAN = "LAN";
inline constexpr const char* kFTP = "FTP";
inline constexpr const char* kDisabled = "DISABLED";
inline constexpr const char* kNotRequired = "<not required>";
inline constexpr const char* kDefaultPort = "21";
// The lines of the start-up description.
inline constexpr const char* kMaximized = "Veldmark will expand to full-screen on start-up.";
inline constexpr const char* kWindowed = "Veldmark will expand to a windowed view on start-up.";
inline constexpr const char* kRestored = "The last project to be opened with be re-opened automatically.";
inline constexpr const char* kNotRestored = "Any new or existing projects must be opened manually.";
inline constexpr const char* kOrganizer = "A common 'clipboard' project will be added to the File menu.";
inline constexpr const char* kToolsMenu = "A customizable Tools menu will be added to the main menu.";
// The line of the remote-processing description, by mode.
inline constexpr const char* kLANInEffect = "Local Area Network processing is in effect.";
inline constexpr const char* kFTPInEffect = "File Transfer Protocol is in effect.";
inline constexpr const char* kRemoteDisabled = "Remote processing has been DISABLED.";
} // namespace FOptions

class TfmOptions : public QDialog
{
    Q_OBJECT
public:
    // The connection values the dialog keeps while the person switches between modes.
    struct TDistribution {
        std::string Mode, Address, Username, Password, Port, UploadDirectory, DownloadDirectory;
    };

    // Shows the settings' values; `privateBuild` shows the "Remote Processing" page and the local
    // user name. The settings must outlive the dialog; they change only in StoreSettings.
    TfmOptions(TSystemParameterSet& settings, bool privateBuild, QWidget* parent = nullptr);

    QTabWidget* Pages() const { return FPages; }
    QCheckBox* cbP01() const { return FChecks[0]; }
    QCheckBox* cbP02() const { return FChecks[1]; }
    QCheckBox* cbP03() const { return FChecks[2]; }
    QCheckBox* cbP04() const { return FChecks[3]; }
    QPlainTextEdit* mmoStartup() const { return FStartup; }
    QRadioButton* rbFTP() const { return FFTP; }
    QRadioButton* rbLAN() const { return FLAN; }
    QRadioButton* rbDISABLED() const { return FDisabled; }
    QLineEdit* edAddress() const { return FAddress; }
    QLineEdit* edPort() const { return FPort; }
    QLineEdit* edUsername() const { return FUsername; }
    QLineEdit* edPassword() const { return FPassword; }
    QLineEdit* edRemoteUploads() const { return FUploads; }
    QLineEdit* edRemoteDownloads() const { return FDownloads; }
    QGroupBox* AccessGroup() const { return FAccessGroup; }
    QGroupBox* UploadGroup() const { return FUploadGroup; }
    QGroupBox* DownloadGroup() const { return FDownloadGroup; }
    QPlainTextEdit* mmoRemoteProcessing() const { return FRemote; }
    QLabel* lbLocalUsername() const { return FLocalUsernameLabel; }
    QLineEdit* edLocalUsername() const { return FLocalUsername; }
    QPushButton* OKButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    const TDistribution& Distribution() const { return FDistribution; }

    // The start-up description from the four check boxes.
    void cbP01MouseUp();
    // The mode from the selected connection type, then the page shown for it.
    void rbXXXClick();
    // What is typed into the edits that the mode uses goes into the kept values.
    void edKeyUp();
    // Edits, radio buttons, groups and description from the mode and the kept values.
    void RefreshDistribution();
    // The dialog's values into the settings (the OK path).
    void StoreSettings();

private:
    void Load();

    TSystemParameterSet& FSettings;
    bool FPrivateBuild;
    TDistribution FDistribution;
    QTabWidget* FPages;
    QCheckBox* FChecks[4];
    QPlainTextEdit* FStartup;
    QRadioButton* FFTP;
    QRadioButton* FLAN;
    QRadioButton* FDisabled;
    QGroupBox* FAccessGroup;
    QGroupBox* FUploadGroup;
    QGroupBox* FDownloadGroup;
    QLineEdit* FAddress;
    QLineEdit* FPort;
    QLineEdit* FUsername;
    QLineEdit* FPassword;
    QLineEdit* FUploads;
    QLineEdit* FDownloads;
    QPlainTextEdit* FRemote;
    QLabel* FLocalUsernameLabel;
    QLineEdit* FLocalUsername;
    QPushButton* FOk;
    QPushButton* FCancel;
};

// Runs the dialog on the settings; on OK the values go into the settings, otherwise nothing
// changes. `privateBuild` is the private-build flag of the version information.
void EditStartupOptions(TSystemParameterSet& settings, bool privateBuild, QWidget* parent = nullptr);
