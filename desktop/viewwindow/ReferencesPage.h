#pragma once
// The "References" page of a view window: the selected item's references of one kind (the tab)
// in a listing, the selected reference's descriptor, key words and two notes, and the buttons that
// open, remove and pick references. The page only holds and lays out its controls; the window
// (FMDIChildReferences.cpp) fills them from the model and answers their signals.

#include "outline/Subdoc.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

class TReferencesPage : public QWidget
{
    Q_OBJECT
public:
    explicit TReferencesPage(QWidget* parent = nullptr);

    // The tabs "&Internet", "&Network", "&Stored" and "E&mail": web addresses, folders, stored
    // documents and e-mail addresses.
    QTabBar* tcTabs = nullptr;
    // One line per reference of the tab's kind, sorted, each holding its reference's handle.
    QListWidget* cbListing = nullptr;
    QLineEdit* edDescriptor = nullptr;
    QLineEdit* edKeyWords = nullptr;
    QPlainTextEdit* reNotes1 = nullptr;
    QPlainTextEdit* reNotes2 = nullptr;
    QPushButton* bbOpen = nullptr;
    QPushButton* bbSelect = nullptr;
    QPushButton* bbRemove = nullptr;
    // Set while the window fills the four boxes: their changes are no edits then.
    bool Loading = false;

signals:
    // The person changed the text of one of the four boxes.
    void EditsChanged();
    // The focus left one of the four boxes.
    void EditsLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The references database window: opened on a kind (0 for all) and the item whose references are
// being chosen (nil for none). The window that provides it installs it; until then the "&Select"
// buttons of the view windows are disabled. Returns the one it replaced.
using TShowReferencesDatabase = std::function<void(int kind, TSubdoc* item)>;
TShowReferencesDatabase InstallReferencesDatabase(TShowReferencesDatabase show);
const TShowReferencesDatabase& ReferencesDatabase();
