/*
 * Builds one project in memory through a TComDoc made over the writer's own exception log, table
 * set and project definition, then stores it as a file. The constructor makes the project tables
 * and throws if they cannot be made. AddView, AddItem, AddReference and AddReport then add to the
 * view set. References collect in FReferences until Store writes them into the project and stores
 * the file. Problems from every step land in FLog, which Store turns into its failure text.
 */
#include "ApplicationWriter.h"

#include "QZip.h"
#include "UProjectSchema.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ReportRows.h"

#include <filesystem>
#include <stdexcept>

namespace
{

// The configuration name the program writes into its projects.
constexpr const char* kConfiguration = "Tallowin";

} // namespace

TApplicationWriter::TApplicationWriter(const std::string& workFolder)
{
    DefineProjectTables(FTableSet);
    FDefinition.WorkFolder = workFolder;
    FDefinition.BackupFolder = workFolder;
    FDefinition.DefaultExt = QZip::kDefaultExt;
    FDefinition.MemberFiles = QZip::ProjectMemberFiles();
    // The document is given the addresses of FLog and FTableSet, so both must outlive it.
    FDocument = std::make_unique<TComDoc>(nullptr, &FLog, &FTableSet, FDefinition, nullptr, nullptr, nullptr);
    FDocument->ProjectManager().MakeNewTablesReady();
    if (!FDocument->ProjectManager().TablesReady())
        throw std::runtime_error("the project tables could not be made");
    Project().Configuration = kConfiguration;
}

TApplicationWriter::~TApplicationWriter()
{
    // References are cleared while the document they were made against still exists; resetting
    // here fixes that order instead of leaving it to member destruction.
    FReferences.Clear();
    FDocument.reset();
}

TView& TApplicationWriter::AddView(const std::string& name, bool open)
{
    TView* view = Project().AddView();
    view->ShortId = name;
    view->LongId = name;
    // The key is made now: the opening order names the view by it.
    view->ViewHdrSK3 =
        MakeUniqueKey("", FDocument->Tables().ClientByName(UProblemDomain::kNoteViewClient), &FLog);
    if (open)
        Project().ViewOpeningOrder.push_back(view->ViewHdrSK3);
    return *view;
}

TSubdoc& TApplicationWriter::AddItem(TView& view, TSubdoc* parent, const std::string& caption,
                                     const std::string& note)
{
    TSubdoc* item = view.Items.AddItemUnder(parent, caption);
    item->Descriptor = caption;
    item->StoreNoteBytes(note);
    return *item;
}

void TApplicationWriter::AddReference(ReferenceKind kind, const std::string& value,
                                      const std::string& descriptor, const std::vector<TSubdoc*>& users,
                                      const std::string& keyWords, const std::optional<std::string>& contents)
{
    TDataStore* reference = FReferences.AddStore(kind, FDocument.get());
    if (!reference)
        throw std::runtime_error("no reference of kind " + std::to_string(kind));
    // Each reference gets its own key from its client table; the users' key lists below hold that
    // key, not a pointer.
    reference->SK3 = MakeUniqueKey("", reference->Client(), &FLog);
    reference->Value = value;
    reference->Descriptor = descriptor;
    if (!keyWords.empty())
        reference->KeyWords.push_back(keyWords);
    // Only a stored document takes contents; for every other kind the argument is ignored.
    if (auto* document = dynamic_cast<TDocStore*>(reference))
        document->PendingFile = contents.value_or("");
    // A user gains the key only when KeyList gives it a list for this kind; otherwise that user is
    // passed over without a report.
    for (TSubdoc* item : users)
        if (TSortedStrings* keys = UDataStore::KeyList(item, kind))
            keys->Add(reference->SK3);
}

void TApplicationWriter::AddReport(const std::string& title, const TStringLines& mappings)
{
    TReportRows::PostRow(Project(), nullptr, title, mappings);
}

bool TApplicationWriter::Store(const std::string& path, std::string& failure)
{
    FReferences.SaveToProject(FDocument.get());
    std::error_code error;
    // A failure to make the folder is not reported here; the store that follows shows whether the
    // file could be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const bool stored = FDocument->ProjectManager().StoreByExtension(path);
    for (int i = 0; i < FLog.Count(); ++i)
        failure += FLog.Items(i)->Unit + ":" + FLog.Items(i)->Procedure + " " + FLog.Items(i)->Message + "\n";
    if (!stored && failure.empty())
        failure = "the project file was not stored";
    // A stored file still counts as a failure once anything was logged; failure then holds one
    // "unit:procedure message" line per log entry.
    return stored && FLog.Count() == 0;
}
