#pragma once
// External tools: programs that a project names and that the user starts from the main window's
// Tools menu on the current item. The program's one tool set holds the tools of the project
// whose view window was activated last; a tool's program line and parameters may name the file
// "$P.ext" (the active note's text) and " $Q.PRM" (a parameter file), both written into the
// private temporary folder that stands for "C:\TEMP".
//
// ToolList text, the lines of a project's ToolList memo, written in this order:
//   "ToolCount=" + number of tools (decimal)
//   per tool i from 0: "Title<i>=", "Prog<i>=", "WorkingDir<i>=", "Parameters<i>=" + the value
// Reading takes each value from the first line whose name (the text before the first "=") matches
// ignoring ASCII case; a missing line gives "", a missing or non-numeric count no tools.
//
// A tool is started as an argument vector, never through a shell: the program line and the
// parameters are split into arguments (double quotes group, as QProcess::splitCommand does) and
// the tokens are replaced inside the arguments. Tools come from project files that others write,
// so before a tool of a project first runs, and whenever its program line, working folder or
// parameters change, the user sees the program, its arguments and folder and confirms; the
// approval is kept in the user's settings, never in the project.
//
// User-interface thread only; a started tool runs as a separate process and is not watched.

#include "UBaseObj.h"
#include "UExceptions.h"
#include "UtlIniList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TExceptionSet;
class TViewSet;
class TWPRichText;

namespace UTools
{
inline constexpr const char* kUnit = "UTools";
inline constexpr const char* kSetUnit = "ToolSet";
inline constexpr const char* kExecute = "Execute";
inline constexpr const char* kExecuteSelected = "ExecuteSelected";
inline constexpr const char* kLoadFromList = "LoadFromList";
inline constexpr uint8_t kCategory = ecStorage;
inline constexpr const char* kToolNotFound = "Tool not found";
inline constexpr const char* kExecutionFailed = "Execution failed using\r\n";
inline constexpr const char* kMissingPart = "Missing part of tool specification";
inline constexpr const char* kUnableToInvoke = "Unable to invoke this tool at this time.";
inline constexpr const char* kCustomizeTools = "Customize Tools";
inline constexpr const char* kNewTool = "New Tool";
inline constexpr const char* kFixedTemp = "C:\\TEMP";
inline constexpr const char* kPToken = "$P";
inline constexpr const char* kQFile = "$Q.PRM";
inline constexpr const char* kToolCount = "ToolCount";
inline constexpr const char* kTitle = "Title";
inline constexpr const char* kProg = "Prog";
inline constexpr const char* kWorkingDir = "WorkingDir";
inline constexpr const char* kParameters = "Parameters";
// More tools than anyone configures: a larger count in a project file is cut to it (logged).
inline constexpr int32_t kMaxToolCount = 1000;
inline constexpr const char* kCountCut = "ToolCount cut to 1000: ";
inline constexpr const char* kNoWorkingDir = "Unable to enter the working folder ";
inline constexpr const char* kNulInCommand = "A tool's command holds a NUL character: ";
inline constexpr const char* kApprovalNotKept = "The approval of a tool could not be kept: ";
// The confirmation before a tool's command first runs.
inline constexpr const char* kConfirmCaption = "Start a Tool";
inline constexpr const char* kConfirmStart = "The project \"";
inline constexpr const char* kConfirmWants = "\" asks to start this program:\r\n\r\n";
inline constexpr const char* kConfirmProgram = "Program:\r\n    ";
inline constexpr const char* kConfirmArguments = "\r\nArguments:";
inline constexpr const char* kConfirmNoArguments = " none";
inline constexpr const char* kConfirmFolder = "\r\nWorking folder:\r\n    ";
inline constexpr const char* kConfirmQuestion =
    "\r\n\r\nA tool can do anything you can do. Start it only when you trust the project it came "
    "with. You are asked again whenever the tool's command changes.\r\n\r\nStart the program?";
// The text as the confirmation shows it: every control, format (bidirectional controls,
// zero-width characters, the byte order mark) and line or paragraph separator character written
// as "<U+XXXX>", and every byte that is not part of well-formed UTF-8 as "<0xXX>", so that no
// part of a command can draw false lines or disguise what it names. Other characters stay.
std::string ShownInConfirmation(const std::string& text);
// Where approvals are kept in the settings file: one key per approved project and command.
inline constexpr const char* kApprovalSection = "ToolApprovals";
} // namespace UTools

// The Tools menu of the main window, as the tool set fills it.
class TToolsMenuPort
{
public:
    virtual ~TToolsMenuPort() = default;
    // Removes every entry, the last first.
    virtual void Clear() = 0;
    // Appends an enabled entry with the caption; a click calls onClick (the entry owns it).
    virtual void AddTool(const std::string& caption, std::function<void()> onClick) = 0;
    virtual void AddSeparator() = 0;
    // Appends "Customize Tools", which opens the project options on the tools page.
    virtual void AddCustomize() = 0;
};

// Which tool commands the user has allowed to start.
class TToolApprovals
{
public:
    virtual ~TToolApprovals() = default;
    virtual bool IsApproved(const std::string& key) = 0;
    // Throws Exception when the approval cannot be kept.
    virtual void Approve(const std::string& key) = 0;
};

// Approvals kept in a settings file, section [ToolApprovals], one key per approval.
class TSettingsToolApprovals : public TToolApprovals
{
public:
    explicit TSettingsToolApprovals(std::string settingsFile) : FFile(std::move(settingsFile)) {}
    bool IsApproved(const std::string& key) override;
    void Approve(const std::string& key) override;

private:
    std::string FFile;
};

class TToolSet;

// What a tool would start: the program and its arguments with the tokens replaced, the folder
// it runs in, and the temporary files of the run.
struct TToolCommand {
    std::vector<std::string> Arguments;     // the program first
    std::vector<std::string> ProgArguments; // the program line's own part of Arguments
    std::string Folder;                     // the working folder as the process gets it
    std::string PFile;                      // the "$P" file's name in the temporary folder ("": none)
};

// One tool. Created and owned by its tool set.
class TTool : public TBaseObj
{
public:
    explicit TTool(TToolSet& owner, std::string title) : Title(std::move(title)), FOwner(&owner) {}

    // Starts the tool with the "$P" text and the "$Q.PRM" text; true when a process was started.
    // Failures are told to the user (and, while preparing, logged); nothing is raised.
    bool Execute(const TStringLines& pText, const TStringLines& qText);

    // The command of a run, the tokens replaced with files of the temporary folder at `tempPath`.
    // Pure: touches no file. REQUIRES: WorkingDir is filled (DefaultWorkingDir).
    TToolCommand Resolve(const std::string& tempPath) const;
    // WorkingDir when it is not blank, else the program's folder (without its final separator),
    // else "C:\TEMP".
    std::string DefaultWorkingDir() const;
    // The key of the approval of this tool's command in the project of its set.
    std::string ApprovalKey() const;

    std::string Title;
    std::string Prog;
    std::string WorkingDir;
    std::string Parameters;

private:
    TToolSet* FOwner;
};

// The program's tool set. Starting a tool first runs the before-run callback (which commits the
// open view windows and fills PText).
class TToolSet : public TBaseObj
{
public:
    using TBeforeRun = std::function<void()>;

    // `menu` and `log` are borrowed and may be null; `folder` is kept, not used.
    TToolSet(TToolsMenuPort* menu, TExceptionSet* log, TBeforeRun beforeRun, std::string folder,
             std::string name);
    // Removes the temporary files that its runs wrote.
    ~TToolSet() override;
    TToolSet(const TToolSet&) = delete;
    TToolSet& operator=(const TToolSet&) = delete;

    void Clear();
    TTool* AddTool(const std::string& title);
    // Takes the tool out of the list and frees it; nothing when it is not one of the set's.
    void RemoveTool(TTool* tool);
    TTool* GetTool(int index) const;
    int Count() const { return static_cast<int>(Tools.size()); }
    // The last tool whose Title equals the text exactly; nil when none.
    TTool* FindTool(const std::string& title) const;
    // The tool of the handle; nil when it is none of the set's (any more).
    TTool* ToolOfHandle(TObjHandle handle) const;
    // Puts the tools in the order of the handles; tools not named keep their order after them.
    void SetOrder(const std::vector<TObjHandle>& handles);

    // Replaces the tools by those of ToolListText.
    void LoadFromList();
    void LoadIfEmpty();
    // Rewrites ToolListText from the tools.
    void SaveToList();
    // Rebuilds the Tools menu: one entry per tool (each bound to its own tool), a separator when
    // there are tools, "Customize Tools".
    void BuildMenu();
    void ClearMenu();
    // The click of a tool's entry: the before-run callback, then the tool; "Tool not found" is
    // logged when the tool is gone.
    void ExecuteSelected(TObjHandle tool);

    // The tools of the project: Name := its title, ToolListText := its ToolList, LoadFromList and
    // LoadIfEmpty; runs and approvals belong to that project from then on.
    void LoadFromProject(TViewSet& viewSet);
    // SaveToList, and the project's ToolList := ToolListText.
    void StoreIntoProject(TViewSet& viewSet);
    // The project whose tools are loaded, while it lives; nil otherwise.
    TViewSet* Project() const;
    // What names the project in approvals: its file's path, else its project key.
    const std::string& ProjectIdentity() const { return FProjectIdentity; }

    std::vector<std::unique_ptr<TTool>> Tools;
    TStringLines ToolListText;
    TStringLines PText;
    TStringLines QText;
    TToolsMenuPort* ToolsMenu;
    TBeforeRun BeforeRun;
    std::string Name;
    std::string Folder;
    TExceptionSet* ExceptionSet;
    // Where approvals are kept (borrowed); without one every run of a tool asks.
    TToolApprovals* Approvals = nullptr;

private:
    friend class TTool;
    void Report(const char* unit, const char* routine, const std::string& message);
    // A run filled a tool's WorkingDir: the project's ToolList follows.
    void WorkingDirFilled();
    // A run wrote this file of the temporary folder; it is removed with the set.
    void Wrote(const std::string& path) { FWritten.insert(path); }

    TObjHandle FProject = 0;
    std::string FProjectIdentity;
    std::set<std::string> FWritten;
};

// The note's text for the "$P" file, one entry a line: its selected text when it has a selection,
// else all its lines.
TStringLines NoteTextLines(const TWPRichText& note);

// Splits a command line into arguments as QProcess::splitCommand does: blanks separate, double
// quotes group, three quotes in a row stand for one.
std::vector<std::string> SplitCommandLine(const std::string& line);
// The arguments as one line for the user: each argument holding a blank or quote in double quotes.
std::string CommandLineText(const std::vector<std::string>& arguments);

// Starts the program arguments[0] detached in the folder through the process-start seam; 0 when
// it started, -1 when it could not be started (the reason in `error`).
int RunCommandLine(const std::vector<std::string>& arguments, const std::string& folder, std::string& error);
