/*
 * Refills the Tools menu. Clear empties it, then AddTool, AddSeparator and AddCustomize append
 * entries in the order they are called. The customising action is removed and re-added each time,
 * never recreated.
 */
#include "main/ToolsMenu.h"

#include <QAction>
#include <QMenu>

TToolsMenu::TToolsMenu(QMenu* menu, QAction* customize) : FMenu(menu), FCustomize(customize) {}

void TToolsMenu::Clear()
{
    if (!FMenu)
        return;
    const QList<QAction*> actions = FMenu->actions();
    // Every action is removed, separators included; only the customising action escapes deletion.
    for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
        FMenu->removeAction(*action);
        // Clearing the object name keeps a lookup by name from finding an entry that is still
        // waiting to be freed.
        if (*action != FCustomize) {
            (*action)->setObjectName(QString());
            (*action)->deleteLater();
        }
    }
}

void TToolsMenu::AddTool(const std::string& caption, std::function<void()> onClick)
{
    if (!FMenu)
        return;
    QAction* action = FMenu->addAction(QString::fromStdString(caption));
    action->setEnabled(true);
    // The action is the connection's context, so the handler is dropped together with the action;
    // an empty onClick is ignored.
    QObject::connect(action, &QAction::triggered, action, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
}

void TToolsMenu::AddSeparator()
{
    if (FMenu)
        FMenu->addSeparator();
}

void TToolsMenu::AddCustomize()
{
    if (FMenu && FCustomize)
        FMenu->addAction(FCustomize);
}
