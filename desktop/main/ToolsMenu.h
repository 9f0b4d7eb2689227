#pragma once
// The main window's Tools menu as the tool set fills it: the tools' entries, a separator and
// "Customize Tools". The customising entry is the main window's own action, kept across rebuilds;
// the other entries are made here and freed once removed (later, so that an entry may be removed
// while its own click runs). User-interface thread only.

#include "tools/UTools.h"

#include <QPointer>

class QAction;
class QMenu;

class TToolsMenu : public TToolsMenuPort
{
public:
    // Both borrowed; either may go before this object.
    TToolsMenu(QMenu* menu, QAction* customize);

    void Clear() override;
    void AddTool(const std::string& caption, std::function<void()> onClick) override;
    void AddSeparator() override;
    void AddCustomize() override;

private:
    QPointer<QMenu> FMenu;
    QPointer<QAction> FCustomize;
};
