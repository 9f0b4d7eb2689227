#include "widgets/DialogRunner.h"

#include <QDialog>

#include <map>
#include <utility>

namespace
{

// The installed handlers and the dialogs nobody answered. Both live for the run and are emptied
// by the tests that fill them (guards remove their handlers; TakeUnansweredDialogs clears).
std::map<QString, TDialogHandler>& Handlers()
{
    static std::map<QString, TDialogHandler> handlers;
    return handlers;
}

int gScriptedDepth = 0;

QStringList& Unanswered()
{
    static QStringList names;
    return names;
}

// Closes a dialog that is still open after its handler: rejected, and hidden even when its own
// reject keeps it open (a dialog that asks before it lets go, say).
void CloseUnanswered(QDialog& dialog)
{
    Unanswered() << dialog.objectName();
    if (dialog.isVisible())
        dialog.reject();
    if (dialog.isVisible()) {
        dialog.setResult(QDialog::Rejected);
        dialog.hide();
    }
}

// Entering the scripted mode starts with no unanswered dialog: names left by an earlier scripted
// scope that nobody took must not show up as this scope's.
void EnterScriptedMode()
{
    if (Handlers().empty() && gScriptedDepth == 0)
        Unanswered().clear();
}

} // namespace

int RunDialog(QDialog& dialog)
{
    if (Handlers().empty() && gScriptedDepth == 0)
        return dialog.exec();

    // As exec() does: a fresh result and an application-modal window, minus the event loop.
    const bool wasShowModal = dialog.testAttribute(Qt::WA_ShowModal);
    dialog.setAttribute(Qt::WA_ShowModal, true);
    dialog.setResult(0);
    dialog.show();
    const auto found = Handlers().find(dialog.objectName());
    if (found == Handlers().end()) {
        CloseUnanswered(dialog);
    } else {
        // A copy: the handler may install or remove handlers, this one included.
        const TDialogHandler handler = found->second;
        try {
            handler(dialog);
        } catch (...) {
            if (dialog.isVisible())
                CloseUnanswered(dialog);
            dialog.setAttribute(Qt::WA_ShowModal, wasShowModal);
            throw;
        }
        if (dialog.isVisible())
            CloseUnanswered(dialog);
    }
    dialog.setAttribute(Qt::WA_ShowModal, wasShowModal);
    return dialog.result();
}

TDialogHandler InstallDialogHandler(const QString& objectName, TDialogHandler handler)
{
    auto& handlers = Handlers();
    if (handler)
        EnterScriptedMode();
    TDialogHandler previous;
    const auto found = handlers.find(objectName);
    if (found != handlers.end()) {
        previous = std::move(found->second);
        handlers.erase(found);
    }
    if (handler)
        handlers.emplace(objectName, std::move(handler));
    return previous;
}

void RemoveDialogHandler(const QString& objectName)
{
    Handlers().erase(objectName);
}

QStringList TakeUnansweredDialogs()
{
    return std::exchange(Unanswered(), {});
}

TScriptedDialogsGuard::TScriptedDialogsGuard()
{
    EnterScriptedMode();
    ++gScriptedDepth;
}

TScriptedDialogsGuard::~TScriptedDialogsGuard()
{
    --gScriptedDepth;
}

TDialogHandlerGuard::TDialogHandlerGuard(const QString& objectName, TDialogHandler handler)
    : FName(objectName), FPrevious(InstallDialogHandler(objectName, std::move(handler)))
{
}

TDialogHandlerGuard::~TDialogHandlerGuard()
{
    InstallDialogHandler(FName, std::move(FPrevious));
}
