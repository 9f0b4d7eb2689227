/*
 * Implements external tools: a tool's program line and parameters are split into argument vectors,
 * their "$P" and "$Q.PRM" tokens are pointed at files of the temporary folder, and the result is
 * started detached, never through a shell. A click runs ExecuteSelected, which calls BeforeRun,
 * finds the tool by handle and calls Execute. Execute fills a blank WorkingDir (and writes it back
 * into the project), resolves the command and checks it. It then asks the user for approval unless
 * the hash of the project and command is already approved, rewrites the temporary files and starts
 * the process. ToolListText sits between a project's ToolList memo and Tools (LoadFromList,
 * SaveToList), and every temporary file a run writes is recorded so that the set's destructor
 * deletes it.
 */
#include "tools/UTools.h"

#include "Exception.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "IniFile.h"
#include "Process.h"
#include "QZip.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/ViewSet.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <unordered_map>

using namespace UTools;

namespace
{

// The value written for an approved key; IsApproved accepts only this exact text, so a key holding
// anything else counts as not approved.
constexpr const char* kApproved = "YES";

// The token "$P" + "." + three characters at the first "$P" of the arguments, replaced by the
// file of that name in the temporary folder. Only the first "$P" counts: when it forms no token
// nothing is replaced. Returns the file's name, "" when there was no token. Characters of the
// extension that could lead out of the folder become "_".
std::string ReplacePToken(std::vector<std::string>& arguments, const std::string& tempPath)
{
    // Only the first argument that holds "$P" decides; later arguments are never looked at, even
    // when this one forms no token.
    for (std::string& argument : arguments) {
        const size_t at = argument.find(kPToken);
        if (at == std::string::npos)
            continue;
        // The token needs six characters: "$P", the dot and three more. For example, "$P.tx" at 0
        // in a five-character argument gives 0 + 6 > 5, so nothing is replaced and "" is returned.
        if (at + 6 > argument.size() || argument[at + 2] != '.')
            return {};
        // The extension keeps its dot: four characters, such as ".txt".
        std::string extension = argument.substr(at + 2, 4);
        for (char& c : extension)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127)
                c = '_';
        const std::string name = std::string(kPToken) + extension;
        // The six token characters give way to the full path. For example, "$P.txt" with tempPath
        // "/t" becomes "/t/$P.txt", and the bare name "$P.txt" is returned for writing the file.
        argument.replace(at, 6, tempPath + "/" + name);
        return name;
    }
    return {};
}

// Every "$Q.PRM" that follows a blank of the parameters becomes the parameter file's path.
// `leadingBlank`: the parameters' text begins with a blank, so their first argument follows one.
void ReplaceQToken(std::vector<std::string>& arguments, const std::string& tempPath, bool leadingBlank)
{
    const std::string token = kQFile;
    const std::string path = tempPath + "/" + token;
    for (size_t k = 0; k < arguments.size(); ++k) {
        std::string& argument = arguments[k];
        for (size_t at = argument.find(token); at != std::string::npos; at = argument.find(token, at)) {
            // Inside an argument, only a space right before the token counts, which happens only
            // in quoted arguments. At an argument's start, the token follows a blank when this is
            // not the first argument (splitting is on blanks) or when the parameters text began
            // with one. For example, " $Q.PRM" is replaced, "x$Q.PRM" is not.
            const bool afterBlank = at > 0 ? argument[at - 1] == ' ' : (k > 0 || leadingBlank);
            if (afterBlank) {
                argument.replace(at, token.size(), path);
                // The search resumes past the inserted path because the path itself ends in
                // "$Q.PRM"; searching from `at` would find it again and never end.
                at += path.size();
            } else {
                at += token.size();
            }
        }
    }
}

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when the bytes there
// are no such sequence (a stray byte, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t Utf8Sequence(const std::string& text, size_t at, char32_t& code)
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms;
    // bytes F5 and up could only reach past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Too few bytes remain for the sequence the lead byte announces.
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // `least` catches overlong forms that the lead ranges let through. For example, E0 80 80
    // decodes to 0, which is below 0x800, so it is rejected. For C3 A9, (0x03 << 6) | 0x29 = 0xE9,
    // which is at least 0x80, so the length is 2.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Characters that show nothing, or that move, reorder or break the text around them: controls,
// format characters (the bidirectional controls, zero-width characters, the byte order mark) and
// the line and paragraph separators.
bool Invisible(char32_t code)
{
    // The Unicode general category comes from Qt's tables.
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string UTools::ShownInConfirmation(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t length = Utf8Sequence(text, at, code);
        // A byte that starts no well-formed sequence is shown on its own, and decoding restarts at
        // the very next byte. This keeps one bad byte from hiding the characters after it.
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[at]);
            shown += "<0x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
            shown += '>';
            ++at;
            continue;
        }
        if (Invisible(code)) {
            shown += "<U+";
            // The hex digits are as few as the code point allows, but never fewer than four. For
            // example, U+200E gives "<U+200E>", U+E0001 gives "<U+E0001>", and U+10FFFF gives six
            // digits.
            const int digits = code > 0xFFFF ? (code > 0xFFFFF ? 6 : 5) : 4;
            for (int d = digits - 1; d >= 0; --d)
                shown += kHex[(code >> (4 * d)) & 15];
            shown += '>';
        } else {
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
}

namespace
{

std::string LinesText(const TStringLines& lines)
{
    // Every line ends in "\n", the last one too; no lines give "".
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Deletes the file of the temporary folder when it is there; raises when it stays.
void DeleteTempFile(const std::string& path)
{
    TFileSystem& files = FileSystem();
    // IsLink is checked as well as Exists so that a link at the path is deleted too. An exception
    // is raised only when a delete was tried and failed.
    if ((files.Exists(path) || files.IsLink(path)) && !files.Delete(path))
        throw Exception("Unable to delete " + path);
}

} // namespace

// --- approvals ---------------------------------------------------------------------------------------

bool TSettingsToolApprovals::IsApproved(const std::string& key)
{
    // Without a settings file, nothing is ever approved, so every run asks.
    return !FFile.empty() && TIniFile(FFile).ReadString(kApprovalSection, key, "") == kApproved;
}

void TSettingsToolApprovals::Approve(const std::string& key)
{
    // Execute catches this exception, logs it and still starts the tool the user confirmed.
    if (FFile.empty())
        throw Exception("No settings file to keep it in.");
    TIniFile(FFile).WriteString(kApprovalSection, key, kApproved);
}

// --- the note's text -------------------------------------------------------------------------------

TStringLines NoteTextLines(const TWPRichText& note)
{
    // With a selection, U+2028 line separators in the selected text become line breaks before the
    // split, so each of them starts a new entry.
    const QStringList lines =
        note.HasSelection()
            ? note.SelectedText().replace(QChar(0x2028), QLatin1Char('\n')).split(QLatin1Char('\n'))
            : note.Lines();
    TStringLines text;
    for (const QString& line : lines)
        text.push_back(line.toUtf8().toStdString());
    return text;
}

// --- command lines -----------------------------------------------------------------------------------

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> arguments;
    // An empty or blank line gives no arguments, which Execute reports as a missing part.
    for (const QString& argument : QProcess::splitCommand(QString::fromUtf8(line)))
        arguments.push_back(argument.toUtf8().toStdString());
    return arguments;
}

std::string CommandLineText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text += ' ';
        // An empty argument is written as "" so that it stays visible. A quote inside becomes
        // three quotes, the form SplitCommandLine reads back as one: a"b is written as "a"""b".
        if (argument.empty() || argument.find_first_of(" \t\"") != std::string::npos)
            text += '"' + UtlStr::ReplaceAll(argument, "\"", "\"\"\"") + '"';
        else
            text += argument;
    }
    return text;
}

int RunCommandLine(const std::vector<std::string>& arguments, const std::string& folder, std::string& error)
{
    return ProcessStarter().StartDetachedIn(arguments, folder, error) ? 0 : -1;
}

// --- one tool ----------------------------------------------------------------------------------------

std::string TTool::DefaultWorkingDir() const
{
    // A WorkingDir of blanks only counts as unset.
    if (!UtlStr::Trim(WorkingDir).empty())
        return WorkingDir;
    const std::vector<std::string> arguments = SplitCommandLine(Prog);
    if (arguments.empty())
        return kFixedTemp;
    // The folder of the program's argument, not of the whole line. A bare program name has no
    // folder and falls back to "C:\TEMP".
    const std::string folder = FolderOfPath(arguments.front());
    return folder.empty() ? std::string(kFixedTemp) : folder;
}

TToolCommand TTool::Resolve(const std::string& tempPath) const
{
    TToolCommand command;
    command.ProgArguments = SplitCommandLine(Prog);
    // The program line and the parameters get their "$P" token independently. When both have one,
    // the parameters' file is the one written (see PFile below).
    const std::string progFile = ReplacePToken(command.ProgArguments, tempPath);
    std::vector<std::string> parameters = SplitCommandLine(Parameters);
    const std::string parameterFile = ReplacePToken(parameters, tempPath);
    ReplaceQToken(parameters, tempPath, !Parameters.empty() && Parameters.front() == ' ');
    command.PFile = parameterFile.empty() ? progFile : parameterFile;
    command.Arguments = command.ProgArguments;
    command.Arguments.insert(command.Arguments.end(), parameters.begin(), parameters.end());
    std::string rest;
    // A working folder naming the fixed temp path, or a folder under it, is moved into the private
    // temporary folder, its rest passed through SafeName. Any other folder is used as written.
    if (TTempFolder::IsFixedTempPath(WorkingDir, rest))
        command.Folder = rest.empty() ? tempPath : tempPath + "/" + TTempFolder::SafeName(rest);
    else
        command.Folder = WorkingDir;
    return command;
}

std::string TTool::ApprovalKey() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string* part : {&FOwner->ProjectIdentity(), &Prog, &WorkingDir, &Parameters}) {
        // Each part with its length, so that no two different commands give one text.
        const std::string length = std::to_string(part->size()) + ":";
        hash.addData(QByteArrayView(length.data(), static_cast<qsizetype>(length.size())));
        hash.addData(QByteArrayView(part->data(), static_cast<qsizetype>(part->size())));
    }
    // The key is SHA-256 as 64 hex characters. A change to the project identity, program line,
    // working folder or parameters gives a new key, so the user is asked again.
    return hash.result().toHex().toStdString();
}

bool TTool::Execute(const TStringLines& pText, const TStringLines& qText)
{
    TToolSet& set = *FOwner;
    TToolCommand command;
    try {
        // WorkingDir has to be filled before Resolve, which requires it, and before ApprovalKey,
        // which hashes it. WorkingDirFilled writes the filled value back into the project's
        // ToolList.
        if (UtlStr::Trim(WorkingDir).empty()) {
            WorkingDir = DefaultWorkingDir();
            set.WorkingDirFilled();
        }
        TTempFolder& temp = TempFolder();
        command = Resolve(temp.Path());
        // An argument holding a NUL byte stops the run: it is logged and the user is told the tool
        // cannot be invoked.
        for (const std::string& argument : command.Arguments)
            if (argument.find('\0') != std::string::npos)
                throw Exception(kNulInCommand + Title);
        if (!FileSystem().FolderExists(command.Folder))
            throw Exception(kNoWorkingDir + command.Folder);
        // A missing program is told to the user but not logged, unlike the exceptions below.
        if (command.ProgArguments.empty() || command.ProgArguments.front().empty()) {
            MessageDlg(kMissingPart, mtError, mbOK);
            return false;
        }

        const std::string key = ApprovalKey();
        // Without an approvals store, every run asks.
        if (!set.Approvals || !set.Approvals->IsApproved(key)) {
            // Every part of the command the user sees passes through ShownInConfirmation, so that
            // invisible or malformed characters show as codes.
            std::string text = std::string(kConfirmStart) + ShownInConfirmation(set.Name) + kConfirmWants +
                               kConfirmProgram + ShownInConfirmation(command.Arguments.front()) +
                               kConfirmArguments;
            if (command.Arguments.size() == 1)
                text += kConfirmNoArguments;
            for (size_t i = 1; i < command.Arguments.size(); ++i)
                text += "\r\n    " + ShownInConfirmation(command.Arguments[i]);
            text += kConfirmFolder + ShownInConfirmation(command.Folder) + kConfirmQuestion;
            // No is what Enter and Escape answer: only a click on Yes starts what was not approved.
            TMessageRequest question;
            question.Text = text;
            question.Caption = kConfirmCaption;
            question.Type = mtWarning;
            question.Buttons = mbYesNo;
            question.DefaultButton = mbNo;
            // Any answer other than Yes, Escape included, ends the run without starting anything.
            if (Gateway().Message(question) != mrYes)
                return false;
            if (set.Approvals) {
                try {
                    // A failure to keep the approval is logged only; the confirmed run goes on and
                    // the next run asks again.
                    set.Approvals->Approve(key);
                } catch (const std::exception& e) {
                    set.Report(kUnit, kExecute, kApprovalNotKept + std::string(e.what()));
                }
            }
        }

        if (!command.PFile.empty()) {
            // The old "$P" file is deleted even when there is no new text, so that a tool never
            // reads a file left by an earlier run.
            DeleteTempFile(temp.FilePath(command.PFile));
            if (!pText.empty())
                set.Wrote(temp.WriteFile(command.PFile, LinesText(pText)));
        }
        // "$Q.PRM" is always deleted, whether or not the command names it, and written only when
        // qText has lines.
        DeleteTempFile(temp.FilePath(kQFile));
        if (!qText.empty())
            set.Wrote(temp.WriteFile(kQFile, LinesText(qText)));
    } catch (const std::exception& e) {
        set.Report(kUnit, kExecute, e.what());
        MessageDlg(kUnableToInvoke, mtError, mbOK);
        return false;
    }

    std::string error;
    // Starting happens outside the try block: its failures come back in `error` rather than as
    // exceptions.
    if (RunCommandLine(command.Arguments, command.Folder, error) == 0)
        return true;
    set.Report(kUnit, kExecute, error);
    // An error that starts with kCannotEnterFolder gets the general message; any other error shows
    // the program line.
    if (error.rfind(kCannotEnterFolder, 0) == 0)
        MessageDlg(kUnableToInvoke, mtError, mbOK);
    else
        MessageDlg(kExecutionFailed + CommandLineText(command.ProgArguments), mtError, mbOK);
    return false;
}

// --- the set -----------------------------------------------------------------------------------------

TToolSet::TToolSet(TToolsMenuPort* menu, TExceptionSet* log, TBeforeRun beforeRun, std::string folder,
                   std::string name)
    : ToolsMenu(menu), BeforeRun(std::move(beforeRun)), Name(std::move(name)), Folder(std::move(folder)),
      ExceptionSet(log)
{
}

TToolSet::~TToolSet()
{
    // Each file recorded by Wrote is deleted once, as the set keeps the paths in a std::set.
    for (const std::string& path : FWritten)
        FileSystem().Delete(path);
}

void TToolSet::Report(const char* unit, const char* routine, const std::string& message)
{
    if (ExceptionSet)
        ExceptionSet->Add(unit, routine, message, kCategory);
}

void TToolSet::Clear()
{
    Tools.clear();
}

TTool* TToolSet::AddTool(const std::string& title)
{
    Tools.push_back(std::make_unique<TTool>(*this, title));
    return Tools.back().get();
}

void TToolSet::RemoveTool(TTool* tool)
{
    const auto found =
        std::find_if(Tools.begin(), Tools.end(), [tool](const auto& t) { return t.get() == tool; });
    if (found != Tools.end())
        Tools.erase(found);
}

TTool* TToolSet::GetTool(int index) const
{
    return index >= 0 && index < Count() ? Tools[static_cast<size_t>(index)].get() : nullptr;
}

TTool* TToolSet::FindTool(const std::string& title) const
{
    // Searching from the end makes the last tool with an equal Title win.
    for (auto tool = Tools.rbegin(); tool != Tools.rend(); ++tool)
        if ((*tool)->Title == title)
            return tool->get();
    return nullptr;
}

TTool* TToolSet::ToolOfHandle(TObjHandle handle) const
{
    for (const auto& tool : Tools)
        if (tool->Handle() == handle)
            return tool.get();
    return nullptr;
}

// Moving a tool out leaves a null pointer behind, so the `tool &&` test skips tools already
// placed. A repeated handle therefore places its tool once, and an unknown handle places nothing.
// For example, tools A, B, C with handles [C, A] become C, A, B.
void TToolSet::SetOrder(const std::vector<TObjHandle>& handles)
{
    std::vector<std::unique_ptr<TTool>> ordered;
    for (TObjHandle handle : handles)
        for (auto& tool : Tools)
            if (tool && tool->Handle() == handle)
                ordered.push_back(std::move(tool));
    for (auto& tool : Tools)
        if (tool)
            ordered.push_back(std::move(tool));
    Tools = std::move(ordered);
}

void TToolSet::LoadFromList()
{
    // Each name's first line, names upper-cased: one pass however many tools the list holds.
    std::unordered_map<std::string, std::string> values;
    for (const std::string& line : ToolListText) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            values.emplace(UtlStr::UpperCase(line.substr(0, equals)), line.substr(equals + 1));
    }
    auto value = [&values](const std::string& name) {
        const auto found = values.find(UtlStr::UpperCase(name));
        return found == values.end() ? std::string() : found->second;
    };
    // A missing or non-numeric count reads as 0, and a negative one is raised to 0.
    int32_t count = std::max<int32_t>(UtlStr::StrToIntDef(value(kToolCount), 0), 0);
    if (count > kMaxToolCount) {
        Report(kUnit, kLoadFromList, kCountCut + std::to_string(count));
        count = kMaxToolCount;
    }
    // The old tools are dropped only after the list has been read.
    Clear();
    for (int32_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Tool i reads the lines Title<i>, Prog<i>, WorkingDir<i> and Parameters<i>; a missing
        // line gives "".
        TTool* tool = AddTool(value(kTitle + n));
        tool->Prog = value(kProg + n);
        tool->WorkingDir = value(kWorkingDir + n);
        tool->Parameters = value(kParameters + n);
    }
}

void TToolSet::LoadIfEmpty()
{
    if (Tools.empty())
        LoadFromList();
}

void TToolSet::SaveToList()
{
    ToolListText.clear();
    // The count line comes first, then the four lines of each tool in index order, which is the
    // layout LoadFromList reads.
    ToolListText.push_back(std::string(kToolCount) + "=" + std::to_string(Tools.size()));
    for (size_t i = 0; i < Tools.size(); ++i) {
        const TTool& tool = *Tools[i];
        const std::string n = std::to_string(i);
        ToolListText.push_back(kTitle + n + "=" + tool.Title);
        ToolListText.push_back(kProg + n + "=" + tool.Prog);
        ToolListText.push_back(kWorkingDir + n + "=" + tool.WorkingDir);
        ToolListText.push_back(kParameters + n + "=" + tool.Parameters);
    }
}

void TToolSet::BuildMenu()
{
    if (!ToolsMenu)
        return;
    ToolsMenu->Clear();
    for (const auto& tool : Tools)
        ToolsMenu->AddTool(tool->Title, [this, handle = tool->Handle()] { ExecuteSelected(handle); });
    if (!Tools.empty())
        ToolsMenu->AddSeparator();
    ToolsMenu->AddCustomize();
}

void TToolSet::ClearMenu()
{
    if (ToolsMenu)
        ToolsMenu->Clear();
}

void TToolSet::ExecuteSelected(TObjHandle handle)
{
    // BeforeRun runs before the lookup because it commits the view windows and fills PText, which
    // Execute is then given.
    if (BeforeRun)
        BeforeRun();
    if (TTool* tool = ToolOfHandle(handle))
        tool->Execute(PText, QText);
    else
        Report(kSetUnit, kExecuteSelected, kToolNotFound);
}

void TToolSet::LoadFromProject(TViewSet& viewSet)
{
    Name = viewSet.ProjectManager ? viewSet.ProjectManager->GetTitle() : std::string();
    FProject = viewSet.Handle();
    // A project without a file name is identified by its project key, so its approvals stay apart
    // from those of projects that have files.
    FProjectIdentity = viewSet.ProjectManager ? viewSet.ProjectManager->GetFileName() : std::string();
    if (FProjectIdentity.empty())
        FProjectIdentity = "ProjHdrSK3:" + viewSet.ProjHdrSK3;
    ToolListText = viewSet.ToolList;
    LoadFromList();
    LoadIfEmpty();
}

void TToolSet::StoreIntoProject(TViewSet& viewSet)
{
    SaveToList();
    viewSet.ToolList = ToolListText;
}

TViewSet* TToolSet::Project() const
{
    // The result is null when the handle no longer names a live object, or names one that is not a
    // TViewSet.
    return dynamic_cast<TViewSet*>(TBaseObj::FromHandle(FProject));
}

void TToolSet::WorkingDirFilled()
{
    // When the project is gone, the filled WorkingDir stays in the tool only.
    if (TViewSet* project = Project())
        StoreIntoProject(*project);
}
