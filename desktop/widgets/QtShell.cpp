/*
 * Carries out a shell verb on a target that is resolved and checked first; PRINT starts a detached
 * "lp", and every other verb opens the resolved URL.
 */
#include "widgets/QtShell.h"

#include "Process.h"

#include <QDesktopServices>
#include <QUrl>

bool TQtShell::Perform(const std::string& verb, const std::string& target, std::string& error)
{
    const TShellTarget resolved = ResolveShellTarget(target);
    if (!CheckShellTarget(verb, resolved, error))
        return false;
    if (verb == "PRINT")
        return ProcessStarter().StartDetached({"lp", "--", resolved.LocalPath}, error);
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(resolved.Url), QUrl::StrictMode))) {
        error = "No application is associated with the specified file.";
        return false;
    }
    return true;
}
