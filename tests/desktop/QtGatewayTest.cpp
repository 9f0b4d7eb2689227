/*
 * Tests the Qt side of the gateway. Message boxes are answered by a TBoxClicker armed just before
 * the modal call: its zero-delay timer runs inside the box's own event loop, finds the box and
 * clicks a button. The other tests cover file filters rewritten from pipe pairs into Qt's form,
 * the status hint and gauge on the main window's status bar, and nested busy cursors.
 */
#include "QtGateway.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace
{

// Clicks the button with `caption` on the modal box once the event loop shows it, and keeps the
// box's button captions and text.
struct TBoxClicker {
    // The caption of the button to click; Seen, Text and Title are filled in from the box that was
    // found.
    QString Caption;
    QStringList Seen;
    QString Text;
    QString Title;

    void Arm()
    {
        // A zero-delay timer fires only when an event loop runs, and here that is the modal box's
        // own loop, so the box is already the active modal widget.
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no modal box nothing is clicked and the Message call under test keeps waiting,
            // so each Arm must come just before a call that shows a box.
            if (!box)
                return;
            Text = box->text();
            Title = box->windowTitle();
            // Every caption is recorded, including those after the clicked one, so Seen lists all
            // of the box's buttons.
            for (QAbstractButton* button : box->buttons()) {
                Seen << button->text();
                if (button->text() == Caption)
                    button->click();
            }
        });
    }
};

TEST(QtGatewayTest, MessageBoxAnswersWithTheClickedButton)
{
    // The box's window title is checked against this name.
    QApplication::setApplicationName("Tallowin II");
    struct TCase {
        TMsgDlgButtons Buttons;
        const char* Click;
        TModalResult Expected;
    } cases[] = {
        {mbYesNoCancel, "&No", mrNo}, {mbYesNoCancel, "&Yes", mrYes},        {mbOKCancel, "Cancel", mrCancel},
        {mbOK, "OK", mrOk},           {mbYes | mbNo | mbAll, "&All", mrAll},
    };
    TQtGateway gateway;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Click);
        // A fresh clicker for each case, since each single-shot timer serves only one box.
        TBoxClicker clicker{c.Click, {}, {}, {}};
        clicker.Arm();
        TMessageRequest request;
        request.Text = "Save changes to Project?";
        request.Type = mtConfirmation;
        request.Buttons = c.Buttons;
        EXPECT_EQ(gateway.Message(request), c.Expected);
        EXPECT_EQ(clicker.Text, "Save changes to Project?");
        EXPECT_EQ(clicker.Title, "Tallowin II");
    }
}

TEST(QtGatewayTest, BoxWithoutButtonsGetsAnOkButton)
{
    TQtGateway gateway;
    TBoxClicker clicker{"OK", {}, {}, {}};
    clicker.Arm();
    TMessageRequest request;
    request.Text = "This application must terminate.";
    // A request with no buttons: the box still offers exactly one "OK" button, which the clicker
    // presses to end the call.
    request.Buttons = 0;
    gateway.Message(request);
    EXPECT_EQ(clicker.Seen, QStringList{"OK"});
}

TEST(QtGatewayTest, FilterPairsBecomeQtFilters)
{
    EXPECT_EQ(TQtGateway::QtFilter("Project Files (*.QPK)|*.QPK"), "Project Files (*.QPK)");
    // Example: "Text|*.TXT;*.RTF" becomes "Text (*.TXT *.RTF)", with ';' turned into a space, and
    // the filters are joined by ";;".
    EXPECT_EQ(TQtGateway::QtFilter("Text|*.TXT;*.RTF|All|*.*"), "Text (*.TXT *.RTF);;All (*.*)");
}

TEST(QtGatewayTest, HintAndGaugeGoToTheMainWindowsStatusBar)
{
    QMainWindow window;
    TQtGateway gateway(&window);
    gateway.StatusHint("Opening project");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Opening project");
    gateway.Progress({true, 0, 100, 40});
    auto* gauge = window.statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->value(), 40);
    EXPECT_FALSE(gauge->isHidden());
    gateway.Progress({false, 0, 100, 0});
    EXPECT_TRUE(gauge->isHidden());
}

TEST(QtGatewayTest, BusyCursorIsRestoredWhateverTheNesting)
{
    TQtGateway gateway;
    gateway.SetBusyCursor(true);
    gateway.SetBusyCursor(true);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // One clear after two sets leaves no override cursor at all.
    gateway.SetBusyCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
