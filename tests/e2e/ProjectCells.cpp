// Prints the named table cells of every item of a project file, as the program reads the project:
// its tables through the project file manager, its views and items through the model, each note
// read as the cell engine reads it. One line per cell:
//     <view> - <caption> - ... - <caption>: <NAME>=<text>
// Usage: ProjectCells <project file>

#include "Ports.h"
#include "QZip.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "WPRichText.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

void PrintCells(TSubdoc& item)
{
    TNoteCheckOut note(item);
    for (const TWPRichText::TTableCell& cell : note.Text().TableCells())
        if (!cell.Name.isEmpty())
            std::printf("%s: %s=%s\n", item.PathCaption().c_str(), cell.Name.toUpper().toStdString().c_str(),
                        cell.Text.trimmed().toStdString().c_str());
    for (TSubdoc* child : item.Children)
        PrintCells(*child);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <project file>\n", argv[0]);
        return 2;
    }
    // The rich texts of the notes need an application, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-cells-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = pattern;
    int status = 1;
    {
        TExceptionSet log;
        TTableSet tableSet("td", nullptr);
        DefineProjectTables(tableSet);
        TMemClientSet tables(&log, "Cells");
        tables.Configure("mem", "vm_", &tableSet, work, "vm2");
        TProjectDefn definition;
        definition.Define(work, work, work, "", "", "", QZip::kFilter, QZip::kDefaultExt,
                          QZip::ProjectMemberFiles(), false);
        TProjectManager manager(definition, nullptr, {});
        manager.SetTables(&tables);
        TViewSet project(nullptr, &log, nullptr);
        project.Tables = &tables;
        project.ProjectManager = &manager;
        if (manager.OpenProjectFile(argv[1]) && project.LoadFromClient()) {
            for (const auto& view : project.Views)
                for (TSubdoc* root : view->Roots)
                    PrintCells(*root);
            status = 0;
        } else {
            std::fprintf(stderr, "%s could not be read\n", argv[1]);
        }
        for (int i = 0; i < log.Count(); ++i)
            std::fprintf(stderr, "%s:%s %s\n", log.Items(i)->Unit.c_str(), log.Items(i)->Procedure.c_str(),
                         log.Items(i)->Message.c_str());
        project.ClearViews();
    }
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return status;
}
