/*
 * Fills the main window's dialog hooks with closures that call the projects getter each time they
 * run, so each dialog sees the projects open at that moment; a dialog is skipped when the getter
 * gives null or the part it needs is missing.
 */
#include "DialogHooks.h"

#include "FExceptions.h"
#include "FFont.h"
#include "FMain.h"
#include "FOptions.h"
#include "FVersion.h"
#include "FWpHeaders.h"
#include "UVersion.h"
#include "projects/MultiDoc.h"

void InstallDialogHooks(TMainCommandHooks& hooks, std::function<TMultiDoc*()> projects, QWidget* parent)
{
    hooks.EditFonts = [projects, parent](TViewSet& viewSet, QWidget* activeChild) {
        if (TMultiDoc* open = projects(); open && open->SystemParameterSet)
            FFont::EditFonts(viewSet, activeChild, *open->SystemParameterSet, parent);
    };
    // Needs no open project; the caller's texts and page mode pass straight through.
    hooks.EditHeadersFooters = [parent](TWPRichText& header, TWPRichText& footer, const std::string& title,
                                        int& pageMode) {
        EditHeadersFooters(header, footer, title, pageMode, parent);
    };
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
}
