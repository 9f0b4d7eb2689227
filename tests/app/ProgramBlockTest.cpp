#include "ProgramBlock.h"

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
bool ActivateFromAnotherThread(const std::string& folder)
{
    bool result = false;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(
        [&] { result = ProgramBlock::ActivateRunningInstance(folder, ProgramBlock::kTitle); }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    return result;
}

TEST(InstanceBeaconTest, SecondStartRestoresAndRaisesTheRunningWindow)
{
    TTempDir dir;
    QWidget window;
    window.showMinimized();
    TInstanceBeacon beacon(&window, ProgramBlock::InstanceSocketName(dir.Path(), ProgramBlock::kTitle));
    ASSERT_TRUE(beacon.Listen());
    int activated = 0;
    QObject::connect(&beacon, &TInstanceBeacon::Activated, [&] { ++activated; });

    EXPECT_TRUE(ActivateFromAnotherThread(dir.Path()));
    // The answer is written after the window was raised, so the request has been handled.
    EXPECT_EQ(activated, 1);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(InstanceBeaconTest, NoRunningInstanceMeansTheStartGoesOn)
{
    TTempDir dir;
    EXPECT_FALSE(ProgramBlock::ActivateRunningInstance(dir.Path(), ProgramBlock::kTitle));
}

TEST(InstanceBeaconTest, SocketFileLeftByAGoneInstanceIsReplaced)
{
    TTempDir dir;
    const QString name = ProgramBlock::InstanceSocketName(dir.Path(), ProgramBlock::kTitle);
    ASSERT_TRUE(WriteFileBytes(name.toStdString(), ""));
    EXPECT_FALSE(ProgramBlock::ActivateRunningInstance(dir.Path(), ProgramBlock::kTitle));
    QWidget window;
    TInstanceBeacon beacon(&window, name);
    EXPECT_TRUE(beacon.Listen());
    EXPECT_TRUE(ActivateFromAnotherThread(dir.Path()));
}

TEST(InstanceBeaconTest, LiveListenerIsNotTakenOver)
{
    TTempDir dir;
    const QString name = ProgramBlock::InstanceSocketName(dir.Path(), ProgramBlock::kTitle);
    QWidget first, second;
    TInstanceBeacon running(&first, name);
    ASSERT_TRUE(running.Listen());
    TInstanceBeacon late(&second, name);
    EXPECT_FALSE(late.Listen());
    int activated = 0;
    QObject::connect(&running, &TInstanceBeacon::Activated, [&] { ++activated; });
    EXPECT_TRUE(ActivateFromAnotherThread(dir.Path()));
    EXPECT_EQ(activated, 1);
}

// The program itself, twice, in a program folder of its own.
class TwoProcessesTest : public ::testing::Test
{
protected:
    TTempDir Dir;
    std::string Program;
    std::string Temp;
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
        std::filesystem::create_directory(Dir.File("tmp"));
        Environment.insert("TMPDIR", QString::fromStdString(Dir.File("tmp")));
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        Temp = Dir.File("tmp") + "/tallowin-" + std::to_string(::geteuid());
    }

    void Start(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(Environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(Program), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits until the running instance answers on its socket (or ends).
    bool WaitUntilReachable(QProcess& process)
    {
        const QString name = ProgramBlock::InstanceSocketName(Temp, ProgramBlock::kTitle);
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(200))
                return true;
            process.waitForFinished(100);
        }
        return false;
    }
};

TEST_F(TwoProcessesTest, SecondStartHandsOverItsArgumentAndEndsWhileTheFirstRuns)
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
