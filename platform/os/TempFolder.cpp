/*
 * Finds, creates and checks the program's private temporary folder and writes files into it. It
 * also maps a fixed drive-letter temp path and a bare "C:" start folder onto this system's
 * folders. TTempFolder's shared methods all go through Path(): FilePath keeps a name inside the
 * folder, WriteFile creates a new file with mode 0600, and MapFixedTempPath redirects "C:\TEMP"
 * paths. TPrivateTempFolder::Path tries "<root>/tallowin-<uid>" first and then its fallbacks,
 * keeps a fallback once taken, and records a notice that TellFallback shows once through
 * Gateway(). The installed folder sits in an atomic pointer that InstallTempFolder swaps, mapping
 * nullptr back to the default.
 */
#include "TempFolder.h"

#include "AsciiText.h"
#include "FileSystem.h"
#include "Gateway.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TPrivateTempFolder gPrivateTempFolder;
std::atomic<TTempFolder*> gTempFolder{&gPrivateTempFolder};

std::string ErrnoText()
{
    // strerror reads errno at the moment of the call, so it must run before any other call that
    // may change errno; that is why WriteFile saves the reason before close.
    return std::strerror(errno);
}

std::string WithoutTrailingSlashes(std::string path)
{
    // A lone "/" is kept; "/tmp//" becomes "/tmp".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// $XDG_RUNTIME_DIR when it is the folder a session gives this user: its own and closed to everybody
// else; "" otherwise.
std::string RuntimeRoot()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or relative value is not used.
    if (!runtime || *runtime != '/')
        return {};
    const std::string root = WithoutTrailingSlashes(runtime);
    struct stat info {
    };
    // Any permission bit for group or others refuses the folder: mode 0700 passes, 0755 does not.
    if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return root;
}

} // namespace

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An absolute $HOME wins; otherwise the password entry of the effective user is used, and ""
    // is returned when neither gives an absolute path.
    if (home && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return entry->pw_dir;
    return {};
}

std::string MapStartFolder(const std::string& folder)
{
    std::string rest = folder;
    while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/'))
        rest.pop_back();
    // Example: "C:\" and "c:/" both reduce to "c:" and map to the home folder, while "C:\Data" is
    // returned unchanged with its separators intact.
    if (rest.size() == 2 && (rest[0] == 'c' || rest[0] == 'C') && rest[1] == ':')
        return HomeFolder();
    return folder;
}

std::string TTempFolder::SafeName(const std::string& name)
{
    std::string base = FileNameOfPath(name);
    // "." and ".." would name the folder itself or its parent, so they give "", which FilePath
    // refuses.
    if (base == "." || base == "..")
        return "";
    return base;
}

std::string TTempFolder::FilePath(const std::string& name)
{
    const std::string base = SafeName(name);
    if (base.empty())
        throw ETempFolderError("Invalid temporary file name: " + name);
    return Path() + "/" + base;
}

std::string TTempFolder::WriteFile(const std::string& name, const std::string& bytes, bool replace)
{
    const std::string path = FilePath(name);
    // Replacing unlinks first so that the exclusive create below can succeed; without replace, an
    // existing file makes the open fail and throw.
    if (replace && ::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw ETempFolderError("Unable to replace " + path + ": " + ErrnoText());
    // O_EXCL together with O_NOFOLLOW means an existing file or link at the path is never opened
    // or written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ETempFolderError("Unable to create " + path + ": " + ErrnoText());
    size_t done = 0;
    // Short writes and EINTR are retried until every byte is written or another error throws.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const std::string reason = ErrnoText();
            ::close(fd);
            throw ETempFolderError("Unable to write " + path + ": " + reason);
        }
        done += static_cast<size_t>(n);
    }
    // A failing close also counts as a failed write, so the path is returned only after the file
    // has closed without error.
    if (::close(fd) != 0)
        throw ETempFolderError("Unable to write " + path + ": " + ErrnoText());
    return path;
}

bool TTempFolder::IsFixedTempPath(const std::string& path, std::string& rest)
{
    static const std::string fixed = "C:\\TEMP";
    const size_t n = fixed.size();
    if (path.size() < n)
        return false;
    std::string start = path.substr(0, n);
    // Only the first seven characters are normalised, so "c:/temp/a.txt" is compared as "c:\temp"
    // while its remainder keeps its own separators.
    std::replace(start.begin(), start.end(), '/', '\\');
    if (!AsciiSameText(start, fixed))
        return false;
    // This stops "C:\TEMPX" from matching; the fixed part must end the path or be followed by a
    // separator.
    if (path.size() > n && path[n] != '\\' && path[n] != '/')
        return false;
    // "C:\TEMP" and "C:\TEMP\" both leave rest "", which MapFixedTempPath maps to the folder
    // itself.
    rest = path.size() > n ? path.substr(n + 1) : std::string();
    return true;
}

std::string TTempFolder::MapFixedTempPath(const std::string& path)
{
    std::string rest;
    if (!IsFixedTempPath(path, rest))
        return path;
    if (rest.empty())
        return Path();
    // The remainder goes through FilePath, so it is held to the SafeName rules and a remainder of
    // ".." throws.
    return FilePath(rest);
}

void TTempFolder::TellFallback()
{
    const std::string notice = FallbackNotice();
    // FToldFallback makes the warning show at most once per object, however often this is called.
    if (notice.empty() || FToldFallback)
        return;
    FToldFallback = true;
    TMessageRequest request;
    request.Text = notice;
    request.Type = mtWarning;
    request.Buttons = mbOK;
    Gateway().Message(request);
}

std::string MakePrivateFolder(const std::string& path, unsigned long uid)
{
    // A folder that already exists is accepted here and then checked below like any other.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "Unable to create " + path + ": " + ErrnoText();
    struct stat info {
    };
    // lstat rather than stat, so a link at the path is seen and refused instead of followed.
    if (::lstat(path.c_str(), &info) != 0)
        return "Unable to use " + path + ": " + ErrnoText();
    if (S_ISLNK(info.st_mode))
        return "Refusing temporary folder " + path + ": it is a link";
    if (!S_ISDIR(info.st_mode))
        return "Refusing temporary folder " + path + ": it is not a folder";
    if (static_cast<unsigned long>(info.st_uid) != uid)
        return "Refusing temporary folder " + path + ": it belongs to another user";
    // An existing folder of this user that is open to others is tightened to 0700 rather than
    // refused.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return "Unable to protect " + path + ": " + ErrnoText();
    // An empty result means the folder is usable; every caller tests for "".
    return {};
}

std::string PrivateRuntimeFolder()
{
    const std::string root = RuntimeRoot();
    if (root.empty())
        return {};
    const std::string path = root + "/tallowin";
    // "" when there is no usable runtime root or the tallowin folder under it is refused.
    return MakePrivateFolder(path, ::geteuid()).empty() ? path : std::string();
}

std::vector<std::string> TPrivateTempFolder::StandardFallbacks()
{
    std::vector<std::string> fallbacks;
    // The runtime folder comes before ~/.cache/tallowin in the order they are tried.
    if (const std::string runtime = RuntimeRoot(); !runtime.empty())
        fallbacks.push_back(runtime + "/tallowin");
    const std::string home = HomeFolder();
    if (!home.empty())
        fallbacks.push_back(WithoutTrailingSlashes(home) + "/.cache/tallowin");
    return fallbacks;
}

// A negative uid means the effective user; the standard fallbacks are used only when no root is
// given.
TPrivateTempFolder::TPrivateTempFolder(std::string root, long uid)
    : FRoot(std::move(root)),
      FUid(uid < 0 ? static_cast<unsigned long>(::geteuid()) : static_cast<unsigned long>(uid)),
      FStandardFallbacks(FRoot.empty())
{
}

// The given fallback list replaces the standard one, even when it is empty.
TPrivateTempFolder::TPrivateTempFolder(std::string root, long uid, std::vector<std::string> fallbacks)
    : FRoot(std::move(root)),
      FUid(uid < 0 ? static_cast<unsigned long>(::geteuid()) : static_cast<unsigned long>(uid)),
      FStandardFallbacks(false), FFallbacks(std::move(fallbacks))
{
}

std::string TPrivateTempFolder::Path()
{
    // A fallback once taken stays: files made there must be found there again.
    if (!FFallback.empty() && MakePrivateFolder(FFallback, FUid).empty())
        return FFallback;
    std::string root = FRoot;
    if (root.empty()) {
        // Example: with TMPDIR unset and uid 1000 the folder is "/tmp/tallowin-1000".
        const char* tmp = std::getenv("TMPDIR");
        root = (tmp && *tmp) ? tmp : "/tmp";
    }
    const std::string path = WithoutTrailingSlashes(root) + "/tallowin-" + std::to_string(FUid);
    const std::string refusal = MakePrivateFolder(path, FUid);
    if (refusal.empty())
        return path;

    std::string reasons = refusal;
    // Each fallback is tried in turn, and the reasons for each refusal are joined with "; " after
    // the first refusal.
    for (const std::string& fallback : FStandardFallbacks ? StandardFallbacks() : FFallbacks) {
        // The fallback's parent (~/.cache, say) may not exist yet; it is made for this user only.
        const std::string parent = FolderOfPath(fallback);
        // Only the direct parent is made, so a fallback whose grandparent is missing is skipped
        // with its reason.
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            reasons += "; Unable to create " + parent + ": " + ErrnoText();
            continue;
        }
        const std::string why = MakePrivateFolder(fallback, FUid);
        if (!why.empty()) {
            reasons += "; " + why;
            continue;
        }
        FFallback = fallback;
        // The notice starts with why the first folder was refused, which is what TellFallback
        // later shows.
        FNotice = refusal + ". Temporary files and the log are kept in " + fallback + " instead.";
        return fallback;
    }
    // Thrown only when the folder and every fallback were refused, carrying all of their reasons.
    throw ETempFolderError(reasons);
}

TTempFolder& TempFolder()
{
    return *gTempFolder.load();
}

TTempFolder* InstallTempFolder(TTempFolder* folder)
{
    return gTempFolder.exchange(folder ? folder : &gPrivateTempFolder);
}
