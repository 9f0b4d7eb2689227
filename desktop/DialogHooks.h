#pragma once
// Installs the main window's command hooks that open the program-wide dialogs: the header and
// footer editor, the page fonts, the application options, the exception report and the about box.
// Each but the header and footer editor (which works on the texts it is handed) works on what the
// open projects hold (their settings, exception log and version information) at the time it runs
// and does nothing while there are no open projects.

#include <functional>

class QWidget;
class TMultiDoc;
struct TMainCommandHooks;

// `projects` gives the open projects (may give nil); `parent` is the dialogs' parent and must
// outlive the hooks.
void InstallDialogHooks(TMainCommandHooks& hooks, std::function<TMultiDoc*()> projects, QWidget* parent);
