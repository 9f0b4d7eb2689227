#pragma once
// The product configuration: filled by the program block at start-up and copied whole by the
// list of open projects, whose new projects take their view templates and view editing from it.

#include <array>
#include <cstdint>
#include <string>

// One view template of every new project.
struct TDefaultViewRecord {
    std::string ShortId;
    std::string LongId;
    // Files of starter texts below the program's folder for new child items of levels 0, 1 and 2,
    // used only when the second one is named; the configuration names none.
    std::array<std::string, 3> Unused;
};

struct TStartupRecord {
    std::string ProgramName;
    std::string Title;
    std::string ProductCode;
    std::string Copyright;
    bool ProxyHandOver = false;
    bool ViewEditing = false;
    bool FormulaEditShown = false;
    bool SingleProject = false;
    std::string Configuration;
    std::string DefaultProject;
    bool ToolsMenu = false;
    std::string IniFileName; // "" = the program's path with the extension ".INI"
    int32_t DefaultViewCount = 0;
    std::array<TDefaultViewRecord, 11> DefaultViews;
    bool KeepBackups = false;
};
