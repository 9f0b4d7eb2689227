#pragma once
// A gateway for tests: answers come from a script, every box and dialog is recorded with its
// texts, and cursor, hint and gauge changes are kept. Any layer's tests may install it.

#include "Gateway.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class TScriptedGateway : public TGateway
{
public:
    // One scripted answer, used by the next box or dialog in order.
    struct TAnswer {
        TModalResult Result = mrOk;     // for message boxes; dialogs accept on mrOk and cancel otherwise
        std::vector<std::string> Texts; // input text, file names or folder
        int FilterIndex = 1;
    };
    // One box or dialog that was shown.
    struct TCall {
        std::string Kind; // "Message", "Input", "OpenFile", "SaveFile" or "Folder"
        std::string Text; // message text, prompt or title
        std::string Caption;
        std::string Value; // input box: the text it showed at first
        TMsgDlgType Type = mtCustom;
        TMsgDlgButtons Buttons = 0;
        TMsgDlgButtons DefaultButton = 0; // as the request gave it
        TModalResult Result = mrNone;
        TFileDialogRequest FileRequest; // for file dialogs
        TFolderRequest FolderRequest;   // for folder dialogs
    };

    // Queues answers: a button for a message box, OK with a text for an input box, OK with files
    // for a file dialog, OK with a folder, or Cancel for any dialog.
    TScriptedGateway& Answer(TModalResult result);
    TScriptedGateway& AnswerText(const std::string& text);
    TScriptedGateway& AnswerFiles(const std::vector<std::string>& files, int filterIndex = 1);
    TScriptedGateway& AnswerCancel();

    TModalResult Message(const TMessageRequest& request) override;
    bool Input(const TInputRequest& request, std::string& value) override;
    bool FileDialog(const TFileDialogRequest& request, TFileDialogResult& result) override;
    bool SelectFolder(const TFolderRequest& request, std::string& folder) override;
    void SetBusyCursor(bool busy) override
    {
        Busy = busy;
        CursorChanges.push_back(busy);
    }
    void StatusHint(const std::string& text) override { Hints.push_back(text); }
    void Progress(const TProgressState& state) override
    {
        Gauge = state;
        GaugeChanges.push_back(state);
    }
    void ProcessMessages() override { ++ProcessMessagesCount; }
    // Counts the wait, runs WhileWaiting once while the work runs, then waits as the bare gateway
    // does, running BetweenSteps every millisecond or so when it is set.
    void WaitForWork(TBackgroundWork& work) override;
    // Calls the step until it is done, running BetweenSteps between two calls with
    // TBackgroundWork::TStepsScope held, as a user interface runs its events there.
    void RunSteps(const std::function<bool()>& step) override;
    void Terminate() override { ++TerminateCount; }

    // Texts of the message boxes shown, in order.
    std::vector<std::string> Messages() const;
    // Answers not used yet.
    size_t PendingAnswers() const { return FAnswers.size(); }

    std::vector<TCall> Calls;
    bool Busy = false;
    std::vector<bool> CursorChanges;
    std::vector<std::string> Hints;
    TProgressState Gauge;
    std::vector<TProgressState> GaugeChanges;
    int ProcessMessagesCount = 0;
    int WorkWaits = 0;
    // What a test does on the waiting thread while a work runs (requests a user could make then).
    std::function<void()> WhileWaiting;
    // Runs of RunSteps, and the pauses between their steps.
    int StepRuns = 0;
    int StepPauses = 0;
    // What a test does on this thread between two steps of a RunSteps, and again and again while it
    // waits for a work (what a timer could do then).
    std::function<void()> BetweenSteps;
    int TerminateCount = 0;

private:
    // The next scripted answer; without one a box gives its safest answer and a dialog is cancelled.
    bool Next(TAnswer& answer);
    std::deque<TAnswer> FAnswers;
};
