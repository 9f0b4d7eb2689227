/*
 * Carries out the window-free parts of an item action on a note's rich text. ActionLineValue finds
 * a name in name=value lines, ActionCellValue turns the found value into cell text, and
 * WriteActionValues walks every paragraph and writes into each named table cell that gets text.
 * AppendDatedLine adds a line that starts with today's date. The table-computations command goes
 * through a replaceable pointer that falls back to one static instance, which calls the main
 * window.
 */
#include "viewwindow/ItemActions.h"

#include "viewwindow/FMDIChild.h"
#include "main/FMain.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

using namespace ItemActions;

// Only the part before the first '=' is trimmed and compared; the value keeps its spaces, so the
// line " a = 1 " for the name "a" gives " 1 ".
std::string ActionLineValue(const TStringLines& lines, const std::string& name)
{
    const std::string wanted = UtlStr::Trim(name);
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && UtlStr::SameText(UtlStr::Trim(line.substr(0, equals)), wanted))
            return line.substr(equals + 1);
    }
    return std::string();
}

bool ActionCellValue(const std::string& value, const TActionPrompt& prompt, std::string& text)
{
    if (value == kInput) {
        if (!prompt.Answered())
            return false;
        text = prompt.Answer;
        return true;
    }
    // Any value whose DefaultCellText is empty returns false, so the cell keeps its old text.
    text = DefaultCellText(value);
    return !text.empty();
}

int WriteActionValues(TWPRichText& text, const TStringLines& values, const TActionPrompt& prompt)
{
    int written = 0;
    for (int paragraph = 0; paragraph < text.ParagraphCount(); ++paragraph) {
        if (!text.IsTableCell(paragraph))
            continue;
        const std::string name = UtlStr::Trim(text.CellName(paragraph).toStdString());
        if (name.empty())
            continue;
        std::string value;
        // A name with no line in the values looks up as an empty value and is skipped like any
        // value that gives no text.
        if (!ActionCellValue(ActionLineValue(values, name), prompt, value))
            continue;
        text.ReplaceParagraphText(paragraph, QString::fromStdString(value));
        ++written;
    }
    return written;
}

void AppendDatedLine(TWPRichText& text, const std::string& answer)
{
    const QString line = QString::fromStdString(DefaultCellText(UProblemDomain::kCurrentDate) + " " + answer);
    const int last = text.ParagraphCount() - 1;
    // An empty last paragraph is reused only outside a table, so the dated line never lands inside
    // a cell.
    if (text.ParagraphText(last).isEmpty() && !text.IsTableCell(last)) {
        text.ReplaceParagraphText(last, line);
        return;
    }
    // A new paragraph after the last one, outside any table, in the last paragraph's formats.
    QTextCursor cursor(&text.Document());
    cursor.movePosition(QTextCursor::End);
    // insertBlock at the end creates a new last paragraph, which ParagraphCount() - 1 then names.
    cursor.insertBlock();
    text.ReplaceParagraphText(text.ParagraphCount() - 1, line);
}

namespace
{

// The main window's command, reached through the window the view window lives in.
class TMainWindowComputations : public TTableComputations
{
public:
    void Run(TfmMDIChild& window) override
    {
        // window() is the top-level window; when it is not a TfmMain, the cast gives nullptr and
        // nothing runs.
        if (auto* main = qobject_cast<TfmMain*>(window.window()))
            main->sbCalculateClick();
    }
};

TMainWindowComputations& DefaultComputations()
{
    static TMainWindowComputations computations;
    return computations;
}

TTableComputations* InstalledComputations = nullptr;

} // namespace

TTableComputations& TableComputations()
{
    return InstalledComputations ? *InstalledComputations : DefaultComputations();
}

TTableComputations* InstallTableComputations(TTableComputations* computations)
{
    TTableComputations* previous = InstalledComputations;
    InstalledComputations = computations;
    // The default is returned in place of nullptr, so a caller can reinstall the returned pointer
    // and get the same behaviour back.
    return previous ? previous : &DefaultComputations();
}
