#pragma once
// The search results window (TfmBSearch): a child window of the main window whose grid lists the
// rows the search thread hands over, with Open (also a double click) and Explore on a hit. The
// window owns its search thread; closing it stops the file walk and waits for the thread in a
// local event loop that keeps running what the thread hands over. User-interface thread only.

#include "main/FMain.h"
#include "search/SearchGrid.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMdiSubWindow;
class QMenu;
class QTableView;
class TfmMain;
class TSearcher;
class TViewWindowPort;

// The grid's rows as a table model: four text cells and the hit of each row. A search hands over
// hundreds of thousands of rows, a part at a time: rows are added and removed at the end as row
// insertions and removals, kept where they are (a deque, never moved as the grid grows), and the
// cells written while a step runs are shown once after it, only the rows written.
class TSearchGridModel : public QAbstractTableModel, public TSearchGrid
{
public:
    explicit TSearchGridModel(QObject* parent = nullptr);

    int RowCount() const override { return static_cast<int>(FRows.size()); }
    void SetRowCount(int rows) override;
    std::string Cell(int column, int row) const override;
    void SetCell(int column, int row, const std::string& text) override;
    void SetObject(int row, const TSearchHit* hit) override;
    const TSearchHit* Object(int row) const override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The columns have no titles.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TRow {
        std::array<std::string, kColumnCount> Cells;
        const TSearchHit* Hit = nullptr;
    };
    // The row's cells are shown once the step that writes them has ended.
    void ScheduleRefresh(int row);
    std::deque<TRow> FRows;
    bool FRefreshPending = false;
    int FChangedFirst = 0;
    int FChangedLast = -1;
};

class TfmBSearch : public QWidget, public TSearchResultsPort
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmBSearch";
    static constexpr const char* kCaption = "Searching...";
    static constexpr const char* kMenuTitle = "Search Results";
    static constexpr int kDesignedHeight = 260;
    static constexpr int kRowHeight = 18;

    // A results window in the main window's client area, placed by the kept layout, owning the
    // searcher, which is attached to it and its grid (the grid emptied, caption "Searching...").
    static TfmBSearch* Create(TfmMain& mainWindow, const TMainWindowLayout& layout,
                              std::unique_ptr<TSearcher> searcher);
    // The grid's view over the model as the window shows it (also measured by the benchmarks).
    static QTableView* NewGridView(TSearchGridModel* model, QWidget* parent);
    ~TfmBSearch() override;

    TSearcher* Searcher() const { return FSearcher.get(); }
    QMdiSubWindow* SubWindow() const;
    QTableView* sgFound() const { return FGrid; }
    TSearchGridModel& Grid() { return *FModel; }
    QMenu* PopupMenu1() const { return FPopup; }
    QAction* popOpen() const { return FOpen; }
    QAction* popExplore() const { return FExplore; }

    // TSearchResultsPort
    void SetCaption(const std::string& caption) override;
    void ShowNormalInFront() override;

    void popOpenClick();
    void popExploreClick();
    // The current view none, the first project current, the command states refreshed.
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TfmBSearch(TfmMain& mainWindow, const TMainWindowLayout& layout);
    // Open (explore false) or Explore of the selected row's hit.
    void ActOnHit(bool explore);
    void ShowNoteHit(TViewWindowPort& window, TSubdoc& item, int position);

    TfmMain& FMain;
    TMainWindowLayout FLayout;
    std::unique_ptr<TSearcher> FSearcher;
    TSearchGridModel* FModel;
    QTableView* FGrid;
    QMenu* FPopup;
    QAction* FOpen;
    QAction* FExplore;
    bool FClosing = false;
};
