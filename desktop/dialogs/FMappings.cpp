/*
 * Edits a project's Mappings lines as one plain text. The constructor joins the lines with
 * newlines into the editor, and Lines splits the edited text back through UtlWP::BytesToStrings.
 * EditMappings copies the result into the project only on OK, and then marks the project's manager
 * modified when it has one.
 */
#include "dialogs/FMappings.h"

#include "widgets/DialogRunner.h"

#include "Gateway.h"
#include "QZip.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmMappings::TfmMappings(const std::vector<std::string>& mappings, QWidget* parent)
    : QDialog(parent), FEditor(new QPlainTextEdit(this))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    FEditor->setObjectName("Memo1");
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus instead of typing a tab character, so the buttons can be reached from the
    // keyboard.
    FEditor->setTabChangesFocus(true);
    QStringList text;
    for (const std::string& line : mappings)
        text << QString::fromStdString(line);
    FEditor->setPlainText(text.join('\n'));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FOk = buttons->button(QDialogButtonBox::Ok);
    FOk->setObjectName("btnOK");
    FOk->setDefault(true);
    FCancel = buttons->button(QDialogButtonBox::Cancel);
    FCancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FEditor, 1);
    layout->addWidget(buttons);
    resize(560, 420);
    FEditor->setFocus();
}

std::vector<std::string> TfmMappings::Lines() const
{
    return UtlWP::BytesToStrings(FEditor->toPlainText().toStdString());
}

void EditMappings(TMultiDoc* docs, QWidget* parent)
{
    // A null document set counts the same as having no current project.
    TViewSet* project = docs ? docs->CurrentViewSet() : nullptr;
    if (!project) {
        MessageDlg(TfmMappings::kNoProject, mtInformation, mbOK);
        return;
    }
    TfmMappings dialog(project->Mappings, parent);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    project->Mappings = dialog.Lines();
    // A project without a manager still takes the new lines; only the modified flag is skipped.
    if (project->ProjectManager)
        project->ProjectManager->SetModified(true);
}
