/*
 * Checks that TQtShell's OPEN action hands an existing file, a file URL and web or mail addresses
 * to the desktop, and refuses a file URL whose file is absent. A TUrlCatcher claims the file,
 * http, https and mailto schemes through QDesktopServices, so each URL the shell would open lands
 * in its list and no program is started. Each case compares the return value, the caught URLs and
 * whether an error text was set.
 */
#include "widgets/QtShell.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace
{

// Takes the URLs the desktop would hand to other programs, so that nothing is started.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    TUrlCatcher()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "Catch");
    }
    ~TUrlCatcher() override
    {
        // The handlers are process-wide, so they are removed here and the next case's catcher
        // registers them again from scratch.
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<std::string> Urls;

public slots:
    void Catch(const QUrl& url) { Urls.push_back(url.toString().toStdString()); }

private:
    static constexpr const char* kSchemes[] = {"file", "http", "https", "mailto"};
};

TEST(QtShell, OpensExistingPathsFileUrlsAndAddresses)
{
    TTempDir dir;
    const std::string file = dir.File("notes.txt");
    WriteFileBytes(file, "x");
    const std::string fileUrl = "file://" + file;
    const struct {
        std::string Target;
        bool Opened;
        std::string Url;
    } cases[] = {
        {file, true, fileUrl},
        {fileUrl, true, fileUrl},
        {"file://" + dir.File("missing.txt"), false, ""},
        {"https://example.org/a", true, "https://example.org/a"},
        {"www.example.org", true, "http://www.example.org"},
        {"mailto:a@example.org", true, "mailto:a@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        // A fresh catcher and shell per case start with no caught URLs, so one case's URL cannot
        // leak into the next comparison.
        TUrlCatcher catcher;
        TQtShell shell;
        std::string error;
        EXPECT_EQ(shell.Perform("OPEN", c.Target, error), c.Opened);
        // A refused target must reach no handler at all, so the list is compared against an empty
        // one.
        EXPECT_EQ(catcher.Urls, c.Opened ? std::vector<std::string>{c.Url} : std::vector<std::string>{});
        EXPECT_EQ(error.empty(), c.Opened);
    }
}

} // namespace

#include "QtShellTest.moc"
