#pragma once
// The cell inspector: a small modeless window, always on top, that shows what the program knows of
// the table cell at the caret of a view window's note editor: its name, formula, value, decimals
// and place, its error messages or the expression it computed, and the cells it depends on and
// that depend on it. At most one exists; the open projects (TMultiDoc::CellProperties) remember it
// while it is shown, and it frees itself when closed. It shows what the cells held at its last
// fill and never changes a cell. User-interface thread only.

#include "UBaseObj.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

class QLineEdit;
class QListWidget;
class QTabWidget;
class TMultiDoc;
class TNoteEditor;
class TSubdoc;

class TfmCellProperties : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmCellProperties";
    static constexpr const char* kCaption = "Cell Properties";
    static constexpr const char* kCellNameLabel = "Cell Name";
    static constexpr const char* kPropertiesPage = "Properties";
    static constexpr const char* kAttributesPage = "Attributes";
    static constexpr const char* kErrorsPage = "Errors";
    static constexpr const char* kDependentsPage = "Dependents";
    static constexpr const char* kDependenciesPage = "Dependencies";
    static constexpr const char* kCellUnavailable = "Cell Unavailable.";
    static constexpr const char* kWaiting = "<Waiting for Cell Calculations>";
    static constexpr const char* kNotInTable = "<Not in Table>";
    static constexpr const char* kNoValue = "No Value";
    static constexpr const char* kReportingErrors = " is reporting errors.";
    static constexpr const char* kNoErrors = " has no reported errors.";
    static constexpr const char* kExpressionAsCalculated = "Expression as calculated:";
    static constexpr const char* kNotEvaluated = " has not been evaluated.";
    static constexpr const char* kNotCalculated = " is not a calculated cell.";
    static constexpr const char* kNotFullyEvaluated = "This cell has not been fully evaluated.";
    // Page indexes.
    enum { pgProperties, pgAttributes, pgErrors, pgDependents, pgDependencies };

    // The form of the open projects, which it remembers as theirs (borrowed; the form keeps their
    // handle); the Attributes page only when the program's version carries the debug flag.
    explicit TfmCellProperties(TMultiDoc& docs);
    ~TfmCellProperties() override;

    // Fills the form from the cell at the caret of the window's note editor and puts the caret
    // paragraph's cell name and command into the window's name and formula boxes. `window` and
    // `item` may be nil.
    void ShowCell(QWidget* window, TNoteEditor& editor, TSubdoc* item);

    QLineEdit* edCellName() const { return FCellName; }
    QTabWidget* Pages() const { return FPages; }
    QListWidget* lbProperties() const { return FProperties; }
    QListWidget* lbAttributes() const { return FAttributes; }
    QListWidget* lbErrors() const { return FErrors; }
    QListWidget* lbDependents() const { return FDependents; }
    QListWidget* lbDependencies() const { return FDependencies; }
    // What the form was last filled from (nil when that is gone).
    TNoteEditor* Editor() const { return FEditor; }
    TSubdoc* Item() const;

    // The two counters the Attributes page shows.
    int32_t AttrChangeEvents = 0;
    int32_t AttrChangeChanges = 0;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    // Forgets the form in its projects (when they still remember it).
    void FormClose();

    TObjHandle FMultiDoc = 0;
    QPointer<TNoteEditor> FEditor;
    TObjHandle FItem = 0;

    QLineEdit* FCellName = nullptr;
    QTabWidget* FPages = nullptr;
    QListWidget* FProperties = nullptr;
    QListWidget* FAttributes = nullptr;
    QListWidget* FErrors = nullptr;
    QListWidget* FDependents = nullptr;
    QListWidget* FDependencies = nullptr;
};

// The inspector of the open projects: made (and remembered) when they have none, then shown.
TfmCellProperties* ShowCellProperties(TMultiDoc& docs);
// The inspector the open projects remember; nil when none is shown or there are no projects.
TfmCellProperties* CellPropertiesOf(TMultiDoc* docs);
// The view window's caret moved to another paragraph: the inspector, when one is shown, shows the
// cell there (ShowCell).
void RefreshCellProperties(QWidget* window, TNoteEditor& editor, TSubdoc* item);
// The text the inspector shows for a cell's value: its shortest decimal form, or "No Value" for a
// value that has none (not a number, infinite, beyond the range of a double).
std::string CellValueText(long double value);
