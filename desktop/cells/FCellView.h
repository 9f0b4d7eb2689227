#pragma once
// The cell-values window of "Export to Spreadsheet": the items of a view window by their named
// cells, a row per item and a column per cell name (TWqCellSet::FillValueGrid). "&Select" returns
// the item of the selected row; "&Export" (and File > Send to... > My Spreadsheet) writes the grid
// as the CSV file "UNTITLED.CSV" in the private temporary folder and has the shell open it. The
// window is modal and exists only while ShowCellValues runs. User-interface thread only.

#include "UBaseObj.h"
#include "cells/CellValues.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QAbstractTableModel;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTableView;
class TSubdoc;

class TfmCellView : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmCellView";
    static constexpr const char* kCaption = "Export to Spreadsheet";
    static constexpr const char* kValuesByItem = "Values by Item";
    static constexpr const char* kValuesByColumn = "Values by Column";
    static constexpr const char* kIncludeItems = "Include Items without Named Cells";
    static constexpr const char* kFileName = "UNTITLED.CSV";
    static constexpr const char* kExportFailed = "Unable to send to spreadsheet!\r\nFailed on error: ";
    // After the shell's reason when no program opened the file: where the file is.
    static constexpr const char* kFileKeptAt = "\r\nThe values are saved in ";
    static constexpr int kFirstColumnWidth = 144;

    // The items (kept by handle), the search text and project title shown in the header, and
    // the column headings ("name=caption" lines). The grid is filled by ShowValues.
    TfmCellView(const std::vector<TSubdoc*>& items, const std::string& searchText,
                const std::string& projectTitle, const std::vector<std::string>& headings,
                QWidget* parent = nullptr);
    ~TfmCellView() override;

    // Verifies the items' cells and fills the grid; selects the item's row when it is listed.
    void ShowValues(TSubdoc* selected);
    // The grid row last selected (its item's position + 1); 0 when none was.
    int32_t SelectedRow() const { return FRow; }
    // The item of the selected row; nil without one or when it is gone.
    TSubdoc* SelectedItem() const;
    const TValueGrid& Grid() const { return FGrid; }

    // "&Export" and "My &Spreadsheet": the CSV file written and opened; a failure is told.
    void MySpreadsheet1Click();
    // "Cl&ose Window": closes with Cancel.
    void CloseWindow1Click();

    QLineEdit* edSearch() const { return FSearch; }
    QComboBox* cbProjects() const { return FProjects; }
    QTabWidget* Pages() const { return FPages; }
    QTableView* ValuesByItem() const { return FValues; }
    QCheckBox* cbIncludeItems() const { return FIncludeItems; }
    QPushButton* bbSelect() const { return FSelect; }
    QPushButton* bbCancel() const { return FCancel; }
    QPushButton* bbExport() const { return FExport; }
    QAction* MySpreadsheet1() const { return FMySpreadsheet; }
    QAction* CloseWindow1() const { return FCloseWindow; }

private:
    void BuildLayout();
    void FormCreate();
    void FillGrid();
    // The items still alive, in their order.
    std::vector<TSubdoc*> LiveItems() const;
    void ValuesByItemSelectCell(int row);

    std::vector<TObjHandle> FItems;
    std::vector<std::string> FHeadings;
    TValueGrid FGrid;
    uint64_t FFilledGeneration = 0; // the cell set's generation the grid was filled at
    int32_t FRow = 0;

    QMenuBar* FMenu = nullptr;
    QAction* FMySpreadsheet = nullptr;
    QAction* FCloseWindow = nullptr;
    QLineEdit* FSearch = nullptr;
    QComboBox* FProjects = nullptr;
    QTabWidget* FPages = nullptr;
    QTableView* FValues = nullptr;
    QAbstractTableModel* FModel = nullptr;
    QCheckBox* FIncludeItems = nullptr;
    QPushButton* FExport = nullptr;
    QPushButton* FSelect = nullptr;
    QPushButton* FCancel = nullptr;
};

// Shows the cell-values window (through the dialog runner) over the items in their order, with
// the search text and project title in its header; after "&Select" with a row chosen, `selected`
// is that row's item. The items must stay alive while the window is shown (it is modal).
void ShowCellValues(const std::vector<TSubdoc*>& items, TSubdoc*& selected, const std::string& searchText,
                    const std::string& projectTitle, const std::vector<std::string>& headings,
                    QWidget* parent = nullptr);
