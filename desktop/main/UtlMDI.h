#pragma once
// Finding a child window of the main window's client area by its component name: the object name
// of the form the sub-window holds (a view window's name, say). Child order is the platform's:
// index 0 is the active, topmost window, then down the stacking order.

#include <QList>
#include <QString>

class QMdiArea;
class QMdiSubWindow;

class UtlMDI
{
public:
    UtlMDI() = delete;

    // The area's sub-windows in child order (topmost first).
    static QList<QMdiSubWindow*> Children(const QMdiArea* area);
    // The component name of a child: the object name of the form it holds (its own object name
    // when it holds none).
    static QString ComponentName(const QMdiSubWindow* child);
    // The child whose component name equals the name exactly (letter case counts); the one with
    // the lowest child index when several do; nullptr when none (and for a null area).
    static QMdiSubWindow* FindChild(const QMdiArea* area, const QString& name);
    // FindChild; a minimised child found is restored to its normal size. Returns it.
    static QMdiSubWindow* RestoreChild(const QMdiArea* area, const QString& name);
};
