/*
 * Tests a registry of settings kept in an INI file: each setting is registered by section and key
 * with a default and a kind, Load fills the stored settings from the file, and Save writes them
 * back while keeping unrelated text. The fixture routes file access to an in-memory store and
 * debug text to a recorder, so tests can check file contents, read and write counts, injected
 * failures and messages. Run-time settings never touch the file, and the order of registration
 * sets the order of the sections that Save appends.
 */
#include "USystemParameters.h"

#include "DebugOutput.h"
#include "Exception.h"
#include "IniFile.h"
#include "ProgramFile.h"
#include "Seam.h"
#include "RecordingDebugOutput.h"

#include <gtest/gtest.h>

namespace
{

// Members are built in declaration order, so both fakes exist before their guards receive them,
// and both guards are set up before FSet is constructed.
class SystemParameterTest : public ::testing::Test
{
protected:
    TMemoryProfileFiles FFiles;
    TRecordingDebugOutput FDebug;
    TSeamGuard<TProfileFiles> FFilesGuard{&FFiles, InstallProfileFiles};
    TSeamGuard<TDebugOutput> FDebugGuard{&FDebug, InstallDebugOutput};
    // The padded name checks that the set trims its file name; File() uses the trimmed form as the
    // key into the store.
    TSystemParameterSet FSet{"  /p/Tallowin.INI "};

    void RegisterStandard()
    {
        // WorkArea is the only run-time setting here; the Load and Save tests expect it neither
        // read from the file nor written to it.
        FSet.Register("Locations", "WorkArea", "/p", TSystemParameter::kRunTime);
        FSet.Register("Font0", "FontName", "Arial", TSystemParameter::kStored);
        FSet.Register("Application", "RestoreLastProject", "NO", TSystemParameter::kStored);
        // Registration order gives the order of the appended sections on Save: Font0, then
        // Application, then FileSpecs.
        FSet.Register("FileSpecs", "LastProjectClosed", "", TSystemParameter::kStored);
    }
    // Returns a reference into the fake store, creating an empty entry if absent, so tests can
    // seed or inspect the whole file text.
    std::string& File() { return FFiles.Files["/p/Tallowin.INI"]; }
};

TEST_F(SystemParameterTest, RegistrationKeepsTheFirstAndFindIsExact)
{
    EXPECT_EQ(FSet.FileName(), "/p/Tallowin.INI");
    // A second Register of the same section and key returns the existing setting: the default,
    // kind and value from the first call stay, and Count stays 1.
    TSystemParameter* first = FSet.Register("Font0", "FontName", "Arial", 2);
    first->Value = "Courier";
    TSystemParameter* again = FSet.Register("Font0", "FontName", "Times", 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Default, "Arial");
    EXPECT_EQ(again->Kind, 2);
    EXPECT_EQ(again->Value, "Courier");
    EXPECT_EQ(FSet.Count(), 1);
    // Find matches case exactly, unlike Load below, and GetValue gives an empty string for an
    // unknown setting.
    EXPECT_EQ(FSet.Find("font0", "FontName"), nullptr);
    EXPECT_EQ(FSet.GetValue("Font0", "FontName"), "Courier");
    EXPECT_EQ(FSet.GetValue("Font9", "FontName"), "");
}

TEST(SystemParameterTexts, FixedTextsAreTheSystemsOwn)
{
    // Pins the fixed texts used by the set and its settings, so that any change to them shows
    // here.
    const std::pair<const char*, const char*> texts[] = {
        {TSystemParameter::kYes, "YES"},
        {TSystemParameter::kNo, "NO"},
        {TSystemParameterSet::kIniExtension, ".INI"},
        {TSystemParameterSet::kUnableToAccess, "Unable to access INI file!\\n\\r"},
        {TSystemParameterSet::kUnableToWrite, "Unable to write to "},
    };
    for (const auto& [constant, text] : texts)
        EXPECT_STREQ(constant, text);
}

TEST_F(SystemParameterTest, BooleanRules)
{
    TSystemParameter p("A", "B", "", 2);
    // AsBoolean accepts YES, TRUE, T and 1 ignoring case (yes, True and t pass), and anything else
    // is false, including a leading blank.
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"yes", true}, {"True", true}, {"t", true},     {"1", true},
        {"NO", false}, {"0", false},  {"", false},    {" YES", false}, {"false", false},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        p.Value = value;
        EXPECT_EQ(p.AsBoolean(), expected);
    }
    p.SetBoolean(true);
    EXPECT_EQ(p.Value, TSystemParameter::kYes);
    p.SetBoolean(false);
    EXPECT_EQ(p.Value, TSystemParameter::kNo);
}

TEST_F(SystemParameterTest, LoadReadsStoredSettingsOnly)
{
    RegisterStandard();
    // Section and key names are matched ignoring case and the value is trimmed, so "Verdana "
    // becomes "Verdana"; the WorkArea line must be ignored because that setting is run-time.
    File() =
        "[font0]\nfontname = Verdana \n[Application]\nRestoreLastProject=\n[Locations]\nWorkArea=/evil\n";
    FSet.Load();
    EXPECT_EQ(FSet.GetValue("Font0", "FontName"), "Verdana");
    EXPECT_EQ(FSet.GetValue("Application", "RestoreLastProject"), ""); // present but empty
    EXPECT_EQ(FSet.GetValue("FileSpecs", "LastProjectClosed"), "");    // absent: default
    EXPECT_EQ(FSet.GetValue("Locations", "WorkArea"), "/p");           // run-time setting
    // A successful read sends nothing to the debug output.
    EXPECT_TRUE(FDebug.Texts().empty());
}

TEST_F(SystemParameterTest, LongValuesAreCut)
{
    TSystemParameter* p = FSet.Register("A", "K", "", 2);
    // A 2000-character value is read, but only kMaxValueLength characters of it are kept.
    File() = "[A]\nK=" + std::string(2000, 'v') + "\n";
    FSet.Load();
    EXPECT_EQ(p->Value.size(), TSystemParameterSet::kMaxValueLength);
}

TEST_F(SystemParameterTest, SaveWritesStoredSettingsKeepingOtherKeys)
{
    RegisterStandard();
    // Save must keep the comment and the unrelated section verbatim, then append each stored
    // section after a blank line, with CRLF endings.
    File() = "; mine\r\n[Other]\r\nKeep=1\r\n";
    FSet.Find("Locations", "WorkArea")->Value = "/changed";
    FSet.Find("Application", "RestoreLastProject")->SetBoolean(true);
    FSet.Save();
    // WorkArea's /changed is absent because it is run-time; RestoreLastProject shows YES from
    // SetBoolean, and the others show their defaults.
    EXPECT_EQ(File(), "; mine\r\n[Other]\r\nKeep=1\r\n\r\n[Font0]\r\nFontName=Arial\r\n\r\n"
                      "[Application]\r\nRestoreLastProject=YES\r\n\r\n[FileSpecs]\r\nLastProjectClosed=\r\n");
}

TEST_F(SystemParameterTest, TheFileIsReadOncePerLoadAndWrittenOncePerSave)
{
    // 50 settings over five sections, ten keys each, so any per-setting file access would show in
    // the counters.
    for (int i = 0; i < 50; ++i)
        FSet.Register("Font" + std::to_string(i % 5), "Key" + std::to_string(i), "d",
                      TSystemParameter::kStored);
    File() = "[Font1]\r\nKey1=one\r\n";
    FSet.Load();
    EXPECT_EQ(FSet.GetValue("Font1", "Key1"), "one");
    // One read per Load, whatever the number of settings.
    EXPECT_EQ(FFiles.Reads, 1);
    FSet.Find("Font2", "Key2")->Value = "two";
    FSet.Save();
    // Save reads the file once to merge into it and writes it once: Reads goes from 1 to 2, Writes
    // from 0 to 1.
    EXPECT_EQ(FFiles.Reads, 2);
    EXPECT_EQ(FFiles.Writes, 1);
    std::string value;
    EXPECT_TRUE(IniText::Read(File(), "Font2", "Key2", value));
    EXPECT_EQ(value, "two");
    // Font4 gets Key4, Key9 and on up to Key49, which is ten entries, all written in the one Save.
    EXPECT_EQ(IniText::ReadSection(File(), "Font4").size(), 10u);
}

TEST_F(SystemParameterTest, AFailedSaveRaisesWithTheFileNameAndLeavesTheFile)
{
    const struct {
        const char* Name;
        int FailReadsFrom, FailWritesFrom;
    } cases[] = {{"read fails", 0, -1}, {"write fails", -1, 0}};
    RegisterStandard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        File() = "[Font0]\r\nFontName=Verdana\r\n";
        // Counters are reset for each case so that the thresholds count from this Save.
        FFiles.Reads = FFiles.Writes = 0;
        FFiles.FailReadsFrom = c.FailReadsFrom;
        FFiles.FailWritesFrom = c.FailWritesFrom;
        try {
            FSet.Save();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Either failure raises kUnableToWrite followed by the trimmed file name.
            EXPECT_EQ(e.Message(), std::string(TSystemParameterSet::kUnableToWrite) + "/p/Tallowin.INI");
        }
        // The file keeps its old text after a failed Save, even when only the write fails.
        EXPECT_EQ(File(), "[Font0]\r\nFontName=Verdana\r\n");
    }
}

TEST_F(SystemParameterTest, AnUnreadableFileIsSilentAndTheExitKeepsTheUnreadSettings)
{
    RegisterStandard();
    File() = "[Font0]\nFontName=Verdana\n[Application]\nRestoreLastProject=YES\n[FileSpecs]"
             "\nLastProjectClosed=/p/a.QPK\n";
    // Every read fails, so Load reports kUnableToAccess once and changes no value.
    FFiles.FailReadsFrom = 0;
    FSet.Find("Font0", "FontName")->Value = "Courier";
    FSet.Load();
    // Values keep what they had before Load: Courier set by hand, and the defaults NO and empty.
    EXPECT_EQ(FSet.GetValue("Font0", "FontName"), "Courier");
    EXPECT_EQ(FSet.GetValue("Application", "RestoreLastProject"), "NO");
    EXPECT_EQ(FSet.GetValue("FileSpecs", "LastProjectClosed"), "");
    EXPECT_EQ(FDebug.Texts(), (std::vector<std::string>{TSystemParameterSet::kUnableToAccess}));

    // The exit writes what was changed or registered later, never the values it had over what
    // was not read.
    FFiles.FailReadsFrom = -1;
    FSet.Find("FileSpecs", "LastProjectClosed")->Value = "/p/b.QPK";
    // A setting registered after the failed Load is written on Save, just as one changed
    // afterwards is.
    FSet.Register("DefaultPageSettings", "HF_PageMode", "0", 2);
    FSet.Save();
    std::string value;
    IniText::Read(File(), "Font0", "FontName", value);
    // Courier was set before the failed Load, so it is not written and the file keeps Verdana;
    // likewise YES is kept over the default NO.
    EXPECT_EQ(value, "Verdana");
    IniText::Read(File(), "Application", "RestoreLastProject", value);
    EXPECT_EQ(value, "YES");
    IniText::Read(File(), "FileSpecs", "LastProjectClosed", value);
    EXPECT_EQ(value, "/p/b.QPK");
    EXPECT_TRUE(IniText::Read(File(), "DefaultPageSettings", "HF_PageMode", value));
}

TEST_F(SystemParameterTest, AByteOrderMarkDoesNotHideTheFirstSection)
{
    RegisterStandard();
    // The file begins with the byte order mark bytes directly before the first section header.
    File() = "\xEF\xBB\xBF[Font0]\r\nFontName=Verdana\r\n";
    FSet.Load();
    EXPECT_EQ(FSet.GetValue("Font0", "FontName"), "Verdana");
    FSet.Find("Font0", "FontName")->Value = "Courier";
    FSet.Save();
    // Save must find the existing Font0 behind the mark and update it in place rather than append
    // a second Font0.
    EXPECT_EQ(IniText::Sections(File()),
              (std::vector<std::string>{"Font0", "Application", "FileSpecs"})); // no second [Font0]
    // The mark stays at offset 0 and the updated value follows it.
    EXPECT_EQ(File().rfind("\xEF\xBB\xBF[Font0]\r\nFontName=Courier\r\n", 0), 0u);
}

TEST(SystemParameterSet, DefaultFileIsTheProgramPathWithIni)
{
    // A blank name falls back to the program path with its file extension replaced by .INI, or
    // .INI added when there is none; the dot in the folder name app.d is not taken as an
    // extension.
    OverrideProgramFilePath("/opt/app/Tallowin");
    EXPECT_EQ(TSystemParameterSet("").FileName(), "/opt/app/Tallowin.INI");
    OverrideProgramFilePath("/opt/app.d/Tallowin.bin");
    EXPECT_EQ(TSystemParameterSet(" ").FileName(), "/opt/app.d/Tallowin.INI");
    // Clears the override so that later tests see the real program path.
    OverrideProgramFilePath("");
}

} // namespace
