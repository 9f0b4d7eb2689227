#include "ClipboardPort.h"

#include <QClipboard>
#include <QGuiApplication>

namespace
{

// Without a Qt application (a tool run without a user interface) there is no clipboard and the
// text goes nowhere.
class TApplicationClipboard : public TClipboardPort
{
public:
    void SetText(const std::string& text) override
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
};

TApplicationClipboard gApplicationClipboard;
TClipboardPort* gClipboard = &gApplicationClipboard;

} // namespace

TClipboardPort& Clipboard()
{
    return *gClipboard;
}

TClipboardPort* InstallClipboard(TClipboardPort* port)
{
    TClipboardPort* previous = gClipboard;
    gClipboard = port ? port : &gApplicationClipboard;
    return previous;
}
