#include "UMem.h"

#include "Gateway.h"
#include "UAsk.h"
#include "UExceptions.h"
#include "ULzh.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "UtlStr.h"

#include <algorithm>
#include <new>
#include <set>
#include <string_view>

using namespace UMem;

namespace
{

void ReportTo(TExceptionSet* log, const std::string& routine, const std::string& message)
{
    if (log)
        log->Add(kUnit, routine, message, kStorageCategory);
}

bool SameFieldDefs(const TFieldDefs& a, const TFieldDefs& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TFieldDef& x = a.Items(i);
        const TFieldDef& y = b.Items(i);
        if (x.Name != y.Name || x.DataType != y.DataType || x.Size != y.Size || x.Required != y.Required)
            return false;
    }
    return true;
}

// The index options a member file holds: the stream stores no primary option, so an index
// that differs from its definition only by that one is not a difference.
constexpr TIndexOptions kStoredIndexOptions = ixUnique | ixDescending | ixCaseInsensitive;

bool SameIndexDefs(const TIndexDefs& a, const TIndexDefs& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TIndexDef& x = a.Items(i);
        const TIndexDef& y = b.Items(i);
        if (x.Name != y.Name || x.Fields != y.Fields ||
            (x.Options & kStoredIndexOptions) != (y.Options & kStoredIndexOptions))
            return false;
    }
    return true;
}

// The name of a table's SK3 index: its third index definition.
std::string Sk3IndexName(TmtxMemTable& table)
{
    return table.IndexDefs().Count() > 2 ? table.IndexDefs().Items(2).Name : std::string();
}

// Whether two neighbouring rows, in the order the table's cursor walks them, have one SK3 (the
// field at position 2, as AsString reads it). The keys are read in place from the records of the
// current index; true also when that cannot be done, so that the caller walks the rows itself.
bool MayHaveNeighbouringSk3(TmtxMemTable& table)
{
    TmtxIndex* index = table.CurrentIndex();
    TField* field = table.FieldCount() > 2 ? table.Fields(2) : nullptr;
    if (!index || !index->Ordered() || table.HidesRecords() || !field || field->DataType() != ftString)
        return true;
    const TmtxCommon& store = *table.Common();
    const size_t size = static_cast<size_t>(std::max(field->Size(), 0));
    std::string scratch;
    std::string previous;
    bool first = true;
    // The records stand anywhere in memory: each key is asked for some rows ahead of its reading.
    TmtxReferenceList::TCursor ahead(index->References(), 32);
    for (TmtxReferenceList::TCursor cursor(index->References(), 0); cursor.Valid(); cursor.Next()) {
        if (ahead.Valid()) {
            __builtin_prefetch(store.FieldAddress(ahead.Record(), field));
            ahead.Next();
        }
        const uint8_t* value = nullptr;
        int length = 0;
        std::string_view key;
        if (store.FieldValue(cursor.Record(), field, value, length, scratch))
            key = std::string_view(reinterpret_cast<const char*>(value),
                                   std::min(static_cast<size_t>(std::max(length, 0)), size));
        if (!first && key == previous)
            return true;
        previous.assign(key);
        first = false;
    }
    return false;
}

} // namespace

// ---- TMemClient ----

TMemClient::TMemClient(TExceptionSet* log, std::string name, TFileSystem& files)
    : FLog(log), FName(std::move(name)), FFiles(files)
{
}

std::unique_ptr<TMemClient> TMemClient::MemCreate(TExceptionSet* log, const std::string& name,
                                                  TFileSystem& files)
{
    std::unique_ptr<TMemClient> client(new TMemClient(log, name, files));
    try {
        client->FFormat = std::make_unique<TmtxBinaryStreamFormat>();
        client->FTable = std::make_unique<TmtxMemTable>();
        client->FTable->SetName(name);
        client->FTable->DefaultFormat = client->FFormat.get();
    } catch (const Exception& e) {
        client->Report(kMemCreate, e.Message());
    }
    return client;
}

void TMemClient::Report(const std::string& routine, const std::string& message)
{
    ReportTo(FLog, routine, message);
}

void TMemClient::SaveToFile(const std::string& path)
{
    try {
        TMemoryStream stream;
        FTable->SaveToStream(stream);
        if (!FFiles.WriteFile(path, stream.Bytes()))
            throw Exception("Cannot create file \"" + path + "\"");
    } catch (const Exception& e) {
        Report(kSaveToFile, e.Message());
        throw;
    }
}

bool TMemClient::LoadFromFile(const std::string& path)
{
    try {
        std::string bytes;
        if (!FFiles.ReadFile(path, bytes))
            throw Exception("Cannot open file \"" + path + "\"");
        TMemoryStream stream(std::move(bytes));
        FTable->LoadFromStream(stream);
        // A text longer than the size its own file declares was cut on the way in; saving the
        // table would lose the rest for good, so the member counts as damaged.
        if (FTable->LoadedCutTexts > 0)
            throw Exception(path + ": " + std::to_string(FTable->LoadedCutTexts) + kTextsCut);
        FLoadedCompletely = true;
        return true;
    } catch (const Exception& e) {
        Report(kLoadFromFile, e.Message());
        FLoadedCompletely = false;
        return false;
    }
}

// ---- helpers ----

TSchemaDifferences CompareWithSchema(TMemClient& client, const TTableDef& definition)
{
    TmtxMemTable& table = client.Table();
    if (!SameFieldDefs(table.FieldDefs(), definition.FieldDefs))
        return sdFieldsDiffer;
    if (!SameIndexDefs(table.IndexDefs(), definition.IndexDefs))
        return sdIndexesDiffer;
    return 0;
}

void AdoptIndexOptions(TMemClient& client, const TTableDef& definition)
{
    TIndexDefs& defs = client.Table().IndexDefs();
    for (int i = 0; i < defs.Count() && i < definition.IndexDefs.Count(); ++i)
        defs.Items(i).Options = definition.IndexDefs.Items(i).Options;
}

void BuildEmptyTable(TMemClient& client, const TTableDef& definition)
{
    TmtxMemTable& table = client.Table();
    table.Close();
    table.IndexDefs().Clear();
    for (int i = 0; i < definition.IndexDefs.Count(); ++i) {
        const TIndexDef& index = definition.IndexDefs.Items(i);
        table.IndexDefs().Add(index.Name, index.Fields, index.Options);
    }
    table.FieldDefs().Clear();
    for (int i = 0; i < definition.FieldDefs.Count(); ++i) {
        const TFieldDef& field = definition.FieldDefs.Items(i);
        table.FieldDefs().Add(field.Name, field.DataType, field.Size, field.Required);
    }
    table.CreateTable();
    client.SetLoadedCompletely(true);
}

void CopyFieldValues(TMemClient& target, TMemClient& source, int first)
{
    TmtxMemTable& from = source.Table();
    TmtxMemTable& to = target.Table();
    for (int i = first; i < from.FieldCount() && i < to.FieldCount(); ++i) {
        TField* value = from.Fields(i);
        if (value->IsBlob())
            to.Fields(i)->SetBlobBytes(value->BlobBytes());
        else
            to.Fields(i)->SetAsVariant(value->AsVariant());
    }
}

// For each source row, in the order of its current index: a row whose SK3 the target lacks is
// appended as it stands (an addition); a row whose SK2 is newer than the target row's updates
// that row in place, which keeps its own SK1 and SK3 and gets a new merge stamp (an edit); an
// older or equal one changes nothing.
void MergeTable(TMemClient& target, TMemClient& source, int& additions, int& edits)
{
    TmtxMemTable& to = target.Table();
    TmtxMemTable& from = source.Table();
    to.SetIndexName(Sk3IndexName(to));
    from.CancelRange();
    from.First();
    while (!from.Eof()) {
        const std::string sk3 = from.Fields(2)->AsString();
        if (!to.FindKey({TVariant(sk3)})) {
            to.Append();
            CopyFieldValues(target, source, 0);
            to.Post();
            ++additions;
        } else if (TAbstractSerialKey::CompareKeys(to.Fields(1)->AsString(), from.Fields(1)->AsString()) ==
                   2) {
            to.Edit();
            to.Fields(1)->SetAsString(from.Fields(1)->AsString());
            to.Fields(3)->SetAsString("");
            to.Fields(4)->SetAsString(NewSK5Key());
            to.Fields(5)->SetAsString(from.Fields(5)->AsString());
            CopyFieldValues(target, source, 6);
            to.Post();
            ++edits;
        }
        from.Next();
    }
}

void PurgeSupersededRows(TMemClient& client)
{
    TmtxMemTable& table = client.Table();
    table.First();
    while (!table.Eof()) {
        if (!table.Fields(3)->AsString().empty())
            table.Delete(); // the row that takes its place is examined next
        else
            table.Next();
    }
}

bool DeleteDuplicateSk3Records(TMemClient& client, TExceptionSet* log)
{
    TmtxMemTable& table = client.Table();
    table.SetIndexName(Sk3IndexName(table));
    if (!MayHaveNeighbouringSk3(table)) {
        // Nothing to delete: the cursor ends past the last row, as the walk leaves it.
        table.Last();
        table.Next();
        return false;
    }
    bool deleted = false;
    table.First();
    while (!table.Eof()) {
        const std::string sk3 = table.Fields(2)->AsString();
        const TBookmark kept = table.GetBookmark();
        table.Next();
        while (!table.Eof() && table.Fields(2)->AsString() == sk3) {
            ReportTo(log, kDeleteDuplicates, client.Name() + ":" + sk3);
            table.Delete();
            deleted = true;
            // Deleting the last row moves back onto the kept one: the group is done.
            if (!table.Eof() && table.CompareBookmarks(table.GetBookmark(), kept) == 0) {
                table.Next();
                break;
            }
        }
    }
    return deleted;
}

// ---- TMemClientSet ----

TMemClientSet::TMemClientSet(TExceptionSet* log, std::string name, TFileSystem& files)
    : FLog(log), FName(std::move(name)), FFiles(files)
{
}

TMemClientSet::~TMemClientSet() = default;

void TMemClientSet::Configure(const std::string& clientPrefix, const std::string& filePrefix,
                              const TTableSet* tableSet, const std::string& workFolder,
                              const std::string& extension)
{
    FClientPrefix = clientPrefix;
    FFilePrefix = filePrefix;
    FTableSet = tableSet;
    FWorkFolder = workFolder;
    FExtension = extension;
}

void TMemClientSet::Report(const std::string& routine, const std::string& message)
{
    ReportTo(FLog, routine, message);
}

TMemClient* TMemClientSet::AddClient(const std::string& name)
{
    FClients.push_back(TMemClient::MemCreate(FLog, name, FFiles));
    return FClients.back().get();
}

TMemClient* TMemClientSet::GetClient(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return FClients[static_cast<size_t>(position)].get();
}

TMemClient* TMemClientSet::ClientByName(const std::string& name) const
{
    for (auto it = FClients.rbegin(); it != FClients.rend(); ++it)
        if ((*it)->Name() == name)
            return it->get();
    return nullptr;
}

bool TMemClientSet::FreeClients()
{
    try {
        FClients.clear();
        return true;
    } catch (const Exception& e) {
        Report(kLoadFromFile, e.Message());
        return false;
    }
}

std::string TMemClientSet::ClientName(const TTableDef& definition) const
{
    return UtlStr::ReplacePrefix(definition.Name(), FTableSet ? FTableSet->Prefix() : std::string(),
                                 FClientPrefix);
}

std::string TMemClientSet::MemberFileName(const TTableDef& definition) const
{
    return UtlStr::ReplacePrefix(definition.Name(), FTableSet ? FTableSet->Prefix() : std::string(),
                                 FFilePrefix) +
           "." + FExtension;
}

std::string TMemClientSet::MemberFileOfClient(const std::string& clientName) const
{
    return UtlStr::ReplacePrefix(clientName, FClientPrefix, FFilePrefix) + "." + FExtension;
}

std::string TMemClientSet::MemberFilePath(const TTableDef& definition) const
{
    return JoinPath(FWorkFolder, MemberFileName(definition));
}

void TMemClientSet::BuildAllEmpty()
{
    FreeClients();
    if (!FTableSet)
        return;
    for (int i = 0; i < FTableSet->Count(); ++i) {
        const TTableDef& definition = FTableSet->GetItem(i);
        BuildEmptyTable(*AddClient(ClientName(definition)), definition);
    }
}

bool TMemClientSet::ActivateAll()
{
    bool result = true;
    for (const auto& client : FClients) {
        try {
            if (!client->Table().Active())
                client->Table().Open();
        } catch (const Exception&) {
            Report("Activate " + FName, kFailedToActivate + client->Name());
            result = false;
        }
    }
    return result;
}

bool TMemClientSet::TablesReady()
{
    if (!FTableSet || FClients.empty() || Count() != FTableSet->Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        TMemClient& client = *FClients[static_cast<size_t>(i)];
        if (!client.LoadedCompletely() || !client.Table().Active() ||
            CompareWithSchema(client, FTableSet->GetItem(i)) != 0)
            return false;
    }
    return true;
}

void TMemClientSet::UpgradeTable(TMemClient& client, const TTableDef& definition, const std::string& path)
{
    auto temporary = TMemClient::MemCreate(FLog, kTempClient, FFiles);
    TmtxMemTable& table = client.Table();
    if (table.Active())
        table.EmptyTable();
    BuildEmptyTable(client, definition);
    if (!temporary->LoadFromFile(path))
        throw Exception(kFailedToLoad + path);
    UpgradeRows(client, *temporary);
}

void TMemClientSet::UpgradeRows(TMemClient& client, TMemClient& source)
{
    const std::string routine = "Upgrade " + FName;
    std::set<std::string> failedFields;
    TmtxMemTable& table = client.Table();
    TmtxMemTable& old = source.Table();
    if (!old.Active())
        old.Open();
    table.Open();
    old.First();
    while (!old.Eof()) {
        try {
            table.Append();
            for (int i = 0; i < table.FieldCount(); ++i) {
                TField* field = table.Fields(i);
                TField* value = old.FindField(field->FieldName());
                if (!value)
                    continue;
                try {
                    if (value->IsNull())
                        field->Clear();
                    else if (field->IsBlob())
                        field->SetBlobBytes(value->BlobBytes());
                    else
                        field->SetAsString(value->AsString());
                } catch (const Exception&) {
                    failedFields.insert(field->FieldName());
                    Report(routine, kFieldAssignmentFailed + client.Name() + ":" + field->FieldName());
                }
            }
            for (int i = 0; i < 3 && i < table.FieldCount(); ++i)
                table.Fields(i)->SetAsString(
                    TAbstractSerialKey::EnsureKey(UtlStr::Trim(table.Fields(i)->AsString())));
            if (TField* view = table.FindField("VIEWHDRSK3"); view && view->IsNull())
                view->SetAsString(kUnknownView);
            table.Post();
        } catch (const Exception&) {
            if (table.State() == dsInsert || table.State() == dsEdit)
                table.Cancel();
            Report(routine, kFailedToAppend + client.Name());
        }
        old.Next();
    }
    for (const auto& name : failedFields)
        Report(routine, kFieldCopyFailed + name);
}

void TMemClientSet::RebuildIndexes(TMemClient& client, const TTableDef& definition)
{
    TmtxMemTable& table = client.Table();
    // Dropping every definition first also drops an index of the same name whose options
    // differ (the SK3 index loses its primary option in a member file).
    table.IndexDefs().Clear();
    table.SyncIndexesWithDefs();
    for (int i = 0; i < definition.IndexDefs.Count(); ++i) {
        const TIndexDef& index = definition.IndexDefs.Items(i);
        table.AddIndex(index.Name, index.Fields, index.Options);
    }
}

void TMemClientSet::CompressTable(TDataSet*, TStream& unCompressed, TStream& compressed)
{
    unCompressed.SetPosition(0);
    std::string packed;
    CompressLHC(unCompressed.ReadRest(), packed);
    compressed.WriteString(packed);
}

void TMemClientSet::DecompressTable(TDataSet*, TStream& compressed, TStream& deCompressed)
{
    compressed.SetPosition(0);
    std::string bytes;
    DecompressLHC(compressed.ReadRest(), bytes);
    deCompressed.WriteString(bytes);
}

bool TMemClientSet::LoadContainer(const std::string& path, bool compressed)
{
    try {
        return LoadContainerTables(path, compressed);
    } catch (const std::bad_alloc&) {
        FreeClients();
        throw;
    }
}

bool TMemClientSet::LoadContainerTables(const std::string& path, bool compressed)
{
    // The rows go into the project's own tables, which exist before the first row is read.
    BuildAllEmpty();
    ActivateAll();

    bool result = true;
    TmtxBinaryStreamFormat format;
    TmtxMemTable container;
    container.DefaultFormat = &format;
    if (compressed) {
        format.OnCompress = [this](TDataSet* d, TStream& s, TStream& t) { CompressTable(d, s, t); };
        format.OnDeCompress = [this](TDataSet* d, TStream& s, TStream& t) { DecompressTable(d, s, t); };
    }
    try {
        std::string bytes;
        if (!FFiles.ReadFile(path, bytes))
            throw Exception("Cannot open file \"" + path + "\"");
        TMemoryStream stream(std::move(bytes));
        container.LoadFromStream(stream);
    } catch (const Exception& e) {
        Report("Load " + FName, kFailedToLoad + path + " on " + e.Message());
        return false;
    }
    try {
        if (!container.Active())
            container.Open();
        container.First();
        while (!container.Eof()) {
            TMemClient* client = ClientByName(container.FieldByName(kContainerFilename)->AsString());
            if (client) {
                TMemoryStream rows(container.FieldByName(kContainerFile)->BlobBytes());
                client->Table().LoadFromStream(rows);
                if (client->Table().LoadedCutTexts > 0) {
                    Report("Load " + FName, client->Name() + ": " +
                                                std::to_string(client->Table().LoadedCutTexts) + kTextsCut);
                    client->SetLoadedCompletely(false);
                    result = false;
                }
            }
            container.Next();
        }
        container.Close();
    } catch (const Exception&) {
        Report("Load " + FName, kFailedOnLoadFromStream);
        result = false;
    }
    // A container's tables come from streams: bring each to its definition, as a load does.
    for (int i = 0; FTableSet && i < Count() && i < FTableSet->Count(); ++i) {
        TMemClient& client = *FClients[static_cast<size_t>(i)];
        const TTableDef& definition = FTableSet->GetItem(i);
        try {
            const TSchemaDifferences differences = CompareWithSchema(client, definition);
            if (differences & sdFieldsDiffer) {
                Report("Load " + FName, kFailedToLoad + client.Name());
                client.SetLoadedCompletely(false);
            } else if (differences & sdIndexesDiffer) {
                RebuildIndexes(client, definition);
            } else {
                AdoptIndexOptions(client, definition);
            }
        } catch (const Exception&) {
            client.SetLoadedCompletely(false);
            result = false;
        }
    }
    return ActivateAll() && result;
}

bool TMemClientSet::DeleteAllDuplicateSk3Records()
{
    bool deleted = false;
    for (const auto& client : FClients)
        deleted = DeleteDuplicateSk3Records(*client, FLog) || deleted;
    if (deleted) {
        TMessageRequest request;
        request.Text = kDuplicateSk3;
        request.Type = mtError;
        request.Buttons = mbOK;
        Gateway().Message(request);
    }
    return deleted;
}
