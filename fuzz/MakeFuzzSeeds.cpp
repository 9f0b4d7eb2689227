// Writes the seed corpora of the model's fuzz targets: projects built through the model and saved
// by the view set and the tables (as member bytes, and zipped as project files), the same projects
// damaged the ways older or foreign copies are (tree levels instead of parents, superseded rows,
// orphan positions, cycles, a foreign table), and notes with named cells and formulas. The keys in
// the files are new serial keys, so each run writes other bytes; the committed seeds are one run.
//
// Usage: MakeFuzzSeeds <fuzz/corpus folder>
#include "FuzzSupport.h"

#include "CellNotes.h"
#include "HexBytes.h"
#include "ModelProject.h"
#include "QZip.h"
#include "WPRichText.h"
#include "ZipBuilder.h"
#include "outline/Subdoc.h"
#include "outline/View.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Creates the folder and any missing parents on each call, so every target's subfolder appears on
// first use; the binary stream keeps the bytes unchanged, and a seed of the same name is
// overwritten.
void Write(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Sets the columns of every row of a table that the test accepts.
void EditRows(TmtxMemTable& table, const std::function<void(TmtxMemTable&)>& edit)
{
    // Walks the table's cursor from the first row to the end; each row is put in edit mode before
    // the callback runs and posted after it, so the callback only sets fields on the current row.
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        edit(table);
        table.Post();
    }
}

// Fills a new row: the first three fields get fresh serial keys, and then the named values are
// set. A name among those first three fields therefore replaces its fresh key. Blob fields take
// the value as raw bytes, and every other field takes it as a string.
void AppendRow(TmtxMemTable& table, const std::vector<std::pair<std::string, std::string>>& values)
{
    table.Append();
    for (int i = 0; i < 3; ++i)
        table.Fields(i)->SetAsString(NewSerialKey());
    for (const auto& [name, value] : values) {
        TField* field = table.FieldByName(name);
        if (field->IsBlob())
            field->SetBlobBytes(value);
        else
            field->SetAsString(value);
    }
    table.Post();
}

// A small project: two views, nested items with flags, lists and older folder and web entries,
// a header, and notes with named cells.
void BuildProject(TModelProject& model)
{
    // Only the view set's own properties are set here; the views and items are added through the
    // model afterwards.
    TViewSet& set = model.Project();
    set.PageMode = 2;
    set.Defaults = {"ShortDateFormat=YYYY-MM-DD", "Owner=Planning"};
    set.Mappings = {"[View Templates]", "Tasks=Tasks", "[Defaults]", "Status=Open"};
    set.Usernames = {"U1=Anna"};
    set.AffiliatedProjects = {"Other.QPK"};
    set.ViewOpeningOrder = {"Plans"};
    set.MaximizeOnOpening = true;
    set.InternalId = "PLAN-1";
    set.HeaderText->LoadFromPlainText(QStringLiteral("Plans of the year"));
    TView& plans = model.AddView("Plans");
    plans.AutoOpen = true;
    TView& notes = model.AddView("Meeting notes");
    notes.Location = "/tmp";
    // The third argument is the parent. Year and Autumn hang from Year's view directly or under
    // Year, Spring sits under Year, and Budget under Spring. That gives three levels in Plans and
    // two flat items in Meeting notes, six items in all.
    TSubdoc& year = model.AddItem(plans, "Year");
    TSubdoc& spring = model.AddItem(plans, "Spring", &year);
    spring.PageBreak = true;
    spring.LocAddresses.Add("/tmp");
    spring.WebAddresses.Add("www.example.org");
    TSubdoc& budget = model.AddItem(plans, "Budget", &spring);
    budget.UseAsTemplate = true;
    budget.LocInclude = "*.txt";
    budget.LocSubdirs = true;
    model.AddItem(plans, "Autumn", &year);
    model.AddItem(notes, "Monday");
    TSubdoc& tuesday = model.AddItem(notes, "Tuesday");
    tuesday.ReadOnly = true;
    // Budget's note is rich text holding one table of two named cells, with COST's formula naming
    // RATE, so the cell seeds also arrive inside a project.
    model.StoreBytes(budget, CellNoteRtf({{{"RATE||2", "COST|RATE*3|0"}}}));
    model.StoreNote(tuesday, "Agenda\nMinutes");
    // The tables hold the built project only after this save, so the member bytes taken later
    // depend on it. A failed save aborts rather than writing a seed of an incomplete project.
    if (!set.SaveToClient())
        std::abort();
}

// Saves each table as member bytes and joins them in FuzzSupport's framing, which is the input
// ViewSetLoadFuzz splits again.
std::string ProjectMembers(TModelProject& model)
{
    return FuzzSupport::JoinMembers(FuzzSupport::SaveMembers(model.Tables()));
}

// The project file a store writes: every member file, deflated.
std::string ProjectArchive(TModelProject& model, const std::function<void(TZipBuilder&)>& extra = {})
{
    // Member i is paired with definition i of the project table set, so SaveMembers has to return
    // the members in the table set's order.
    const std::vector<std::string> members = FuzzSupport::SaveMembers(model.Tables());
    TZipBuilder zip;
    const TTableSet& definitions = FuzzSupport::ProjectTableSet();
    for (size_t i = 0; i < members.size(); ++i)
        zip.Add(model.Tables().MemberFileName(definitions.GetItem(int(i))), members[i]);
    // The extra entries are added after every member, so they come later in the archive than the
    // real members.
    if (extra)
        extra(zip);
    zip.Comment("Zipped project: PLAN");
    return zip.Bytes();
}

void ViewSetSeeds(const fs::path& corpus)
{
    // Each seed folder is named after the fuzz target that reads it.
    const fs::path folder = corpus / "ViewSetLoadFuzz";
    {
        TModelProject model;
        // A fresh model saved with no views or items gives the smallest valid project.
        if (!model.Project().SaveToClient())
            std::abort();
        Write(folder, "empty-project", ProjectMembers(model));
    }
    {
        TModelProject model;
        BuildProject(model);
        Write(folder, "project", ProjectMembers(model));

        // Positions only as tree levels: no parent keys, no positions of their own.
        for (const char* client : {"memNoteHdr", "memNoteIndx"})
            EditRows(model.Table(client),
                     [](TmtxMemTable& t) { t.FieldByName("Parent_SK3")->SetAsString(""); });
        // With the parent keys blanked and the position table emptied, a load has only the items'
        // tree levels to rebuild the tree from.
        model.Table("memNoteIndx").EmptyTable();
        Write(folder, "tree-levels", ProjectMembers(model));
    }
    {
        TModelProject model;
        BuildProject(model);
        TmtxMemTable& items = model.Table("memNoteHdr");
        TmtxMemTable& views = model.Table("memNoteView");
        // The cursor is moved to the first row so that viewSK1 is the first view's identity key.
        views.First();
        const std::string viewSK1 = views.FieldByName("ViewHdrSK1")->AsString();
        // A superseded view, a superseded item, a position without its item, and an item that only
        // its view's identity key finds.
        AppendRow(views, {{"ViewHdrSK4", "old"}, {"ShortID", "Old"}, {"ViewIndex", "9"}});
        AppendRow(items, {{"NoteHdrSK4", "old"}, {"TreeText", "Superseded"}, {"ViewHdrSK3", "none"}});
        AppendRow(model.Table("memNoteIndx"), {{"ViewHdrSK3", "none"}, {"TreeIndex", "4"}});
        // This item's view key matches no view, and its identity key is the first view's. The
        // loader can place it only through that identity key.
        AppendRow(items,
                  {{"TreeText", "Found by identity"}, {"ViewHdrSK1", viewSK1}, {"ViewHdrSK3", "lost"}});
        Write(folder, "superseded-and-orphans", ProjectMembers(model));
    }
    {
        TModelProject model;
        BuildProject(model);
        // Two views of one identity key whose items carry no view key of their own: both views
        // find the items by the identity key.
        EditRows(model.Table("memNoteView"),
                 [](TmtxMemTable& t) { t.FieldByName("ViewHdrSK1")->SetAsString("V1"); });
        // Items and positions both get the shared identity key and lose their own view key, so
        // neither of the two views can claim them by view key.
        for (const char* client : {"memNoteHdr", "memNoteIndx"})
            EditRows(model.Table(client), [](TmtxMemTable& t) {
                t.FieldByName("ViewHdrSK1")->SetAsString("V1");
                t.FieldByName("ViewHdrSK3")->SetAsString("");
            });
        Write(folder, "views-sharing-identity", ProjectMembers(model));
    }
    {
        TModelProject model;
        BuildProject(model);
        // Every item its own parent's parent: a cycle of parents.
        std::vector<std::string> keys;
        TmtxMemTable& items = model.Table("memNoteHdr");
        for (items.First(); !items.Eof(); items.Next())
            keys.push_back(items.FieldByName("NoteHdrSK3")->AsString());
        for (const char* client : {"memNoteHdr", "memNoteIndx"}) {
            // The counter starts again for the position table, so its rows are matched to keys by
            // their own row order.
            size_t i = 0;
            EditRows(model.Table(client), [&](TmtxMemTable& t) {
                t.FieldByName("Parent_SK3")->SetAsString(keys[(i++ + 1) % keys.size()]);
            });
        }
        Write(folder, "parent-cycle", ProjectMembers(model));

        // A foreign table in place of the views: one String field Name of size 20, one record.
        std::vector<std::string> members = FuzzSupport::SaveMembers(model.Tables());
        members[1] =
            FromHex("54 50 46 30 03 FB 00 01 06 04 4E 61 6D 65 06 06 53 74 72 69 6E 67 02 14 06 04 4E 61 "
                    "6D 65 06 00 02 14 09 08 06 04 44 61 74 61 06 00 00 01 06 06 69 78 4E 61 6D 65 06 04 "
                    "4E 61 6D 65 06 06 69 78 4E 61 6D 65 08 08 08 09 00 01 01 02 00 08 06 03 61 62 63 00 "
                    "00");
        Write(folder, "foreign-view-table", FuzzSupport::JoinMembers(members));
    }
}

void ProjectOpenSeeds(const fs::path& corpus)
{
    // The archive seeds go to the project-open target, which writes them out as a project file.
    const fs::path folder = corpus / "ProjectOpenFuzz";
    TModelProject model;
    BuildProject(model);
    // An untouched archive, so the open's success path and its comparison with a plain extraction
    // are both reached.
    Write(folder, "project.QPK", ProjectArchive(model));
    // Two entries that are not member files: one whose name steps out of the extraction folder,
    // and one with a plain name. The open target checks that the work folder ends up holding
    // member files only.
    Write(folder, "extra-entries.QPK", ProjectArchive(model, [](TZipBuilder& zip) {
              zip.Add("../vm_NoteHdr.vm2", "outside");
              zip.Add("Readme.txt", "not a member");
          }));
    // An extra entry after all members, carrying only a short header text, under a name written in
    // capitals.
    Write(folder, "member-twice.QPK",
          ProjectArchive(model, [](TZipBuilder& zip) { zip.Add("VM_PROJVIEW.VM2", "TPF0"); }));
    {
        TZipBuilder zip;
        const std::vector<std::string> members = FuzzSupport::SaveMembers(model.Tables());
        const TTableSet& definitions = FuzzSupport::ProjectTableSet();
        // Stops one short, so the last member is left out. Entries at even indices are deflated
        // and odd ones stored, which gives the reader both entry methods in one archive.
        for (size_t i = 0; i + 1 < members.size(); ++i) {
            TZipEntrySpec entry;
            entry.Name = model.Tables().MemberFileName(definitions.GetItem(int(i)));
            entry.Data = members[i];
            entry.Deflate = i % 2 == 0;
            zip.Add(entry);
        }
        Write(folder, "member-missing-some-stored.QPK", zip.Bytes());
    }
    {
        TZipBuilder zip;
        const std::vector<std::string> members = FuzzSupport::SaveMembers(model.Tables());
        const TTableSet& definitions = FuzzSupport::ProjectTableSet();
        for (size_t i = 0; i < members.size(); ++i) {
            TZipEntrySpec entry;
            entry.Name = model.Tables().MemberFileName(definitions.GetItem(int(i)));
            entry.Data = members[i];
            // Only the third entry carries a wrong checksum; every other entry is sound.
            entry.CorruptCrc = i == 2;
            zip.Add(entry);
        }
        Write(folder, "corrupt-crc.QPK", zip.Bytes());
    }
}

void CellSeeds(const fs::path& corpus)
{
    const fs::path folder = corpus / "CellScanFuzz";
    // Each element of items is one note: its tables become one rich text, and the notes are joined
    // so that one input holds several. An empty element gives a note with no tables.
    auto notes = [](const std::vector<std::vector<TNoteTable>>& items) {
        std::vector<std::string> parts;
        for (const auto& tables : items)
            parts.push_back(CellNoteRtf(tables));
        return FuzzSupport::JoinMembers(parts);
    };
    // The second note's formula names a cell through a dotted prefix and a format, and the third
    // note is empty.
    Write(folder, "chain", notes({{{{"RATE||2", "COST|RATE*3|0"}}}, {{{"COST|RATES.RATE*3;0.00|0"}}}, {}}));
    // One branch of aggregate functions over four QTY cells, one of them blank; a second note with
    // an @-prefixed sum; and a third that adds a name reached through @MYBRANCH.
    Write(folder, "aggregates",
          notes({{{{"QTY||1", "QTY||2", "QTY||3", "QTY||"},
                   {"S|QTY", "A|AVG(QTY)", "M|MAX(QTY)", "N|MIN(QTY)"},
                   {"C|COUNT(QTY)", "CC|CELLCOUNT(QTY)", "NB|NONBLANKCOUNT(QTY)", "T|SUM(QTY)*2"}}},
                 {{{"QTY||4", "TOTAL|@SUM(QTY)"}}},
                 {{{"ALL|SUM(QTY)+@MYBRANCH.TOTAL"}}}}));
    Write(folder, "what-if-and-texts",
          notes({{{{"RATE||4", "W|RATE*2;;WHATIF|5", "WI|;;WHATIF|abc"}}},
                 {{{"OWNER||Smith", "WHO|OWNER", "TIME||01:45", "TWICE|TIME*2"}}},
                 {{{"X|RATES.OWNER", "Y|COSTS.WHO"}}}}));
    // AA and XX name each other, and the RCR and ACR cells address places, one of them five rows
    // and columns away. The third note holds unbalanced or bracketed formulas.
    Write(folder, "circular-and-places",
          notes({{{{"BASE||1", "AA|XX*2+BASE", "XX|AA+1"}}},
                 {{{"A||1", "B|RCR(-1,0)+1", "C|RCR(-1,0)+1"}, {"D|ACR(2,0)*RCR(0,-1)", "R|ACR(5,5)+1"}}},
                 {{{"B|((1)", "K|[1+2]*{3}", "V|V1=4", "U|V1+AA"}}}}));
    // Joined directly rather than through CellNoteRtf: a minimal rich text, a text that is not
    // rich text, and an empty part.
    Write(folder, "plain-notes",
          FuzzSupport::JoinMembers({"{\\rtf1\\ansi Plain note}", "not rich text", ""}));
}

void ReferenceSeeds(const fs::path& corpus)
{
    const fs::path folder = corpus / "ReferenceTargetsFuzz";
    // The first part becomes the mail subject. Each later part is one reference row, with its kind
    // taken from its position and cycling every four, so here the four rows reach the four tables
    // in order.
    Write(folder, "each-kind",
          FuzzSupport::JoinMembers({"Minutes of Monday", "/tmp|Temporary files|K1|alpha\r\nbeta|first|second",
                                    "www.example.org|Example|K2|web", "Report 2024.pdf|Report|K3",
                                    "someone@example.org|Someone|K4|mail\r\n|x|y"}));
    // Values the opening rules are meant to turn away: relative or climbing paths, other schemes,
    // a mail address with a query or encoded line breaks, and an address without a host.
    Write(folder, "refused",
          FuzzSupport::JoinMembers({"a&b=c", "relative/folder|Relative", "javascript:alert(1)|Script",
                                    "../../etc/passwd|Climber", "a@b.c?cc=boss@b.c|Copies",
                                    "file:///etc/passwd|File", "ftp://|No host", "C:\\Temp\\..|Drive",
                                    "x%0d%0aBcc:y@z|Encoded"}));
    // An empty subject, a value that is blank once trimmed and so yields no reference, the key K1
    // used twice, and a key differing from the others only in case.
    Write(folder, "keys-and-blanks",
          FuzzSupport::JoinMembers({"", "   |Blank value|K1", "http://localhost:8080/x| Spaced |K1",
                                    " . | Dot |  ", "HTTPS://Example.org/a?b#c|Upper|k1|\n\n|\r|\r\n\r\n"}));
}

} // namespace

int main(int argc, char** argv)
{
    // Any argument count other than one folder prints the usage and exits with 2 before anything
    // is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    // The application and the quiet gateway are set up before any model, table or zip code runs.
    FuzzSupport::EnsureApplication();
    FuzzSupport::InstallQuietGateway();
    const fs::path corpus = argv[1];
    // Each seed writer fills its own subfolder under the corpus folder, so their order does not
    // matter.
    ViewSetSeeds(corpus);
    ProjectOpenSeeds(corpus);
    CellSeeds(corpus);
    ReferenceSeeds(corpus);
    return 0;
}
