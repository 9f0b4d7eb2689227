#pragma once
// Start-up and shutdown of the program: the product configuration (TStartupRecord), the shared
// objects every layer uses, created in a fixed order and kept as program-wide globals, the
// installation of application templates and the registration of the project file type.
// Everything here runs on the user-interface thread, before and after the message loop.

#include "UExceptions.h"
#include "UStartupRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TExceptionSet;
class TFileWriter;
class TStandardLocations;
class TMultiDoc;
class TProjectDefn;
class TSystemParameterSet;
class TTableSet;
class TToolSet;
class TVersionInformation;
class TWqCellSet;
class TfmMain;

namespace UStartup
{

inline constexpr const char* kUnit = "UStartup";
inline constexpr const char* kShutdown = "Shutdown";
inline constexpr const char* kStartup = "Startup";
inline constexpr uint8_t kSystemCategory = ecSystem;
inline constexpr const char* kNormalTermination = "Normal termination.";
inline constexpr const char* kNoProgramFolder = "Unable to change to the program's folder ";
inline constexpr const char* kReinstall = "Please re-install this application.";
inline constexpr const char* kTemplateSwitch = "-L";
inline constexpr const char* kTemplateSwitchDefault = "NONE";
inline constexpr const char* kRenew = "RENEW";
inline constexpr const char* kProjectMask = "*.QPK";
inline constexpr const char* kClipMask = "*.AVI";
inline constexpr const char* kApplicationsFolder = "Applications";
inline constexpr const char* kCopyUnit = "QZip";
inline constexpr const char* kFileCopy = "FileCopy";
inline constexpr uint8_t kStorageCategory = ecStorage;
inline constexpr const char* kTemplateRefused = "Application template name refused: ";
inline constexpr const char* kTemplateNotVerified = "Application template kept, its copy differs: ";
inline constexpr const char* kInstallPackages = "InstallApplicationPackages";
inline constexpr const char* kFileTypeExtension = ".qpk";
inline constexpr const char* kFileTypeName = "Veldmark";
inline constexpr const char* kFileTypeDescription = "Veldmark Project File";
inline constexpr const char* kIdentification = "Identification";
inline constexpr const char* kLocalUserID = "LocalUserID";
inline constexpr const char* kTableSetPrefix = "td";

// The configured product record, as the program block fills it. Single-project mode is the
// product's configuration; the build may give the other (see ProgramBlock::TBuildSwitches).
TStartupRecord ConfiguredRecord(bool singleProject = true);

// The shared objects; each exists from its step of Startup until Shutdown frees it.
extern std::unique_ptr<TSystemParameterSet> SystemParameterSet;
extern std::unique_ptr<TVersionInformation> VersionInformation;
extern std::unique_ptr<TFileWriter> LogWriter; // never freed by Shutdown; holds no open file
extern std::unique_ptr<TExceptionSet> ExceptionSet;
extern std::unique_ptr<TStandardLocations> StandardLocations;
// The open projects; it owns the project file definition.
extern std::unique_ptr<TMultiDoc> MultiDoc;
extern std::unique_ptr<TTableSet> TableSet; // the definitions of the project tables
// The program's named cells; installed as the model's cell set while it exists.
extern std::unique_ptr<TWqCellSet> WqCellSet;
// The program's tool set: the tools of the project whose view window was activated last.
extern std::unique_ptr<TToolSet> ToolSet;

// Creates the shared objects, registers and loads the settings and checks the operations manual.
// `mainWindow` may be null (every step that needs it is skipped); it must outlive Shutdown.
// `beforeProject`, when given, runs once everything is ready but the start project is not opened
// yet (the program block shows the main window's frame there). False when the program must end
// without running its message loop.
bool Startup(TStartupRecord& record, TfmMain* mainWindow, const std::function<void()>& beforeProject = {});
// Saves the settings, writes the log's stop block and frees the shared objects (projects still
// open are freed without questions); runs whether or not Startup succeeded. The exception log is
// unhooked and freed last.
void Shutdown();

// Moves the templates `folder` + "/" + `mask` whose names hold "_" into
// `folder`/Applications/<name before the last "_">/<name after it>. A template is deleted only
// after its copy was read back equal; names that could leave the Applications folder are refused.
void InstallApplicationPackages(const std::string& folder, const std::string& mask, TExceptionSet* log);
// Copies a file, creating or truncating the target; failures are reported (unit "QZip", routine
// "FileCopy", category 5). True when more than 0 bytes were copied.
bool FileCopy(const std::string& source, const std::string& target, TExceptionSet* log);
// 1-based position of the last `c` in `text`, 0 when absent.
int LastCharPos(const std::string& text, char c);

} // namespace UStartup
