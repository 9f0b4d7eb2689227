#include "ProgramBlock.h"

#include "DateTime.h"
#include "FMain.h"
#include "QtGateway.h"
#include "QtShell.h"
#include "UBaseObj.h"
#include "ProgramFile.h"
#include "SingleInstance.h"
#include "TallowinApplication.h"
#include "TempFolder.h"
#include "UStartup.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstdio>
#include <fstream>

namespace
{

// What a new start sends and what the running instance answers.
const char kActivateRequest[] = "ACTIVATE\n";
const char kActivateAnswer[] = "OK\n";
const int kSocketWaitMs = 3000;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

namespace ProgramBlock
{

bool InstanceRunning(const std::string& tempFolder, int timeoutMs)
{
    return ::InstanceRunning(tempFolder, kMutexName, timeoutMs);
}

QString InstanceSocketName(const std::string& tempFolder, const std::string& title)
{
    return QString::fromStdString(tempFolder + "/" + title);
}

bool ActivateRunningInstance(const std::string& tempFolder, const std::string& title)
{
    if (InstanceRunning(tempFolder))
        return true;
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName(tempFolder, title));
    if (!socket.waitForConnected(kSocketWaitMs))
        return false;
    // Someone listens: that is the running instance, whether or not it manages to answer.
    // Waiting for the answer keeps the connection open until the request has been served.
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(kSocketWaitMs);
    socket.waitForReadyRead(kSocketWaitMs);
    socket.disconnectFromServer();
    return true;
}

std::string HandOverPath(const std::string& programFolder)
{
    return programFolder + "/" + kHandOverFile;
}

bool WriteHandOver(const std::string& programFolder, const std::string& argument)
{
    std::ofstream out(HandOverPath(programFolder), std::ios::binary | std::ios::trunc);
    out << argument << '\n';
    return static_cast<bool>(out);
}

void DeleteHandOver(const std::string& programFolder)
{
    std::remove(HandOverPath(programFolder).c_str());
}

void BringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

int Run(int argc, char** argv)
{
    const std::string programPath = ProgramFilePath();
    const std::string programFolder = FolderOf(programPath);
    if (argc == 2)
        WriteHandOver(programFolder, argv[1]);

    std::string tempFolder;
    try {
        tempFolder = TempFolder().Path();
    } catch (const std::exception& e) {
        // Without a private folder there is no lock and no socket: this start runs on its own.
        std::fprintf(stderr, "%s\n", e.what());
    }
    if (!tempFolder.empty() && ActivateRunningInstance(tempFolder, kTitle))
        return 0;

    TTallowinApplication application(argc, argv);
    QApplication::setApplicationName(kTitle);
    TfmMain mainWindow;
    TQtGateway gateway(&mainWindow);
    TGateway* const headless = InstallGateway(&gateway);
    TQtShell shell;
    TShell* const plainShell = InstallShell(&shell);
    TBaseObj::SetDefectHook([] { QApplication::beep(); });
    DeleteHandOver(programFolder);
    // Reachable by later starts from here on; a start that comes earlier passes the lookup.
    TInstanceBeacon beacon(&mainWindow,
                           tempFolder.empty() ? QString() : InstanceSocketName(tempFolder, kTitle));
    if (!tempFolder.empty())
        beacon.Listen();
    FormatSettings().ShortDateFormat = kShortDateFormat;
    FormatSettings().ShortTimeFormat = kShortTimeFormat;

    TStartupRecord record = UStartup::ConfiguredRecord();
    if (UStartup::Startup(record, &mainWindow)) {
        mainWindow.show();
        QApplication::exec();
    }
    UStartup::Shutdown();
    InstallShell(plainShell);
    InstallGateway(headless);
    return 0;
}

} // namespace ProgramBlock

TInstanceBeacon::TInstanceBeacon(QWidget* window, QString socketName, QObject* parent)
    : QObject(parent), FWindow(window), FSocketName(std::move(socketName)), FServer(new QLocalServer(this))
{
    // No socket options: the socket's folder is this user's alone, and with options Qt would
    // silently replace the socket of an instance that is listening already.
    connect(FServer, &QLocalServer::newConnection, this, &TInstanceBeacon::OnConnection);
}

TInstanceBeacon::~TInstanceBeacon() = default;

bool TInstanceBeacon::Listen()
{
    if (FSocketName.isEmpty())
        return false;
    if (FServer->listen(FSocketName))
        return true;
    // A socket file without a listener is what a crashed instance leaves behind. The folder is
    // this user's alone, so nobody else can have put it there.
    if (FServer->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket probe;
        probe.connectToServer(FSocketName);
        if (probe.waitForConnected(kSocketWaitMs))
            return false; // another instance started in the same instant and listens already
        QLocalServer::removeServer(FSocketName);
        return FServer->listen(FSocketName);
    }
    return false;
}

void TInstanceBeacon::OnConnection()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto serve = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kActivateRequest) {
                    ProgramBlock::BringWindowToFront(FWindow);
                    emit Activated();
                    socket->write(kActivateAnswer);
                    socket->flush();
                }
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, serve);
        serve(); // a request may have arrived with the connection
    }
}
