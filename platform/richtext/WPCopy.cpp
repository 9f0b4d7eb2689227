#include "WPCopy.h"

#include "WPFormat.h"
#include "WPRichText.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

void CopyPictureResources(const QTextDocument& from, QTextDocument& to, const QString& name)
{
    for (const int type : {int(QTextDocument::ImageResource), int(QTextDocument::UserResource)}) {
        const QUrl url(type == QTextDocument::ImageResource ? name
                                                            : name + QLatin1String(WPFormat::PictDataSuffix));
        const QVariant value = from.resource(type, url);
        if (value.isValid())
            to.addResource(type, url, value);
    }
}

// Copies the body of a document into an empty one, paragraph by paragraph with their formats and
// runs, lists joined as they were, each table whole (through a fragment of it): the text is built
// once, where a fragment of the whole would build it twice. A fragment carries the names of the
// pictures, not their images and bytes: those are copied as their paragraphs are.
class TWPCopy::TBody
{
public:
    TBody(const QTextDocument& from, QTextDocument& to)
        : FFrom(from), FTo(&to), FAt(from.rootFrame()->begin())
    {
    }

    bool Step(TClock::time_point deadline)
    {
        // One edit per step: a document with a layout lays the step's paragraphs out once.
        FTo.beginEditBlock();
        // The clock is read every few paragraphs; a paragraph costs microseconds.
        constexpr int kBetweenClocks = 32;
        int count = 0;
        for (; !FAt.atEnd(); ++FAt) {
            if (count > 0 && count % kBetweenClocks == 0 && TClock::now() >= deadline)
                break;
            if (QTextFrame* frame = FAt.currentFrame())
                CopyFrame(*frame);
            else
                CopyBlock(FAt.currentBlock());
            ++count;
        }
        FTo.endEditBlock();
        return FAt.atEnd();
    }

private:
    const QTextDocument& FFrom;
    QTextCursor FTo;
    QTextFrame::iterator FAt;
    // The next paragraph goes into the one the cursor stands in (the first, the one after a table).
    bool FFill = true;
    QHash<const QTextList*, QTextList*> FLists;

    void CopyBlock(const QTextBlock& block)
    {
        // The list the paragraph belongs to is the copy's own, joined below.
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(QTextFormat::ObjectIndex);
        if (FFill) {
            FTo.setBlockFormat(format);
            FTo.setBlockCharFormat(block.charFormat());
            FFill = false;
        } else {
            FTo.insertBlock(format, block.charFormat());
        }
        if (const QTextList* list = block.textList()) {
            QTextList*& into = FLists[list];
            if (into)
                into->add(FTo.block());
            else
                into = FTo.createList(list->format());
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat chars = fragment.charFormat();
            if (chars.isImageFormat()) {
                CopyPicture(chars);
                for (int i = 0; i < fragment.length(); ++i)
                    FTo.insertImage(chars.toImageFormat());
            } else {
                FTo.insertText(fragment.text(), chars);
            }
        }
    }

    void CopyFrame(const QTextFrame& frame)
    {
        QTextCursor part(const_cast<QTextDocument*>(&FFrom));
        part.setPosition(frame.firstPosition() - 1);
        part.setPosition(frame.lastPosition() + 1, QTextCursor::KeepAnchor);
        FTo.insertFragment(QTextDocumentFragment(part));
        FTo.movePosition(QTextCursor::End);
        FFill = true;
        for (QTextBlock b = FFrom.findBlock(frame.firstPosition());
             b.isValid() && b.position() <= frame.lastPosition(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (const QTextCharFormat chars = it.fragment().charFormat(); chars.isImageFormat())
                    CopyPicture(chars);
    }

    void CopyPicture(const QTextCharFormat& chars)
    {
        CopyPictureResources(FFrom, *FTo.document(), chars.toImageFormat().name());
    }
};

TWPCopy::TWPCopy(const TWPRichText& source, TWPRichText& target)
    : FSource(source), FTarget(target), FUndo(target.Document().isUndoRedoEnabled())
{
    if (&source == &target) {
        FDone = true;
        return;
    }
    FTarget.ClearBody();
    FTarget.Document().setUndoRedoEnabled(false);
    FBody = std::make_unique<TBody>(source.Document(), target.Document());
}

TWPCopy::~TWPCopy()
{
    if (FBody)
        FTarget.Document().setUndoRedoEnabled(FUndo);
}

bool TWPCopy::Step(TClock::time_point deadline)
{
    if (FDone)
        return true;
    if (!FBody->Step(deadline))
        return false;
    Finish();
    return true;
}

void TWPCopy::Run()
{
    Step(TClock::time_point::max());
}

void TWPCopy::Finish()
{
    FBody.reset();
    FTarget.Document().setUndoRedoEnabled(FUndo);
    if (const TWPRichText* header = FSource.Header()) {
        if (TWPRichText* into = FTarget.Header())
            into->Assign(*header);
    } else if (TWPRichText* made = FTarget.HeaderIfMade()) {
        made->ClearBody();
    }
    if (const TWPRichText* footer = FSource.Footer()) {
        if (TWPRichText* into = FTarget.Footer())
            into->Assign(*footer);
    } else if (TWPRichText* made = FTarget.FooterIfMade()) {
        made->ClearBody();
    }
    FTarget.SetPage(FSource.Page());
    FTarget.SetPageMode(FSource.PageMode());
    FTarget.SetDefaultFontFamily(FSource.DefaultFontFamily());
    FTarget.CaretToStart();
    FDone = true;
}
