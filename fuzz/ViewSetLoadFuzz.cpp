// Loads outside member bytes of the project tables (FuzzSupport.h gives the framing: the member
// files of ProjView, NoteView, NoteHdr, NoteIndx, ... one after another) into the tables as an open
// hands them over, and builds a view set from them as the program does after an open, the
// migration of older item references included. Whatever the bytes, the tables load or are
// reported not ready, and the view set loads or reports the program's failure and then refuses to
// be stored. A view set that loaded must store into its tables, and the tables saved as member
// bytes must load again into a view set that holds the very same views, items and project fields.
#include "FuzzSupport.h"

#include "Ports.h"
#include "Seam.h"
#include "UExceptions.h"
#include "WPRichText.h"
#include "outline/FontSelection.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "references/ItemLocations.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{

// Every loaded user is the same person, so that the stamps a load sets agree between two loads.
class TFuzzUser : public TUserIdPort
{
public:
    std::string CurrentUserId() override { return "FUZZ"; }
};

void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  [" + line + "]\n";
    return text;
}

void DumpItem(const TSubdoc& item, int depth, std::string& out)
{
    out += std::string(size_t(depth) * 2, ' ') + "item [" + item.TreeText + "] " + item.NoteHdrSK1 + " " +
           item.NoteHdrSK2 + " " + item.NoteHdrSK3 + " [" + std::string(item.NoteHdrSK4) + "] " +
           item.NoteHdrSK6.Text() + " parent [" + item.Parent_SK3 + "] " + std::to_string(item.ChildIndex) +
           " " + std::to_string(item.TreeIndex) + " " + std::to_string(item.TreeLevel) + "\n";
    out += "  location [" + item.GetLocation() + "] [" + std::string(item.LocInclude) + "] [" +
           std::string(item.LocExclude) + "] flags " + std::to_string(item.LocSubdirs) +
           std::to_string(item.LocLocking) + std::to_string(item.PageBreak) + std::to_string(item.AutoTrim) +
           std::to_string(item.NoAudit) + std::to_string(item.NoSearch) + std::to_string(item.Landscape) +
           std::to_string(item.Header) + std::to_string(item.IncludeAllCells) +
           std::to_string(item.UseAsTemplate) + std::to_string(item.ReadOnly) + "\n";
    for (const TSortedStrings* keys :
         {&item.LocAddresses, &item.WebAddresses, &item.DocAddresses, &item.EmlAddresses})
        out += Lines(keys->Strings()) + "  --\n";
    for (const TSubdoc* child : item.Children) {
        if (child->Parent != &item)
            Fail("a child does not name its parent", child->TreeText);
        DumpItem(*child, depth + 1, out);
    }
}

// What the view set holds and a store writes: project fields, views, and each view's outline. The
// project's ProjHdrSK1 is the identity of an open project and is not read from the tables.
std::string Dump(const TViewSet& set)
{
    std::string out = "project " + set.ProjHdrSK2 + " " + set.ProjHdrSK3 + " [" + set.ProjHdrSK4 + "] " +
                      set.ProjHdrSK6 + " [" + set.InternalId + "] mode " + std::to_string(set.PageMode) +
                      " options " + std::to_string(set.MaximizeOnOpening) +
                      std::to_string(set.OrganizeOnOpening) + std::to_string(set.IncludeInDistProc) + "\n";
    for (const TStringLines* lines : {&set.Defaults, &set.Mappings, &set.Usernames, &set.ToolList,
                                      &set.AffiliatedProjects, &set.ViewOpeningOrder})
        out += Lines(*lines) + "--\n";
    TStringLines fonts;
    TFontSelection::SaveFonts(set, fonts);
    out += Lines(fonts);
    out += "header " + set.HeaderText->SaveToRtf() + "\nfooter " + set.FooterText->SaveToRtf() + "\n";
    size_t items = 0;
    for (const auto& view : set.Views) {
        out += "view [" + view->ShortIdText() + "] [" + view->LongId + "] [" + view->Location + "] " +
               view->ViewHdrSK1 + " " + view->ViewHdrSK2 + " " + view->ViewHdrSK3 + " [" + view->ViewHdrSK4 +
               "] open " + std::to_string(view->AutoOpen) + " dated " +
               std::to_string(view->Parameters.DatedCaption) + " items " +
               std::to_string(view->Items.Count()) + "\n";
        for (const TSubdoc* root : view->Roots) {
            if (root->Parent)
                Fail("a root has a parent", root->TreeText);
            DumpItem(*root, 1, out);
        }
        items += size_t(view->Items.Count());
    }
    // Every item is in its view's outline exactly once.
    size_t inOutline = 0;
    for (const auto& view : set.Views) {
        std::vector<const TSubdoc*> stack(view->Roots.begin(), view->Roots.end());
        while (!stack.empty()) {
            const TSubdoc* item = stack.back();
            stack.pop_back();
            if (!view->Items.Contains(item))
                Fail("an item of the outline is not one of its view's items", item->TreeText);
            ++inOutline;
            stack.insert(stack.end(), item->Children.begin(), item->Children.end());
        }
    }
    if (inOutline != items)
        Fail("the outline does not hold every item once", out);
    return out;
}

// Items are told apart by their NoteHdrSK3 (a store writes one row per key, references name an
// item by it), so a load never makes two items of one key.
void CheckKeysUnique(const TViewSet& set)
{
    std::set<std::string> keys;
    for (const auto& view : set.Views)
        for (int i = 0; i < view->Items.Count(); ++i)
            if (!keys.insert(view->Items.Item(i)->NoteHdrSK3).second)
                Fail("two items loaded with one key", view->Items.Item(i)->NoteHdrSK3);
}

std::string Messages(const TExceptionSet& log)
{
    std::string text;
    for (int i = 0; i < log.Count(); ++i)
        text += log.Items(i)->Procedure + ": " + log.Items(i)->Message + "\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::EnsureApplication();
    FuzzSupport::InstallQuietGateway();
    static TFuzzUser user;
    static TSeamGuard<TUserIdPort> userGuard{&user, InstallUserId};
    static const bool migrating = (InstallItemLocationMigration(), true);
    (void)migrating;
    const std::string folder = std::string(FuzzSupport::Scratch()) + "/none";

    TExceptionSet log;
    auto tables = FuzzSupport::NewTables(&log, folder, 1);
    const std::vector<std::string> members =
        FuzzSupport::SplitMembers(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!FuzzSupport::LoadMembers(*tables, members)) {
        if (log.Count() == 0)
            Fail("tables that are not ready were not reported");
        return 0;
    }
    TViewSet loaded(nullptr, &log, nullptr);
    loaded.Tables = tables.get();
    if (!loaded.LoadFromClient()) {
        if (log.Count() == 0 || !loaded.StoreRefused() || loaded.SaveToClient())
            Fail("a failed load was not reported or is stored", Messages(log));
        return 0;
    }
    CheckKeysUnique(loaded);
    if (!loaded.SaveToClient())
        Fail("a loaded view set does not store", Messages(log));
    const std::string stored = Dump(loaded);

    // The tables as the store writes them open again into the same model.
    TExceptionSet againLog;
    auto again = FuzzSupport::NewTables(&againLog, folder, 1);
    if (!FuzzSupport::LoadMembers(*again, FuzzSupport::SaveMembers(*tables)))
        Fail("stored tables do not load", Messages(againLog));
    TViewSet reloaded(nullptr, &againLog, nullptr);
    reloaded.Tables = again.get();
    if (!reloaded.LoadFromClient())
        Fail("stored tables do not load into a view set", Messages(againLog));
    CheckKeysUnique(reloaded);
    const std::string reread = Dump(reloaded);
    if (reread != stored)
        Fail("the view set stored and loaded again differs", "stored:\n" + stored + "\nloaded:\n" + reread);
    loaded.ClearViews();
    reloaded.ClearViews();
    return 0;
}
