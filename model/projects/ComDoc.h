#pragma once
// TComDoc: one open project: its file manager, its ten tables and its object model. The view set
// writes itself into the tables before every store of the project file. User-interface thread.

#include "QZip.h"
#include "UBaseObj.h"
#include "UMem.h"
#include "outline/ViewSet.h"

#include <memory>
#include <string>

class TExceptionSet;
class TProjectDefn;
class TStandardLocations;
class TSystemParameterSet;
class TTableSet;
class TToolSet;
class TVersionInformation;

namespace UMultiDoc
{
inline constexpr const char* kUnit = "UMultiDoc";
inline constexpr const char* kTableSetName = "Unspecified";
inline constexpr const char* kClientPrefix = "mem";
inline constexpr const char* kFilePrefix = "vm_";
inline constexpr const char* kMemberExtension = "vm2";
inline constexpr const char* kFileSpecsSection = "FileSpecs";
inline constexpr const char* kLastProjectClosed = "LastProjectClosed";
inline constexpr const char* kProjectExtension = ".QPK";
inline constexpr size_t kMaxInternalId = 128;
inline constexpr const char* kNotDistributed = "Not treated as a distributed project: its internal id ";
} // namespace UMultiDoc

class TComDoc : public TBaseObj
{
public:
    // Every service is borrowed and may be null except the definition, which must outlive the
    // project. The tables work in the locations' WorkArea folder.
    TComDoc(TSystemParameterSet* settings, TExceptionSet* log, const TTableSet* tableSet,
            TProjectDefn& definition, const TStandardLocations* locations, TVersionInformation* version,
            TToolSet* toolSet);
    // Records the project's path as [FileSpecs] LastProjectClosed (not for a read-only project),
    // then frees the tables, the file manager and the view set.
    ~TComDoc() override;
    TComDoc(const TComDoc&) = delete;
    TComDoc& operator=(const TComDoc&) = delete;

    TProjectManager& ProjectManager() { return *FProjectManager; }
    TViewSet& ViewSet() { return *FViewSet; }
    TMemClientSet& Tables() { return *FTables; }

    // The project key (ProjHdrSK3).
    const std::string& ProjectKey() const { return FViewSet->ProjHdrSK3; }
    // Where the local copy of a distributed project lives: the Projects folder, the project's
    // InternalId and ".QPK". Empty when the InternalId may not be part of a path (logged once).
    std::string DistributedCopyPath();
    // The project takes part in distribution, has an InternalId and lies elsewhere than its
    // local copy.
    bool IsDistributedCopy();
    // The project has no file name yet (and the current project is no download copy).
    bool IsNewProject(bool currentIsDownloadCopy);

private:
    TSystemParameterSet* FSettings;
    TExceptionSet* FLog;
    const TStandardLocations* FLocations;
    std::unique_ptr<TViewSet> FViewSet;
    std::unique_ptr<TProjectManager> FProjectManager;
    std::unique_ptr<TMemClientSet> FTables;
    std::string FRefusedId; // the InternalId last refused as a path, logged once
};

// Marks the project modified and lets the main menu follow, when it is not marked already; nothing
// for nil.
void MarkProjectModified(TComDoc* project);

// An InternalId that may become a file name: no path separators, NUL or control characters, not
// "." or "..", not empty and at most 128 characters. Otherwise false with the reason.
bool IsSafeInternalId(const std::string& id, std::string& reason);
// Two paths name the same file: compared as the installed file system resolves them (absolute,
// links, "." and ".." resolved as far as they exist); with ignoreCase, ASCII letter case does not
// count.
bool SamePath(const std::string& a, const std::string& b, bool ignoreCase);
