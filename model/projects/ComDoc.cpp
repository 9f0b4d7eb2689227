/*
 * Builds one open project from services it borrows. The constructor makes the file manager, the
 * view set and the member tables, links them to one another, and gives the manager a writer that
 * asks the view set to write itself out before a store. The destructor records the last closed
 * path, then detaches the writer and the tables from the manager before it frees anything. The
 * distributed-copy checks turn the view set's InternalId into a path in the Projects folder and
 * refuse ids that could lead outside it.
 */
#include "projects/ComDoc.h"

#include "FileSystem.h"
#include "ULocations.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UtlStr.h"

namespace
{

using namespace UMultiDoc;

std::string Resolved(const std::string& path)
{
    return FileSystem().ResolvePath(path);
}

} // namespace

// The checks run in order and the first failure sets reason. The result is reason.empty(), so the
// caller must pass an empty reason: one that already holds text gives false even for a good id.
// Example: "a/b" passes the size and folder checks and stops at '/'.
bool IsSafeInternalId(const std::string& id, std::string& reason)
{
    if (id.empty())
        reason = "is empty";
    else if (id.size() > kMaxInternalId)
        reason = "is longer than " + std::to_string(kMaxInternalId) + " characters";
    else if (id == "." || id == "..")
        reason = "names a folder";
    else
        for (unsigned char c : id)
            if (c == '/' || c == '\\' || c < 32 || c == 127) {
                reason = "holds a path separator or a control character";
                break;
            }
    return reason.empty();
}

bool SamePath(const std::string& a, const std::string& b, bool ignoreCase)
{
    // Both paths go through the same ResolvePath before they are compared, so two spellings of one
    // file compare equal as far as that resolution makes them alike.
    const std::string left = Resolved(a), right = Resolved(b);
    return ignoreCase ? UtlStr::SameText(left, right) : left == right;
}

TComDoc::TComDoc(TSystemParameterSet* settings, TExceptionSet* log, const TTableSet* tableSet,
                 TProjectDefn& definition, const TStandardLocations* locations, TVersionInformation*,
                 TToolSet* toolSet)
    : FSettings(settings), FLog(log), FLocations(locations)
{
    // Without a log the reporter stays empty. With a log the lambda captures the raw pointer, so
    // the log must outlive the manager.
    TReporter reporter;
    if (log)
        reporter = [log](const std::string& unit, const std::string& routine, const std::string& message,
                         uint8_t category) { log->Add(unit, routine, message, category); };
    FProjectManager = std::make_unique<TProjectManager>(definition, locations, reporter);
    FViewSet = std::make_unique<TViewSet>(settings, log, toolSet);
    FTables = std::make_unique<TMemClientSet>(log, kTableSetName);
    // The tables' folder is the locations' WorkArea, or the definition's WorkFolder when no
    // locations are given.
    FTables->Configure(kClientPrefix, kFilePrefix, tableSet,
                       locations ? locations->WorkArea() : definition.WorkFolder, kMemberExtension);
    FProjectManager->SetTables(FTables.get());
    FViewSet->Tables = FTables.get();
    FViewSet->ProjectManager = FProjectManager.get();
    // The writer captures this and reaches FViewSet, so the destructor clears the writer before it
    // resets the view set.
    FProjectManager->SetModelWriter(
        [this](std::string& failure) { return FViewSet->WriteForStore(failure); });
}

TComDoc::~TComDoc()
{
    // Written only when settings exist, the entry is found and the project is not read-only. An
    // unnamed project records an empty string.
    if (TSystemParameter* last = FSettings ? FSettings->Find(kFileSpecsSection, kLastProjectClosed) : nullptr;
        last && !FViewSet->ReadOnly)
        last->Value = FProjectManager->IsNamed() ? FProjectManager->GetFileName() : std::string();
    // Detaching the writer and the tables first means the manager, freed after the tables, cannot
    // reach a freed table set or view set while it is torn down.
    FProjectManager->SetModelWriter(nullptr);
    FProjectManager->SetTables(nullptr);
    FTables.reset();
    FProjectManager.reset();
    FViewSet.reset();
}

std::string TComDoc::DistributedCopyPath()
{
    const std::string& id = FViewSet->InternalId;
    std::string reason;
    if (!IsSafeInternalId(id, reason)) {
        // A blank id is refused without a log entry. The same id refused twice in a row is logged
        // only the first time, because FRefusedId remembers the last refusal whether or not it was
        // logged.
        if (FLog && FRefusedId != id && !UtlStr::Trim(id).empty())
            FLog->Add(kUnit, "DistributedCopyPath",
                      kNotDistributed + reason + ": " + FProjectManager->GetFileName(), ecLogical);
        FRefusedId = id;
        return std::string();
    }
    const std::string folder =
        FLocations ? FLocations->Projects() : FProjectManager->Definition().DialogFolder;
    const std::string path = TPathFileExt::AddSlash(folder) + id + kProjectExtension;
    // The id holds no separator, so the name lies in the Projects folder; a link of that name
    // could still lead elsewhere, and a store would write through it.
    if (FileSystem().IsLink(path) || Resolved(path) != JoinPath(Resolved(folder), FileNameOfPath(path))) {
        // The id is known to be non-empty here, so only the repeat check applies to this log
        // entry.
        if (FLog && FRefusedId != id)
            FLog->Add(kUnit, "DistributedCopyPath",
                      kNotDistributed + std::string("leads out of the Projects folder: ") + path, ecLogical);
        FRefusedId = id;
        return std::string();
    }
    return path;
}

bool TComDoc::IsDistributedCopy()
{
    // Blank or non-distributed projects return false without building a path.
    if (!FViewSet->IncludeInDistProc || UtlStr::Trim(FViewSet->InternalId).empty())
        return false;
    const std::string local = DistributedCopyPath();
    // Letter case is ignored. A project that already sits at its local path is not a copy.
    return !local.empty() && !SamePath(FProjectManager->GetFileName(), local, true);
}

bool TComDoc::IsNewProject(bool currentIsDownloadCopy)
{
    return !FProjectManager->IsNamed() && !currentIsDownloadCopy;
}

void MarkProjectModified(TComDoc* project)
{
    if (!project)
        return;
    TProjectManager& manager = project->ProjectManager();
    // The menu is revised only when the flag changes from false to true, not on every edit.
    if (!manager.IsModified()) {
        manager.SetModified(true);
        manager.ReviseMainMenu();
    }
}
