#pragma once
// The application object: hands every exception that escapes an event handler to the hooked
// exception log, so that none crosses the event loop.

#include <QApplication>

#include <functional>

class TTallowinApplication : public QApplication
{
public:
    TTallowinApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `deliver` for `receiver`; an exception it throws goes to the hooked exception log
    // (false is returned), or ends the program when no log is hooked.
    static bool Guarded(QObject* receiver, const std::function<bool()>& deliver);
};
