#pragma once
// The single-instance lock: an exclusive lock on a file of the lock's name in the program's
// private temporary folder. A start holds it only for a moment, so it tells whether another
// instance is starting at this very instant.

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
