#pragma once
// What a person looks for first in a window, checked by every test that takes its picture
// (Screenshot.h): every label, button and drop-down list shows its whole text, and every control
// lies inside the window. Each check gives one line per fault, naming the control, so that an
// empty list is a window that passes and a failing test says what to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

#include <string>
#include <vector>

namespace WindowChecks
{

// "objectName "text"" of the control, for a fault line.
inline std::string Named(const QWidget& widget)
{
    return widget.objectName().toStdString() + " \"" + widget.property("text").toString().toStdString() +
           "\"";
}

inline std::string SizeText(const QSize& size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// A control of the window that a person sees when the window is shown: not hidden, not on a page
// of a tab widget that is not the current one, and not part of another window (a dialog the
// window owns).
inline bool Shown(const QWidget& widget, const QWidget& window)
{
    return widget.window() == &window && widget.isVisibleTo(&window);
}

// True when the control lies in the scrolled part of a scroll area (a list's rows, the windows of
// an MDI area): it may reach beyond what the area shows by design.
inline bool Scrolled(const QWidget& widget, const QWidget& window)
{
    for (const QWidget* inner = &widget; inner && inner != &window; inner = inner->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(inner->parentWidget());
            area && inner == area->viewport())
            return true;
    return false;
}

} // namespace WindowChecks

// Every shown label, button and drop-down list that is narrower or lower than its text needs, as
// `name "text": 40x20 < 52x20`. A wrapping label needs the height of its text at the width it has.
inline std::vector<std::string> ClippedControls(const QWidget& window)
{
    using namespace WindowChecks;
    std::vector<std::string> clipped;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!Shown(*widget, window) || !(qobject_cast<QAbstractButton*>(widget) ||
                                         qobject_cast<QLabel*>(widget) || qobject_cast<QComboBox*>(widget)))
            continue;
        QSize wanted = widget->minimumSizeHint().expandedTo(
            qobject_cast<QComboBox*>(widget) ? QSize() : widget->sizeHint());
        if (const auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap())
            wanted = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
        if (widget->width() < wanted.width() || widget->height() < wanted.height())
            clipped.push_back(Named(*widget) + ": " + SizeText(widget->size()) + " < " + SizeText(wanted));
    }
    return clipped;
}

// Every shown control that reaches beyond the window's edges, as `name "text": at 10,300 (80x20)
// outside 400x300`. Controls in the scrolled part of a scroll area are left out.
inline std::vector<std::string> ControlsOutsideTheWindow(const QWidget& window)
{
    using namespace WindowChecks;
    std::vector<std::string> outside;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!Shown(*widget, window) || Scrolled(*widget, window))
            continue;
        if (!(qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) ||
              qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
              qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QAbstractScrollArea*>(widget) ||
              qobject_cast<QGroupBox*>(widget) || qobject_cast<QTabWidget*>(widget)))
            continue;
        const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (!window.rect().contains(place))
            outside.push_back(Named(*widget) + ": at " + std::to_string(place.x()) + "," +
                              std::to_string(place.y()) + " (" + SizeText(place.size()) + ") outside " +
                              SizeText(window.size()));
    }
    return outside;
}

// Both checks: nothing cut off, nothing outside the window.
inline ::testing::AssertionResult LooksWhole(const QWidget& window)
{
    std::vector<std::string> faults = ClippedControls(window);
    for (const std::string& fault : ControlsOutsideTheWindow(window))
        faults.push_back(fault);
    if (faults.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << window.objectName().toStdString() << " \"" << window.windowTitle().toStdString() << "\":";
    for (const std::string& fault : faults)
        result << "\n  " << fault;
    return result;
}
