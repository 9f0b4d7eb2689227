#pragma once
// The model's ports: the interfaces through which the knowledge model reaches the desktop and
// the person at the machine, declared here and implemented by the desktop, which start-up
// installs; tests install fakes that script answers and record calls. The model never includes
// widget headers.
//
// Other ways out of the model are the platform's own seams: messages, questions, input boxes,
// file dialogs, the hourglass, hints and progress go through the gateway (Gateway.h); "now" and
// "today" through the clock (Clock.h); shell verbs, process start and the private temporary
// folder through their seams in the platform layer.
//
// Every port is used on the user-interface thread only. A port object handed out by another
// port (a view window, its outline) may be kept for the length of one call, never longer: the
// person can close its window in between. Keep node handles and item handles instead.

#include "OutlinePort.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class TCreationParameters;
class TSubdoc;
class TView;
class TViewSet;
class TWPRichText;

// The control of a view window that has the focus.
enum class TActiveControl { Other, Outline, NoteEditor, EditBox };

// One view window: its outline, its note editor and what it shows.
class TViewWindowPort
{
public:
    virtual ~TViewWindowPort() = default;

    virtual TOutline& Outline() = 0;
    // The document of the window's note editor.
    virtual TWPRichText& Editor() = 0;
    // The window's own copy of its creation parameters.
    virtual TCreationParameters& Parameters() = 0;
    // The outline shows card lines (item lines with columns or dates).
    virtual bool CardView() const = 0;
    virtual TActiveControl ActiveControl() const = 0;

    // The note editor or single-line edit box that has the focus cuts or copies its selection to
    // the system clipboard, or pastes from it; nothing happens when another control has it.
    virtual void CutToClipboard() = 0;
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;

    // The view of the window's first item (nil for an empty window) and its view set.
    virtual TView* GetFirstView() = 0;
    virtual TViewSet* FirstViewSet() = 0;
    // The view whose creation key the window carries (nil when it shows no whole view).
    virtual TView* GetBaseView() = 0;
    virtual bool IsBaseView() = 0;
    // The views of the window's items, each once.
    virtual void ViewsOfWindow(std::vector<TView*>& views) = 0;
    // Every view of the window still belongs to an open project.
    virtual bool AllViewsOpen() = 0;
    virtual void LayoutViewWindow(bool cardView) = 0;
    // The edited note goes into its item (the window's commit).
    virtual void RefreshSubdocs() = 0;
    // The selected item is shown again from the model.
    virtual void ShowSelectedItem() = 0;
    // The outline is rebuilt from the model, the last selected item selected again.
    virtual void RebuildViewWindow() = 0;
    // The window shows a list composed by a field mapping rather than a whole view.
    virtual bool ShowsComposedList() = 0;
    virtual void SetWindowCaption(const std::string& caption) = 0;
    // Shows the editor bars for the project's six editor-bar switches (shown) or only the caption
    // panel (the view is isolated).
    virtual void ArrangeEditorBars(const std::array<bool, 6>& switches, bool isolated) = 0;
    // --- the item display, written by the model --------------------------------------------------
    // The caption panel's text.
    virtual void SetItemCaption(const std::string& caption) = 0;
    // The note editor takes input only with a shown item; read-only for a read-only item.
    virtual void SetEditorState(bool enabled, bool readOnly) = 0;
    // Set while the model loads a note into the editor: edits signalled meanwhile are no change.
    virtual void SetLoadingNote(bool loading) = 0;
    // Replaces the editor's rich text by the note's bytes (RTF, else UTF-8 text) and shows it;
    // a load still running is abandoned. then(shown) runs once the note is in the rich text and
    // before it is shown (shown), or once it was refused as too large to show (not shown: the
    // rich text is empty and the window says so instead); at once for a small note, from the
    // event loop for a large one (the window answering meanwhile), never for an abandoned load.
    virtual void LoadNote(std::string bytes, std::function<void(bool shown)> then) = 0;
    // The reference pages and lists of the item (nil: none shown).
    virtual void ShowReferences(TSubdoc* item) = 0;
    // NoteHdrSK3 of the item last selected in the window.
    virtual std::string LastItemKey() const = 0;
    // The window's component name (empty for a window made from a view).
    virtual std::string WindowName() const = 0;
    // A minimised window is restored to normal; the window comes to the front.
    virtual void ShowInFront() = 0;
    // Marks the window's project modified (refreshing the command states) and, when given, the
    // view too.
    virtual void MarkViewModified(TView* view) = 0;
};

// The main window: the hooks the project file definition holds, the view windows and the
// factory that makes them.
class TMainWindowPort
{
public:
    virtual ~TMainWindowPort() = default;

    // Rebuilds the Views menu; false inside an update bracket.
    virtual bool BuildViewsMenu() = 0;
    // Updates the command states; false inside an update bracket or without an active view window.
    virtual bool UpdateMenuItems() = 0;
    virtual bool ShowEditorBars() = 0;
    // Commits every open view window's note into its item; false while all are being closed.
    virtual bool CleanUpOpenViews() = 0;
    // Closes the view windows of the project.
    virtual bool CloseViewsOfSet(TViewSet* viewSet) = 0;
    // The project whose windows the next close of a project file is to close.
    virtual void SetClosingViewSet(TViewSet* viewSet) = 0;
    virtual bool AfterProjectSaved() = 0;
    // Opens the start views of a project that was just opened.
    virtual void AuditOpenViews(TViewSet* viewSet) = 0;
    // Rebuilds every view window from the model.
    virtual void ResyncViewWindows() = 0;

    // The view windows in child order (the ports live until the next change of windows).
    virtual std::vector<TViewWindowPort*> ViewWindows() = 0;
    // The active child window when it is a view window; nil otherwise.
    virtual TViewWindowPort* ActiveViewWindow() = 0;
    // Cascades the child windows.
    virtual void Cascade() = 0;
    // Makes a view window of the items (outline filled, first node selected) from a copy of the
    // parameters; nil when it failed (the failure is reported).
    virtual TViewWindowPort* CreateViewWindow(const std::vector<TSubdoc*>& items,
                                              const TCreationParameters& parameters) = 0;
};

// The modal note editor of the audits.
class TNoteEditorPort
{
public:
    virtual ~TNoteEditorPort() = default;
    // Shows a copy of the document captioned with the title and subtitle; true when the person
    // changed it and confirmed, in which case the document holds the edited text. The items are
    // those whose texts the document holds.
    virtual bool ShowModal(TWPRichText& document, const std::string& title, const std::string& subtitle,
                           const std::vector<TSubdoc*>& items) = 0;
};

// Who is working: the id stamped into the rows that this run writes.
class TUserIdPort
{
public:
    virtual ~TUserIdPort() = default;
    virtual std::string CurrentUserId() = 0;
};

// The installed ports; the caller keeps ownership of what it installs, which must outlive its
// installation (TSeamGuard in Seam.h installs one for a scope). Install* returns the port it
// replaced; nullptr puts back the default. Install before other threads start.
// Defaults: a main window without view windows whose hooks do nothing and answer false; a note
// editor that changes nothing; the user id "<unknown>".
TMainWindowPort& MainWindow();
TMainWindowPort* InstallMainWindow(TMainWindowPort* port);
TNoteEditorPort& NoteEditor();
TNoteEditorPort* InstallNoteEditor(TNoteEditorPort* port);
TUserIdPort& UserId();
TUserIdPort* InstallUserId(TUserIdPort* port);
