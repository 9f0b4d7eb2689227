/*
 * Provides the single-instance lock as an flock on a lock file, the address where a running
 * instance listens, and thin wrappers over local stream sockets that work on raw descriptors.
 * InstanceRunning only probes the lock for a moment, while TInstanceLockHolder keeps it until
 * destroyed. InstanceAddress combines the title with DisplayKey of the session display and picks
 * either a socket path in the private runtime folder or an abstract name. The running instance
 * uses Listen and Accept, a later start uses Connect and WriteAll, and both read with WaitReadable
 * then Read, checking the other end with PeerIsThisUser.
 */
#include "SingleInstance.h"

#include "TempFolder.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The lock file, opened without following a link; -1 when it is unusable.
int OpenLockFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // lock is never taken on a link's target.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {
    };
    // The checks run on the open descriptor, so they test the file actually opened and not
    // whatever sits at the path a moment later.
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
    // A zero or negative timeoutMs still gives exactly one attempt before the deadline check stops
    // the loop.
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    bool taken = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            break;
        }
        if (TClock::now() >= deadline)
            break;
        // Retries every 20 ms; with timeoutMs 100 that is about six attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The lock is only probed: taking it means nobody held it, so it is dropped again at once.
    if (taken)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !taken;
}

TInstanceLockHolder::TInstanceLockHolder(const std::string& folder, const std::string& name)
    : FHandle(OpenLockFile(folder, name))
{
    // Held() is false both when the file could not be opened and when another holder has the lock;
    // the lock goes away when the destructor closes the descriptor.
    FHeld = FHandle >= 0 && ::flock(FHandle, LOCK_EX | LOCK_NB) == 0;
}

TInstanceLockHolder::~TInstanceLockHolder()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::string SessionDisplay()
{
    // An empty variable counts as unset, so an empty DISPLAY falls through to WAYLAND_DISPLAY.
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
    // Example: "localhost:10.0" loses ".0" above and becomes "localhost:10"; "host/x:0" becomes
    // "host_x:0", so no "/" can add a folder level to the socket path.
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
    // Example: title "App" with display ":0.0" gives "App@:0"; with no display the name is just
    // "App".
    const std::string name = key.empty() ? title : title + "@" + key;
    const std::string folder = PrivateRuntimeFolder();
    if (!folder.empty()) {
        const std::string path = folder + "/" + name;
        // A path over 107 characters cannot go into sun_path with its zero byte, so such an
        // address falls back to the abstract name.
        if (path.size() <= kMaxSocketPath)
            return {path, false};
    }
    // The effective uid in the name keeps the default names of different users apart; it does not
    // stop another user from binding it first, which is why peers are checked.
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
    // SO_PEERCRED gives the credentials of the process at the other end; a size other than that of
    // ucred is treated as failure rather than read in part.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

namespace LocalSocket
{

namespace
{

// The address as a socket address and its length: a path ends with its zero byte; an abstract
// name is a zero byte and the name, no more. False when the name does not fit.
bool SocketAddress(const TInstanceAddress& address, sockaddr_un& socketAddress, socklen_t& length)
{
    std::memset(&socketAddress, 0, sizeof socketAddress);
    socketAddress.sun_family = AF_UNIX;
    // room is the size of sun_path; the "+ 1" covers the trailing zero of a path or the leading
    // zero of an abstract name, so "ab" as an abstract name gives the length of sun_path's offset
    // plus 3 and no padding.
    const size_t room = sizeof socketAddress.sun_path;
    if (address.Name.empty() || address.Name.size() + 1 > room)
        return false;
    char* at = socketAddress.sun_path + (address.Abstract ? 1 : 0);
    std::memcpy(at, address.Name.data(), address.Name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.Name.size() + 1);
    return true;
}

} // namespace

int Listen(const TInstanceAddress& address, int& error)
{
    sockaddr_un socketAddress{};
    socklen_t length = 0;
    if (!SocketAddress(address, socketAddress, length)) {
        // An empty name also reports ENAMETOOLONG.
        error = ENAMETOOLONG;
        return -1;
    }
    // Non-blocking, so Accept returns -1 with EAGAIN when nobody waits instead of stopping the
    // caller's thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Backlog of 50 pending connections; bind does not replace a socket file that is already
    // there, so a stale one must be removed with Remove before listening again.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0 || ::listen(fd, 50) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

int Accept(int listener)
{
    int fd;
    do
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int Connect(const TInstanceAddress& address)
{
    sockaddr_un socketAddress{};
    socklen_t length = 0;
    if (!SocketAddress(address, socketAddress, length))
        return -1;
    // The connecting socket blocks, so connect waits for the listener; Read and WriteAll still
    // avoid blocking by passing MSG_DONTWAIT on each call.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long Read(int socket, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t count = ::recv(socket, buffer, size, MSG_DONTWAIT);
        if (count >= 0)
            return static_cast<long>(count);
        if (errno == EINTR)
            continue;
        // -1 means try again after WaitReadable; any other errno, such as a reset connection,
        // gives -2.
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

bool WriteAll(int socket, const std::string& bytes, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error and a false return
        // instead of a SIGPIPE signal.
        const ssize_t count =
            ::send(socket, bytes.data() + written, bytes.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count > 0) {
            written += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // The time left is worked out again on each round, so all partial writes share the one
        // timeoutMs budget.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd wait{socket, POLLOUT, 0};
        // A poll timeout (0) or error (negative) ends the write with some bytes possibly already
        // sent.
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0)
            return false;
    }
    return true;
}

bool WaitReadable(int socket, int timeoutMs)
{
    pollfd wait{socket, POLLIN, 0};
    int result;
    // A negative timeoutMs waits without limit, as poll does.
    do
        result = ::poll(&wait, 1, timeoutMs);
    while (result < 0 && errno == EINTR);
    return result > 0;
}

void Close(int socket)
{
    if (socket >= 0)
        ::close(socket);
}

void Remove(const TInstanceAddress& address)
{
    // Abstract names have no file, so there is nothing to delete.
    if (!address.Abstract && !address.Name.empty())
        ::unlink(address.Name.c_str());
}

} // namespace LocalSocket
