#pragma once
// TMenuModes: which commands of the main window are enabled. The state of the program is reduced
// to six conditions; every controlled command has a mask saying which of them it needs, and a run
// enables each command exactly when all the conditions of its mask hold. A run applies the table
// only when a condition changed since the previous run or a refresh was forced (after every
// project open), and then under the window-update lock; a command whose enabled state already
// matches is not touched.
//
// The conditions:
//   1 the current project is modified
//   2 more than one project is open, or one is and it is not the operations manual
//   3 the active child window is a view window whose first view's project is not read-only
//   4 the same as 3 (no command needs it)
//   5 some child window is active and there is a current project
//   6 the current project takes part in distributed processing and [DistributedProcessing]
//     DP_Mode is exactly "LAN" or "FTP"
//
// Commands are QActions found by object name (ActionNames.h); a name the lookup does not find is
// left alone. User-interface thread only.

#include "projects/MultiDoc.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QObject;
class TViewWindowPort;

// The main window's child windows at the moment of a run.
struct TActiveChild {
    bool Any = false;                      // some child window is active
    TViewWindowPort* ViewWindow = nullptr; // the active child when it is a view window
    bool Exists() const { return Any || ViewWindow != nullptr; }
};

// The conditions, as indexes into TMenuModes::Current.
enum TMenuCondition : int {
    mcModified = 0,
    mcProjectsOpen = 1,
    mcEditableView = 2,
    mcEditableView2 = 3,
    mcActiveChild = 4,
    mcDistributed = 5,
};
inline constexpr int kMenuConditionCount = 6;

// A mask: true at a condition that must hold; the others are not consulted.
using TMenuMask = std::array<bool, kMenuConditionCount>;

// The mask that needs the conditions given by number (1 to 6).
constexpr TMenuMask MenuMaskOf(std::initializer_list<int> conditions)
{
    TMenuMask mask{};
    for (const int condition : conditions)
        mask[static_cast<size_t>(condition - 1)] = true;
    return mask;
}

// One row of the table: the mask and the object name of the command it governs.
struct TMenuModeRow {
    TMenuMask Mask;
    const char* Control;
};

class TMenuModes : public TMenuModesPort
{
public:
    // The QAction with this object name, or nullptr.
    using TActionLookup = std::function<QAction*(const char* objectName)>;
    // The main window's child windows now.
    using TActiveChildSource = std::function<TActiveChild()>;

    // The window-update lock a run holds while it applies the table; either may be empty.
    struct TUpdateLock {
        std::function<void()> Lock;
        std::function<void()> Unlock;
    };

    // Current all false, Remembered all true, Force false. Borrows the projects, which must
    // outlive this object; the settings are the projects' SystemParameterSet (may be null: then
    // DP_Mode counts as empty). An empty activeChild source means no child window.
    TMenuModes(TMultiDoc& multiDoc, TActiveChildSource activeChild, TActionLookup lookup,
               TUpdateLock lock = {});

    // Evaluates the conditions; when one changed since the previous run or Force is set, applies
    // the table in order under the lock (released also when a lookup throws) and clears Force.
    // Always remembers the conditions.
    void Apply();
    void SetForce() override { Force = true; }

    // The steps of Apply.
    void Evaluate();
    bool Changed() const { return Current != Remembered; }
    bool Allowed(const TMenuMask& mask) const;
    // Enables or disables the command by the mask; a missing command, or one already in that
    // state, is not touched.
    void ApplyMask(const TMenuMask& mask, const char* control);
    void Remember() { Remembered = Current; }

    // The table in the order of application. Some commands have two rows; the later row decides,
    // so Apply skips the earlier one.
    static const std::vector<TMenuModeRow>& Table();

    // A lookup among the QActions below root (recursively, nearest first); a QMenu of that name
    // gives its menuAction(). Returns nullptr once root is gone.
    static TActionLookup ActionsUnder(QObject* root);

    std::array<bool, kMenuConditionCount> Current{};
    std::array<bool, kMenuConditionCount> Remembered{true, true, true, true, true, true};
    bool Force = false;

private:
    TMultiDoc& FMultiDoc;
    TActiveChildSource FActiveChild;
    TActionLookup FLookup;
    TUpdateLock FLock;
};
