/*
 * Fills, copies and queries the parameters a view window is made with; each section query wraps
 * Sections in a TIniList. LoadFromView is the one routine here that also writes into the view.
 */
#include "outline/CreationParameters.h"

#include "QZip.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

void TCreationParameters::Assign(const TCreationParameters* other)
{
    // Self-assignment and nil are both ignored.
    if (other && other != this)
        *this = *other;
}

void TCreationParameters::GetSection(const std::string& name, TStringLines& lines) const
{
    TIniList(Sections).GetSection(name, lines);
}

int TCreationParameters::SectionCount(const std::string& name) const
{
    // The list starts empty, so a missing section counts 0.
    TStringLines lines;
    GetSection(name, lines);
    return static_cast<int>(lines.size());
}

std::string TCreationParameters::GetValue(const std::string& section, const std::string& key,
                                          const std::string& defaultValue) const
{
    return TIniList(Sections).ReadString(section, key, defaultValue);
}

void TCreationParameters::LoadFromView(TView& view)
{
    TViewSet* project = view.ViewSet;
    // Position, size, window state and Sections keep whatever values they had.
    WindowName.clear();
    WithChildren = true;
    ViewHdrSK3 = view.ViewHdrSK3;
    ProjHdrSK1 = project ? project->ProjHdrSK1 : std::string();
    const std::string title = project && project->ProjectManager ? project->ProjectManager->GetTitle() : "";
    // Example: title "Plans" and LongId "Tasks" give "Plans - Tasks"; without a project manager
    // the caption is " - Tasks".
    Caption = title + " - " + view.LongId;
    BaseView = true;
    ComposedList = false;
    CardView = false;
    InViewsMenu = true;
    NotStored = false;
    // A window starts without dated captions, but the view's own parameters keep the value stored
    // with the view, so that opening a window never changes what the next save writes.
    const bool storedDatedCaption = view.Parameters.DatedCaption;
    DatedCaption = false;
    view.Parameters.Assign(this);
    view.Parameters.DatedCaption = storedDatedCaption;
}

void TCreationParameters::SetManualView()
{
    InViewsMenu = false;
    NotStored = true;
    CardView = false;
    DatedCaption = false;
}
