#include "ProgramBlock.h"

#include "DateTime.h"
#include "main/FMain.h"
#include "FileSystem.h"
#include "widgets/QtGateway.h"
#include "widgets/QtShell.h"
#include "UBaseObj.h"
#include "SingleInstance.h"
#include "TallowinApplication.h"
#include "TempFolder.h"
#include "URWUtils.h"
#include "UFileWriter.h"
#include "UStartup.h"
#include "VersionResource.h"
#include "ProgramFile.h"
#include "QZip.h"
#include "Seam.h"
#include "UEarlyOpen.h"
#include "projects/ComDoc.h"

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace
{

// What a new start sends and what the running instance answers.
const char kActivateRequest[] = "ACTIVATE\n";
const char kActivateAnswer[] = "OK\n";
const int kSocketWaitMs = 3000;

// A connection to whoever listens at the address, when that runs as this user; -1 otherwise.
int ConnectTo(const TInstanceAddress& address)
{
    const int socket = LocalSocket::Connect(address);
    // A listener of another user on an abstract name is nobody we may talk to.
    if (socket >= 0 && !PeerIsThisUser(socket)) {
        LocalSocket::Close(socket);
        return -1;
    }
    return socket;
}

} // namespace

namespace ProgramBlock
{

std::unique_ptr<TEarlyOpen> StartEarlyOpen()
{
    const std::vector<std::string> arguments = ProgramArguments(); // the program's path first
    // A relative path names a file in the folder start-up makes current before the open (the
    // Projects folder), which need not be the folder it names now.
    if (arguments.size() != 2 || arguments[1].empty() || arguments[1][0] != '/' ||
        !FileSystem().IsFile(arguments[1]))
        return nullptr;
    if (!TProjectManager::ReadsAsArchive(arguments[1]))
        return nullptr;
    const TEarlyOpen::TNaming naming{UStartup::kTableSetPrefix, UMultiDoc::kClientPrefix,
                                     UMultiDoc::kFilePrefix, UMultiDoc::kMemberExtension};
    try {
        return std::make_unique<TEarlyOpen>(arguments[1], naming, TProjectManager::DefaultLoadLimit());
    } catch (const std::exception&) {
        return nullptr; // no thread to spare: the open reads the project itself
    }
}

bool InstanceRunning(const std::string& tempFolder, int timeoutMs)
{
    return ::InstanceRunning(tempFolder, kMutexName, timeoutMs);
}

bool ActivateRunningInstance(const std::string& tempFolder, const TInstanceAddress& address)
{
    if (!tempFolder.empty() && InstanceRunning(tempFolder))
        return true;
    const int socket = ConnectTo(address);
    if (socket < 0)
        return false;
    // Someone listens: that is the running instance, whether or not it manages to answer.
    // Waiting for the answer keeps the connection open until the request has been served.
    if (LocalSocket::WriteAll(socket, kActivateRequest, kSocketWaitMs))
        LocalSocket::WaitReadable(socket, kSocketWaitMs);
    LocalSocket::Close(socket);
    return true;
}

std::string HandOverNotice(const std::string& display)
{
    return std::string(kTitle) + kRunsAlready + (display.empty() ? "" : kOnDisplay + display) + kHandedOver;
}

void TellHandOver(const std::string& display)
{
    const std::string notice = HandOverNotice(display);
    std::fprintf(stderr, "%s\n", notice.c_str());
    std::fflush(stderr);
    if (const std::string log = TFWUtils::DefaultLogName(); !log.empty())
        TFileWriter(log, FW_SHARED).WriteStamped(notice);
}

std::string HandOverPath(const std::string& programFolder)
{
    return programFolder + "/" + kHandOverFile;
}

bool WriteHandOver(const std::string& programFolder, const std::string& argument)
{
    return FileSystem().WriteFile(HandOverPath(programFolder), argument + "\n");
}

void DeleteHandOver(const std::string& programFolder)
{
    FileSystem().Delete(HandOverPath(programFolder));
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

int Run(int argc, char** argv, const TBuildSwitches& switches)
{
    const std::string programFolder = TPathFileExt::ExeDir();
    if (argc == 2)
        WriteHandOver(programFolder, argv[1]);

    std::string tempFolder, refusal;
    try {
        tempFolder = TempFolder().Path();
    } catch (const ETempFolderError& e) {
        refusal = e.what();
    }
    const std::string display = SessionDisplay();
    const TInstanceAddress address = InstanceAddress(kTitle, display);
    if (ActivateRunningInstance(tempFolder, address)) {
        // Without a word the person would not know where the program went: it may be in front
        // on a display they do not look at.
        TellHandOver(display);
        return 0;
    }
    // The project named on the command line is read while the window is built; its open takes
    // what was read. Read here, it is freed again if the open does not take it.
    std::unique_ptr<TEarlyOpen> early = StartEarlyOpen();
    TSeamGuard<TEarlyOpen> earlyGuard(early.get(), InstallEarlyOpen);

    // The version resource says what the build made of the private-build flag.
    TStampedVersionResource version(switches.PrivateBuild);
    TVersionResourceSource* const stamped = InstallVersionResource(&version);
    TTallowinApplication application(argc, argv);
    QApplication::setApplicationName(kTitle);
    // One look on every machine: the Fusion style, and the two fonts notes and lists name
    // replaced by families every installation has.
    QApplication::setStyle("Fusion");
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Courier New", {"Liberation Mono", "DejaVu Sans Mono"});
    TfmMain mainWindow;
    TQtGateway gateway(&mainWindow);
    TGateway* const headless = InstallGateway(&gateway);
    TQtShell shell;
    TShell* const previousShell = InstallShell(&shell);
    if (tempFolder.empty()) {
        // Without a private folder there is no instance lock, no log and no safe place for
        // temporary files: the program does not run.
        MessageDlg(kNoPrivateFolder + refusal, mtError, mbOK);
        InstallShell(previousShell);
        InstallGateway(headless);
        InstallVersionResource(stamped);
        return 1;
    }
    TBaseObj::SetDefectHook([] { QApplication::beep(); });
    DeleteHandOver(programFolder);
    // Reachable by later starts from here on; a start that comes earlier passes the lookup.
    TInstanceBeacon beacon(&mainWindow, address);
    beacon.Listen();
    FormatSettings().ShortDateFormat = kShortDateFormat;
    FormatSettings().ShortTimeFormat = kShortTimeFormat;

    TStartupRecord record = UStartup::ConfiguredRecord(switches.SingleProject);
    // The frame is on the screen before the start project is read: the user sees the program at
    // once, and the project's view fills it as soon as its items exist.
    const auto showFrame = [&mainWindow, &early] {
        mainWindow.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The open of the start project waits for its read; the widgets of the view window it
        // opens are built meanwhile.
        if (early)
            mainWindow.PrepareViewWindow();
    };
    const bool started = UStartup::Startup(record, &mainWindow, showFrame);
    InstallEarlyOpen(nullptr);
    early.reset();
    if (started) {
        mainWindow.show();
        QApplication::exec();
    }
    UStartup::Shutdown();
    InstallShell(previousShell);
    InstallGateway(headless);
    InstallVersionResource(stamped);
    return 0;
}

} // namespace ProgramBlock

TInstanceBeacon::TInstanceBeacon(QWidget* window, TInstanceAddress address, QObject* parent)
    : QObject(parent), FWindow(window), FAddress(std::move(address))
{
}

TInstanceBeacon::~TInstanceBeacon()
{
    if (FListener < 0)
        return;
    delete FNotifier;
    LocalSocket::Close(FListener);
    // A socket file is this instance's; a later start must not find it there.
    LocalSocket::Remove(FAddress);
}

bool TInstanceBeacon::Listen()
{
    if (FAddress.Name.empty() || FListener >= 0)
        return false;
    // A socket file is never replaced while someone listens there: a start must not take over the
    // socket of an instance that runs. The file lies in this user's own folder; an abstract socket
    // has no permissions at all, so its peers are checked instead.
    int error = 0;
    FListener = LocalSocket::Listen(FAddress, error);
    // A socket file without a listener is what a crashed instance leaves behind. Its folder is
    // this user's alone, so nobody else can have put it there. Abstract sockets leave nothing.
    if (FListener < 0 && !FAddress.Abstract && error == EADDRINUSE) {
        const int probe = LocalSocket::Connect(FAddress);
        if (probe >= 0) {
            LocalSocket::Close(probe);
            return false; // another instance started in the same instant and listens already
        }
        LocalSocket::Remove(FAddress);
        FListener = LocalSocket::Listen(FAddress, error);
    }
    if (FListener < 0)
        return false;
    FNotifier = new QSocketNotifier(FListener, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TInstanceBeacon::OnConnection);
    return true;
}

void TInstanceBeacon::OnConnection()
{
    for (int socket; (socket = LocalSocket::Accept(FListener)) >= 0;) {
        if (!PeerIsThisUser(socket)) {
            LocalSocket::Close(socket);
            continue;
        }
        // The connection lives as long as its notifier: the socket is closed when the notifier goes,
        // once the connection has ended or with the beacon.
        auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notifier, &QObject::destroyed, [socket] { LocalSocket::Close(socket); });
        auto pending = std::make_shared<std::string>();
        const auto serve = [this, notifier, socket, pending] {
            if (!notifier->isEnabled() || Serve(socket, *pending))
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
        };
        connect(notifier, &QSocketNotifier::activated, this, serve);
        serve(); // a request may have arrived with the connection
    }
}

bool TInstanceBeacon::Serve(int socket, std::string& pending)
{
    char buffer[256];
    for (;;) {
        const long count = LocalSocket::Read(socket, buffer, sizeof buffer);
        if (count == -1)
            return true; // nothing more yet
        if (count <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(count));
        // A request is one short line; whoever sends more is not one of our starts.
        if (pending.size() > 4096)
            return false;
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            if (line == kActivateRequest) {
                ProgramBlock::BringWindowToFront(FWindow);
                emit Activated();
                LocalSocket::WriteAll(socket, kActivateAnswer, kSocketWaitMs);
            }
        }
    }
}
