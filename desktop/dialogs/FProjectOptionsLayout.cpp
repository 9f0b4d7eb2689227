// The project options dialog's four pages as laid out: their groups, lists, edits and buttons, and
// the signals each control is wired to.

#include "dialogs/FProjectOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace FProjectOptions;

// Creates a push button owned by the dialog and names it, so Button() can find it later by that
// name. Auto-default is turned off so that a button taking focus does not become the Enter target;
// SetDefaultButton sets that target instead. A null hint leaves the button with no tooltip.
QPushButton* TfmManager::AddButton(const char* name, const char* caption, const char* hint)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    if (hint)
        button->setToolTip(QString::fromLatin1(hint));
    return button;
}

// findChild searches every descendant of the dialog, so any button built on any page is found. It
// returns null when no button has that name, so each name passed here must match the one given in
// AddButton.
QPushButton* TfmManager::Button(const char* objectName) const
{
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

// The same lookup for the icon-only tool buttons, which are built directly rather than through
// AddButton.
QToolButton* TfmManager::ArrowButton(const char* objectName) const
{
    return findChild<QToolButton*>(QString::fromLatin1(objectName));
}

// Each page gets its own combo, stored in FMainProject at the page index and named from page + 1,
// so page 0 gives "cbMainProject1". FillMainProjects fills all of them, but only the Composition
// page's combo can switch the project; on the other pages it is disabled and only shows the
// choice.
QWidget* TfmManager::MainProjectGroup(int page)
{
    auto* group = new QGroupBox(kMainProject, this);
    auto* box = new QComboBox(group);
    box->setObjectName(QStringLiteral("cbMainProject%1").arg(page + 1));
    // The size policy and the minimum length of 24 characters keep the combo wide enough for
    // project titles, whatever it holds.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(box);
    FMainProject[static_cast<size_t>(page)] = box;
    // activated is emitted only for a choice made by the user, not for setCurrentIndex. So when
    // FillMainProjects refills the combo, MainProject1Change is not called.
    if (page == pgComposition)
        connect(box, &QComboBox::activated, this, &TfmManager::MainProject1Change);
    else
        box->setEnabled(false);
    return group;
}

// The Composition page lists the project's views, has an edit for the selected view's name, and a
// column of command buttons beside them.
QWidget* TfmManager::BuildCompositionPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MainProjectGroup(pgComposition));

    auto* names = new QGroupBox(kViewNames, page);
    FViewList = new QListWidget(names);
    FViewList->setObjectName("lbViews");
    auto* nameLabel = new QLabel(kSelectedViewName, names);
    FViewName = new QLineEdit(names);
    FViewName->setObjectName("edViewName");
    nameLabel->setBuddy(FViewName);

    auto* buttons = new QVBoxLayout;
    // Each row gives a button's object name, caption, tooltip and the handler its clicked signal
    // calls. The rows appear top to bottom in this order.
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
        void (TfmManager::*Handler)();
    } commands[] = {
        {"bbViewUp", "Up", "Move View Up", &TfmManager::ViewUp},
        {"bbViewDown", "Down", "Move View Down", &TfmManager::ViewDown},
        {"bbViewAdd", "&Add", "Append New View", &TfmManager::ViewAppend},
        {"bbViewEdit", "&Edit", "Edit View", &TfmManager::ViewEdit},
        {"bbViewDelete", "&Delete", "Delete View", &TfmManager::ViewDelete},
        {"bbViewApply", "&Apply", nullptr, &TfmManager::ViewApply},
    };
    for (const auto& command : commands) {
        QPushButton* button = AddButton(command.Name, command.Caption, command.Hint);
        connect(button, &QPushButton::clicked, this, command.Handler);
        buttons->addWidget(button);
    }
    // Apply starts disabled; UpdateControls enables it whenever the mode is not 0.
    Button("bbViewApply")->setEnabled(false);
    buttons->addStretch();

    auto* grid = new QGridLayout(names);
    grid->addWidget(FViewList, 0, 0);
    // The button column spans rows 0 to 2 of column 1, beside the list, the name label and the
    // name edit.
    grid->addLayout(buttons, 0, 1, 3, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(FViewName, 2, 0);
    // A stretch factor of 1 gives this group the page's spare height, while the project group
    // keeps its natural size.
    layout->addWidget(names, 1);

    // Clicking a line goes back to mode 0. That runs ObjToView, which loads the clicked view's
    // name into FViewName.
    connect(FViewList, &QListWidget::itemClicked, this, [this] { UpdateControls(0); });
    return page;
}

// The Affiliations page is a checkable list of other projects' files with its own Apply button.
// Ticking a line enters mode 1, which enables Apply and holds OK back until it is pressed.
QWidget* TfmManager::BuildAffiliationsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MainProjectGroup(pgAffiliations));
    auto* group = new QGroupBox(kAffiliated, page);
    FAffiliations = new QListWidget(group);
    FAffiliations->setObjectName("clbAffiliations");
    QPushButton* apply = AddButton("bbAffiliationsApply", "&Apply");
    apply->setEnabled(false);
    auto* inner = new QHBoxLayout(group);
    inner->addWidget(FAffiliations, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(apply);
    buttons->addStretch();
    inner->addLayout(buttons);
    layout->addWidget(group, 1);

    connect(apply, &QPushButton::clicked, this, &TfmManager::ApplyAffiliations);
    // itemChanged fires for check toggles as well. LoadDisplay blocks the list's signals while it
    // fills it, so loading does not enter mode 1.
    connect(FAffiliations, &QListWidget::itemChanged, this, [this] { UpdateControls(1); });
    return page;
}

// The Opening page shows the views opened on startup and the ones left closed, side by side. Move
// buttons sit between the two lists, order arrows sit left of the opened list, and the mappings
// box and Apply sit below.
QWidget* TfmManager::BuildOpeningPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MainProjectGroup(pgOpening));
    auto* group = new QGroupBox(kAvailableViews, page);
    FOpened = new QListWidget(group);
    FOpened->setObjectName("lbOpened");
    // Extended selection lets MoveSelected carry several lines in one click.
    FOpened->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FClosed = new QListWidget(group);
    FClosed->setObjectName("lbClosed");
    FClosed->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* openedLabel = new QLabel(kOpenedOnStartup, group);
    openedLabel->setBuddy(FOpened);
    auto* closedLabel = new QLabel(kClosedOnStartup, group);
    closedLabel->setBuddy(FClosed);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    // ToClosed picks the direction of the move, and All picks MoveAll over MoveSelected. For
    // example, ">>" moves every opened line to the closed list.
    const struct {
        const char* Name;
        const char* Caption;
        bool ToClosed;
        bool All;
    } commands[] = {
        {"bbToClosed", ">", true, false},
        {"bbAllToClosed", ">>", true, true},
        {"bbToOpened", "<", false, false},
        {"bbAllToOpened", "<<", false, true},
    };
    for (const auto& command : commands) {
        QPushButton* button = AddButton(command.Name, command.Caption);
        // Because these buttons take no focus, a click leaves the focus on the list. SetButtons
        // enables the order arrows only while FOpened has the focus.
        button->setFocusPolicy(Qt::NoFocus);
        // The row is captured by value because the commands array is local and is gone once this
        // function returns.
        connect(button, &QPushButton::clicked, this, [this, command] {
            command.All ? MoveAll(command.ToClosed) : MoveSelected(command.ToClosed);
        });
        moves->addWidget(button);
    }
    moves->addStretch();

    // The order buttons keep the focus in the opened list, whose order they change.
    auto* order = new QVBoxLayout;
    // The arrow buttons show only a style icon, so the tip also becomes the accessible name.
    const struct {
        const char* Name;
        QStyle::StandardPixmap Icon;
        const char* Tip;
        void (TfmManager::*Handler)();
    } arrows[] = {
        {"sbOpenedUp", QStyle::SP_ArrowUp, "Move Up", &TfmManager::OpenedUp},
        {"sbOpenedDown", QStyle::SP_ArrowDown, "Move Down", &TfmManager::OpenedDown},
    };
    order->addStretch();
    for (const auto& arrow : arrows) {
        auto* button = new QToolButton(group);
        button->setObjectName(arrow.Name);
        button->setIcon(style()->standardIcon(arrow.Icon));
        button->setToolTip(arrow.Tip);
        button->setAccessibleName(arrow.Tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, arrow.Handler);
        order->addWidget(button);
    }
    order->addStretch();

    // Columns, left to right: order arrows, opened list, move buttons, closed list. Each label
    // sits in row 0 above its list.
    auto* grid = new QGridLayout(group);
    grid->addWidget(openedLabel, 0, 1);
    grid->addWidget(closedLabel, 0, 3);
    grid->addLayout(order, 1, 0);
    grid->addWidget(FOpened, 1, 1);
    grid->addLayout(moves, 1, 2);
    grid->addWidget(FClosed, 1, 3);
    layout->addWidget(group, 1);

    auto* bottom = new QHBoxLayout;
    // The box mirrors ViewSet->MaximizeOnOpening: LoadDisplay sets it from the project and
    // ViewToObj writes it back.
    FMappings = new QCheckBox(kApplyMappings, page);
    FMappings->setObjectName("cbApplyMappings");
    QPushButton* apply = AddButton("bbOpeningApply", "&Apply");
    apply->setEnabled(false);
    bottom->addWidget(FMappings);
    bottom->addStretch();
    bottom->addWidget(apply);
    layout->addLayout(bottom);

    connect(apply, &QPushButton::clicked, this, &TfmManager::PageApply);
    // clicked comes only from the user, not from setChecked, so loading the box in LoadDisplay
    // does not enter mode 2.
    connect(FMappings, &QCheckBox::clicked, this, [this] { UpdateControls(2); });
    for (QListWidget* list : {FOpened, FClosed}) {
        // Both lists pass their events through the dialog's event filter, and each selection
        // change refreshes the move and order buttons.
        list->installEventFilter(this);
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    }
    return page;
}

// The Tools page lists the tools with command buttons, and below it are the selected tool's four
// properties.
QWidget* TfmManager::BuildToolsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MainProjectGroup(pgTools));

    auto* tools = new QGroupBox(kExecutables, page);
    FToolList = new QListWidget(tools);
    FToolList->setObjectName("lbTools");
    auto* buttons = new QVBoxLayout;
    // These rows work as on the Composition page, except that Apply calls PageApply and the Up and
    // Down buttons have no tooltip.
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
        void (TfmManager::*Handler)();
    } commands[] = {
        {"bbToolUp", "Up", nullptr, &TfmManager::ToolUp},
        {"bbToolDown", "Down", nullptr, &TfmManager::ToolDown},
        {"bbToolAdd", "Add", "Insert", &TfmManager::ToolAppend},
        {"bbToolEdit", "Edit", "Edit", &TfmManager::ToolEdit},
        {"bbToolDelete", "Delete", "Delete", &TfmManager::ToolDelete},
        {"bbToolApply", "&Apply", nullptr, &TfmManager::PageApply},
    };
    for (const auto& command : commands) {
        QPushButton* button = AddButton(command.Name, command.Caption, command.Hint);
        connect(button, &QPushButton::clicked, this, command.Handler);
        buttons->addWidget(button);
    }
    // Apply starts disabled, as on the Composition page, until UpdateControls leaves mode 0.
    Button("bbToolApply")->setEnabled(false);
    buttons->addStretch();
    auto* toolsLayout = new QHBoxLayout(tools);
    toolsLayout->addWidget(FToolList, 1);
    toolsLayout->addLayout(buttons);
    layout->addWidget(tools, 1);

    auto* properties = new QGroupBox(kToolProperties, page);
    FTitle = new QLineEdit(properties);
    FTitle->setObjectName("edTitle");
    FProgram = new QLineEdit(properties);
    FProgram->setObjectName("edProgram");
    FWorkingDir = new QLineEdit(properties);
    FWorkingDir->setObjectName("edWorkingDir");
    FParameters = new QLineEdit(properties);
    FParameters->setObjectName("edParameters");
    auto* titleLabel = new QLabel(tr("Title"), properties);
    titleLabel->setBuddy(FTitle);
    auto* parametersLabel = new QLabel(tr("Parameters"), properties);
    parametersLabel->setBuddy(FParameters);
    // These buttons act as row labels. They open a file dialog and a folder dialog that fill
    // FProgram and FWorkingDir.
    QPushButton* program = AddButton("bbProgram", "Program");
    QPushButton* workingDir = AddButton("bbWorkingDir", "Working Dir");
    // The tab order follows the rows: title, program, working folder, parameters.
    setTabOrder(FTitle, program);
    setTabOrder(program, FProgram);
    setTabOrder(FProgram, workingDir);
    setTabOrder(workingDir, FWorkingDir);
    setTabOrder(FWorkingDir, FParameters);
    connect(program, &QPushButton::clicked, this, &TfmManager::ProgramClick);
    connect(workingDir, &QPushButton::clicked, this, &TfmManager::WorkingDirClick);
    // Rows 0 to 3 hold title, program, working folder and parameters, each with its label or
    // button in column 0.
    auto* grid = new QGridLayout(properties);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(FTitle, 0, 1);
    grid->addWidget(program, 1, 0);
    grid->addWidget(FProgram, 1, 1);
    grid->addWidget(workingDir, 2, 0);
    grid->addWidget(FWorkingDir, 2, 1);
    grid->addWidget(parametersLabel, 3, 0);
    grid->addWidget(FParameters, 3, 1);
    layout->addWidget(properties);

    // Clicking a tool returns to mode 0, and ObjToView then fills the four edits from that tool.
    connect(FToolList, &QListWidget::itemClicked, this, [this] { UpdateControls(0); });
    return page;
}
