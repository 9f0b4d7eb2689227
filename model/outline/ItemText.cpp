// The note operations of TSubdoc: the note lives in the RichText column of the item's NoteHdr
// row; readers load it into a hidden rich text and writers store the text back into the row.
// These move the table's current index and cursor: user-interface thread only.

#include "outline/Subdoc.h"
#include "outline/ItemText.h"

#include "AsciiText.h"
#include "RtfDocument.h"
#include "RtfReader.h"
#include "Streams.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "mtxMemTableStore.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

#include <algorithm>

namespace
{

constexpr const char* kRichText = "RichText";

bool FindRow(TmtxMemTable& table, const char* index, const std::string& key)
{
    table.SetIndexName(index);
    return table.FindKey({TVariant(key)});
}

void CancelEdits(TmtxMemTable& table)
{
    try {
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
    } catch (const std::exception&) {
    }
}

// The note of an item as a load reads it: its row found by NoteHdrSK3 for every piece, the piece
// copied out of the table's blob in place. The table store's count of values written tells
// whether the note may have changed between two pieces.
class TNoteSource : public RtfDocument::TSource
{
public:
    explicit TNoteSource(TObjHandle item) : FItem(item) {}

    size_t Size() override
    {
        FSize = 0;
        try {
            if (TField* field = Find()) {
                FWrites = FTable->Common()->OutsideWrites();
                FSize = static_cast<size_t>(field->BlobSize());
            }
        } catch (const std::exception& e) {
            Fail(e);
        }
        return FSize;
    }

    TRead Read(size_t offset, size_t count, std::string& to) override
    {
        try {
            TField* field = Find();
            if (!field)
                return TRead::Gone;
            if (FTable->Common()->OutsideWrites() != FWrites ||
                static_cast<size_t>(field->BlobSize()) != FSize)
                return TRead::Changed;
            field->ReadBlob(static_cast<int64_t>(offset), static_cast<int64_t>(count), to);
            return TRead::Read;
        } catch (const std::exception& e) {
            Fail(e);
            return TRead::Gone;
        }
    }

private:
    TObjHandle FItem;
    TmtxMemTable* FTable = nullptr;
    uint64_t FWrites = 0;
    size_t FSize = 0;

    // Failures are reported as the note's reading always was.
    void Fail(const std::exception& e) const
    {
        TSubdoc* item = TSubdoc::FromHandle(FItem);
        if (TViewSet* viewSet = item ? item->ViewSet() : nullptr; viewSet && viewSet->ExceptionSet)
            viewSet->ExceptionSet->Add(UProblemDomain::kUnit, "CreateWpStream", e.what(), ecStorage);
    }

    TField* Find()
    {
        TSubdoc* item = TSubdoc::FromHandle(FItem);
        TMemClient* client = item ? item->NoteHdrClient() : nullptr;
        if (!client)
            return nullptr;
        FTable = &client->Table();
        if (!FindRow(*FTable, UProblemDomain::kNoteHdrSK3Index, item->NoteHdrSK3))
            return nullptr;
        return FTable->FieldByName(kRichText);
    }
};

// Stores the bytes as the note of the item's row: the keys made as needed, the row found by
// NoteHdrSK1 and edited, or appended. Raises what the table raises; the caller reports it.
void StoreNote(TSubdoc& item, TMemClient* client, const std::string& bytes, bool withSK4)
{
    if (!client)
        throw Exception(UProblemDomain::kNoNoteTable);
    TmtxMemTable& table = client->Table();
    item.NoteHdrSK1 = EnsureSK1Key(item.NoteHdrSK1);
    item.StampModified(EnsureSK2Key(item.NoteHdrSK2));
    TViewSet* viewSet = item.ViewSet();
    item.NoteHdrSK3 = MakeUniqueKey(item.NoteHdrSK3, client, viewSet ? viewSet->ExceptionSet : nullptr);
    const uint64_t stampBefore = table.Common()->ChangeStamp();
    // Whether the row written is the item's own (by its NoteHdrSK3), so no other item's row changes.
    bool ownRow = false;
    try {
        if (FindRow(table, UProblemDomain::kNoteHdrSK1Index, item.NoteHdrSK1)) {
            ownRow = table.FieldByName("NoteHdrSK3")->AsString() == item.NoteHdrSK3;
            table.Edit();
        } else {
            // A new row is the item's own unless another row holds its NoteHdrSK3 already; the
            // row is appended under the NoteHdrSK1 index as an edit would find it.
            ownRow = !FindRow(table, UProblemDomain::kNoteHdrSK3Index, item.NoteHdrSK3);
            table.SetIndexName(UProblemDomain::kNoteHdrSK1Index);
            table.Append();
        }
        table.FieldByName("NoteHdrSK1")->SetAsString(item.NoteHdrSK1);
        table.FieldByName("NoteHdrSK2")->SetAsString(item.NoteHdrSK2);
        table.FieldByName("NoteHdrSK3")->SetAsString(item.NoteHdrSK3);
        if (withSK4)
            table.FieldByName("NoteHdrSK4")->SetAsString(item.NoteHdrSK4);
        table.FieldByName(kRichText)->SetBlobBytes(bytes);
        table.Post();
    } catch (...) {
        CancelEdits(table);
        if (viewSet) {
            viewSet->NoteRowWritten(item, *table.Common(), stampBefore, false);
            viewSet->NoteTexts.NoteWritten(*table.Common(), stampBefore, item.NoteHdrSK1);
        }
        throw;
    }
    if (viewSet) {
        viewSet->NoteRowWritten(item, *table.Common(), stampBefore, ownRow);
        viewSet->NoteTexts.NoteWritten(*table.Common(), stampBefore, item.NoteHdrSK1);
    }
}

} // namespace

TMemClient* TSubdoc::NoteHdrClient() const
{
    TViewSet* viewSet = ViewSet();
    return viewSet && viewSet->Tables ? viewSet->Tables->ClientByName(UProblemDomain::kNoteHdrClient)
                                      : nullptr;
}

void TSubdoc::LoadWpBuffer(TWPRichText& editor, int64_t limit)
{
    try {
        // A load empties the editor first; without a note it is emptied here.
        TMemClient* client = NoteHdrClient();
        if (client && FindRow(client->Table(), UProblemDomain::kNoteHdrSK1Index, NoteHdrSK1))
            UtlWP::LoadFromBlobLimited(*client->Table().FieldByName(kRichText), editor, limit);
        else
            editor.Clear();
    } catch (const std::exception& e) {
        Report("LoadWpBuffer", e.what(), ecStorage);
        editor.Clear();
    }
}

bool TSubdoc::IsNewRow()
{
    TMemClient* client = NoteHdrClient();
    return client && !FindRow(client->Table(), UProblemDomain::kNoteHdrSK1Index, NoteHdrSK1);
}

void TSubdoc::SaveWpBuffer(TWPRichText& editor)
{
    try {
        StoreNote(*this, NoteHdrClient(), UtlWP::SaveToBytes(editor), true);
    } catch (const std::exception& e) {
        Report("SaveWpBuffer", e.what(), ecStorage);
    }
    editor.Clear();
}

std::unique_ptr<TMemoryStream> TSubdoc::CreateWpStream()
{
    auto stream = std::make_unique<TMemoryStream>();
    try {
        if (TMemClient* client = NoteHdrClient()) {
            TmtxMemTable& table = client->Table();
            if (FindRow(table, UProblemDomain::kNoteHdrSK3Index, NoteHdrSK3))
                stream = std::make_unique<TMemoryStream>(table.FieldByName(kRichText)->BlobBytes());
        }
    } catch (const std::exception& e) {
        Report("CreateWpStream", e.what(), ecStorage);
    }
    stream->SetPosition(0);
    return stream;
}

std::unique_ptr<RtfDocument::TSource> TSubdoc::NoteSource()
{
    return std::make_unique<TNoteSource>(Handle());
}

void TSubdoc::ReleaseWpStream(std::unique_ptr<TMemoryStream> stream, bool store)
{
    if (!store || !stream)
        return;
    try {
        StoreNote(*this, NoteHdrClient(), stream->Bytes(), false);
    } catch (const std::exception& e) {
        Report("ReleaseWpStream", e.what(), ecStorage);
    }
}

std::unique_ptr<TWPRichText> TSubdoc::CheckOutText(int64_t limit)
{
    auto text = std::make_unique<TWPRichText>();
    LoadWpBuffer(*text, limit);
    if (!FCheckOuts)
        FCheckOuts = std::make_unique<std::vector<const TWPRichText*>>();
    FCheckOuts->push_back(text.get());
    return text;
}

std::string TSubdoc::StoredNote()
{
    try {
        TMemClient* client = NoteHdrClient();
        if (client && FindRow(client->Table(), UProblemDomain::kNoteHdrSK1Index, NoteHdrSK1))
            return client->Table().FieldByName(kRichText)->BlobBytes();
    } catch (const std::exception& e) {
        Report("LoadWpBuffer", e.what(), ecStorage);
    }
    return {};
}

std::unique_ptr<TWPRichText> TSubdoc::CheckOutStoredNote(const std::string& storedNote)
{
    auto text = std::make_unique<TWPRichText>();
    UtlWP::LoadFromBytes(storedNote, *text);
    if (!FCheckOuts)
        FCheckOuts = std::make_unique<std::vector<const TWPRichText*>>();
    FCheckOuts->push_back(text.get());
    return text;
}

void TSubdoc::StoreNoteBytes(const std::string& bytes)
{
    try {
        StoreNote(*this, NoteHdrClient(), bytes, true);
    } catch (const std::exception& e) {
        Report("SaveWpBuffer", e.what(), ecStorage);
    }
}

void TSubdoc::CheckInText(std::unique_ptr<TWPRichText> text, bool store)
{
    if (!text)
        return;
    if (!FCheckOuts)
        return; // nothing checked out of this item: nothing to store, nothing to close
    const auto mine = std::find(FCheckOuts->begin(), FCheckOuts->end(), text.get());
    if (mine == FCheckOuts->end())
        return; // not checked out of this item: nothing to store, nothing to close
    FCheckOuts->erase(mine);
    // The text is freed here: it is stored as it stands and not emptied first.
    if (store)
        try {
            StoreNote(*this, NoteHdrClient(), UtlWP::SaveToBytes(*text), true);
        } catch (const std::exception& e) {
            Report("SaveWpBuffer", e.what(), ecStorage);
        }
}

QString NoteBytesPlainText(std::string_view bytes)
{
    // What the note shows, not its RTF source: control words and font names are no text,
    // letters written as escapes are. Bytes that are no RTF are the text itself.
    if (bytes.empty() || RtfReader::LooksLikeRtf(bytes))
        return RtfReader::PlainText(bytes);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string NotePlainText(TSubdoc& item)
{
    try {
        TMemClient* client = item.NoteHdrClient();
        if (!client)
            return {};
        TmtxMemTable& table = client->Table();
        if (!FindRow(table, UProblemDomain::kNoteHdrSK1Index, item.NoteHdrSK1))
            return {};
        std::string bytes = table.FieldByName(kRichText)->BlobBytes();
        if (bytes.empty() || RtfReader::LooksLikeRtf(bytes))
            return NoteBytesPlainText(bytes).toStdString();
        return bytes;
    } catch (const std::exception& e) {
        // This is the reading ContainsStr does: failures are reported under its name.
        if (TViewSet* viewSet = item.ViewSet(); viewSet && viewSet->ExceptionSet)
            viewSet->ExceptionSet->Add(UProblemDomain::kUnit, "ContainsStr", e.what(), ecStorage);
        return {};
    }
}

std::string NoteSearchText(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    if (RtfReader::LooksLikeRtf(bytes))
        return AsciiUpperCase(NoteBytesPlainText(bytes).toStdString());
    return AsciiUpperCase(std::string(bytes));
}

namespace
{

const std::shared_ptr<const std::string>& EmptyText()
{
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}

void ReportSearchRead(TSubdoc& item, const std::exception& e)
{
    // This is the reading ContainsStr does: failures are reported under its name.
    if (TViewSet* viewSet = item.ViewSet(); viewSet && viewSet->ExceptionSet)
        viewSet->ExceptionSet->Add(UProblemDomain::kUnit, "ContainsStr", e.what(), ecStorage);
}

} // namespace

TNoteForSearch TakeNoteForSearch(TSubdoc& item)
{
    std::string bytes;
    TNoteForSearch taken = TakeNoteForSearch(item, bytes);
    taken.Bytes = std::move(bytes);
    return taken;
}

TNoteForSearch TakeNoteForSearch(TSubdoc& item, std::string& bytes)
{
    TNoteForSearch taken;
    const size_t start = bytes.size();
    TViewSet* viewSet = item.ViewSet();
    TMemClient* client = item.NoteHdrClient();
    if (!viewSet || !client || item.NoteHdrSK1.empty()) {
        taken.Text = EmptyText();
        return taken;
    }
    try {
        TmtxMemTable& table = client->Table();
        const TmtxCommon& store = *table.Common();
        if ((taken.Text = viewSet->NoteTexts.Find(store, item.NoteHdrSK1)))
            return taken;
        if (!FindRow(table, UProblemDomain::kNoteHdrSK1Index, item.NoteHdrSK1)) {
            taken.Text = EmptyText();
        } else {
            const TField* field = table.FieldByName(kRichText);
            field->ReadBlob(0, field->BlobSize(), bytes);
            if (bytes.size() == start)
                taken.Text = EmptyText();
        }
        if (taken.Text) {
            viewSet->NoteTexts.Keep(store, viewSet->NoteTexts.Stamp(store), item.NoteHdrSK1, taken.Text);
            return taken;
        }
        taken.Project = viewSet->Handle();
        taken.Stamp = viewSet->NoteTexts.Stamp(store);
        taken.Key = item.NoteHdrSK1;
    } catch (const std::exception& e) {
        ReportSearchRead(item, e);
        bytes.resize(start);
        taken = TNoteForSearch();
        taken.Text = EmptyText();
    }
    return taken;
}

void TNoteTextKeeper::Keep(const TNoteForSearch& taken, std::shared_ptr<const std::string> text)
{
    if (taken.Project != FProject || !FProject) {
        FProject = taken.Project;
        FTexts = nullptr;
        FStore = nullptr;
        auto* viewSet = dynamic_cast<TViewSet*>(TBaseObj::FromHandle(taken.Project));
        if (viewSet && viewSet->Tables)
            if (TMemClient* client = viewSet->Tables->ClientByName(UProblemDomain::kNoteHdrClient)) {
                FTexts = &viewSet->NoteTexts;
                FStore = client->Table().Common();
            }
    }
    if (FTexts)
        FTexts->Keep(*FStore, taken.Stamp, taken.Key, std::move(text));
}

void KeepNoteForSearch(const TNoteForSearch& taken, std::shared_ptr<const std::string> text)
{
    TNoteTextKeeper().Keep(taken, std::move(text));
}

std::shared_ptr<const std::string> CachedNoteSearchText(TSubdoc& item)
{
    TNoteForSearch taken = TakeNoteForSearch(item);
    if (taken.Text)
        return taken.Text;
    auto text = std::make_shared<const std::string>(NoteSearchText(taken.Bytes));
    KeepNoteForSearch(taken, text);
    return text;
}

bool TSubdoc::ContainsStr(const std::string& text)
{
    if (text.empty())
        return false;
    return UtlStr::UpperCase(NotePlainText(*this)).find(UtlStr::UpperCase(text)) != std::string::npos;
}

TNoteCheckOut::TNoteCheckOut(TSubdoc& item, int64_t limit) : FItem(item), FText(item.CheckOutText(limit)) {}

TNoteCheckOut::~TNoteCheckOut()
{
    if (FText)
        FItem.CheckInText(std::move(FText), false);
}

void TNoteCheckOut::CheckIn(bool store)
{
    if (FText)
        FItem.CheckInText(std::move(FText), store);
}
