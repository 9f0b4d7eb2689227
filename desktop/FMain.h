#pragma once
// The main window: a multiple-document frame holding the view windows. Its menus, tool bar,
// status line and hooks are added by the windows that use them.

#include <QMainWindow>

#include <string>

class QMdiArea;

class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr const char* kIniExtension = ".INI";
    static constexpr const char* kApplicationSection = "Application";
    static constexpr const char* kMaximizeOnStartup = "MaximizeOnStartup";
    static constexpr const char* kMaximizeDefault = "NO";
    static constexpr const char* kMaximizeValue = "YES";

    // Runs FormCreate: reads the maximise setting straight from the program's settings file.
    explicit TfmMain(QWidget* parent = nullptr);

    QMdiArea* ClientArea() const { return FClientArea; }

    // Set by start-up when it loaded a project without opening its windows.
    bool ProjectLoadedAtStart = false;

    // The program's settings file: its path with the extension changed to ".INI".
    static std::string ProgramIniPath();

private:
    void FormCreate();

    QMdiArea* FClientArea;
};
