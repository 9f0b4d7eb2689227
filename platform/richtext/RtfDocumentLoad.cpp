#include "RtfDocument.h"
#include "RtfFormats.h"
#include "RtfReader.h"
#include "WPRichText.h"

#include <QTextBlock>
#include <QTextTable>

#include <vector>

namespace
{

constexpr int MaxColumns = RtfReader::MaxColumns;

// Builds one QTextDocument (a body, a header or a footer) from reader events, always
// appending at its end. Paragraphs are committed lazily so that a table follows the
// paragraph before it directly (the document keeps one paragraph before and one after
// every table).
class TDocBuilder
{
public:
    // The whole build is one edit block: outside one, every insertion would lay out its
    // paragraph again to place the cursor, which grows with the square of its length.
    explicit TDocBuilder(QTextDocument& doc) : FDoc(doc), FCursor(&doc) { FCursor.beginEditBlock(); }
    ~TDocBuilder() { EndEdit(); }
    TDocBuilder(const TDocBuilder&) = delete;
    TDocBuilder& operator=(const TDocBuilder&) = delete;

    void Text(const QString& text, const TRtfCharProps& chars, const TRtfParaProps& para)
    {
        const QTextCharFormat& format = CharFormat(chars);
        if (para.InTable) {
            FCellRuns.push_back({text, format});
            FTableOpen = true;
            return;
        }
        CloseTable();
        OpenBlock();
        FCursor.insertText(text, format);
        FLastPara = para;
    }
    void ParagraphEnd(const TRtfParaProps& para, const TRtfCharProps& mark)
    {
        CloseTable();
        OpenBlock();
        FCursor.setBlockFormat(RtfFormats::ToBlockFormat(para));
        FCursor.setBlockCharFormat(RtfFormats::ToCharFormat(mark, QString()));
        FNeedNew = true;
    }
    void CellEnd(const TRtfParaProps& para, const TRtfCharProps& mark)
    {
        FTableOpen = true;
        TCell cell{std::move(FCellRuns), RtfFormats::ToBlockFormat(para),
                   RtfFormats::ToCharFormat(mark, QString())};
        FCellRuns.clear();
        if (static_cast<int>(FRow.size()) < MaxColumns)
            FRow.push_back(std::move(cell));
        else {
            // Cells past the last column join the last cell.
            TCell& last = FRow.back();
            last.Runs.push_back({QString(QChar(0x2028)), QTextCharFormat()});
            for (auto& run : cell.Runs)
                last.Runs.push_back(std::move(run));
        }
    }
    void RowEnd(const TRtfRowProps& row)
    {
        FTableOpen = true;
        if (FCellX.isEmpty() && !row.CellX.isEmpty())
            FCellX = row.CellX;
        FBorder = FBorder || row.Border;
        EndRow();
    }
    void BookmarkStart(const QString& name)
    {
        FBookmark = name;
        FLastKeyValid = false;
    }
    void BookmarkEnd(const QString& name)
    {
        if (name == FBookmark) {
            FBookmark.clear();
            FLastKeyValid = false;
        }
    }
    void Finish()
    {
        CloseTable();
        if (!FNeedNew && FHasText)
            FCursor.setBlockFormat(RtfFormats::ToBlockFormat(FLastPara));
        EndEdit();
    }

private:
    struct TRun {
        QString Text;
        QTextCharFormat Format;
    };
    struct TCell {
        std::vector<TRun> Runs;
        QTextBlockFormat Block;
        QTextCharFormat Mark;
    };

    QTextDocument& FDoc;
    QTextCursor FCursor;
    bool FNeedNew = false;
    bool FHasText = false;
    TRtfParaProps FLastPara;
    bool FTableOpen = false;
    std::vector<TRun> FCellRuns;
    std::vector<TCell> FRow;
    std::vector<std::vector<TCell>> FRows;
    QList<int> FCellX;
    bool FBorder = false;
    QString FBookmark;
    // The last character format made, for the next run with the same properties.
    TRtfCharProps FLastKey;
    bool FLastKeyValid = false;
    QTextCharFormat FLastFormat;

    bool FEditing = true;

    void EndEdit()
    {
        if (FEditing)
            FCursor.endEditBlock();
        FEditing = false;
    }
    const QTextCharFormat& CharFormat(const TRtfCharProps& chars)
    {
        if (!FLastKeyValid || !(chars == FLastKey)) {
            FLastKey = chars;
            FLastFormat = RtfFormats::ToCharFormat(chars, FBookmark);
            FLastKeyValid = true;
        }
        return FLastFormat;
    }
    void OpenBlock()
    {
        if (FNeedNew) {
            FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            FNeedNew = false;
        }
        FHasText = true;
    }
    void EndRow()
    {
        if (!FCellRuns.empty()) {
            FRow.push_back({std::move(FCellRuns), QTextBlockFormat(), QTextCharFormat()});
            FCellRuns.clear();
        }
        if (FRow.empty())
            FRow.push_back({});
        FRows.push_back(std::move(FRow));
        FRow.clear();
    }
    void CloseTable()
    {
        if (!FTableOpen)
            return;
        FTableOpen = false;
        if (!FCellRuns.empty() || !FRow.empty())
            EndRow();
        int columns = 1;
        for (const auto& row : FRows)
            columns = std::max(columns, static_cast<int>(row.size()));
        QTextTableFormat format = RtfFormats::ToTableFormat(FCellX, FBorder, columns);
        FCursor.movePosition(QTextCursor::End);
        QTextTable* table = FCursor.insertTable(static_cast<int>(FRows.size()), columns, format);
        // Every cell's position first, then the cells filled from the last one back: asking
        // the table for a cell after each change would rebuild its grid every time.
        std::vector<int> positions;
        positions.reserve(FRows.size() * columns);
        for (int r = 0; r < static_cast<int>(FRows.size()); ++r)
            for (int c = 0; c < static_cast<int>(FRows[r].size()); ++c)
                positions.push_back(table->cellAt(r, c).firstCursorPosition().position());
        QTextCursor cc(&FDoc);
        size_t index = positions.size();
        for (int r = static_cast<int>(FRows.size()) - 1; r >= 0; --r)
            for (int c = static_cast<int>(FRows[r].size()) - 1; c >= 0; --c) {
                const TCell& cell = FRows[r][c];
                cc.setPosition(positions[--index]);
                cc.setBlockFormat(cell.Block);
                cc.setBlockCharFormat(cell.Mark);
                for (const TRun& run : cell.Runs)
                    cc.insertText(run.Text, run.Format);
            }
        FRows.clear();
        FCellX.clear();
        FBorder = false;
        // The paragraph after the table is a fresh one.
        FCursor.movePosition(QTextCursor::End);
        FCursor.setBlockFormat(QTextBlockFormat());
        FCursor.setBlockCharFormat(QTextCharFormat());
        FNeedNew = false;
        FHasText = true;
        FLastPara = TRtfParaProps{};
    }
};

class TDocSink : public TRtfSink
{
public:
    explicit TDocSink(TWPRichText& document) : FDocument(document), FBody(document.Document()) {}

    void Text(TRtfTarget target, const QString& text, const TRtfCharProps& chars,
              const TRtfParaProps& para) override
    {
        if (TDocBuilder* b = Builder(target))
            b->Text(text, chars, para);
    }
    void ParagraphEnd(TRtfTarget target, const TRtfParaProps& para, const TRtfCharProps& mark) override
    {
        if (TDocBuilder* b = Builder(target))
            b->ParagraphEnd(para, mark);
    }
    void CellEnd(TRtfTarget target, const TRtfParaProps& para, const TRtfCharProps& mark) override
    {
        if (TDocBuilder* b = Builder(target))
            b->CellEnd(para, mark);
    }
    void RowEnd(TRtfTarget target, const TRtfRowProps& row) override
    {
        if (TDocBuilder* b = Builder(target))
            b->RowEnd(row);
    }
    void BookmarkStart(TRtfTarget target, const QString& name) override
    {
        if (TDocBuilder* b = Builder(target))
            b->BookmarkStart(name);
    }
    void BookmarkEnd(TRtfTarget target, const QString& name) override
    {
        if (TDocBuilder* b = Builder(target))
            b->BookmarkEnd(name);
    }
    void BeginTarget(TRtfTarget target) override
    {
        TWPRichText* sub = target == TRtfTarget::Header ? FDocument.Header() : FDocument.Footer();
        std::unique_ptr<TDocBuilder>& builder = target == TRtfTarget::Header ? FHeader : FFooter;
        builder.reset();
        if (!sub)
            return;
        sub->ClearBody();
        sub->Document().setUndoRedoEnabled(false);
        builder = std::make_unique<TDocBuilder>(sub->Document());
    }
    void EndTarget(TRtfTarget target) override
    {
        std::unique_ptr<TDocBuilder>& builder = target == TRtfTarget::Header ? FHeader : FFooter;
        if (builder)
            builder->Finish();
    }
    void Finish(const WPFormat::TPageSettings& page, int pageMode) override
    {
        FBody.Finish();
        FDocument.SetPage(page);
        FDocument.SetPageMode(pageMode);
    }

private:
    TWPRichText& FDocument;
    TDocBuilder FBody;
    std::unique_ptr<TDocBuilder> FHeader;
    std::unique_ptr<TDocBuilder> FFooter;

    TDocBuilder* Builder(TRtfTarget target)
    {
        switch (target) {
        case TRtfTarget::Body:
            return &FBody;
        case TRtfTarget::Header:
            return FHeader.get();
        case TRtfTarget::Footer:
            return FFooter.get();
        }
        return nullptr;
    }
};

} // namespace

namespace RtfDocument
{

void Load(const std::string& bytes, TWPRichText& document)
{
    document.Clear();
    QTextDocument& doc = document.Document();
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    {
        TDocSink sink(document);
        RtfReader::Parse(bytes, sink);
    }
    for (TWPRichText* sub : {document.Header(), document.Footer()})
        if (sub)
            sub->Document().setUndoRedoEnabled(true);
    doc.setUndoRedoEnabled(undo);
}

} // namespace RtfDocument
