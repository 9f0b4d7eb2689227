#include "noteeditor/FWpEditor.h"

#include "widgets/DialogRunner.h"
#include "noteeditor/FWpEditorWindow.h"
#include "Gateway.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"
#include "WPAside.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>

bool TWordPad::ShowModal(TWPRichText& source, const std::string& title, const std::string& subtitle,
                         const std::vector<TSubdoc*>& items, QWidget* parent)
{
    try {
        TfmWordPad form(parent ? parent : QApplication::activeWindow());
        form.setWindowTitle(QString::fromStdString(title + " " + subtitle));
        // Notes without fonts of their own show in their project's base font in the view
        // windows; the audit of them shows and prints them the same.
        const TViewSet* project = items.empty() || !items.front() ? nullptr : items.front()->ViewSet();
        // The window opens maximised, and is laid out at the size of the screen's free area before
        // it takes the text: its editor lays the text out at the width it shows it with (a large
        // text is laid out again whenever that width changes).
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        if (const QScreen* screen = form.screen())
            form.resize(screen->availableGeometry().size());
        if (QLayout* layout = form.layout())
            layout->activate();
        form.LoadFrom(source, project ? project->Font0 : TfmWordPad::DefaultFont());
        const int result = RunDialog(form);
        // The window's text leaves it: kept, it becomes the source's text, and what the source
        // held is let go instead. A large text is freed aside: that takes a second at a hundred
        // thousand notes.
        std::unique_ptr<TWPRichText> left = form.TakeRichText();
        const bool kept = result == mrYes && form.ChangeCount() > 0;
        if (kept) {
            source.Swap(*left);
            source.Document().clearUndoRedoStacks();
            source.Document().setModified(false);
            source.CaretToStart();
        }
        DisposeRichTextAside(std::move(left));
        return result == mrYes;
    } catch (const std::exception& e) {
        TfmWordPad::ReportFailure("ShowModal", e.what());
        return false;
    }
}
