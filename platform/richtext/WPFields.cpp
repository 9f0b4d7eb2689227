/*
 * Keeps fields whole while text is edited: RunAt finds the field holding one character by walking
 * the fragments of its paragraph and joining neighbours that carry the same field instruction.
 * Widened calls RunAt at both ends of a range, and the three editing functions build on the two:
 * TouchesField asks whether typing needs readying, PrepareForTyping readies the cursor, DeletionAt
 * gives what a deletion removes. All positions are document positions, and a run never leaves its
 * paragraph.
 */
#include "WPFields.h"

#include "WPFormat.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace WPFields
{

namespace
{

QString InstructionOf(const QTextFragment& fragment)
{
    return fragment.charFormat().stringProperty(WPFormat::PropFieldInst);
}

// Widens [start, end) so that it takes in every field it cuts into at either end.
TRun Widened(const QTextDocument& doc, int start, int end)
{
    TRun run{start, end};
    if (const TRun first = RunAt(doc, start); first.IsValid())
        run.Start = std::min(run.Start, first.Start);
    if (end > start) {
        // The selection's last character is end - 1; end itself is the character after it, which
        // the selection does not cut into.
        if (const TRun last = RunAt(doc, end - 1); last.IsValid())
            run.End = std::max(run.End, last.End);
    }
    return run;
}

} // namespace

TRun RunAt(const QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    if (!block.isValid())
        return {};
    // The fragments of the paragraph, joined where neighbours carry the same instruction (the
    // document splits a field's characters into fragments wherever another property differs).
    TRun run;
    QString open;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QString instruction = InstructionOf(fragment);
        const int start = fragment.position();
        const int end = start + fragment.length();
        // A new run starts at an empty instruction, a different instruction or a gap. For example,
        // fragments [10,13) and [13,15) both with "PAGE" join into [10,15), so position 14 finds
        // the whole field.
        if (instruction.isEmpty() || instruction != open || run.End != start) {
            // The run just closed is checked before being replaced, since the position may lie in
            // it.
            if (run.IsValid() && run.Start <= position && position < run.End)
                return run;
            run = instruction.isEmpty() ? TRun{} : TRun{start, end};
            open = instruction;
            continue;
        }
        run.End = end;
    }
    if (run.IsValid() && run.Start <= position && position < run.End)
        return run;
    return {};
}

bool TouchesField(const QTextCursor& cursor)
{
    const QTextDocument& doc = *cursor.document();
    if (cursor.charFormat().hasProperty(WPFormat::PropFieldInst))
        return true;
    if (cursor.hasSelection()) {
        const TRun widened = Widened(doc, cursor.selectionStart(), cursor.selectionEnd());
        // Any growth means an end of the selection lies inside a field.
        return widened.Start != cursor.selectionStart() || widened.End != cursor.selectionEnd();
    }
    const TRun inside = RunAt(doc, cursor.position());
    // A caret at the field's Start stands before the field, not in it.
    return inside.IsValid() && inside.Start < cursor.position();
}

void PrepareForTyping(QTextCursor& cursor)
{
    const QTextDocument& doc = *cursor.document();
    if (cursor.hasSelection()) {
        const TRun widened = Widened(doc, cursor.selectionStart(), cursor.selectionEnd());
        cursor.setPosition(widened.Start);
        cursor.setPosition(widened.End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else if (const TRun inside = RunAt(doc, cursor.position());
               inside.IsValid() && inside.Start < cursor.position()) {
        cursor.setPosition(inside.End);
    }
    QTextCharFormat format = cursor.charFormat();
    if (format.hasProperty(WPFormat::PropFieldInst)) {
        format.clearProperty(WPFormat::PropFieldInst);
        cursor.setCharFormat(format); // no selection here: the format the next text takes
    }
}

TRun DeletionAt(const QTextCursor& cursor, bool forward)
{
    const QTextDocument& doc = *cursor.document();
    if (cursor.hasSelection()) {
        const TRun widened = Widened(doc, cursor.selectionStart(), cursor.selectionEnd());
        if (widened.Start == cursor.selectionStart() && widened.End == cursor.selectionEnd())
            return {};
        return widened;
    }
    const int position = cursor.position();
    if (!forward && position == 0)
        return {};
    // Backspace takes the character before the caret, Delete the one after it.
    return RunAt(doc, forward ? position : position - 1);
}

} // namespace WPFields
