#pragma once

// A copy of one rich text into another, made in parts: TWPRichText::Assign cut into steps, for a
// text so large that copying it at once would hold the user-interface thread for seconds (an audit
// document of a large view, say). Between two steps the thread may run its events; neither text may
// change meanwhile.

#include <QTextFrame>

#include <chrono>
#include <memory>

class QString;
class QTextDocument;
class TWPRichText;

// Copies the image and the bytes of the picture named `name` from one document's resources into
// another's: a copy of a document's text carries the names of its pictures, not their resources.
void CopyPictureResources(const QTextDocument& from, QTextDocument& to, const QString& name);

class TWPCopy
{
public:
    using TClock = std::chrono::steady_clock;

    // Empties the target's body at once; the copy itself is made by Step. Undo of the target is
    // off until the copy is whole (it would hold a second copy of the text).
    TWPCopy(const TWPRichText& source, TWPRichText& target);
    ~TWPCopy();
    TWPCopy(const TWPCopy&) = delete;
    TWPCopy& operator=(const TWPCopy&) = delete;

    // Copies paragraphs and tables until the deadline has passed (one at least) and, once the body
    // is copied, the pictures, header, footer, page mode, page settings and default font family.
    // True once the copy is whole; the target's caret then stands at its start.
    bool Step(TClock::time_point deadline);
    // Step without a deadline.
    void Run();

private:
    class TBody;
    const TWPRichText& FSource;
    TWPRichText& FTarget;
    std::unique_ptr<TBody> FBody;
    bool FUndo;
    bool FDone = false;

    void Finish();
};
