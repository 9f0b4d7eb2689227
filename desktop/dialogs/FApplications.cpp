/*
 * Builds the template chooser: three icon-mode lists on a tab widget, the first two filled from
 * the fixed table below and the third from the template files found in the Custom folder, sorted
 * by name. The dialog filters the events of every list and its viewport, so a double-click or
 * Enter reaches ListDblClick, which joins the page caption and the selected item's stored file
 * name into FChosenPath and closes. ChooseTemplate runs the dialog and reads FChosenPath
 * afterwards, whatever the dialog's result.
 */
#include "dialogs/FApplications.h"

#include "widgets/DialogRunner.h"
#include "widgets/GlyphIcon.h"

#include "FileSystem.h"
#include "URWUtils.h"
#include "UtlStr.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// The item's file name below its page's folder.
constexpr int kFileRole = Qt::UserRole;

// The pictures of the chooser's image list that its fixed templates use.
enum TTemplatePicture { tpTickets = 13, tpColumns = 3, tpPages = 8 };

// Page is the list index (0 Corporate, 1 Blanks); the template's file name is its caption plus the
// template extension, for example "Six Column Sums.QPK".
struct TFixedTemplate {
    int Page;
    const char* Caption;
    TTemplatePicture Picture;
};

const TFixedTemplate kFixedTemplates[] = {
    {0, "Support Tickets", tpTickets},
    {1, "Quad Landscape", tpColumns},
    {1, "Six Column Sums", tpColumns},
    {1, "Paged Triple View", tpPages},
};

// Each of the three pictures gets its own glyph and colour; any other value gives an empty icon.
QIcon PictureIcon(TTemplatePicture picture)
{
    switch (picture) {
    case tpTickets:
        return GlyphIcon(QStringLiteral("\u2709"), QFont(), QColor(170, 110, 20));
    case tpColumns:
        return GlyphIcon(QStringLiteral("\u25A6"), QFont(), QColor(20, 120, 60));
    case tpPages:
        return GlyphIcon(QStringLiteral("\u2630"), QFont(), QColor(40, 70, 120));
    }
    return {};
}

// Letter case ignored, then by bytes, so that names differing only in case keep a fixed order.
bool NameBefore(const std::string& a, const std::string& b)
{
    // Example: "abc" and "ABC" have the same upper case, so bytes decide and "ABC" comes first;
    // "b" and "A" compare as "B" and "A", so "A" comes first.
    const std::string upperA = UtlStr::UpperCase(a), upperB = UtlStr::UpperCase(b);
    return upperA != upperB ? upperA < upperB : a < b;
}

} // namespace

TfmApplications::TfmApplications(const std::string& applicationsFolder, QWidget* parent)
    : QDialog(parent), FPages(new QTabWidget(this))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    // Only a title bar and a close button; the size stays fixed, held at the layout's size by the
    // SetFixedSize constraint below.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    FPages->setObjectName("pcApplications");
    AddPage(kCorporatePage, "lvCorporate");
    AddPage(kBlanksPage, "lvBlanks");
    AddPage(kCustomPage, "lvCustom");
    // The pages must exist before this loop, since List(page) looks them up by index.
    for (const TFixedTemplate& fixed : kFixedTemplates) {
        auto* item = new QListWidgetItem(PictureIcon(fixed.Picture), fixed.Caption, List(fixed.Page));
        item->setData(kFileRole, QString::fromLatin1(fixed.Caption) + kTemplateExtension);
    }
    FillCustomPage(applicationsFolder);
    FPages->setCurrentIndex(0);

    auto* hint = new QCheckBox(kHint, this);
    hint->setObjectName("cbDoubleClick");
    hint->setChecked(true);
    hint->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addWidget(hint);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    // After adjustSize the window's size is known, so it can be centred on the parent's screen, or
    // on the primary screen when there is no parent.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    List(0)->setFocus();
}

QListWidget* TfmApplications::AddPage(const char* caption, const char* name)
{
    auto* list = new QListWidget(FPages);
    list->setObjectName(name);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(32, 32));
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWordWrap(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    const QFontMetrics metrics = list->fontMetrics();
    // Each grid cell is the width of the sample text plus 16 pixels and tall enough for the
    // 32-pixel icon and three lines of text, so captions wrap; the list's minimum size is 4 by 3
    // cells.
    list->setGridSize(
        QSize(metrics.horizontalAdvance(QStringLiteral("Paged Triple V")) + 16, 32 + metrics.height() * 3));
    list->setMinimumSize(list->gridSize().width() * 4, list->gridSize().height() * 3);
    // Double-clicks arrive at the viewport and key presses at the list itself, so both are
    // filtered, and eventFilter tells them apart.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    FPages->addTab(list, caption);
    return list;
}

QListWidget* TfmApplications::List(int page) const
{
    // Gives nil for an index with no page; every page added by AddPage is a list.
    return qobject_cast<QListWidget*>(FPages->widget(page));
}

void TfmApplications::FillCustomPage(const std::string& applicationsFolder)
{
    // ForceFolders makes the folder before listing, so on first use the listing finds an empty
    // folder rather than a missing one.
    const std::string folder = TPathFileExt::AddSlash(applicationsFolder) + kCustomFolder;
    FileSystem().ForceFolders(folder);
    std::vector<std::string> names;
    TRWUtils::ListFiles(folder, kTemplateMask, names, false);
    std::sort(names.begin(), names.end(), NameBefore);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const std::string& name : names) {
        auto* item =
            new QListWidgetItem(icon, QString::fromStdString(TPathFileExt::ChangeFileExt(name, "")), List(2));
        // The file's own name: its extension may be written in another letter case.
        item->setData(kFileRole, QString::fromStdString(name));
    }
}

void TfmApplications::ListDblClick(QListWidget* list)
{
    // The choice is cleared first, so a call that finds no selected template leaves "" even after
    // an earlier choice; the window closes either way.
    FChosenPath.clear();
    const QList<QListWidgetItem*> selected = list ? list->selectedItems() : QList<QListWidgetItem*>();
    if (!selected.isEmpty())
        FChosenPath = FPages->tabText(FPages->currentIndex()).toStdString() + "/" +
                      selected.first()->data(kFileRole).toString().toStdString();
    accept();
}

bool TfmApplications::eventFilter(QObject* watched, QEvent* event)
{
    for (int page = 0; page < FPages->count(); ++page) {
        QListWidget* list = List(page);
        // Returning true keeps the list from handling the double-click or Enter itself.
        if (watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            // A double-click beside the templates chooses none.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The item under the pointer is made current, so that ListDblClick finds it as the
            // list's selection.
            if (QListWidgetItem* item = list->itemAt(at))
                list->setCurrentItem(item);
            else
                list->clearSelection();
            ListDblClick(list);
            return true;
        }
        if (watched == list && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ListDblClick(list);
                return true;
            }
        }
    }
    // Other objects and other events go to the base filter.
    return QDialog::eventFilter(watched, event);
}

std::string ChooseTemplate(const std::string& applicationsFolder, QWidget* parent)
{
    TfmApplications dialog(applicationsFolder, parent);
    RunDialog(dialog);
    // The dialog's result is not checked: Cancel or the close button leaves ChosenPath as the ""
    // it started with.
    return dialog.ChosenPath();
}
