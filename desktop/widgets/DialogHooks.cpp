/*
 * Fills the main window's command hooks with lambdas that open the program-wide dialogs, and gives
 * the note editor port its modal window. Each dialog hook asks `projects` for the open projects
 * when it runs, not when it is installed, so it works on whatever is open at that moment; with no
 * projects, or without the part it needs, it does nothing. The audit hooks work through the
 * window's first view and do nothing when the window has none.
 */
#include "widgets/DialogHooks.h"

#include "dialogs/FExceptions.h"
#include "dialogs/FFont.h"
#include "main/FMain.h"
#include "dialogs/FOptions.h"
#include "dialogs/FVersion.h"
#include "noteeditor/FWpEditor.h"
#include "noteeditor/FWpHeaders.h"
#include "UVersion.h"
#include "outline/View.h"
#include "projects/MultiDoc.h"

// FParent is a QPointer, so a parent widget destroyed since the port was made yields null here and
// the editor opens without a parent.
bool TWordPadEditorPort::ShowModal(TWPRichText& document, const std::string& title,
                                   const std::string& subtitle, const std::vector<TSubdoc*>& items)
{
    return TWordPad::ShowModal(document, title, subtitle, items, FParent.data());
}

void InstallDialogHooks(TMainCommandHooks& hooks, std::function<TMultiDoc*()> projects, QWidget* parent)
{
    // `parent` is captured as a raw pointer in every hook, which is why it must outlive them.
    hooks.EditFonts = [projects, parent](TViewSet& viewSet, QWidget* activeChild) {
        if (TMultiDoc* open = projects(); open && open->SystemParameterSet)
            FFont::EditFonts(viewSet, activeChild, *open->SystemParameterSet, parent);
    };
    hooks.EditHeadersFooters = [parent](TWPRichText& header, TWPRichText& footer, const std::string& title,
                                        int& pageMode) {
        EditHeadersFooters(header, footer, title, pageMode, parent);
    };
    // The private-build flag counts as false when the projects hold no version information.
    hooks.EditStartupOptions = [projects, parent] {
        if (TMultiDoc* open = projects(); open && open->SystemParameterSet)
            EditStartupOptions(*open->SystemParameterSet,
                               open->VersionInformation && open->VersionInformation->IsPrivateBuild, parent);
    };
    hooks.ShowExceptionLog = [projects, parent] {
        if (TMultiDoc* open = projects(); open && open->ExceptionSet)
            TExceptionsForm::ShowModal(*open->ExceptionSet, parent);
    };
    hooks.ShowAbout = [projects, parent] {
        if (TMultiDoc* open = projects(); open && open->VersionInformation)
            TVersionData::ShowAbout(*open->VersionInformation, parent);
    };
    // The audits run on the window's first view, over the window's outline.
    hooks.AuditItem = [](TViewWindowPort& window, TNodeHandle node) {
        if (TView* view = window.GetFirstView())
            view->AuditItem(window.Outline(), node);
    };
    hooks.AuditSubTree = [](TViewWindowPort& window, TNodeHandle node) {
        if (TView* view = window.GetFirstView())
            view->AuditSubTree(window.Outline(), node);
    };
    hooks.AuditCurrentView = [](TViewWindowPort& window) {
        if (TView* view = window.GetFirstView())
            view->AuditCurrentView(window.Outline());
    };
}
