#pragma once
// The launcher: lists the files of one folder that match a mask, by name without extension, and
// opens the chosen one with the desktop's own application for it (the shell verb "OPEN"). The
// Video Clips command shows the clips kept below the Applications folder with it. User-interface
// thread only.

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TfmLauncher : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmLauncher";
    static constexpr const char* kViewCaption = "View";
    static constexpr const char* kCloseCaption = "Close";
    static constexpr const char* kHint = "Double-Click Any Item to View";
    static constexpr const char* kOpenVerb = "OPEN";

    explicit TfmLauncher(QWidget* parent = nullptr);

    // Lists the files of the folder that match the mask (letter case ignored), ordered by name,
    // and selects the first.
    void Fill(const std::string& folder, const std::string& mask);

    QListWidget* lbFiles() const { return FFiles; }
    QPushButton* ViewButton() const { return FView; }
    QPushButton* CloseButton() const { return FClose; }
    // The listed files' full paths and bare names, in the list's order.
    const std::vector<std::string>& Paths() const { return FPaths; }
    const std::vector<std::string>& Names() const { return FNames; }

    // The View button and a double-click on the list: opens the selected file; nothing without a
    // selection. The window stays open.
    void ViewSelected();

private:
    QListWidget* FFiles;
    QPushButton* FView;
    QPushButton* FClose;
    std::vector<std::string> FPaths;
    std::vector<std::string> FNames;
};

// Shows the launcher with the caption over the folder's files that match the mask (through the
// dialog runner); returns when the window is closed.
void ShowLauncher(const std::string& caption, const std::string& folder, const std::string& mask,
                  QWidget* parent = nullptr);
