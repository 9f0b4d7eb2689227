// The command-state table over real open projects and fake view windows: which commands a state
// of the program enables, when a run applies the table, the lock around it, and that a command
// already in the right state is never written.

#include "main/MenuModes.h"

#include "main/ActionNames.h"
#include "FakeWindows.h"
#include "USystemParameters.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace ActionNames;
using TNames = std::set<std::string>;

// The commands by what they need (condition numbers as in MenuModes.h).
const TNames kAlways = {miOpenProject, miEdit, miViews, miTools, miWindow};
// Enabled as soon as any project other than the manual is open, with or without a window: each
// case with a project but no window expects exactly kAlways plus these.
const TNames kNeedProjects = {miCloseAllProjects, miArrangeViews, sbCloseAllProjects, miSearchViews,
                              miTurboSearch,      sbSearchViews,  sbTurboSearch};
// Saving needs all three of a modified current project, an active view window and a view set that
// is not read-only; an unmodified project with its window active gets `editing` without these.
const TNames kNeedModifiedEditable = {miSaveProject, sbSave};
// Need a project plus an editable view window; the manual's read-only window and a child that is
// no view window both leave them off.
const TNames kNeedProjectsEditable = {miSaveProjectAs,  sbCloseProject, sbBasicEntry,    sbCellNaming,
                                      sbCardView,       sbIsolate,      bbRearrange,     sbAudit,
                                      sbCellView,       sbCalculate,    sbOrganizeViews, sbItemProperties,
                                      miProjectOptions, bbLibrary};
// Enabled by any active child window, even the manual's read-only one or a child that is no view
// window, but only while a current project exists (the case that clears CurrentDocument gets
// kAlways alone).
const TNames kNeedChild = {sbCloseView,      sbRefreshView, miCascade,        miTileHorizontally,
                           miTileVertically, miLineUpIcons, miCloseAllWindows};
// The same condition as kNeedProjectsEditable in every case below; the two sets are listed apart
// to match the condition numbers in MenuModes.h.
const TNames kNeedEditable = {
    sbDataEntry, miFind,           miReplace, miRepeatLastFind, miPrint,      bbPrint,
    miShow,      miHeadersFooters, sbCutItem, sbCopyItem,       sbPasteItem,  sbCloneItem,
    miCut,       miCopy,           miClone,   miPaste,          miUndoTyping, miEditorBars};
// Needs IncludeInDistProc on the project, DP_Mode spelled exactly "LAN" or "FTP", and an active
// view window; lower case, a trailing space, "Local" or no window each leave it off.
const TNames kNeedDistributed = {sbDownload};

// Merges the groups into one sorted set; a name in two groups appears once.
TNames Union(std::initializer_list<const TNames*> groups)
{
    TNames all;
    for (const TNames* group : groups)
        all.insert(group->begin(), group->end());
    return all;
}

// Every command the table writes; the fixture creates each of them disabled so that any enabled
// one was turned on by Apply.
const TNames kControlled = Union({&kAlways, &kNeedProjects, &kNeedModifiedEditable, &kNeedProjectsEditable,
                                  &kNeedChild, &kNeedEditable, &kNeedDistributed});

// Commands outside the table: they keep whatever state the window gave them.
const TNames kUncontrolled = {bbOpen, bbNew, sbOptions, ExitBtn, miContents, miApplicationOptions};

// Joins the names in the set's sorted order, so equal sets give equal strings and a failed
// EXPECT_EQ prints both lists by name.
std::string Text(const TNames& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

class MenuModesTest : public ::testing::Test
{
public:
    // Registers DP_Mode as "Local" so distributed processing is off unless a test sets it. bbNew
    // is disabled after the others are created enabled, so Run can check the table leaves an
    // uncontrolled command both on and off. Its setEnabled fires the counting slot, hence the
    // clearing.
    MenuModesTest()
    {
        FSettings.Register("DistributedProcessing", "DP_Mode", "Local", TSystemParameter::kStored);
        for (const std::string& name : kControlled)
            AddAction(name, false);
        for (const std::string& name : kUncontrolled)
            AddAction(name, true);
        Action(bbNew)->setEnabled(false);
        FWrites.clear();
        FWrittenUnlocked.clear();
    }
    ~MenuModesTest() override { FDocs.FreeAll(); }

    // Parents the action to FRoot so ActionsUnder(&FRoot) finds it by object name and FRoot
    // deletes it. The initial setEnabled runs before the connection and is not counted; every
    // later emission of changed counts as a write, and one made while no lock is held is recorded
    // as unlocked.
    QAction* AddAction(const std::string& name, bool enabled)
    {
        auto* action = new QAction(QString::fromStdString(name), &FRoot);
        action->setObjectName(QString::fromStdString(name));
        action->setEnabled(enabled);
        // The action is the context object, so the slot is dropped when the action is destroyed;
        // `name` is captured by value.
        QObject::connect(action, &QAction::changed, action, [this, name] {
            ++FWrites[name];
            if (FLockDepth <= 0)
                FWrittenUnlocked.insert(name);
        });
        return action;
    }
    QAction* Action(const std::string& name)
    {
        return FRoot.findChild<QAction*>(QString::fromStdString(name));
    }

    // The child source reads FChild each time it is called, so changing FChild after construction
    // is seen by the next Apply. The lock's begin raises the depth and counts one run in FLocks;
    // its end only lowers the depth.
    std::unique_ptr<TMenuModes> MakeModes()
    {
        return std::make_unique<TMenuModes>(
            FDocs, [this] { return FChild; }, TMenuModes::ActionsUnder(&FRoot),
            TMenuModes::TUpdateLock{[this] {
                                        ++FLockDepth;
                                        ++FLocks;
                                    },
                                    [this] { --FLockDepth; }});
    }

    // A project with one view; its view set as given.
    TComDoc* AddProject(bool modified = false, bool readOnly = false, bool distributed = false)
    {
        TComDoc* doc = FDocs.NewDocument();
        doc->ProjectManager().SetModified(modified);
        doc->ViewSet().ReadOnly = readOnly;
        doc->ViewSet().IncludeInDistProc = distributed;
        TView* view = doc->ViewSet().AddView();
        view->ShortId = view->LongId = "Tasks";
        return doc;
    }
    // The manual is a read-only project registered as ManualDocument; alone it does not count as
    // an open project (only kAlways is enabled).
    TComDoc* AddManual()
    {
        TComDoc* manual = AddProject(false, true);
        FDocs.ManualDocument = manual;
        return manual;
    }
    // Makes a view window showing the project's first view the active child.
    void ActivateViewOf(TComDoc* doc)
    {
        // A project without views gives a window with no first view, which counts as a child
        // window but not as an editable view window.
        FWindow.FirstView = doc->ViewSet().Views.empty() ? nullptr : doc->ViewSet().Views.front().get();
        // A null second field (as in the cases below) stands for a child window that is no view
        // window.
        FChild = TActiveChild{true, &FWindow};
    }
    void SetMode(const std::string& mode)
    {
        // Apply reads this value on each run, so it may be changed between runs.
        FSettings.Find("DistributedProcessing", "DP_Mode")->Value = mode;
    }

    // Only the controlled commands; Run checks the uncontrolled ones one by one.
    TNames Enabled()
    {
        TNames names;
        for (const std::string& name : kControlled)
            if (Action(name)->isEnabled())
                names.insert(name);
        return names;
    }
    int TotalWrites() const
    {
        int total = 0;
        for (const auto& [name, count] : FWrites)
            total += count;
        return total;
    }

    // FRoot is declared first so it is destroyed last, after FDocs and the counters.
    QObject FRoot;
    // Declared before FDocs, which takes its address at construction.
    TSystemParameterSet FSettings{"/nonexistent/settings.INI"};
    TStartupRecord FRecord;
    // Its projects are freed in the fixture's destructor, before the members go.
    TMultiDoc FDocs{&FSettings, false, FRecord, nullptr, nullptr, nullptr, nullptr, nullptr};
    TFakeViewWindow FWindow;
    TActiveChild FChild;
    // FLockDepth is the current nesting of the lock; FLocks counts how many times it was taken.
    int FLockDepth = 0;
    int FLocks = 0;
    std::map<std::string, int> FWrites;
    TNames FWrittenUnlocked;
};

// --- the states ---------------------------------------------------------------------------------

struct TStateCase {
    const char* Name;
    std::function<void(MenuModesTest&)> Setup;
    TNames Expected;
};

class MenuModesStateTest : public MenuModesTest
{
public:
    // A fresh table per case: its remembered conditions start all true, and no case below has all
    // six true, so each first Apply writes.
    void Run(const TStateCase& state)
    {
        SCOPED_TRACE(state.Name);
        state.Setup(*this);
        auto modes = MakeModes();
        modes->Apply();
        // Compared as text so a failure lists the names on each side.
        EXPECT_EQ(Text(Enabled()), Text(state.Expected));
        EXPECT_TRUE(Action(bbOpen)->isEnabled()) << "outside the table";
        EXPECT_FALSE(Action(bbNew)->isEnabled()) << "outside the table";
        EXPECT_TRUE(Action(miContents)->isEnabled()) << "outside the table";
    }
};

TEST_F(MenuModesStateTest, EachStateEnablesExactlyTheCommandsItsConditionsAllow)
{
    using T = MenuModesTest;
    // What an editable view window of an unmodified, non-distributed project enables.
    const TNames editing =
        Union({&kAlways, &kNeedProjects, &kNeedProjectsEditable, &kNeedChild, &kNeedEditable});
    const std::vector<TStateCase> cases = {
        {"nothing open", [](T&) {}, kAlways},
        {"only the manual, no window", [](T& t) { t.AddManual(); }, kAlways},
        {"only the manual, its read-only view window active", [](T& t) { t.ActivateViewOf(t.AddManual()); },
         Union({&kAlways, &kNeedChild})},
        {"one unmodified project, no window", [](T& t) { t.AddProject(); },
         Union({&kAlways, &kNeedProjects})},
        {"one modified project, no window", [](T& t) { t.AddProject(true); },
         Union({&kAlways, &kNeedProjects})},
        {"one modified project, its view window active", [](T& t) { t.ActivateViewOf(t.AddProject(true)); },
         Union({&editing, &kNeedModifiedEditable})},
        {"one unmodified project, its view window active", [](T& t) { t.ActivateViewOf(t.AddProject()); },
         editing},
        {"a project and the manual, the manual's window active",
         [](T& t) {
             TComDoc* manual = t.AddManual();
             t.AddProject(true);
             t.ActivateViewOf(manual);
         },
         Union({&kAlways, &kNeedProjects, &kNeedChild})},
        {"a project and a child window that is no view window",
         [](T& t) {
             t.AddProject(true);
             // A child window that is no view window: the child commands, but no editing ones.
             t.FChild = TActiveChild{true, nullptr};
         },
         Union({&kAlways, &kNeedProjects, &kNeedChild})},
        {"a child window but no current project",
         [](T& t) {
             t.AddManual();
             // Without a current project the active child enables nothing beyond kAlways.
             t.FDocs.CurrentDocument = nullptr;
             t.FChild = TActiveChild{true, nullptr};
         },
         kAlways},
        {"a view window without a first view",
         [](T& t) {
             t.AddProject(true);
             // Cleared again here because the loop reset only covers earlier cases.
             t.FWindow.FirstView = nullptr;
             t.FChild = TActiveChild{true, &t.FWindow};
         },
         Union({&kAlways, &kNeedProjects, &kNeedChild})},
        {"two projects, one modified and current, no window",
         [](T& t) {
             t.AddProject();
             t.AddProject(true);
         },
         Union({&kAlways, &kNeedProjects})},
        {"a distributed project over LAN, its window active",
         [](T& t) {
             t.SetMode("LAN");
             t.ActivateViewOf(t.AddProject(false, false, true));
         },
         Union({&editing, &kNeedDistributed})},
        {"a distributed project over FTP, its window active",
         [](T& t) {
             t.SetMode("FTP");
             t.ActivateViewOf(t.AddProject(false, false, true));
         },
         Union({&editing, &kNeedDistributed})},
        {"DP_Mode in lower case",
         [](T& t) {
             // Case matters: "lan" leaves sbDownload off.
             t.SetMode("lan");
             t.ActivateViewOf(t.AddProject(false, false, true));
         },
         editing},
        {"DP_Mode with a trailing space",
         [](T& t) {
             t.SetMode("LAN ");
             t.ActivateViewOf(t.AddProject(false, false, true));
         },
         editing},
        {"DP_Mode Local", [](T& t) { t.ActivateViewOf(t.AddProject(false, false, true)); }, editing},
        {"a project not in distributed processing over LAN",
         [](T& t) {
             t.SetMode("LAN");
             // LAN mode alone is not enough: the project must be in distributed processing.
             t.ActivateViewOf(t.AddProject(false, false, false));
         },
         editing},
        {"a distributed project over LAN without a window",
         [](T& t) {
             t.SetMode("LAN");
             t.AddProject(false, false, true);
         },
         Union({&kAlways, &kNeedProjects})},
    };
    // The fixture's constructor runs once for all cases, so each case is reset by hand; every
    // controlled command is turned off so each case sees only what the table writes.
    for (const TStateCase& state : cases) {
        // Every case starts from a fresh list of projects, window and table state.
        FDocs.FreeAll();
        FChild = TActiveChild{};
        FWindow.FirstView = nullptr;
        SetMode("Local");
        for (const std::string& name : kControlled)
            Action(name)->setEnabled(false);
        Run(state);
    }
}

// With no settings object the mode reads as empty, so IncludeInDistProc alone does not make the
// project distributed.
TEST_F(MenuModesTest, WithoutSettingsTheDistributedModeIsEmpty)
{
    TMultiDoc docs{nullptr, false, FRecord, nullptr, nullptr, nullptr, nullptr, nullptr};
    TComDoc* doc = docs.NewDocument();
    doc->ViewSet().IncludeInDistProc = true;
    // An empty child source means no child window; no lock is passed here.
    TMenuModes modes(docs, {}, TMenuModes::ActionsUnder(&FRoot));
    modes.Apply();
    // Current holds one flag per condition, indexed by the mc constants.
    EXPECT_TRUE(modes.Current[mcProjectsOpen]);
    EXPECT_FALSE(modes.Current[mcDistributed]);
    EXPECT_FALSE(modes.Current[mcActiveChild]) << "no child source: no child window";
    EXPECT_TRUE(Action(miCloseAllProjects)->isEnabled());
    EXPECT_FALSE(Action(sbDownload)->isEnabled());
    // These projects belong to the local TMultiDoc, which the fixture's destructor does not free.
    docs.FreeAll();
}

// --- when the table is applied ------------------------------------------------------------------

TEST_F(MenuModesTest, TheTableIsAppliedOnlyWhenAConditionChangedOrARefreshWasForced)
{
    TComDoc* doc = AddProject();
    ActivateViewOf(doc);
    auto modes = MakeModes();
    // Registering the table lets FDocs.ForceMenuModes reach it and set Force.
    FDocs.MenuModes = modes.get();
    modes->Apply();
    ASSERT_TRUE(Action(sbCutItem)->isEnabled());
    // The first run differs from the all-true starting state, so it takes the lock once.
    EXPECT_EQ(FLocks, 1);

    // Unchanged conditions: nothing is applied, so a command changed behind the table's back stays.
    Action(sbCutItem)->setEnabled(false);
    modes->Apply();
    EXPECT_FALSE(Action(sbCutItem)->isEnabled());
    EXPECT_EQ(FLocks, 1) << "no lock without a run of the table";

    // A project open forces the next run even though nothing changed.
    FDocs.ForceMenuModes();
    EXPECT_TRUE(modes->Force);
    modes->Apply();
    EXPECT_TRUE(Action(sbCutItem)->isEnabled());
    EXPECT_FALSE(modes->Force);
    EXPECT_EQ(FLocks, 2);

    // A changed condition applies it again.
    Action(sbCutItem)->setEnabled(false);
    // Modifying the project changes a condition, so the next Apply runs without forcing.
    doc->ProjectManager().SetModified(true);
    modes->Apply();
    EXPECT_TRUE(Action(sbSave)->isEnabled());
    EXPECT_TRUE(Action(sbCutItem)->isEnabled());
    // After a run the remembered conditions equal the ones just found, which is what lets the next
    // unchanged Apply skip.
    EXPECT_EQ(modes->Remembered, modes->Current);

    // Closing the window takes the editing commands away again.
    FChild = TActiveChild{};
    modes->Apply();
    EXPECT_FALSE(Action(sbSave)->isEnabled());
    EXPECT_FALSE(Action(miCut)->isEnabled());
    EXPECT_FALSE(Action(sbCloseView)->isEnabled());
    EXPECT_TRUE(Action(miCloseAllProjects)->isEnabled());
    // Unregistered because `modes` is destroyed at the end of the test while FDocs lives on until
    // the fixture goes.
    FDocs.MenuModes = nullptr;
}

TEST_F(MenuModesTest, AFirstRunWhenEverythingHoldsIsSkippedUnlessForced)
{
    // The remembered conditions start all true, so a first run that finds all six true has
    // nothing to apply; a forced run does.
    SetMode("FTP");
    ActivateViewOf(AddProject(true, false, true));
    auto modes = MakeModes();
    modes->Apply();
    // Six conditions, all true: projects, modified, editable, child, distributed and the rest that
    // the distributed FTP project with its window satisfies.
    EXPECT_EQ(modes->Current, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(FLocks, 0);
    // Still disabled from the fixture's constructor, which shows the skipped run wrote nothing.
    EXPECT_FALSE(Action(sbSave)->isEnabled());
    modes->SetForce();
    modes->Apply();
    EXPECT_EQ(Text(Enabled()), Text(kControlled));
}

TEST_F(MenuModesTest, EveryWriteHappensUnderTheLockAndTheLockIsReleasedWhenALookupThrows)
{
    ActivateViewOf(AddProject(true));
    auto modes = MakeModes();
    modes->Apply();
    // The run did write, so an empty unlocked set is meaningful.
    EXPECT_GT(TotalWrites(), 0);
    EXPECT_TRUE(FWrittenUnlocked.empty()) << Text(FWrittenUnlocked);
    EXPECT_EQ(FLockDepth, 0);

    // A lookup that throws on the first command looked up.
    TMenuModes failing(
        FDocs, [this] { return FChild; }, [](const char*) -> QAction* { throw std::runtime_error("lookup"); },
        TMenuModes::TUpdateLock{[this] { ++FLockDepth; }, [this] { --FLockDepth; }});
    EXPECT_THROW(failing.Apply(), std::runtime_error);
    // The depth is back to zero after the throw, so the lock's end ran even though Apply left by
    // an exception.
    EXPECT_EQ(FLockDepth, 0);
}

// --- what is written ----------------------------------------------------------------------------

TEST_F(MenuModesTest, ACommandAlreadyInItsStateIsNotWritten)
{
    // A modified project without a window: the commands already stand as the table wants them.
    AddProject(true);
    // Puts every command in the state the table will choose for a modified project without a
    // window.
    for (const std::string& name : Union({&kAlways, &kNeedProjects}))
        Action(name)->setEnabled(true);
    // Drops the writes made by the loop above.
    FWrites.clear();
    auto modes = MakeModes();
    modes->Apply();
    EXPECT_EQ(FLocks, 1) << "the first run applies the table";
    EXPECT_EQ(TotalWrites(), 0)
        << "the clipboard buttons and Editor Bars included, whose first rows allow them";

    // A change writes each command that must change once and no other.
    ActivateViewOf(FDocs.CurrentDocument);
    modes->Apply();
    const TNames turnedOn =
        Union({&kNeedModifiedEditable, &kNeedProjectsEditable, &kNeedChild, &kNeedEditable});
    // Each turned-on command is written exactly once, every other controlled command not at all.
    for (const std::string& name : kControlled)
        EXPECT_EQ(FWrites[name], turnedOn.count(name) ? 1 : 0) << name;
}

TEST_F(MenuModesTest, CommandsTheWindowLacksAreSkipped)
{
    // A window that has only one of the commands.
    QObject root;
    // QAction starts enabled, so the table has to turn Save off.
    auto* save = new QAction("Save", &root);
    save->setObjectName(miSaveProject);
    auto* closeAll = new QAction("Close", &root);
    closeAll->setObjectName(miCloseAllProjects);
    closeAll->setEnabled(false);

    AddProject(true);
    // The lookup over this root returns nothing for every other controlled name, and Apply must
    // pass those by.
    TMenuModes modes(
        FDocs, [this] { return FChild; }, TMenuModes::ActionsUnder(&root));
    modes.Apply();
    EXPECT_FALSE(save->isEnabled()) << "no view window";
    EXPECT_TRUE(closeAll->isEnabled());
}

TEST_F(MenuModesTest, TheLookupFindsMenusByNameAndNothingOnceItsRootIsGone)
{
    auto root = std::make_unique<QObject>();
    auto* tools = new QMenu("&Tools");
    tools->setObjectName(miTools);
    // A QMenu cannot take a plain QObject as parent; a menu bar's menus hang below a widget.
    auto holder = std::make_unique<QWidget>();
    tools->setParent(holder.get());
    auto* find = new QAction("&Find", holder.get());
    find->setObjectName(miFind);
    auto* impostor = new QObject(holder.get());
    impostor->setObjectName(miReplace);

    const TMenuModes::TActionLookup lookup = TMenuModes::ActionsUnder(holder.get());
    // A menu is found by its object name and resolved to its menuAction.
    EXPECT_EQ(lookup(miTools), tools->menuAction());
    EXPECT_EQ(lookup(miFind), find);
    // An object carrying the name but not being an action yields nullptr.
    EXPECT_EQ(lookup(miReplace), nullptr) << "an object that is no action";
    EXPECT_EQ(lookup(miCut), nullptr);
    // Destroying the holder deletes its children; the lookup then returns nullptr instead of the
    // deleted action.
    holder.reset();
    EXPECT_EQ(lookup(miFind), nullptr);
}

// --- the table and the names --------------------------------------------------------------------

TEST(ActionNamesTest, MenuNamesFollowFromTheirCaptions)
{
    // Each caption, with its accelerator ampersands and an escaped "&&", must map to the name
    // constant the table uses.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"&Open Project", miOpenProject},
        {"Save Project &As...", miSaveProjectAs},
        {"Cl&ose All Projects", miCloseAllProjects},
        {"A&rrange Views", miArrangeViews},
        {"&Headers && Footers", miHeadersFooters},
        {"&Un-do Typing", miUndoTyping},
        {"Cu&t", miCut},
        {"Cl&one", miClone},
        {"Repeat &Last Find", miRepeatLastFind},
        {"&Print...", miPrint},
        {"Print All Items in &View", miPrintAllItemsInView},
        {"&Show...", miShow},
        {"Editor &Bars", miEditorBars},
        {"&Edit", miEdit},
        {"&Window", miWindow},
        {"Cl&ose All Windows", miCloseAllWindows},
        {"Tile &Horizontally", miTileHorizontally},
        {"&Line Up Icons", miLineUpIcons},
        {"&Search Views", miSearchViews},
        {"&Turbo Search", miTurboSearch},
        {"&Project Options", miProjectOptions},
        {"Startup View Definition", miStartupViewDefinition},
        {"References &Database...", miReferencesDatabase},
        {"E&xception Log", miExceptionLog},
        {"Scru&b Formatting", miScrubFormatting},
        {"System &Parameters", miSystemParameters},
        {"&Search Contents...", miSearchContents},
        {"&About...", miAbout},
    };
    for (const auto& [caption, name] : cases)
        EXPECT_EQ(MenuItemName(caption), name) << caption;
}

} // namespace
