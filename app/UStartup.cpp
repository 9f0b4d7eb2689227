#include "UStartup.h"

#include "FMain.h"
#include "Gateway.h"
#include "ProgramFile.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UFileWriter.h"
#include "QZip.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "ULocations.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UVersion.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace UStartup
{

std::unique_ptr<TSystemParameterSet> SystemParameterSet;
std::unique_ptr<TVersionInformation> VersionInformation;
std::unique_ptr<TFileWriter> LogWriter;
std::unique_ptr<TExceptionSet> ExceptionSet;
std::unique_ptr<TStandardLocations> StandardLocations;
std::unique_ptr<TProjectDefn> ProjectDefn;
std::unique_ptr<TTableSet> TableSet;

namespace
{

struct TStoredSetting {
    const char* Section;
    const char* Key;
    const char* Default;
};

// The stored settings, in registration order. [Identification] LocalUserID follows with a new
// serial key as its default, then [Identification] LocalUsername.
const TStoredSetting kStoredSettings[] = {
    {"Font0", "FontName", "Arial"},
    {"Font0", "FontStyle", "Regular"},
    {"Font0", "FontSize", "10"},
    {"Font1", "FontName", "Arial"},
    {"Font1", "FontStyle", "Regular"},
    {"Font1", "FontSize", "10"},
    {"Font2", "FontName", "Arial"},
    {"Font2", "FontStyle", "Regular"},
    {"Font2", "FontSize", "10"},
    {"Font3", "FontName", "Arial"},
    {"Font3", "FontStyle", "Regular"},
    {"Font3", "FontSize", "10"},
    {"Font4", "FontName", "Arial"},
    {"Font4", "FontStyle", "Regular"},
    {"Font4", "FontSize", "10"},
    {"Application", "MaximizeOnStartup", "NO"},
    {"Application", "RestoreLastProject", "NO"},
    {"Application", "AddPersonalOrganizer", "NO"},
    {"Application", "AddToolsMenu", "NO"},
    {"DistributedProcessing", "DP_Address", "127.0.0.1"},
    {"DistributedProcessing", "DP_Username", "username"},
    {"DistributedProcessing", "DP_Password", "mossgate"},
    {"DistributedProcessing", "DP_Port", "21"},
    {"DistributedProcessing", "DP_UploadDirectory", "c:\\temp\\Uploads"},
    {"DistributedProcessing", "DP_DownloadDirectory", "c:\\temp\\Downloads"},
    {"DistributedProcessing", "DP_Mode", "Local"},
    {"FileSpecs", "LastProjectClosed", ""},
    {"ProjectDefaults", "MaximizeOnOpen", "NO"},
    {"ProjectDefaults", "EnableToolMenu", "NO"},
    {"ProjectDefaults", "AddImportedReferences", "NO"},
    {"ProjectDefaults", "AddExternalReferences", "NO"},
};

constexpr uint8_t kStoredKind = 2;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The path with its extension (after the last "." of the file name) replaced.
std::string ChangeExtension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + extension;
    return path + extension;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "*" and "?" wildcards, letters compared ignoring ASCII case.
bool MatchesMask(const std::string& name, const std::string& mask)
{
    size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || UpperAscii(mask[m]) == UpperAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// A template name whose parts could name a folder outside Applications.
bool UnsafeTemplateName(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// True when both files hold the same bytes.
bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    if (!left || !right)
        return false;
    char bufferA[65536], bufferB[65536];
    for (;;) {
        left.read(bufferA, sizeof bufferA);
        right.read(bufferB, sizeof bufferB);
        const auto gotA = left.gcount(), gotB = right.gcount();
        if (gotA != gotB || std::char_traits<char>::compare(bufferA, bufferB, static_cast<size_t>(gotA)) != 0)
            return false;
        if (gotA == 0)
            return left.eof() && right.eof();
    }
}

// A new serial key as the default user id; "" (reported) when no key can be made.
std::string NewUserID()
{
    try {
        return TAbstractSerialKey::AskNow();
    } catch (const std::exception& e) {
        ExceptionSet->Add(kUnit, kStartup, e.what(), kSystemCategory);
        return {};
    }
}

void Report(TExceptionSet* log, const std::string& unit, const std::string& routine,
            const std::string& message, uint8_t category)
{
    if (log)
        log->Add(unit, routine, message, category);
}

} // namespace

TStartupRecord ConfiguredRecord()
{
    TStartupRecord record;
    record.ProgramName = TVersionInformation::ExeBaseName();
    record.Title = "Tallowin II";
    record.ProductCode = "Tallowin";
    record.Copyright = "Copyright (c) the Tallowin authors";
    record.SingleProject = true;
    // The hand-over, view editing and the formula box follow the opposite of single-project mode.
    record.ProxyHandOver = !record.SingleProject;
    record.ViewEditing = !record.SingleProject;
    record.FormulaEditShown = !record.SingleProject;
    record.Configuration = "Tallowin";
    record.DefaultProject = "Corporate\\Support Tickets.QPK";
    record.ToolsMenu = true;
    record.IniFileName = "";
    record.DefaultViewCount = 1;
    record.DefaultViews[0].ShortId = "View 1";
    record.DefaultViews[0].LongId = "View 1";
    record.KeepBackups = true;
    return record;
}

int LastCharPos(const std::string& text, char c)
{
    const size_t position = text.rfind(c);
    return position == std::string::npos ? 0 : static_cast<int>(position) + 1;
}

bool FileCopy(const std::string& source, const std::string& target, TExceptionSet* log)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        Report(log, kCopyUnit, kFileCopy, "Cannot open file \"" + source + "\".", kStorageCategory);
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        Report(log, kCopyUnit, kFileCopy, "Cannot create file \"" + target + "\".", kStorageCategory);
        return false;
    }
    char buffer[65536];
    int64_t copied = 0;
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto got = in.gcount();
        if (got <= 0)
            break;
        if (!out.write(buffer, got)) {
            Report(log, kCopyUnit, kFileCopy, "Error writing file \"" + target + "\".", kStorageCategory);
            return false;
        }
        copied += got;
    }
    if (in.bad()) {
        Report(log, kCopyUnit, kFileCopy, "Error reading file \"" + source + "\".", kStorageCategory);
        return false;
    }
    out.close();
    if (!out) {
        Report(log, kCopyUnit, kFileCopy, "Error writing file \"" + target + "\".", kStorageCategory);
        return false;
    }
    return copied > 0;
}

void InstallApplicationPackages(const std::string& folder, const std::string& mask, TExceptionSet* log)
{
    struct TTemplate {
        std::string Source, Folder, Target;
    };
    std::vector<TTemplate> templates;
    for (const std::string& name : FolderEntries(folder)) {
        if (!MatchesMask(name, mask) || name.find('_') == std::string::npos)
            continue;
        if (UnsafeTemplateName(name)) {
            Report(log, kUnit, kInstallPackages, kTemplateRefused + name, kStorageCategory);
            continue;
        }
        const size_t split = static_cast<size_t>(LastCharPos(name, '_')) - 1;
        const std::string applicationFolder =
            folder + "/" + kApplicationsFolder + "/" + name.substr(0, split);
        templates.push_back(
            {folder + "/" + name, applicationFolder, applicationFolder + "/" + name.substr(split + 1)});
    }
    for (const auto& entry : templates) {
        std::error_code error;
        std::filesystem::create_directories(entry.Folder, error);
    }
    for (const auto& entry : templates) {
        if (!IsRegularFile(entry.Source))
            continue;
        if (!FileCopy(entry.Source, entry.Target, log))
            continue;
        // The template goes only when its copy holds every byte of it.
        if (SameContent(entry.Source, entry.Target))
            std::remove(entry.Source.c_str());
        else
            Report(log, kUnit, kInstallPackages, kTemplateNotVerified + entry.Source, kStorageCategory);
    }
}

bool Startup(TStartupRecord& record, TfmMain* mainWindow)
{
    const std::string programPath = ProgramFilePath();
    const std::string programFolder = FolderOf(programPath);

    SystemParameterSet = std::make_unique<TSystemParameterSet>(record.IniFileName);

    VersionInformation = std::make_unique<TVersionInformation>();
    VersionInformation->ProductName = record.Title;
    VersionInformation->LegalCopyright = record.Copyright;

    LogWriter = std::make_unique<TFileWriter>(TFWUtils::DefaultLogName(), FW_SHARED);

    ExceptionSet = std::make_unique<TExceptionSet>();
    ExceptionSet->LinkToExceptionLog(LogWriter.get());
    ExceptionSet->KeepSessionLines(LogWriter.get());
    ExceptionSet->HookApplication();
    ExceptionSet->StartSession(std::to_string(static_cast<long>(::getpid())));

    StandardLocations =
        std::make_unique<TStandardLocations>(programFolder, programFolder, ExceptionSet.get());
    StandardLocations->CheckDirectories();
    StandardLocations->RegisterParameters(*SystemParameterSet);
    // The tool set comes here once the model provides it.

    TableSet = std::make_unique<TTableSet>(kTableSetPrefix, ExceptionSet.get());
    DefineProjectTables(*TableSet);
    TableSet->RegisterDataSets(*SystemParameterSet);

    for (const auto& setting : kStoredSettings)
        SystemParameterSet->Register(setting.Section, setting.Key, setting.Default, kStoredKind);
    SystemParameterSet->Register(kIdentification, kLocalUserID, NewUserID(), kStoredKind);
    SystemParameterSet->Register(kIdentification, "LocalUsername", "", kStoredKind);
    SystemParameterSet->Load();
    // The cell set, the document list and the activation handler come here once the model
    // provides them; the main window sets the definition's hooks.
    ProjectDefn = std::make_unique<TProjectDefn>();
    QZip::DefineProjectFiles(*ProjectDefn, *StandardLocations, record.KeepBackups);

    bool failed = false;
    const bool startLoaded = false;
    const std::string manualPath = ChangeExtension(programPath, kManualExtension);

    const bool renew = TRWUtils::SwitchValue(kTemplateSwitch, kTemplateSwitchDefault) == kRenew;
    if (renew) {
        InstallApplicationPackages(programFolder, kProjectMask, ExceptionSet.get());
        InstallApplicationPackages(programFolder, kClipMask, ExceptionSet.get());
    }
    if (!FileFacts(manualPath).Exists)
        failed = true;
    // Opening the manual under "-L" "RENEW" and the start project need the document list.
    if (renew && !failed && record.KeepBackups && record.ProxyHandOver)
        TRWUtils::RegisterFileType(kFileTypeExtension, kFileTypeName, kFileTypeDescription, programPath, 0,
                                   true);

    if (mainWindow)
        mainWindow->ProjectLoadedAtStart = startLoaded;
    if (failed) {
        TMessageRequest request;
        request.Text = kReinstall;
        request.Type = mtError;
        request.Buttons = mbOK;
        Gateway().Message(request);
    }
    return !failed;
}

void Shutdown()
{
    const std::string programFolder = FolderOf(ProgramFilePath());
    try {
        if (SystemParameterSet)
            SystemParameterSet->Save();
        std::filesystem::current_path(programFolder);
    } catch (const std::exception& e) {
        Report(ExceptionSet.get(), kUnit, kShutdown, e.what(), kSystemCategory);
    }
    if (ExceptionSet)
        ExceptionSet->EndSession(kNormalTermination);

    ProjectDefn.reset();
    TableSet.reset();
    VersionInformation.reset();
    StandardLocations.reset();
    SystemParameterSet.reset();

    // The exception log goes last: everything freed before may still report to it. The writer's
    // back link lets go of it first; destroying it unhooks it from uncaught exceptions.
    if (LogWriter)
        LogWriter->SetExceptions(nullptr);
    ExceptionSet.reset();
}

} // namespace UStartup
