#include "FMain.h"

#include "IniFile.h"
#include "ProgramFile.h"
#include "URWUtils.h"

#include <QApplication>
#include <QMdiArea>

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent), FClientArea(new QMdiArea(this))
{
    setCentralWidget(FClientArea);
    FormCreate();
}

std::string TfmMain::ProgramIniPath()
{
    return TPathFileExt::ChangeFileExt(ProgramFilePath(), kIniExtension);
}

void TfmMain::FormCreate()
{
    // The shared settings do not exist yet: read the file itself, and only the exact text "YES".
    setWindowTitle(QApplication::applicationName());
    const TIniFile ini(ProgramIniPath());
    const std::string maximize = ini.ReadString(kApplicationSection, kMaximizeOnStartup, kMaximizeDefault);
    setWindowState(maximize == kMaximizeValue ? Qt::WindowMaximized : Qt::WindowNoState);
}
