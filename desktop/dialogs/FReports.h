#pragma once
// The report definitions dialog over the current project's Reports table: the reports' titles in
// a one-column grid, the selected report's title and its Mappings text, a navigator over the rows
// (first, prior, next, last, insert, delete, edit, post, cancel, refresh) and OK. The title edit
// and the mappings text are bound to the current row: typing starts an edit (an insert in an empty
// table), Post writes it with the report's keys and stamps (TReportRows::PostRow), moving to
// another row or OK posts a pending edit first, Cancel and Escape drop it. User-interface thread.

#include "projects/ReportRows.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TMemClient;
class TMultiDoc;
class TViewSet;

class TfmReports : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmReports";
    static constexpr const char* kCaption = "Report Definitions";
    static constexpr const char* kDeleteQuestion = "Delete record?";
    // The navigator's buttons by object name, in their order.
    static constexpr const char* kFirst = "nbFirst";
    static constexpr const char* kPrior = "nbPrior";
    static constexpr const char* kNext = "nbNext";
    static constexpr const char* kLast = "nbLast";
    static constexpr const char* kInsert = "nbInsert";
    static constexpr const char* kDelete = "nbDelete";
    static constexpr const char* kEdit = "nbEdit";
    static constexpr const char* kPost = "nbPost";
    static constexpr const char* kCancel = "nbCancel";
    static constexpr const char* kRefresh = "nbRefresh";

    enum class TState { Browse, Edit, Insert };

    // The table browses in its default order; the dialog starts on its first row.
    TfmReports(TViewSet& project, TMemClient& reports, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return FGrid; }
    QLineEdit* TitleEdit() const { return FTitle; }
    QPlainTextEdit* MappingsMemo() const { return FMappings; }
    QToolButton* NavigatorButton(const char* name) const;
    QPushButton* OkButton() const { return FOk; }
    TState State() const { return FState; }
    // The grid row of the table's current row (-1 while inserting or without rows).
    int CurrentRow() const { return FCurrent; }

    // The navigator's actions.
    void First() { GoTo(0); }
    void Prior() { GoTo(FCurrent - 1); }
    void Next() { GoTo(FCurrent + 1); }
    void Last() { GoTo(static_cast<int>(FRows.size()) - 1); }
    void InsertRow();
    void DeleteRow();
    void EditRow();
    // Writes a pending edit or insert; false (the person told why) when it could not be written.
    bool PostRow();
    void CancelRow();
    void RefreshRows();

    // OK posts a pending edit first and stays open when it cannot be written.
    void accept() override;
    // Escape drops a pending edit.
    void reject() override;

private:
    QWidget* BuildNavigator();
    // The grid := the reports' titles in the table's default order; the rows kept.
    void LoadRows();
    // Posts what is pending and moves to the grid row (kept within the rows).
    void GoTo(int row);
    // The edit and the memo := the current row's title and mappings (empty while inserting).
    void ShowCurrent();
    void ControlsEdited();
    void UpdateButtons();

    TViewSet& FProject;
    TMemClient& FReports;
    QTableWidget* FGrid;
    QLineEdit* FTitle;
    QPlainTextEdit* FMappings;
    QPushButton* FOk = nullptr;
    std::vector<TReportRows::TRow> FRows;
    int FCurrent = -1;
    TState FState = TState::Browse;
    bool FLoading = false;
};

namespace TReports
{
// The report definitions dialog on the current project (through the dialog runner); nothing is
// shown without a current project or a Reports table.
void ShowReportDefinitions(TMultiDoc* docs, QWidget* parent);
} // namespace TReports
