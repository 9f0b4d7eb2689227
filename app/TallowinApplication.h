#pragma once
// The application object: hands every exception that escapes an event handler to the hooked
// exception log, so that none crosses the event loop.

#include <QApplication>

class TTallowinApplication : public QApplication
{
public:
    TTallowinApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
