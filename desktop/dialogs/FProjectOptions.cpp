#include "dialogs/FProjectOptions.h"

#include "widgets/DialogRunner.h"
#include "widgets/UtlListBox.h"

#include "Exception.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "Ports.h"
#include "QZip.h"
#include "UExceptions.h"
#include "UProjectSchema.h"
#include "UVersion.h"
#include "UtlStr.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "tools/UTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace FProjectOptions;

namespace
{

// A line's text of the opening lists: the project's title, ".", the view's LongId.
QString OpeningLine(const TView& view)
{
    const std::string title = view.ViewSet && view.ViewSet->ProjectManager
                                  ? view.ViewSet->ProjectManager->GetTitle()
                                  : std::string();
    return QString::fromStdString(title + "." + view.LongId);
}

std::string FileNameOf(const TViewSet& viewSet)
{
    return viewSet.ProjectManager ? viewSet.ProjectManager->GetFileName() : std::string();
}

std::vector<TObjHandle> SelectedHandles(const QListWidget* list)
{
    std::vector<TObjHandle> handles;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            handles.push_back(UtlListBox::ObjectAt(list, i));
    return handles;
}

std::vector<TObjHandle> LineHandles(const QListWidget* list)
{
    std::vector<TObjHandle> handles;
    for (int i = 0; i < list->count(); ++i)
        handles.push_back(UtlListBox::ObjectAt(list, i));
    return handles;
}

} // namespace

// --- construction ------------------------------------------------------------------------------------

TfmManager::TfmManager(TMultiDoc& multiDoc, bool privateBuild, QWidget* parent)
    : QDialog(parent), MultiDoc(&multiDoc), FTree(new QTreeWidget(this)), FPages(new QTabWidget(this))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    FTree->setObjectName("tvOptions");
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(false);
    for (const char* entry : kTreeEntries)
        new QTreeWidgetItem(FTree, QStringList(QString::fromLatin1(entry)));
    int widest = 0;
    for (const char* entry : kTreeEntries)
        widest = std::max(widest, FTree->fontMetrics().horizontalAdvance(QString::fromLatin1(entry)));
    FTree->setFixedWidth(widest + 6 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin));

    FPages->setObjectName("pcOptions");
    FPages->addTab(BuildCompositionPage(), kPageCaptions[pgComposition]);
    FPages->addTab(BuildAffiliationsPage(), kPageCaptions[pgAffiliations]);
    FPages->addTab(BuildOpeningPage(), kPageCaptions[pgOpening]);
    FPages->addTab(BuildToolsPage(), kPageCaptions[pgTools]);
    for (int i = 0; i < FPages->count(); ++i)
        FPages->widget(i)->setObjectName(QStringLiteral("ts") + kTreeEntries[i]);

    auto* bottom = new QHBoxLayout;
    FDistributed = new QCheckBox(kDistributed, this);
    FDistributed->setObjectName("cbDistributed");
    FInternalId = new QLineEdit(this);
    FInternalId->setObjectName("edInternalId");
    bottom->addWidget(FDistributed);
    bottom->addWidget(FInternalId, 1);
    if (!privateBuild) {
        FDistributed->hide();
        FInternalId->hide();
    }
    bottom->addStretch();
    FOk = new QPushButton(tr("OK"), this);
    FOk->setObjectName("bbOK");
    FOk->setEnabled(false);
    FCancel = new QPushButton(tr("Cancel"), this);
    FCancel->setObjectName("bbCancel");
    bottom->addWidget(FOk);
    bottom->addWidget(FCancel);

    auto* top = new QHBoxLayout;
    top->addWidget(FTree);
    top->addWidget(FPages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    connect(FOk, &QPushButton::clicked, this, &TfmManager::accept);
    connect(FCancel, &QPushButton::clicked, this, &TfmManager::reject);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!FTurning && item)
            SelectPage(FTree->indexOfTopLevelItem(item));
    });
    connect(FPages, &QTabWidget::currentChanged, this, [this](int page) {
        if (!FTurning)
            SelectPage(page);
    });
    connect(FDistributed, &QCheckBox::clicked, this, [this](bool checked) {
        try {
            if (ViewSet)
                ViewSet->IncludeInDistProc = checked;
            Changed = true;
            UpdateControls(0);
        } catch (const std::exception& e) {
            Report("UpdateControls", e.what());
        }
    });
    connect(FInternalId, &QLineEdit::textEdited, this, [this](const QString& text) {
        try {
            // Only a value that may name a file goes into the project; OK refuses the others.
            const std::string id = UtlStr::Trim(text.toStdString());
            std::string reason;
            if (ViewSet && (id.empty() || IsSafeInternalId(id, reason)))
                ViewSet->InternalId = id;
            Changed = true;
            UpdateControls(0);
        } catch (const std::exception& e) {
            Report("UpdateControls", e.what());
        }
    });

    // The tab order follows the layout: tree, page, distributed processing, OK, Cancel.
    setTabOrder(FTree, FPages);
    setTabOrder(FOk, FCancel);
    resize(sizeHint().expandedTo(QSize(720, 460)));
}

QPushButton* TfmManager::AddButton(const char* name, const char* caption, const char* hint)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    if (hint)
        button->setToolTip(QString::fromLatin1(hint));
    return button;
}

QPushButton* TfmManager::Button(const char* objectName) const
{
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

QToolButton* TfmManager::ArrowButton(const char* objectName) const
{
    return findChild<QToolButton*>(QString::fromLatin1(objectName));
}

QWidget* TfmManager::MainProjectGroup(int page)
{
    auto* group = new QGroupBox(kMainProject, this);
    auto* box = new QComboBox(group);
    box->setObjectName(QStringLiteral("cbMainProject%1").arg(page + 1));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(box);
    FMainProject[static_cast<size_t>(page)] = box;
    if (page == pgComposition)
        connect(box, &QComboBox::activated, this, &TfmManager::MainProject1Change);
    else
        box->setEnabled(false);
    return group;
}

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
    Button("bbViewApply")->setEnabled(false);
    buttons->addStretch();

    auto* grid = new QGridLayout(names);
    grid->addWidget(FViewList, 0, 0);
    grid->addLayout(buttons, 0, 1, 3, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(FViewName, 2, 0);
    layout->addWidget(names, 1);

    connect(FViewList, &QListWidget::itemClicked, this, [this] {
        try {
            UpdateControls(0);
        } catch (const std::exception& e) {
            Report("UpdateControls", e.what());
        }
    });
    return page;
}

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
    connect(FAffiliations, &QListWidget::itemChanged, this, [this] {
        try {
            UpdateControls(1);
        } catch (const std::exception& e) {
            Report("UpdateControls", e.what());
        }
    });
    return page;
}

QWidget* TfmManager::BuildOpeningPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MainProjectGroup(pgOpening));
    auto* group = new QGroupBox(kAvailableViews, page);
    FOpened = new QListWidget(group);
    FOpened->setObjectName("lbOpened");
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
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, command] {
            command.All ? MoveAll(command.ToClosed) : MoveSelected(command.ToClosed);
        });
        moves->addWidget(button);
    }
    moves->addStretch();

    // The order buttons keep the focus in the opened list, whose order they change.
    auto* order = new QVBoxLayout;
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

    auto* grid = new QGridLayout(group);
    grid->addWidget(openedLabel, 0, 1);
    grid->addWidget(closedLabel, 0, 3);
    grid->addLayout(order, 1, 0);
    grid->addWidget(FOpened, 1, 1);
    grid->addLayout(moves, 1, 2);
    grid->addWidget(FClosed, 1, 3);
    layout->addWidget(group, 1);

    auto* bottom = new QHBoxLayout;
    FMappings = new QCheckBox(kApplyMappings, page);
    FMappings->setObjectName("cbApplyMappings");
    QPushButton* apply = AddButton("bbOpeningApply", "&Apply");
    apply->setEnabled(false);
    bottom->addWidget(FMappings);
    bottom->addStretch();
    bottom->addWidget(apply);
    layout->addLayout(bottom);

    connect(apply, &QPushButton::clicked, this, &TfmManager::PageApply);
    connect(FMappings, &QCheckBox::clicked, this, [this] {
        try {
            UpdateControls(2);
        } catch (const std::exception& e) {
            Report("UpdateControls", e.what());
        }
    });
    for (QListWidget* list : {FOpened, FClosed}) {
        list->installEventFilter(this);
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    }
    return page;
}

QWidget* TfmManager::BuildToolsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MainProjectGroup(pgTools));

    auto* tools = new QGroupBox(kExecutables, page);
    FToolList = new QListWidget(tools);
    FToolList->setObjectName("lbTools");
    auto* buttons = new QVBoxLayout;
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

    connect(FToolList, &QListWidget::itemClicked, this, [this] {
        try {
            UpdateControls(0);
        } catch (const std::exception& e) {
            Report("UpdateControls", e.what());
        }
    });
    return page;
}

void TfmManager::Report(const char* routine, const std::string& message)
{
    if (MultiDoc && MultiDoc->ExceptionSet)
        MultiDoc->ExceptionSet->Add(kUnit, routine, message, ecSystem);
}

bool TfmManager::eventFilter(QObject* watched, QEvent* event)
{
    // Entering either opening list sets the buttons again: the order buttons follow the focus.
    if (event->type() == QEvent::FocusIn && (watched == FOpened || watched == FClosed))
        SetButtons();
    return QDialog::eventFilter(watched, event);
}

// --- pages ---------------------------------------------------------------------------------------------

int TfmManager::ActivePage() const
{
    return FPages->currentIndex();
}

void TfmManager::SelectPage(int page)
{
    try {
        const bool turn = page >= 0 && page < FPages->count() && page != FPage && Mode == 0;
        if (turn)
            FPage = page;
        // A refused change puts the tree and the tabs back on the page shown.
        FTurning = true;
        FPages->setCurrentIndex(FPage);
        FTree->setCurrentItem(FTree->topLevelItem(FPage));
        FTurning = false;
        if (turn)
            UpdateControls(0);
    } catch (const std::exception& e) {
        FTurning = false;
        Report("PageControlChange", e.what());
    }
}

// --- the display -----------------------------------------------------------------------------------------

void TfmManager::FillMainProjects()
{
    const TProjectChoices choices = MultiDoc->FillProjectCombo();
    for (QComboBox* box : FMainProject) {
        const QSignalBlocker blocker(box);
        box->clear();
        for (const auto& [title, document] : choices.Entries) {
            box->addItem(QString::fromStdString(title), QVariant::fromValue<quint64>(document->Handle()));
            if (&document->ViewSet() == ViewSet)
                box->setCurrentIndex(box->count() - 1);
        }
    }
}

void TfmManager::LoadDisplay(TToolSet* toolSet)
{
    try {
        FillMainProjects();
        FViewList->clear();
        for (const auto& view : ViewSet->Views)
            UtlListBox::AddLine(FViewList, QString::fromStdString(view->LongId), view->Handle());
        {
            const QSignalBlocker blocker(FAffiliations);
            FAffiliations->clear();
            for (int i = 0; i < MultiDoc->DocumentCount(); ++i) {
                TComDoc* document = MultiDoc->GetDocument(i);
                const std::string file = document->ProjectManager().GetFileName();
                if (&document->ViewSet() == ViewSet || file.empty())
                    continue;
                auto* line = new QListWidgetItem(QString::fromStdString(file), FAffiliations);
                line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
                const auto& affiliated = ViewSet->AffiliatedProjects;
                const bool ticked = std::find(affiliated.begin(), affiliated.end(), file) != affiliated.end();
                line->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            }
        }
        FMappings->setChecked(ViewSet->MaximizeOnOpening);
        FillOpeningLists();
        SetButtons();
        FToolList->clear();
        if (toolSet)
            for (int i = 0; i < toolSet->Count(); ++i)
                UtlListBox::AddLine(FToolList, QString::fromStdString(toolSet->GetTool(i)->Title),
                                    toolSet->GetTool(i)->Handle());
        ToolSet = toolSet;
    } catch (const std::exception& e) {
        Report("LoadDisplay", e.what());
    }
}

std::vector<TView*> TfmManager::OfferedViews() const
{
    std::vector<TView*> all, offered;
    MultiDoc->CollectAllViews(all);
    const auto& affiliated = ViewSet->AffiliatedProjects;
    for (TView* view : all) {
        if (std::find(DeletedViews.begin(), DeletedViews.end(), view->Handle()) != DeletedViews.end())
            continue;
        const bool own = view->ViewSet == ViewSet;
        const std::string file = view->ViewSet ? FileNameOf(*view->ViewSet) : std::string();
        if (own ||
            (!file.empty() && std::find(affiliated.begin(), affiliated.end(), file) != affiliated.end()))
            offered.push_back(view);
    }
    return offered;
}

void TfmManager::FillOpeningLists()
{
    const std::vector<TView*> offered = OfferedViews();
    std::vector<TView*> opened, closed;
    for (const std::string& key : ViewSet->ViewOpeningOrder) {
        TView* match = nullptr;
        for (TView* view : offered)
            if (view->ViewHdrSK3 == key)
                match = view;
        if (match)
            opened.push_back(match);
    }
    for (TView* view : offered)
        if (std::find(opened.begin(), opened.end(), view) == opened.end())
            closed.push_back(view);
    FillOpeningLists(opened, closed);
}

void TfmManager::FillOpeningLists(const std::vector<TView*>& opened, const std::vector<TView*>& closed)
{
    for (auto [list, views] : {std::pair{FOpened, &opened}, std::pair{FClosed, &closed}}) {
        const std::vector<TObjHandle> selected = SelectedHandles(list);
        const int current = list->currentRow();
        const QSignalBlocker blocker(list);
        list->clear();
        for (TView* view : *views) {
            if (list == FClosed && view->LongId == "-")
                continue;
            QListWidgetItem* line = UtlListBox::AddLine(list, OpeningLine(*view), view->Handle());
            line->setSelected(std::find(selected.begin(), selected.end(), view->Handle()) != selected.end());
        }
        if (current >= 0 && current < list->count())
            list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    }
}

TView* TfmManager::ViewOfLine(const QListWidget* list, int line) const
{
    return dynamic_cast<TView*>(TBaseObj::FromHandle(UtlListBox::ObjectAt(list, line)));
}

TView* TfmManager::SelectedView() const
{
    return UtlListBox::HasValidSelection(FViewList) ? ViewOfLine(FViewList, FViewList->currentRow())
                                                    : nullptr;
}

void TfmManager::SetButtons()
{
    try {
        Button("bbToClosed")->setEnabled(FOpened->count() > 0);
        Button("bbAllToClosed")->setEnabled(FOpened->count() > 0);
        Button("bbToOpened")->setEnabled(FClosed->count() > 0);
        Button("bbAllToOpened")->setEnabled(FClosed->count() > 0);
        const bool order = FOpened->count() >= 2 && FOpened->hasFocus();
        ArrowButton("sbOpenedUp")->setEnabled(order);
        ArrowButton("sbOpenedDown")->setEnabled(order);
    } catch (const std::exception& e) {
        Report("SetButtons", e.what());
    }
}

void TfmManager::UpdateControls(int mode)
{
    try {
        if (mode == 1 || mode == 2)
            Changed = true;
        // Once anything changed the project can no longer be switched: OK writes the one shown.
        FMainProject[pgComposition]->setEnabled(!Changed);
        Mode = mode;
        for (int i = 0; i < FPages->count(); ++i) {
            FPages->setTabEnabled(i, Mode == 0 || i == FPage);
            QTreeWidgetItem* entry = FTree->topLevelItem(i);
            entry->setDisabled(Mode != 0 && i != FPage);
        }
        SelectPage(FPage);
        ObjToView();

        const bool oneOrNone = FViewList->count() <= 1;
        switch (FPage) {
        case pgComposition: {
            const bool browsing = Mode == 0, editing = Mode == 1;
            FViewName->setEnabled(editing);
            FViewList->setEnabled(!editing);
            Button("bbViewUp")->setEnabled(!editing && !oneOrNone);
            Button("bbViewDown")->setEnabled(!editing && !oneOrNone);
            const bool empty = FViewList->count() == 0;
            Button("bbViewAdd")->setEnabled(browsing);
            Button("bbViewEdit")->setEnabled(browsing && !empty);
            Button("bbViewDelete")->setEnabled(browsing && !empty);
            Button("bbViewApply")->setEnabled(!browsing);
            for (const char* name : {"bbViewAdd", "bbViewEdit", "bbViewDelete"})
                Button(name)->setVisible(ViewSet && ViewSet->ViewEditing);
            break;
        }
        case pgAffiliations:
            Button("bbAffiliationsApply")->setEnabled(Mode == 1);
            break;
        case pgOpening:
            Button("bbOpeningApply")->setEnabled(Mode == 1 || Mode == 2);
            break;
        case pgTools: {
            const bool browsing = Mode == 0, editing = Mode == 1;
            const int tools = FToolList->count();
            for (QLineEdit* edit : {FTitle, FProgram, FWorkingDir, FParameters})
                edit->setEnabled(editing);
            Button("bbProgram")->setEnabled(editing && tools > 0);
            Button("bbWorkingDir")->setEnabled(editing && tools > 0);
            FToolList->setEnabled(!editing);
            Button("bbToolUp")->setEnabled(!editing && tools > 1);
            Button("bbToolDown")->setEnabled(!editing && tools > 1);
            Button("bbToolAdd")->setEnabled(browsing);
            Button("bbToolEdit")->setEnabled(browsing && tools > 0);
            Button("bbToolDelete")->setEnabled(browsing && tools > 0);
            Button("bbToolApply")->setEnabled(!browsing);
            break;
        }
        default:
            break;
        }

        bool pending = false;
        for (const char* apply : {"bbViewApply", "bbAffiliationsApply", "bbOpeningApply", "bbToolApply"})
            pending = pending || Button(apply)->isEnabled();
        OkEnabled = Changed && !pending;
        FOk->setEnabled(OkEnabled);
        SetDefaultButton();
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::SetDefaultButton()
{
    // Enter applies the page's pending change, else it is OK.
    static const char* const kApply[] = {"bbViewApply", "bbAffiliationsApply", "bbOpeningApply",
                                         "bbToolApply"};
    QPushButton* apply = Button(kApply[FPage]);
    QPushButton* chosen = apply->isEnabled() ? apply : FOk;
    for (QPushButton* button :
         {Button(kApply[0]), Button(kApply[1]), Button(kApply[2]), Button(kApply[3]), FOk})
        button->setDefault(button == chosen);
}

void TfmManager::ObjToView()
{
    try {
        {
            const QSignalBlocker blocker(FDistributed);
            FDistributed->setChecked(ViewSet->IncludeInDistProc);
        }
        UtlListBox::EnsureSelection(FViewList);
        const TView* view = SelectedView();
        FViewName->setText(view ? QString::fromStdString(view->LongId) : QString());
        FillOpeningLists();
        SetButtons();
        UtlListBox::EnsureSelection(FToolList);
        const TTool* tool =
            ToolSet ? ToolSet->ToolOfHandle(UtlListBox::ObjectAt(FToolList, FToolList->currentRow()))
                    : nullptr;
        FTitle->setText(tool ? QString::fromStdString(tool->Title) : QString());
        FProgram->setText(tool ? QString::fromStdString(tool->Prog) : QString());
        FParameters->setText(tool ? QString::fromStdString(tool->Parameters) : QString());
        FWorkingDir->setText(tool ? QString::fromStdString(tool->WorkingDir) : QString());
    } catch (const std::exception& e) {
        Report("ObjToView", e.what());
    }
}

void TfmManager::ViewToObj()
{
    try {
        if (TView* view = SelectedView()) {
            view->LongId = FViewName->text().toStdString();
            FViewList->currentItem()->setText(FViewName->text());
        }
        TStringLines order;
        for (int i = 0; i < FOpened->count(); ++i)
            if (const TView* view = ViewOfLine(FOpened, i))
                order.push_back(view->ViewHdrSK3);
        ViewSet->ViewOpeningOrder = order;
        ViewSet->MaximizeOnOpening = FMappings->isChecked();
        if (UtlListBox::HasValidSelection(FToolList) && ToolSet) {
            if (TTool* tool =
                    ToolSet->ToolOfHandle(UtlListBox::ObjectAt(FToolList, FToolList->currentRow()))) {
                tool->Title = FTitle->text().toStdString();
                tool->Prog = FProgram->text().toStdString();
                tool->Parameters = FParameters->text().toStdString();
                tool->WorkingDir = FWorkingDir->text().toStdString();
                FToolList->currentItem()->setText(FTitle->text());
            }
        }
    } catch (const std::exception& e) {
        Report("ViewToObj", e.what());
    }
}

// --- the list pages' shared buttons --------------------------------------------------------------------

TfmManager::TEntryList TfmManager::CompositionList()
{
    // A moved view leaves the page changed (mode 2) until its Apply.
    return {FViewList, FViewName, &TfmManager::ApplyViewOrder, 2};
}

TfmManager::TEntryList TfmManager::ToolsList()
{
    // A moved tool leaves its properties open for editing (mode 1).
    return {FToolList, FTitle, &TfmManager::ApplyToolOrder, 1};
}

void TfmManager::AppendEntry(const TEntryList& page, const QString& text, TObjHandle handle)
{
    UtlListBox::AddLine(page.List, text, handle);
    page.List->setCurrentRow(page.List->count() - 1);
    (this->*page.ApplyOrder)();
    UpdateControls(1);
    page.Name->setFocus();
    page.Name->selectAll();
}

void TfmManager::EditEntry(const TEntryList& page, const char* routine)
{
    try {
        UpdateControls(1);
        page.Name->setFocus();
    } catch (const std::exception& e) {
        Report(routine, e.what());
    }
}

void TfmManager::MoveEntry(const TEntryList& page, bool up, const char* routine)
{
    try {
        UpdateControls(2);
        if (up)
            UtlListBox::MoveSelectedUp(page.List);
        else
            UtlListBox::MoveSelectedDown(page.List);
        (this->*page.ApplyOrder)();
        UpdateControls(page.ModeAfterMove);
    } catch (const std::exception& e) {
        Report(routine, e.what());
    }
}

// --- Composition ---------------------------------------------------------------------------------------

void TfmManager::ApplyViewOrder()
{
    std::vector<const TView*> order;
    for (int i = 0; i < FViewList->count(); ++i)
        order.push_back(ViewOfLine(FViewList, i));
    // Views deleted here keep their place after the others until OK.
    ViewSet->OrderViews(order);
}

void TfmManager::ViewAppend()
{
    try {
        TView* view = ViewSet->AddNewView();
        AppendEntry(CompositionList(), QString::fromStdString(view->LongId), view->Handle());
    } catch (const std::exception& e) {
        Report("ViewAppend", e.what());
    }
}

void TfmManager::ViewEdit()
{
    EditEntry(CompositionList(), "ViewEdit");
}

void TfmManager::ViewUp()
{
    MoveEntry(CompositionList(), true, "ViewUp");
}

void TfmManager::ViewDown()
{
    MoveEntry(CompositionList(), false, "ViewDown");
}

void TfmManager::ViewDelete()
{
    try {
        TView* view = SelectedView();
        if (!view)
            return;
        const int index = FViewList->currentRow();
        if (MessageDlg(kDeleteView + view->LongId + "?", mtConfirmation, mbYesNo) != mrYes)
            return;
        if (TViewSet::MayDeleteView(*view)) {
            DeletedViews.push_back(view->Handle());
            delete FViewList->takeItem(index);
        } else {
            MessageDlg(kDeletionProhibited, mtError, mbOK);
        }
        UtlListBox::SelectClamped(FViewList, index);
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("ViewDelete", e.what());
    }
}

void TfmManager::ViewApply()
{
    ViewToObj();
    UpdateControls(0);
}

void TfmManager::PageApply()
{
    ViewToObj();
    UpdateControls(0);
}

void TfmManager::MainProject1Change(int index)
{
    try {
        TComDoc* document = dynamic_cast<TComDoc*>(
            TBaseObj::FromHandle(FMainProject[pgComposition]->itemData(index).value<quint64>()));
        if (!document || &document->ViewSet() == ViewSet)
            return;
        TViewSet& chosen = document->ViewSet();
        // What the reload after the dialog gives back must be what the project holds now.
        if (!chosen.SaveToClientIfPossible()) {
            MessageDlg(kNotCommitted, mtError, mbOK);
            FillMainProjects();
            return;
        }
        ViewSet = &chosen;
        MultiDoc->SelectViewSet(ViewSet);
        if (ToolSet)
            ToolSet->LoadFromProject(chosen);
        DeletedViews.clear();
        LoadDisplay(ToolSet);
        ObjToView();
        FInternalId->setText(QString::fromStdString(ViewSet->InternalId));
    } catch (const std::exception& e) {
        Report("MainProject1Change", e.what());
    }
}

// --- Affiliations --------------------------------------------------------------------------------------

void TfmManager::ApplyAffiliations()
{
    try {
        TStringLines affiliated;
        for (int i = 0; i < FAffiliations->count(); ++i)
            if (FAffiliations->item(i)->checkState() == Qt::Checked)
                affiliated.push_back(FAffiliations->item(i)->text().toStdString());
        ViewSet->AffiliatedProjects = affiliated;
        // The opening order now follows the order of the offered views.
        const std::vector<TView*> offered = OfferedViews();
        const auto& order = ViewSet->ViewOpeningOrder;
        std::vector<TView*> opened, closed;
        for (TView* view : offered)
            (std::find(order.begin(), order.end(), view->ViewHdrSK3) != order.end() ? opened : closed)
                .push_back(view);
        FillOpeningLists(opened, closed);
        SetButtons();
        ViewToObj();
        UpdateControls(0);
    } catch (const std::exception& e) {
        Report("ApplyAffiliations", e.what());
    }
}

// --- Opening -------------------------------------------------------------------------------------------

void TfmManager::MoveSelected(bool toClosed)
{
    try {
        QListWidget* from = toClosed ? FOpened : FClosed;
        QListWidget* to = toClosed ? FClosed : FOpened;
        int first = -1;
        for (int i = from->count() - 1; i >= 0; --i) {
            if (!from->item(i)->isSelected())
                continue;
            first = i;
            QListWidgetItem* line = from->takeItem(i);
            line->setSelected(false);
            to->addItem(line);
        }
        from->setFocus();
        from->clearSelection();
        if (from->count() > 0) {
            const int select = first < 0 ? 0 : std::min(first, from->count() - 1);
            from->setCurrentRow(select);
        }
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::MoveAll(bool toClosed)
{
    try {
        QListWidget* from = toClosed ? FOpened : FClosed;
        QListWidget* to = toClosed ? FClosed : FOpened;
        while (from->count() > 0) {
            QListWidgetItem* line = from->takeItem(0);
            line->setSelected(false);
            to->addItem(line);
        }
        from->setFocus();
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::OpenedUp()
{
    try {
        UtlListBox::MoveSelectedUp(FOpened);
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::OpenedDown()
{
    try {
        UtlListBox::MoveSelectedDown(FOpened);
        ViewToObj();
        UpdateControls(2);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

// --- Tools ---------------------------------------------------------------------------------------------

void TfmManager::ApplyToolOrder()
{
    if (ToolSet)
        ToolSet->SetOrder(LineHandles(FToolList));
}

void TfmManager::ToolAppend()
{
    try {
        if (!ToolSet)
            return;
        TTool* tool = ToolSet->AddTool(UTools::kNewTool);
        AppendEntry(ToolsList(), QString::fromStdString(tool->Title), tool->Handle());
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::ToolEdit()
{
    EditEntry(ToolsList(), "UpdateControls");
}

void TfmManager::ToolUp()
{
    MoveEntry(ToolsList(), true, "UpdateControls");
}

void TfmManager::ToolDown()
{
    MoveEntry(ToolsList(), false, "UpdateControls");
}

void TfmManager::ToolDelete()
{
    try {
        if (!ToolSet || !UtlListBox::HasValidSelection(FToolList))
            return;
        const int index = FToolList->currentRow();
        TTool* tool = ToolSet->ToolOfHandle(UtlListBox::ObjectAt(FToolList, index));
        if (!tool)
            return;
        if (MessageDlg(kDeleteTool + tool->Title + "?", mtConfirmation, mbYesNo) != mrYes)
            return;
        UpdateControls(1);
        ToolSet->RemoveTool(tool);
        delete FToolList->takeItem(index);
        UtlListBox::SelectClamped(FToolList, index);
        UpdateControls(0);
        ToolSet->SaveToList();
        ToolSet->BuildMenu();
        UpdateControls(0);
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::ProgramClick()
{
    try {
        TFileDialogRequest request;
        request.Kind = fdOpen;
        request.Title = "Program";
        request.Filter = "All Files|*";
        request.FileMustExist = true;
        TFileDialogResult result;
        if (!Gateway().FileDialog(request, result) || result.Files.empty())
            return;
        const std::string& file = result.Files.front();
        const QFileInfo info(QString::fromStdString(file));
        if (!info.isFile() || !info.isExecutable()) {
            MessageDlg(kNotAProgram + file + kNotAProgramEnd, mtError, mbOK);
            return;
        }
        // The program line is split into arguments: a name with blanks is quoted.
        FProgram->setText(QString::fromStdString(CommandLineText({file})));
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

void TfmManager::WorkingDirClick()
{
    try {
        TFolderRequest request;
        request.StartFolder = FileSystem().CurrentFolder();
        request.AllowCreate = true;
        std::string folder;
        if (Gateway().SelectFolder(request, folder))
            FWorkingDir->setText(QString::fromStdString(folder));
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

// --- closing -------------------------------------------------------------------------------------------

void TfmManager::accept()
{
    if (!OkEnabled)
        return;
    const std::string id = UtlStr::Trim(FInternalId->text().toStdString());
    std::string reason;
    if (!id.empty() && !IsSafeInternalId(id, reason)) {
        MessageDlg(kBadInternalId + id + kBadInternalIdEnd, mtError, mbOK);
        FInternalId->setFocus();
        return;
    }
    QDialog::accept();
}

void TfmManager::WriteProject()
{
    ViewToObj();
    for (TObjHandle handle : DeletedViews) {
        TView* view = dynamic_cast<TView*>(TBaseObj::FromHandle(handle));
        if (view && view->ViewSet == ViewSet)
            MultiDoc->DeleteView(view);
    }
    DeletedViews.clear();
    ViewSet->IncludeInDistProc = FDistributed->isChecked();
    ViewSet->InternalId = UtlStr::Trim(FInternalId->text().toStdString());
    ViewSet->StampModified(EnsureSK2Key(""));
    for (const auto& view : ViewSet->Views)
        view->ViewHdrSK2 = EnsureSK2Key("");
    if (ToolSet)
        ToolSet->StoreIntoProject(*ViewSet);
    if (!ViewSet->SaveToClient())
        throw Exception(UProblemDomain::kSaveFailed);
    if (ViewSet->ProjectManager)
        ViewSet->ProjectManager->SetModified(true);
}

// --- the entry routine ---------------------------------------------------------------------------------

void FProjectOptions::ShowModal(TMultiDoc& multiDoc, TViewSet* viewSet, bool toolsPage, QWidget* parent)
{
    TViewSet* project = viewSet ? viewSet : multiDoc.CurrentViewSet();
    if (!project)
        return;
    TToolSet* tools = multiDoc.ToolSet;
    bool reload = false;
    try {
        multiDoc.SelectViewSet(project);
        // The rebuild after the dialog reads the tables: they first take every edit that view
        // windows still open and the project's objects hold, or a cancelled dialog would lose them.
        MainWindow().CleanUpOpenViews();
        if (!project->SaveToClientIfPossible()) {
            MessageDlg(kNotCommitted, mtError, mbOK);
            return;
        }
        reload = true;
        const bool privateBuild = multiDoc.VersionInformation && multiDoc.VersionInformation->IsPrivateBuild;
        TfmManager form(multiDoc, privateBuild, parent);
        form.ViewSet = project;
        if (tools)
            tools->LoadFromProject(*project);
        form.OkEnabled = false;
        form.LoadDisplay(tools);
        form.SelectPage(toolsPage ? TfmManager::pgTools : TfmManager::pgComposition);
        form.UpdateControls(0);
        form.DistributedBox()->setChecked(project->IncludeInDistProc);
        form.InternalIdEdit()->setText(QString::fromStdString(project->InternalId));
        (toolsPage ? static_cast<QWidget*>(form.ToolList()) : static_cast<QWidget*>(form.Tree()))->setFocus();

        const int result = RunDialog(form);
        project = form.ViewSet;
        if (result == QDialog::Accepted && form.OkEnabled)
            form.WriteProject();
    } catch (const std::exception& e) {
        if (multiDoc.ExceptionSet)
            multiDoc.ExceptionSet->Add(kUnit, "ShowModal", e.what(), ecSystem);
    }
    if (!reload)
        return;
    try {
        // The project as its tables hold it: a cancelled dialog's changes are gone.
        if (multiDoc.CurrentView && multiDoc.CurrentView->ViewSet == project)
            multiDoc.CurrentView = nullptr;
        project->LoadFromClient();
        if (tools) {
            tools->LoadFromProject(*project);
            tools->BuildMenu();
        }
        MainWindow().BuildViewsMenu();
    } catch (const std::exception& e) {
        if (multiDoc.ExceptionSet)
            multiDoc.ExceptionSet->Add(kUnit, "ShowModal", e.what(), ecSystem);
    }
}
