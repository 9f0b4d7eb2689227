/*
 * Lists the client area's sub-windows topmost first and finds the first one whose component name
 * matches, restoring it from minimised when asked.
 */
#include "main/UtlMDI.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

QList<QMdiSubWindow*> UtlMDI::Children(const QMdiArea* area)
{
    if (!area)
        return {};
    // Qt lists the stacking order bottom first.
    QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::StackingOrder);
    std::reverse(children.begin(), children.end());
    return children;
}

QString UtlMDI::ComponentName(const QMdiSubWindow* child)
{
    if (!child)
        return {};
    // A sub-window with no inner widget is named by its own object name.
    return child->widget() ? child->widget()->objectName() : child->objectName();
}

QMdiSubWindow* UtlMDI::FindChild(const QMdiArea* area, const QString& name)
{
    for (QMdiSubWindow* child : Children(area))
        if (ComponentName(child) == name)
            return child;
    return nullptr;
}

QMdiSubWindow* UtlMDI::RestoreChild(const QMdiArea* area, const QString& name)
{
    QMdiSubWindow* child = FindChild(area, name);
    // Only a minimised window is restored; a normal or maximised one is returned unchanged and is
    // not activated.
    if (child && child->isMinimized())
        child->showNormal();
    return child;
}
