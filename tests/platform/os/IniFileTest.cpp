/*
 * Checks the INI text engine and the profile-file backends behind TIniFile. The IniText functions
 * read, write and list sections of a whole text, and TIniText holds one text and must agree with
 * them after any run of writes. DiskIniTest installs the disk backend through a seam guard, so
 * TIniFile works on a real file in a temporary folder. TMemoryProfileFiles keeps texts in a map
 * and can be told to fail loads or stores from a given call on.
 */
#include "IniFile.h"

#include "Exception.h"
#include "Seam.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace
{

// One table row: the text, the section and key asked for, whether the key should be found, and the
// expected value when it is.
struct TReadCase {
    const char* Name;
    const char* Text;
    const char* Section;
    const char* Key;
    bool Found;
    const char* Value;
};

TEST(IniText, ReadsByThePrivateProfileRules)
{
    // Rules shown by the rows: section and key names are trimmed and match without case. Values
    // are trimmed and lose one pair of matching quotes. Lines starting with ';' or lacking '=' are
    // skipped, and the first '=' splits. The first matching key wins, and only the first section
    // of a name is searched, so a key that sits only in a later section of the same name is not
    // found.
    const TReadCase cases[] = {
        {"plain", "[A]\r\nk=v\r\n", "A", "k", true, "v"},
        {"section case", "[Font0]\nFontName=Arial\n", "FONT0", "fontname", true, "Arial"},
        {"trimmed", "  [ A ]  \n   k   =   v w   \n", "A", "k", true, "v w"},
        {"double quotes", "[A]\nk=\"  spaced  \"\n", "A", "k", true, "  spaced  "},
        {"single quotes", "[A]\nk=' x '\n", "A", "k", true, " x "},
        {"unmatched quotes kept", "[A]\nk=\"x'\n", "A", "k", true, "\"x'"},
        {"empty value", "[A]\nk=\n", "A", "k", true, ""},
        {"first key wins", "[A]\nk=1\nK=2\n", "A", "k", true, "1"},
        {"first section wins", "[A]\nk=1\n[a]\nk=2\n", "A", "k", true, "1"},
        {"key only in second section of same name", "[A]\nx=1\n[a]\nk=2\n", "A", "k", false, ""},
        {"other section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", false, ""},
        {"no section", "k=1\n", "A", "k", false, ""},
        {"comment", "[A]\n;k=1\nk=2\n", "A", "k", true, "2"},
        {"no equals", "[A]\nk\nk=3\n", "A", "k", true, "3"},
        {"equals in value", "[A]\nurl=a=b\n", "A", "url", true, "a=b"},
        {"last line without end", "[A]\nk=tail", "A", "k", true, "tail"},
        {"empty file", "", "A", "k", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string value = "unset";
        EXPECT_EQ(IniText::Read(c.Text, c.Section, c.Key, value), c.Found);
        if (c.Found) {
            EXPECT_EQ(value, c.Value);
        }
    }
}

// A value as the line holds it: found by the same rules, but neither trimmed nor unquoted.
TEST(IniText, ReadsAValueAsTheLineHoldsIt)
{
    const TReadCase cases[] = {
        {"plain", "[A]\r\nk=v\r\n", "A", "k", true, "v"},
        {"names trimmed, any case", "  [ a ]\n  K =v\n", "A", "k", true, "v"},
        {"blank before", "[A]\nk= v\n", "A", "k", true, " v"},
        {"blank after", "[A]\nk=v \n", "A", "k", true, "v "},
        {"quotes kept", "[A]\nk=\" v\"\n", "A", "k", true, "\" v\""},
        {"equals in value", "[A]\nk=a=b\n", "A", "k", true, "a=b"},
        {"first key wins", "[A]\nk=1\nk=2\n", "A", "k", true, "1"},
        {"last line without end", "[A]\nk=tail ", "A", "k", true, "tail "},
        {"missing", "[A]\nj=1\n", "A", "k", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string value = "unset";
        EXPECT_EQ(TIniText(c.Text).ReadAsWritten(c.Section, c.Key, value), c.Found);
        // A miss must leave the output untouched, so the "unset" seed is checked whenever Found is
        // false.
        EXPECT_EQ(value, c.Found ? c.Value : "unset");
    }
}

struct TWriteCase {
    const char* Name;
    const char* Before;
    const char* Section;
    const char* Key;
    const char* Value;
    const char* After;
};

TEST(IniText, WritesKeepingTheRestOfTheFile)
{
    // A write replaces the first matching line with a normalised "key=value" line. A missing key
    // goes after the section's last line that is not blank, and a new section goes after a blank
    // line. New lines use the text's own line ending, with CRLF for an empty text. Each line break
    // in a name or value becomes a space, so "x\r\n[B]" cannot start a new line or section.
    const TWriteCase cases[] = {
        {"new file", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {"replace", "; note\r\n[A]\r\nx=1\r\nK = old \r\ny=2\r\n", "a", "k", "new",
         "; note\r\n[A]\r\nx=1\r\nk=new\r\ny=2\r\n"},
        {"replace first only", "[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
        {"add to section before blank lines", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v",
         "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        {"add to last section without line end", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
        {"new section after blank line", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section after file without line end", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"empty value", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
        {"keys outside sections kept", "top=1\n", "A", "k", "v", "top=1\n\n[A]\nk=v\n"},
        {"line breaks in a value", "[A]\nk=1\n", "A", "k", "/p/x\r\n[B]\nKey=evil",
         "[A]\nk=/p/x  [B] Key=evil\n"},
        {"line breaks in a new section", "", "A\n[B", "k", "v", "[A [B]\r\nk=v\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IniText::Write(c.Before, c.Section, c.Key, c.Value), c.After);
    }
}

TEST(IniText, WrittenNamesReadBackAndAreWrittenOnce)
{
    const struct {
        const char* Name;
        const char* Section;
        const char* Key;
    } cases[] = {
        {"plain", "A", "k"},
        {"blanks around", " A ", " k "},
        {"line break in the key", "A", "k\r\nj"},
        {"line break in the section", "A\n[B", "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Writing the same names twice must hit the line the first write made. Here the text ends
        // with exactly two line ends, the header and one key line, and the section keeps one
        // entry.
        const std::string once = IniText::Write("", c.Section, c.Key, "1");
        const std::string twice = IniText::Write(once, c.Section, c.Key, "2");
        EXPECT_EQ(std::count(twice.begin(), twice.end(), '\n'), 2);
        std::string value;
        EXPECT_TRUE(IniText::Read(twice, c.Section, c.Key, value));
        EXPECT_EQ(value, "2");
        EXPECT_EQ(IniText::ReadSection(twice, c.Section).size(), 1u);
    }
}

TEST(IniText, ReadsASectionInFileOrder)
{
    // ReadSection gives pairs in file order, with comments skipped and values unquoted; Sections
    // gives trimmed names.
    const auto entries = IniText::ReadSection("[A]\nb=2\n;c=3\na = '1'\n[B]\nz=9\n", "a");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("b"), std::string("2")));
    EXPECT_EQ(entries[1], std::make_pair(std::string("a"), std::string("1")));
    EXPECT_TRUE(IniText::ReadSection("[A]\nb=2\n", "C").empty());
    EXPECT_EQ(IniText::Sections("[A]\n[ B ]\nx=1\n"), (std::vector<std::string>{"A", "B"}));
}

TEST(IniText, AByteOrderMarkIsNotPartOfTheFirstLine)
{
    // The mark is skipped only at the very start of the text. Writes keep it in front, and even a
    // text that holds only the mark gets a CRLF section after it.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string text = mark + "[Font0]\r\nFontName=Verdana\r\n";
    std::string value;
    ASSERT_TRUE(IniText::Read(text, "Font0", "FontName", value));
    EXPECT_EQ(value, "Verdana");
    EXPECT_EQ(IniText::Sections(text), (std::vector<std::string>{"Font0"}));
    // A write finds the first section and keeps the mark.
    EXPECT_EQ(IniText::Write(text, "font0", "FontName", "Arial"), mark + "[Font0]\r\nFontName=Arial\r\n");
    EXPECT_EQ(IniText::Write(mark, "A", "k", "v"), mark + "[A]\r\nk=v\r\n");
    // Only at the very start.
    EXPECT_FALSE(IniText::Read(" " + text, "Font0", "FontName", value));
}

// Many writes into one TIniText give what one write at a time into the text so far gives, and
// every read between them agrees: the incremental indexes are checked against a fresh reading.
TEST(IniText, ManyWritesInMemoryEqualOneWriteAtATime)
{
    // The start lines mix headers, keys, blank and comment lines, a lone mark, a stray CR, an
    // unclosed header and a line with no key before '='.
    const char* const startLines[] = {"[A]",   "k=1",   "K = 2",        "",    "  ",    "; c",
                                      "[a]",   "j=3",   "[B]",          "x",   "top=0", "[C]  ",
                                      "v='q'", "[ D ]", "\xEF\xBB\xBF", "k\r", "[E",    "=z"};
    const char* const sections[] = {"A", "a", "B", "b", "C", "D", "E", "e", " E ", "F]x", "F", "[G"};
    const char* const keys[] = {"k", "K", "j", "x", "v", "new", "NEW", " new ", "a=b", "a", ";c", "[h", ""};
    const char* const values[] = {"1", "", "two words", "'q'", "x\r\ny", "[Z]"};
    const char* const endings[] = {"\r\n", "\n", ""};
    // The fixed seed makes every run try the same 250 texts. next() is a linear congruential step
    // whose upper 16 bits are reduced modulo n.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 250; ++round) {
        std::string text;
        const uint32_t lineCount = next(8);
        for (uint32_t i = 0; i < lineCount; ++i) {
            text += startLines[next(std::size(startLines))];
            // Only the last line may lack an ending: next(3) can pick "", while next(2) picks CRLF
            // or LF.
            text += endings[i + 1 == lineCount ? next(3) : next(2)];
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + text);
        // batch takes all eight writes in place, while expected is rebuilt each time by the
        // whole-text function.
        TIniText batch(text);
        std::string expected = text;
        for (int w = 0; w < 8; ++w) {
            const char* section = sections[next(std::size(sections))];
            const char* key = keys[next(std::size(keys))];
            const char* value = values[next(std::size(values))];
            batch.Write(section, key, value);
            expected = IniText::Write(expected, section, key, value);
            ASSERT_EQ(batch.Text(), expected) << "after writing " << section << "/" << key;
            // fresh parses the current text from scratch. Every section and key pair, including
            // ones never written, must give the same found flag and value from batch's incremental
            // indexes.
            const TIniText fresh(expected);
            for (const char* s : sections) {
                for (const char* k : keys) {
                    std::string a = "none", b = "none";
                    ASSERT_EQ(batch.Read(s, k, a), fresh.Read(s, k, b)) << s << "/" << k;
                    ASSERT_EQ(a, b) << s << "/" << k;
                }
                ASSERT_EQ(batch.ReadSection(s), fresh.ReadSection(s)) << s;
            }
            ASSERT_EQ(batch.Sections(), fresh.Sections());
        }
    }
}

// Fixture giving each test a temporary folder and the disk backend, installed for the test's
// lifetime.
class DiskIniTest : public ::testing::Test
{
protected:
    TTempDir FDir;
    TDiskProfileFiles FFiles;
    // Members are built in declaration order, so FFiles is already constructed when the guard
    // takes its address.
    TSeamGuard<TProfileFiles> FGuard{&FFiles, InstallProfileFiles};
    std::string Path() const { return FDir.File("Tallowin.INI"); }
};

TEST_F(DiskIniTest, MissingFileGivesDefaultsAndAWriteCreatesItOwnerOnly)
{
    std::string text = "stale";
    // A missing file loads as success with empty text, clearing what the string held.
    EXPECT_TRUE(FFiles.Load(Path(), text));
    EXPECT_EQ(text, "");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    ini.WriteString("A", "k", "v");
    EXPECT_EQ(ReadFileBytes(Path()), "[A]\r\nk=v\r\n");
    struct stat info {
    };
    stat(Path().c_str(), &info);
    // The created file gets mode 0600: read and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ini.ReadString("a", "K", "dflt"), "v");
    EXPECT_EQ(ini.ReadSection("A").size(), 1u);
}

TEST_F(DiskIniTest, UnreadableFileIsAFailureAndIsNotOverwritten)
{
    // A folder at the file's path makes the load fail. The write must then throw rather than
    // replace it, and the folder must survive.
    std::filesystem::create_directory(Path()); // a folder in place of the file cannot be read
    std::string text;
    EXPECT_FALSE(FFiles.Load(Path(), text));
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("A", "k", "v"), Exception);
    EXPECT_FALSE(FFiles.Store(Path(), "[A]\r\n"));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(DiskIniTest, WriteToAMissingFolderFailsAndIniFileRaises)
{
    TIniFile ini(FDir.File("no/such/folder/x.INI"));
    EXPECT_EQ(ini.ReadString("A", "k", "d"), "d");
    try {
        ini.WriteString("A", "k", "v");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message is "Unable to write to " followed by the INI file's name.
        EXPECT_EQ(e.Message(), "Unable to write to " + ini.FileName());
    }
}

TEST(MemoryIni, FailsFromTheNumberedCall)
{
    TMemoryProfileFiles files;
    files.Files["f"] = "[A]\nk=1\nj=2\n";
    // Load calls are counted from 0, so the first load succeeds and the second fails with empty
    // text. FailWritesFrom = 0 fails the first store and leaves the map unchanged.
    files.FailReadsFrom = 1;
    std::string text;
    EXPECT_TRUE(files.Load("f", text));
    EXPECT_EQ(text, "[A]\nk=1\nj=2\n");
    EXPECT_FALSE(files.Load("f", text));
    EXPECT_EQ(text, "");
    files.FailWritesFrom = 0;
    EXPECT_FALSE(files.Store("f", "[A]\nk=9\n"));
    EXPECT_EQ(files.Files["f"], "[A]\nk=1\nj=2\n");
}

} // namespace
