/*
 * Keeps one installed-port slot each for the main window, the note editor and the user id, and
 * supplies the defaults used while a slot is empty. Each accessor returns the installed port or
 * its fallback, and each Install call swaps the slot's pointer. It also holds the run-wide counter
 * behind outline node handles.
 */
#include "Ports.h"

#include "UProjectSchema.h"

#include <atomic>

namespace
{

// Stands in when no main window is installed: every boolean hook answers false and no view window
// is listed or made.
class TNoMainWindow : public TMainWindowPort
{
public:
    bool BuildViewsMenu() override { return false; }
    bool UpdateMenuItems() override { return false; }
    bool ShowEditorBars() override { return false; }
    bool CleanUpOpenViews() override { return false; }
    bool CloseViewsOfSet(TViewSet*) override { return false; }
    void SetClosingViewSet(TViewSet*) override {}
    bool AfterProjectSaved() override { return false; }
    void AuditOpenViews(TViewSet*) override {}
    void ResyncViewWindows() override {}
    std::vector<TViewWindowPort*> ViewWindows() override { return {}; }
    TViewWindowPort* ActiveViewWindow() override { return nullptr; }
    void Cascade() override {}
    TViewWindowPort* CreateViewWindow(const std::vector<TSubdoc*>&, const TCreationParameters&) override
    {
        return nullptr;
    }
};

class TNoNoteEditor : public TNoteEditorPort
{
public:
    bool ShowModal(TWPRichText&, const std::string&, const std::string&,
                   const std::vector<TSubdoc*>&) override
    {
        return false;
    }
};

class TUnknownUser : public TUserIdPort
{
public:
    std::string CurrentUserId() override { return kUnknownUserId; }
};

// Get falls back whenever Port is null, so installing nullptr restores the default. Install may
// therefore return nullptr even though the default was in use.
template <class T> struct TInstalled {
    T* Port = nullptr;
    T& Get(T& fallback) { return Port ? *Port : fallback; }
    T* Install(T* port)
    {
        T* previous = Port;
        Port = port;
        return previous;
    }
};

TInstalled<TMainWindowPort> InstalledMainWindow;
TInstalled<TNoteEditorPort> InstalledNoteEditor;
TInstalled<TUserIdPort> InstalledUserId;

} // namespace

// The counter starts at 0 and is pre-incremented, so the first handle is 1 and 0, which names no
// node, is never handed out.
TNodeHandle TOutline::NewHandle()
{
    static std::atomic<TNodeHandle> last{0};
    return ++last;
}

TMainWindowPort& MainWindow()
{
    // A function-local static, so the default is built on the first call that finds no port
    // installed.
    static TNoMainWindow none;
    return InstalledMainWindow.Get(none);
}

TMainWindowPort* InstallMainWindow(TMainWindowPort* port)
{
    return InstalledMainWindow.Install(port);
}

TNoteEditorPort& NoteEditor()
{
    static TNoNoteEditor none;
    return InstalledNoteEditor.Get(none);
}

TNoteEditorPort* InstallNoteEditor(TNoteEditorPort* port)
{
    return InstalledNoteEditor.Install(port);
}

TUserIdPort& UserId()
{
    static TUnknownUser none;
    return InstalledUserId.Get(none);
}

TUserIdPort* InstallUserId(TUserIdPort* port)
{
    return InstalledUserId.Install(port);
}
