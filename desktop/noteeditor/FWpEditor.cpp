#include "noteeditor/FWpEditor.h"

#include "widgets/DialogRunner.h"
#include "noteeditor/FWpEditorWindow.h"
#include "Gateway.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

#include <QApplication>

bool TWordPad::ShowModal(TWPRichText& source, const std::string& title, const std::string& subtitle,
                         const std::vector<TSubdoc*>& items, QWidget* parent)
{
    try {
        TfmWordPad form(parent ? parent : QApplication::activeWindow());
        form.setWindowTitle(QString::fromStdString(title + " " + subtitle));
        // Notes without fonts of their own show in their project's base font in the view
        // windows; the audit of them shows and prints them the same.
        const TViewSet* project = items.empty() || !items.front() ? nullptr : items.front()->ViewSet();
        form.LoadFrom(source, project ? project->Font0 : TfmWordPad::DefaultFont());
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        const int result = RunDialog(form);
        if (result != mrYes)
            return false;
        if (form.ChangeCount() > 0) {
            Gateway().SetBusyCursor(true);
            Gateway().ProcessMessages();
            try {
                // A large text goes back in parts, between which the windows repaint.
                UtlWP::TCopyInParts copy(form.RichText(), source);
                const auto part = [&copy] {
                    return copy.Step(std::chrono::steady_clock::now() + TfmWordPad::kCopyPartTime);
                };
                if (!part())
                    Gateway().RunSteps(part);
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
