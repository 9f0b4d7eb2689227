#include "SingleInstance.h"

#include "TempFolder.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The lock file, opened without following a link; -1 when it is unusable.
int OpenLockFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool InstanceRunning(const std::string& folder, const std::string& name, int timeoutMs)
{
    const int fd = OpenLockFile(folder, name);
    if (fd < 0)
        return false;
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    bool taken = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            break;
        }
        if (TClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (taken)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !taken;
}

TInstanceLockHolder::TInstanceLockHolder(const std::string& folder, const std::string& name)
    : FHandle(OpenLockFile(folder, name))
{
    FHeld = FHandle >= 0 && ::flock(FHandle, LOCK_EX | LOCK_NB) == 0;
}

TInstanceLockHolder::~TInstanceLockHolder()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::string SessionDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return {};
}

std::string DisplayKey(const std::string& display)
{
    constexpr size_t kLongest = 40;
    std::string key = display;
    // "host:display.screen": the screens of one X server are one display.
    if (const size_t colon = key.rfind(':'); colon != std::string::npos)
        if (const size_t dot = key.find('.', colon); dot != std::string::npos)
            key.erase(dot);
    for (char& c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '-' && c != '_')
            c = '_';
    if (key.size() > kLongest)
        key.resize(kLongest);
    return key;
}

TInstanceAddress InstanceAddress(const std::string& title, const std::string& display)
{
    const std::string key = DisplayKey(display);
    const std::string name = key.empty() ? title : title + "@" + key;
    const std::string folder = PrivateRuntimeFolder();
    if (!folder.empty()) {
        const std::string path = folder + "/" + name;
        if (path.size() <= kMaxSocketPath)
            return {path, false};
    }
    return {"tallowin-" + std::to_string(static_cast<unsigned long>(::geteuid())) + "-" + name, true};
}

TInstanceAddress InstanceAddress(const std::string& title)
{
    return InstanceAddress(title, SessionDisplay());
}

bool PeerIsThisUser(intptr_t socketDescriptor)
{
    if (socketDescriptor < 0)
        return false;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}
