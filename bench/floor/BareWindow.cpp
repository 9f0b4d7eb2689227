// The floor of a Qt program's start: a bare main window of the program's shape, built from Qt alone
// (nothing of ours is linked). A menu bar of ten menus with about seventy entries, a tool bar of 29
// buttons with the style's own icons, a status bar, and one MDI child holding a tree beside a text
// editor. StartupBench starts it as it starts the program and takes its open-to-ready time and peak
// memory as the window's part of the floor.

#include <QApplication>
#include <QFont>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    QMainWindow window;
    auto* area = new QMdiArea(&window);
    window.setCentralWidget(area);

    // Menus with as many entries as the program's (their own submenus included).
    const int entries[] = {22, 20, 0, 0, 0, 2, 5, 3, 9, 6};
    for (int m = 0; m < 10; ++m) {
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Menu &%1").arg(m));
        for (int e = 0; e < entries[m]; ++e)
            menu->addAction(QStringLiteral("Entry %1").arg(e))->setStatusTip(QStringLiteral("Hint"));
    }

    QToolBar* bar = window.addToolBar(QStringLiteral("Tools"));
    bar->setMovable(false);
    bar->setIconSize(QSize(22, 22));
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon,
                                               QStyle::SP_DialogOpenButton,
                                               QStyle::SP_TitleBarCloseButton,
                                               QStyle::SP_DialogCloseButton,
                                               QStyle::SP_DialogDiscardButton,
                                               QStyle::SP_DialogSaveButton,
                                               QStyle::SP_BrowserReload,
                                               QStyle::SP_FileDialogContentsView,
                                               QStyle::SP_FileDialogDetailedView,
                                               QStyle::SP_FileDialogInfoView,
                                               QStyle::SP_DriveNetIcon,
                                               QStyle::SP_FileDialogListView,
                                               QStyle::SP_DialogCancelButton,
                                               QStyle::SP_ArrowDown,
                                               QStyle::SP_ArrowUp};
    for (int b = 0; b < 29; ++b) {
        QAction* action = bar->addAction(window.style()->standardIcon(pictures[b % std::size(pictures)]),
                                         QStringLiteral("Button %1").arg(b));
        action->setToolTip(action->text());
        if (b % 4 == 3)
            bar->addSeparator();
    }
    window.statusBar()->showMessage(QStringLiteral("Ready"));

    auto* splitter = new QSplitter;
    splitter->addWidget(new QTreeView);
    splitter->addWidget(new QTextEdit);
    QMdiSubWindow* child = area->addSubWindow(splitter);
    child->setWindowTitle(QStringLiteral("View"));
    // Sized as the program's window is: by Qt, from what it holds; the child fills the area.
    window.show();
    child->showMaximized();
    return QApplication::exec();
}
