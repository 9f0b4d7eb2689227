/*
 * Decides which main-window commands are enabled. A fixed table pairs each command's object name
 * with a mask of required conditions. Apply evaluates the conditions now and compares them with
 * the ones remembered from the previous run. Only when they differ, or Force is set, does it walk
 * the table under the update lock and enable or disable each QAction it finds. A command listed
 * twice is governed by its later row; the earlier row is skipped through a flag vector built once
 * from the table. The constructor borrows the project set and takes three callbacks: one gives the
 * active child, one finds actions and one locks window updates.
 */
#include "main/MenuModes.h"

#include "main/ActionNames.h"
#include "Ports.h"
#include "USystemParameters.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <string>

namespace
{

// The settings section and key that Evaluate reads to get the distributed-processing mode.
constexpr const char* kDistributedSection = "DistributedProcessing";
constexpr const char* kDistributedMode = "DP_Mode";

// MenuMaskOf sets index n-1 for each condition number n. kProjects ({2}) needs only
// mcProjectsOpen, kEditable ({3}) only mcEditableView, kChild ({5}) only mcActiveChild, and
// kDistributedEditable ({2, 3, 6}) also needs mcDistributed. kAlways sets nothing, so Allowed
// passes it whatever the state.
constexpr TMenuMask kAlways = MenuMaskOf({});
constexpr TMenuMask kProjects = MenuMaskOf({2});
constexpr TMenuMask kModifiedEditable = MenuMaskOf({1, 2, 3});
constexpr TMenuMask kProjectsEditable = MenuMaskOf({2, 3});
constexpr TMenuMask kChild = MenuMaskOf({5});
constexpr TMenuMask kEditable = MenuMaskOf({3});
constexpr TMenuMask kDistributedEditable = MenuMaskOf({2, 3, 6});

// The rows in order of application. sbCutItem, sbCopyItem, sbPasteItem, sbCloneItem and
// miEditorBars appear first with kAlways and again later with kEditable, and only those later
// kEditable rows take effect.
std::vector<TMenuModeRow> MakeTable()
{
    using namespace ActionNames;
    return {
        {kAlways, miOpenProject},
        {kProjects, miCloseAllProjects},
        {kModifiedEditable, miSaveProject},
        {kProjectsEditable, miSaveProjectAs},
        {kProjects, miArrangeViews},
        {kModifiedEditable, sbSave},
        {kChild, sbCloseView},
        {kChild, sbRefreshView},
        {kProjectsEditable, sbCloseProject},
        {kProjects, sbCloseAllProjects},
        {kProjectsEditable, sbBasicEntry},
        {kEditable, sbDataEntry},
        {kProjectsEditable, sbCellNaming},
        {kProjectsEditable, sbCardView},
        {kProjectsEditable, sbIsolate},
        {kProjectsEditable, bbRearrange},
        {kProjectsEditable, sbAudit},
        {kProjectsEditable, sbCellView},
        {kProjectsEditable, sbCalculate},
        {kProjectsEditable, sbOrganizeViews},
        {kProjectsEditable, sbItemProperties},
        {kProjectsEditable, miProjectOptions},
        {kProjectsEditable, bbLibrary},
        {kAlways, sbCutItem},
        {kAlways, sbCopyItem},
        {kAlways, sbPasteItem},
        {kAlways, sbCloneItem},
        {kEditable, miFind},
        {kEditable, miReplace},
        {kEditable, miRepeatLastFind},
        {kEditable, miPrint},
        {kEditable, bbPrint},
        {kEditable, miShow},
        {kAlways, miEdit},
        {kAlways, miViews},
        {kAlways, miTools},
        {kAlways, miEditorBars},
        {kAlways, miWindow},
        {kEditable, miHeadersFooters},
        {kEditable, sbCutItem},
        {kEditable, sbCopyItem},
        {kEditable, sbPasteItem},
        {kEditable, sbCloneItem},
        {kEditable, miCut},
        {kEditable, miCopy},
        {kEditable, miClone},
        {kEditable, miPaste},
        {kEditable, miUndoTyping},
        {kEditable, miEditorBars},
        {kProjects, miSearchViews},
        {kProjects, miTurboSearch},
        {kProjects, sbSearchViews},
        {kProjects, sbTurboSearch},
        {kChild, miCascade},
        {kChild, miTileHorizontally},
        {kChild, miTileVertically},
        {kChild, miLineUpIcons},
        {kChild, miCloseAllWindows},
        {kDistributedEditable, sbDownload},
    };
}

// For each row of the table: a later row names the same command.
std::vector<bool> MakeSuperseded(const std::vector<TMenuModeRow>& table)
{
    // Names are compared by their text, not by pointer, so two rows that name a command through
    // separate literals still match. The pairwise scan is quadratic in the table size, but Apply
    // runs it only once.
    std::vector<bool> superseded(table.size(), false);
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j)
            if (std::string(table[i].Control) == table[j].Control)
                superseded[i] = true;
    return superseded;
}

// Runs the unlock half of the window-update lock when it goes out of scope.
class TLockScope
{
public:
    // Locks on construction and unlocks on destruction, and each step is skipped when its function
    // is empty. Copying is deleted, so a single scope cannot unlock twice.
    explicit TLockScope(const TMenuModes::TUpdateLock& lock) : FLock(lock)
    {
        if (FLock.Lock)
            FLock.Lock();
    }
    ~TLockScope()
    {
        if (FLock.Unlock)
            FLock.Unlock();
    }
    TLockScope(const TLockScope&) = delete;
    TLockScope& operator=(const TLockScope&) = delete;

private:
    // A reference to the TMenuModes member, so the scope must end before that object does; in
    // Apply it lives in an inner block.
    const TMenuModes::TUpdateLock& FLock;
};

} // namespace

// Nothing is evaluated or applied here; the first Apply does the first evaluation.
TMenuModes::TMenuModes(TMultiDoc& multiDoc, TActiveChildSource activeChild, TActionLookup lookup,
                       TUpdateLock lock)
    : FMultiDoc(multiDoc), FActiveChild(std::move(activeChild)), FLookup(std::move(lookup)),
      FLock(std::move(lock))
{
}

const std::vector<TMenuModeRow>& TMenuModes::Table()
{
    // Built on the first call and then shared by every TMenuModes instance.
    static const std::vector<TMenuModeRow> table = MakeTable();
    return table;
}

void TMenuModes::Apply()
{
    // Built from the same static table, so its indexes line up with Table() row for row.
    static const std::vector<bool> superseded = MakeSuperseded(Table());
    Evaluate();
    // On the first run Remembered is all true, so the table is applied unless all six conditions
    // already hold. For example, with no project open mcProjectsOpen is false, so Changed() is
    // true.
    if (Changed() || Force) {
        {
            // The lock is released when this inner block ends, before Force is cleared.
            TLockScope scope(FLock);
            const std::vector<TMenuModeRow>& table = Table();
            for (size_t i = 0; i < table.size(); ++i)
                if (!superseded[i])
                    ApplyMask(table[i].Mask, table[i].Control);
        }
        // Reached only when the whole table was applied without an exception. If a lookup throws,
        // Force stays set and Remember is skipped, so the next run applies the table again.
        Force = false;
    }
    // Runs even when nothing was applied, so the next comparison is against the state just
    // evaluated.
    Remember();
}

void TMenuModes::Evaluate()
{
    TComDoc* current = FMultiDoc.CurrentDocument;
    // An empty source gives a default TActiveChild (Any false, no view window), so mcActiveChild
    // and both editable conditions come out false.
    const TActiveChild child = FActiveChild ? FActiveChild() : TActiveChild{};

    Current[mcModified] = current != nullptr && current->ProjectManager().IsModified();

    const int count = FMultiDoc.DocumentCount();
    // Example: with no documents the count is 0 and this is false; with two documents it is true
    // whatever ManualDocument is.
    Current[mcProjectsOpen] = count > 1 || (count == 1 && FMultiDoc.ManualDocument == nullptr);

    bool editable = false;
    // Only the window's first view decides. A missing view, or a view without a ViewSet, counts as
    // not editable.
    if (child.ViewWindow) {
        const TView* view = child.ViewWindow->GetFirstView();
        editable = view != nullptr && view->ViewSet != nullptr && !view->ViewSet->ReadOnly;
    }
    Current[mcEditableView] = editable;
    // Both slots get the same value, so masks naming either one behave alike.
    Current[mcEditableView2] = editable;

    // Needs a current document as well as an active child, so a child window with no current
    // project leaves the kChild commands disabled.
    Current[mcActiveChild] = child.Exists() && current != nullptr;

    std::string mode;
    // Without a parameter set, mode stays empty and fails both comparisons below.
    if (FMultiDoc.SystemParameterSet)
        mode = FMultiDoc.SystemParameterSet->GetValue(kDistributedSection, kDistributedMode);
    // The comparison is exact and letter case counts: "lan" does not enable distributed commands.
    Current[mcDistributed] =
        current != nullptr && current->ViewSet().IncludeInDistProc && (mode == "LAN" || mode == "FTP");
}

bool TMenuModes::Allowed(const TMenuMask& mask) const
{
    // Only positions set in the mask are checked. Example: kProjectsEditable with mcProjectsOpen
    // true and mcEditableView false gives false; kAlways checks nothing and gives true.
    for (int i = 0; i < kMenuConditionCount; ++i)
        if (mask[static_cast<size_t>(i)] && !Current[static_cast<size_t>(i)])
            return false;
    return true;
}

void TMenuModes::ApplyMask(const TMenuMask& mask, const char* control)
{
    const bool allowed = Allowed(mask);
    // An empty lookup, or one that returns nullptr, leaves the command as it is.
    QAction* action = FLookup ? FLookup(control) : nullptr;
    if (action && action->isEnabled() != allowed)
        action->setEnabled(allowed);
}

TMenuModes::TActionLookup TMenuModes::ActionsUnder(QObject* root)
{
    // The QPointer lets the returned function see that root has been deleted; the lambda keeps its
    // own copy of the guard.
    QPointer<QObject> guarded(root);
    return [guarded](const char* objectName) -> QAction* {
        if (!guarded)
            return nullptr;
        // The object name is read as Latin-1 text.
        const QString name = QString::fromLatin1(objectName);
        // findChild searches all descendants. A QAction is tried first, so when an action and a
        // menu share a name the action wins. A menu is governed through its menuAction, which
        // enables or disables the menu's entry.
        if (QAction* action = guarded->findChild<QAction*>(name))
            return action;
        if (QMenu* menu = guarded->findChild<QMenu*>(name))
            return menu->menuAction();
        return nullptr;
    };
}
