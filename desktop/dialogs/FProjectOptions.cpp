// The project options dialog: its frame (the page tree, the pages, the bottom panel), OK and what
// it writes, and the entry routine. The pages' layouts, the page logic and the list buttons are
// in FProjectOptionsLayout.cpp, FProjectOptionsPages.cpp and FProjectOptionsLists.cpp.

#include "dialogs/FProjectOptions.h"

#include "widgets/DialogRunner.h"

#include "Exception.h"
#include "Gateway.h"
#include "Ports.h"
#include "QZip.h"
#include "UExceptions.h"
#include "UProjectSchema.h"
#include "UVersion.h"
#include "UtlStr.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "tools/UTools.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace FProjectOptions;

// The tree entries and the tabs are built in the same order as TPage, because a tree entry's index
// is passed to SelectPage as a page number; adding a page means adding it to kTreeEntries,
// kPageCaptions and TPage together.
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
    // The tree is as wide as its widest entry plus six layout margins, so no entry is cut off, and
    // it does not grow with the dialog.
    FTree->setFixedWidth(widest + 6 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin));

    FPages->setObjectName("pcOptions");
    FPages->addTab(BuildCompositionPage(), kPageCaptions[pgComposition]);
    FPages->addTab(BuildAffiliationsPage(), kPageCaptions[pgAffiliations]);
    FPages->addTab(BuildOpeningPage(), kPageCaptions[pgOpening]);
    FPages->addTab(BuildToolsPage(), kPageCaptions[pgTools]);
    // Each tab is named "ts" plus its tree entry, e.g. "tsComposition"; this reads kTreeEntries by
    // tab index, so there must be no more tabs than entries.
    for (int i = 0; i < FPages->count(); ++i)
        FPages->widget(i)->setObjectName(QStringLiteral("ts") + kTreeEntries[i]);

    auto* bottom = new QHBoxLayout;
    FDistributed = new QCheckBox(kDistributed, this);
    FDistributed->setObjectName("cbDistributed");
    FInternalId = new QLineEdit(this);
    FInternalId->setObjectName("edInternalId");
    bottom->addWidget(FDistributed);
    bottom->addWidget(FInternalId, 1);
    // The two controls are hidden, not left out: WriteProject and ShowModal still read and set
    // them in every build.
    if (!privateBuild) {
        FDistributed->hide();
        FInternalId->hide();
    }
    bottom->addStretch();
    FOk = new QPushButton(tr("OK"), this);
    FOk->setObjectName("bbOK");
    // OK starts disabled; accept also checks OkEnabled, so a click on the button alone does not
    // close the dialog.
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
    // FTurning is on while the dialog sets the tree entry and the tab itself, so these signals do
    // not call SelectPage again from inside it.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!FTurning && item)
            SelectPage(FTree->indexOfTopLevelItem(item));
    });
    connect(FPages, &QTabWidget::currentChanged, this, [this](int page) {
        if (!FTurning)
            SelectPage(page);
    });
    // The box changes the project's flag at once and puts the page back in mode 0; errors go to
    // the exception set, not to the person.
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
            // An empty id clears the project's value; an id such as "a/b" leaves the previous
            // value in place, though Changed is still set.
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
    // The dialog opens at no less than 720 by 460 pixels.
    resize(sizeHint().expandedTo(QSize(720, 460)));
}

// Without an exception set on the MultiDoc, the message is dropped.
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

// For a refused id the dialog stays open with the message and the focus on the edit; an empty id
// is accepted.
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

// ViewToObj goes first, so the shown page's values are in the objects before they are written.
void TfmManager::WriteProject()
{
    ViewToObj();
    for (TObjHandle handle : DeletedViews) {
        TView* view = dynamic_cast<TView*>(TBaseObj::FromHandle(handle));
        // A deleted view is removed only if its handle still resolves to a view of this project.
        if (view && view->ViewSet == ViewSet)
            MultiDoc->DeleteView(view);
    }
    DeletedViews.clear();
    // Both values come from the controls, overriding what the handlers set; accept has already
    // refused an unsafe id.
    ViewSet->IncludeInDistProc = FDistributed->isChecked();
    ViewSet->InternalId = UtlStr::Trim(FInternalId->text().toStdString());
    ViewSet->StampModified(EnsureSK2Key(""));
    for (const auto& view : ViewSet->Views)
        view->ViewHdrSK2 = EnsureSK2Key("");
    if (ToolSet)
        ToolSet->StoreIntoProject(*ViewSet);
    // The exception is caught and logged by ShowModal, which then still rebuilds the project from
    // its tables.
    if (!ViewSet->SaveToClient())
        throw Exception(UProblemDomain::kSaveFailed);
    if (ViewSet->ProjectManager)
        ViewSet->ProjectManager->SetModified(true);
}

void FProjectOptions::ShowModal(TMultiDoc& multiDoc, TViewSet* viewSet, bool toolsPage, QWidget* parent)
{
    TViewSet* project = viewSet ? viewSet : multiDoc.CurrentViewSet();
    // Without a given or current project nothing is shown.
    if (!project)
        return;
    TToolSet* tools = multiDoc.ToolSet;
    bool reload = false;
    try {
        multiDoc.SelectViewSet(project);
        // The rebuild after the dialog reads the tables: they first take every edit that view
        // windows still open and the project's objects hold, or a cancelled dialog would lose them.
        MainWindow().CleanUpOpenViews();
        // If the project cannot be written, the dialog is not shown and nothing is rebuilt, since
        // reload is still false.
        if (!project->SaveToClientIfPossible()) {
            MessageDlg(kNotCommitted, mtError, mbOK);
            return;
        }
        // From here on, the rebuild below runs whether the dialog ends with OK, Cancel or an
        // exception.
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
        // setChecked emits no clicked and setText no textEdited, so loading these values leaves
        // Changed false.
        form.DistributedBox()->setChecked(project->IncludeInDistProc);
        form.InternalIdEdit()->setText(QString::fromStdString(project->InternalId));
        (toolsPage ? static_cast<QWidget*>(form.ToolList()) : static_cast<QWidget*>(form.Tree()))->setFocus();

        const int result = RunDialog(form);
        // The rebuild targets the project the form ended on, since its handlers may point ViewSet
        // at another one.
        project = form.ViewSet;
        // OK alone is not enough: OkEnabled must still be on, as accept requires.
        if (result == QDialog::Accepted && form.OkEnabled)
            form.WriteProject();
    } catch (const std::exception& e) {
        if (multiDoc.ExceptionSet)
            multiDoc.ExceptionSet->Add(kUnit, "ShowModal", e.what(), ecSystem);
    }
    // Also false when the selection or the clean-up of open views threw before the project was
    // written.
    if (!reload)
        return;
    try {
        // The project as its tables hold it: a cancelled dialog's changes are gone.
        if (multiDoc.CurrentView && multiDoc.CurrentView->ViewSet == project)
            multiDoc.CurrentView = nullptr;
        project->LoadFromClient();
        if (tools) {
            // The tool set is loaded again from the rebuilt project and the Tools menu and the
            // views menu are rebuilt from it.
            tools->LoadFromProject(*project);
            tools->BuildMenu();
        }
        MainWindow().BuildViewsMenu();
    } catch (const std::exception& e) {
        if (multiDoc.ExceptionSet)
            multiDoc.ExceptionSet->Add(kUnit, "ShowModal", e.what(), ecSystem);
    }
}
