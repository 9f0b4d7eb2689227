// The main window's Run Table Computations: the tables of the notes compute, starting from the item
// shown in the active view window, and every view window shows the new values.

#include "main/FMain.h"

#include "Gateway.h"
#include "OutlinePort.h"
#include "cells/WqFormula.h"
#include "outline/Subdoc.h"
#include "projects/MultiDoc.h"

void TfmMain::sbCalculateClick()
{
    const std::vector<TViewWindowPort*> others = CollectViewWindows(false);
    TViewWindowPort* active = ActiveViewWindow();
    if (active) {
        active->RefreshSubdocs();
        TOutline& outline = active->Outline();
        const TNodeHandle node = outline.Selected();
        TSubdoc* item = node ? TSubdoc::FromHandle(outline.Data(node)) : nullptr;
        if (item && FMultiDoc) {
            Gateway().SetBusyCursor(true);
            try {
                TItemList all;
                FMultiDoc->CollectAllItems(all);
                TWqFormula::RunTableComputations(*item, active->Editor(), all);
            } catch (const std::exception& e) {
                Report("sbCalculateClick", e.what());
            }
            Gateway().SetBusyCursor(false);
        }
        // The values written into the editor go into the item with the note.
        if (item && !item->TextModified)
            item->SetModified(true);
        if (active->FirstViewSet()) {
            active->MarkViewModified(nullptr);
            UpdateMenuItems();
        }
        active->RefreshSubdocs();
    }
    for (TViewWindowPort* window : others)
        window->ShowSelectedItem();
}
