#pragma once
// The one place through which the program's own modal dialogs and the gateway's boxes are shown.
//
// Without handlers a dialog runs its own event loop (QDialog::exec). Tests install a handler under
// a dialog's object name: RunDialog then shows the dialog without an event loop, calls the handler,
// which works the dialog's widgets and closes it through its own OK or Cancel path (clicking its
// buttons, or accept()/reject()), and returns the result the dialog closed with. While at least one
// handler is installed no dialog ever waits for a person: one without a handler, or left open by
// its handler, is rejected at once and its object name is kept for TakeUnansweredDialogs. A
// TScriptedDialogsGuard keeps that mode on without handlers.
//
// User-interface thread only. Handlers may run dialogs of their own (a box asked from inside an OK
// handler, say); those go through RunDialog again.

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

using TDialogHandler = std::function<void(QDialog& dialog)>;

// Shows the dialog modally and returns the result it closed with: QDialog::Accepted, Rejected, or
// the code it gave to done(). The caller keeps ownership of the dialog, which must not delete
// itself on close.
int RunDialog(QDialog& dialog);

// Installs the handler for dialogs with this object name (an empty handler removes it) and returns
// the one it replaced. The handler is called for every dialog of that name until it is removed.
TDialogHandler InstallDialogHandler(const QString& objectName, TDialogHandler handler);
// Removes the handler for this object name.
void RemoveDialogHandler(const QString& objectName);

// Object names of the dialogs that were rejected because nobody answered them, oldest first; the
// list is empty afterwards.
QStringList TakeUnansweredDialogs();

// Keeps the scripted mode on for one scope even while no handler is installed, so that a test
// whose code should open no dialog fails (the dialog shows up in TakeUnansweredDialogs) rather
// than hang. Guards nest.
class TScriptedDialogsGuard
{
public:
    TScriptedDialogsGuard();
    ~TScriptedDialogsGuard();
    TScriptedDialogsGuard(const TScriptedDialogsGuard&) = delete;
    TScriptedDialogsGuard& operator=(const TScriptedDialogsGuard&) = delete;
};

// Installs a handler for one scope and puts back the one it replaced.
class TDialogHandlerGuard
{
public:
    TDialogHandlerGuard(const QString& objectName, TDialogHandler handler);
    ~TDialogHandlerGuard();
    TDialogHandlerGuard(const TDialogHandlerGuard&) = delete;
    TDialogHandlerGuard& operator=(const TDialogHandlerGuard&) = delete;

private:
    QString FName;
    TDialogHandler FPrevious;
};
