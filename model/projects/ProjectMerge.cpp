// The distributed merge: deletion records, and the merge of a copy of a project into the open
// project with the same project key.

#include "projects/MultiDoc.h"

#include "Gateway.h"
#include "Ports.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "outline/ViewSet.h"

namespace
{

using namespace UMultiDoc;

// The table positions that a merge takes over with deletions and purges (ProjView, NoteView,
// NoteHdr, then the four reference tables); NoteIndx and Controls are merged first and alone, and
// Reports is never merged.
constexpr int kMergedTables[] = {0, 1, 2, 4, 5, 6, 7};

TMemClient& ClientOf(TComDoc& project, const char* name)
{
    TMemClient* client = project.Tables().ClientByName(name);
    if (!client)
        throw Exception(std::string("The project has no table ") + name);
    return *client;
}

} // namespace

void TMultiDoc::ApplyDeletions(TComDoc& project, TMemClient& client, int& deletions)
{
    if (client.Name() == UProblemDomain::kControlsClient)
        return;
    TmtxMemTable& records = ClientOf(project, UProblemDomain::kControlsClient).Table();
    TmtxMemTable& table = client.Table();
    records.SetIndexName("ControlClient");
    records.CancelRange();
    records.SetRange({TVariant(client.Name())}, {TVariant(client.Name())});
    try {
        table.CancelRange();
        table.SetIndexName(table.IndexDefs().Items(2).Name);
        for (records.First(); !records.Eof(); records.Next())
            if (table.FindKey({TVariant(records.FieldByName("ControlSK3")->AsString())})) {
                table.Delete();
                ++deletions;
            }
    } catch (...) {
        records.CancelRange();
        throw;
    }
    // A later merge searches the Controls table by SK3: no range may stay behind.
    records.CancelRange();
}

void TMultiDoc::MergeClientTables(TMemClient& target, TMemClient& source, TMergeCounts& counts)
{
    MergeTable(target, source, counts.Additions, counts.Edits);
}

bool TMultiDoc::UpdateProjectCopy(TComDoc& copy, TMergeCounts& counts, bool report, bool ask)
{
    bool merged = false;
    bool changed = false;
    if (DocumentCount() > 1) {
        for (int i = 0; i < DocumentCount(); ++i) {
            TComDoc* project = GetDocument(i);
            // Only a project whose tables hold it whole is offered: its store is what the merge
            // is for, and tables that did not all load are never stored.
            if (project == &copy || !project->ProjectManager().TablesReady() ||
                project->ProjectKey() != copy.ProjectKey() ||
                SamePath(project->ProjectManager().GetFileName(), copy.ProjectManager().GetFileName(), false))
                continue;
            if (ask) {
                TMessageRequest request;
                request.Text = kAskUpdate + project->ProjectManager().GetFileName() + "\r\n\r\n" +
                               kUsingProject + "\r\n  " + copy.ProjectManager().GetFileName() + "?";
                request.Type = mtConfirmation;
                request.Buttons = mbYesNoCancel;
                if (Gateway().Message(request) != mrYes)
                    continue;
            }
            MainWindow().CleanUpOpenViews();
            // The project's own objects reach its tables first: the reload below rebuilds the
            // objects from the tables, and tables that do not hold them must not be merged into.
            if (!project->ViewSet().SaveToClientIfPossible()) {
                if (ExceptionSet)
                    ExceptionSet->Add(kUnit, "UpdateProjectCopy",
                                      kNotMerged + project->ProjectManager().GetFileName(), ecSystem);
                continue;
            }
            merged = true;
            TMergeCounts these;
            for (const char* name : {UProblemDomain::kControlsClient, UProblemDomain::kNoteIndxClient})
                MergeClientTables(ClientOf(*project, name), ClientOf(copy, name), these);
            for (int position : kMergedTables) {
                TMemClient* target = project->Tables().GetClient(position);
                TMemClient* source = copy.Tables().GetClient(position);
                if (!target || !source)
                    continue;
                MergeClientTables(*target, *source, these);
                ApplyDeletions(*project, *target, these.Deletions);
                PurgeSupersededRows(*target);
            }
            project->ViewSet().LoadFromClient();
            if (CurrentView && !IsViewOpen(CurrentView))
                CurrentView = nullptr;
            counts.Additions += these.Additions;
            counts.Edits += these.Edits;
            counts.Deletions += these.Deletions;
            changed = counts.Any();
            if (changed)
                project->ProjectManager().SetModified(true);
        }
    }
    TMessageRequest request;
    request.Type = mtInformation;
    request.Buttons = mbOK;
    if (merged && (ask || (report && changed))) {
        request.Text = kUpdatesObtained + std::to_string(counts.Additions) + " additions " +
                       std::to_string(counts.Edits) + " edits " + std::to_string(counts.Deletions) +
                       " deletions.";
        Gateway().Message(request);
    } else if (report && !ask && !changed) {
        request.Text = kNoUpdatesRequired;
        Gateway().Message(request);
    }
    return merged;
}
