#pragma once
// Fakes of the model's window ports for tests: view windows with a fake outline and a hidden
// note editor document, a main window that holds them, a note editor and a user id, each
// scripted by its public fields and recording the calls made through the port.

#include "FakeOutline.h"
#include "Ports.h"
#include "WPRichText.h"
#include "outline/CreationParameters.h"

#include <memory>
#include <string>
#include <vector>

class TFakeViewWindow : public TViewWindowPort
{
public:
    explicit TFakeViewWindow(std::string outlineName = "tvOutline") : Tree(std::move(outlineName)) {}

    TOutline& Outline() override { return Tree; }
    TWPRichText& Editor() override { return Note; }
    TCreationParameters& Parameters() override { return Params; }
    bool CardView() const override { return Card; }
    TActiveControl ActiveControl() const override { return Active; }
    void CutToClipboard() override { Calls.push_back("CutToClipboard"); }
    void CopyToClipboard() override { Calls.push_back("CopyToClipboard"); }
    void PasteFromClipboard() override { Calls.push_back("PasteFromClipboard"); }
    // The base view when there is one, else the scripted first view, else the view of the
    // outline's first item.
    TView* GetFirstView() override;
    TViewSet* FirstViewSet() override;
    TView* GetBaseView() override { return BaseView; }
    bool IsBaseView() override { return BaseView != nullptr; }
    void ViewsOfWindow(std::vector<TView*>& views) override;
    bool AllViewsOpen() override { return true; }
    void LayoutViewWindow(bool cardView) override
    {
        Calls.push_back(std::string("Layout ") + (cardView ? "card" : "outline"));
    }
    void RefreshSubdocs() override { Calls.push_back("RefreshSubdocs"); }
    void ShowSelectedItem() override { Calls.push_back("ShowSelectedItem"); }
    void RebuildViewWindow() override { Calls.push_back("RebuildViewWindow"); }
    bool ShowsComposedList() override { return Composed; }
    void SetWindowCaption(const std::string& caption) override { Caption = caption; }
    void ArrangeEditorBars(const std::array<bool, 6>& switches, bool isolated) override
    {
        Bars = switches;
        BarsIsolated = isolated;
        Calls.push_back("ArrangeEditorBars");
    }
    void SetItemCaption(const std::string& caption) override { ItemCaption = caption; }
    void SetEditorState(bool enabled, bool readOnly) override
    {
        EditorEnabled = enabled;
        EditorReadOnly = readOnly;
    }
    void SetLoadingNote(bool loading) override { LoadingNote = loading; }
    // Loads at once, refusing what the editor would refuse.
    void LoadNote(std::string bytes, std::function<void(bool shown)> then) override;
    void ShowReferences(TSubdoc* item) override { ReferencesOf = item; }
    std::string LastItemKey() const override { return LastKey; }
    std::string WindowName() const override { return Name; }
    void ShowInFront() override
    {
        Minimised = false;
        Calls.push_back("ShowInFront");
    }
    // Records "MarkViewModified <LongId>" ("MarkViewModified nil" without a view).
    void MarkViewModified(TView* view) override;

    TFakeOutline Tree;
    TWPRichText Note;
    TCreationParameters Params;
    bool Card = false;
    TActiveControl Active = TActiveControl::Outline;
    TView* FirstView = nullptr; // scripted first view of a window without a base view
    TView* BaseView = nullptr;  // the view the window shows whole, if any
    std::string Name;           // component name
    bool Composed = false;
    std::string ItemCaption;
    bool EditorEnabled = false;
    bool EditorReadOnly = false;
    bool LoadingNote = false;
    bool NoteRefused = false; // the last note loaded was too large to show
    TSubdoc* ReferencesOf = nullptr;
    std::string LastKey;
    std::string Caption;
    std::array<bool, 6> Bars{};
    bool BarsIsolated = false;
    bool Minimised = false;
    std::vector<std::string> Calls;
};

class TFakeMainWindow : public TMainWindowPort
{
public:
    bool BuildViewsMenu() override { return Hook("BuildViewsMenu"); }
    bool UpdateMenuItems() override { return Hook("UpdateMenuItems"); }
    bool ShowEditorBars() override { return Hook("ShowEditorBars"); }
    bool CleanUpOpenViews() override { return Hook("CleanUpOpenViews"); }
    bool CloseViewsOfSet(TViewSet*) override { return Hook("CloseViewsOfSet"); }
    void SetClosingViewSet(TViewSet* viewSet) override
    {
        ClosingViewSet = viewSet;
        Hook("SetClosingViewSet");
    }
    bool AfterProjectSaved() override { return Hook("AfterProjectSaved"); }
    void AuditOpenViews(TViewSet*) override { Hook("AuditOpenViews"); }
    void ResyncViewWindows() override { Hook("ResyncViewWindows"); }
    std::vector<TViewWindowPort*> ViewWindows() override;
    TViewWindowPort* ActiveViewWindow() override { return Active; }
    void Cascade() override { Hook("Cascade"); }
    // Makes a fake window with a copy of the parameters and records "CreateViewWindow <caption>".
    TViewWindowPort* CreateViewWindow(const std::vector<TSubdoc*>& items,
                                      const TCreationParameters& parameters) override;

    // A new view window, last in child order.
    TFakeViewWindow& AddWindow(const std::string& outlineName = "tvOutline");
    // Closes the window: it leaves the list (and stops being active).
    void CloseWindow(TFakeViewWindow& window);

    std::vector<std::unique_ptr<TFakeViewWindow>> Windows;
    TFakeViewWindow* Active = nullptr;
    bool HookResult = true;
    TViewSet* ClosingViewSet = nullptr;
    std::vector<std::string> Calls;

private:
    bool Hook(const char* name)
    {
        Calls.emplace_back(name);
        return HookResult;
    }
};

class TFakeNoteEditor : public TNoteEditorPort
{
public:
    // Records "title|subtitle|items"; with Changed, replaces the document's text by NewText.
    bool ShowModal(TWPRichText& document, const std::string& title, const std::string& subtitle,
                   const std::vector<TSubdoc*>& items) override;

    bool Changed = false;
    std::string NewText;
    std::vector<std::string> Calls;
};

class TFakeUserId : public TUserIdPort
{
public:
    explicit TFakeUserId(std::string id) : Id(std::move(id)) {}
    std::string CurrentUserId() override { return Id; }
    std::string Id;
};
