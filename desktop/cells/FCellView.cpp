/*
 * Builds and runs the modal export window over a list of items. The constructor keeps the items by
 * handle and lays out the widgets. ShowValues verifies the live items' cells and fills FGrid,
 * which TValuesModel reads by reference, so the table view shows the grid without a copy. The
 * selection model's signal keeps FRow, a grid row number, in step with the selected view row;
 * SelectedItem and ShowCellValues turn it back into an item after the window closes. Export
 * refills the grid only when the cell set's generation or the live item count has changed, then
 * writes the CSV and hands it to the shell.
 */
#include "cells/FCellView.h"

#include "widgets/DialogRunner.h"

#include "Gateway.h"
#include "Shell.h"
#include "TempFolder.h"
#include "cells/UWqCells.h"
#include "outline/Subdoc.h"
#include "projects/MultiDoc.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// The grid's rows below its fixed row, which is the view's header; column 0, the items' captions,
// looks fixed. A model rather than a widget per cell, so that a view of 100,000 items opens at once.
class TValuesModel : public QAbstractTableModel
{
public:
    TValuesModel(const TValueGrid& grid, QObject* parent) : QAbstractTableModel(parent), FGrid(grid) {}

    // Grid row 0 holds the column headings and is shown as the horizontal header, so the model has
    // one row fewer than the grid: a grid with RowCount 4 gives 3 rows, and an empty grid
    // (RowCount 0) gives none rather than -1.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || FGrid.RowCount < 1 ? 0 : FGrid.RowCount - 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : FGrid.ColCount;
    }
    // View row r is grid row r + 1; the bounds check returns an empty value for any index beyond
    // the grid's current size instead of reading past it.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() + 1 >= FGrid.RowCount || index.column() >= FGrid.ColCount)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(FGrid.Cell(index.column(), index.row() + 1));
        if (role == Qt::BackgroundRole && index.column() == 0)
            return QGuiApplication::palette().button();
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Headings come from grid row 0; the RowCount check keeps an empty grid from being read,
        // and other sections, orientations and roles fall back to the default header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < FGrid.ColCount &&
            FGrid.RowCount > 0)
            return QString::fromStdString(FGrid.Cell(section, 0));
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The grid is refilled in place without the model knowing, so a reset is what tells the view
    // that every row and column may have changed; it must follow each FillValueGrid.
    void Refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const TValueGrid& FGrid;
};

// Scans the items not scanned yet and rebuilds the cells' links (nothing without a cell set).
void VerifyItems(const std::vector<TSubdoc*>& items)
{
    if (TWqCellSet* set = WqCellSet()) {
        TItemList list;
        list.Items = items;
        set->Verify(list, nullptr);
    }
}

} // namespace

TfmCellView::TfmCellView(const std::vector<TSubdoc*>& items, const std::string& searchText,
                         const std::string& projectTitle, const std::vector<std::string>& headings,
                         QWidget* parent)
    : QDialog(parent), FHeadings(headings)
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    // The window works on a list of its own, which nobody else sees while it is shown: the items
    // by handle, so that one freed meanwhile is found missing rather than used.
    for (TSubdoc* item : items)
        if (item)
            FItems.push_back(item->Handle());
    // BuildLayout must run before the search box and project list are set, since it creates them;
    // the project list holds just this one title, and both were left disabled there, so they only
    // inform.
    BuildLayout();
    FSearch->setText(QString::fromStdString(searchText));
    FProjects->addItem(QString::fromStdString(projectTitle));
    FProjects->setCurrentIndex(0);
    FormCreate();
}

TfmCellView::~TfmCellView() = default;

void TfmCellView::BuildLayout()
{
    FMenu = new QMenuBar(this);
    FMenu->setObjectName("MainMenu1");
    QMenu* file = FMenu->addMenu("File");
    file->setObjectName("File1");
    QMenu* sendTo = file->addMenu("Send &to...");
    sendTo->setObjectName("Sendto1");
    FMySpreadsheet = sendTo->addAction("My &Spreadsheet");
    FMySpreadsheet->setObjectName("MySpreadsheet1");
    file->addSeparator();
    FCloseWindow = file->addAction("Cl&ose Window");
    FCloseWindow->setObjectName("CloseWindow1");

    FSearch = new QLineEdit(this);
    FSearch->setObjectName("edSearch");
    FSearch->setEnabled(false);
    FProjects = new QComboBox(this);
    FProjects->setObjectName("cbProjects");
    FProjects->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FProjects->setEnabled(false);
    auto* header = new QHBoxLayout;
    header->addWidget(FSearch, 1);
    header->addWidget(FProjects);

    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");
    auto* byItem = new QWidget(FPages);
    byItem->setObjectName("tsValuesByItem");
    FValues = new QTableView(byItem);
    FValues->setObjectName("ValuesByItem");
    FValues->setSelectionBehavior(QAbstractItemView::SelectRows);
    FValues->setSelectionMode(QAbstractItemView::SingleSelection);
    FValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FValues->setTabKeyNavigation(false);
    FValues->verticalHeader()->hide();
    FValues->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets one fixed height, the font height plus 6 pixels, and the hidden vertical
    // header lets the user resize none of them.
    FValues->verticalHeader()->setDefaultSectionSize(FValues->fontMetrics().height() + 6);
    FValues->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The model keeps a reference to FGrid, so it reads whatever the latest fill left there; it is
    // a child of the view and is freed with it.
    FModel = new TValuesModel(FGrid, FValues);
    FValues->setModel(FModel);
    auto* byItemLayout = new QVBoxLayout(byItem);
    byItemLayout->setContentsMargins(0, 0, 0, 0);
    byItemLayout->addWidget(FValues);
    FPages->addTab(byItem, kValuesByItem);
    auto* byColumn = new QWidget(FPages);
    byColumn->setObjectName("tsValuesByColumn");
    FPages->addTab(byColumn, kValuesByColumn);
    // The Values by Column page is added but hidden, so index 1 exists while nothing here shows
    // it; page 0 is the one in use.
    FPages->setTabVisible(1, false);
    FPages->setCurrentIndex(0);

    // The include-items box is checked and disabled: it shows a setting the user cannot change in
    // this window.
    FIncludeItems = new QCheckBox(kIncludeItems, this);
    FIncludeItems->setObjectName("cbIncludeItems");
    FIncludeItems->setChecked(true);
    FIncludeItems->setEnabled(false);
    FExport = new QPushButton("&Export", this);
    FExport->setObjectName("bbExport");
    FSelect = new QPushButton("&Select", this);
    FSelect->setObjectName("bbSelect");
    FCancel = new QPushButton("&Cancel", this);
    FCancel->setObjectName("bbCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FIncludeItems);
    buttons->addStretch(1);
    // No button is auto-default and Select is the default, so Enter accepts the window rather than
    // pressing whichever button has the focus.
    for (QPushButton* button : {FExport, FSelect, FCancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    FSelect->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(FMenu);
    layout->addLayout(header);
    layout->addWidget(FPages, 1);
    layout->addLayout(buttons);

    setTabOrder(FValues, FExport);
    setTabOrder(FExport, FSelect);
    setTabOrder(FSelect, FCancel);

    connect(FMySpreadsheet, &QAction::triggered, this, [this] { MySpreadsheet1Click(); });
    // Export and the menu's My Spreadsheet run the same handler.
    connect(FExport, &QPushButton::clicked, this, [this] { MySpreadsheet1Click(); });
    connect(FCloseWindow, &QAction::triggered, this, [this] { CloseWindow1Click(); });
    // Select only accepts; ShowCellValues reads the chosen item from FRow after the window has
    // closed.
    connect(FSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The row of the selection, not of the current cell: the view makes a cell current without
    // selecting it when it gets the focus, and that chooses no item.
    connect(FValues->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = FValues->selectionModel()->selectedRows();
        // FRow is stored as a grid row, one more than the view row, so the first item is 1 and 0
        // is left to mean no selection.
        ValuesByItemSelectCell(rows.isEmpty() ? 0 : rows.first().row() + 1);
    });

    const QFontMetrics metrics = fontMetrics();
    resize(metrics.averageCharWidth() * 100, metrics.height() * 30);
}

void TfmCellView::FormCreate()
{
    FValues->setColumnWidth(0, kFirstColumnWidth);
    FValues->setFocus();
}

// A handle whose item has been freed gives nil and is left out, so the result can be shorter than
// FItems; MySpreadsheet1Click compares that length with the grid's item count to notice this.
std::vector<TSubdoc*> TfmCellView::LiveItems() const
{
    std::vector<TSubdoc*> items;
    items.reserve(FItems.size());
    for (const TObjHandle handle : FItems)
        if (TSubdoc* item = TSubdoc::FromHandle(handle))
            items.push_back(item);
    return items;
}

void TfmCellView::FillGrid()
{
    // The selected item is taken before the fill, while FRow still indexes the old grid, so the
    // same item can be found again at its new row afterwards.
    TSubdoc* selected = SelectedItem();
    TWqCellSet::FillValueGrid(FGrid, LiveItems(), FHeadings);
    const TWqCellSet* set = WqCellSet();
    // Without a cell set the generation is recorded as 0.
    FFilledGeneration = set ? set->Generation() : 0;
    static_cast<TValuesModel*>(FModel)->Refresh();
    // The model reset gives the header new sections, so the first column's width has to be set
    // again.
    FValues->setColumnWidth(0, kFirstColumnWidth);
    // FRow is cleared because its number belonged to the old grid; the previous item is made
    // current again at its new row only when RowOf finds it (a row above 0).
    FRow = 0;
    if (const int32_t row = FGrid.RowOf(selected); row > 0)
        FValues->setCurrentIndex(FModel->index(row - 1, 0));
}

void TfmCellView::ShowValues(TSubdoc* selected)
{
    // The busy cursor lasts through the verify and the fill, which go over every live item.
    TBusyCursor busy;
    VerifyItems(LiveItems());
    FillGrid();
    // Unlike FillGrid, which restores the row of the previous selection, this looks up the item
    // passed in, and also scrolls so that a row far down the list is visible when the window
    // opens.
    if (const int32_t row = FGrid.RowOf(selected); row > 0) {
        const QModelIndex index = FModel->index(row - 1, 0);
        FValues->setCurrentIndex(index);
        FValues->scrollTo(index);
    }
}

TSubdoc* TfmCellView::SelectedItem() const
{
    // FRow is already a grid row, so it goes to Item as it is: view row 0 gives FRow 1, the first
    // item's row.
    return FRow > 0 ? FGrid.Item(FRow) : nullptr;
}

void TfmCellView::ValuesByItemSelectCell(int row)
{
    FRow = row;
}

void TfmCellView::MySpreadsheet1Click()
{
    try {
        // Items freed since the window opened are dropped before verifying and exporting.
        const std::vector<TSubdoc*> items = LiveItems();
        VerifyItems(items);
        // The file holds what the grid shows; the grid is filled again only when the cells
        // changed since (a verify that scanned an item, an item freed).
        const TWqCellSet* set = WqCellSet();
        // The item-count check catches an item freed since the last fill even when the set's
        // generation did not move.
        if ((set && set->Generation() != FFilledGeneration) ||
            static_cast<int32_t>(items.size()) != FGrid.ItemCount)
            FillGrid();
        std::vector<std::string> lines;
        // The CSV lines carry the grid together with the search text and project title from the
        // header boxes.
        TWqCellSet::BuildCsvLines(lines, FGrid, FSearch->text().toStdString(),
                                  FProjects->currentText().toStdString());
        // WriteFile returns the path that both the shell call and the warning use; a throw from
        // building the text or writing the file lands in the catch below.
        const std::string path = TempFolder().WriteFile(kFileName, CellValues::CsvText(lines));
        // The file stays where it was written: when no program opens it, the message says where
        // it is, so that the user can open it with a program of their choice.
        std::string error;
        if (!Shell().Perform("OPEN", path, error))
            MessageDlg(std::string(kExportFailed) + error + kFileKeptAt + path, mtWarning, mbOK);
    } catch (const std::exception& e) {
        // Any std::exception from verifying, filling or writing ends in a warning instead of
        // leaving the handler, and the window stays open.
        MessageDlg(std::string(kExportFailed) + e.what(), mtWarning, mbOK);
    }
}

void TfmCellView::CloseWindow1Click()
{
    // Closing from the menu counts as Cancel, so ShowCellValues leaves `selected` unchanged.
    reject();
}

void ShowCellValues(const std::vector<TSubdoc*>& items, TSubdoc*& selected, const std::string& searchText,
                    const std::string& projectTitle, const std::vector<std::string>& headings,
                    QWidget* parent)
{
    TfmCellView form(items, searchText, projectTitle, headings, parent);
    form.ShowValues(selected);
    // `selected` changes only when the window was accepted, a row was selected and its item still
    // exists; otherwise it keeps the caller's value, also after Cancel with a row selected.
    if (RunDialog(form) == QDialog::Accepted && form.SelectedRow() > 0)
        if (TSubdoc* item = form.SelectedItem())
            selected = item;
}
