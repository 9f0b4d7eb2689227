// Writes the benchmarks' shared project (BenchProject.h) of any size to a ".QPK" file, for the
// measurements made in the real program (bench/SaveFreezeUnderXvfb.sh).
//
// Usage: bench_WriteProject <file.QPK> <items>

#include "BenchProject.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: %s <file.QPK> <items>\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    BenchProject::TTempFolder folder;
    BenchProject::TProjectFolders folders(folder.Path());
    {
        std::mt19937 random(7);
        auto maker = folders.NewList();
        BenchProject::WriteModelProject(*maker, folders.ProjectPath(), std::atoi(argv[2]), random);
    }
    std::filesystem::copy_file(folders.ProjectPath(), argv[1],
                               std::filesystem::copy_options::overwrite_existing);
    return 0;
}
