/*
 * Checks single-instance detection. The first part covers a lock file in a folder, probed with
 * InstanceRunning or held with TInstanceLockHolder. The second covers the socket address
 * InstanceAddress builds from the title and a display. When XDG_RUNTIME_DIR is usable, the address
 * is a path in a private subfolder of it; otherwise it is an abstract name carrying the effective
 * user ID. Environment guards set DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR per case, and
 * PeerIsThisUser is checked on real descriptors.
 */
#include "SingleInstance.h"

#include "EnvironmentGuard.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char* const kName = "SingleInstanceProgramMutex";

TEST(SingleInstanceTest, FreeLockIsTakenAndReleasedAtOnce)
{
    TTempDir dir;
    // A free lock gives false at once and is released by the probe, as the second probe and the
    // holder show.
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 1000));
    // Released: a second test and a holder both get it.
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 1000));
    TInstanceLockHolder holder(dir.Path(), kName);
    EXPECT_TRUE(holder.Held());
    struct stat st {
    };
    ASSERT_EQ(::stat(dir.File(kName).c_str(), &st), 0);
    // The lock file is created with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstanceTest, HeldLockTimesOutAndIsFreeAgainAfterRelease)
{
    TTempDir dir;
    {
        TInstanceLockHolder other(dir.Path(), kName);
        ASSERT_TRUE(other.Held());
        // While another holder owns the lock, a probe waits its timeout and reports a running
        // instance.
        EXPECT_TRUE(InstanceRunning(dir.Path(), kName, 50));
    }
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 50));
}

TEST(SingleInstanceTest, LinkInPlaceOfTheLockFileIsNotFollowed)
{
    TTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("target"), "keep"));
    // With a symbolic link at the lock name, the probe reports nothing running and the holder
    // fails. The link's target must keep its contents.
    std::filesystem::create_symlink(dir.File("target"), dir.File(kName));
    EXPECT_FALSE(InstanceRunning(dir.Path(), kName, 50));
    TInstanceLockHolder holder(dir.Path(), kName);
    EXPECT_FALSE(holder.Held());
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "keep");
}

// The folder a session gives a user: its own, mode 0700.
std::string MakeRuntimeFolder(const TTempDir& dir, const std::string& name)
{
    // The mode is set with chmod, because create_directories applies the process umask.
    const std::string path = dir.File(name);
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
}

const std::string kTitle = "Tallowin II";
// Abstract names carry the effective user ID, so users on one machine do not share them.
const std::string kAbstractName = "tallowin-" + std::to_string(::geteuid()) + "-" + kTitle;

TEST(InstanceAddressTest, SocketLiesInAPrivateFolderOfTheRuntimeFolder)
{
    TTempDir dir;
    const std::string runtime = MakeRuntimeFolder(dir, "run");
    TEnvironmentGuard env("XDG_RUNTIME_DIR", runtime);
    const TInstanceAddress address = InstanceAddress(kTitle, "");
    EXPECT_FALSE(address.Abstract);
    // Checked with lstat, the subfolder must be a real folder of mode 0700.
    EXPECT_EQ(address.Name, runtime + "/tallowin/" + kTitle);
    struct stat st {
    };
    ASSERT_EQ(::lstat((runtime + "/tallowin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(InstanceAddressTest, WithoutAUsableRuntimeFolderTheSocketIsAbstractAndNamesTheUser)
{
    TTempDir dir;
    const std::string open = MakeRuntimeFolder(dir, "open");
    ::chmod(open.c_str(), 0755);
    // A 100-character folder name makes the socket path longer than a Unix socket path can hold.
    const std::string longFolder = MakeRuntimeFolder(dir, std::string(100, 'r'));
    const std::string taken = MakeRuntimeFolder(dir, "taken");
    ASSERT_TRUE(WriteFileBytes(taken + "/tallowin", "a file where our folder would be"));
    const struct {
        const char* What;
        std::optional<std::string> Runtime;
    } cases[] = {
        {"unset", std::nullopt},
        {"relative", std::string("run")},
        {"missing", dir.File("missing")},
        {"open to others", open},
        {"too long for a socket path", longFolder},
        {"our folder name taken", taken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A null value unsets the variable for the case.
        TEnvironmentGuard env("XDG_RUNTIME_DIR", c.Runtime ? c.Runtime->c_str() : nullptr);
        const TInstanceAddress address = InstanceAddress(kTitle, "");
        EXPECT_TRUE(address.Abstract);
        EXPECT_EQ(address.Name, kAbstractName);
    }
}

// Every login of a user may share the runtime folder, and abstract names are the machine's: a
// start on another display must not find the instance of this one, with or without a runtime
// folder.
TEST(InstanceAddressTest, EachDisplayHasAnAddressOfItsOwn)
{
    TTempDir dir;
    const std::string runtime = MakeRuntimeFolder(dir, "run");
    for (const char* folder : {static_cast<const char*>(nullptr), runtime.c_str()}) {
        SCOPED_TRACE(folder ? "in the runtime folder" : "without a runtime folder");
        TEnvironmentGuard env("XDG_RUNTIME_DIR", folder);
        const std::string prefix =
            folder ? runtime + "/tallowin/" : "tallowin-" + std::to_string(::geteuid()) + "-";
        const struct {
            const char* Display;
            const char* Name;
        } cases[] = {
            {"", "Tallowin II"},
            {":0", "Tallowin II@:0"},
            {":0.0", "Tallowin II@:0"},
            {":1", "Tallowin II@:1"},
            {"localhost:10.0", "Tallowin II@localhost:10"},
            {"wayland-1", "Tallowin II@wayland-1"},
            {"/tmp/launch-x/org.x:0", "Tallowin II@_tmp_launch-x_org.x:0"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Display);
            const TInstanceAddress address = InstanceAddress(kTitle, c.Display);
            EXPECT_EQ(address.Abstract, folder == nullptr);
            EXPECT_EQ(address.Name, prefix + c.Name);
        }
        // Only the first 40 characters of a long display name are kept.
        EXPECT_EQ(InstanceAddress(kTitle, std::string(100, 'd')).Name,
                  prefix + "Tallowin II@" + std::string(40, 'd'))
            << "a long display name is cut";
    }
}

TEST(InstanceAddressTest, TheSessionsDisplayIsTheXDisplayElseTheWaylandOne)
{
    // A non-empty DISPLAY wins, an empty DISPLAY counts as unset, and with neither variable the
    // display is "".
    const struct {
        const char* X;
        const char* Wayland;
        const char* Display;
    } cases[] = {
        {":3", "wayland-0", ":3"},
        {nullptr, "wayland-0", "wayland-0"},
        {"", "wayland-0", "wayland-0"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.X ? c.X : "(unset)") + " / " + (c.Wayland ? c.Wayland : "(unset)"));
        TEnvironmentGuard x("DISPLAY", c.X);
        TEnvironmentGuard wayland("WAYLAND_DISPLAY", c.Wayland);
        EXPECT_EQ(SessionDisplay(), c.Display);
        // The one-argument InstanceAddress must equal the one given SessionDisplay() explicitly.
        EXPECT_EQ(InstanceAddress(kTitle).Name, InstanceAddress(kTitle, c.Display).Name);
    }
}

TEST(InstanceAddressTest, PeerOfThisProcessIsThisUser)
{
    int pair[2];
    // Both ends of a socket pair belong to this process, so each peer is this user.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(PeerIsThisUser(pair[0]));
    EXPECT_TRUE(PeerIsThisUser(pair[1]));
    ::close(pair[0]);
    ::close(pair[1]);
    // An invalid descriptor and a plain file both give false.
    EXPECT_FALSE(PeerIsThisUser(-1));
    TTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
    const int file = ::open(dir.File("plain").c_str(), O_RDONLY);
    EXPECT_FALSE(PeerIsThisUser(file)) << "a file has no peer";
    ::close(file);
}

} // namespace
