#pragma once
// Open projects for model tests: a list of projects (TMultiDoc, installed as the program's) whose
// members are new, empty projects with the ten tables in memory, each with one view and its items.
// The fixture owns the settings, locations and table definitions the list borrows, and a private
// work folder.

#include "TempDir.h"
#include "UExceptions.h"
#include "ULocations.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UStartupRecord.h"
#include "projects/MultiDoc.h"

#include <memory>
#include <string>

class TSubdoc;
class TView;

class TOpenProjects
{
public:
    TOpenProjects();
    ~TOpenProjects();
    TOpenProjects(const TOpenProjects&) = delete;
    TOpenProjects& operator=(const TOpenProjects&) = delete;

    TMultiDoc& Docs() { return *FDocs; }
    // A new project with empty tables and one view "Tasks", last in the list.
    TComDoc& NewProject();
    // The project's only view.
    static TView& ViewOf(TComDoc& project);
    // A new root item of the project's view.
    static TSubdoc& AddItem(TComDoc& project, const std::string& caption);
    // The log's entries as "routine: message" lines.
    std::string LogText() const;

    TTempDir Dir;
    TExceptionSet Log;

private:
    TSystemParameterSet FSettings{"/nonexistent/settings.INI"};
    TStandardLocations FLocations{Dir.Path(), Dir.Path(), &Log};
    TTableSet FTableSet{"td", nullptr};
    TStartupRecord FRecord;
    std::unique_ptr<TMultiDoc> FDocs;
};
