/*
 * Carries the program's gateway requests into Qt. Message, input, file and folder requests become
 * modal Qt dialogs parented to the main window, while the busy cursor, status hint and progress
 * gauge act on the application and that window's status bar. The window is held through a
 * QPointer, so once it is gone, dialogs open without a parent and the hint and gauge do nothing.
 * The busy cursor is a counted stack of override cursors, emptied when cleared and on destruction.
 * A bar-separated filter string is rewritten into Qt's name-filter form before a file dialog
 * opens.
 */
#include "QtGateway.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <utility>
#include <vector>

namespace
{

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// One possible message-box button: the request bit that asks for it, its caption (an ampersand
// marks the shortcut), the result it returns and the role Qt lays it out by.
struct TButtonSpec {
    TMsgDlgButtons Bit;
    const char* Caption;
    TModalResult Result;
    QMessageBox::ButtonRole Role;
};

// Buttons are added in this table's order, whatever order the bits were combined in, so the table
// fixes the order of buttons in the box.
const TButtonSpec kButtons[] = {
    {mbYes, "&Yes", mrYes, QMessageBox::YesRole},
    {mbNo, "&No", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancel", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abort", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Retry", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignore", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&All", mrAll, QMessageBox::YesRole},
    {mbNoToAll, "N&o to All", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Yes to &All", mrYesToAll, QMessageBox::YesRole},
};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        // Types without a case here show no icon.
        return QMessageBox::NoIcon;
    }
}

} // namespace

TQtGateway::TQtGateway(QMainWindow* mainWindow) : FMainWindow(mainWindow) {}

TQtGateway::~TQtGateway()
{
    // Pops every override cursor this gateway pushed, so a busy cursor still set does not outlive
    // it.
    while (FBusyDepth > 0) {
        QApplication::restoreOverrideCursor();
        --FBusyDepth;
    }
}

TModalResult TQtGateway::Message(const TMessageRequest& request)
{
    QMessageBox box(IconOf(request.Type),
                    request.Caption.empty() ? QApplication::applicationName() : Q(request.Caption),
                    Q(request.Text), QMessageBox::NoButton, FMainWindow);
    // A box without buttons still gets one way out.
    const TMsgDlgButtons wanted = request.Buttons ? request.Buttons : mbOK;
    // Computed from the buttons as requested, not from `wanted`; the button giving this answer
    // becomes the escape button, so Escape answers with it.
    const TModalResult safest = SafestAnswer(request.Buttons);
    std::vector<std::pair<QAbstractButton*, TModalResult>> buttons;
    for (const auto& spec : kButtons) {
        if (!(wanted & spec.Bit))
            continue;
        QPushButton* button = box.addButton(spec.Caption, spec.Role);
        buttons.emplace_back(button, spec.Result);
        if (spec.Result == safest)
            box.setEscapeButton(button);
    }
    box.exec();
    for (const auto& [button, result] : buttons)
        if (button == box.clickedButton())
            return request.Buttons ? result : safest;
    // Reached when the clicked button is none of ours, for example when the box was closed without
    // a click and no escape button was set.
    return safest;
}

bool TQtGateway::Input(const TInputRequest& request, std::string& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(FMainWindow, Q(request.Caption), Q(request.Prompt),
                                               QLineEdit::Normal, Q(request.Value), &ok);
    // On cancel, `value` keeps what it held.
    if (ok)
        value = text.toStdString();
    return ok;
}

QString TQtGateway::QtFilter(const std::string& filter)
{
    const QStringList parts = Q(filter).split('|');
    QStringList filters;
    // Parts pair up as description and patterns. Example: "Text|*.A;*.B|Other|*.C" splits into
    // four parts, giving (Text, *.A;*.B) and (Other, *.C). A trailing unpaired part is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // Qt reads the patterns from the parentheses, so a description that shows them already
        // has them replaced rather than repeated.
        QString description = parts[i].trimmed();
        const auto open = description.lastIndexOf('(');
        // open > 0 keeps a description that starts with '(' whole. Example: "Text (*.txt)" becomes
        // "Text", and the line below then rebuilds "Text (*.txt)" from the patterns.
        if (open > 0 && description.endsWith(')'))
            description = description.left(open).trimmed();
        filters << description + " (" + patterns + ")";
    }
    return filters.join(";;");
}

bool TQtGateway::FileDialog(const TFileDialogRequest& request, TFileDialogResult& result)
{
    QFileDialog dialog(FMainWindow, Q(request.Title), Q(request.InitialDir), QtFilter(request.Filter));
    dialog.setAcceptMode(request.Kind == fdSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save dialogs keep Qt's default file mode.
    if (request.Kind == fdOpen)
        dialog.setFileMode(request.MultiSelect     ? QFileDialog::ExistingFiles
                           : request.FileMustExist ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
    if (!request.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.DefaultExt.empty())
        dialog.setDefaultSuffix(Q(request.DefaultExt));
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1, as in the filter string. An index out of range leaves Qt's own
    // choice of filter.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    if (!request.FileName.empty())
        dialog.selectFile(Q(request.FileName));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    result.Files.clear();
    for (const QString& file : dialog.selectedFiles())
        result.Files.push_back(file.toStdString());
    // indexOf gives -1 for a filter not in the list, which becomes 0 here and is then replaced by
    // the requested index.
    result.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.FilterIndex < 1)
        result.FilterIndex = request.FilterIndex;
    // An accepted dialog that returns no file still reports no choice.
    return !result.Files.empty();
}

bool TQtGateway::SelectFolder(const TFolderRequest& request, std::string& folder)
{
    const QString chosen =
        QFileDialog::getExistingDirectory(FMainWindow, Q(request.Caption), Q(request.StartFolder));
    // An empty path means the dialog was cancelled, and `folder` is left unchanged.
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

void TQtGateway::SetBusyCursor(bool busy)
{
    // Each busy call pushes one more wait cursor, while one clearing call pops them all. So nested
    // busy calls need only a single clear, and a clear with none pushed does nothing.
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++FBusyDepth;
    } else {
        while (FBusyDepth > 0) {
            QApplication::restoreOverrideCursor();
            --FBusyDepth;
        }
    }
}

void TQtGateway::StatusHint(const std::string& text)
{
    if (FMainWindow)
        FMainWindow->statusBar()->showMessage(Q(text));
}

void TQtGateway::Progress(const TProgressState& state)
{
    if (!FMainWindow)
        return;
    // Built once, on first use, inside the status bar. If the status bar destroys it, the QPointer
    // turns null and the next call builds it again.
    if (!FGauge) {
        FGauge = new QProgressBar(FMainWindow->statusBar());
        FMainWindow->statusBar()->addWidget(FGauge);
    }
    FGauge->setRange(state.Min, state.Max);
    FGauge->setValue(state.Position);
    FGauge->setVisible(state.Visible);
}

void TQtGateway::ProcessMessages()
{
    // Lets pending events such as repaints and input run in the middle of a long task.
    QApplication::processEvents();
}

void TQtGateway::Terminate()
{
    QCoreApplication::quit();
}
