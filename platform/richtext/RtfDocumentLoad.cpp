#include "RtfDocument.h"
#include "RtfFormats.h"
#include "RtfParser.h"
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
    explicit TDocBuilder(QTextDocument& doc) : FDoc(doc), FCursor(&doc)
    {
        // At the end of what the document holds: empty for a load, the text before for an append.
        // Moved in the edit: a cursor moved outside one lays out the paragraph it comes to.
        FCursor.beginEditBlock();
        FCursor.movePosition(QTextCursor::End);
    }
    // How an append begins: in a paragraph of its own after the text before (made with the
    // formats of the body's first paragraph at once, as every later one is), with the lead text
    // at the start of that paragraph. Before the first event.
    void Begin(bool newParagraph, const QString& lead, const QTextCharFormat& leadFormat)
    {
        FNeedNew = newParagraph;
        if (lead.isEmpty())
            return;
        FHeld.push_back({lead, leadFormat});
        FHeldLength = lead.size();
        FHeldSerial = -1; // the body's first run is a run of its own
    }
    ~TDocBuilder()
    {
        // An unfinished build keeps the text read so far.
        OpenBlock();
        EndEdit();
    }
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
        Hold(text, format);
        FHasText = true;
        FLastPara = para;
    }
    void ParagraphEnd(const TRtfParaProps& para, const TRtfCharProps& mark)
    {
        CloseTable();
        const QTextBlockFormat block = RtfFormats::ToBlockFormat(para);
        const QTextCharFormat markFormat = RtfFormats::ToCharFormat(mark, QString());
        FHasText = true;
        if (FNeedNew) {
            // A new paragraph is made in its formats at once: setting them afterwards costs two
            // more edits of the document per paragraph.
            FCursor.insertBlock(block, markFormat);
            FNeedNew = false;
            InsertHeld();
        } else {
            OpenBlock();
            FCursor.setBlockFormat(block);
            FCursor.setBlockCharFormat(markFormat);
        }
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
        if (FNeedNew && !FHeld.empty()) {
            // The last paragraph, without a paragraph mark of its own.
            FCursor.insertBlock(RtfFormats::ToBlockFormat(FLastPara), QTextCharFormat());
            FNeedNew = false;
            InsertHeld();
            JoinList(FCursor, FLastPara);
        } else if (!FNeedNew && FHasText) {
            OpenBlock();
            FCursor.setBlockFormat(RtfFormats::ToBlockFormat(FLastPara));
            JoinList(FCursor, FLastPara);
        } else
            OpenBlock(); // the lead of an append whose body holds nothing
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
    // The text of the paragraph being read, not yet in the document: the paragraph is made when
    // its mark tells its formats. Consecutive runs of one format are held as one.
    std::vector<TRun> FHeld;
    qsizetype FHeldLength = 0;
    long long FFormatSerial = 0; // counts the character formats made
    long long FHeldSerial = -1;  // the format of the last run held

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
            ++FFormatSerial;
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
    // Holds a run of the paragraph being read. A paragraph whose text grows long goes into the
    // document before its mark, so that no more than about a piece of it is held at a time.
    void Hold(const QString& text, const QTextCharFormat& format)
    {
        if (!FHeld.empty() && FHeldSerial == FFormatSerial && !format.isImageFormat())
            FHeld.back().Text += text;
        else
            FHeld.push_back({text, format});
        FHeldSerial = format.isImageFormat() ? -1 : FFormatSerial;
        FHeldLength += text.size();
        if (FHeldLength >= RtfParser::RunPiece)
            OpenBlock();
    }
    void InsertHeld()
    {
        for (const TRun& run : FHeld)
            Insert(FCursor, run.Text, run.Format);
        FHeld.clear();
        FHeldLength = 0;
        FHeldSerial = -1;
    }
    // Makes the paragraph being read, in plain formats until its mark comes, with the text held.
    void OpenBlock()
    {
        if (FHeld.empty())
            return;
        if (FNeedNew) {
            FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            FNeedNew = false;
        }
        InsertHeld();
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
        // Text before the table in the paragraph before it.
        OpenBlock();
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

// Measures the body text as it comes, paragraph by paragraph, against what the editor can lay
// out (RtfDocument::MaxParagraphLength and the others).
class TTextMeasure
{
public:
    void Add(const QString& text)
    {
        FText += text.size();
        FParagraph += text.size();
        FLongestParagraph = std::max(FLongestParagraph, FParagraph);
        for (QChar c : text) {
            // Where a line may break: Qt's line breaking tries every place of a word that has none.
            if (c.isSpace() || c == QLatin1Char('-') || c.unicode() >= 0x2E80)
                FWord = 0;
            else
                ++FWord;
            FLongestWord = std::max(FLongestWord, FWord);
        }
    }
    void EndParagraph()
    {
        FParagraph = 0;
        FWord = 0;
    }
    RtfDocument::TLoadLimit Passed() const
    {
        if (FLongestParagraph > RtfDocument::MaxParagraphLength)
            return RtfDocument::TLoadLimit::Paragraph;
        if (FLongestWord > RtfDocument::MaxWordLength)
            return RtfDocument::TLoadLimit::Word;
        if (FText > RtfDocument::MaxTextLength)
            return RtfDocument::TLoadLimit::Text;
        return RtfDocument::TLoadLimit::None;
    }

private:
    qsizetype FText = 0;
    qsizetype FParagraph = 0;
    qsizetype FLongestParagraph = 0;
    qsizetype FWord = 0;
    qsizetype FLongestWord = 0;
};

class TDocSink : public TRtfSink
{
public:
    // What of the RTF is built.
    enum class TParts {
        Whole,     // body, header, footer, page settings and page mode
        BodyOnly,  // the body, appended to what the document holds
        AllButBody // all but the body
    };
    // measure: where the body's text is measured too (nullptr: not measured).
    explicit TDocSink(TWPRichText& document, TTextMeasure* measure = nullptr, TParts parts = TParts::Whole)
        : FDocument(document), FBody(document.Document()), FMeasure(measure),
          FBodyOnly(parts == TParts::BodyOnly), FSkipBody(parts == TParts::AllButBody)
    {
    }
    TDocBuilder& Body() { return FBody; }
    bool TakesBodyText() const override { return !FSkipBody; }

    void Text(TRtfTarget target, const QString& text, const TRtfCharProps& chars,
              const TRtfParaProps& para) override
    {
        if (FMeasure && target == TRtfTarget::Body)
            FMeasure->Add(text);
        if (TDocBuilder* b = Builder(target))
            b->Text(text, chars, para);
    }
    void ParagraphEnd(TRtfTarget target, const TRtfParaProps& para, const TRtfCharProps& mark) override
    {
        if (FMeasure && target == TRtfTarget::Body)
            FMeasure->EndParagraph();
        if (TDocBuilder* b = Builder(target))
            b->ParagraphEnd(para, mark);
    }
    void CellEnd(TRtfTarget target, const TRtfParaProps& para, const TRtfCharProps& mark) override
    {
        if (FMeasure && target == TRtfTarget::Body)
            FMeasure->EndParagraph();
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
        if (!sub || FBodyOnly)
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
        if (FBodyOnly)
            return;
        FDocument.SetPage(page);
        FDocument.SetPageMode(pageMode);
        FDocument.SetDefaultFontFamily(defaultFont);
    }

private:
    TWPRichText& FDocument;
    TDocBuilder FBody;
    TTextMeasure* FMeasure;
    bool FBodyOnly;
    bool FSkipBody;
    std::unique_ptr<TDocBuilder> FHeader;
    std::unique_ptr<TDocBuilder> FFooter;

    TDocBuilder* Builder(TRtfTarget target)
    {
        switch (target) {
        case TRtfTarget::Body:
            return FSkipBody ? nullptr : &FBody;
        case TRtfTarget::Header:
            return FHeader.get();
        case TRtfTarget::Footer:
            return FFooter.get();
        }
        return nullptr;
    }
};

// Measures the body's text and builds nothing: the check of a note's first bytes.
class TMeasureSink : public TRtfSink
{
public:
    explicit TMeasureSink(TTextMeasure& measure) : FMeasure(measure) {}

    void Text(TRtfTarget target, const QString& text, const TRtfCharProps&, const TRtfParaProps&) override
    {
        if (target == TRtfTarget::Body)
            FMeasure.Add(text);
    }
    void ParagraphEnd(TRtfTarget target, const TRtfParaProps&, const TRtfCharProps&) override
    {
        if (target == TRtfTarget::Body)
            FMeasure.EndParagraph();
    }
    void CellEnd(TRtfTarget target, const TRtfParaProps&, const TRtfCharProps&) override
    {
        if (target == TRtfTarget::Body)
            FMeasure.EndParagraph();
    }
    void RowEnd(TRtfTarget, const TRtfRowProps&) override {}
    void BookmarkStart(TRtfTarget, const QString&) override {}
    void BookmarkEnd(TRtfTarget, const QString&) override {}
    void BeginTarget(TRtfTarget) override {}
    void EndTarget(TRtfTarget) override {}
    void Finish(const WPFormat::TPageSettings&, int, const QString&) override {}

private:
    TTextMeasure& FMeasure;
};

// The limit the first bytes of a note pass, measured as a load measures them (RTF, else UTF-8
// text whose lines are paragraphs). What is measured of them is part of what the whole note
// gives, so a limit they pass the whole note passes too.
RtfDocument::TLoadLimit MeasurePrefix(const char* data, size_t size)
{
    TTextMeasure measure;
    const std::string head(data, std::min<size_t>(size, 64));
    if (RtfReader::LooksLikeRtf(head)) {
        TMeasureSink sink(measure);
        TRtfParse parse(data, size, sink);
        while (!parse.Step(16 * 1024) && measure.Passed() == RtfDocument::TLoadLimit::None) {
        }
        return measure.Passed();
    }
    // A character cut at the end reads as one replacement character: no more than it is. The
    // text is measured a piece at a time, as a load measures it, so that the limit named is the
    // one a load would name (a word that is a whole paragraph passes the word's limit first).
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
    constexpr qsizetype piece = 16 * 1024;
    for (qsizetype from = 0; from < text.size() && measure.Passed() == RtfDocument::TLoadLimit::None;) {
        qsizetype line = from;
        while (line < text.size() && line - from < piece && text.at(line) != QLatin1Char('\n') &&
               text.at(line) != QLatin1Char('\r') && text.at(line) != QChar(QChar::ParagraphSeparator))
            ++line;
        measure.Add(text.mid(from, line - from));
        if (line >= text.size())
            break;
        if (line - from == piece) {
            from = line; // the line goes on
            continue;
        }
        measure.EndParagraph();
        from = line + 1;
    }
    return measure.Passed();
}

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
    for (TWPRichText* sub : {document.HeaderIfMade(), document.FooterIfMade()})
        if (sub)
            sub->Document().setUndoRedoEnabled(true);
    doc.setUndoRedoEnabled(undo);
}

void AppendBody(const std::string& bytes, TWPRichText& document, const TAppendStart& start)
{
    // Undo is switched only when it is on: switching it off compacts the document's text, which
    // an assembly of many appends must not pay for each of them.
    QTextDocument& doc = document.Document();
    const bool undo = doc.isUndoRedoEnabled();
    if (undo)
        doc.setUndoRedoEnabled(false);
    {
        const bool newParagraph = start.NewParagraph && !document.IsEmpty();
        TDocSink sink(document, nullptr, TDocSink::TParts::BodyOnly);
        sink.Body().Begin(newParagraph, start.Lead, start.LeadFormat);
        RtfReader::Parse(bytes, sink);
    }
    if (undo)
        doc.setUndoRedoEnabled(true);
}

void LoadAllButBody(const std::string& bytes, TWPRichText& document)
{
    document.Clear();
    if (!bytes.empty() && !RtfReader::LooksLikeRtf(bytes))
        return; // plain text is all body
    {
        TDocSink sink(document, nullptr, TDocSink::TParts::AllButBody);
        RtfReader::Parse(bytes, sink);
    }
    for (TWPRichText* sub : {document.HeaderIfMade(), document.FooterIfMade()})
        if (sub)
            sub->Document().setUndoRedoEnabled(true);
}

// Bytes that are RTF go through the reader and the document's sink; other bytes are UTF-8 text,
// its lines made paragraphs as TWPRichText::LoadFromPlainText makes them, inserted a piece at a
// time. The document's undo is off while it is built, as in Load. A load from a source first
// takes the bytes from it, and builds once it has them all.
struct TLoad::TImpl {
    TImpl(std::string bytes, TWPRichText& document) : Bytes(std::move(bytes)), Document(document) {}

    std::unique_ptr<TSource> Source; // while bytes are still to be read from it
    size_t Expected = 0;             // the bytes' size (the source's, as last asked)
    size_t Taken = 0;                // bytes taken from the source
    bool PrefixChecked = false;
    std::string Bytes;
    TWPRichText& Document;
    bool Undo = true;
    TTextMeasure Measure;
    // RTF
    std::unique_ptr<TDocSink> Sink;
    std::unique_ptr<TRtfParse> Parse;
    // plain text, decoded a piece at a time
    size_t PlainAt = 0;     // bytes decoded
    bool PendingCr = false; // the last piece ended in a carriage return
    bool HeldLf = false;    // the line end that ended the last piece, held back
    std::unique_ptr<QTextCursor> PlainCursor;

    QString PlainPiece(size_t bytes);
};

TLoad::TLoad(std::string bytes, TWPRichText& document)
    : FImpl(std::make_unique<TImpl>(std::move(bytes), document))
{
    TImpl& d = *FImpl;
    d.Expected = d.Taken = d.Bytes.size();
    document.Clear();
    QTextDocument& doc = document.Document();
    d.Undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    Begin();
}

TLoad::TLoad(std::unique_ptr<TSource> source, TWPRichText& document)
    : FImpl(std::make_unique<TImpl>(std::string(), document))
{
    TImpl& d = *FImpl;
    document.Clear();
    QTextDocument& doc = document.Document();
    d.Undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    d.Source = std::move(source);
    d.Expected = d.Source->Size();
    // Reserved, not yet written: the pages come as the pieces are read.
    d.Bytes.reserve(d.Expected);
}

void TLoad::Begin()
{
    TImpl& d = *FImpl;
    QTextDocument& doc = d.Document.Document();
    if (d.Bytes.empty() || RtfReader::LooksLikeRtf(d.Bytes)) {
        d.Sink = std::make_unique<TDocSink>(d.Document, &d.Measure);
        d.Parse = std::make_unique<TRtfParse>(d.Bytes.data(), d.Bytes.size(), *d.Sink);
        return;
    }
    d.PlainCursor = std::make_unique<QTextCursor>(&doc);
}

// The next piece of a plain text, of about `bytes` bytes cut where a character starts, decoded
// as LoadFromPlainText takes the text: line ends made one kind (a carriage return and line feed
// split between pieces too), characters that would make frames or objects replaced, a last line
// end starting no paragraph.
QString TLoad::TImpl::PlainPiece(size_t bytes)
{
    TImpl& d = *this;
    const std::string& all = d.Bytes;
    size_t stop = std::min(all.size(), d.PlainAt + std::max<size_t>(bytes, 1));
    for (int back = 0; back < 3 && stop < all.size() && stop > d.PlainAt + 1 &&
                       (static_cast<unsigned char>(all[stop]) & 0xC0) == 0x80;
         ++back)
        --stop;
    QString piece = QString::fromUtf8(all.data() + d.PlainAt, static_cast<qsizetype>(stop - d.PlainAt));
    d.PlainAt = stop;
    if (d.PendingCr && piece.startsWith(QLatin1Char('\n')))
        piece.remove(0, 1);
    d.PendingCr = piece.endsWith(QLatin1Char('\r'));
    piece.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QChar& c : piece)
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 || c.unicode() == 0xFFFC || c.unicode() == 0)
            c = QChar(0xFFFD);
    piece.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    if (d.HeldLf)
        piece.prepend(QLatin1Char('\n'));
    d.HeldLf = piece.endsWith(QLatin1Char('\n'));
    if (d.HeldLf)
        piece.chop(1);
    return piece;
}

// Takes the next piece from the source; once the first bytes are in, they are measured alone,
// and once all are in, the build begins. True when the load ended (refused, or the bytes gone
// and nothing to build).
bool TLoad::ReadStep(size_t bytes)
{
    TImpl& d = *FImpl;
    // The first bytes alone first: a note they show too large is refused before more is read.
    const bool first = !d.PrefixChecked && d.Expected > PrefixBytes && d.Bytes.size() < PrefixBytes;
    const size_t want = std::min(first ? PrefixBytes - d.Bytes.size() : std::max(bytes, ReadPieceBytes),
                                 d.Expected - d.Bytes.size());
    bool complete = want == 0;
    if (!complete) {
        const size_t before = d.Bytes.size();
        switch (d.Source->Read(before, want, d.Bytes)) {
        case TSource::TRead::Read:
            d.Taken += d.Bytes.size() - before;
            if (d.Bytes.size() == before)
                d.Expected = before; // nothing more where more was expected: the bytes end here
            complete = d.Bytes.size() >= d.Expected;
            break;
        case TSource::TRead::Changed:
            d.Bytes.clear();
            d.Expected = d.Source->Size();
            d.Bytes.reserve(d.Expected);
            d.PrefixChecked = false;
            return false;
        case TSource::TRead::Gone:
            // Nothing of a note that went is shown: the document stays empty.
            d.Bytes.clear();
            d.Source.reset();
            End();
            return true;
        }
    }
    if (!d.PrefixChecked && d.Expected > PrefixBytes && d.Bytes.size() >= PrefixBytes) {
        d.PrefixChecked = true;
        FRefused = MeasurePrefix(d.Bytes.data(), PrefixBytes);
        if (FRefused != TLoadLimit::None) {
            End();
            return true;
        }
    }
    if (complete) {
        d.Source.reset();
        Begin();
    }
    return false;
}

TLoad::~TLoad()
{
    if (!FDone)
        End(); // abandoned: the document keeps what was built, finished
}

bool TLoad::Step(size_t bytes)
{
    if (FDone)
        return true;
    TImpl& d = *FImpl;
    if (d.Source)
        return ReadStep(bytes);
    bool end = false;
    if (d.Parse)
        end = d.Parse->Step(bytes);
    else {
        // A line may go on in the next piece: the text inserted then goes on in the same
        // paragraph.
        const QString piece = d.PlainPiece(bytes);
        for (qsizetype from = 0; from < piece.size();) {
            const qsizetype line = piece.indexOf(QLatin1Char('\n'), from);
            d.Measure.Add(piece.mid(from, (line < 0 ? piece.size() : line) - from));
            if (line < 0)
                break;
            d.Measure.EndParagraph();
            from = line + 1;
        }
        if (d.Measure.Passed() == TLoadLimit::None)
            d.PlainCursor->insertText(piece);
        end = d.PlainAt >= d.Bytes.size();
    }
    FRead = d.Parse ? d.Parse->Position() : static_cast<size_t>(d.PlainAt);
    FRefused = d.Measure.Passed();
    if (end || FRefused != TLoadLimit::None)
        End();
    return FDone;
}

void TLoad::Run()
{
    while (!Step(size_t(1) << 20)) {
    }
}

void TLoad::End()
{
    TImpl& d = *FImpl;
    FDone = true;
    d.Parse.reset();
    d.Sink.reset(); // its edit blocks end
    d.PlainCursor.reset();
    d.Source.reset();
    // A large note's bytes go with the load's end rather than with the load.
    std::string().swap(d.Bytes);
    if (FRefused != TLoadLimit::None)
        d.Document.Clear();
    for (TWPRichText* sub : {d.Document.HeaderIfMade(), d.Document.FooterIfMade()})
        if (sub)
            sub->Document().setUndoRedoEnabled(true);
    d.Document.Document().setUndoRedoEnabled(d.Undo);
    d.Document.CaretToStart();
}

size_t TLoad::Size() const
{
    return FImpl->Expected;
}

size_t TLoad::BytesTaken() const
{
    return FImpl->Taken;
}

} // namespace RtfDocument
