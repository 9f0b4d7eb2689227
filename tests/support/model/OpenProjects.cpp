/*
 * Sets up a list of open projects over settings, locations and table definitions that the fixture
 * owns. The list is created last, after the directories are checked, the tables are defined and
 * the last-project setting is registered, and then its project files are defined. The destructor
 * frees every document before those borrowed members go away.
 */
#include "OpenProjects.h"

#include "QZip.h"
#include "UProjectSchema.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <stdexcept>

TOpenProjects::TOpenProjects()
{
    FLocations.CheckDirectories();
    DefineProjectTables(FTableSet);
    FSettings.Register("FileSpecs", "LastProjectClosed", "", TSystemParameter::kStored);
    FDocs = std::make_unique<TMultiDoc>(&FSettings, false, FRecord, &Log, &FTableSet, &FLocations, nullptr,
                                        nullptr);
    QZip::DefineProjectFiles(FDocs->ProjectDefn(), FLocations, false);
}

TOpenProjects::~TOpenProjects()
{
    FDocs->FreeAll();
}

TComDoc& TOpenProjects::NewProject()
{
    TComDoc* project = FDocs->NewDocument();
    // The error message carries the log's entries, so a failing test shows why the project could
    // not be made.
    if (!project->ProjectManager().NewProject())
        throw std::runtime_error("a new project could not be made: " + LogText());
    TView* view = project->ViewSet().AddView();
    view->ShortId = view->LongId = "Tasks";
    view->ViewHdrSK3 = NewSerialKey();
    return *project;
}

TView& TOpenProjects::ViewOf(TComDoc& project)
{
    // This expects at least one view. NewProject always adds one.
    return *project.ViewSet().Views.front();
}

TSubdoc& TOpenProjects::AddItem(TComDoc& project, const std::string& caption)
{
    TView& view = ViewOf(project);
    return *view.Items.AddItemUnder(nullptr, caption);
}

std::string TOpenProjects::LogText() const
{
    std::string text;
    for (int i = 0; i < Log.Count(); ++i)
        text += Log.Items(i)->Procedure + ": " + Log.Items(i)->Message + "\n";
    return text;
}
