/*
 * Carries out shell verbs on the desktop. PRINT checks that the target is an existing file and
 * starts "lp" detached. Every other verb turns the target into a URL, checks that a local file
 * exists, and hands the URL to the desktop's default handler. The installed shell is an atomic
 * pointer that starts at a static desktop shell, so Shell() always has one to return.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>

namespace
{

TDesktopShell gDesktopShell;
// Atomic so that Shell and InstallShell on different threads each see a whole pointer.
std::atomic<TShell*> gShell{&gDesktopShell};

// Web and mail addresses go to the desktop as they are; everything else is a local path.
QUrl TargetUrl(const QString& target)
{
    static const QRegularExpression scheme("^(https?|ftp|mailto|file):",
                                           QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(target).hasMatch())
        return QUrl(target);
    if (target.startsWith("www.", Qt::CaseInsensitive))
        return QUrl("http://" + target);
    return QUrl::fromLocalFile(target);
}

} // namespace

bool TDesktopShell::Perform(const std::string& verb, const std::string& target, std::string& error)
{
    const QString path = QString::fromStdString(target);
    if (verb == "PRINT") {
        if (!QFileInfo(path).isFile()) {
            error = "The system cannot find the file specified.";
            return false;
        }
        // "--" ends lp's options, so a path such as "-x.txt" is read as a file name.
        if (!QProcess::startDetached("lp", {"--", path})) {
            error = "Unable to start the print command.";
            return false;
        }
        return true;
    }
    const QUrl url = TargetUrl(path);
    // Only local files are checked before opening; web and mail URLs go straight to the desktop.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        error = "The system cannot find the file specified.";
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        error = "No application is associated with the specified file.";
        return false;
    }
    return true;
}

TShell& Shell()
{
    return *gShell.load();
}

TShell* InstallShell(TShell* shell)
{
    // A null argument restores the desktop shell; the previous pointer is returned so a test can
    // put it back.
    return gShell.exchange(shell ? shell : &gDesktopShell);
}
