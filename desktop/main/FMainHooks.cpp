// The main window's operations that the project file definition holds as hooks: the commit of the
// open view windows into their projects, the closing of a project's windows, and the closing of
// every view window.

#include "main/FMain.h"

#include "viewwindow/FMDIChild.h"

#include "UExceptions.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "tools/UTools.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace FMain;

// --- the model's hooks ------------------------------------------------------------------------------------

bool TfmMain::CleanUpOpenViews()
{
    if (FMultiDoc && FMultiDoc->IsClosingAll())
        return false;
    std::string marker = "A";
    try {
        const std::vector<TViewWindowPort*> others = CollectViewWindows(false);
        marker = "C";
        TViewWindowPort* active = ActiveViewWindow();
        if (active) {
            marker = "C1";
            TViewSet* viewSet = active->FirstViewSet();
            // The text external tools receive: the note's selection, else the whole note.
            if (viewSet && FMultiDoc && FMultiDoc->ToolSet)
                FMultiDoc->ToolSet->PText = NoteTextLines(active->Editor());
            marker = "C2";
            active->RefreshSubdocs();
            for (TViewWindowPort* window : others)
                window->ShowSelectedItem();
            marker = "C3";
            if (viewSet)
                viewSet->SaveToClientIfPossible();
        }
        marker = "D";
        for (TViewWindowPort* window : ViewWindows()) {
            TViewSet* viewSet = window->FirstViewSet();
            if (!viewSet)
                continue;
            if (!TBaseObj::IsValid(viewSet)) {
                Report("CleanUpOpenViews", kIllegalViewSet);
                continue;
            }
            marker = "D1.1";
            TView* view = window->GetFirstView();
            if (window != active && view && view->Modified)
                window->RefreshSubdocs();
            marker = "D1.2";
            viewSet->SaveToClientIfPossible();
        }
    } catch (const std::exception& e) {
        Report("CleanUpOpenViews", marker + ":" + e.what());
    }
    return true;
}

bool TfmMain::CloseViewsOfSet(TViewSet* viewSet)
{
    TViewSet* closing = viewSet ? viewSet : ClosingViewSet;
    ClosingViewSet = nullptr;
    const auto windows = FClientArea->subWindowList();
    if (windows.isEmpty() || !closing)
        return true;
    closing->ClearAutoOpen();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        TViewWindowPort* port = PortOf(*window);
        if (!port || port->FirstViewSet() != closing)
            continue;
        if (TView* view = port->GetFirstView())
            view->AutoOpen = true;
        (*window)->close();
        QApplication::processEvents();
    }
    // Windows of other projects may list items of this one: those items are freed with it.
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (auto* child = qobject_cast<TfmMDIChild*>(window->widget()))
            child->RemoveNodesOfProject(closing);
    return true;
}

bool TfmMain::AfterProjectSaved()
{
    // Looks the current project up and changes nothing.
    return true;
}

bool TfmMain::CloseAllViews()
{
    const auto windows = FClientArea->subWindowList();
    if (windows.isEmpty())
        return true;
    if (TViewSet* current = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr)
        current->ClearAutoOpen();
    TWin::LockWindowUpdates();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (TViewWindowPort* port = PortOf(*window))
            if (TView* view = port->GetFirstView())
                view->AutoOpen = true;
        (*window)->close();
    }
    TWin::UnlockWindowUpdates();
    return true;
}
