// Reading and writing the member files of a table set: the tables load and save in parallel on a
// small work pool (one thread gives a serial run with the same result), a member being extracted
// is parsed from the inflate stream as it runs instead of being read back from the disk, and a
// member being written is deflated on the way for the store.
//
// Order and reports. Whatever runs in parallel only reads or writes one table and keeps its
// failure; the set then takes the tables in definition order on the calling thread, where it
// compares them with their definitions, upgrades or re-indexes them and reports, so the log and
// the tables are those of a serial run. Upgrades make new keys, so they run there too.

#include "UMem.h"

#include "AsciiText.h"
#include "RawDeflate.h"
#include "UExceptions.h"
#include "UTableSet.h"
#include "ValueStream.h"
#include "WorkPool.h"

#include <algorithm>
#include <new>

using namespace UMem;

struct TMemClientSet::TLoaded {
    std::unique_ptr<TMemClient> Client;
    bool Read = false; // its member file was there and was read
    std::string Error; // why reading it failed; empty when it loaded
};

struct TMemClientSet::TSaved {
    std::string Member;  // the member file name
    std::string Path;    // where it is written
    bool Failed = false; // the member file was not written completely
    std::string Error;   // why
    bool InFile = false; // the failure came from writing the file (logged as SaveToFile does)
    Zip::TPackedEntry Packed;
};

namespace
{

// A member's bytes as the extraction inflates them: read once, from front to back.
class TSourceStream : public TStream
{
public:
    TSourceStream(const Zip::TMemberSource& read, uint64_t size) : FRead(read), FSize(int64_t(size)) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        if (count <= 0)
            return 0;
        const size_t got = FRead(static_cast<char*>(buffer), size_t(count));
        FPosition += int64_t(got);
        return int64_t(got);
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int64_t target = origin == TSeekOrigin::Beginning ? offset
                               : origin == TSeekOrigin::Current ? FPosition + offset
                                                                : FSize + offset;
        if (target != FPosition)
            throw EReadError(SReadError); // the bytes have passed or are still to come
        return FPosition;
    }
    int64_t Size() const override { return FSize; }
    void SetSize(int64_t) override { throw EReadError(SReadError); }

private:
    const Zip::TMemberSource& FRead;
    int64_t FSize;
    int64_t FPosition = 0;
};

// A table stream on its way into a member file: the bytes are collected in large pieces and each
// piece is handed on once (written, and deflated when the store wants it).
class TMemberSink : public TStream
{
public:
    using TOut = std::function<void(const char* data, size_t size)>;
    explicit TMemberSink(TOut out) : FOut(std::move(out)) {}

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        const auto* bytes = static_cast<const char*>(buffer);
        FPending.append(bytes, size_t(count));
        FPosition += count;
        if (FPending.size() >= kPiece)
            Flush();
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // The end of what is written is the current position.
        const int64_t target = origin == TSeekOrigin::Beginning ? offset : FPosition + offset;
        if (target != FPosition)
            throw EWriteError(SWriteError); // a member file is written from front to back
        return FPosition;
    }
    int64_t Size() const override { return FPosition; }
    void SetSize(int64_t size) override
    {
        if (size != FPosition)
            throw EWriteError(SWriteError);
    }
    void Flush()
    {
        if (!FPending.empty())
            FOut(FPending.data(), FPending.size());
        FPending.clear();
    }

private:
    static constexpr size_t kPiece = size_t(1) << 20;
    TOut FOut;
    std::string FPending;
    int64_t FPosition = 0;
};

// The progress of a save of every table at once: each table's own save progress (the engine's, in
// percent of its records) weighted by the bytes its records hold, so that each table counts as
// much as there is of it to write and deflate. Called from the saving threads; passes on, one call
// at a time, only a rise, and 100 once every table has ended its save.
class TSaveProgress
{
public:
    TSaveProgress(const Zip::TProgress& report, std::vector<uint64_t> weights)
        : FReport(report), FWeights(std::move(weights)), FPercent(FWeights.size(), 0)
    {
        for (uint64_t& weight : FWeights) {
            weight = std::max<uint64_t>(weight, 1); // an empty table still ends
            FTotal += weight;
        }
    }

    void Set(size_t table, int percent)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FPercent[table] = std::clamp(percent, 0, 100);
        uint64_t done = 0;
        for (size_t i = 0; i < FWeights.size(); ++i)
            done += FWeights[i] * uint64_t(FPercent[i]);
        const int overall = int(done / FTotal);
        if (overall > FLast) {
            FLast = overall;
            FReport(overall);
        }
    }

private:
    const Zip::TProgress& FReport;
    std::vector<uint64_t> FWeights;
    std::vector<int> FPercent;
    uint64_t FTotal = 0;
    int FLast = 0;
    std::mutex FMutex;
};

// The bytes the table's records hold, their outside values included.
uint64_t RecordBytes(TmtxMemTable& table)
{
    TmtxCommon* store = table.Common();
    if (!store)
        return 0;
    uint64_t bytes = 0;
    for (int id = 0; id < store->RecordCount(); ++id)
        bytes += store->RecordFootprint(store->Records(id));
    return bytes;
}

// Hands the table's save progress to `progress` for one scope, then gives the table back its own.
class TProgressScope
{
public:
    TProgressScope(TmtxMemTable& table, TSaveProgress* progress, size_t index)
        : FTable(table), FPrevious(table.OnProgress), FPreviousFlags(table.ProgressFlags)
    {
        if (!progress)
            return;
        FTable.ProgressFlags |= mtxProgressBit(mtpcSave);
        FTable.OnProgress = [progress, index](TDataSet*, int percent, TmtxProgressCode code) {
            if (code == mtpcSave)
                progress->Set(index, percent);
        };
    }
    ~TProgressScope()
    {
        FTable.OnProgress = FPrevious;
        FTable.ProgressFlags = FPreviousFlags;
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    TmtxMemTable& FTable;
    decltype(TmtxMemTable::OnProgress) FPrevious;
    decltype(TmtxMemTable::ProgressFlags) FPreviousFlags;
};

} // namespace

// Reads the members handed over by an extraction into fresh clients of the set. The set is used
// only while members load; what was read stays with the loader.
class TMemClientLoader : public TMemberLoader
{
public:
    explicit TMemClientLoader(TMemClientSet& set)
        : FSet(set), FPool(set.Threads()), FLoads(set.NewLoads()), FNames(set.LoadNames())
    {
    }

    void Load(const std::string& member, uint64_t size, const Zip::TMemberSource& read) override
    {
        for (int i = 0; i < FSet.FTableSet->Count(); ++i) {
            const TTableDef& definition = FSet.FTableSet->GetItem(i);
            if (AsciiSameText(FSet.MemberFileName(definition), member)) {
                TSourceStream stream(read, size);
                TMemClientSet::ReadMember(FLoads[size_t(i)], stream, FSet.MemberFilePath(definition), &FPool);
                return;
            }
        }
    }
    TWorkPool* Pool() override { return &FPool; }

    TMemClientSet& FSet;
    TWorkPool FPool;
    std::vector<TMemClientSet::TLoaded> FLoads;
    // Each definition's client and member file name, in definition order.
    std::vector<std::string> FNames;
};

int TMemClientSet::Threads() const
{
    return FThreads > 0 ? FThreads : TWorkPool::DefaultThreads();
}

std::vector<std::string> TMemClientSet::LoadNames() const
{
    std::vector<std::string> names;
    for (int i = 0; FTableSet && i < FTableSet->Count(); ++i) {
        names.push_back(ClientName(FTableSet->GetItem(i)));
        names.push_back(MemberFileName(FTableSet->GetItem(i)));
    }
    return names;
}

std::vector<TMemClientSet::TLoaded> TMemClientSet::NewLoads()
{
    std::vector<TLoaded> loads(size_t(FTableSet ? FTableSet->Count() : 0));
    for (size_t i = 0; i < loads.size(); ++i)
        loads[i].Client = TMemClient::MemCreate(FLog, ClientName(FTableSet->GetItem(int(i))), FFiles);
    return loads;
}

void TMemClientSet::ReadMember(TLoaded& load, TStream& stream, const std::string& path, TWorkPool* pool)
{
    load.Read = true;
    TmtxMemTable& table = load.Client->Table();
    table.WorkPool = pool;
    try {
        table.LoadFromStream(stream);
        // A text longer than the size its own file declares was cut on the way in; saving the
        // table would lose the rest for good, so the member counts as damaged.
        if (table.LoadedCutTexts > 0)
            throw Exception(path + ": " + std::to_string(table.LoadedCutTexts) + kTextsCut);
    } catch (const Exception& e) {
        load.Error = e.Message();
    } catch (...) {
        table.WorkPool = nullptr;
        throw;
    }
    table.WorkPool = nullptr;
}

bool TMemClientSet::LoadTables()
{
    FreeClients();
    if (!FTableSet)
        return false;
    std::vector<TLoaded> loads = NewLoads();
    TWorkPool pool(Threads());
    std::mutex files;
    std::vector<TWorkPool::TTask> tasks;
    for (size_t i = 0; i < loads.size(); ++i) {
        tasks.push_back([&, i] {
            const std::string path = MemberFilePath(FTableSet->GetItem(int(i)));
            std::string bytes;
            {
                std::lock_guard<std::mutex> lock(files);
                if (!FFiles.Exists(path))
                    return;
                if (!FFiles.ReadFile(path, bytes)) {
                    loads[i].Read = true;
                    loads[i].Error = "Cannot open file \"" + path + "\"";
                    return;
                }
            }
            TMemoryStream stream(std::move(bytes));
            ReadMember(loads[i], stream, path, &pool);
        });
    }
    pool.Run(tasks);
    return InstallTables(loads);
}

std::unique_ptr<TMemberLoader> TMemClientSet::NewMemberLoader()
{
    if (!FTableSet)
        return nullptr;
    return std::make_unique<TMemClientLoader>(*this);
}

bool TMemClientSet::LoadTablesFrom(TMemberLoader& loaded)
{
    auto* mine = dynamic_cast<TMemClientLoader*>(&loaded);
    if (!mine || !FTableSet || mine->FLoads.size() != size_t(FTableSet->Count()) ||
        mine->FNames != LoadNames()) {
        // The extraction wrote no member file to read instead: an empty table here would be
        // stored over the project's rows.
        FreeClients();
        Report("Open " + FName, kFailedToLoad + FWorkFolder);
        return false;
    }
    for (TLoaded& load : mine->FLoads)
        load.Client->SetLog(FLog);
    return InstallTables(mine->FLoads);
}

bool TMemClientSet::InstallTables(std::vector<TLoaded>& loads)
{
    try {
        InstallEachTable(loads);
    } catch (const std::bad_alloc&) {
        // A project too large for the memory: what was loaded goes at once, so that the caller
        // can tell the user with the memory back.
        loads.clear();
        FreeClients();
        throw;
    }
    return ActivateAll();
}

void TMemClientSet::InstallEachTable(std::vector<TLoaded>& loads)
{
    FreeClients();
    for (size_t i = 0; i < loads.size(); ++i) {
        const TTableDef& definition = FTableSet->GetItem(int(i));
        const std::string path = MemberFilePath(definition);
        FClients.push_back(std::move(loads[i].Client));
        TMemClient* client = FClients.back().get();
        try {
            if (!loads[i].Read) {
                BuildEmptyTable(*client, definition);
                continue;
            }
            if (!loads[i].Error.empty()) {
                Report(kLoadFromFile, loads[i].Error);
                throw Exception(kFailedToLoad + path);
            }
            client->SetLoadedCompletely(true);
            const TSchemaDifferences differences = CompareWithSchema(*client, definition);
            if (differences & sdFieldsDiffer) {
                // The rows as read go into a table of the definition's layout.
                auto upgraded = TMemClient::MemCreate(FLog, client->Name(), FFiles);
                BuildEmptyTable(*upgraded, definition);
                UpgradeRows(*upgraded, *client);
                FClients.back() = std::move(upgraded);
                if (FLog)
                    FLog->WriteStamped(kRegraded + FName + ":" + MemberFileName(definition));
            } else if (differences & sdIndexesDiffer) {
                RebuildIndexes(*client, definition);
            } else {
                AdoptIndexOptions(*client, definition);
            }
        } catch (const Exception&) {
            Report("Open " + FName, kFailedToLoad + path);
            // The table is kept empty with its definition's layout, and counts as not ready:
            // its rows are in the file, not in memory, so the file must not be stored over.
            TMemClient& kept = *FClients.back();
            try {
                BuildEmptyTable(kept, definition);
            } catch (const Exception&) {
            }
            kept.SetLoadedCompletely(false);
        }
    }
    loads.clear();
}

void TMemClientSet::SaveMember(TMemClient& client, TSaved& save, std::mutex& files, TWorkPool* pack)
{
    try {
        if (!client.LoadedCompletely())
            throw Exception("table not loaded completely");
        if (!client.Table().Active())
            client.Table().Open();
    } catch (const Exception& e) {
        save.Failed = true;
        save.Error = e.Message();
        return;
    }
    const std::string cannotCreate = "Cannot create file \"" + save.Path + "\"";
    std::unique_ptr<TFileSink> file;
    std::unique_ptr<TParallelDeflater> deflater;
    try {
        {
            std::lock_guard<std::mutex> lock(files);
            file = FFiles.Create(save.Path);
        }
        if (!file)
            throw Exception(cannotCreate);
        // A large member is deflated on the pool's threads as its pieces come.
        if (pack)
            deflater = std::make_unique<TParallelDeflater>(Zip::DEFLATE_LEVEL, pack);
        bool written = true;
        TMemberSink sink([&](const char* data, size_t size) {
            if (deflater)
                deflater->Add(data, size);
            std::lock_guard<std::mutex> lock(files);
            written = written && file->Write(data, size);
        });
        client.Table().SaveToStream(sink);
        sink.Flush();
        bool closed;
        {
            std::lock_guard<std::mutex> lock(files);
            closed = file->Close();
            file.reset();
        }
        if (!written || !closed)
            throw Exception(cannotCreate);
        if (deflater) {
            deflater->Finish();
            save.Packed.Name = save.Member;
            save.Packed.Size = deflater->Size();
            save.Packed.Crc = deflater->Crc();
            save.Packed.Deflated = std::move(deflater->Output());
        }
    } catch (const Exception& e) {
        save.Failed = true;
        save.InFile = true;
        save.Error = e.Message();
        std::lock_guard<std::mutex> lock(files);
        file.reset(); // closes what was written so far
    } catch (...) {
        std::lock_guard<std::mutex> lock(files);
        file.reset();
        throw;
    }
}

bool TMemClientSet::SaveMembers(std::vector<Zip::TPackedEntry>* packed, const Zip::TProgress& progress)
{
    std::vector<TSaved> saves(FClients.size());
    TWorkPool pool(Threads());
    std::mutex files;
    std::unique_ptr<TSaveProgress> saveProgress;
    if (progress) {
        std::vector<uint64_t> weights;
        for (const auto& client : FClients)
            weights.push_back(RecordBytes(client->Table()));
        saveProgress = std::make_unique<TSaveProgress>(progress, std::move(weights));
    }
    std::vector<TWorkPool::TTask> tasks;
    for (size_t i = 0; i < FClients.size(); ++i) {
        saves[i].Member = MemberFileOfClient(FClients[i]->Name());
        saves[i].Path = JoinPath(FWorkFolder, saves[i].Member);
        tasks.push_back([&, i] {
            TProgressScope scope(FClients[i]->Table(), saveProgress.get(), i);
            SaveMember(*FClients[i], saves[i], files, packed ? &pool : nullptr);
        });
    }
    pool.Run(tasks);
    bool result = true;
    for (const TSaved& save : saves) {
        if (!save.Failed)
            continue;
        if (save.InFile)
            Report(kSaveToFile, save.Error);
        Report("Save " + FName, kFailedToSave + save.Member + " on " + save.Error);
        result = false;
    }
    if (packed) {
        packed->clear();
        for (TSaved& save : saves)
            if (result)
                packed->push_back(std::move(save.Packed));
    }
    return result;
}

bool TMemClientSet::SaveTables()
{
    return SaveMembers(nullptr);
}

bool TMemClientSet::SavePackedTables(std::vector<Zip::TPackedEntry>& packed, const Zip::TProgress& progress)
{
    return SaveMembers(&packed, progress);
}
