/*
 * Gives each box or dialog the front answer of the queue, one per call whether or not it fits that
 * kind, and records every call in Calls with its texts and result. Without an answer a message box
 * gets SafestAnswer of its buttons and any other dialog is cancelled. RunSteps and WaitForWork let
 * a test act between steps, or while work runs, through BetweenSteps and WhileWaiting.
 */
#include "ScriptedGateway.h"

#include "BackgroundWork.h"

TScriptedGateway& TScriptedGateway::Answer(TModalResult result)
{
    TAnswer answer;
    answer.Result = result;
    FAnswers.push_back(answer);
    return *this;
}

TScriptedGateway& TScriptedGateway::AnswerText(const std::string& text)
{
    TAnswer answer;
    answer.Texts = {text};
    FAnswers.push_back(answer);
    return *this;
}

TScriptedGateway& TScriptedGateway::AnswerFiles(const std::vector<std::string>& files, int filterIndex)
{
    TAnswer answer;
    answer.Texts = files;
    answer.FilterIndex = filterIndex;
    FAnswers.push_back(answer);
    return *this;
}

TScriptedGateway& TScriptedGateway::AnswerCancel()
{
    return Answer(mrCancel);
}

bool TScriptedGateway::Next(TAnswer& answer)
{
    if (FAnswers.empty())
        return false;
    answer = FAnswers.front();
    FAnswers.pop_front();
    return true;
}

TModalResult TScriptedGateway::Message(const TMessageRequest& request)
{
    TCall call;
    call.Kind = "Message";
    call.Text = request.Text;
    call.Caption = request.Caption;
    call.Type = request.Type;
    call.Buttons = request.Buttons;
    call.DefaultButton = request.DefaultButton;
    TAnswer answer;
    call.Result = Next(answer) ? answer.Result : SafestAnswer(request.Buttons);
    Calls.push_back(call);
    return call.Result;
}

bool TScriptedGateway::Input(const TInputRequest& request, std::string& value)
{
    TCall call;
    call.Kind = "Input";
    call.Text = request.Prompt;
    call.Caption = request.Caption;
    call.Value = request.Value;
    TAnswer answer;
    // AnswerText and AnswerFiles leave Result at mrOk, so they accept; an answer without texts
    // keeps the request's starting value, and a cancelled input leaves value untouched.
    const bool ok = Next(answer) && answer.Result == mrOk;
    call.Result = ok ? mrOk : mrCancel;
    Calls.push_back(call);
    if (ok)
        value = answer.Texts.empty() ? request.Value : answer.Texts.front();
    return ok;
}

bool TScriptedGateway::FileDialog(const TFileDialogRequest& request, TFileDialogResult& result)
{
    TCall call;
    call.Kind = request.Kind == fdOpen ? "OpenFile" : "SaveFile";
    call.Text = request.Title;
    call.FileRequest = request;
    TAnswer answer;
    // A file dialog needs mrOk and at least one text: Answer(mrOk) alone is used up and cancels
    // it.
    const bool ok = Next(answer) && answer.Result == mrOk && !answer.Texts.empty();
    call.Result = ok ? mrOk : mrCancel;
    Calls.push_back(call);
    if (ok) {
        result.Files = answer.Texts;
        result.FilterIndex = answer.FilterIndex;
    }
    return ok;
}

bool TScriptedGateway::SelectFolder(const TFolderRequest& request, std::string& folder)
{
    TCall call;
    call.Kind = "Folder";
    call.Text = request.Caption;
    call.FolderRequest = request;
    TAnswer answer;
    const bool ok = Next(answer) && answer.Result == mrOk && !answer.Texts.empty();
    call.Result = ok ? mrOk : mrCancel;
    Calls.push_back(call);
    if (ok)
        folder = answer.Texts.front();
    return ok;
}

std::vector<std::string> TScriptedGateway::Messages() const
{
    std::vector<std::string> texts;
    for (const auto& call : Calls)
        if (call.Kind == "Message")
            texts.push_back(call.Text);
    return texts;
}

void TScriptedGateway::RunSteps(const std::function<bool()>& step)
{
    ++StepRuns;
    // The scope is held across all steps and pauses, not renewed for each step.
    const TBackgroundWork::TStepsScope scope;
    // A step done on its third call leaves two pauses.
    while (!step()) {
        ++StepPauses;
        if (BetweenSteps)
            BetweenSteps();
    }
}

void TScriptedGateway::WaitForWork(TBackgroundWork& work)
{
    ++WorkWaits;
    if (WhileWaiting)
        WhileWaiting();
    // Without BetweenSteps the bare gateway's wait is used.
    if (!BetweenSteps) {
        TGateway::WaitForWork(work);
        return;
    }
    // The events run while the work runs, as between the parts of a RunSteps.
    while (!work.WaitFor(std::chrono::milliseconds(1))) {
        work.Deliver();
        BetweenSteps();
    }
    work.Deliver();
}
