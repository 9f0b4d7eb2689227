/*
 * Checks the dialog gateway in three parts: which button counts as the most cautious for a button
 * set, the scripted gateway, and the headless gateway. The scripted gateway hands out queued
 * answers in order and records every call. Once it is installed through a seam guard, the free
 * functions MessageDlg, InputQuery, MessageBox and ShowMessage reach it, and a box asked after the
 * queue runs out gets the safest button.
 */
#include "Gateway.h"
#include "ScriptedGateway.h"
#include "Seam.h"

#include <gtest/gtest.h>

namespace
{

TEST(Gateway, SafestAnswerPrefersCancelThenNoThenOk)
{
    // Each row pairs a button set with the answer SafestAnswer must pick: Cancel over No, No over
    // OK, OK for an empty set, a lone Yes kept, and Abort out of Abort, Retry and Ignore.
    const std::pair<TMsgDlgButtons, TModalResult> cases[] = {
        {mbYesNoCancel, mrCancel},
        {mbYesNo, mrNo},
        {mbOK, mrOk},
        {0, mrOk},
        {mbYes, mrYes},
        {mbAbort | mbRetry | mbIgnore, mrAbort},
    };
    for (const auto& [buttons, expected] : cases) {
        // Tags a failing row with its button mask.
        SCOPED_TRACE(buttons);
        EXPECT_EQ(SafestAnswer(buttons), expected);
    }
}

TEST(Gateway, ScriptedAnswersAreUsedInOrderAndEveryBoxIsRecorded)
{
    TScriptedGateway scripted;
    TSeamGuard<TGateway> guard(&scripted, InstallGateway);
    // The answers are used in call order: Yes for the first box, typed text for the first input,
    // Cancel for the second input.
    scripted.Answer(mrYes).AnswerText("typed").AnswerCancel();

    EXPECT_EQ(MessageDlg("Save changes to X?", mtConfirmation, mbYesNoCancel), mrYes);
    std::string value = "start";
    EXPECT_TRUE(InputQuery("Rename", "New name:", value));
    EXPECT_EQ(value, "typed");
    value = "start";
    // A cancelled input returns false and leaves the string alone, which is why it is reset to
    // "start" first.
    EXPECT_FALSE(InputQuery("Rename", "New name:", value));
    EXPECT_EQ(value, "start");
    // Nothing scripted any more: the safest button, and no input.
    EXPECT_EQ(MessageBox("Really?", "Veldmark", mtWarning, mbYesNo), mrNo);
    ShowMessage("Done.");

    // Messages() holds only message-box texts, while Calls holds all five calls; index 1 is the
    // first input and index 3 the unscripted box.
    EXPECT_EQ(scripted.Messages(), (std::vector<std::string>{"Save changes to X?", "Really?", "Done."}));
    ASSERT_EQ(scripted.Calls.size(), 5u);
    EXPECT_EQ(scripted.Calls[1].Kind, "Input");
    EXPECT_EQ(scripted.Calls[1].Text, "New name:");
    EXPECT_EQ(scripted.Calls[3].Caption, "Veldmark");
    EXPECT_EQ(scripted.Calls[3].Type, mtWarning);
    EXPECT_EQ(scripted.Calls[3].Result, mrNo);
    EXPECT_EQ(scripted.PendingAnswers(), 0u);
}

TEST(Gateway, ScriptedFileAndFolderDialogs)
{
    TScriptedGateway scripted;
    // The dialog methods are called on the object directly, with no seam: one file list with
    // filter index 2, then a cancel for the second file dialog, then text for the folder pick.
    scripted.AnswerFiles({"/p/a.QPK"}, 2).AnswerCancel().AnswerText("/p/folder");
    TFileDialogRequest request;
    request.Kind = fdSave;
    request.Filter = "Project Files (*.QPK)|*.QPK";
    TFileDialogResult result;
    ASSERT_TRUE(scripted.FileDialog(request, result));
    EXPECT_EQ(result.Files, (std::vector<std::string>{"/p/a.QPK"}));
    EXPECT_EQ(result.FilterIndex, 2);
    EXPECT_FALSE(scripted.FileDialog(request, result));
    std::string folder;
    EXPECT_TRUE(scripted.SelectFolder({"Pick", "/"}, folder));
    EXPECT_EQ(folder, "/p/folder");
    // A save request is recorded with kind "SaveFile", together with the request it was given.
    EXPECT_EQ(scripted.Calls[0].Kind, "SaveFile");
    EXPECT_EQ(scripted.Calls[0].FileRequest.Filter, "Project Files (*.QPK)|*.QPK");
}

TEST(Gateway, ScriptedKeepsCursorHintsAndGauge)
{
    TScriptedGateway scripted;
    scripted.SetBusyCursor(true);
    scripted.StatusHint("Saving");
    scripted.Progress({true, 0, 10, 3});
    scripted.SetBusyCursor(false);
    EXPECT_FALSE(scripted.Busy);
    // CursorChanges keeps every change in order, while Busy holds only the latest; the gauge keeps
    // the last maximum and position passed.
    EXPECT_EQ(scripted.CursorChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(scripted.Hints, (std::vector<std::string>{"Saving"}));
    EXPECT_EQ(scripted.Gauge.Position, 3);
    EXPECT_EQ(scripted.Gauge.Max, 10);
}

TEST(Gateway, HeadlessGatewayCancelsDialogs)
{
    // Every dialog here is refused without a queue: input and file dialogs return false, and a
    // Yes/No/Cancel question gets Cancel.
    THeadlessGateway headless;
    std::string value = "x";
    EXPECT_FALSE(headless.Input({"c", "p", "x"}, value));
    TFileDialogResult result;
    EXPECT_FALSE(headless.FileDialog({}, result));
    EXPECT_EQ(headless.Message({"Question?", "", mtConfirmation, mbYesNoCancel}), mrCancel);
}

} // namespace
