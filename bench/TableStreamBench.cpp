// Member file save and load against SQLite on the same rows.
//
// 100,000 rows shaped like the item table (its fields and indexes, a 1 KiB note each) are
// saved to a member file and loaded back (with the index rebuild), and inserted into an
// on-disk SQLite database with the same table and indexes in one transaction and read back
// into memory. Prints the ratios against the goals (load <= 1.5 x SQLite read-back,
// save <= 0.5 x SQLite insert) and the heap held by the loaded table against the file size.
//
// Both sides are measured in CPU time of the running thread (neither the table nor SQLite starts
// threads here), the best of five repetitions, and SQLite keeps its journal in memory and does not
// sync, as the member file is written without a sync: so waits for the disk and for the processor
// that neighbours take are in neither side, and the ratios read the same on a busy machine.
#include "BenchRatios.h"
#include "mtxMemTable.h"
#include "mtxStreamFormat.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <vector>

// ---- heap accounting: bytes the allocator has handed out and not had back ------------------

namespace
{
// Reads glibc's allocator counters; the difference between two calls shows how much heap the code
// between them kept, provided nothing else allocates or frees in between.
int64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd); // small blocks + mapped large blocks
}
} // namespace

namespace
{

constexpr int RowCount = 100000;
// The RichText memo of each row is built to exactly this many bytes: letters up to NoteSize - 1,
// then the closing brace.
constexpr size_t NoteSize = 1024;

// One spec drives both sides: the member table's field definitions and the SQLite column list,
// where ftInteger becomes INTEGER, everything else TEXT, and Required becomes NOT NULL.
struct TFieldSpec {
    const char* Name;
    TFieldType Type;
    int Size;
    bool Required;
};

// The item table: six row keys, the item's own fields, six memos.
const TFieldSpec NoteHdrFields[] = {
    {"NoteHdrSK1", ftString, 20, true},    {"NoteHdrSK2", ftString, 20, true},
    {"NoteHdrSK3", ftString, 20, true},    {"NoteHdrSK4", ftString, 20, false},
    {"NoteHdrSK5", ftString, 20, false},   {"NoteHdrSK6", ftString, 20, false},
    {"ViewHdrSK1", ftString, 20, false},   {"ViewHdrSK3", ftString, 20, false},
    {"Parent_SK3", ftString, 20, false},   {"ChildIndex", ftInteger, 0, false},
    {"TreeIndex", ftInteger, 0, false},    {"TreeLevel", ftInteger, 0, false},
    {"TreeText", ftString, 100, false},    {"Descriptor", ftString, 100, false},
    {"Location", ftString, 100, false},    {"LocInclude", ftString, 100, false},
    {"LocExclude", ftString, 100, false},  {"LocSubdirs", ftString, 10, false},
    {"LocLocking", ftString, 10, false},   {"PageBreak", ftString, 1, false},
    {"AutoTrim", ftString, 1, false},      {"NoAudit", ftString, 1, false},
    {"NoSearch", ftString, 1, false},      {"Landscape", ftString, 1, false},
    {"ReadOnly", ftString, 1, false},      {"Header", ftString, 1, false},
    {"PivotPoint", ftString, 1, false},    {"IncludeAllCells", ftString, 1, false},
    {"UseAsTemplate", ftString, 1, false}, {"RichText", ftMemo, 0, false},
    {"CellValues", ftMemo, 0, false},      {"LocAddresses", ftMemo, 0, false},
    {"WebAddresses", ftMemo, 0, false},    {"DocAddresses", ftMemo, 0, false},
    {"EmlAddresses", ftMemo, 0, false},
};
// An entry's position is the f that RowValue switches on, the field number passed to Fields(f),
// and the SQLite column and ? parameter f + 1, so reordering the array changes the data of every
// row.
constexpr int NoteHdrFieldCount = int(sizeof NoteHdrFields / sizeof NoteHdrFields[0]);

// OpenFreshDatabase reads only ixUnique and ixCaseInsensitive from Options, turning them into
// UNIQUE and COLLATE NOCASE.
struct TIndexSpec {
    const char* Name;
    const char* Fields;
    TIndexOptions Options;
};
const TIndexSpec NoteHdrIndexes[] = {
    {"NoteHdrSK1", "NoteHdrSK1", ixCaseInsensitive},    {"NoteHdrSK2", "NoteHdrSK2", ixCaseInsensitive},
    {"NoteHdrSK3", "NoteHdrSK3", ixPrimary | ixUnique}, {"NoteHdrSK4", "NoteHdrSK4", ixCaseInsensitive},
    {"ViewHdrSK1", "ViewHdrSK1", ixCaseInsensitive},    {"ViewHdrSK3", "ViewHdrSK3", ixCaseInsensitive},
};

// Produces 5 + 10 + 5 digits, which fits the 20-character key fields. For example, Key(1, 2) is
// "46002" + "0000007919" + "00033". Because row * 7919 stays below 1000000007 for every row under
// RowCount, the middle part never wraps, so keys with the same salt differ between rows, as the
// unique NoteHdrSK3 index needs.
std::string Key(int row, int salt)
{
    char text[32];
    std::snprintf(text, sizeof text, "%05d%010d%05d", 46000 + salt, row * 7919 % 1000000007,
                  (row * 31 + salt) % 99991);
    return text;
}

// The value of field f of a row, as text ("" = null); memos are 1 KiB for RichText only.
std::string RowValue(int row, int f)
{
    const TFieldSpec& spec = NoteHdrFields[f];
    // The cases are positions in NoteHdrFields: 0 to 5 are the six row keys, 29 is RichText.
    switch (f) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
        return Key(row, f);
    case 3:
        // NoteHdrSK4 is left null in every row, so its index holds only nulls.
        return "";
    case 6:
    // These repeat every 50 rows, so their indexes hold many duplicate keys.
    case 7:
        return Key(row % 50, 10 + f);
    // Uses the same salt as NoteHdrSK3, so a row's parent key is the NoteHdrSK3 of row / 10; for
    // example, rows 20 to 29 all point at row 2.
    case 8:
        return Key(row / 10, 2);
    case 9:
        return std::to_string(row % 10);
    case 10:
        return std::to_string(row);
    case 11:
        return std::to_string(row % 7);
    case 12:
        return "Item caption number " + std::to_string(row);
    case 29: {
        // The prefix is 12 characters; the loop then adds letters that depend on the row and
        // position until the size reaches 1023.
        std::string note = "{\\rtf1\\ansi ";
        while (note.size() < NoteSize - 1)
            note += char('a' + (row + int(note.size())) % 26);
        note += "}";
        return note;
    }
    default:
        // The one-character flag fields get "Y" when (row + f) is a multiple of 3 and "N"
        // otherwise; the remaining text fields and memos stay null.
        if (spec.Type == ftString && spec.Size == 1)
            return (row + f) % 3 ? "N" : "Y";
        return "";
    }
}

// Defines the fields and indexes from the two spec arrays, then creates and opens the table empty.
std::unique_ptr<TmtxMemTable> NewTable()
{
    auto table = std::make_unique<TmtxMemTable>();
    for (const auto& f : NoteHdrFields)
        table->FieldDefs().Add(f.Name, f.Type, f.Size, f.Required);
    for (const auto& ix : NoteHdrIndexes)
        table->IndexDefs().Add(ix.Name, ix.Fields, ix.Options);
    table->CreateTable();
    table->Open();
    return table;
}

std::unique_ptr<TmtxMemTable> FilledTable()
{
    auto table = NewTable();
    // An empty value is skipped, so the field stays null, matching the NULL that BM_SqliteInsert
    // binds for the same value.
    for (int row = 0; row < RowCount; ++row) {
        table->Append();
        for (int f = 0; f < NoteHdrFieldCount; ++f) {
            const std::string value = RowValue(row, f);
            if (value.empty())
                continue;
            TField* field = table->Fields(f);
            if (NoteHdrFields[f].Type == ftInteger)
                field->SetAsInteger(std::atoi(value.c_str()));
            else if (NoteHdrFields[f].Type == ftMemo)
                field->SetBlobBytes(value);
            else
                field->SetAsString(value);
        }
        table->Post();
    }
    return table;
}

std::string TempPath(const char* name)
{
    // Made once per process, with a random suffix so runs side by side do not share files. The
    // same name always gives the same path, which is how save and load share one file and insert
    // and read-back share one database.
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("tallowin-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return (folder / name).string();
}

// ---- our member file ---------------------------------------------------------------------

std::unique_ptr<TmtxMemTable> GSource;
// GSource->DefaultFormat points here, so the format must outlive the source table.
TmtxBinaryStreamFormat GFormat;
// Filled after the save loop and read by main; zero means the save did not run, and main then
// prints no size figures.
int64_t GFileSize = 0;
int64_t GLoadedTableBytes = 0;

// The table is filled on the first repetition only, before the loop, so the filling is not timed.
void BM_MemberFileSave(benchmark::State& state)
{
    if (!GSource)
        GSource = FilledTable();
    GSource->DefaultFormat = &GFormat;
    const std::string path = TempPath("vm_NoteHdr.vm2");
    for (auto _ : state)
        GSource->SaveToFile(path);
    // Read after the loop so that it reflects the last repetition's file.
    GFileSize = int64_t(std::filesystem::file_size(path));
}

// Loads the file the last save wrote, so it depends on BM_MemberFileSave having run first.
void BM_MemberFileLoad(benchmark::State& state)
{
    const std::string path = TempPath("vm_NoteHdr.vm2");
    for (auto _ : state) {
        state.PauseTiming();
        GSource.reset(); // only the loaded table lives while it is measured
        auto table = std::make_unique<TmtxMemTable>();
        TmtxBinaryStreamFormat format;
        table->DefaultFormat = &format;
        // Taken with timing paused and only the empty table alive, so the difference after the
        // load counts what the loaded rows and rebuilt indexes keep.
        const int64_t before = HeapInUse();
        state.ResumeTiming();
        table->LoadFromFile(path);
        state.PauseTiming();
        if (!table->LoadedCompletely || table->RecordCount() != RowCount)
            state.SkipWithError("load incomplete");
        GLoadedTableBytes = HeapInUse() - before;
        // Freed with timing paused, so destroying the table is not counted as load time.
        table.reset();
        state.ResumeTiming();
    }
}

// ---- SQLite ------------------------------------------------------------------------------

void Check(int rc, sqlite3* db)
{
    // SQLITE_DONE and SQLITE_ROW count as success so that Check can also wrap sqlite3_step; any
    // other code prints SQLite's message and ends the process.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void Exec(sqlite3* db, const std::string& sql)
{
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
}

sqlite3* OpenFreshDatabase(const std::string& path)
{
    // Removing the old database and its journal makes each insert repetition start from an empty
    // file.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    Exec(db, "PRAGMA journal_mode=MEMORY");
    Exec(db, "PRAGMA synchronous=OFF");
    std::string create = "CREATE TABLE NoteHdr (";
    for (int f = 0; f < NoteHdrFieldCount; ++f) {
        const auto& spec = NoteHdrFields[f];
        create += std::string(f ? ", " : "") + spec.Name + (spec.Type == ftInteger ? " INTEGER" : " TEXT") +
                  (spec.Required ? " NOT NULL" : "");
    }
    Exec(db, create + ")");
    for (const auto& ix : NoteHdrIndexes) {
        const bool unique = ix.Options & ixUnique;
        // For example, this gives "CREATE INDEX ixNoteHdrSK1 ON NoteHdr(NoteHdrSK1 COLLATE
        // NOCASE)".
        Exec(db, std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX ix" + ix.Name + " ON NoteHdr(" +
                     ix.Fields + (ix.Options & ixCaseInsensitive ? " COLLATE NOCASE" : "") + ")");
    }
    return db;
}

std::vector<std::vector<std::string>> GRows;

void BM_SqliteInsert(benchmark::State& state)
{
    // Every value is made as text once, outside the timed loop, so RowValue's cost is not part of
    // the insert time.
    if (GRows.empty()) {
        GRows.resize(RowCount);
        for (int row = 0; row < RowCount; ++row)
            for (int f = 0; f < NoteHdrFieldCount; ++f)
                GRows[size_t(row)].push_back(RowValue(row, f));
    }
    const std::string path = TempPath("NoteHdr.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = OpenFreshDatabase(path);
        std::string sql = "INSERT INTO NoteHdr VALUES (";
        for (int f = 0; f < NoteHdrFieldCount; ++f)
            sql += f ? ",?" : "?";
        sql += ")";
        // Opening the database and creating the schema are untimed; preparing, inserting,
        // committing and closing are timed.
        state.ResumeTiming();
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db);
        Exec(db, "BEGIN");
        for (const auto& row : GRows) {
            for (int f = 0; f < NoteHdrFieldCount; ++f) {
                const std::string& v = row[size_t(f)];
                if (v.empty())
                    sqlite3_bind_null(insert, f + 1);
                else if (NoteHdrFields[f].Type == ftInteger)
                    sqlite3_bind_int(insert, f + 1, std::atoi(v.c_str()));
                else
                    sqlite3_bind_text(insert, f + 1, v.data(), int(v.size()), SQLITE_STATIC);
            }
            Check(sqlite3_step(insert), db);
            // Resetting keeps the bindings, but every parameter is bound again for the next row
            // anyway.
            sqlite3_reset(insert);
        }
        Exec(db, "COMMIT");
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
}

void BM_SqliteReadBack(benchmark::State& state)
{
    // Reads the database that the last BM_SqliteInsert repetition left behind.
    const std::string path = TempPath("NoteHdr.sqlite");
    for (auto _ : state) {
        sqlite3* db = nullptr;
        Check(sqlite3_open(path.c_str(), &db), db);
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT * FROM NoteHdr", -1, &select, nullptr), db);
        std::vector<std::vector<std::string>> rows;
        rows.reserve(RowCount);
        while (sqlite3_step(select) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            row.reserve(NoteHdrFieldCount);
            for (int f = 0; f < NoteHdrFieldCount; ++f) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, f));
                // A NULL column gives a null pointer and 0 bytes, so it becomes an empty string,
                // the same "" that stood for null when the row was inserted.
                row.emplace_back(text ? text : "", size_t(sqlite3_column_bytes(select, f)));
            }
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (rows.size() != size_t(RowCount))
            state.SkipWithError("read-back incomplete");
        benchmark::DoNotOptimize(rows.data());
    }
}

} // namespace

// Benchmarks run in registration order, so save comes before the load that reads its file and
// insert comes before read-back. With Iterations(1), each repetition is a single save, insert,
// read or load.
BENCHMARK(BM_MemberFileSave)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsert)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadBack)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberFileLoad)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / SQLite; the best CPU time of the running thread):\n");
    // Prints a line only when both times are present; for example, 120 ms over 300 ms prints
    // 0.400.
    auto ratio = [&reporter](const char* label, const char* ours, const char* reference) {
        const double mine = reporter.Time(ours), theirs = reporter.Time(reference);
        if (mine > 0 && theirs > 0)
            std::printf("  %-40s %6.3f  (%.1f ms / %.1f ms)\n", label, mine / theirs, mine, theirs);
    };
    ratio("save / SQLite insert (goal <= 0.5)", "BM_MemberFileSave", "BM_SqliteInsert");
    ratio("load / SQLite read-back (goal <= 1.5)", "BM_MemberFileLoad", "BM_SqliteReadBack");
    if (GFileSize > 0) {
        std::printf("  %-40s %6.1f MiB\n", "member file", double(GFileSize) / 1048576.0);
        std::printf("  %-40s %6.3f\n", "loaded table heap / file (goal <= 2)",
                    double(GLoadedTableBytes) / double(GFileSize));
    }
    // TempPath("x")'s parent is the run's folder, so this deletes both the member file and the
    // database.
    std::filesystem::remove_all(std::filesystem::path(TempPath("x")).parent_path());
    benchmark::Shutdown();
    return 0;
}
