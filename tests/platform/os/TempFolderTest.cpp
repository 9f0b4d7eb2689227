/*
 * Checks the private per-user temporary folder, which by default is root/tallowin-<effective uid>.
 * That folder is created or tightened to mode 0700, and it is refused when it is a link, a plain
 * file, or a folder whose owner is not the uid it is named for. When it cannot be used, fallback
 * candidates are tried in order: a given list, or, with the default constructor, the runtime
 * folder and then the cache under HOME. The first candidate that can be made private is kept for
 * the object's life, and the user is warned once through the installed gateway. Files are written
 * by base name only, with owner-only mode, replacing links instead of writing through them.
 */
#include "TempFolder.h"

#include "EnvironmentGuard.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Returns only the permission bits, so 0700 compares directly. lstat reports on a link itself
// rather than its target, and the zero-initialised struct makes a failed call give 0.
int ModeOf(const std::string& path)
{
    struct stat info {
    };
    lstat(path.c_str(), &info);
    return static_cast<int>(info.st_mode & 0777);
}

// FRoot is a fresh temporary root per test, so each test starts with no user folder under it.
class TempFolderTest : public ::testing::Test
{
protected:
    TTempDir FRoot;
    // For an effective uid of 1000 this gives FRoot.Path() + "/tallowin-1000", the usual folder
    // the tests expect.
    std::string Expected() const { return FRoot.Path() + "/tallowin-" + std::to_string(geteuid()); }
};

TEST_F(TempFolderTest, CreatesAPrivateFolderNamedAfterTheUser)
{
    TPrivateTempFolder folder(FRoot.Path());
    EXPECT_EQ(folder.Path(), Expected());
    // Mode 0700 exactly: any group or other bit would fail the test.
    EXPECT_EQ(ModeOf(Expected()), 0700);
    EXPECT_EQ(folder.Path(), Expected()); // a second call uses the folder it made
}

TEST_F(TempFolderTest, TightensALooseFolderOfOurOwn)
{
    fs::create_directory(Expected());
    // A 0777 folder already owned by us is reused, but only after its mode is brought back to
    // 0700.
    chmod(Expected().c_str(), 0777);
    TPrivateTempFolder folder(FRoot.Path());
    folder.Path();
    EXPECT_EQ(ModeOf(Expected()), 0700);
}

TEST_F(TempFolderTest, RefusesALinkAFileAndAnotherUsersFolder)
{
    fs::create_directory(FRoot.File("elsewhere"));
    // A link to a real folder is still refused, so the folder's owner and mode are never judged
    // through the link.
    fs::create_directory_symlink(FRoot.File("elsewhere"), Expected());
    EXPECT_THROW(TPrivateTempFolder(FRoot.Path()).Path(), ETempFolderError);
    // Each planted object is removed before the next case, so every case starts from an empty
    // root.
    fs::remove(Expected());

    // A plain file where the folder should be is refused as well.
    WriteFileBytes(Expected(), "x");
    EXPECT_THROW(TPrivateTempFolder(FRoot.Path()).Path(), ETempFolderError);
    fs::remove(Expected());

    // A folder named for another user id but owned by us is not that user's folder.
    const long other = static_cast<long>(geteuid()) + 4242;
    fs::create_directory(FRoot.File("tallowin-" + std::to_string(other)));
    // The second constructor argument names the uid the folder is built for.
    EXPECT_THROW(TPrivateTempFolder(FRoot.Path(), other).Path(), ETempFolderError);
}

// Someone else's link where our folder should be: the folder cannot be used.
class TempFolderFallbackTest : public TempFolderTest
{
protected:
    TScriptedGateway FGateway;
    // Calls to the gateway land in FGateway.Calls for the life of the fixture, so tests can count
    // the warnings told to the user.
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};

    // Every fallback test starts with the usual folder replaced by a link, so the usual folder is
    // never usable here.
    void SetUp() override
    {
        fs::create_directory(FRoot.File("elsewhere"));
        fs::create_directory_symlink(FRoot.File("elsewhere"), Expected());
    }
    // Gives a folder that already has mode 0700, suitable as a root or as the runtime and home
    // folders.
    std::string Made(const std::string& name) const
    {
        fs::create_directory(FRoot.File(name));
        chmod(FRoot.File(name).c_str(), 0700);
        return FRoot.File(name);
    }
};

TEST_F(TempFolderFallbackTest, UnusableFolderFallsBackToTheFirstPrivateFolderThatCanBeMade)
{
    ASSERT_TRUE(WriteFileBytes(FRoot.File("file"), "x"));
    // The first candidate lies below a plain file and cannot be made, so the second one is chosen.
    // With -1 the usual folder is still the one named after the effective uid, as the notice check
    // against Expected shows.
    TPrivateTempFolder folder(FRoot.Path(), -1, {FRoot.File("file/tallowin"), FRoot.File("second/tallowin")});
    const std::string fallback = FRoot.File("second/tallowin");
    EXPECT_EQ(folder.Path(), fallback);
    EXPECT_EQ(ModeOf(fallback), 0700);
    // The missing parent "second" is created too, and also with mode 0700.
    EXPECT_EQ(ModeOf(FRoot.File("second")), 0700);
    // The notice names both the folder that could not be used and the folder used in its place.
    EXPECT_NE(folder.FallbackNotice().find(Expected()), std::string::npos);
    EXPECT_NE(folder.FallbackNotice().find(fallback), std::string::npos);
    EXPECT_EQ(folder.WriteFile("x.txt", "y"), fallback + "/x.txt");

    // The fallback stays for the run, even when the usual folder could be used again.
    fs::remove(Expected());
    // The link is gone and the usual folder could now be made, yet the chosen fallback is still
    // returned.
    EXPECT_EQ(folder.Path(), fallback);
    EXPECT_EQ(ReadFileBytes(folder.FilePath("x.txt")), "y");
}

TEST_F(TempFolderFallbackTest, UserIsToldOnceAndOnlyAboutAFallback)
{
    // The root is a private folder with nothing planted in it, so the usual folder works and
    // TellFallback must stay silent.
    TPrivateTempFolder usual(Made("fine"));
    usual.Path();
    usual.TellFallback();
    EXPECT_TRUE(FGateway.Calls.empty());

    TPrivateTempFolder folder(FRoot.Path(), -1, {FRoot.File("run/tallowin")});
    folder.Path();
    // TellFallback is called twice after a fallback, and only one warning may reach the gateway.
    folder.TellFallback();
    folder.Path();
    folder.TellFallback();
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Text, folder.FallbackNotice());
    EXPECT_EQ(FGateway.Calls[0].Type, mtWarning);
}

TEST_F(TempFolderFallbackTest, NoPrivateFolderAtAllIsAnError)
{
    ASSERT_TRUE(WriteFileBytes(FRoot.File("file"), "x"));
    fs::create_directory_symlink(FRoot.File("elsewhere"), FRoot.File("link"));
    // Both candidates fail, one below a file and one a link, so nothing remains to fall back to.
    TPrivateTempFolder folder(FRoot.Path(), -1, {FRoot.File("file/tallowin"), FRoot.File("link")});
    try {
        folder.Path();
        ADD_FAILURE() << "a folder was found";
    } catch (const ETempFolderError& e) {
        // The error text gathers one reason per path tried, the usual folder included, so each of
        // them must appear in it.
        const std::string reasons = e.what();
        for (const std::string& path : {Expected(), FRoot.File("file"), FRoot.File("link")})
            EXPECT_NE(reasons.find(path), std::string::npos) << path;
    }
    // No fallback was chosen, so there is nothing to tell.
    EXPECT_TRUE(folder.FallbackNotice().empty());
}

TEST_F(TempFolderFallbackTest, RealFolderFallsBackToTheRuntimeFolderThenToTheCacheAtHome)
{
    const std::string runtime = Made("run"), home = Made("home");
    // TMPDIR is the default root, and it holds the planted link, so the default constructor must
    // go to a fallback.
    TEnvironmentGuard tmp("TMPDIR", FRoot.Path());
    TEnvironmentGuard homeVariable("HOME", home);
    {
        TEnvironmentGuard env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(TPrivateTempFolder().Path(), runtime + "/tallowin");
    }
    {
        TEnvironmentGuard env("XDG_RUNTIME_DIR", nullptr);
        // With no runtime folder in the environment, the next candidate is .cache/tallowin under
        // HOME, made private as well.
        EXPECT_EQ(TPrivateTempFolder().Path(), home + "/.cache/tallowin");
        EXPECT_EQ(ModeOf(home + "/.cache/tallowin"), 0700);
    }
    {
        // A runtime folder open to others is not private enough for our files.
        chmod(runtime.c_str(), 0755);
        TEnvironmentGuard env("XDG_RUNTIME_DIR", runtime);
        // A runtime folder with mode 0755 is skipped in favour of the cache.
        EXPECT_EQ(TPrivateTempFolder().Path(), home + "/.cache/tallowin");
    }
    {
        TEnvironmentGuard env("XDG_RUNTIME_DIR", nullptr);
        fs::remove_all(home + "/.cache");
        // A plain file at .cache leaves no candidate that can be made, so Path throws.
        ASSERT_TRUE(WriteFileBytes(home + "/.cache", "a file where the cache would be"));
        EXPECT_THROW(TPrivateTempFolder().Path(), ETempFolderError);
    }
}

TEST_F(TempFolderTest, SafeNameKeepsOnlyTheBaseName)
{
    // Both "/" and "\\" count as separators. "." and "..", a trailing separator and an empty name
    // all leave an empty base name.
    const std::pair<const char*, const char*> cases[] = {
        {"report.csv", "report.csv"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\x.doc", "x.doc"},
        {"a/b\\c.txt", "c.txt"},
        {"..", ""},
        {".", ""},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TTempFolder::SafeName(name), expected);
    }
}

TEST_F(TempFolderTest, WritesFilesExclusivelyWithOwnerOnlyMode)
{
    TPrivateTempFolder folder(FRoot.Path());
    // The "../" prefix is dropped, so the file lands directly inside the folder with mode 0600.
    const std::string path = folder.WriteFile("../UNTITLED.CSV", "a,b\r\n");
    EXPECT_EQ(path, Expected() + "/UNTITLED.CSV");
    EXPECT_EQ(ReadFileBytes(path), "a,b\r\n");
    EXPECT_EQ(ModeOf(path), 0600);

    // Writing over an existing file is allowed by default; passing false as the third argument
    // refuses an existing name.
    folder.WriteFile("UNTITLED.CSV", "new");
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_THROW(folder.WriteFile("UNTITLED.CSV", "again", false), ETempFolderError);
    // ".." has an empty base name, so there is nothing to write and the call throws.
    EXPECT_THROW(folder.WriteFile("..", "x"), ETempFolderError);
}

TEST_F(TempFolderTest, ReplacingALinkNeverWritesThroughIt)
{
    TPrivateTempFolder folder(FRoot.Path());
    const std::string victim = FRoot.File("victim.txt");
    WriteFileBytes(victim, "keep");
    // A link planted at the target name points at a file outside the folder.
    fs::create_symlink(victim, folder.Path() + "/$P.TXT");
    // The link is replaced by a new file: the victim keeps "keep" and the folder holds the new
    // contents.
    folder.WriteFile("$P.TXT", "tool input");
    EXPECT_EQ(ReadFileBytes(victim), "keep");
    EXPECT_EQ(ReadFileBytes(folder.Path() + "/$P.TXT"), "tool input");
}

TEST_F(TempFolderTest, MapsTheFixedTempPathInAnyCase)
{
    TPrivateTempFolder folder(FRoot.Path());
    // The prefix C:\TEMP matches in any letter case and with either separator, with or without a
    // trailing separator. It must be a whole component, so C:\TEMPLATES and non-drive paths come
    // back unchanged.
    const std::pair<const char*, std::string> cases[] = {
        {"C:\\TEMP\\UNTITLED.CSV", Expected() + "/UNTITLED.CSV"},
        {"c:\\temp\\deformat.txt", Expected() + "/deformat.txt"},
        {"c:/Temp/x.htm", Expected() + "/x.htm"},
        {"C:\\TEMP\\", Expected()},
        {"C:\\TEMP", Expected()},
        {"C:\\TEMPLATES\\a.txt", "C:\\TEMPLATES\\a.txt"},
        {"/home/user/a.txt", "/home/user/a.txt"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(folder.MapFixedTempPath(path), expected);
    }
}

// Only a bare c: drive, with an optional separator, means the home folder. "c:" inside a longer
// path, c:\temp, another drive letter and the empty string are all returned as given.
TEST(StartFolder, CDriveMeansTheHomeFolder)
{
    for (const char* folder : {"c:", "C:", "c:\\", "C:/"})
        EXPECT_EQ(MapStartFolder(folder), HomeFolder()) << folder;
    for (const char* folder : {"/data/c:", "c:\\temp", "d:", ""})
        EXPECT_EQ(MapStartFolder(folder), folder) << folder;
}

} // namespace
