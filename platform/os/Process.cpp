#include "Process.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

TSystemProcessStarter gSystemStarter;
std::atomic<TProcessStarter*> gStarter{&gSystemStarter};

bool ReadAll(int fd, void* buffer, size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// The program is started as a grandchild whose parent ends at once, so it is never left as a
// zombie of ours and outlives this process. A close-on-exec pipe carries the errno of a failed
// exec back, so that "not found" is reported rather than passed over.
bool TSystemProcessStarter::StartDetached(const std::vector<std::string>& arguments, std::string& error)
{
    if (arguments.empty() || arguments[0].empty()) {
        error = "No program to start.";
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(argv[0], argv.data());
            const int code = errno;
            [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], &code, sizeof code);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int code = errno;
            [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], &code, sizeof code);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    const bool failed = ReadAll(pipeFds[0], &code, sizeof code);
    ::close(pipeFds[0]);
    if (failed) {
        error = "Unable to start \"" + arguments[0] + "\": " + std::strerror(code);
        return false;
    }
    return true;
}

TProcessStarter& ProcessStarter()
{
    return *gStarter.load();
}

TProcessStarter* InstallProcessStarter(TProcessStarter* seam)
{
    return gStarter.exchange(seam ? seam : &gSystemStarter);
}

int CurrentProcessId()
{
    return static_cast<int>(::getpid());
}
