// Writes the operations manual, a project file, through the program's own object model, table set
// and project file manager: one view whose items are the manual's topics, saved into the tables
// as the program saves a project and stored as the program stores one.
// Usage: TallowinManualWriter <output file> [<single-project mode 0|1> <private build 0|1>]
// (the configuration of the program the manual goes with; the product's, 1 0, by default)

#include "ManualContent.h"

#include "Ports.h"
#include "QZip.h"
#include "Seam.h"
#include "Streams.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <QGuiApplication>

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

// The program writes rows as this user.
class TManualUser : public TUserIdPort
{
public:
    std::string CurrentUserId() override { return kWriterId; }
};

// One item and its branch, linked into the view's outline; the note is stored as it stands.
void AddTopic(TView& view, const TManualTopic& topic, TSubdoc* parent)
{
    TSubdoc* item = view.Items.AddItem(topic.Caption);
    item->Descriptor = topic.Caption;
    item->ReadOnly = true;
    item->Parent = parent;
    (parent ? parent->Children : view.Roots).push_back(item);
    item->ReleaseWpStream(std::make_unique<TMemoryStream>(NoteRtf(topic)), true);
    for (const auto& child : topic.Children)
        AddTopic(view, child, item);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <output file> [<single project 0|1> <private build 0|1>]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    TManualConfiguration configuration;
    if (argc == 4) {
        configuration.SingleProject = std::string(argv[2]) != "0";
        configuration.PrivateBuild = std::string(argv[3]) != "0";
    }
    QGuiApplication application(argc, argv); // fonts and rich texts of the model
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

        TManualUser user;
        TSeamGuard<TUserIdPort> userGuard(&user, InstallUserId);
        TExceptionSet log;
        TViewSet project(nullptr, &log, nullptr);
        project.Tables = &tables;
        project.ProjectManager = &manager;
        TView* view = project.AddView();
        view->ShortId = kViewShortId;
        view->LongId = kViewLongId;
        view->AutoOpen = true;
        for (const auto& topic : ManualTopics(configuration))
            AddTopic(*view, topic, nullptr);
        manager.SetModelWriter([&project](std::string& failure) { return project.WriteForStore(failure); });
        // Stored under the manual's own name, not the project extension.
        if (manager.StoreByExtension(output) && log.Count() == 0)
            status = 0;
        for (int i = 0; i < log.Count(); ++i)
            std::fprintf(stderr, "%s:%s %s\n", log.Items(i)->Unit.c_str(), log.Items(i)->Procedure.c_str(),
                         log.Items(i)->Message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "operations manual not written: %s\n", e.what());
    }
    std::filesystem::remove_all(work, error);
    return status;
}
