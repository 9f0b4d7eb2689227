#pragma once
// The gateway's Qt side: message boxes, input boxes, file and folder dialogs, the hourglass cursor,
// and the status hint and progress gauge of the main window. Installed by start-up.
//
// Every box and dialog is shown through the dialog runner (DialogRunner.h), so tests answer them
// by object name:
//   "MessageBox"   a QMessageBox; its buttons are named after the button bits: "mbYes", "mbNo",
//                  "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll", "mbNoToAll",
//                  "mbYesToAll". Closing it without a button (reject, Escape) gives the safest
//                  answer: Cancel, else No, else OK.
//   "InputBox"     a QInputDialog for text.
//   "OpenDialog", "SaveDialog", "FolderDialog"
//                  Qt's own QFileDialog (never the desktop's native one, so that it looks the same
//                  everywhere and a handler can work it). Its questions (replace a file, create a
//                  folder) and refusals (no such file) are message boxes as above. A file dialog
//                  whose request names no starting folder starts in the folder of the file chosen
//                  last.

#include "Gateway.h"

#include <QPointer>
#include <QString>

class QMainWindow;
class QProgressBar;
class QWidget;

class TQtGateway : public TGateway
{
public:
    static constexpr const char* kMessageBoxName = "MessageBox";
    static constexpr const char* kInputBoxName = "InputBox";
    static constexpr const char* kOpenDialogName = "OpenDialog";
    static constexpr const char* kSaveDialogName = "SaveDialog";
    static constexpr const char* kFolderDialogName = "FolderDialog";
    // Titles of the file and folder dialogs when the request gives none.
    static constexpr const char* kOpenTitle = "Open";
    static constexpr const char* kSaveTitle = "Save As";
    static constexpr const char* kFolderTitle = "Select Folder";
    // The main window's progress gauge and the panel that holds it. When the main window has
    // them, Progress sets the gauge's range and position and leaves showing the panel to the main
    // window's commands; otherwise it adds a gauge of its own to the status bar and shows and hides
    // it as the state says.
    static constexpr const char* kGaugeName = "pbGauge";
    static constexpr const char* kGaugePanelName = "Panel1";

    // `mainWindow` (may be null) owns the boxes and shows the hint and the gauge in its status bar.
    explicit TQtGateway(QMainWindow* mainWindow = nullptr);
    ~TQtGateway() override;

    TModalResult Message(const TMessageRequest& request) override;
    bool Input(const TInputRequest& request, std::string& value) override;
    bool FileDialog(const TFileDialogRequest& request, TFileDialogResult& result) override;
    bool SelectFolder(const TFolderRequest& request, std::string& folder) override;
    void SetBusyCursor(bool busy) override;
    void StatusHint(const std::string& text) override;
    void Progress(const TProgressState& state) override;
    void ProcessMessages() override;
    // Runs a local event loop until the work has ended, behind a modal progress: the gauge (and
    // the main window's panel that holds it) shows the work's progress, the hourglass is on, the
    // windows repaint and timers run. Input, closes and quitting are held meanwhile and reach the
    // program in their order once the work has ended; pointer moves, hovers and drags are dropped.
    // A wait started while one runs is a bare wait.
    void WaitForWork(TBackgroundWork& work) override;
    // Calls the step until it is done, and between two calls processes the events that are not
    // input, with input, closes and quitting held as WaitForWork holds them (and reaching the
    // program in their order after the last step), the hourglass on and
    // TBackgroundWork::TStepsScope held. Steps started while a wait or another run of steps goes
    // on run one after another without events.
    void RunSteps(const std::function<bool()>& step) override;
    // Ends the application's event loop; start-up's shutdown still follows.
    void Terminate() override;

    // Shows a message box owned by `parent` (may be null) through the dialog runner.
    static TModalResult ShowMessageBox(QWidget* parent, const TMessageRequest& request);
    // "Text|*.A;*.B|Other|*.C" as Qt's "Text (*.A *.B);;Other (*.C)".
    static QString QtFilter(const std::string& filter);
    // A starting folder as the dialogs open it: "c:\" and "c:" (any case) are the home folder.
    static QString StartFolder(const std::string& folder);

    // The questions and refusals of the file and folder dialogs (the path follows or precedes).
    static constexpr const char* kReplaceQuestion = " already exists.\nDo you want to replace it?";
    static constexpr const char* kFileMissing = " was not found.\nCheck the file name and try again.";
    static constexpr const char* kFolderMissing = " was not found.\nCheck the folder name and try again.";
    static constexpr const char* kCreateFolderQuestion = " does not exist.\nDo you want to create it?";
    static constexpr const char* kCreateFolderFailed = " could not be created.";

private:
    QProgressBar* Gauge();

    QPointer<QMainWindow> FMainWindow;
    // The folder of the file chosen last in a file dialog: where a dialog whose request names no
    // starting folder starts, as the system's own dialogs do.
    QString FLastFolder;
    QPointer<QProgressBar> FGauge;
    int FBusyDepth = 0;
    bool FWaiting = false;
};
