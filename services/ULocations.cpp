/*
 * Builds the standard folder paths from the two roots, creates the work-area folders in a fixed
 * chain and publishes all eleven paths as run-time settings. CheckDirectories asks CheckDirectory
 * about each folder in turn, so a failure leaves the later folders unchecked and the current
 * folder unchanged.
 */
#include "ULocations.h"

#include "FileSystem.h"
#include "UExceptions.h"
#include "USystemParameters.h"

#include <utility>

TStandardLocations::TStandardLocations(std::string workRoot, std::string localRoot, TExceptionSet* exceptions)
    : FWorkRoot(std::move(workRoot)), FLocalRoot(std::move(localRoot)), FExceptions(exceptions)
{
}

bool TStandardLocations::CheckDirectory(const std::string& path)
{
    TFileSystem& files = FileSystem();
    // The result of CreateFolder is not used; the second existence test decides, and only its
    // failure is logged.
    if (!files.FolderExists(path))
        files.CreateFolder(path); // its failure shows in the test below
    if (files.FolderExists(path))
        return true;
    if (FExceptions)
        FExceptions->Add(kUnit, kCheckDirectory, kFailedToCreate + path, ecStorage);
    return false;
}

bool TStandardLocations::CheckDirectories()
{
    const std::string chain[] = {SyncArea(), BackArea(), ClipArea(), Projects(), Template(), Transfer()};
    for (const auto& folder : chain)
        if (!CheckDirectory(folder))
            return false;
    // Reached only when all six folders exist.
    FileSystem().SetCurrentFolder(Projects());
    return true;
}

void TStandardLocations::RegisterParameters(TSystemParameterSet& parameters) const
{
    const std::pair<const char*, std::string> folders[] = {
        {"WorkArea", WorkArea()}, {"SyncArea", SyncArea()}, {"Archives", Archives()},
        {"BackArea", BackArea()}, {"ClipArea", ClipArea()}, {"Template", Template()},
        {"Transfer", Transfer()}, {"VLibrary", VLibrary()}, {"Projects", Projects()},
        {"LocalSQL", LocalSQL()}, {"LocalDIR", LocalDIR()},
    };
    for (const auto& [key, path] : folders)
        parameters.Register(kSection, key, path, TSystemParameter::kRunTime);
}
