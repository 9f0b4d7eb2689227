#include "TallowinApplication.h"

#include "UExceptions.h"

#include <exception>
#include <stdexcept>

bool TTallowinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        if (!TExceptionSet::HandleUncaught(receiver, exception))
            std::terminate(); // no log: the platform's default handling
    } catch (...) {
        if (!TExceptionSet::HandleUncaught(receiver, std::runtime_error("Unknown exception.")))
            std::terminate();
    }
    return false;
}
