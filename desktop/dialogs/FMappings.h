#pragma once
// The startup view definition editor: the current project's Mappings text in a plain-text editor;
// OK stores the edited lines and marks the project modified, Cancel changes nothing.
// User-interface thread only.

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class TMultiDoc;

class TfmMappings : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmMappings";
    static constexpr const char* kCaption = "Startup View Definition";
    // Shown instead of the editor when no project is current.
    static constexpr const char* kNoProject = "A project view must be visible to indicate \r\n"
                                              "                 which project to use.";

    explicit TfmMappings(const std::vector<std::string>& mappings, QWidget* parent = nullptr);

    QPlainTextEdit* Editor() const { return FEditor; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    // The editor's text as lines.
    std::vector<std::string> Lines() const;

private:
    QPlainTextEdit* FEditor;
    QPushButton* FOk;
    QPushButton* FCancel;
};

// The editor on the current project's Mappings text (through the dialog runner); without a current
// project the person is told to show a view of the project first.
void EditMappings(TMultiDoc* docs, QWidget* parent);
