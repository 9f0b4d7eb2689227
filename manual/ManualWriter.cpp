// Writes the operations manual, a project file, with the program's own table set and project
// file manager: one project row, one view and the manual's topics as its items.
// Usage: TallowinManualWriter <output file>

#include "ManualContent.h"

#include "QZip.h"
#include "UAsk.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

constexpr const char* kViewShortId = "Manual";
constexpr const char* kViewLongId = "Tallowin Operations Manual";
constexpr const char* kWriterId = "TALLOWIN";

// A note as RTF: one paragraph per entry, the caption in bold first.
std::string NoteRtf(const TManualTopic& topic)
{
    auto escape = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\\' || c == '{' || c == '}')
                out.push_back('\\');
            out.push_back(c);
        }
        return out;
    };
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ";
    rtf += "{\\b " + escape(topic.Caption) + "}\\par\\par ";
    for (const auto& paragraph : topic.Paragraphs)
        rtf += escape(paragraph) + "\\par ";
    rtf += "}";
    return rtf;
}

struct TWriter {
    TMemClientSet& Tables;
    std::string ViewSK1, ViewSK3;
    int TreeIndex = 0;

    TmtxMemTable& Table(const char* name) { return Tables.ClientByName(name)->Table(); }

    static void Keys(TmtxMemTable& table, const std::string& sk1, const std::string& sk3)
    {
        table.Fields(0)->SetAsString(sk1);
        table.Fields(1)->SetAsString(NewSerialKey());
        table.Fields(2)->SetAsString(sk3);
        table.Fields(5)->SetAsString(kWriterId);
    }

    void ProjectAndView()
    {
        TmtxMemTable& project = Table("memProjView");
        project.Append();
        Keys(project, NewSerialKey(), NewSerialKey());
        for (const char* option : {"MaximizeOnOpening", "OrganizeOnOpening", "IncludeInDistProc"})
            project.FieldByName(option)->SetAsString("N");
        project.Post();

        TmtxMemTable& view = Table("memNoteView");
        ViewSK1 = NewSerialKey();
        ViewSK3 = NewSerialKey();
        view.Append();
        Keys(view, ViewSK1, ViewSK3);
        view.FieldByName("ViewIndex")->SetAsInteger(0);
        view.FieldByName("ShortID")->SetAsString(kViewShortId);
        view.FieldByName("LongID")->SetAsString(kViewLongId);
        view.FieldByName("AutoOpen")->SetAsBoolean(true);
        view.FieldByName("Selected")->SetAsBoolean(false);
        view.FieldByName("DatedCaption")->SetAsBoolean(false);
        view.Post();
    }

    // One item and its branch, in pre-order: TreeIndex numbers the whole view.
    void Item(const TManualTopic& topic, const std::string& parentSK3, int childIndex, int level)
    {
        const std::string sk1 = NewSerialKey(), sk3 = NewSerialKey();
        for (const char* name : {"memNoteHdr", "memNoteIndx"}) {
            TmtxMemTable& table = Table(name);
            table.Append();
            Keys(table, sk1, sk3);
            table.FieldByName("ViewHdrSK1")->SetAsString(ViewSK1);
            table.FieldByName("ViewHdrSK3")->SetAsString(ViewSK3);
            table.FieldByName("Parent_SK3")->SetAsString(parentSK3);
            table.FieldByName("ChildIndex")->SetAsInteger(childIndex);
            table.FieldByName("TreeIndex")->SetAsInteger(TreeIndex);
            table.FieldByName("TreeLevel")->SetAsInteger(level);
            if (std::string(name) == "memNoteHdr") {
                table.FieldByName("TreeText")->SetAsString(topic.Caption);
                table.FieldByName("ReadOnly")->SetAsString("Y");
                table.FieldByName("RichText")->SetBlobBytes(NoteRtf(topic));
            }
            table.Post();
        }
        ++TreeIndex;
        for (size_t i = 0; i < topic.Children.size(); ++i)
            Item(topic.Children[i], sk3, static_cast<int>(i), level + 1);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    std::error_code error;
    // The member files are written in a private folder of their own, removed afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-manual-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path work = pattern;

    int status = 1;
    try {
        TTableSet tableSet("td", nullptr);
        DefineProjectTables(tableSet);
        TMemClientSet tables(nullptr, "Manual");
        tables.Configure("mem", "vm_", &tableSet, work.string(), "vm2");

        TProjectDefn definition;
        definition.WorkFolder = work.string();
        definition.BackupFolder = work.string();
        definition.DefaultExt = QZip::kDefaultExt;
        definition.MemberFiles = QZip::ProjectMemberFiles();
        TProjectManager manager(
            definition, nullptr,
            [](const std::string& unit, const std::string& routine, const std::string& message, uint8_t) {
                std::fprintf(stderr, "%s:%s %s\n", unit.c_str(), routine.c_str(), message.c_str());
            });
        manager.SetTables(&tables);
        manager.MakeNewTablesReady();
        if (!tables.TablesReady())
            throw Exception("tables not ready");

        TWriter writer{tables, {}, {}};
        writer.ProjectAndView();
        const auto& topics = ManualTopics();
        for (size_t i = 0; i < topics.size(); ++i)
            writer.Item(topics[i], "", static_cast<int>(i), 0);
        // Stored under the manual's own name, not the project extension.
        if (manager.StoreByExtension(output))
            status = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "operations manual not written: %s\n", e.what());
    }
    std::filesystem::remove_all(work, error);
    return status;
}
