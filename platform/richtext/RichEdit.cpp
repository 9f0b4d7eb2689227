/*
 * Loads and saves the editor's content as either plain UTF-8 text or RTF, chosen by FPlainText.
 * Loading RTF then runs Reduce, which strips cell, page-break, bookmark and field properties from
 * the document, and every load resets the page settings and moves the caret to the start.
 */
#include "RichEdit.h"

#include <QTextBlock>

#include <vector>

TRichEdit::TRichEdit() : FText(false) {}

void TRichEdit::Clear()
{
    FText.Clear();
}

void TRichEdit::LoadFromStream(const std::string& bytes)
{
    if (FPlainText)
        FText.LoadFromPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    else {
        FText.LoadFromRtf(bytes);
        // Only RTF loads are reduced; plain text is loaded without these properties.
        Reduce();
    }
    FText.SetPage(WPFormat::TPageSettings());
    FText.SetPageMode(WPFormat::PageModeNone);
    FText.CaretToStart();
}

std::string TRichEdit::SaveToStream() const
{
    if (!FPlainText)
        return FText.SaveToRtf();
    // Each line is followed by '\n', the last one too: lines "a" and "b" save as "a\nb\n".
    std::string text;
    for (const QString& line : FText.Lines()) {
        text += line.toUtf8().toStdString();
        text += '\n';
    }
    return text;
}

void TRichEdit::Reduce()
{
    QTextDocument& doc = FText.Document();
    QTextCursor c(&doc);
    struct TChange {
        int Start;
        int End;
        QTextCharFormat Format;
    };
    std::vector<TChange> changes; // applied after the walk: changing formats merges fragments
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Every block's cell and page-break properties are cleared, whether or not it holds them.
        QTextBlockFormat bf = b.blockFormat();
        bf.clearProperty(WPFormat::PropCellName);
        bf.clearProperty(WPFormat::PropCellCommand);
        bf.clearProperty(QTextFormat::PageBreakPolicy);
        QTextCursor(b).setBlockFormat(bf);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextCharFormat cf = f.charFormat();
            // Fragments holding none of the three properties are not recorded.
            if (!cf.hasProperty(WPFormat::PropBookmarkStyle) && !cf.hasProperty(WPFormat::PropBookmarkName) &&
                !cf.hasProperty(WPFormat::PropFieldInst))
                continue;
            cf.clearProperty(WPFormat::PropBookmarkStyle);
            cf.clearProperty(WPFormat::PropBookmarkName);
            cf.clearProperty(WPFormat::PropFieldInst);
            changes.push_back({f.position(), f.position() + f.length(), cf});
        }
    }
    // The edit block makes all the format changes one undo step.
    c.beginEditBlock();
    for (const TChange& change : changes) {
        c.setPosition(change.Start);
        c.setPosition(change.End, QTextCursor::KeepAnchor);
        c.setCharFormat(change.Format);
    }
    c.endEditBlock();
}
