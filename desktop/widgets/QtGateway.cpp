/*
 * Implements the gateway on Qt: message and input boxes, file and folder dialogs, the busy cursor,
 * the status line, the progress gauge and waits for background work. Every dialog goes through
 * RunDialog, so tests can answer it, and each public dialog call hides the main window's progress
 * panel for its wait through TProgressPause. The file dialog is Qt's non-native one, whose
 * confirmations are replaced by the gateway's own message boxes. WaitForWork and RunSteps keep
 * events flowing without user input, hold the input in a TInputHold that posts it back afterwards,
 * and use FWaiting so they do not nest.
 */
#include "widgets/QtGateway.h"

#include "BackgroundWork.h"
#include "widgets/DialogRunner.h"
#include "FileSystem.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// One message-box button: the flag that asks for it, the object name tests find it by, its caption
// with its mnemonic, the result it returns and the Qt role that places it.
struct TButtonSpec {
    TMsgDlgButtons Bit;
    const char* Name;
    const char* Caption;
    TModalResult Result;
    QMessageBox::ButtonRole Role;
};

// The order here is the order buttons are added to a box and the fallback order of DefaultButton.
const TButtonSpec kButtons[] = {
    {mbYes, "mbYes", "&Yes", mrYes, QMessageBox::YesRole},
    {mbNo, "mbNo", "&No", mrNo, QMessageBox::NoRole},
    {mbOK, "mbOK", "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "mbCancel", "Cancel", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "mbAbort", "&Abort", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "mbRetry", "&Retry", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "mbIgnore", "&Ignore", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "mbAll", "&All", mrAll, QMessageBox::YesRole},
    {mbNoToAll, "mbNoToAll", "N&o to All", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "mbYesToAll", "Yes to &All", mrYesToAll, QMessageBox::YesRole},
};

// Types other than these four get no icon.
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
        return QMessageBox::NoIcon;
    }
}

// The button Enter presses: OK, else Yes, else Retry, else the first one.
TMsgDlgButtons DefaultButton(TMsgDlgButtons buttons)
{
    // With mbYesNo this gives Yes; with mbAbort|mbIgnore none of the three is present, so the loop
    // below picks Abort, the first of kButtons in the set.
    for (const TMsgDlgButtons bit : {mbOK, mbYes, mbRetry})
        if (buttons & bit)
            return bit;
    for (const auto& spec : kButtons)
        if (buttons & spec.Bit)
            return spec.Bit;
    // An empty set gives 0: no default button.
    return 0;
}

// Leaves the caption empty, so the box shows the application name; it calls ShowMessageBox
// directly because its callers run inside a file dialog whose gateway call already holds the
// progress pause.
TModalResult Ask(QWidget* parent, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TMessageRequest request;
    request.Text = text.toStdString();
    request.Type = type;
    request.Buttons = buttons;
    return TQtGateway::ShowMessageBox(parent, request);
}

// Creates the folder with every missing folder above it, through the file system seam.
bool CreateFolderPath(const QString& path)
{
    // Relative paths are made absolute against the current folder, and "." and ".." parts removed,
    // before the walk up.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString folder = clean;
    // Walks up until an existing folder is found, collecting the missing levels top first: for
    // "/x/y/z" with only "/x" present, missing becomes "/x/y", "/x/y/z".
    while (!folder.isEmpty() && !FileSystem().FolderExists(folder.toStdString())) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        // At the root the parent is the folder itself; without this check the loop would never
        // end.
        if (parent == folder)
            break;
        folder = parent;
    }
    // Creation stops at the first level that fails, leaving the levels above it in place.
    for (const QString& level : missing)
        if (!FileSystem().CreateFolder(level.toStdString()))
            return false;
    // The outcome is checked with QFileInfo on the disk itself, not through FileSystem().
    return QFileInfo(clean).isDir();
}

// Qt's own file dialog, whose questions and refusals are our message boxes (so they go through
// the dialog runner) rather than the ones Qt would run in a loop of their own.
class TCheckedFileDialog : public QFileDialog
{
public:
    // Non-native, so the dialog is an ordinary QDialog that RunDialog and test handlers can drive,
    // and whose accept() below is called; Qt's own replace question is turned off because Check
    // asks it.
    TCheckedFileDialog(QWidget* parent, bool overwritePrompt, bool allowCreate)
        : QFileDialog(parent), FOverwritePrompt(overwritePrompt), FAllowCreate(allowCreate)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    // When Check refuses, the dialog stays open for another choice; an empty selection is left to
    // Qt's own accept.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !Check(files))
            return;
        QFileDialog::accept();
    }

private:
    // Chooses the checks by file mode; each refusal tells the person why, except a No to a
    // question, which tells nothing.
    bool Check(const QStringList& files)
    {
        switch (fileMode()) {
        case QFileDialog::Directory: {
            const QString& folder = files.first();
            if (QFileInfo(folder).isDir())
                return true;
            // Folders may only be created when the request allows it; SelectFolder passes that
            // flag, FileDialog always passes false.
            if (!FAllowCreate) {
                Ask(this, QDir::toNativeSeparators(folder) + TQtGateway::kFolderMissing, mtWarning, mbOK);
                return false;
            }
            if (Ask(this, QDir::toNativeSeparators(folder) + TQtGateway::kCreateFolderQuestion,
                    mtConfirmation, mbYesNo) != mrYes)
                return false;
            if (CreateFolderPath(folder))
                return true;
            Ask(this, QDir::toNativeSeparators(folder) + TQtGateway::kCreateFolderFailed, mtError, mbOK);
            return false;
        }
        // The first selected file that does not exist is named, and the dialog stays open.
        case QFileDialog::ExistingFile:
        case QFileDialog::ExistingFiles:
            for (const QString& file : files)
                if (!QFileInfo::exists(file)) {
                    Ask(this, QFileInfo(file).fileName() + TQtGateway::kFileMissing, mtWarning, mbOK);
                    return false;
                }
            return true;
        // AnyFile and other modes: only a save with the prompt on, onto an existing file that is
        // not a folder, asks; No keeps the dialog open.
        default: {
            const QFileInfo info(files.first());
            if (acceptMode() != QFileDialog::AcceptSave || !FOverwritePrompt || !info.exists() ||
                info.isDir())
                return true;
            return Ask(this, info.fileName() + TQtGateway::kReplaceQuestion, mtWarning, mbYesNo) == mrYes;
        }
        }
    }

    bool FOverwritePrompt;
    bool FAllowCreate;
};

// While it lives, holds the input, closes and quitting that reach the application's objects, and
// hands them on in their order when released. Moves, hovers and drags are dropped: the next move
// says where the pointer is, and a drag cannot wait.
class TInputHold : public QObject
{
public:
    // Filtering on the application sees the events sent to every object of the program.
    TInputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~TInputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    TInputHold(const TInputHold&) = delete;
    TInputHold& operator=(const TInputHold&) = delete;

    // Stops holding and posts what was held to the objects that still exist.
    void Release()
    {
        // The filter goes first, so the events posted below are not caught and held again.
        QCoreApplication::instance()->removeEventFilter(this);
        // Receivers deleted during the hold have a null QPointer and lose their events; the rest
        // are posted in the order they arrived.
        for (auto& [receiver, event] : FHeld)
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        FHeld.clear();
    }

protected:
    // The filter does not own the event, so a clone is kept, and returning true keeps the original
    // from its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
        case QEvent::Close:
        case QEvent::Quit:
            FHeld.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
            return true;
        // Swallowed and not replayed: a later event of the same kind gives the current state.
        case QEvent::ShortcutOverride:
        case QEvent::MouseMove:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::ToolTip:
        case QEvent::StatusTip:
        case QEvent::WhatsThis:
            return true;
        // Paints, timers, posted calls and the like pass, so the wait's own loop keeps working.
        default:
            return false;
        }
    }

private:
    // QPointer turns null when its receiver is deleted, which Release checks.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FHeld;
};

// While a box or dialog waits for the person, no work runs: the main window's progress panel,
// which a command may have shown for the work to come, is hidden for the wait and shown again
// after it.
class TProgressPause
{
public:
    // Only a panel that is shown is hidden and remembered; a hidden or missing one is set to null
    // here, so the destructor shows again only what this hid.
    explicit TProgressPause(QMainWindow* window)
        : FPanel(window ? window->findChild<QWidget*>(TQtGateway::kGaugePanelName) : nullptr)
    {
        if (FPanel && !FPanel->isHidden())
            FPanel->hide();
        else
            FPanel = nullptr;
    }
    ~TProgressPause()
    {
        if (FPanel)
            FPanel->show();
    }
    TProgressPause(const TProgressPause&) = delete;
    TProgressPause& operator=(const TProgressPause&) = delete;

private:
    // A QPointer, so a panel deleted during the wait is not touched.
    QPointer<QWidget> FPanel;
};

} // namespace

TQtGateway::TQtGateway(QMainWindow* mainWindow) : FMainWindow(mainWindow) {}

// Pops every wait cursor still pushed by SetBusyCursor(true).
TQtGateway::~TQtGateway()
{
    while (FBusyDepth > 0) {
        QApplication::restoreOverrideCursor();
        --FBusyDepth;
    }
}

// Builds a QMessageBox from the request, runs it and maps the clicked button back to its modal
// result.
TModalResult TQtGateway::ShowMessageBox(QWidget* parent, const TMessageRequest& request)
{
    QMessageBox box(IconOf(request.Type),
                    request.Caption.empty() ? QApplication::applicationName() : Q(request.Caption),
                    Q(request.Text), QMessageBox::NoButton, parent);
    // The common object name lets a test handler answer every gateway message box.
    box.setObjectName(kMessageBoxName);
    // Plain text, so markup in the message shows as it is written.
    box.setTextFormat(Qt::PlainText);
    // A box without buttons still gets one way out.
    const TMsgDlgButtons wanted = request.Buttons ? request.Buttons : mbOK;
    // Taken from the buttons as asked (0 when none); it is the answer for Escape and for closing
    // without a button.
    const TModalResult safest = SafestAnswer(request.Buttons);
    const TMsgDlgButtons asked = request.DefaultButton;
    // x & (x - 1) clears the lowest set bit, so this holds only for a single flag present in the
    // box: mbNo in mbYesNo passes, mbYes|mbNo does not and falls back to DefaultButton.
    const bool oneOfTheBox = asked != 0 && (asked & (asked - 1)) == 0 && (wanted & asked);
    const TMsgDlgButtons defaultButton = oneOfTheBox ? asked : DefaultButton(wanted);
    std::vector<std::pair<QAbstractButton*, TModalResult>> buttons;
    for (const auto& spec : kButtons) {
        if (!(wanted & spec.Bit))
            continue;
        QPushButton* button = box.addButton(spec.Caption, spec.Role);
        button->setObjectName(spec.Name);
        buttons.emplace_back(button, spec.Result);
        // When no button's result matches the safest answer, the box has no escape button.
        if (spec.Result == safest)
            box.setEscapeButton(button);
        if (spec.Bit == defaultButton)
            box.setDefaultButton(button);
    }
    // The dialog's result is ignored: QMessageBox's result does not tell which of our buttons was
    // clicked, so clickedButton() decides.
    RunDialog(box);
    for (const auto& [button, result] : buttons)
        if (button == box.clickedButton())
            return request.Buttons ? result : safest;
    // Closed without a button, as when the dialog runner rejects an unanswered box.
    return safest;
}

// Parented on the main window, with the progress panel hidden while the box waits.
TModalResult TQtGateway::Message(const TMessageRequest& request)
{
    const TProgressPause pause(FMainWindow);
    return ShowMessageBox(FMainWindow, request);
}

// On Cancel, false is returned and `value` keeps what it held.
bool TQtGateway::Input(const TInputRequest& request, std::string& value)
{
    const TProgressPause pause(FMainWindow);
    QInputDialog dialog(FMainWindow);
    dialog.setObjectName(kInputBoxName);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(Q(request.Caption));
    dialog.setLabelText(Q(request.Prompt));
    dialog.setTextValue(Q(request.Value));
    if (RunDialog(dialog) != QDialog::Accepted)
        return false;
    value = dialog.textValue().toStdString();
    return true;
}

// Turns "description|patterns|..." pairs into Qt's ";;"-joined filter: "Text files
// (*.txt)|*.txt;*.log|All|*.*" gives "Text files (*.txt *.log);;All (*.*)"; an odd part left over
// at the end is ignored.
QString TQtGateway::QtFilter(const std::string& filter)
{
    const QStringList parts = Q(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // Qt reads the patterns from the parentheses, so a description that shows them already
        // has them replaced rather than repeated.
        QString description = parts[i].trimmed();
        const auto open = description.lastIndexOf('(');
        // open > 0, so a description that begins with "(" is kept whole.
        if (open > 0 && description.endsWith(')'))
            description = description.left(open).trimmed();
        filters << description + " (" + patterns + ")";
    }
    return filters.join(";;");
}

// "c:" or "c:\", in any letter case, start in the home folder; any other text is used as it is.
QString TQtGateway::StartFolder(const std::string& folder)
{
    const QString text = Q(folder);
    if (text.compare("c:", Qt::CaseInsensitive) == 0 || text.compare("c:\\", Qt::CaseInsensitive) == 0)
        return QDir::homePath();
    return text;
}

bool TQtGateway::FileDialog(const TFileDialogRequest& request, TFileDialogResult& result)
{
    const TProgressPause pause(FMainWindow);
    const bool save = request.Kind == fdSave;
    // Creating folders matters only in Directory mode, which this dialog never uses.
    TCheckedFileDialog dialog(FMainWindow, request.OverwritePrompt, false);
    dialog.setObjectName(save ? kSaveDialogName : kOpenDialogName);
    dialog.setWindowTitle(request.Title.empty() ? QString(save ? kSaveTitle : kOpenTitle) : Q(request.Title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // In an open dialog MultiSelect wins over FileMustExist; a save always takes any name.
    if (!save)
        dialog.setFileMode(request.MultiSelect     ? QFileDialog::ExistingFiles
                           : request.FileMustExist ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // The request's folder comes first, then the folder of this gateway's last accepted file
    // choice, then Qt's default.
    if (!request.InitialDir.empty())
        dialog.setDirectory(StartFolder(request.InitialDir));
    else if (!FLastFolder.isEmpty())
        dialog.setDirectory(FLastFolder);
    const QString filter = QtFilter(request.Filter);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    if (!request.DefaultExt.empty())
        dialog.setDefaultSuffix(Q(request.DefaultExt));
    // Read back from the dialog, so the 1-based index counts the filters as Qt split them.
    const QStringList filters = dialog.nameFilters();
    // An index out of range leaves Qt's own choice of filter.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    if (!request.FileName.empty())
        dialog.selectFile(Q(request.FileName));
    if (RunDialog(dialog) != QDialog::Accepted)
        return false;
    result.Files.clear();
    for (const QString& file : dialog.selectedFiles())
        result.Files.push_back(file.toStdString());
    if (!result.Files.empty())
        FLastFolder = QFileInfo(dialog.selectedFiles().constFirst()).absolutePath();
    // A selected filter not in the list gives indexOf -1, hence 0, and the request's index is kept
    // instead.
    result.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.FilterIndex < 1)
        result.FilterIndex = request.FilterIndex;
    // An accepted dialog with no file counts as cancelled.
    return !result.Files.empty();
}

// Check asks about a missing folder, and creates it only when request.AllowCreate is set, before
// the dialog may close.
bool TQtGateway::SelectFolder(const TFolderRequest& request, std::string& folder)
{
    const TProgressPause pause(FMainWindow);
    TCheckedFileDialog dialog(FMainWindow, false, request.AllowCreate);
    dialog.setObjectName(kFolderDialogName);
    dialog.setWindowTitle(request.Caption.empty() ? QString(kFolderTitle) : Q(request.Caption));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.StartFolder.empty())
        dialog.setDirectory(StartFolder(request.StartFolder));
    if (RunDialog(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    folder = chosen.first().toStdString();
    return true;
}

// Each true pushes one more wait cursor; one false pops them all: true, true, false leaves none.
void TQtGateway::SetBusyCursor(bool busy)
{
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
    // Without a main window there is no status bar to write to.
    if (!FMainWindow)
        return;
    QStatusBar* bar = FMainWindow->statusBar();
    bar->showMessage(Q(text));
    // The work a hint tells of holds the event loop: the line is painted at once.
    if (bar->isVisible())
        bar->repaint();
}

// Looks for a bar of that name first, such as one the main window placed in its progress panel,
// and else adds one to the status bar; the result is kept in FGauge for later calls.
QProgressBar* TQtGateway::Gauge()
{
    if (!FGauge && FMainWindow) {
        FGauge = FMainWindow->findChild<QProgressBar*>(kGaugeName);
        if (!FGauge) {
            FGauge = new QProgressBar(FMainWindow->statusBar());
            FGauge->setObjectName(kGaugeName);
            FMainWindow->statusBar()->addWidget(FGauge);
        }
    }
    return FGauge;
}

void TQtGateway::Progress(const TProgressState& state)
{
    QProgressBar* gauge = Gauge();
    if (!gauge)
        return;
    // The range is set first: QProgressBar ignores a value outside its current range.
    gauge->setRange(state.Min, state.Max);
    gauge->setValue(state.Position);
    // The main window's gauge sits in a panel that its long commands show and hide around their
    // work; the file module only drives the bar, so the panel's visibility is left to them.
    const QWidget* panel = gauge->parentWidget();
    if (!panel || panel->objectName() != kGaugePanelName)
        gauge->setVisible(state.Visible);
}

// Runs a local event loop, without user input, until the work ends, delivering its reports
// whenever it wakes the loop.
void TQtGateway::WaitForWork(TBackgroundWork& work)
{
    // A nested wait, or one without an application, takes the base class's way of waiting.
    if (FWaiting || !QCoreApplication::instance()) {
        TGateway::WaitForWork(work);
        return;
    }
    FWaiting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QProgressBar* gauge = Gauge();
    // Only the named progress panel is shown for the wait and put back to its earlier visibility
    // afterwards.
    QWidget* panel = gauge ? gauge->parentWidget() : nullptr;
    if (panel && panel->objectName() != kGaugePanelName)
        panel = nullptr;
    const bool panelWasVisible = panel && panel->isVisible();
    if (panel)
        panel->show();

    TInputHold hold;
    {
        QEventLoop loop;
        // The work wakes the loop for every report and at its end; the call it posts is dropped
        // with the loop when the wait is over.
        const auto check = [&work, &loop] {
            work.Deliver();
            if (work.Ended())
                loop.quit();
        };
        // Queued, so `check` runs in the loop on its own thread, whichever thread calls the wake.
        work.SetWake([&loop, check] { QMetaObject::invokeMethod(&loop, check, Qt::QueuedConnection); });
        // Input from the window system stays in its queue, in its order, until the program's own
        // loop takes it again; what reaches the objects otherwise is held by `hold`. A request to
        // end every loop (the application quitting) does not end the wait before the work.
        while (!work.Ended())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The wake is removed before the loop goes, so a later report cannot post to a destroyed
        // loop.
        work.SetWake({});
    }
    // Hands over whatever arrived after the last check.
    work.Deliver();

    if (panel)
        panel->setVisible(panelWasVisible);
    QApplication::restoreOverrideCursor();
    FWaiting = false;
    // The held input is posted only after the cursor and flag are restored; it is delivered when
    // the caller's own loop runs again.
    hold.Release();
}

// Calls `step` until it returns true, processing events other than user input between calls.
void TQtGateway::RunSteps(const std::function<bool()>& step)
{
    if (FWaiting || !QCoreApplication::instance()) {
        TGateway::RunSteps(step);
        return;
    }
    FWaiting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TBackgroundWork::TStepsScope steps;
    TInputHold hold;
    // Shared by the normal and the exceptional exit, so the cursor, the flag and the held input
    // are restored either way.
    const auto end = [&] {
        QApplication::restoreOverrideCursor();
        FWaiting = false;
        hold.Release();
    };
    try {
        // The steps run from here, not from an event: what one raises goes on to the caller.
        while (!step())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } catch (...) {
        end();
        throw;
    }
    end();
}

// Unlike the waits, this handles user input too.
void TQtGateway::ProcessMessages()
{
    QApplication::processEvents();
}

// Asks the main loop to exit; during a wait the hold keeps the Quit event until it is released.
void TQtGateway::Terminate()
{
    QCoreApplication::quit();
}
