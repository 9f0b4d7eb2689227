/*
 * Runs the word-processor dialog, maximised, over a rich text, and writes the edited text back
 * into the source only when the user confirms with at least one change made.
 */
#include "FWpEditor.h"

#include "DialogRunner.h"
#include "FWpEditorWindow.h"
#include "Gateway.h"
#include "richtext/UtlWP.h"

#include <QApplication>

bool TWordPad::ShowModal(TWPRichText& source, const std::string& title, const std::string& subtitle,
                         const std::vector<TSubdoc*>&, QWidget* parent)
{
    try {
        TfmWordPad form(parent ? parent : QApplication::activeWindow());
        form.setWindowTitle(QString::fromStdString(title + " " + subtitle));
        form.LoadFrom(source);
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        const int result = RunDialog(form);
        if (result != mrYes)
            return false;
        // A confirmed dialog with no changes leaves the source as it was yet still returns true.
        if (form.ChangeCount() > 0) {
            Gateway().SetBusyCursor(true);
            Gateway().ProcessMessages();
            try {
                UtlWP::CopyRichText(form.RichText(), source);
            } catch (...) {
                Gateway().SetBusyCursor(false);
                throw;
            }
            Gateway().SetBusyCursor(false);
        }
        return true;
    } catch (const std::exception& e) {
        TfmWordPad::ReportFailure("ShowModal", e.what());
        return false;
    }
}
