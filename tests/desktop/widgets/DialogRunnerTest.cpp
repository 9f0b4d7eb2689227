#include "widgets/DialogRunner.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace
{

// A small dialog of the kind the program builds: a name field and OK and Cancel buttons. Its OK
// path refuses an empty name, the way a dialog keeps itself open until its input is good.
class TNameDialog : public QDialog
{
public:
    TNameDialog()
    {
        setObjectName("dlgName");
        Name = new QLineEdit(this);
        Name->setObjectName("edName");
        Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Name);
        layout->addWidget(Buttons);
        connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    void accept() override
    {
        if (!Name->text().isEmpty())
            QDialog::accept();
    }

    QLineEdit* Name;
    QDialogButtonBox* Buttons;
};

void Click(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
}

class DialogRunnerTest : public ::testing::Test
{
protected:
    void TearDown() override { TakeUnansweredDialogs(); }
};

TEST_F(DialogRunnerTest, HandlerWorksTheWidgetsAndClosesThroughOkOrCancel)
{
    struct TCase {
        const char* Typed;
        QDialogButtonBox::StandardButton Button;
        int Result;
    } cases[] = {
        {"Corporate", QDialogButtonBox::Ok, QDialog::Accepted},
        {"Corporate", QDialogButtonBox::Cancel, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        bool wasVisible = false;
        bool wasModal = false;
        TDialogHandlerGuard guard("dlgName", [&](QDialog& dialog) {
            wasVisible = dialog.isVisible();
            wasModal = dialog.isModal();
            dialog.findChild<QLineEdit*>("edName")->setText(c.Typed);
            Click(dialog, c.Button);
        });
        TNameDialog dialog;
        EXPECT_EQ(RunDialog(dialog), c.Result);
        EXPECT_EQ(dialog.Name->text(), c.Typed);
        EXPECT_TRUE(wasVisible);
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }
}

TEST_F(DialogRunnerTest, ADialogThatRefusesItsOkStaysOpenAndIsRejectedAsUnanswered)
{
    // OK with an empty name does not close the dialog; the runner must not wait for a person.
    TDialogHandlerGuard guard("dlgName", [](QDialog& dialog) { Click(dialog, QDialogButtonBox::Ok); });
    TNameDialog dialog;
    EXPECT_EQ(RunDialog(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"});
}

TEST_F(DialogRunnerTest, ADialogWithoutAHandlerIsRejectedAtOnceWhileOthersAreScripted)
{
    TDialogHandlerGuard guard("dlgOther", [](QDialog& dialog) { dialog.accept(); });
    TNameDialog dialog;
    dialog.Name->setText("Corporate");
    EXPECT_EQ(RunDialog(dialog), QDialog::Rejected);
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"});
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
}

TEST_F(DialogRunnerTest, WithoutHandlersAScriptedScopeRejectsEveryDialog)
{
    TScriptedDialogsGuard scripted;
    {
        TScriptedDialogsGuard nested;
    }
    TNameDialog dialog;
    dialog.Name->setText("Corporate");
    EXPECT_EQ(RunDialog(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"});
}

TEST_F(DialogRunnerTest, AScriptedScopeStartsWithoutTheUnansweredDialogsOfAnEarlierOne)
{
    // An earlier scope whose unanswered dialog nobody took must not make the next scope's check
    // fail, whether the next scope starts with a guard or with a handler; a nested scope keeps
    // what its outer scope collected.
    const struct {
        const char* Name;
        bool ByHandler;
    } cases[] = {{"scripted guard", false}, {"dialog handler", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TScriptedDialogsGuard earlier;
            TNameDialog dialog;
            RunDialog(dialog);
        }
        std::optional<TScriptedDialogsGuard> scripted;
        std::optional<TDialogHandlerGuard> handler;
        if (c.ByHandler)
            handler.emplace("dlgOther", [](QDialog& dialog) { dialog.reject(); });
        else
            scripted.emplace();
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
        TNameDialog dialog;
        RunDialog(dialog);
        {
            TScriptedDialogsGuard nested;
            EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"});
        }
    }
}

TEST_F(DialogRunnerTest, EveryRunStartsFromAFreshResult)
{
    // A dialog shown twice must not report the first run's OK for a second run that its handler
    // closed with done(), nor keep an old result when the code is a custom one.
    int code = QDialog::Accepted;
    TDialogHandlerGuard guard("dlgName", [&](QDialog& dialog) { dialog.done(code); });
    TNameDialog dialog;
    EXPECT_EQ(RunDialog(dialog), QDialog::Accepted);
    code = 7;
    EXPECT_EQ(RunDialog(dialog), 7);
    code = QDialog::Rejected;
    EXPECT_EQ(RunDialog(dialog), QDialog::Rejected);
}

TEST_F(DialogRunnerTest, GuardsPutBackTheHandlerTheyReplaced)
{
    std::vector<std::string> calls;
    {
        TDialogHandlerGuard outer("dlgName", [&](QDialog& dialog) {
            calls.push_back("outer");
            dialog.reject();
        });
        {
            TDialogHandlerGuard inner("dlgName", [&](QDialog& dialog) {
                calls.push_back("inner");
                dialog.reject();
            });
            TNameDialog dialog;
            RunDialog(dialog);
        }
        TNameDialog dialog;
        RunDialog(dialog);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"inner", "outer"}));
    // Nothing is left installed.
    EXPECT_FALSE(InstallDialogHandler("dlgName", {}));
}

TEST_F(DialogRunnerTest, InstallAndRemoveByName)
{
    int runs = 0;
    EXPECT_FALSE(InstallDialogHandler("dlgName", [&](QDialog& dialog) {
        ++runs;
        dialog.reject();
    }));
    TNameDialog dialog;
    RunDialog(dialog);
    RunDialog(dialog);
    EXPECT_EQ(runs, 2);
    // Another handler for the scripted mode, so that the removed name is rejected, not waited for.
    TDialogHandlerGuard other("dlgOther", [](QDialog& d) { d.reject(); });
    RemoveDialogHandler("dlgName");
    RunDialog(dialog);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"});
}

TEST_F(DialogRunnerTest, AHandlerMayAnswerADialogOpenedFromInsideAnother)
{
    // The outer dialog's OK asks a question through a dialog of its own before it closes.
    class TAskingDialog : public TNameDialog
    {
    public:
        void accept() override
        {
            QDialog question(this);
            question.setObjectName("dlgQuestion");
            if (RunDialog(question) == QDialog::Accepted)
                TNameDialog::accept();
        }
    };
    bool answer = false;
    TDialogHandlerGuard questionHandler("dlgQuestion", [&](QDialog& dialog) {
        if (answer)
            dialog.accept();
        else
            dialog.reject();
    });
    TDialogHandlerGuard nameHandler("dlgName", [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("edName")->setText("Corporate");
        Click(dialog, QDialogButtonBox::Ok);
    });
    TAskingDialog refused;
    EXPECT_EQ(RunDialog(refused), QDialog::Rejected); // the question said no: left open, so rejected
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"});
    answer = true;
    TAskingDialog agreed;
    EXPECT_EQ(RunDialog(agreed), QDialog::Accepted);
    EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
}

TEST_F(DialogRunnerTest, AThrowingHandlerStillClosesTheDialog)
{
    TDialogHandlerGuard guard("dlgName", [](QDialog&) { throw std::runtime_error("handler failed"); });
    TNameDialog dialog;
    EXPECT_THROW(RunDialog(dialog), std::runtime_error);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_ShowModal));
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{"dlgName"}) << "closed as unanswered";
}

} // namespace
