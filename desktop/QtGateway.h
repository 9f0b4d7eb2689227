#pragma once
// The gateway's Qt side: message boxes, input boxes, file and folder dialogs, the hourglass cursor,
// and the status hint and progress gauge of the main window. Installed by start-up.

#include "Gateway.h"

#include <QPointer>

class QMainWindow;
class QProgressBar;

class TQtGateway : public TGateway
{
public:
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
    // Ends the application's event loop; start-up's shutdown still follows.
    void Terminate() override;

    // "Text|*.A;*.B|Other|*.C" as Qt's "Text (*.A *.B);;Other (*.C)".
    static QString QtFilter(const std::string& filter);

private:
    QPointer<QMainWindow> FMainWindow;
    QPointer<QProgressBar> FGauge;
    int FBusyDepth = 0;
};
