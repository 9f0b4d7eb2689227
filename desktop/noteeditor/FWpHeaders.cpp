/*
 * Edits a document's header and footer in a modal window: two tabbed editors (header at tab 0,
 * footer at tab 1), a page-mode box and date and time format boxes. EditHeadersFooters copies both
 * texts into the editors, runs the window, then reads the page mode and formats back from the
 * boxes and copies both texts out. The File and Edit menus act on the editor of the visible tab,
 * and each tab remembers its own file in FFiles. Each tab's Pg button first applies the format
 * boxes to the program, so inserted date and time fields show in those formats.
 */
#include "noteeditor/FWpHeaders.h"

#include "DateTime.h"
#include "widgets/DialogRunner.h"
#include "noteeditor/EditorPanels.h"
#include "noteeditor/FWpEditorWindow.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "noteeditor/NoteEditor.h"
#include "WPFormat.h"
#include "WPPrint.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "richtext/UtlWP.h"
#include "widgets/FileToSave.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{

// Date and time formats the boxes offer; any other typed format is taken as it stands.
const std::array<const char*, 4> kDateFormats{"MM/DD/YY", "MMMM D, YYYY", "YYMMDD", "DD-MMM-YY"};
const std::array<const char*, 3> kTimeFormats{"hh:nn", "hh:nn:ss", "h:nn  am/pm"};

// The entries of the field menu and the fields they insert.
struct TFieldEntry {
    const char* Name;
    const char* Caption;
    const char* Instruction;
    // True puts a separator above the entry, which sets the time and date entries, and then the
    // page count, apart from the page fields.
    bool SeparatorBefore;
};
// The menu lists the entries in this order; each action gets Name as its object name and inserts
// Instruction.
const std::array<TFieldEntry, 6> kFieldEntries{{
    {"miPageNumber", "Page Number", WPPrint::kFieldPage, false},
    {"miPriorPage", "Prior Page", WPPrint::kFieldPriorPage, false},
    {"miNextPage", "Next Page", WPPrint::kFieldNextPage, false},
    {"miTime", "Time", WPPrint::kFieldTime, true},
    {"miDate", "Date", WPPrint::kFieldDate, false},
    {"miNumberOfPages", "Number of Pages", WPPrint::kFieldNumPages, true},
}};

// A header or footer editor: its text is laid out between the margins its ruler shows, the page's
// margins in proportion to the editor's width as the ruler draws the page above it (both span the
// same width), not from the window's edge.
class THeaderFooterEditor : public TNoteEditor
{
public:
    using TNoteEditor::TNoteEditor;

    // Worked example: width 602, paper 12240 twips, left and right margins 1440, inset 5. The
    // scale is 600/12240, textLeft is 1 + round(70.6) = 72 and textRight is 1 + round(529.4) =
    // 530. That gives viewport margins of 67 on the left and 602 - 5 - 530 = 67 on the right.
    void FitToRuler()
    {
        const WPFormat::TPageSettings& page = RichText().Page();
        // A page with no width, or one whose margins meet, leaves the viewport margins as they
        // were.
        if (page.PaperWidth <= 0 || page.MarginLeft + page.MarginRight >= page.PaperWidth)
            return;
        // The ruler maps a position on the page to 1 + twips * (width - 2) / paper width. A vertical
        // scroll bar takes its width from the right margin: counting it would change the margins
        // with every change of the bar, and the bar with every change of the margins.
        const double scale = (width() - 2) / static_cast<double>(page.PaperWidth);
        // The frame and the document margin already pad the text, so they are taken off both
        // margins, which are clamped at 0.
        const int inset = frameWidth() + static_cast<int>(document()->documentMargin());
        const int textLeft = 1 + static_cast<int>(std::lround(page.MarginLeft * scale));
        const int textRight = 1 + static_cast<int>(std::lround((page.PaperWidth - page.MarginRight) * scale));
        const QMargins margins(std::max(0, textLeft - inset), 0, std::max(0, width() - inset - textRight), 0);
        // Setting equal margins again would only lay the editor out once more.
        if (viewportMargins() != margins)
            setViewportMargins(margins);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TNoteEditor::resizeEvent(event);
        FitToRuler();
    }
};

// The file dialogs of the note editor window.
constexpr const char* kFileFilter = TfmWordPad::kFileFilter;

// Gives the lower-cased text after the position ExtensionStart returns, or "" when it finds none;
// for example "Notes.HTM" gives "htm", which SaveFile uses to pick the format.
std::string LowerExtension(const std::string& path)
{
    const size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? std::string() : UtlStr::LowerCase(path.substr(dot + 1));
}

// The window of EditHeadersFooters.
class TfmWordPadDBL : public QDialog
{
public:
    // The editors are made before BuildFieldMenu, but the Pg lambdas only reach FFieldMenu when
    // clicked, by which time it exists. Done accepts the window; Close Window and Escape end it
    // too, and EditHeadersFooters takes the contents either way.
    explicit TfmWordPadDBL(QWidget* parent) : QDialog(parent)
    {
        setObjectName("TfmWordPadDBL");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto* menus = new QMenuBar(this);
        layout->setMenuBar(menus);
        BuildMenus(*menus);

        FPages = new QTabWidget(this);
        FPages->setObjectName("PageControl1");
        FPages->setDocumentMode(true);
        FEditors[0] = BuildPage("tsHeader", "Header", "ExtraEditor1", "WPToolButton1");
        FEditors[1] = BuildPage("tsFooter", "Footer", "ExtraEditor2", "WPToolButton2");
        layout->addWidget(FPages, 1);

        auto* panel = new QWidget(this);
        panel->setObjectName("Panel4");
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(8, 6, 8, 6);
        FPageMode = new QComboBox(panel);
        FPageMode->setObjectName("cbPageMode");
        // Editable with NoInsert: a typed mode stays the current text without joining the list,
        // and EditHeadersFooters reads that text through ModeOfText.
        FPageMode->setEditable(true);
        FPageMode->setInsertPolicy(QComboBox::NoInsert);
        std::vector<std::string> modes;
        UtlWP_PageMode::FillList(modes);
        for (const std::string& mode : modes)
            FPageMode->addItem(QString::fromStdString(mode));
        FPageMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        row->addWidget(FPageMode);
        row->addSpacing(12);
        FDateFormat =
            FormatBox("cbDateFormat", std::vector<const char*>(kDateFormats.begin(), kDateFormats.end()));
        FTimeFormat =
            FormatBox("cbTimeFormat", std::vector<const char*>(kTimeFormats.begin(), kTimeFormats.end()));
        auto* dateLabel = new QLabel("Date Format", panel);
        dateLabel->setBuddy(FDateFormat);
        auto* timeLabel = new QLabel("Time Format", panel);
        timeLabel->setBuddy(FTimeFormat);
        row->addWidget(dateLabel);
        row->addWidget(FDateFormat);
        row->addSpacing(12);
        row->addWidget(timeLabel);
        row->addWidget(FTimeFormat);
        row->addStretch(1);
        auto* done = new QPushButton("Done", panel);
        done->setObjectName("btnDone");
        done->setDefault(true);
        done->setAutoDefault(true);
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        row->addWidget(done);
        layout->addWidget(panel);

        BuildFieldMenu();
        setTabOrder(FEditors[0], FEditors[1]);
        setTabOrder(FEditors[1], FPageMode);
        setTabOrder(FPageMode, FDateFormat);
        setTabOrder(FDateFormat, FTimeFormat);
        setTabOrder(FTimeFormat, done);
        resize(760, 460);
    }

    // Page 0 is the header and page 1 the footer; any other index is out of the array's range.
    TNoteEditor& Editor(int page) { return *FEditors[page]; }
    QComboBox& PageModeBox() { return *FPageMode; }
    QComboBox& DateBox() { return *FDateFormat; }
    QComboBox& TimeBox() { return *FTimeFormat; }

    // The program's formats := the boxes' (the long ones := the short ones).
    void ApplyFormats()
    {
        // Called both before each field insertion and once after the window closes, so the program
        // ends with the formats the boxes showed last.
        SetProgramDateTimeFormats(FDateFormat->currentText().toStdString(),
                                  FTimeFormat->currentText().toStdString());
    }

private:
    // Editable with NoInsert, so a format typed outside the list is kept as the current text and
    // applied as it stands.
    QComboBox* FormatBox(const char* name, const std::vector<const char*>& entries)
    {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const char* entry : entries)
            box->addItem(entry);
        box->setMinimumContentsLength(12);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return box;
    }

    // Each tab stacks a toolbar holding the Pg button, a ruler bound to the editor, the editor and
    // a status bar. The editor is returned so the constructor can store it in FEditors.
    TNoteEditor* BuildPage(const char* name, const char* caption, const char* editorName,
                           const char* buttonName)
    {
        auto* page = new QWidget(FPages);
        page->setObjectName(name);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QToolBar(page);
        auto* pg = new QToolButton(bar);
        pg->setObjectName(buttonName);
        pg->setText("Pg");
        pg->setToolTip("Insert a page number, date or time field");
        bar->addWidget(pg);
        column->addWidget(bar);
        auto* editor = new THeaderFooterEditor(page);
        editor->setObjectName(editorName);
        connect(editor, &TNoteEditor::RichTextShown, editor, &THeaderFooterEditor::FitToRuler);
        column->addWidget(new TRulerBar(editor, page));
        column->addWidget(editor, 1);
        auto* status = new QStatusBar(page);
        status->setSizeGripEnabled(false);
        column->addWidget(status);
        // blockNumber counts paragraphs, so "Line" is the 1-based paragraph and "Column" the
        // 1-based position within it, not a wrapped screen line.
        connect(editor, &QTextEdit::cursorPositionChanged, status, [editor, status] {
            const QTextCursor c = editor->textCursor();
            status->showMessage(
                QString("Line %1  Column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
        });
        connect(pg, &QToolButton::clicked, this, [this, pg] { PgClick(pg); });
        FPages->addTab(page, caption);
        return editor;
    }

    // Any index other than 1, including -1 when no tab is current, falls back to the header
    // editor.
    TNoteEditor& ActiveEditor()
    {
        const int index = FPages->currentIndex();
        return *FEditors[index == 1 ? 1 : 0];
    }

    void BuildMenus(QMenuBar& menus)
    {
        QMenu* file = menus.addMenu("&File");
        file->setObjectName("File1");
        AddAction(*file, "miNew", "&New", QKeySequence("Ctrl+N"), [this] { NewText(); });
        AddAction(*file, "miOpen", "&Open", QKeySequence("Ctrl+O"), [this] { OpenFile(); });
        AddAction(*file, "miSave", "&Save", QKeySequence("Ctrl+S"), [this] { SaveFile(false); });
        AddAction(*file, "miSaveAs", "Save &As", QKeySequence(), [this] { SaveFile(true); });
        file->addSeparator();
        AddAction(*file, "miCloseWindow", "&Close Window", QKeySequence(), [this] { close(); });

        QMenu* edit = menus.addMenu("&Edit");
        edit->setObjectName("Edit1");
        AddAction(*edit, "miUndo", "&Undo", QKeySequence(), [this] { ActiveEditor().undo(); });
        edit->addSeparator();
        AddAction(*edit, "miCut", "Cu&t", QKeySequence("Ctrl+X"), [this] { ActiveEditor().cut(); });
        AddAction(*edit, "miCopy", "&Copy", QKeySequence("Ctrl+C"), [this] { ActiveEditor().copy(); });
        AddAction(*edit, "miPaste", "&Paste", QKeySequence("Ctrl+V"), [this] { ActiveEditor().paste(); });
        AddAction(*edit, "miClear", "Clea&r", QKeySequence(Qt::Key_Delete),
                  [this] { ActiveEditor().textCursor().removeSelectedText(); });
        AddAction(*edit, "miSelectAll", "Select &All", QKeySequence("Ctrl+A"),
                  [this] { ActiveEditor().selectAll(); });
    }

    template <typename F>
    void AddAction(QMenu& menu, const char* name, const char* caption, const QKeySequence& keys, F work)
    {
        // The action is connected with `this` as the context, so it stops running once the window
        // is destroyed.
        QAction* action = menu.addAction(caption);
        action->setObjectName(name);
        // An empty key sequence leaves the action reachable only through the menu.
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // The editors take Ctrl+C and the like themselves while they have the focus.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, work);
    }

    void BuildFieldMenu()
    {
        FFieldMenu = new QMenu(this);
        FFieldMenu->setObjectName("PopupMenu1");
        for (const TFieldEntry& entry : kFieldEntries) {
            if (entry.SeparatorBefore)
                FFieldMenu->addSeparator();
            QAction* action = FFieldMenu->addAction(entry.Caption);
            action->setObjectName(entry.Name);
            // The instruction is copied into each lambda, so every action inserts its own field.
            const QString instruction = entry.Instruction;
            connect(action, &QAction::triggered, this, [this, instruction] { InsertField(instruction); });
        }
    }

    void PgClick(QToolButton* button)
    {
        ApplyFormats();
        // The menu opens at the button's lower-left corner, under the button.
        FFieldMenu->popup(button->mapToGlobal(button->rect().bottomLeft()));
    }

    // Only date and time get display text, computed now as page 1 of 1; the page fields get an
    // empty text. SyncCaret follows the caret the rich text moved, and SignalChange reports the
    // edit, since InsertField works on the rich text rather than through the editor.
    void InsertField(const QString& instruction)
    {
        TNoteEditor& editor = ActiveEditor();
        // Date and time show in the program's formats; the page fields show their names until printed.
        const QString shown = instruction == WPPrint::kFieldDate || instruction == WPPrint::kFieldTime
                                  ? WPPrint::FieldText(instruction, 1, 1, WPPrint::LocalNow())
                                  : QString();
        editor.RichText().InsertField(instruction, shown);
        editor.SyncCaret();
        editor.SignalChange();
        editor.setFocus();
    }

    // Asks only when the tab's document is modified. Cancel, or a Save that fails or is cancelled,
    // leaves the text untouched; otherwise the body is cleared and the tab's file is forgotten, so
    // the next Save asks for a name.
    void NewText()
    {
        TNoteEditor& editor = ActiveEditor();
        if (editor.document()->isModified()) {
            const TModalResult answer =
                MessageDlg("Save the changes to the text?", mtConfirmation, mbYes | mbNo | mbCancel);
            if (answer == mrCancel)
                return;
            if (answer == mrYes && !SaveFile(false))
                return;
        }
        editor.RichText().ClearBody();
        editor.document()->setModified(false);
        FFiles[FPages->currentIndex() == 1 ? 1 : 0].clear();
    }

    // A cancelled dialog or a failed read leaves the editor as it was. Otherwise the body is
    // replaced by the file's data, the caret goes to the start, and the path is remembered for
    // this tab's later Save.
    void OpenFile()
    {
        TFileDialogRequest request;
        request.Kind = fdOpen;
        request.Filter = kFileFilter;
        request.FileMustExist = true;
        TFileDialogResult result;
        if (!Gateway().FileDialog(request, result) || result.Files.empty())
            return;
        const std::string path = result.Files.front();
        std::string bytes;
        if (!FileSystem().ReadFile(path, bytes)) {
            MessageDlg("The file " + path +
                           " could not be read. Check that it exists and that you may read it.",
                       mtError, mbOK);
            return;
        }
        TNoteEditor& editor = ActiveEditor();
        editor.RichText().ClearBody();
        editor.RichText().InsertData(bytes);
        editor.RichText().CaretToStart();
        editor.SyncCaret();
        editor.document()->setModified(false);
        FFiles[FPages->currentIndex() == 1 ? 1 : 0] = path;
    }

    // Returns false when the name dialog is cancelled or the write fails; NewText relies on this
    // to keep the text. A file named without an extension gets the one ExtensionOfFilter gives for
    // the chosen filter.
    bool SaveFile(bool askName)
    {
        const int page = FPages->currentIndex() == 1 ? 1 : 0;
        std::string path = FFiles[page];
        if (askName || path.empty()) {
            TFileDialogRequest request;
            request.Filter = kFileFilter;
            TFileToSave file;
            if (!ChooseFileToSave(request, TfmWordPad::ExtensionOfFilter, file))
                return false;
            path = file.Path;
        }
        // The extension picks the format: "htm" or "html" writes HTML, "txt" plain text, and any
        // other, none included, RTF; for example "notes.TXT" is written as plain text.
        const std::string ext = LowerExtension(path);
        TWPRichText& text = Editor(page).RichText();
        std::string bytes;
        if (ext == "htm" || ext == "html")
            bytes = text.ToHtml().toStdString();
        else if (ext == "txt")
            bytes = text.PlainText().toStdString();
        else
            bytes = text.SaveToRtf();
        if (!FileSystem().WriteFile(path, bytes)) {
            MessageDlg("The file " + path + " could not be written. Choose another folder or name.", mtError,
                       mbOK);
            return false;
        }
        // The path and the cleared modified flag are set only after a successful write, so a
        // failed Save As keeps the old name.
        FFiles[page] = path;
        Editor(page).document()->setModified(false);
        return true;
    }

    QTabWidget* FPages = nullptr;
    std::array<TNoteEditor*, 2> FEditors{};
    // Indexed like FEditors; an empty path means the tab's text has no file yet.
    std::array<std::string, 2> FFiles;
    QComboBox* FPageMode = nullptr;
    QComboBox* FDateFormat = nullptr;
    QComboBox* FTimeFormat = nullptr;
    QMenu* FFieldMenu = nullptr;
};

} // namespace

// The caption becomes the window title. Both texts are copied in and out, so the caller's header
// and footer stay unchanged until the window closes.
void EditHeadersFooters(TWPRichText& header, TWPRichText& footer, const std::string& caption, int& pageMode,
                        QWidget* parent)
{
    TfmWordPadDBL window(parent);
    window.setWindowTitle(QString::fromStdString(caption));
    const TFormatSettings& settings = FormatSettings();
    // The format boxes start at the program's short formats and the page-mode box at the text of
    // the current mode.
    window.DateBox().setCurrentText(QString::fromStdString(settings.ShortDateFormat));
    window.TimeBox().setCurrentText(QString::fromStdString(settings.ShortTimeFormat));
    window.PageModeBox().setCurrentText(QString::fromStdString(UtlWP_PageMode::ModeText(pageMode)));
    UtlWP::CopyRichText(header, window.Editor(0).RichText());
    UtlWP::CopyRichText(footer, window.Editor(1).RichText());
    // The copied-in texts count as unmodified, so New asks about saving only after the person has
    // edited.
    window.Editor(0).SetModified(false);
    window.Editor(1).SetModified(false);
    window.Editor(0).setFocus();

    RunDialog(window);

    // Whatever closed the window, what it shows is taken.
    pageMode = UtlWP_PageMode::ModeOfText(window.PageModeBox().currentText().toStdString());
    // The boxes' formats become the program's, as they also do each time Pg is pressed.
    window.ApplyFormats();
    UtlWP::CopyRichText(window.Editor(0).RichText(), header);
    UtlWP::CopyRichText(window.Editor(1).RichText(), footer);
}
