#pragma once
// The gateway for everything the program shows a person from below the desktop: message boxes
// and questions, input boxes, file and folder dialogs, the hourglass cursor, status-bar hints and
// the progress gauge. The desktop installs its Qt implementation at start-up; tests install a
// scripted one (ScriptedGateway.h); until then a headless one writes messages to standard error
// and answers the safest button. Called on the user-interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBackgroundWork;

// Kinds of message box (the icon it shows).
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, as a set of bits.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;
constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// The answer of a modal box: which button closed it.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

struct TMessageRequest {
    std::string Text;
    std::string Caption;           // "" = the application title
    TMsgDlgType Type = mtCustom;   // the icon
    TMsgDlgButtons Buttons = mbOK; // 0 = a box without buttons (shown with an OK button)
    // The button Enter presses, one of Buttons; 0 (or a button not in Buttons) = the box's own
    // choice: OK, else Yes, else Retry, else the first.
    TMsgDlgButtons DefaultButton = 0;
};

struct TInputRequest {
    std::string Caption;
    std::string Prompt;
    std::string Value; // the text shown at first
};

enum TFileDialogKind { fdOpen, fdSave };

struct TFileDialogRequest {
    TFileDialogKind Kind = fdOpen;
    std::string Title;
    std::string Filter;  // "Description|*.EXT|Other|*.A;*.B" pairs
    int FilterIndex = 1; // 1-based
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt; // without the dot
    bool MultiSelect = false;
    bool OverwritePrompt = false;
    bool FileMustExist = false;
};

struct TFileDialogResult {
    std::vector<std::string> Files; // one unless MultiSelect
    int FilterIndex = 1;
};

struct TFolderRequest {
    std::string Caption; // "" = the dialog's own title
    std::string StartFolder;
    bool AllowCreate = false; // a typed folder that does not exist is created after a question
};

struct TProgressState {
    bool Visible = false;
    int Min = 0;
    int Max = 100;
    int Position = 0;
};

class TGateway
{
public:
    virtual ~TGateway() = default;
    // Shows a message box and returns the button that closed it.
    virtual TModalResult Message(const TMessageRequest& request) = 0;
    // True and the edited text in `value` on OK; false on Cancel (value unchanged).
    virtual bool Input(const TInputRequest& request, std::string& value) = 0;
    // True and the chosen files on OK; false on Cancel.
    virtual bool FileDialog(const TFileDialogRequest& request, TFileDialogResult& result) = 0;
    // True and the chosen folder on OK; false on Cancel.
    virtual bool SelectFolder(const TFolderRequest& request, std::string& folder) = 0;
    // Hourglass cursor on (true) or the default cursor (false).
    virtual void SetBusyCursor(bool busy) = 0;
    // The status bar's hint text.
    virtual void StatusHint(const std::string& text) = 0;
    // The progress gauge.
    virtual void Progress(const TProgressState& state) = 0;
    // Lets the user interface process pending events (a no-op without one).
    virtual void ProcessMessages() {}
    // Returns once `work` (started already) has ended, delivering its progress as it comes; the
    // caller then takes its result (TBackgroundWork::Finish). A user interface keeps its event
    // loop going meanwhile behind a modal progress: the windows repaint and timers run, while
    // input, closes and quitting are held until the work has ended. This one is a bare wait.
    virtual void WaitForWork(TBackgroundWork& work);
    // Calls `step` on this thread until it returns true: work that must run on this thread but
    // takes too long to run between two events, cut into parts. A user interface keeps its event
    // loop going between the parts as WaitForWork does (the windows repaint and timers run while
    // input, closes and quitting are held until the last part) and holds
    // TBackgroundWork::TStepsScope meanwhile. This one calls `step` in a loop. What `step` raises
    // ends the run and goes on to the caller.
    virtual void RunSteps(const std::function<bool()>& step);
    // Asks the application to end its event loop (a no-op without one).
    virtual void Terminate() {}
};

// No user interface: messages go to standard error; every box answers Cancel when it has that
// button, else No, else OK; every dialog is cancelled.
class THeadlessGateway : public TGateway
{
public:
    TModalResult Message(const TMessageRequest& request) override;
    bool Input(const TInputRequest& request, std::string& value) override;
    bool FileDialog(const TFileDialogRequest& request, TFileDialogResult& result) override;
    bool SelectFolder(const TFolderRequest& request, std::string& folder) override;
    void SetBusyCursor(bool) override {}
    void StatusHint(const std::string&) override {}
    void Progress(const TProgressState&) override {}
};

// The installed gateway; callers never own it.
TGateway& Gateway();
// Installs a gateway (nullptr: the headless one) and returns the one it replaced; the caller keeps
// ownership.
TGateway* InstallGateway(TGateway* gateway);

// The hourglass cursor through the installed gateway for one scope, restored in every case.
class TBusyCursor
{
public:
    TBusyCursor() { Gateway().SetBusyCursor(true); }
    ~TBusyCursor() { Gateway().SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The safest answer a box with these buttons can give (Cancel, else No, else OK, else the first).
TModalResult SafestAnswer(TMsgDlgButtons buttons);

// Shorthands through the installed gateway.
void ShowMessage(const std::string& text);
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                        TMsgDlgButtons buttons);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
