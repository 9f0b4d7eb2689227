#pragma once
// The program block: the hand-over file of a second start, the single-instance test, the lookup
// of a running instance and the start sequence around UStartup.

#include "SingleInstance.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QWidget;
class TEarlyOpen;

namespace ProgramBlock
{

inline constexpr const char* kTitle = "Tallowin II";
inline constexpr const char* kHandOverFile = "VM_PROXY.MSG";
inline constexpr const char* kMutexName = "SingleInstanceProgramMutex";
inline constexpr int kMutexWaitMs = 10000;
inline constexpr const char* kShortDateFormat = "YYYYMMDD";
inline constexpr const char* kShortTimeFormat = "hh:nn";
inline constexpr const char* kNoPrivateFolder = "No private temporary folder can be made; the program ends. ";
inline constexpr const char* kRunsAlready = " is running already";
inline constexpr const char* kOnDisplay = " on display ";
inline constexpr const char* kHandedOver = "; its window was brought to the front and this start ends.";

// What the build decides of the program's configuration: single-project mode (the product's, with
// the hand-over, view editing and the formula box off) and the version resource's private-build
// flag (the Item Notes and References pages, the references database and the other extra
// commands). Each executable is built with its own.
struct TBuildSwitches {
    bool SingleProject = true;
    bool PrivateBuild = false;
};

// The program's entry; returns the process's exit code.
int Run(int argc, char** argv, const TBuildSwitches& switches);

// Starts reading the project file that the program's one argument names, when it is an absolute
// path of a file that an open reads as an archive; null otherwise.
std::unique_ptr<TEarlyOpen> StartEarlyOpen();

// True when another instance holds the single-instance lock in `tempFolder` for longer than
// `timeoutMs`.
bool InstanceRunning(const std::string& tempFolder, int timeoutMs = kMutexWaitMs);
// True when another instance runs: either it is starting right now (the lock in `tempFolder` is
// held; "" skips the lock) or it answered at `address` (InstanceAddress of the title), after being
// asked to restore and raise its main window. A listener of another user does not count.
bool ActivateRunningInstance(const std::string& tempFolder, const TInstanceAddress& address);

// What a start that hands over to the running instance of the display says (on its standard
// error and in the log) before it ends.
std::string HandOverNotice(const std::string& display);
// Says it: the notice on standard error and, when there is a private temporary folder for the log,
// as a stamped line of the log.
void TellHandOver(const std::string& display);

// "VM_PROXY.MSG" in the program's folder: the argument of the latest start with exactly one.
std::string HandOverPath(const std::string& programFolder);
bool WriteHandOver(const std::string& programFolder, const std::string& argument);
void DeleteHandOver(const std::string& programFolder);

// Restores `window` when minimised and brings it to the front.
void BringWindowToFront(QWidget* window);

} // namespace ProgramBlock

// The running instance's side of the lookup: listens at the instance address and brings the main
// window to the front for every start of the same user that asks. The socket is served by the
// event loop of the thread that made the beacon.
class TInstanceBeacon : public QObject
{
    Q_OBJECT
public:
    TInstanceBeacon(QWidget* window, TInstanceAddress address, QObject* parent = nullptr);
    ~TInstanceBeacon() override;
    // Starts listening, replacing a socket file left by an instance that is gone. False when the
    // socket cannot be opened (the program then runs without being reachable).
    bool Listen();

signals:
    void Activated();

private:
    void OnConnection();
    // Reads what the connection sent and answers each request in it; false when it has ended.
    bool Serve(int socket, std::string& pending);

    QPointer<QWidget> FWindow;
    TInstanceAddress FAddress;
    int FListener = -1;
    QSocketNotifier* FNotifier = nullptr;
};
