#pragma once
// The program's standard folders under a work-area root and a local root: their paths, the
// creation chain run at start-up, and their publication as run-time settings.

#include <cstdint>
#include <string>

class TExceptionSet;
class TSystemParameterSet;

class TStandardLocations
{
public:
    static constexpr const char* kUnit = "Locations";
    static constexpr const char* kCheckDirectory = "CheckDirectory";
    static constexpr const char* kFailedToCreate = "Failed to create ";
    static constexpr const char* kSection = "Locations";
    // The operations manual lies beside the program, under the program's name with this extension.
    static constexpr const char* kManualExtension = ".DLL";

    // Roots are paths without a trailing separator. The exception log is not owned and may be
    // null (failures are then only returned); it must outlive this object. Folders are made and
    // entered through the installed file system.
    TStandardLocations(std::string workRoot, std::string localRoot, TExceptionSet* exceptions);

    const std::string& WorkRoot() const { return FWorkRoot; }
    const std::string& LocalRoot() const { return FLocalRoot; }

    std::string WorkArea() const { return FWorkRoot; }
    std::string SyncArea() const { return FWorkRoot + "/SyncArea"; }
    std::string Archives() const { return FWorkRoot + "/Archives"; }
    std::string BackArea() const { return FWorkRoot + "/Backups"; }
    std::string ClipArea() const { return FWorkRoot + "/Clipboard"; }
    std::string Projects() const { return FWorkRoot + "/Projects"; }
    std::string Template() const { return FWorkRoot + "/Applications"; }
    std::string Transfer() const { return FWorkRoot + "/Transfers"; }
    std::string VLibrary() const { return FWorkRoot + "/Library"; }
    std::string LocalSQL() const { return FLocalRoot + "/LocalSQL"; }
    std::string LocalDIR() const { return FLocalRoot + "/LocalDIR"; }

    // Creates the folder (one level) when missing; reports a folder that still does not exist.
    // True when the folder exists afterwards. Never throws.
    bool CheckDirectory(const std::string& path);
    // Checks SyncArea, Backups, Clipboard, Projects, Applications and Transfers in this order,
    // stopping at the first failure; when all six exist, Projects becomes the current folder.
    bool CheckDirectories();
    // Publishes the eleven folders as run-time settings of section "Locations".
    void RegisterParameters(TSystemParameterSet& parameters) const;

private:
    std::string FWorkRoot;
    std::string FLocalRoot;
    TExceptionSet* FExceptions;
};
