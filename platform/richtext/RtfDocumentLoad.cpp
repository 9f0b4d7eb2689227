#include "RtfDocument.h"
#include "RtfFormats.h"
#include "RtfReader.h"
#include "WPRichText.h"

#include "RtfTableLayout.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace
{

// What a picture that Qt cannot show shows instead: a grey box (its bytes stay).
const QImage& Placeholder()
{
    static const QImage image = [] {
        QImage i(32, 32, QImage::Format_RGB32);
        i.fill(QColor(200, 200, 200));
        for (int k = 0; k < 32; ++k)
            for (int p : {0, 31}) {
                i.setPixel(k, p, qRgb(128, 128, 128));
                i.setPixel(p, k, qRgb(128, 128, 128));
            }
        return i;
    }();
    return image;
}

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
        Insert(FCursor, text, format);
        FLastPara = para;
    }
    void ParagraphEnd(const TRtfParaProps& para, const TRtfCharProps& mark)
    {
        CloseTable();
        OpenBlock();
        FCursor.setBlockFormat(RtfFormats::ToBlockFormat(para));
        FCursor.setBlockCharFormat(RtfFormats::ToCharFormat(mark, QString()));
        JoinList(FCursor, para);
        FNeedNew = true;
    }
    void CellEnd(const TRtfParaProps& para, const TRtfCharProps& mark)
    {
        FTableOpen = true;
        TCell cell{std::move(FCellRuns), RtfFormats::ToBlockFormat(para),
                   RtfFormats::ToCharFormat(mark, QString()), para};
        FCellRuns.clear();
        FRow.push_back(std::move(cell));
    }
    void RowEnd(const TRtfRowProps& row)
    {
        FTableOpen = true;
        FBorder = FBorder || row.Border;
        EndRow(row);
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
        if (!FNeedNew && FHasText) {
            FCursor.setBlockFormat(RtfFormats::ToBlockFormat(FLastPara));
            JoinList(FCursor, FLastPara);
        }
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
        TRtfParaProps Para;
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
    std::vector<RtfTableLayout::TRowShape> FShapes;
    bool FBorder = false;
    QString FBookmark;
    // The last character format made, for the next run with the same properties.
    TRtfCharProps FLastKey;
    bool FLastKeyValid = false;
    QTextCharFormat FLastFormat;
    // The open list of every level of every list read: an item of a level ends the lists
    // of the levels below it, whose numbers start again.
    QHash<int, std::array<QTextList*, 9>> FLists;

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
            FLastFormat = chars.Picture ? PictureFormat(chars) : RtfFormats::ToCharFormat(chars, FBookmark);
            FLastKeyValid = true;
        }
        return FLastFormat;
    }
    QTextCharFormat PictureFormat(const TRtfCharProps& chars)
    {
        const TRtfPicture& p = *chars.Picture;
        TRtfCharProps rest = chars;
        rest.Picture.reset();
        QTextImageFormat image;
        image.merge(RtfFormats::ToCharFormat(rest, FBookmark));
        // Names unique in the process, so that pictures pasted from one document into another
        // never take the place of one it has.
        static std::atomic<long long> serial{0};
        const QString name =
            QString::fromLatin1(WPFormat::PictScheme) + QLatin1Char(':') + QString::number(++serial);
        image.setName(name);
        // Twips at 96 dots an inch.
        if (p.GoalWidth > 0)
            image.setWidth(p.GoalWidth * p.ScaleX / 100.0 / 15.0);
        if (p.GoalHeight > 0)
            image.setHeight(p.GoalHeight * p.ScaleY / 100.0 / 15.0);
        image.setProperty(WPFormat::PropPictType, p.Type);
        image.setProperty(WPFormat::PropPictWords, p.Words);
        const QUrl url(name);
        FDoc.addResource(QTextDocument::UserResource, QUrl(name + QLatin1String(WPFormat::PictDataSuffix)),
                         p.Bytes);
        if (p.Type == QLatin1String("png") || p.Type == QLatin1String("jpeg"))
            FDoc.addResource(QTextDocument::ImageResource, url, p.Bytes); // decoded when shown
        else
            FDoc.addResource(QTextDocument::ImageResource, url, Placeholder());
        return image;
    }
    static void Insert(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
    {
        if (format.isImageFormat())
            for (qsizetype i = 0; i < text.size(); ++i)
                cursor.insertImage(format.toImageFormat());
        else
            cursor.insertText(text, format);
    }
    void JoinList(QTextCursor& cursor, const TRtfParaProps& para)
    {
        if (para.List <= 0)
            return;
        auto it = FLists.find(para.List);
        if (it == FLists.end())
            it = FLists.insert(para.List, std::array<QTextList*, 9>{});
        std::array<QTextList*, 9>& levels = *it;
        const int level = std::clamp(para.ListLevel, 0, 8);
        for (int l = level + 1; l < 9; ++l)
            levels[static_cast<size_t>(l)] = nullptr;
        if (QTextList* list = levels[static_cast<size_t>(level)])
            list->add(cursor.block());
        else
            levels[static_cast<size_t>(level)] = cursor.createList(RtfFormats::ToListFormat(para));
    }
    void OpenBlock()
    {
        if (FNeedNew) {
            FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            FNeedNew = false;
        }
        FHasText = true;
    }
    void EndRow(const TRtfRowProps& row)
    {
        if (!FCellRuns.empty()) {
            FRow.push_back({std::move(FCellRuns), QTextBlockFormat(), QTextCharFormat(), TRtfParaProps{}});
            FCellRuns.clear();
        }
        if (FRow.empty())
            FRow.push_back({});
        FShapes.push_back({static_cast<int>(FRow.size()), row.Cells});
        FRows.push_back(std::move(FRow));
        FRow.clear();
    }
    static QString PlainOf(const TCell& cell)
    {
        QString text;
        for (const TRun& run : cell.Runs)
            text += run.Text;
        return text;
    }
    // The cells merged into a cell, as the block format of its paragraph keeps them.
    QString PartsText(const RtfTableLayout::TPlaced& placed) const
    {
        QJsonArray parts;
        for (const RtfTableLayout::TPart& part : placed.Parts) {
            const TCell& cell =
                FRows[static_cast<size_t>(part.SourceRow)][static_cast<size_t>(part.SourceCell)];
            QJsonObject o;
            o.insert(QStringLiteral("o"), part.RowOffset);
            o.insert(QStringLiteral("x"), part.Def.Right);
            o.insert(QStringLiteral("h"), part.Def.HMerge);
            o.insert(QStringLiteral("v"), part.Def.VMerge);
            o.insert(QStringLiteral("n"), cell.Para.CellName);
            o.insert(QStringLiteral("c"), cell.Para.CellCommand);
            o.insert(QStringLiteral("t"), PlainOf(cell));
            parts.append(o);
        }
        return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
    }
    void InsertTable(const RtfTableLayout::TTable& t)
    {
        const int columns = static_cast<int>(t.Edges.size());
        FCursor.movePosition(QTextCursor::End);
        QTextTable* table = FCursor.insertTable(t.Rows, columns, RtfFormats::ToTableFormat(t.Edges, FBorder));
        for (auto it = t.Cells.rbegin(); it != t.Cells.rend(); ++it)
            if (it->RowSpan > 1 || it->ColumnSpan > 1)
                table->mergeCells(it->Row, it->Column, it->RowSpan, it->ColumnSpan);
        // Every cell's position first, then the cells filled from the last one back: asking
        // the table for a cell after each change would rebuild its grid every time.
        std::vector<int> positions;
        positions.reserve(t.Cells.size());
        bool lists = false;
        for (const RtfTableLayout::TPlaced& placed : t.Cells) {
            positions.push_back(table->cellAt(placed.Row, placed.Column).firstCursorPosition().position());
            lists =
                lists || FRows[static_cast<size_t>(placed.SourceRow)][static_cast<size_t>(placed.SourceCell)]
                                 .Para.List > 0;
        }
        QTextCursor cc(&FDoc);
        for (size_t i = t.Cells.size(); i-- > 0;) {
            const RtfTableLayout::TPlaced& placed = t.Cells[i];
            const TCell& cell =
                FRows[static_cast<size_t>(placed.SourceRow)][static_cast<size_t>(placed.SourceCell)];
            cc.setPosition(positions[i]);
            QTextBlockFormat block = cell.Block;
            if (placed.Right >= 0)
                block.setProperty(WPFormat::PropCellRight, placed.Right);
            if (!placed.Parts.empty())
                block.setProperty(WPFormat::PropCellParts, PartsText(placed));
            cc.setBlockFormat(block);
            // The mark of a cell's first paragraph is the cell's own format too (its spans).
            cc.mergeBlockCharFormat(cell.Mark);
            for (const TRun& run : cell.Runs)
                Insert(cc, run.Text, run.Format);
        }
        if (lists)
            for (const RtfTableLayout::TPlaced& placed : t.Cells) {
                const TCell& cell =
                    FRows[static_cast<size_t>(placed.SourceRow)][static_cast<size_t>(placed.SourceCell)];
                if (cell.Para.List <= 0)
                    continue;
                QTextCursor c = table->cellAt(placed.Row, placed.Column).firstCursorPosition();
                JoinList(c, cell.Para);
            }
    }
    void CloseTable()
    {
        if (!FTableOpen)
            return;
        FTableOpen = false;
        if (!FCellRuns.empty() || !FRow.empty())
            EndRow(TRtfRowProps{});
        for (const RtfTableLayout::TTable& t : RtfTableLayout::Layout(FShapes))
            InsertTable(t);
        FRows.clear();
        FShapes.clear();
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
    void Finish(const WPFormat::TPageSettings& page, int pageMode, const QString& defaultFont) override
    {
        FBody.Finish();
        FDocument.SetPage(page);
        FDocument.SetPageMode(pageMode);
        FDocument.SetDefaultFontFamily(defaultFont);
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
