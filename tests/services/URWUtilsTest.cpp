/*
 * Tests the URWUtils helpers: number formatting and rounding, command-line switches, path
 * abbreviation and path parts, file listing by mask, shell execution, file-type registration, and
 * delimiter and serial-key checks. Shell, message gateway, registry and temp-folder access go
 * through seams. TSeamGuard swaps in recording or in-memory doubles for the guard's lifetime, so
 * the tests can read back calls instead of letting them reach the system. File listing and some
 * path cases use real temporary folders.
 */
#include "URWUtils.h"

#include "ClassExceptions.h"
#include "Registry.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Shell.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "RecordingShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{

// N is a minimum number of decimals: shorter values are padded with zeros, 2.125 keeps all three
// decimals, and a negative N acts like 0. Very large or small values switch to an E form with no
// plus sign, and 0.1 + 0.2 prints as 0.30 without binary noise.
TEST(TRWStr, FloatToStrMinDecimals)
{
    const struct {
        int N;
        double Value;
        const char* Expected;
    } cases[] = {
        {2, 1.5, "1.50"},  {2, 3, "3.00"},          {1, 2.125, "2.125"},
        {0, 7, "7"},       {-1, 0.1, "0.1"},        {3, -2.5, "-2.500"},
        {0, 1e20, "1E20"}, {0, 1.25e-5, "1.25E-5"}, {2, 0.1 + 0.2, "0.30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(TRWStr::FloatToStrMinDecimals(c.N, c.Value), c.Expected);
    }
}

// Halves go away from zero on both signs. 1.005, though stored slightly below its decimal value,
// is still expected to round up to 1.01.
TEST(TRWUtils, RoundToRoundsHalvesAwayFromZero)
{
    const struct {
        double Value;
        int Decimals;
        double Expected;
    } cases[] = {
        {2.345, 2, 2.35}, {-2.345, 2, -2.35}, {2.344999, 2, 2.34}, {-2.5, 0, -3}, {2.5, 0, 3},
        {-0.4, 0, 0},     {1.005, 2, 1.01},   {0.125, 2, 0.13},    {-7, 3, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Value) + " @" + std::to_string(c.Decimals));
        EXPECT_DOUBLE_EQ(TRWUtils::RoundTo(c.Value, c.Decimals), c.Expected);
    }
}

// More than 8 or fewer than 0 decimals, a magnitude of 1e12, and NaN each throw EConvertError with
// the matching fixed text.
TEST(TRWUtils, RoundToRangeErrors)
{
    const struct {
        double Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {1, 9, TRWUtils::kRoundTooMany},          {1, -1, TRWUtils::kRoundTooFew},
        {1e12, 2, TRWUtils::kOutOfRange},         {-1e12, 2, TRWUtils::kOutOfRange},
        {std::nan(""), 2, TRWUtils::kOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            TRWUtils::RoundTo(c.Value, c.Decimals);
            // Reached only if RoundTo returns normally; any exception other than EConvertError
            // escapes and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Text);
        }
    }
}

// Pins the exact wording of each fixed text and checks that there are exactly four shell verbs, in
// this order.
TEST(TRWUtils, FixedTextsAreTheSystemsOwn)
{
    const std::pair<const char*, const char*> texts[] = {
        {TRWUtils::kRoundTooFew, "Value rounded to less than no decimals."},
        {TRWUtils::kRoundTooMany, "Value rounded to more than 8 decimals."},
        {TRWUtils::kOutOfRange, "Value out of range."},
        {TRWUtils::kInvalidShellExec, "Invalid use of ShellExec32!"},
        {TRWUtils::kShellVerbs[0], "OPEN"},
        {TRWUtils::kShellVerbs[1], "PRINT"},
        {TRWUtils::kShellVerbs[2], "EXPLORE"},
        {TRWUtils::kShellVerbs[3], "EDIT"},
        {TRWUtils::kClassesRoot, "HKEY_CLASSES_ROOT\\"},
        {TRWUtils::kOpenCaption, "&Open"},
    };
    for (const auto& [constant, text] : texts)
        EXPECT_STREQ(constant, text);
    EXPECT_EQ(std::size(TRWUtils::kShellVerbs), 4u);
}

TEST(TRWUtils, Power10)
{
    // Power10(e, v) is v times ten to the e: 2 × 10^3 = 2000, 5 × 10^-2 = 0.05, and an exponent of
    // 0 returns v.
    EXPECT_EQ(TRWUtils::Power10(3, 2), 2000);
    EXPECT_EQ(TRWUtils::Power10(-2, 5), 0.05);
    EXPECT_EQ(TRWUtils::Power10(0, 5), 5);
}

// The switch is matched after trimming and ignoring case. Its value is the next argument, taken
// untrimmed, and the last occurrence wins. A switch with nothing after it, or no arguments at all,
// gives the default.
TEST(TRWUtils, SwitchValue)
{
    const struct {
        std::vector<std::string> Args;
        const char* Expected;
    } cases[] = {
        {{"prog", "-l", "RENEW"}, "RENEW"},
        {{"prog", " -L ", "renew"}, "renew"},
        {{"prog", "x", "-L"}, "NONE"},
        {{"prog", "-L", "A", "-L", "B"}, "B"},
        {{"prog", "-L", " spaced "}, " spaced "},
        {{"prog"}, "NONE"},
        {{}, "NONE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(TRWUtils::SwitchValue(c.Args, "-L", "NONE"), c.Expected);
    }
}

// Folders after the root are replaced by "..." until the path fits Max. At 20,
// "C:\...\Data\file.txt" is exactly 20 characters, while also keeping App needs 24. When even the
// root, "..." and the name cannot fit, only the file name is returned.
TEST(TRWUtils, AbbreviatePathDropsLeadingFolders)
{
    const struct {
        const char* Path;
        int Max;
        const char* Expected;
    } cases[] = {
        {"C:\\Program Files\\App\\Data\\file.txt", 20, "C:\\...\\Data\\file.txt"},
        {"C:\\Program Files\\App\\Data\\file.txt", 24, "C:\\...\\App\\Data\\file.txt"},
        {"C:\\Program Files\\App\\Data\\file.txt", 100, "C:\\Program Files\\App\\Data\\file.txt"},
        {"C:\\Program Files\\App\\Data\\file.txt", 5, "file.txt"},
        {"/home/user/docs/file.txt", 18, "/.../docs/file.txt"},
        {"/home/user/docs/file.txt", 1, "file.txt"},
        {"file.txt", 3, "file.txt"},
        // A long folder at the top of the tree keeps its root, whatever the room.
        {"/a-very-long-top-level-folder-name", 29, "/a-very-long-top-level-folder-name"},
        {"/a-very-long-top-level-folder-name", 0, "/a-very-long-top-level-folder-name"},
        {"\\a-very-long-top-level-folder-name", 10, "\\a-very-long-top-level-folder-name"},
        {"C:\\a-very-long-top-level-folder-name", 10, "C:\\a-very-long-top-level-folder-name"},
        {"/", 0, "/"},
        // One level down it is dropped with the folders above, as before.
        {"/home/a-very-long-folder-name-here", 33, "/.../a-very-long-folder-name-here"},
        {"/home/a-very-long-folder-name-here", 10, "a-very-long-folder-name-here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " " + std::to_string(c.Max));
        EXPECT_EQ(TRWUtils::AbbreviatePath(c.Path, c.Max), c.Expected);
    }
}

// Both separators are recognised. ExtractFileNameNoExt cuts at the first dot, so a.b.txt gives a.
// AddSlash drops leading blanks but keeps trailing ones and leaves empty input empty. RemoveSlash
// drops just one trailing separator.
TEST(TPathFileExt, PathParts)
{
    EXPECT_EQ(TPathFileExt::ExtractFilePathNoSlash("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(TPathFileExt::ExtractFilePathNoSlash("C:\\x\\y.QPK"), "C:\\x");
    EXPECT_EQ(TPathFileExt::ExtractFilePathNoSlash("y.QPK"), "");
    EXPECT_EQ(TPathFileExt::ExtractFileNameNoExt("/p/a.b.txt"), "a");
    EXPECT_EQ(TPathFileExt::ExtractFileNameNoExt("Tallowin"), "Tallowin");
    EXPECT_EQ(TPathFileExt::AddSlash(""), "");
    EXPECT_EQ(TPathFileExt::AddSlash("/a"), "/a/");
    EXPECT_EQ(TPathFileExt::AddSlash("/a/"), "/a/");
    EXPECT_EQ(TPathFileExt::AddSlash(" /a "), "/a /");
    EXPECT_EQ(TPathFileExt::RemoveSlash("/a/"), "/a");
    EXPECT_EQ(TPathFileExt::RemoveSlash("/a//"), "/a/");
    EXPECT_EQ(TPathFileExt::RemoveSlash(""), "");
}

// Only a dot in the last path component counts, so a dotted folder such as v1.2 is untouched. Only
// the final extension is replaced, an empty extension removes it, and an empty path yields the
// bare extension.
TEST(TPathFileExt, ChangeFileExtReplacesTheLastExtensionOfTheNameOnly)
{
    const struct {
        const char *Path, *Extension, *Expected;
    } cases[] = {
        {"/opt/t/Tallowin", ".INI", "/opt/t/Tallowin.INI"},
        {"/opt/t/Tallowin.bin", ".DLL", "/opt/t/Tallowin.DLL"},
        {"/opt/t/a.b.QPK", ".~", "/opt/t/a.b.~"},
        {"/opt/v1.2/Tallowin", ".INI", "/opt/v1.2/Tallowin.INI"},
        {"C:\\v1.2\\Tallowin", ".INI", "C:\\v1.2\\Tallowin.INI"},
        {"Plan.QPK", "", "Plan"},
        {"", ".INI", ".INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(TPathFileExt::ChangeFileExt(c.Path, c.Extension), c.Expected);
    }
}

// TempDir returns the installed private folder with a trailing slash, and that folder exists on
// disk.
TEST(TPathFileExt, TempDirIsThePrivateFolder)
{
    TTempDir dir;
    TPrivateTempFolder folder(dir.Path());
    TSeamGuard<TTempFolder> guard(&folder, InstallTempFolder);
    const std::string temp = TPathFileExt::TempDir();
    EXPECT_EQ(temp, folder.Path() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(temp));
}

// Masks ignore letter case and also match folders such as sub.QPK. The last argument selects full
// paths instead of bare names. No match, or an empty folder, returns false, and the list is
// cleared rather than left stale.
TEST(TRWUtils, ListFilesMatchesMasksIgnoringCase)
{
    TTempDir dir;
    for (const char* name : {"Sales_Contacts.QPK", "b.qpk", "notes.txt", "My_Sales_Demo.AVI"})
        WriteFileBytes(dir.File(name), "x");
    std::filesystem::create_directory(dir.File("sub.QPK"));
    std::vector<std::string> list;
    ASSERT_TRUE(TRWUtils::ListFiles(dir.Path(), "*.QPK", list, false));
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"Sales_Contacts.QPK", "b.qpk", "sub.QPK"}));
    ASSERT_TRUE(TRWUtils::ListFiles(dir.Path(), "*_*.AV?", list, true));
    EXPECT_EQ(list, (std::vector<std::string>{dir.File("My_Sales_Demo.AVI")}));
    EXPECT_FALSE(TRWUtils::ListFiles(dir.Path(), "*.DOC", list, true));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(TRWUtils::ListFiles("", "*", list, true));

    // ListFilesAndNames replaces the stale entry and fills paths and names in step, one entry per
    // match.
    std::vector<std::string> paths{"stale"}, names;
    TRWUtils::ListFilesAndNames(dir.Path(), "notes.*", paths, names);
    EXPECT_EQ(paths, (std::vector<std::string>{dir.File("notes.txt")}));
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt"}));
}

// * matches any run, including none, and ? exactly one character. The mask must cover the whole
// name, so *c fails on abcd.
TEST(TRWUtils, MatchesMask)
{
    EXPECT_TRUE(TRWUtils::MatchesMask("abc", "*"));
    EXPECT_TRUE(TRWUtils::MatchesMask("a.b.c", "*.c"));
    EXPECT_TRUE(TRWUtils::MatchesMask("abc", "a?c"));
    EXPECT_FALSE(TRWUtils::MatchesMask("abc", "a?"));
    EXPECT_TRUE(TRWUtils::MatchesMask("aXbXc", "a*b*c"));
    EXPECT_FALSE(TRWUtils::MatchesMask("abcd", "*c"));
}

// Rows pair a name and a mask with whether they should match.
TEST(TRWUtils, MatchesFileMaskRules)
{
    const struct {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"README", "*.*", true},      // every name, also one without a dot
        {"notes.TXT", "*.txt", true}, // letter case ignored
        {"notes.txt", "*.TXT", true},    {"notes.txt.bak", "*.txt", false},
        {"a1.log", "[a-c]?.log", true}, // a set of characters
        {"d1.log", "[a-c]?.log", false}, {"d1.log", "[!a-c]?.log", true},
        {"B.log", "[ab].log", true},     {"[x.log", "[x.log", true}, // a "[" without "]" stands for itself
        {"x.log", "[x.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " / " + c.Mask);
        EXPECT_EQ(TRWUtils::MatchesMask(c.Name, c.Mask), c.Matches);
    }
}

// Both the shell and the message gateway are doubles, so a test reads back what would have been
// run and what the user would have been shown.
class ShellExecTest : public ::testing::Test
{
protected:
    TRecordingShell FShell;
    TScriptedGateway FGateway;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
};

TEST_F(ShellExecTest, VerbsAreUpperCasedAndTheTargetPassedAsOneArgument)
{
    // Surrounding blanks are trimmed, but spaces, semicolons and other characters inside the
    // target reach the shell unchanged as one argument. Success is a result above 32 and shows no
    // message.
    EXPECT_GT(TRWUtils::ShellExec32("open", "  /tmp/a b; rm -rf ~.txt  "), 32);
    EXPECT_GT(TRWUtils::ShellExec32("Explore", "/tmp"), 32);
    ASSERT_EQ(FShell.Calls.size(), 2u);
    EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
    EXPECT_EQ(FShell.Calls[0].Target, "/tmp/a b; rm -rf ~.txt");
    EXPECT_EQ(FShell.Calls[1].Verb, "EXPLORE");
    EXPECT_TRUE(FGateway.Calls.empty());
}

// A file or folder whose name begins or ends with a blank is opened by its exact path; a typed
// target that names nothing as it stands is trimmed.
TEST_F(ShellExecTest, AnExistingPathIsTakenAsItStandsAndAnyOtherTargetTrimmed)
{
    TTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File(" lead.txt"), "x"));
    ASSERT_TRUE(WriteFileBytes(dir.File("trail.txt "), "x"));
    ASSERT_TRUE(WriteFileBytes(dir.File("plain.txt"), "x"));
    std::filesystem::create_directory(dir.File("folder  "));
    // A blank inside the last name is kept when the path exists, even for a folder given with a
    // trailing slash; a missing file or a URL is trimmed.
    const struct {
        const char* Verb;
        std::string Target;
        std::string Expected;
    } cases[] = {
        {"OPEN", dir.File(" lead.txt"), dir.File(" lead.txt")},
        {"OPEN", dir.File("trail.txt "), dir.File("trail.txt ")},
        {"EXPLORE", dir.File("folder  "), dir.File("folder  ")},
        {"OPEN", dir.File("folder  ") + "/", dir.File("folder  ") + "/"},
        {"OPEN", " " + dir.File("plain.txt") + "\t", dir.File("plain.txt")},
        {"OPEN", dir.File("none.txt "), dir.File("none.txt")},
        {"OPEN", "  http://example.org/ ", "http://example.org/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.Target + "]");
        FShell.Calls.clear();
        EXPECT_GT(TRWUtils::ShellExec32(c.Verb, c.Target), 32);
        ASSERT_EQ(FShell.Calls.size(), 1u);
        EXPECT_EQ(FShell.Calls[0].Target, c.Expected);
    }
}

TEST_F(ShellExecTest, UnknownVerbAndShellFailureAreShown)
{
    // An unknown verb never reaches the shell and returns 0, and a failing shell returns 32 or
    // less. The gateway then holds kInvalidShellExec followed by the shell's failure text, the
    // second shown as information.
    EXPECT_EQ(TRWUtils::ShellExec32("properties", "/tmp/a"), 0);
    EXPECT_TRUE(FShell.Calls.empty());
    FShell.Succeed = false;
    EXPECT_LE(TRWUtils::ShellExec32("PRINT", "/tmp/a"), 32);
    EXPECT_EQ(FGateway.Messages(),
              (std::vector<std::string>{TRWUtils::kInvalidShellExec, FShell.FailureText}));
    EXPECT_EQ(FGateway.Calls[1].Type, mtInformation);
}

TEST(TRWUtils, RegisterFileTypeWritesTheClassKeys)
{
    TMemoryRegistry registry;
    TSeamGuard<TRegistry> guard(&registry, InstallRegistry);
    // The extension key names the class, and the class key holds the description. Below it are the
    // icon path with its index, the Open caption, and a command quoting both the program and %1.
    ASSERT_TRUE(
        TRWUtils::RegisterFileType(".qpk", "Veldmark", "Veldmark Project File", "/opt/t/Tallowin", 0, true));
    EXPECT_EQ(registry.ReadDefault("HKEY_CLASSES_ROOT\\.qpk"), "Veldmark");
    EXPECT_EQ(registry.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark"), "Veldmark Project File");
    EXPECT_EQ(registry.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark\\DefaultIcon"), "/opt/t/Tallowin,0");
    EXPECT_EQ(registry.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark\\Shell\\Open"), "&Open");
    EXPECT_EQ(registry.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark\\Shell\\Open\\Command"),
              "\"/opt/t/Tallowin\" \"%1\"");
    // A second call for the same extension with the final flag false writes nothing yet still
    // returns true.
    const size_t writes = registry.Writes.size();
    EXPECT_TRUE(TRWUtils::RegisterFileType(".qpk", "Other", "d", "/x", 1, false));
    EXPECT_EQ(registry.Writes.size(), writes);
}

TEST(TRWUtils, DelimitersAndSerialKeys)
{
    // Letters, blanks and '_' are not delimiters; '-' and a byte above 127 are.
    EXPECT_FALSE(TRWUtils::IsDelimiter('a'));
    EXPECT_FALSE(TRWUtils::IsDelimiter(' '));
    EXPECT_FALSE(TRWUtils::IsDelimiter('_'));
    EXPECT_TRUE(TRWUtils::IsDelimiter('-'));
    EXPECT_TRUE(TRWUtils::IsDelimiter('\xe9'));
    // SpaceDelimit turns each delimiter into the given character and also puts one at each end.
    EXPECT_EQ(TRWUtils::SpaceDelimit("a-b.c d", ' '), " a b c d ");
    // DelimiterSet lists each delimiter once, in order of first appearance.
    EXPECT_EQ(TRWUtils::DelimiterSet("a-b.c-d,e."), "-.,");
    // A character beyond ASCII is listed whole, once, never cut into its bytes.
    const struct {
        const char* Text;
        const char* Set;
    } sets[] = {
        {"caf\xC3\xA9-x", "\xC3\xA9-"},
        {"\xC3\xA9t\xC3\xA9 \xC3\xA8", "\xC3\xA9\xC3\xA8"},
        {"5\xE2\x82\xAC-\xE2\x82\xAC", "\xE2\x82\xAC-"},
        {"\xF0\x90\x90\xA8!", "\xF0\x90\x90\xA8!"},
        // Two letters that share their first byte are two characters.
        {"\xC3\xA9\xC3\xA8\xC3\xA9", "\xC3\xA9\xC3\xA8"},
        // Bytes that begin no character (a stray continuation, a cut letter) stand alone.
        {"\xA9"
         "a\xC3",
         "\xA9\xC3"},
        {"\xC3(", "\xC3("},
        {"plain", ""},
    };
    // Each row pairs a text with the delimiter set expected from it, empty when the text holds
    // none.
    for (const auto& c : sets) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TRWUtils::DelimiterSet(c.Text), c.Set);
    }
    // A serial key is exactly 20 digits after trimming; 19 digits, 21 digits or a letter all fail.
    EXPECT_TRUE(TRWUtils::IsSerialKey("  12345678901234567890 "));
    EXPECT_FALSE(TRWUtils::IsSerialKey("1234567890123456789"));
    EXPECT_FALSE(TRWUtils::IsSerialKey("123456789012345678901"));
    EXPECT_FALSE(TRWUtils::IsSerialKey("1234567890123456789A"));
}

} // namespace
