#include "Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The steps of a start that can fail in the child, as the pipe reports them.
constexpr int kStepFolder = 1;
constexpr int kStepExec = 2;

// Marks every descriptor above the standard streams close-on-exec (in the child, before exec).
void CloseInheritedOnExec()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const long limit = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

bool TProcessStarter::StartDetachedIn(const std::vector<std::string>& arguments, const std::string& folder,
                                      std::string& error)
{
    if (!folder.empty()) {
        error = kCannotEnterFolder + folder + ": this way of starting programs has no working folder.";
        return false;
    }
    return StartDetached(arguments, error);
}

bool TSystemProcessStarter::StartDetached(const std::vector<std::string>& arguments, std::string& error)
{
    return StartDetachedIn(arguments, "", error);
}

// The program is started as a grandchild whose parent ends at once, so it is never left as a
// zombie of ours and outlives this process. A close-on-exec pipe carries the step that failed
// (entering the folder, or the exec) and its errno back, so that "not found" is reported rather
// than passed over. Every other descriptor of ours is closed on exec: the program inherits none.
bool TSystemProcessStarter::StartDetachedIn(const std::vector<std::string>& arguments,
                                            const std::string& folder, std::string& error)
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
            int failure[2] = {kStepExec, 0};
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
                failure[0] = kStepFolder;
            } else {
                CloseInheritedOnExec();
                ::execvp(argv[0], argv.data());
            }
            failure[1] = errno;
            [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], failure, sizeof failure);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int failure[2] = {kStepExec, errno};
            [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], failure, sizeof failure);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int failure[2] = {0, 0};
    const bool failed = ReadAll(pipeFds[0], failure, sizeof failure);
    ::close(pipeFds[0]);
    if (failed) {
        if (failure[0] == kStepFolder)
            error = kCannotEnterFolder + folder + ": " + std::strerror(failure[1]);
        else
            error = "Unable to start \"" + arguments[0] + "\": " + std::strerror(failure[1]);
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

void LowerCurrentThreadPriority()
{
    // On Linux a thread has a nice value of its own, set through its thread id.
    constexpr int kHelperNice = 10;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, kHelperNice);
}
