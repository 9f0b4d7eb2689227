#include "FMain.h"

#include "IniFile.h"
#include "ProgramFile.h"

#include <QApplication>
#include <QMdiArea>

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent), FClientArea(new QMdiArea(this))
{
    setCentralWidget(FClientArea);
    FormCreate();
}

std::string TfmMain::ProgramIniPath()
{
    std::string path = ProgramFilePath();
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path + kIniExtension;
}

void TfmMain::FormCreate()
{
    // The shared settings do not exist yet: read the file itself, and only the exact text "YES".
    setWindowTitle(QApplication::applicationName());
    const TIniFile ini(ProgramIniPath());
    const std::string maximize = ini.ReadString(kApplicationSection, kMaximizeOnStartup, kMaximizeDefault);
    setWindowState(maximize == kMaximizeValue ? Qt::WindowMaximized : Qt::WindowNoState);
}
