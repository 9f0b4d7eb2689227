#pragma once
// Installs the main window's command hooks that open the program-wide dialogs: the header and
// footer editor, the page fonts, the application options, the exception report and the about box.
// Each but the header and footer editor (which works on the texts it is handed) works on what the
// open projects hold (their settings, exception log and version information) at the time it runs
// and does nothing while there are no open projects. Installs also the audits of the print
// commands, which show their document in the note editor window through the note editor port.

#include "Ports.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QWidget;
class TMultiDoc;
struct TMainCommandHooks;

// `projects` gives the open projects (may give nil); `parent` is the dialogs' parent and must
// outlive the hooks.
void InstallDialogHooks(TMainCommandHooks& hooks, std::function<TMultiDoc*()> projects, QWidget* parent);

// The note editor port of the program: the modal note editor window over the parent.
class TWordPadEditorPort : public TNoteEditorPort
{
public:
    explicit TWordPadEditorPort(QWidget* parent) : FParent(parent) {}
    bool ShowModal(TWPRichText& document, const std::string& title, const std::string& subtitle,
                   const std::vector<TSubdoc*>& items) override;

private:
    QPointer<QWidget> FParent;
};
