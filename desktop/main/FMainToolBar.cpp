// The main window's tool bar: its buttons, their pictures and hints, their groups and separators,
// and the commands disabled until the first command-state refresh.

#include "main/FMain.h"

#include "widgets/GlyphIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStyle>
#include <QToolBar>

#include <map>
#include <string>

namespace
{

// --- the tool bar ---------------------------------------------------------------------------------

// A picture for a tool button: a standard icon of the style, or a symbol drawn in a font that
// every machine has.
struct TButtonPicture {
    // PictureIcon draws Symbol only while this is still SP_CustomBase; any other value picks the
    // style's icon, and Symbol and Colour go unused.
    QStyle::StandardPixmap Standard = QStyle::SP_CustomBase; // SP_CustomBase: draw the symbol
    const char* Symbol = "";
    // Symbol buttons that name no colour, such as Cut, are drawn in this default.
    QColor Colour = QColor(40, 70, 120);
};

// One row of the tool bar; the order of the rows in kToolButtons is the order in which the buttons
// are added.
struct TToolButton {
    const char* Name;
    // SetHints splits the hint at the first "|". Every row here ends in "|", so every status tip
    // is empty.
    const char* Hint; // short hint "|" long hint
    TButtonPicture Picture;
    bool Checkable = false;
    // BuildSpeedPanel turns only group 3 into an exclusive QActionGroup. Buttons in group 2 or 4
    // are plain checkable actions that toggle on their own.
    int Group = 0; // radio group (3) or toggle group that may be all up (2, 4)
};

// Each Name becomes the action's object name, and these are the same strings that kToolGroupEnds
// and kDisabledAtStart use.
const TToolButton kToolButtons[] = {
    {"sbNewDefaultProject", "New Application|", {QStyle::SP_CustomBase, "\u2726", QColor(170, 110, 20)}},
    {"bbNew", "New Project|", {QStyle::SP_FileIcon}},
    {"bbOpen", "Open Project|", {QStyle::SP_DialogOpenButton}},
    {"sbCloseView", "Close View|", {QStyle::SP_TitleBarCloseButton}},
    {"sbCloseProject", "Close Current Project|", {QStyle::SP_DialogCloseButton}},
    {"sbCloseAllProjects", "Close All Projects|", {QStyle::SP_DialogDiscardButton}},
    {"sbSave", "Save Project|", {QStyle::SP_DialogSaveButton}},
    {"sbCutItem", "Cut|", {QStyle::SP_CustomBase, "\u2702"}},
    {"sbCopyItem", "Copy|", {QStyle::SP_CustomBase, "\u2750"}},
    {"sbPasteItem", "Paste|", {QStyle::SP_CustomBase, "\u2B07"}},
    {"sbCloneItem", "Clone|", {QStyle::SP_CustomBase, "\u274F"}},
    {"sbBasicEntry", "Edit Text|", {QStyle::SP_CustomBase, "\u270E"}, true, 3},
    {"sbCellNaming", "Edit Text & Prepare Table Computations|", {QStyle::SP_CustomBase, "\u2211"}, true, 3},
    {"sbDataEntry", "Edit Text & Writing Styles|", {QStyle::SP_CustomBase, "\u00B6"}, true, 3},
    {"sbIsolate", "Isolate Item Tree|", {QStyle::SP_CustomBase, "\u22A1"}, true, 2},
    {"sbCardView", "Change Orientation|", {QStyle::SP_CustomBase, "\u21C4"}},
    {"bbRearrange", "Allow Drag & Drop|", {QStyle::SP_CustomBase, "\u2725"}, true, 4},
    {"sbOrganizeViews", "Arrange Views|", {QStyle::SP_CustomBase, "\u25A6"}},
    {"sbCalculate", "Run Table Computations|", {QStyle::SP_CustomBase, "\u2261", QColor(20, 120, 60)}},
    {"sbRefreshView", "Commit Changes to All Views|", {QStyle::SP_BrowserReload}},
    {"sbCellView", "Export to Spreadsheet|", {QStyle::SP_CustomBase, "\u25A4", QColor(20, 120, 60)}},
    {"sbTurboSearch", "Turbo Search|", {QStyle::SP_CustomBase, "\u26A1", QColor(170, 110, 20)}},
    {"sbSearchViews", "Search Views|", {QStyle::SP_FileDialogContentsView}},
    {"bbPrint", "Print Item|", {QStyle::SP_CustomBase, "\u25A5"}},
    {"sbAudit", "Print Item Tree|", {QStyle::SP_FileDialogDetailedView}},
    {"sbItemProperties", "Rename Item|", {QStyle::SP_FileDialogInfoView}},
    {"bbLibrary", "Open References Database|", {QStyle::SP_DriveNetIcon}},
    {"sbOptions", "Project Options|", {QStyle::SP_FileDialogListView}},
    {"ExitBtn", "Exit Application|", {QStyle::SP_DialogCancelButton}},
    {"sbDownload", "Process Updates|", {QStyle::SP_ArrowDown}},
};

// Separators of the tool bar stand after these buttons.
const char* const kToolGroupEnds[] = {"bbOpen",        "sbSave",           "sbCloneItem",
                                      "sbDataEntry",   "sbOrganizeViews",  "sbCellView",
                                      "sbSearchViews", "sbItemProperties", "sbOptions"};

// Commands disabled until the first command-state refresh.
const char* const kDisabledAtStart[] = {
    "miSaveProject", "miSaveProjectAs", "sbSave",       "sbCloseView", "sbCloseProject", "sbCloseAllProjects",
    "miCut",         "miCopy",          "miPaste",      "miClone",     "sbCutItem",      "sbCopyItem",
    "sbPasteItem",   "sbCloneItem",     "miUndoTyping", "miFind",      "miReplace",      "miRepeatLastFind"};

// Chooses by the Standard field alone: StandardIcon for a style picture, otherwise GlyphIcon over
// the UTF-8 Symbol in a default QFont.
QIcon PictureIcon(QStyle* style, const TButtonPicture& picture)
{
    if (picture.Standard != QStyle::SP_CustomBase)
        return StandardIcon(style, picture.Standard);
    return GlyphIcon(QString::fromUtf8(picture.Symbol), QFont(), picture.Colour);
}

// "Short|Long": the short hint (tool tip) and the long one (status tip). Without "|" both are the
// text.
void SetHints(QAction* action, const std::string& hint)
{
    // "Save Project|" gives the tool tip "Save Project" and an empty status tip, while "Open" with
    // no bar gives "Open" for both.
    const size_t bar = hint.find('|');
    const std::string shortHint = bar == std::string::npos ? hint : hint.substr(0, bar);
    const std::string longHint = bar == std::string::npos ? hint : hint.substr(bar + 1);
    action->setToolTip(QString::fromStdString(shortHint));
    action->setStatusTip(QString::fromStdString(longHint));
}

} // namespace

void TfmMain::BuildSpeedPanel()
{
    FSpeedPanel = addToolBar("SpeedPanel");
    FSpeedPanel->setObjectName("SpeedPanel");
    FSpeedPanel->setMovable(false);
    FSpeedPanel->setIconSize(QSize(22, 22));
    // Groups are made on first use, keyed by number and parented to the main window, so one
    // exclusive group holds all three group-3 buttons.
    std::map<int, QActionGroup*> groups;
    for (const TToolButton& button : kToolButtons) {
        QAction* action = FSpeedPanel->addAction(PictureIcon(style(), button.Picture), QString());
        action->setObjectName(button.Name);
        SetHints(action, button.Hint);
        // The text is copied from the tool tip after SetHints, so the action's text is the short
        // hint.
        action->setText(action->toolTip());
        if (button.Checkable) {
            action->setCheckable(true);
            if (button.Group == 3) {
                QActionGroup*& group = groups[button.Group];
                if (!group) {
                    group = new QActionGroup(this);
                    group->setExclusive(true);
                }
                group->addAction(action);
            }
        }
        // A separator follows the matching button and comes before the next one, for example
        // between Open Project and Close View.
        for (const char* end : kToolGroupEnds)
            if (std::string(end) == button.Name)
                FSpeedPanel->addSeparator();
    }
    // The three group-3 buttons are exclusive, so checking Edit Text leaves the other two edit
    // modes unchecked.
    Action("sbBasicEntry")->setChecked(true);
    // Menu commands (the mi names) are listed together with tool buttons, and any name that Action
    // does not resolve is skipped.
    for (const char* name : kDisabledAtStart)
        if (QAction* action = Action(name))
            action->setEnabled(false);
    // Only these three buttons get a handler in this function.
    connect(Action("sbOrganizeViews"), &QAction::triggered, this, &TfmMain::sbOrganizeViewsClick);
    connect(Action("sbCalculate"), &QAction::triggered, this, &TfmMain::sbCalculateClick);
    connect(Action("ExitBtn"), &QAction::triggered, this, &QWidget::close);
}
