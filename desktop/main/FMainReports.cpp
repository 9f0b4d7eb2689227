// The main window's field-mapped views: composed windows, the startup view and the Reports menu.

#include "main/FMain.h"

#include "viewwindow/FMDIChild.h"
#include "viewwindow/OutlineView.h"

#include "UExceptions.h"
#include "UMem.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/FieldMappedViews.h"
#include "projects/ReportRows.h"
#include "projects/MultiDoc.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

using namespace UFieldMappedViews;

namespace
{

// A report's title as a menu caption: an "&" stays a character rather than a mnemonic mark.
QString MenuCaption(const std::string& title)
{
    // "R&D" becomes "R&&D", which the menu shows as "R&D" with no underlined letter.
    return QString::fromStdString(title).replace('&', QStringLiteral("&&"));
}

} // namespace

// Without a multi-document the call does nothing, so items keeps whatever it already held; it is
// not cleared.
void TfmMain::CollectScopeItems(const std::vector<std::string>& mappings, std::vector<TSubdoc*>& items)
{
    if (FMultiDoc)
        TFieldMappedViews::CollectScopeItems(*FMultiDoc, mappings, items);
}

void TfmMain::FilterAndSortItems(const std::vector<std::string>& mappings, const std::vector<TSubdoc*>& input,
                                 std::vector<TSubdoc*>& output)
{
    if (FMultiDoc)
        TFieldMappedViews::FilterAndSortItems(*FMultiDoc, mappings, input, output);
}

// Returns null when there is no current view set or when CreateViewWindow makes none. The
// parameters may be null, as the Reports menu passes them, and ComposedParameters builds the
// window's settings from mappings, parameters and caption.
TViewWindowPort* TfmMain::CreateComposedView(const std::vector<std::string>& mappings,
                                             const std::vector<TSubdoc*>& items,
                                             const TCreationParameters* parameters,
                                             const std::string& caption)
{
    if (!FMultiDoc || !FMultiDoc->CurrentViewSet())
        return nullptr;
    const TCreationParameters composed = TFieldMappedViews::ComposedParameters(mappings, parameters, caption);
    std::vector<TSubdoc*> list;
    // Items are filtered and sorted against the same mappings the parameters were built from,
    // before the window exists.
    FilterAndSortItems(mappings, items, list);
    return CreateViewWindow(list, composed);
}

// Opens one composed window over the first view's items and all of the project's mappings. Returns
// null when there is no project, no view, or a std::exception.
TViewWindowPort* TfmMain::CreateStartupView()
{
    TViewSet* project = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr;
    if (!project || project->ViewCount() == 0)
        return nullptr;
    TViewWindowPort* window = nullptr;
    // Every path past the early return reaches the unlock below, because a std::exception is
    // reported inside the try rather than leaving the function.
    TWin::LockWindowUpdates();
    try {
        TView* first = project->GetView(0);
        std::vector<TSubdoc*> items;
        first->Items.CopyToList(items);
        // The first view's own windows keep their parameters: the startup view works on a copy.
        const TCreationParameters start = TFieldMappedViews::StartupParameters(first->Parameters);
        window = CreateComposedView(project->Mappings, items, &start, kStartupViewCaption);
        if (window) {
            // Only a TfmMDIChild has its tree collapsed; any other port keeps its outline as
            // built, and the first node, if there is one, is still selected.
            if (auto* child = dynamic_cast<TfmMDIChild*>(window))
                child->tvOutline().collapseAll();
            if (const TNodeHandle node = UtlTV::FirstNode(window->Outline()))
                window->Outline().Select(node);
            window->LayoutViewWindow(true);
        }
    } catch (const std::exception& e) {
        Report("CreateStartupView", e.what());
    }
    TWin::UnlockWindowUpdates();
    return window;
}

void TfmMain::CreateStartupViewClick()
{
    // The menu command does not use the window made, if any.
    CreateStartupView();
}

void TfmMain::FieldMappedView1Click(QAction* item)
{
    TViewSet* project = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr;
    if (!project || !item)
        return;
    // The item names its row by key, so that reports titled alike each open their own.
    const QStringList row = item->data().toStringList();
    // QStringList::value gives an empty string for a missing index, so an item without data looks
    // up an empty key and title.
    const std::string key = row.value(0).toStdString();
    const std::string title = row.value(1).toStdString();
    TMemClient* client = TReportRows::Client(*project);
    std::vector<std::string> mappings;
    // With no client or no matching row, the click ends without a window and without locking
    // updates.
    if (!client || !TReportRows::FindMappings(*client, key, title, mappings))
        return;
    TWin::LockWindowUpdates();
    try {
        UtlIniList::MergeMissingSections(project->Mappings, mappings);
        std::vector<TSubdoc*> items;
        CollectScopeItems(mappings, items);
        // No base parameters are given, and the report title becomes the window caption.
        CreateComposedView(mappings, items, nullptr, title);
    } catch (const std::exception& e) {
        Report("FieldMappedView1Click", e.what());
    }
    TWin::UnlockWindowUpdates();
}

void TfmMain::RebuildReportsMenu()
{
    // An item may be the one whose click made the window whose activation rebuilds the menu: it is
    // taken out at once and freed when its click is over.
    const auto items = FReportsMenu->actions();
    // Every old item leaves the menu before any row is added, so a rebuild never mixes old and new
    // entries.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        (*item)->setObjectName(QString());
        FReportsMenu->removeAction(*item);
        (*item)->deleteLater();
    }
    TViewSet* project = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr;
    TMemClient* client = project ? TReportRows::Client(*project) : nullptr;
    // Without a project or a client the menu is left empty.
    if (!client)
        return;
    try {
        for (const TReportRows::TRow& row : TReportRows::Rows(*client)) {
            QAction* item = FReportsMenu->addAction(MenuCaption(row.Title));
            // FieldMappedView1Click reads the key and title stored here back as indices 0 and 1.
            item->setData(QStringList{QString::fromStdString(row.Key), QString::fromStdString(row.Title)});
            // The lambda holds the raw item, which stays in existence until the next rebuild hands
            // it to deleteLater.
            connect(item, &QAction::triggered, this, [this, item] { FieldMappedView1Click(item); });
        }
    } catch (const std::exception& e) {
        // A throw from Rows, or partway through the loop, leaves the items added so far in the
        // menu.
        Report("RebuildReportsMenu", e.what());
    }
}
