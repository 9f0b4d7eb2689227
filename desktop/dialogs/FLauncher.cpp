/*
 * Lists a folder's matching files in a single-selection list and opens the chosen one through the
 * shell. Fill gets the paths and names from TRWUtils and sorts their indices, so that both vectors
 * and the list rows stay parallel. ViewSelected maps the current row back to its path.
 * ShowLauncher creates, titles, fills and runs the window, which stays open across any number of
 * views until Close.
 */
#include "dialogs/FLauncher.h"

#include "widgets/DialogRunner.h"

#include "URWUtils.h"
#include "UtlStr.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

TfmLauncher::TfmLauncher(QWidget* parent)
    : QDialog(parent), FFiles(new QListWidget(this)), FView(new QPushButton(kViewCaption, this)),
      FClose(new QPushButton(kCloseCaption, this))
{
    setObjectName(kObjectName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    FFiles->setObjectName("lbFiles");
    FFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    const QFontMetrics metrics = FFiles->fontMetrics();
    // Room for about 40 characters across and 12 lines down.
    FFiles->setMinimumSize(metrics.averageCharWidth() * 40, metrics.height() * 12);
    FView->setObjectName("btnView");
    FView->setDefault(true);
    FView->setAutoDefault(true);
    FClose->setObjectName("btnClose");
    FClose->setAutoDefault(false);
    // Always ticked and disabled: the box only shows the hint.
    auto* hint = new QCheckBox(kHint, this);
    hint->setObjectName("cbDoubleClick");
    hint->setChecked(true);
    hint->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hint);
    buttons->addStretch();
    buttons->addWidget(FView);
    buttons->addWidget(FClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFiles);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FView, &QPushButton::clicked, this, &TfmLauncher::ViewSelected);
    // The double-clicked item is ignored, because ViewSelected reads the current row.
    connect(FFiles, &QListWidget::itemDoubleClicked, this, [this] { ViewSelected(); });
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    // Sized before centring so that rect() has its final size; it is centred on the parent's
    // screen or, without a parent, on the primary screen.
    adjustSize();
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FFiles->setFocus();
}

void TfmLauncher::Fill(const std::string& folder, const std::string& mask)
{
    std::vector<std::string> paths, names;
    TRWUtils::ListFilesAndNames(folder, mask, paths, names);
    // Ordered by name, letter case ignored; names that differ only in case keep a fixed order.
    std::vector<size_t> order(names.size());
    // Indices are sorted rather than the vectors, so the parallel paths and names move together.
    // Names "b.avi", "A.avi" and "a.avi" compare upper-cased as B, A and A, and the tie goes to
    // byte order, which puts "A.avi" before "a.avi".
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&names](size_t a, size_t b) {
        const std::string upperA = UtlStr::UpperCase(names[a]), upperB = UtlStr::UpperCase(names[b]);
        return upperA != upperB ? upperA < upperB : names[a] < names[b];
    });
    FPaths.clear();
    FNames.clear();
    FFiles->clear();
    for (size_t i : order) {
        FPaths.push_back(paths[i]);
        FNames.push_back(names[i]);
        // Shown without its extension; FNames keeps the full name.
        FFiles->addItem(QString::fromStdString(TPathFileExt::ChangeFileExt(names[i], "")));
    }
    // An empty folder leaves no current row, so View does nothing.
    if (FFiles->count() > 0)
        FFiles->setCurrentRow(0);
}

void TfmLauncher::ViewSelected()
{
    const int row = FFiles->currentRow();
    // The row must also be selected, because a list can have a current row without a selection.
    if (row < 0 || row >= static_cast<int>(FPaths.size()) || !FFiles->item(row)->isSelected())
        return;
    TRWUtils::ShellExec32(kOpenVerb, FPaths[static_cast<size_t>(row)]);
}

void ShowLauncher(const std::string& caption, const std::string& folder, const std::string& mask,
                  QWidget* parent)
{
    TfmLauncher launcher(parent);
    launcher.setWindowTitle(QString::fromStdString(caption));
    launcher.Fill(folder, mask);
    RunDialog(launcher);
}
