#pragma once
// The view's own actions on the selected item ("&Drop", "&Confirm", "&Update" of card mode): an
// actions section (name=value lines: Caption, Prompt, MoveTo, Warning, AddLine) says what to ask
// and where the item goes, a values section (cell name=value) what is written into the note's
// named table cells. The parts that need no window work on a rich text and take "now" from the
// clock seam, so that they run headless; TfmMDIChild::RunItemAction puts them together with the
// window.
//
// Values of a values line, as written into a cell:
//   "<INPUT>"        the prompt's answer, when the prompt ran and was accepted (else nothing)
//   other values     as a template's default values (DefaultCellText): "<CURRENTDATE>",
//                    "<NEXTWEEK>", a date-time format between "<" and ">", or the text itself;
//                    an empty value writes nothing
// User-interface thread only.

#include "UtlIniList.h"

#include <string>

class TWPRichText;
class TfmMDIChild;

namespace ItemActions
{
// Keys of an actions section (letter case ignored).
inline constexpr const char* kCaption = "Caption";
inline constexpr const char* kPrompt = "Prompt";
inline constexpr const char* kMoveTo = "MoveTo";
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kAddLine = "AddLine";
// Values with a meaning of their own.
inline constexpr const char* kInput = "<INPUT>";
inline constexpr const char* kDatePrompt = "<DATEPROMPT>";
inline constexpr const char* kHide = "<HIDE>";
// The sections of the three buttons.
inline constexpr const char* kDropActions = "Drop Actions";
inline constexpr const char* kDropValues = "Drop Values";
inline constexpr const char* kConfirmationActions = "Confirmation Actions";
inline constexpr const char* kConfirmationValues = "Confirmation Values";
inline constexpr const char* kUpdateActions = "Update Actions";
inline constexpr const char* kUpdateValues = "Update Values";
} // namespace ItemActions

// What the action's prompt gave: whether it ran, whether it was accepted, and the answer.
struct TActionPrompt {
    bool Ran = false;
    bool Accepted = false;
    std::string Answer;

    bool Answered() const { return Ran && Accepted; }
};

// The value of the first name=value line whose name, trimmed, equals the name ignoring ASCII
// letter case; "" when no line has it. Lines without "=" name nothing.
std::string ActionLineValue(const TStringLines& lines, const std::string& name);

// The text a values line writes into its cell: "<INPUT>" the prompt's answer when the prompt ran
// and was accepted, any other value DefaultCellText's. False (the cell keeps its text) for an
// unanswered "<INPUT>" and for a value that gives no text.
bool ActionCellValue(const std::string& value, const TActionPrompt& prompt, std::string& text);

// From the start of the text, every table cell with a name that the values map gets the value
// (ActionCellValue), replacing the cell's text in the character attributes of the cell's
// paragraph. Unnamed cells are never written. Returns the number of cells written.
int WriteActionValues(TWPRichText& text, const TStringLines& values, const TActionPrompt& prompt);

// Appends the line "YYYY-MM-DD answer" (today's date) as the last paragraph of the text: into the
// last paragraph when that is empty and no table cell, else into a new paragraph after it.
void AppendDatedLine(TWPRichText& text, const std::string& answer);

// The main window's "Run Table Computations" as the view's actions run it after their work: the
// one way from a view window to that command. The installed one by default is the main window's
// own; tests install one that records its calls.
class TTableComputations
{
public:
    virtual ~TTableComputations() = default;
    // Runs the command for the window, which is the active view window.
    virtual void Run(TfmMDIChild& window) = 0;
};

// The installed one; callers never own it.
TTableComputations& TableComputations();
// Installs one (nullptr: the main window's) and returns the one it replaced; the caller keeps
// ownership.
TTableComputations* InstallTableComputations(TTableComputations* computations);
