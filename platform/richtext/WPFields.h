#pragma once
// Fields as the person editing meets them: a field ("PAGE", "DATE", ...) is a run of characters
// that carry one field instruction, and it is one unit. What is typed or pasted next to a field is
// plain text, a caret never writes into the middle of a field, and a deletion that touches a field
// takes the whole field. Without this, text typed after a field takes the field's format from the
// character before it and becomes part of the field, and the printout replaces it with the
// field's result.

#include <QTextCursor>

class QTextDocument;

namespace WPFields
{

// Characters [Start, End) of one field.
struct TRun {
    int Start = -1;
    int End = -1;
    bool IsValid() const { return Start >= 0 && End > Start; }
};

// The field holding the character at the position (the one after a caret there); invalid where
// that character belongs to no field. A field never runs across paragraphs.
TRun RunAt(const QTextDocument& doc, int position);

// True when typing at the cursor needs PrepareForTyping: its selection cuts into a field, its caret
// stands inside one, or what it would type carries a field.
bool TouchesField(const QTextCursor& cursor);

// Readies the cursor for text the person types or pastes: a selection is widened to take in every
// field it cuts into and removed, a caret inside a field moves to the field's end, and the format
// the text takes carries no field.
void PrepareForTyping(QTextCursor& cursor);

// The characters a Backspace (forward false) or a Delete (forward true) at the cursor removes when
// it touches a field: the selection widened over the fields it cuts into, or with no selection the
// whole field before (Backspace) or after (Delete) the caret. Invalid when no field is touched.
TRun DeletionAt(const QTextCursor& cursor, bool forward);

} // namespace WPFields
