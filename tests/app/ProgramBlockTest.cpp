#include "ProgramBlock.h"

#include "EnvironmentGuard.h"
#include "FaultyFileSystem.h"
#include "Seam.h"
#include "SingleInstance.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <filesystem>

#include <unistd.h>

namespace
{

// Runs ActivateRunningInstance on another thread while this thread serves the beacon's events.
bool ActivateFromAnotherThread(const std::string& folder, const TInstanceAddress& address)
{
    bool result = false;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { result = ProgramBlock::ActivateRunningInstance(folder, address); }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    return result;
}

// The beacon on both kinds of address: a socket file in a private folder, and an abstract socket
// (named for this process so that concurrent test runs never meet).
class InstanceBeaconTest : public ::testing::TestWithParam<bool>
{
protected:
    TTempDir Dir;
    TInstanceAddress Address =
        GetParam() ? TInstanceAddress{"tallowin-test-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                      true}
                   : TInstanceAddress{Dir.File(ProgramBlock::kTitle), false};
};

TEST_P(InstanceBeaconTest, SecondStartRestoresAndRaisesTheRunningWindow)
{
    QWidget window;
    window.showMinimized();
    TInstanceBeacon beacon(&window, Address);
    ASSERT_TRUE(beacon.Listen());
    int activated = 0;
    QObject::connect(&beacon, &TInstanceBeacon::Activated, [&] { ++activated; });

    EXPECT_TRUE(ActivateFromAnotherThread(Dir.Path(), Address));
    // The answer is written after the window was raised, so the request has been handled.
    EXPECT_EQ(activated, 1);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST_P(InstanceBeaconTest, NoRunningInstanceMeansTheStartGoesOn)
{
    EXPECT_FALSE(ProgramBlock::ActivateRunningInstance(Dir.Path(), Address));
    EXPECT_FALSE(ProgramBlock::ActivateRunningInstance("", Address));
}

TEST_P(InstanceBeaconTest, LiveListenerIsNotTakenOver)
{
    QWidget first, second;
    TInstanceBeacon running(&first, Address);
    ASSERT_TRUE(running.Listen());
    TInstanceBeacon late(&second, Address);
    EXPECT_FALSE(late.Listen());
    int activated = 0;
    QObject::connect(&running, &TInstanceBeacon::Activated, [&] { ++activated; });
    EXPECT_TRUE(ActivateFromAnotherThread(Dir.Path(), Address));
    EXPECT_EQ(activated, 1);
}

// What a connection reads while this thread serves the beacon, until `wanted` bytes came, the
// connection ended or a second passed.
std::string ReadWhileServing(int socket, size_t wanted, bool& ended)
{
    std::string got;
    ended = false;
    QDeadlineTimer deadline(1000);
    while (got.size() < wanted && !ended && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buffer[64];
        const long count = LocalSocket::Read(socket, buffer, sizeof buffer);
        if (count > 0)
            got.append(buffer, static_cast<size_t>(count));
        ended = count == 0 || count == -2;
    }
    return got;
}

// A request may come in pieces and after other lines; only a whole request line is answered, and a
// connection that sends a flood of bytes without a line end is dropped.
TEST_P(InstanceBeaconTest, OnlyWholeRequestLinesAreAnswered)
{
    QWidget window;
    TInstanceBeacon beacon(&window, Address);
    ASSERT_TRUE(beacon.Listen());
    int activated = 0;
    QObject::connect(&beacon, &TInstanceBeacon::Activated, [&] { ++activated; });

    const int socket = LocalSocket::Connect(Address);
    ASSERT_GE(socket, 0);
    bool ended = false;
    ASSERT_TRUE(LocalSocket::WriteAll(socket, "HELLO\nACTIVATE NOW\nACTI", 1000));
    EXPECT_EQ(ReadWhileServing(socket, 1, ended), "");
    EXPECT_EQ(activated, 0);
    ASSERT_TRUE(LocalSocket::WriteAll(socket, "VATE\n", 1000));
    EXPECT_EQ(ReadWhileServing(socket, 3, ended), "OK\n");
    EXPECT_EQ(activated, 1);
    LocalSocket::Close(socket);

    const int flood = LocalSocket::Connect(Address);
    ASSERT_GE(flood, 0);
    ASSERT_TRUE(LocalSocket::WriteAll(flood, std::string(8192, 'A'), 1000));
    ReadWhileServing(flood, 1, ended);
    EXPECT_TRUE(ended) << "a connection that sends no line end stays open";
    LocalSocket::Close(flood);
    EXPECT_EQ(activated, 1);
}

INSTANTIATE_TEST_SUITE_P(Addresses, InstanceBeaconTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& item) {
                             return item.param ? "Abstract" : "SocketFile";
                         });

TEST(InstanceBeaconFileTest, SocketFileLeftByAGoneInstanceIsReplaced)
{
    TTempDir dir;
    const TInstanceAddress address{dir.File(ProgramBlock::kTitle), false};
    ASSERT_TRUE(WriteFileBytes(address.Name, ""));
    EXPECT_FALSE(ProgramBlock::ActivateRunningInstance(dir.Path(), address));
    QWidget window;
    TInstanceBeacon beacon(&window, address);
    EXPECT_TRUE(beacon.Listen());
    EXPECT_TRUE(ActivateFromAnotherThread(dir.Path(), address));
}

TEST(HandOverTest, HandOverFileGoesThroughTheFileSystem)
{
    TTempDir dir;
    TFaultyFileSystem files;
    TSeamGuard<TFileSystem> guard(&files, InstallFileSystem);
    const std::string path = ProgramBlock::HandOverPath(dir.Path());
    EXPECT_TRUE(ProgramBlock::WriteHandOver(dir.Path(), "/somewhere/Project.QPK"));
    EXPECT_EQ(ReadFileBytes(path), "/somewhere/Project.QPK\n");
    EXPECT_EQ(files.Log().front(), "create " + path);

    files.FailAt(2, ENOSPC);
    EXPECT_FALSE(ProgramBlock::WriteHandOver(dir.Path(), "/elsewhere/Other.QPK"));
    files.FailAt(1);
    ProgramBlock::DeleteHandOver(dir.Path());
    EXPECT_EQ(files.FailedOperation(), "delete " + path);
    ProgramBlock::DeleteHandOver(dir.Path());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The program itself, twice, in a program folder of its own.
class TwoProcessesTest : public ::testing::Test
{
protected:
    TTempDir Dir;
    std::string Program;
    std::string Runtime;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();

    void SetUp() override
    {
        const std::filesystem::path built =
            std::filesystem::path(TALLOWIN_TEST_BINARY_DIR) / ".." / "Tallowin";
        if (!std::filesystem::exists(built))
            GTEST_SKIP() << "the program is not built";
        Program = Dir.File("Tallowin");
        std::filesystem::copy_file(built, Program);
        std::filesystem::permissions(Program, std::filesystem::perms::owner_all);
        ASSERT_TRUE(WriteFileBytes(Dir.File("Tallowin.DLL"), "manual"));
        UseTemporaryRoot(Dir.File("tmp"));
        // The session's runtime folder of the test's own: the instance socket goes there.
        Runtime = Dir.File("run");
        std::filesystem::create_directory(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
        Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime));
        Environment.insert("HOME", QString::fromStdString(Dir.Path()));
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A display of the test's own: with abstract addresses, tests running at the same time
        // must not meet.
        UseDisplay(Environment, Display('a'));
        Environment.remove("WAYLAND_DISPLAY");
    }

    // A display name for this test run (the programs draw offscreen and only name it).
    static std::string Display(char which) { return "test" + std::to_string(::getpid()) + which; }
    static void UseDisplay(QProcessEnvironment& environment, const std::string& display)
    {
        environment.insert("DISPLAY", QString::fromStdString(display));
    }
    // Where an instance on the display listens, with or without the test's runtime folder.
    TInstanceAddress AddressOn(const std::string& display, bool withRuntime) const
    {
        TEnvironmentGuard env("XDG_RUNTIME_DIR", withRuntime ? Runtime.c_str() : nullptr);
        return InstanceAddress(ProgramBlock::kTitle, display);
    }

    void UseTemporaryRoot(const std::string& root)
    {
        std::filesystem::create_directories(root);
        Environment.insert("TMPDIR", QString::fromStdString(root));
    }

    void Start(QProcess& process, const QStringList& arguments) { Start(process, arguments, Environment); }
    // With `readErrors`, the test reads the program's standard error instead of passing it on.
    void Start(QProcess& process, const QStringList& arguments, const QProcessEnvironment& environment,
               bool readErrors = false)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(readErrors ? QProcess::ForwardedOutputChannel
                                                 : QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(Program), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    void SecondStartEndsWhileTheFirstRuns();

    // Waits until the running instance answers on its socket (or ends).
    bool WaitUntilReachable(QProcess& process, const TInstanceAddress& address)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            QLocalSocket probe;
            if (address.Abstract)
                probe.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
            probe.connectToServer(QString::fromStdString(address.Name));
            if (probe.waitForConnected(200))
                return true;
            process.waitForFinished(100);
        }
        return false;
    }
    bool WaitUntilReachable(QProcess& process)
    {
        return WaitUntilReachable(process, AddressOn(Display('a'), true));
    }
};

TEST_F(TwoProcessesTest, SecondStartHandsOverItsArgumentAndEndsWhileTheFirstRuns)
{
    SecondStartEndsWhileTheFirstRuns();
}

// A temporary folder whose path leaves no room for a socket name does not matter any more.
TEST_F(TwoProcessesTest, LongTemporaryFolderPathKeepsTheInstanceReachable)
{
    UseTemporaryRoot(Dir.File(std::string(120, 't')));
    SecondStartEndsWhileTheFirstRuns();
}

// Without a runtime folder every login of the user meets at the same abstract names: a start on
// another display must run an instance of its own there instead of raising the window of this one.
TEST_F(TwoProcessesTest, WithoutARuntimeFolderEachDisplayRunsAnInstanceOfItsOwn)
{
    Environment.remove("XDG_RUNTIME_DIR");
    const TInstanceAddress first = AddressOn(Display('a'), false), second = AddressOn(Display('b'), false);
    ASSERT_TRUE(first.Abstract);
    ASSERT_NE(first.Name, second.Name);
    QProcess one;
    Start(one, {});
    ASSERT_TRUE(WaitUntilReachable(one, first)) << "the first instance never listened";

    QProcessEnvironment other = Environment;
    UseDisplay(other, Display('b'));
    QProcess two;
    Start(two, {}, other);
    EXPECT_TRUE(WaitUntilReachable(two, second)) << "the start on the other display ended";
    EXPECT_EQ(two.state(), QProcess::Running);
    EXPECT_EQ(one.state(), QProcess::Running);
    for (QProcess* process : {&one, &two}) {
        process->kill();
        process->waitForFinished(10000);
    }
}

// A start that hands over says so, on its standard error and in the log, and names the display
// whose instance it raised.
TEST_F(TwoProcessesTest, ASecondStartOnTheSameDisplaySaysThatItHandsOver)
{
    Environment.remove("XDG_RUNTIME_DIR");
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitUntilReachable(first, AddressOn(Display('a'), false)))
        << "the first instance never listened";

    QProcess second;
    Start(second, {}, Environment, true);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    const std::string notice = ProgramBlock::HandOverNotice(Display('a'));
    EXPECT_NE(notice.find(Display('a')), std::string::npos);
    EXPECT_NE(second.readAllStandardError().toStdString().find(notice), std::string::npos);
    const std::string log =
        ReadFileBytes(Dir.File("tmp/tallowin-" + std::to_string(::geteuid()) + "/Tallowin.LOG"));
    EXPECT_NE(log.find(notice), std::string::npos) << log;
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(10000);
}

void TwoProcessesTest::SecondStartEndsWhileTheFirstRuns()
{
    ASSERT_TRUE(WriteFileBytes(Dir.File(ProgramBlock::kHandOverFile), "stale\n"));
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitUntilReachable(first)) << "the first instance never listened";
    // The first instance removes a hand-over file it finds at its start.
    EXPECT_FALSE(std::filesystem::exists(Dir.File(ProgramBlock::kHandOverFile)));

    QProcess second;
    Start(second, {"/somewhere/Project.QPK"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(ReadFileBytes(Dir.File(ProgramBlock::kHandOverFile)), "/somewhere/Project.QPK\n");
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(10000);
}

} // namespace
