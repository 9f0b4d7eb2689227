/*
 * Delivers every event through a guard, so an exception escaping a handler goes to the hooked
 * exception log instead of crossing the event loop; without a log the program terminates.
 */
#include "TallowinApplication.h"

#include "UExceptions.h"

#include <exception>
#include <stdexcept>

bool TTallowinApplication::notify(QObject* receiver, QEvent* event)
{
    return Guarded(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool TTallowinApplication::Guarded(QObject* receiver, const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& exception) {
        if (!TExceptionSet::HandleUncaught(receiver, exception))
            std::terminate(); // no log: the platform's default handling
    } catch (...) {
        // A thrown value that is no std::exception reaches the log as a runtime_error with a fixed
        // message.
        if (!TExceptionSet::HandleUncaught(receiver, std::runtime_error("Unknown exception.")))
            std::terminate();
    }
    // Reached only after the log took an exception, so the event counts as not handled.
    return false;
}
