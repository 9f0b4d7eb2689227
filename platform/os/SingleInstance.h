#pragma once
// The single-instance lock: an exclusive lock on a file of the lock's name in the program's
// private temporary folder. A start holds it only for a moment, so it tells whether another
// instance is starting at this very instant.

#include <cstddef>
#include <cstdint>
#include <string>

// Opens (creating with mode 0600) the lock file `folder` + "/" + `name`, waits at most `timeoutMs`
// for its exclusive lock and releases and closes it at once. True only when the wait timed out.
// A lock file that cannot be opened, or is not a regular file of this user, counts as free.
bool InstanceRunning(const std::string& folder, const std::string& name, int timeoutMs);

// Holds the lock of `folder` + "/" + `name` until destroyed (for tests that play the other
// instance). Held() is false when the lock could not be taken.
class TInstanceLockHolder
{
public:
    TInstanceLockHolder(const std::string& folder, const std::string& name);
    ~TInstanceLockHolder();
    TInstanceLockHolder(const TInstanceLockHolder&) = delete;
    TInstanceLockHolder& operator=(const TInstanceLockHolder&) = delete;
    bool Held() const { return FHeld; }

private:
    int FHandle = -1;
    bool FHeld = false;
};

// Where a running instance listens for later starts of the same user.
struct TInstanceAddress {
    std::string Name;      // a socket path, or the name of an abstract socket
    bool Abstract = false; // abstract sockets have no file and no permissions
};

// The longest socket path the system takes.
inline constexpr size_t kMaxSocketPath = 107;

// The display this session shows its windows on: $DISPLAY, else $WAYLAND_DISPLAY, else "".
std::string SessionDisplay();
// The display as it goes into an instance address: the screen number of an X display is dropped
// (":0.0" and ":0" are one display), characters other than letters, digits, ".", ":", "-" and "_"
// become "_", and it is cut to 40 characters.
std::string DisplayKey(const std::string& display);

// One instance runs per user and display: every login of a user may share the runtime folder, and
// the abstract names are the whole machine's. The name is `title`, followed by "@" and the
// DisplayKey when there is a display. The address is the socket of that name in
// PrivateRuntimeFolder() when there is one and the path fits a socket address; else the abstract
// socket "tallowin-<uid>-" + name. Anyone may bind an abstract name, so both ends of such a
// connection check that the other runs as this user (PeerIsThisUser).
TInstanceAddress InstanceAddress(const std::string& title, const std::string& display);
// The address on this session's display.
TInstanceAddress InstanceAddress(const std::string& title);

// True when the process at the other end of the connected local socket `socketDescriptor` runs as
// this user.
bool PeerIsThisUser(intptr_t socketDescriptor);

// The local stream sockets of the lookup, as Qt's local sockets make them (a path, or an abstract
// name without padding), so that either end may be Qt's. Descriptors are close-on-exec; those that
// Listen and Accept give do not block. Any thread may call these.
namespace LocalSocket
{
// A socket listening at the address; -1 with the reason in `error` (an errno value) when it cannot
// be made. A socket file that is there already gives EADDRINUSE.
int Listen(const TInstanceAddress& address, int& error);
// A connection waiting at the listening socket; -1 when none waits.
int Accept(int listener);
// A connection to whoever listens at the address; -1 when nobody does.
int Connect(const TInstanceAddress& address);
// Up to `size` bytes: their count, 0 at the end of the stream, -1 when none are there yet (and the
// stream goes on), -2 when the connection failed.
long Read(int socket, char* buffer, size_t size);
// Writes every byte, waiting at most `timeoutMs` for room; false when they could not all go.
bool WriteAll(int socket, const std::string& bytes, int timeoutMs);
// Waits at most `timeoutMs` until there is something to read (or the other end closed).
bool WaitReadable(int socket, int timeoutMs);
void Close(int socket);
// Deletes the socket file of a path address (nothing for an abstract one).
void Remove(const TInstanceAddress& address);
} // namespace LocalSocket
