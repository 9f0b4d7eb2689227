// Opens outside bytes as a project file through the file manager's real open, as the program
// does: the archive is extracted on a pool of threads while the tables read every member from its
// inflate stream (no member file is written), then the view set loads from the tables. Beyond not
// crashing, hanging or leaking: an open leaves nothing in the work folder; an open that succeeds
// has every table ready, and those tables are exactly the tables read back from the member files
// that a plain extraction of the same archive writes.
#include "FuzzSupport.h"

#include "QZip.h"
#include "UExceptions.h"
#include "ZipArchive.h"
#include "projects/ComDoc.h"
#include "references/ItemLocations.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace
{

namespace fs = std::filesystem;

void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

std::string Messages(const TExceptionSet& log)
{
    std::string text;
    for (int i = 0; i < log.Count(); ++i)
        text += log.Items(i)->Procedure + ": " + log.Items(i)->Message + "\n";
    return text;
}

// The names in the folder, checked to be member files and plain files.
std::set<std::string> WorkFiles(const std::string& folder)
{
    const std::vector<std::string> members = QZip::ProjectMemberFiles();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink() || !entry.is_regular_file() ||
            std::find(members.begin(), members.end(), name) == members.end())
            Fail("the open left something in the work folder that is no member file", name);
        names.insert(name);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::EnsureApplication();
    FuzzSupport::InstallQuietGateway();
    static const bool migrating = (InstallItemLocationMigration(), true);
    (void)migrating;
    const std::string scratch = FuzzSupport::Scratch();
    const std::string work = scratch + "/work";
    const std::string projects = scratch + "/Projects";
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work);
    fs::create_directories(projects);
    TFileSystem& files = RealFileSystem();
    const std::string path = projects + "/Input.QPK";
    files.WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));

    static TProjectDefn definition;
    definition.Define(projects, work, scratch + "/Backups", "", "", "", QZip::kFilter, QZip::kDefaultExt,
                      QZip::ProjectMemberFiles(), false);
    TExceptionSet log;
    TComDoc project(nullptr, &log, &FuzzSupport::ProjectTableSet(), definition, nullptr, nullptr, nullptr);
    project.Tables().SetThreads(3);
    const bool opened = project.ProjectManager().OpenProjectFile(path);
    const std::set<std::string> left = WorkFiles(work);
    if (!left.empty())
        Fail("the open left member files behind", *left.begin());
    if (!opened) {
        if (project.ProjectManager().TablesReady() && project.ProjectManager().IsNamed())
            Fail("a failed open keeps the project");
        return 0;
    }
    if (!project.ProjectManager().TablesReady())
        Fail("an open project lacks tables", Messages(log));

    // The member files of a plain extraction, read back one after another, give the very same
    // tables.
    const std::string extracted = scratch + "/extracted";
    fs::remove_all(extracted, error);
    fs::create_directories(extracted);
    if (Zip::Extract(files, path, extracted, QZip::ProjectMemberFiles()) != Zip::ZIP_OK)
        Fail("an archive that opened does not extract");
    TExceptionSet fromFilesLog;
    auto fromFiles = FuzzSupport::NewTables(&fromFilesLog, extracted, 1);
    if (!fromFiles->LoadTables())
        Fail("the extracted member files do not load", Messages(fromFilesLog));
    if (FuzzSupport::SaveMembers(*fromFiles) != FuzzSupport::SaveMembers(project.Tables()))
        Fail("tables read while extracting differ from the member files");

    // The open goes on with the model, as the program's does.
    project.ViewSet().LoadFromClient();
    project.ViewSet().ClearViews();
    return 0;
}
