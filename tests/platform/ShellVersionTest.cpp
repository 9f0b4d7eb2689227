/*
 * Exercises the desktop shell, the stamped version resource, the program-path override with file
 * facts, and the swappable debug output. TUrlCatcher registers itself with QDesktopServices for
 * the file, http, https and mailto schemes, so a successful OPEN lands in its Urls list instead of
 * reaching another program. Each case makes a fresh catcher and shell, so the list holds only that
 * case's URLs. Overrides and installed outputs are put back inside each test so that later tests
 * see the defaults.
 */
#include "DebugOutput.h"
#include "ProgramFile.h"
#include "Shell.h"
#include "VersionResource.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace
{

TEST(DesktopShell, ReportsMissingFilesWithoutStartingAnything)
{
    TTempDir dir;
    TDesktopShell shell;
    std::string error;
    EXPECT_FALSE(shell.Perform("OPEN", dir.File("missing.txt"), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // A name holding a semicolon and command words is expected to fail like any other missing file
    // and to leave an error text.
    EXPECT_FALSE(shell.Perform("PRINT", dir.File("missing; rm -rf x"), error));
    EXPECT_FALSE(error.empty());
}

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
    // Unsetting the handlers hands the schemes back to the desktop, so tests after this one are
    // not caught.
    ~TUrlCatcher() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<std::string> Urls;

public slots:
    // This must be a slot: setUrlHandler names it by the string "Catch", and Qt finds it through
    // the meta-object that Q_OBJECT and the .moc include at the end provide.
    void Catch(const QUrl& url) { Urls.push_back(url.toString().toStdString()); }

private:
    static constexpr const char* kSchemes[] = {"file", "http", "https", "mailto"};
};

TEST(DesktopShell, OpensExistingPathsFileUrlsAndAddresses)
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
        TUrlCatcher catcher;
        TDesktopShell shell;
        std::string error;
        EXPECT_EQ(shell.Perform("OPEN", c.Target, error), c.Opened);
        EXPECT_EQ(catcher.Urls, c.Opened ? std::vector<std::string>{c.Url} : std::vector<std::string>{});
        EXPECT_EQ(error.empty(), c.Opened);
    }
}

TEST(VersionResource, StampedResourceCarriesTheBuildVersionAndFlags)
{
    TStampedVersionResource stamped;
    ASSERT_GT(stamped.InfoSize(), 0u);
    const TVersionResource r = stamped.Read();
    // In the fixed file info the high 16 bits of the MS word hold 2 and the low 16 bits hold 0,
    // with the LS word 0.
    EXPECT_EQ(r.FileVersionMS, 2u << 16);
    EXPECT_EQ(r.FileVersionLS, 0u);
    EXPECT_EQ(r.FileFlags & r.FileFlagsMask, 0u);
    EXPECT_NE(r.FileFlagsMask & VS_FF_PRIVATEBUILD, 0u);
    EXPECT_EQ(r.StringBlocks.count("040904E4"), 0u);
    EXPECT_EQ(r.StringBlocks.count("100904E4"), 1u);
}

TEST(ProgramFile, OverrideAndFileFacts)
{
    TTempDir dir;
    const std::string fake = dir.File("Tallowin.exe");
    WriteFileBytes(fake, std::string(1500, 'x'));
    const std::string real = ProgramFilePath();
    EXPECT_FALSE(real.empty());
    OverrideProgramFilePath(fake);
    EXPECT_EQ(ProgramFilePath(), fake);
    // An empty override clears the override, so the real path comes back.
    OverrideProgramFilePath("");
    EXPECT_EQ(ProgramFilePath(), real);

    const TFileFacts facts = FileFacts(fake);
    EXPECT_TRUE(facts.Exists);
    EXPECT_FALSE(facts.IsFolder);
    EXPECT_EQ(facts.Size, 1500);
    // Modified is in the day-count date-time unit; a value above 40000 only shows it was filled in
    // rather than left at zero.
    EXPECT_GT(facts.Modified, 40000.0);
    EXPECT_FALSE(FileFacts(dir.File("none")).Exists);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"Tallowin.exe"}));
}

TEST(DebugOutput, RecordingOutputKeepsTexts)
{
    TRecordingDebugOutput recording;
    TDebugOutput* previous = InstallDebugOutput(&recording);
    OutputDebugString("Unable to access INI file!\\n\\r");
    InstallDebugOutput(previous);
    // The source text holds a literal backslash before n and before r, and the recording keeps it
    // byte for byte. The previous output is reinstalled before checking.
    EXPECT_EQ(recording.Texts(), (std::vector<std::string>{"Unable to access INI file!\\n\\r"}));
}

} // namespace

#include "ShellVersionTest.moc"
