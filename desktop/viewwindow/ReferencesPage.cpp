/*
 * Builds the references page: a tab bar, a sorted listing, descriptor and key-word fields, two
 * notes boxes and the Open, Select and Remove buttons. Text changes in the four edit boxes emit
 * EditsChanged, and focus leaving any of them emits EditsLeft, both silenced while Loading is set.
 * The file also keeps one TShowReferencesDatabase for the process, which callers swap with
 * InstallReferencesDatabase and read through ReferencesDatabase.
 */
#include "viewwindow/ReferencesPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace
{

TShowReferencesDatabase& InstalledDatabase()
{
    // A function-local static, built on first use, so every caller shares the same instance.
    static TShowReferencesDatabase show;
    return show;
}

QPlainTextEdit* NotesBox(const char* name, const char* title, QWidget* parent, QLayout* layout)
{
    // The group box owns its layout and the text box. Adding the group to the caller's layout
    // places it on the page.
    auto* group = new QGroupBox(title, parent);
    auto* groupLayout = new QVBoxLayout(group);
    auto* box = new QPlainTextEdit(group);
    box->setObjectName(name);
    groupLayout->addWidget(box);
    layout->addWidget(group);
    return box;
}

} // namespace

TReferencesPage::TReferencesPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("tsReferences");
    auto* layout = new QVBoxLayout(this);

    tcTabs = new QTabBar(this);
    tcTabs->setObjectName("tcTabs");
    for (const char* caption : {"&Internet", "&Network", "&Stored", "E&mail"})
        tcTabs->addTab(caption);
    layout->addWidget(tcTabs);

    cbListing = new QListWidget(this);
    cbListing->setObjectName("cbListing");
    cbListing->setSortingEnabled(true);
    cbListing->setFont(QFont("Courier New"));
    layout->addWidget(cbListing, 2);

    auto* characteristics = new QGroupBox("Characteristics", this);
    auto* grid = new QGridLayout(characteristics);
    edDescriptor = new QLineEdit(characteristics);
    edDescriptor->setObjectName("edDescriptor");
    edKeyWords = new QLineEdit(characteristics);
    edKeyWords->setObjectName("edKeyWords");
    auto* descriptorLabel = new QLabel("Descriptor", characteristics);
    descriptorLabel->setBuddy(edDescriptor);
    auto* keyWordsLabel = new QLabel("Key Words", characteristics);
    keyWordsLabel->setBuddy(edKeyWords);
    grid->addWidget(descriptorLabel, 0, 0);
    grid->addWidget(edDescriptor, 0, 1);
    grid->addWidget(keyWordsLabel, 1, 0);
    grid->addWidget(edKeyWords, 1, 1);
    layout->addWidget(characteristics);

    auto* notes = new QHBoxLayout;
    reNotes1 = NotesBox("reNotes1", "Special Notes", this, notes);
    reNotes2 = NotesBox("reNotes2", "Other Information", this, notes);
    layout->addLayout(notes, 1);

    auto* buttons = new QHBoxLayout;
    bbOpen = new QPushButton("&Open", this);
    bbOpen->setObjectName("bbOpen");
    // Open starts disabled, while Select and Remove start enabled.
    bbOpen->setEnabled(false);
    bbSelect = new QPushButton("&Select", this);
    bbSelect->setObjectName("bbSelect");
    bbRemove = new QPushButton("&Remove", this);
    bbRemove->setObjectName("bbRemove");
    buttons->addWidget(bbOpen);
    buttons->addWidget(bbSelect);
    buttons->addWidget(bbRemove);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(edDescriptor, &QLineEdit::textChanged, this, [this] {
        if (!Loading)
            emit EditsChanged();
    });
    connect(edKeyWords, &QLineEdit::textChanged, this, [this] {
        if (!Loading)
            emit EditsChanged();
    });
    for (QPlainTextEdit* box : {reNotes1, reNotes2})
        connect(box, &QPlainTextEdit::textChanged, this, [this] {
            if (!Loading)
                emit EditsChanged();
        });
    // The page filters the four edit boxes' events to see focus leaving them.
    for (QWidget* box : std::initializer_list<QWidget*>{edDescriptor, edKeyWords, reNotes1, reNotes2})
        box->installEventFilter(this);
    setTabOrder(tcTabs, cbListing);
    setTabOrder(cbListing, edDescriptor);
    setTabOrder(edDescriptor, edKeyWords);
    setTabOrder(edKeyWords, reNotes1);
    setTabOrder(reNotes1, reNotes2);
    setTabOrder(reNotes2, bbOpen);
}

bool TReferencesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && !Loading)
        emit EditsLeft();
    // The base filter decides the return value, so focus events still reach the edit boxes.
    return QWidget::eventFilter(watched, event);
}

TShowReferencesDatabase InstallReferencesDatabase(TShowReferencesDatabase show)
{
    // Returns the database it replaced, so a caller can put it back later.
    return std::exchange(InstalledDatabase(), std::move(show));
}

const TShowReferencesDatabase& ReferencesDatabase()
{
    return InstalledDatabase();
}
