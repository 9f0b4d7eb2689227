#include "tools/UTools.h"

#include "FileSystem.h"
#include "IniFile.h"
#include "Process.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace UTools;

namespace
{

// Records what would be started instead of starting it; fails when told to.
class TFakeLauncher : public TProcessStarter
{
public:
    // One recorded start: the argument vector as given and the folder, which is empty when
    // StartDetached was called.
    struct TStart {
        std::vector<std::string> Arguments;
        std::string Folder;
    };
    // Delegates with an empty folder, so both overrides record starts and fail in the same way.
    bool StartDetached(const std::vector<std::string>& arguments, std::string& error) override
    {
        return StartDetachedIn(arguments, "", error);
    }
    bool StartDetachedIn(const std::vector<std::string>& arguments, const std::string& folder,
                         std::string& error) override
    {
        // A non-empty Error makes every start fail with that text and record nothing; the failure
        // tests set it for each case.
        if (!Error.empty()) {
            error = Error;
            return false;
        }
        Starts.push_back({arguments, folder});
        return true;
    }
    std::string Error;
    std::vector<TStart> Starts;
};

// The Tools menu as entries: a caption with its click, "-" for a separator.
class TFakeToolsMenu : public TToolsMenuPort
{
public:
    // Click is null for separators and the Customize entry, which is why the fixture's Click
    // helper asserts that it is set before calling it.
    struct TEntry {
        std::string Caption;
        std::function<void()> Click;
    };
    void Clear() override { Entries.clear(); }
    void AddTool(const std::string& caption, std::function<void()> onClick) override
    {
        Entries.push_back({caption, std::move(onClick)});
    }
    void AddSeparator() override { Entries.push_back({"-", nullptr}); }
    // The Customize entry carries the kCustomizeTools caption, so Captions() can be compared
    // directly with expected lists.
    void AddCustomize() override { Entries.push_back({kCustomizeTools, nullptr}); }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (const auto& entry : Entries)
            captions.push_back(entry.Caption);
        return captions;
    }
    std::vector<TEntry> Entries;
};

class ToolsTest : public ::testing::Test
{
protected:
    // Approvals points at FApprovals, which writes to the in-memory profile file; Name is the
    // project name that confirmation texts quote.
    ToolsTest()
    {
        FSet.Approvals = &FApprovals;
        FSet.Name = "Team Notes";
    }

    std::string TempPath() { return FTempFolder.Path(); }
    // The set's tools from ToolList lines.
    void Load(const TStringLines& lines)
    {
        FSet.ToolListText = lines;
        // LoadFromList replaces every earlier tool, which the stale-entry test relies on to leave
        // a menu entry whose tool is gone.
        FSet.LoadFromList();
    }
    TTool& OneTool(const std::string& prog, const std::string& workingDir = "",
                   const std::string& parameters = "")
    {
        // Clearing first leaves this tool as the only one, so menu entry 0 is always it.
        FSet.Clear();
        TTool* tool = FSet.AddTool("Edit");
        tool->Prog = prog;
        tool->WorkingDir = workingDir;
        tool->Parameters = parameters;
        return *tool;
    }
    // Runs the menu entry with the caption's index among the entries.
    void Click(size_t entry)
    {
        // The menu is rebuilt on every click, so the entries match the current tools; a failed
        // ASSERT leaves only this helper, not the calling test.
        FSet.BuildMenu();
        ASSERT_LT(entry, FMenu.Entries.size());
        ASSERT_TRUE(FMenu.Entries[entry].Click);
        FMenu.Entries[entry].Click();
    }
    std::vector<std::string> Confirmations() const
    {
        // Only gateway calls captioned kConfirmCaption are kept, in call order; error messages and
        // other calls are left out.
        std::vector<std::string> texts;
        for (const auto& call : FGateway.Calls)
            if (call.Caption == kConfirmCaption)
                texts.push_back(call.Text);
        return texts;
    }
    std::string LogText() const
    {
        // One line per logged exception as Unit.Procedure: Message, used both for substring checks
        // and as failure output.
        std::string text;
        for (int i = 0; i < FLog.Count(); ++i) {
            const TException* e = FLog.Items(i);
            text += e->Unit + "." + e->Procedure + ": " + e->Message + "\n";
        }
        return text;
    }

    // Members are built in declaration order: FTempFolder needs FDir's path, each guard installs
    // the object declared just before it, and FSet comes last so it is destroyed first, while the
    // seams still point at these objects.
    TTempDir FDir;
    TPrivateTempFolder FTempFolder{FDir.Path()};
    TSeamGuard<TTempFolder> FTempGuard{&FTempFolder, InstallTempFolder};
    TFakeLauncher FLauncher;
    TSeamGuard<TProcessStarter> FLauncherGuard{&FLauncher, InstallProcessStarter};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TMemoryProfileFiles FProfiles;
    TSeamGuard<TProfileFiles> FProfilesGuard{&FProfiles, InstallProfileFiles};
    // Approvals are kept in this settings file rather than in the project's ToolList; the
    // first-run test reads its approval section.
    TSettingsToolApprovals FApprovals{"/settings/Tallowin.INI"};
    TExceptionSet FLog;
    TFakeToolsMenu FMenu;
    // Counts before-run callbacks; the same callback sets PText, whose lines become the content of
    // the $P file.
    int FBeforeRuns = 0;
    TToolSet FSet{&FMenu, &FLog,
                  [this] {
                      ++FBeforeRuns;
                      FSet.PText = {"first line", "second line"};
                  },
                  "", ""};
};

// --- the ToolList text ---------------------------------------------------------------------------------

TEST_F(ToolsTest, ToolListTextIsReadByNameAndWrittenInItsFixedOrder)
{
    // The cases show that names are matched without regard to case and the first occurrence wins,
    // that a value is split at its first '=', that a missing, non-numeric or negative count yields
    // no tools, and that a count above the lines present gives empty tools.
    const struct {
        const char* Name;
        TStringLines Lines;
        std::vector<std::vector<std::string>> Tools; // title, prog, working dir, parameters
        TStringLines Written;
    } cases[] = {
        {"in order",
         {"ToolCount=1", "Title0=Edit", "Prog0=editor $P.txt", "WorkingDir0=/tmp", "Parameters0=-n"},
         {{"Edit", "editor $P.txt", "/tmp", "-n"}},
         {"ToolCount=1", "Title0=Edit", "Prog0=editor $P.txt", "WorkingDir0=/tmp", "Parameters0=-n"}},
        {"any order, names in any case, the first line of a name, '=' in a value",
         {"parameters1=a=b", "TITLE1=Two", "Title0=One", "toolcount=2", "Title0=Ignored", "Prog1=/bin/two"},
         {{"One", "", "", ""}, {"Two", "/bin/two", "", "a=b"}},
         {"ToolCount=2", "Title0=One", "Prog0=", "WorkingDir0=", "Parameters0=", "Title1=Two",
          "Prog1=/bin/two", "WorkingDir1=", "Parameters1=a=b"}},
        {"no ToolCount", {"Title0=Edit", "Prog0=editor"}, {}, {"ToolCount=0"}},
        {"a count that is no number", {"ToolCount=two", "Title0=Edit"}, {}, {"ToolCount=0"}},
        {"a negative count", {"ToolCount=-3", "Title0=Edit"}, {}, {"ToolCount=0"}},
        {"more tools than lines",
         {"ToolCount=2"},
         {{"", "", "", ""}, {"", "", "", ""}},
         {"ToolCount=2", "Title0=", "Prog0=", "WorkingDir0=", "Parameters0=", "Title1=", "Prog1=",
          "WorkingDir1=", "Parameters1="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Lines);
        ASSERT_EQ(FSet.Count(), static_cast<int>(c.Tools.size()));
        for (size_t i = 0; i < c.Tools.size(); ++i) {
            const TTool* tool = FSet.GetTool(static_cast<int>(i));
            EXPECT_EQ((std::vector<std::string>{tool->Title, tool->Prog, tool->WorkingDir, tool->Parameters}),
                      c.Tools[i]);
        }
        // SaveToList writes ToolCount and then four keys per tool in a fixed order, with empty
        // values for missing ones; two tools therefore give 9 lines.
        FSet.SaveToList();
        EXPECT_EQ(FSet.ToolListText, c.Written);
        // And back: the written text loads the same tools.
        FSet.LoadFromList();
        EXPECT_EQ(FSet.Count(), static_cast<int>(c.Tools.size()));
    }
}

TEST_F(ToolsTest, AHugeToolCountFromAProjectFileIsCutAndLogged)
{
    // A count of 2000000000 is cut to kMaxToolCount, the tool lines present still load, and
    // kCountCut is logged.
    Load({"ToolCount=2000000000", "Title0=Edit"});
    EXPECT_EQ(FSet.Count(), kMaxToolCount);
    EXPECT_EQ(FSet.GetTool(0)->Title, "Edit");
    EXPECT_NE(LogText().find(kCountCut), std::string::npos) << LogText();
}

TEST_F(ToolsTest, TheMenuListsEveryToolThenASeparatorAndCustomizeTools)
{
    // Without a ToolCount no tool loads, so the menu holds only Customize, with no separator.
    Load({"Title0=Edit"});
    FSet.BuildMenu();
    EXPECT_EQ(FMenu.Captions(), std::vector<std::string>{kCustomizeTools});

    Load({"ToolCount=2", "Title0=Edit", "Title1=Edit"});
    FSet.BuildMenu();
    EXPECT_EQ(FMenu.Captions(), (std::vector<std::string>{"Edit", "Edit", "-", kCustomizeTools}));
    // ClearMenu empties the port completely, the Customize entry included.
    FSet.ClearMenu();
    EXPECT_TRUE(FMenu.Entries.empty());
}

TEST_F(ToolsTest, FindToolGivesTheLastToolOfTheTitleWithCaseCounting)
{
    // Matching is case-sensitive and a later tool beats an earlier one with the same title: "Edit"
    // finds the tool with Prog "second", "edit" finds tool 2, and "EDIT" finds none.
    Load({"ToolCount=3", "Title0=Edit", "Prog0=first", "Title1=Edit", "Prog1=second", "Title2=edit"});
    ASSERT_NE(FSet.FindTool("Edit"), nullptr);
    EXPECT_EQ(FSet.FindTool("Edit")->Prog, "second");
    EXPECT_EQ(FSet.FindTool("edit"), FSet.GetTool(2));
    EXPECT_EQ(FSet.FindTool("EDIT"), nullptr);
}

// --- tokens --------------------------------------------------------------------------------------------

TEST_F(ToolsTest, TokensAreReplacedInsideTheArgumentsWithFilesOfTheTemporaryFolder)
{
    const std::string T = TempPath();
    // Each case sets the tool's three strings and expects an argument vector, a folder and a PFile
    // name, where PFile stays empty when no $P token was taken. A $P token needs upper case, a '.'
    // and three characters, and only the first $P is looked at. $Q.PRM becomes a path only after a
    // blank, and a '/' in an extension turns into '_'. The fixed folder text, in any case, maps to
    // T.
    const struct {
        const char* Name;
        std::string Prog, WorkingDir, Parameters;
        std::vector<std::string> Arguments;
        std::string Folder, PFile;
    } cases[] = {
        {"a bare program and a text file", "notepad $P.txt", "", "", {"notepad", T + "/$P.txt"}, T, "$P.txt"},
        {"a program with a folder runs there",
         "/usr/bin/editor",
         "",
         "",
         {"/usr/bin/editor"},
         "/usr/bin",
         ""},
        {"a program at the root", "/editor", "", "", {"/editor"}, "/", ""},
        {"a quoted program with blanks",
         "\"/opt/my tools/ed\" $P.rtf",
         "",
         "",
         {"/opt/my tools/ed", T + "/$P.rtf"},
         "/opt/my tools",
         "$P.rtf"},
        {"lower case is no token", "ed $p.txt", "C:\\TEMP", "", {"ed", "$p.txt"}, T, ""},
        {"only the first $P counts", "ed $Px $P.txt", "/w", "", {"ed", "$Px", "$P.txt"}, "/w", ""},
        {"a $P too short for a token", "ed x$P.tx", "/w", "", {"ed", "x$P.tx"}, "/w", ""},
        {"a token inside an argument",
         "ed --file=$P.txt",
         "/w",
         "",
         {"ed", "--file=" + T + "/$P.txt"},
         "/w",
         "$P.txt"},
        {"the parameters' token names the file",
         "ed $P.abc",
         "/w",
         "$P.txt",
         {"ed", T + "/$P.abc", T + "/$P.txt"},
         "/w",
         "$P.txt"},
        {"$Q.PRM after a blank", "ed", "/w", "-x $Q.PRM", {"ed", "-x", T + "/$Q.PRM"}, "/w", ""},
        {"$Q.PRM at the start of the parameters", "ed", "/w", "$Q.PRM -x", {"ed", "$Q.PRM", "-x"}, "/w", ""},
        {"$Q.PRM after a leading blank", "ed", "/w", " $Q.PRM", {"ed", T + "/$Q.PRM"}, "/w", ""},
        {"$Q.PRM glued to text", "ed", "/w", "-x x$Q.PRM", {"ed", "-x", "x$Q.PRM"}, "/w", ""},
        {"an extension cannot leave the folder",
         "ed $P./..",
         "/w",
         "",
         {"ed", T + "/$P._.."},
         "/w",
         "$P._.."},
        {"shell characters stay plain arguments",
         "ed",
         "/w",
         "; rm -rf ~ `x` $(y)",
         {"ed", ";", "rm", "-rf", "~", "`x`", "$(y)"},
         "/w",
         ""},
        {"the fixed folder with a folder below it", "ed", "c:\\temp\\sub", "", {"ed"}, T + "/sub", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTool& tool = OneTool(c.Prog, c.WorkingDir, c.Parameters);
        // Fills the working folder before resolving; e.g. an empty one for "/usr/bin/editor"
        // becomes /usr/bin, and for a bare "notepad" becomes the fixed folder that resolves to T.
        tool.WorkingDir = tool.DefaultWorkingDir();
        const TToolCommand command = tool.Resolve(T);
        EXPECT_EQ(command.Arguments, c.Arguments);
        EXPECT_EQ(command.Folder, c.Folder);
        EXPECT_EQ(command.PFile, c.PFile);
    }
}

// --- runs ----------------------------------------------------------------------------------------------

TEST_F(ToolsTest, TheFirstRunAsksShowingTheWholeCommandThenStartsItWithTheNoteInThePFile)
{
    Load({"ToolCount=1", "Title0=Edit", "Prog0=notepad $P.txt", "WorkingDir0=", "Parameters0="});
    // Queues the reply the gateway gives to the next question; Yes lets the run start.
    FGateway.Answer(mrYes);
    Click(0);

    EXPECT_EQ(FBeforeRuns, 1);
    const std::string T = TempPath();
    ASSERT_EQ(FLauncher.Starts.size(), 1u);
    EXPECT_EQ(FLauncher.Starts[0].Arguments, (std::vector<std::string>{"notepad", T + "/$P.txt"}));
    EXPECT_EQ(FLauncher.Starts[0].Folder, T);
    // Each PText line set by the before-run callback ends with a newline in the file.
    EXPECT_EQ(ReadFileBytes(T + "/$P.txt"), "first line\nsecond line\n");
    // The file is readable and writable by its owner only.
    EXPECT_EQ(std::filesystem::status(T + "/$P.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::vector<std::string> asked = Confirmations();
    ASSERT_EQ(asked.size(), 1u);
    // The program, each argument and the folder follow their labels on indented lines after CRLF,
    // and the project name is quoted near the start.
    EXPECT_EQ(asked[0], std::string(kConfirmStart) + "Team Notes" + kConfirmWants + kConfirmProgram +
                            "notepad" + kConfirmArguments + "\r\n    " + T + "/$P.txt" + kConfirmFolder + T +
                            kConfirmQuestion);
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbYesNo);

    // The working folder the run chose is the tool's from now on, and written with its list.
    FSet.SaveToList();
    // Index 3 is WorkingDir0 in the fixed order; the empty value became the fixed folder text
    // C:\TEMP, not the resolved path.
    EXPECT_EQ(FSet.ToolListText[3], "WorkingDir0=C:\\TEMP");
    // The approval is the user's setting, not the project's.
    EXPECT_EQ(TIniText(FProfiles.Files["/settings/Tallowin.INI"]).ReadSection(kApprovalSection).size(), 1u);
}

TEST_F(ToolsTest, TheConfirmationComesOncePerCommandAndAgainAfterAChange)
{
    TViewSet first(nullptr, nullptr, nullptr), second(nullptr, nullptr, nullptr);
    first.ProjHdrSK3 = "FIRST";
    second.ProjHdrSK3 = "SECOND";
    first.ToolList = {"ToolCount=1", "Title0=Edit", "Prog0=/bin/editor", "WorkingDir0=/tmp",
                      "Parameters0=-a"};
    FSet.LoadFromProject(first);
    auto tool = [this] { return FSet.GetTool(0); };
    // Approval follows the command and the project: new parameters, a new program line or a new
    // working folder ask again, a new title does not, and the same command in a project with
    // another ProjHdrSK3 asks again, while going back to the first project does not.
    const struct {
        const char* Name;
        std::function<void()> Change;
        bool Asks;
    } steps[] = {
        {"the first run", [] {}, true},
        {"the same command", [] {}, false},
        {"other parameters", [&] { tool()->Parameters = "-b"; }, true},
        {"the changed command again", [] {}, false},
        {"another program line", [&] { tool()->Prog = "/bin/other"; }, true},
        {"another working folder", [&] { tool()->WorkingDir = "/"; }, true},
        {"a new title only", [&] { tool()->Title = "Renamed"; }, false},
        {"the same command in another project",
         [&] {
             FSet.StoreIntoProject(second);
             FSet.LoadFromProject(second);
         },
         true},
        {"the first project's command still approved", [&] { FSet.LoadFromProject(first); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        const size_t asked = Confirmations().size();
        const size_t started = FLauncher.Starts.size();
        // Queues a Yes only when none is waiting, so a step that did not ask hands its answer on
        // instead of piling up replies.
        if (FGateway.PendingAnswers() == 0)
            FGateway.Answer(mrYes);
        // Every step starts once, whether it asked or not.
        EXPECT_TRUE(tool()->Execute({}, {}));
        EXPECT_EQ(Confirmations().size(), asked + (step.Asks ? 1 : 0));
        EXPECT_EQ(FLauncher.Starts.size(), started + 1);
    }
}

TEST_F(ToolsTest, EachFailureIsToldAndNothingStarts)
{
    // Asks tells whether the confirmation comes before the failure; Logged tells whether a new
    // exception with kCategory reaches FLog. Blank or empty-quoted programs fail before asking and
    // log nothing, a missing folder or a NUL fails before asking but logs, and launcher errors
    // come after the Yes.
    const struct {
        const char* Name;
        std::string Prog, WorkingDir;
        std::string LauncherError;
        std::vector<std::string> Messages;
        bool Asks;
        bool Logged;
    } cases[] = {
        {"a blank program line", "  ", "", "", {kMissingPart}, false, false},
        {"a program line of empty quotes", "\"\"", "/tmp", "", {kMissingPart}, false, false},
        {"a missing program",
         "/nonexistent/editor $P.txt",
         "/tmp",
         "Unable to start \"/nonexistent/editor\": gone",
         {std::string(kExecutionFailed) + "/nonexistent/editor " + TempPath() + "/$P.txt"},
         true,
         true},
        {"a working folder that is not there",
         "editor",
         "/nonexistent/folder",
         "",
         {kUnableToInvoke},
         false,
         true},
        {"a working folder that cannot be entered",
         "editor",
         "/tmp",
         std::string(kCannotEnterFolder) + "/tmp: Permission denied",
         {kUnableToInvoke},
         true,
         true},
        {"a NUL in the command", std::string("editor a\0b", 10), "/tmp", "", {kUnableToInvoke}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FGateway.Calls.clear();
        FLauncher.Starts.clear();
        // An empty LauncherError lets the launcher succeed, so those cases must fail earlier.
        FLauncher.Error = c.LauncherError;
        const int logged = FLog.Count();
        TTool& tool = OneTool(c.Prog, c.WorkingDir);
        FGateway.Answer(mrYes);
        // Execute returns false for every failure, and the launcher records no start.
        EXPECT_FALSE(tool.Execute({"note"}, {}));
        EXPECT_EQ(Confirmations().size(), c.Asks ? 1u : 0u);
        std::vector<std::string> errors;
        for (const auto& call : FGateway.Calls)
            if (call.Type == mtError)
                errors.push_back(call.Text);
        EXPECT_EQ(errors, c.Messages);
        EXPECT_EQ(FLog.Count() > logged, c.Logged) << LogText();
        if (c.Logged) {
            EXPECT_EQ(FLog.Items(FLog.Count() - 1)->Category, kCategory);
        }
        EXPECT_TRUE(FLauncher.Starts.empty());
        // Cases that fail before asking leave the Yes queued; this Message call uses it up so the
        // next case starts with none.
        if (FGateway.PendingAnswers() > 0)
            FGateway.Message({}); // the answer nobody asked for
    }
}

TEST_F(ToolsTest, AnsweringNoStartsNothingAndWritesNoFile)
{
    OneTool("editor $P.txt", "/tmp");
    FGateway.Answer(mrNo);
    Click(0);
    EXPECT_TRUE(FLauncher.Starts.empty());
    // Nothing is written to the temporary folder before approval.
    EXPECT_FALSE(FileSystem().Exists(TempPath() + "/$P.txt"));
    // Asked again next time: a refusal is not remembered.
    FGateway.Answer(mrYes);
    Click(0);
    EXPECT_EQ(Confirmations().size(), 2u);
    EXPECT_EQ(FLauncher.Starts.size(), 1u);
}

// The UTF-8 bytes of a code point (written out: Qt's conversions drop a leading byte order mark).
std::string Utf8Of(char32_t code)
{
    // Standard UTF-8: one byte below 0x80, two below 0x800, three below 0x10000 and four above;
    // e.g. 0x2028 gives E2 80 A8.
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

// What the confirmation shows of a command: every character that could draw a false line, reorder
// the text or hide in it is written out; letters of any script stay as they are.
TEST(ToolConfirmationText, InvisibleAndReorderingCharactersAreWrittenOutAndLettersStay)
{
    // Each listed code point and each range below must come back as <U+XXXX> with at least four
    // hex digits, e.g. 0xE0001 as <U+E0001>.
    std::vector<char32_t> escaped = {0x2028, 0x2029, 0x0085, 0xFEFF, 0x00AD, 0x061C, 0x2060, 0xFFF9, 0xE0001};
    for (char32_t c = 0x202A; c <= 0x202E; ++c)
        escaped.push_back(c);
    for (char32_t c = 0x2066; c <= 0x2069; ++c)
        escaped.push_back(c);
    for (char32_t c = 0x200B; c <= 0x200F; ++c)
        escaped.push_back(c);
    // Every control below 0x20, tab and newline included, and 0x7F are escaped as well.
    for (char32_t c = 0x00; c < 0x20; ++c)
        escaped.push_back(c);
    escaped.push_back(0x7F);
    for (const char32_t c : escaped) {
        char code[16];
        std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
        SCOPED_TRACE(code);
        EXPECT_EQ(UTools::ShownInConfirmation("a" + Utf8Of(c) + "b"), std::string("a") + code + "b");
    }
    // Letters of several scripts, a no-break space, an emoji and text that only looks like an
    // escape all pass unchanged.
    for (const char* kept :
         {"plain /usr/bin/editor -x", "caf\u00e9 Stra\u00dfe \u65e5\u672c \u0627\u0644\u0639",
          "\u00a0no-break space", "\U0001F600", "<U+202E> typed as text"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(UTools::ShownInConfirmation(kept), kept);
    }
    // Bytes that do not form valid UTF-8 are shown one by one as <0xXX>, while a valid sequence
    // for an escaped character still shows as its code point.
    const struct {
        std::string Bytes, Shown;
    } broken[] = {
        {"a\xff"
         "b",
         "a<0xFF>b"},
        {"\xc3", "<0xC3>"},                     // cut short
        {"\xc0\xaf", "<0xC0><0xAF>"},           // overlong "/"
        {"\xed\xa0\x80", "<0xED><0xA0><0x80>"}, // a surrogate
        {"\xe2\x80", "<0xE2><0x80>"},           // a separator cut short
        {"\xe2\x80\xae"
         "x",
         "<U+202E>x"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.Shown);
        EXPECT_EQ(UTools::ShownInConfirmation(b.Bytes), b.Shown);
    }
}

// A project's command that tries to draw a false working folder or to disguise the program's name
// is shown written out, and the question's default answer is No: Enter never starts it.
TEST_F(ToolsTest, ADisguisedCommandIsShownWrittenOutAndEnterAnswersNo)
{
    FSet.Name = "Notes\u202E";
    // The quoted parameters hold line separators that would draw a second "Working folder" line
    // pointing at /home.
    OneTool("\"/opt/tools/\u202Etxt.exe\"", "/tmp", "\"-x\u2028Working folder:\u2028    /home\"");
    FGateway.Answer(mrNo);
    Click(0);
    const std::vector<std::string> asked = Confirmations();
    ASSERT_EQ(asked.size(), 1u);
    for (const char* hidden : {"\u2028", "\u202E"})
        EXPECT_EQ(asked[0].find(hidden), std::string::npos);
    EXPECT_NE(asked[0].find("The project \"Notes<U+202E>\""), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("Program:\r\n    /opt/tools/<U+202E>txt.exe\r\n"), std::string::npos) << asked[0];
    // The parameters lose their quotes and show their separators written out, so the real Working
    // folder line with /tmp follows them.
    EXPECT_NE(
        asked[0].find("\r\n    -x<U+2028>Working folder:<U+2028>    /home\r\nWorking folder:\r\n    /tmp"),
        std::string::npos)
        << asked[0];
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbYesNo);
    // With No as the default button, pressing Enter refuses the run.
    EXPECT_EQ(FGateway.Calls[0].DefaultButton, mbNo);
    EXPECT_TRUE(FLauncher.Starts.empty());
}

TEST_F(ToolsTest, ALowerCaseTokenWritesNoFileButTheParameterFileIsRenewed)
{
    // A stale $Q.PRM is placed first; a run with empty QText removes it rather than leaving the
    // old content.
    WriteFileBytes(TempPath() + "/$Q.PRM", "old parameters");
    OneTool("editor $p.txt", "/tmp", "x $Q.PRM");
    FGateway.Answer(mrYes);
    Click(0);
    ASSERT_EQ(FLauncher.Starts.size(), 1u);
    EXPECT_FALSE(FileSystem().Exists(TempPath() + "/$p.txt"));
    EXPECT_FALSE(FileSystem().Exists(TempPath() + "/$Q.PRM")) << "nothing fills QText";

    FSet.QText = {"q"};
    // The command is already approved, so no answer is queued and the run writes QText, each line
    // newline-terminated, to $Q.PRM.
    FSet.GetTool(0)->Execute({}, FSet.QText);
    EXPECT_EQ(ReadFileBytes(TempPath() + "/$Q.PRM"), "q\n");
}

TEST_F(ToolsTest, ATokenFileIsReplacedNotFollowedWhenALinkStandsInItsPlace)
{
    TTempDir elsewhere;
    const std::string target = elsewhere.File("victim");
    WriteFileBytes(target, "keep");
    // A link at the $P path points outside the folder; the run must put a regular file in its
    // place and leave the target's content alone.
    std::filesystem::create_symlink(target, TempPath() + "/$P.txt");
    OneTool("editor $P.txt", "/tmp");
    FGateway.Answer(mrYes);
    Click(0);
    EXPECT_EQ(ReadFileBytes(target), "keep");
    EXPECT_EQ(ReadFileBytes(TempPath() + "/$P.txt"), "first line\nsecond line\n");
}

TEST_F(ToolsTest, TwoToolsWithOneTitleEachRunTheirOwnProgram)
{
    Load({"ToolCount=2", "Title0=Edit", "Prog0=/bin/first", "WorkingDir0=/tmp", "Title1=Edit",
          "Prog1=/bin/second", "WorkingDir1=/tmp"});
    // Answer returns the gateway, so replies chain; one reply is queued for each click.
    FGateway.Answer(mrYes).Answer(mrYes);
    Click(0);
    Click(1);
    ASSERT_EQ(FLauncher.Starts.size(), 2u);
    EXPECT_EQ(FLauncher.Starts[0].Arguments, std::vector<std::string>{"/bin/first"});
    EXPECT_EQ(FLauncher.Starts[1].Arguments, std::vector<std::string>{"/bin/second"});
}

TEST_F(ToolsTest, AnEntryWhoseToolIsGoneRunsTheCallbackAndLogsToolNotFound)
{
    Load({"ToolCount=1", "Title0=Edit", "Prog0=/bin/first"});
    FSet.BuildMenu();
    const std::function<void()> stale = FMenu.Entries[0].Click;
    Load({"ToolCount=1", "Title0=Edit", "Prog0=/bin/other"}); // reloaded, the menu not rebuilt
    // The new tool has the same title, yet the old entry does not run it. The callback still runs,
    // then kToolNotFound is logged under kSetUnit and kExecuteSelected, and nothing starts.
    stale();
    EXPECT_EQ(FBeforeRuns, 1);
    EXPECT_TRUE(FLauncher.Starts.empty());
    EXPECT_EQ(LogText(), std::string(kSetUnit) + "." + kExecuteSelected + ": " + kToolNotFound + "\n");
    EXPECT_EQ(FLog.Items(0)->Category, kCategory);
}

TEST_F(ToolsTest, TheFilesOfTheRunsAreRemovedWithTheSet)
{
    std::string pFile;
    {
        // A set with a null menu, log and callback can still run a tool.
        TToolSet set(nullptr, nullptr, nullptr, "", "");
        TTool* tool = set.AddTool("Edit");
        tool->Prog = "editor $P.txt";
        tool->WorkingDir = "/tmp";
        FGateway.Answer(mrYes);
        ASSERT_TRUE(tool->Execute({"text"}, {"q"}));
        pFile = TempPath() + "/$P.txt";
        EXPECT_TRUE(FileSystem().Exists(pFile));
        EXPECT_TRUE(FileSystem().Exists(TempPath() + "/$Q.PRM"));
    }
    // Destroying the set deleted both files its run wrote.
    EXPECT_FALSE(FileSystem().Exists(pFile));
    EXPECT_FALSE(FileSystem().Exists(TempPath() + "/$Q.PRM"));
}

TEST_F(ToolsTest, AProjectsToolsAreItsOwnAndAFilledWorkingFolderGoesBackIntoItsToolList)
{
    TViewSet project(nullptr, nullptr, nullptr);
    project.ToolList = {"ToolCount=1", "Title0=Edit", "Prog0=/usr/bin/editor"};
    // The set keeps the project pointer, and the working folder filled by the run is written back
    // into project.ToolList at once.
    FSet.LoadFromProject(project);
    ASSERT_EQ(FSet.Count(), 1);
    EXPECT_EQ(FSet.Project(), &project);
    FGateway.Answer(mrYes);
    ASSERT_TRUE(FSet.GetTool(0)->Execute({}, {}));
    EXPECT_EQ(FLauncher.Starts[0].Folder, "/usr/bin");
    EXPECT_EQ(project.ToolList, (TStringLines{"ToolCount=1", "Title0=Edit", "Prog0=/usr/bin/editor",
                                              "WorkingDir0=/usr/bin", "Parameters0="}));
}

// --- a real process ------------------------------------------------------------------------------------

TEST(ToolsRealProcess, AToolStartsDetachedInItsFolderWithItsArgumentsAndTheNoteFile)
{
    TTempDir dir;
    TPrivateTempFolder temp(dir.Path());
    TSeamGuard<TTempFolder> tempGuard(&temp, InstallTempFolder);
    TScriptedGateway gateway;
    TSeamGuard<TGateway> gatewayGuard(&gateway, InstallGateway);
    const std::string work = dir.File("work folder");
    std::filesystem::create_directory(work);
    const std::string script = dir.File("tool.sh");
    // The script writes out.part and then renames it, so out.txt appears only when complete; it
    // records its working folder, each argument followed by '|', and the content of its first
    // argument.
    WriteFileBytes(script, "#!/bin/sh\n"
                           "{ pwd; printf '%s|' \"$@\"; echo; cat \"$1\"; } > out.part\n"
                           "mv out.part out.txt\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    TToolSet set(nullptr, nullptr, nullptr, "", "");
    TTool* tool = set.AddTool("Script");
    tool->Prog = "\"" + script + "\" $P.txt";
    tool->WorkingDir = work;
    // The quotes make two words into one argument and ';' stays a plain argument, showing that no
    // shell reads the command.
    tool->Parameters = "\"two words\" ;";
    gateway.Answer(mrYes);
    ASSERT_TRUE(tool->Execute({"note text"}, {}));

    const std::string out = work + "/out.txt";
    // The process runs detached and Execute returns before it finishes, so this polls up to 3000
    // times 10 ms, about 30 seconds.
    for (int i = 0; i < 3000 && !FileSystem().Exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFileBytes(out), work + "\n" + temp.Path() + "/$P.txt|two words|;|\nnote text\n");
}

} // namespace
