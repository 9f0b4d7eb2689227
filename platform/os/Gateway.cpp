/*
 * Keeps the installed gateway in an atomic pointer that starts at a static headless instance. It
 * also gives TGateway its default waits and the headless answers. The message and input shorthands
 * each build a request and pass it to whatever gateway is installed at the moment of the call.
 * SafestAnswer chooses the headless reply from the box's button set.
 */
#include "Gateway.h"

#include "BackgroundWork.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace
{

THeadlessGateway gHeadless;
std::atomic<TGateway*> gGateway{&gHeadless};

} // namespace

TModalResult SafestAnswer(TMsgDlgButtons buttons)
{
    // Preference is Cancel over No over OK: mbYesNoCancel gives mrCancel, mbYesNo gives mrNo, and
    // an empty set counts as the OK-only box.
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if ((buttons & mbOK) || buttons == 0)
        return mrOk;
    // Otherwise the lowest set bit wins, since the table follows bit order; e.g. mbAbort | mbRetry
    // | mbIgnore gives mrAbort.
    static const std::pair<TMsgDlgButtons, TModalResult> order[] = {
        {mbYes, mrYes}, {mbAbort, mrAbort},     {mbRetry, mrRetry},      {mbIgnore, mrIgnore},
        {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}};
    for (const auto& [button, result] : order)
        if (buttons & button)
            return result;
    return mrOk;
}

void TGateway::WaitForWork(TBackgroundWork& work)
{
    // Deliver runs after each 100 ms wait that times out and once more after the wait succeeds.
    while (!work.WaitFor(std::chrono::milliseconds(100)))
        work.Deliver();
    work.Deliver();
}

void TGateway::RunSteps(const std::function<bool()>& step)
{
    while (!step()) {
    }
}

TModalResult THeadlessGateway::Message(const TMessageRequest& request)
{
    std::fprintf(stderr, "%s\n", request.Text.c_str());
    return SafestAnswer(request.Buttons);
}

bool THeadlessGateway::Input(const TInputRequest&, std::string&)
{
    return false;
}

bool THeadlessGateway::FileDialog(const TFileDialogRequest&, TFileDialogResult&)
{
    return false;
}

bool THeadlessGateway::SelectFolder(const TFolderRequest&, std::string&)
{
    return false;
}

TGateway& Gateway()
{
    return *gGateway.load();
}

TGateway* InstallGateway(TGateway* gateway)
{
    return gGateway.exchange(gateway ? gateway : &gHeadless);
}

void ShowMessage(const std::string& text)
{
    TMessageRequest request;
    request.Text = text;
    Gateway().Message(request);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // An empty caption, which TMessageRequest takes as the application title.
    return MessageBox(text, "", type, buttons);
}

TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                        TMsgDlgButtons buttons)
{
    TMessageRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Type = type;
    request.Buttons = buttons;
    return Gateway().Message(request);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    TInputRequest request;
    request.Caption = caption;
    request.Prompt = prompt;
    request.Value = value;
    // The current value is sent as the starting text, and the same string receives the edited
    // text, so the gateway decides whether it changes.
    return Gateway().Input(request, value);
}
