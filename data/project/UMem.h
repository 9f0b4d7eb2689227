#pragma once
// The tables of one open project: one TMemClient per project table, each a memory table with
// its binary stream format, kept together in a TMemClientSet that loads them from the member
// files in the work folder, checks them against their definitions (upgrading older layouts),
// builds them empty for a new project, saves them back before a store, reads the single-file
// containers, and offers the row operations of the merge and of loading.
//
// Member files are read and written through a TFileSystem. A member file that is missing gives
// an empty table; one that cannot be read completely, or that holds a text longer than the size
// it declares for the field, leaves its table empty and the set not ready (TablesReady false),
// so that the project is reported as compromised and never stored over the file it came from.
// When memory runs out (std::bad_alloc) while tables load, every table is freed and the error
// passes on to the caller.
//
// Speed (UMemLoad.cpp): the tables load and save on a small work pool (SetThreads; one thread is
// a serial run with the same tables and log). An open hands the set every member while it is
// extracted (NewMemberLoader, LoadTablesFrom), so no member file is read back from the disk; a
// store writes every member file once and deflates its bytes on the way (SavePackedTables).
//
// Single-file container: a table of two fields, Filename (String of 18, required) and File
// (Memo), as one binary table stream; each row holds one project table: Filename is the
// client's name ("memProjView"), File that table's complete binary table stream. A ".VTF" file
// is this stream as it stands, a ".VDF" file the same stream as one "@LHC" block.

#include "FileSystem.h"
#include "UProjectTables.h"
#include "UExceptions.h"
#include "mtxMemTable.h"
#include "mtxStreamFormat.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TExceptionSet;
class TTableDef;
class TTableSet;

namespace UMem
{

inline constexpr const char* kUnit = "UMem";
inline constexpr uint8_t kStorageCategory = ecStorage;
inline constexpr const char* kUnspecified = "Unspecified";
inline constexpr const char* kTempClient = "TempClient";
inline constexpr const char* kRegraded = "Regraded ";
inline constexpr const char* kFailedToLoad = "Failed to load ";
inline constexpr const char* kFailedToSave = "Failed to save ";
inline constexpr const char* kFailedToActivate = "Failed to activate ";
inline constexpr const char* kFailedToAppend = "Failed to append to ";
inline constexpr const char* kFieldAssignmentFailed = "Field value assignment failed on ";
inline constexpr const char* kFieldCopyFailed = "Field copy failed on ";
inline constexpr const char* kFailedOnLoadFromStream = "Failed on LoadFromStream";
inline constexpr const char* kTextsCut = " texts longer than their fields";
inline constexpr const char* kDuplicateSk3 =
    "Duplicate SK3 keys encountered!\r\nPlease check the Veldmark log file.";
inline constexpr const char* kUnknownView = "UNKNOWN";
inline constexpr const char* kContainerFilename = "Filename";
inline constexpr const char* kContainerFile = "File";
inline constexpr int kContainerFilenameSize = 18;

// Routines named in the log.
inline constexpr const char* kMemCreate = "MemCreate";
inline constexpr const char* kSaveToFile = "SaveToFile";
inline constexpr const char* kLoadFromFile = "LoadFromFile";
inline constexpr const char* kDeleteDuplicates = "DeleteDuplicateSk3Records";

} // namespace UMem

// One project table with its stream format.
class TMemClient
{
public:
    // Creates the client with its table and format; a failure is logged and the client is
    // returned as far as it was built. `log` is borrowed and may be null.
    static std::unique_ptr<TMemClient> MemCreate(TExceptionSet* log, const std::string& name,
                                                 TFileSystem& files = FileSystem());

    const std::string& Name() const { return FName; }
    TmtxMemTable& Table() { return *FTable; }
    TmtxBinaryStreamFormat& Format() { return *FFormat; }

    // Saves the table into a file created anew. Raises after logging when it fails.
    void SaveToFile(const std::string& path);
    // Loads the table from the file. Logs a failure and returns false (never raises).
    bool LoadFromFile(const std::string& path);
    // False after a load that failed, until the table is loaded or built again.
    bool LoadedCompletely() const { return FLoadedCompletely; }
    void SetLoadedCompletely(bool value) { FLoadedCompletely = value; }
    // Where the client reports from now on (borrowed, may be null): a client read for another
    // set reports to the set that takes it.
    void SetLog(TExceptionSet* log) { FLog = log; }

private:
    TMemClient(TExceptionSet* log, std::string name, TFileSystem& files);
    void Report(const std::string& routine, const std::string& message);

    TExceptionSet* FLog;
    std::string FName;
    TFileSystem& FFiles;
    std::unique_ptr<TmtxMemTable> FTable;
    std::unique_ptr<TmtxBinaryStreamFormat> FFormat;
    bool FLoadedCompletely = true;
};

// Differences of a table from its definition (a bit set).
using TSchemaDifferences = unsigned;
constexpr TSchemaDifferences sdFieldsDiffer = 1, sdIndexesDiffer = 2;

// {fields differ} when the fields differ, else {indexes differ} when the indexes do, else {}.
// Only what a member file holds is compared: an index option that the stream does not store
// (primary) is no difference.
TSchemaDifferences CompareWithSchema(TMemClient& client, const TTableDef& definition);
// Gives the table's index definitions the definition's options, for a table that CompareWithSchema
// finds equal (the SK3 index gets its primary option back); the indexes stay as they are built.
void AdoptIndexOptions(TMemClient& client, const TTableDef& definition);
// Closes and empties the table and rebuilds it (closed) from copies of the definition's index
// and field definitions.
void BuildEmptyTable(TMemClient& client, const TTableDef& definition);
// Copies the source's field values, from the field at position `first` to its last field, into
// the target's fields at the same positions (memo fields whole, others by value).
void CopyFieldValues(TMemClient& target, TMemClient& source, int first);
// Merges the rows of another copy of the same table into the target (see the source file).
void MergeTable(TMemClient& target, TMemClient& source, int& additions, int& edits);
// Deletes every row whose SK4 (the field at position 3) is not empty.
void PurgeSupersededRows(TMemClient& client);
// Keeps the first row of each SK3 in SK3 index order and deletes and logs the others. True
// when any row was deleted.
bool DeleteDuplicateSk3Records(TMemClient& client, TExceptionSet* log);

class TMemClientSet : public TProjectTables
{
public:
    // `log` is borrowed and may be null; `files` must outlive the set.
    TMemClientSet(TExceptionSet* log, std::string name, TFileSystem& files = FileSystem());
    ~TMemClientSet() override;
    TMemClientSet(const TMemClientSet&) = delete;
    TMemClientSet& operator=(const TMemClientSet&) = delete;

    // `tableSet` is borrowed and must outlive the set.
    void Configure(const std::string& clientPrefix, const std::string& filePrefix, const TTableSet* tableSet,
                   const std::string& workFolder, const std::string& extension);

    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) override { FName = name; }
    const std::string& WorkFolder() const { return FWorkFolder; }

    TMemClient* AddClient(const std::string& name);
    // The client at the position, or null outside the range.
    TMemClient* GetClient(int position) const;
    int Count() const { return static_cast<int>(FClients.size()); }
    // The last client with exactly this name (letter case counts), or null.
    TMemClient* ClientByName(const std::string& name) const;
    bool FreeClients();

    // The client name and the member file name of a definition ("memNoteHdr", "vm_NoteHdr.vm2").
    std::string ClientName(const TTableDef& definition) const;
    std::string MemberFileName(const TTableDef& definition) const;
    std::string MemberFilePath(const TTableDef& definition) const;

    // Threads that loads and saves may use: 0 (the default) one per processor core, 1 one table
    // after another on the caller. The tables end the same either way.
    void SetThreads(int threads) { FThreads = threads; }
    int Threads() const;

    bool LoadTables() override;
    bool SaveTables() override;
    std::unique_ptr<TMemberLoader> NewMemberLoader() override;
    // Takes the tables `loaded` read, also when another set made it (see UEarlyOpen.h), as long
    // as that set names its clients and member files as this one does; otherwise every table is
    // freed and the set is not ready (the members are not in the work folder to be read again).
    bool LoadTablesFrom(TMemberLoader& loaded) override;
    bool SavePackedTables(std::vector<Zip::TPackedEntry>& packed, const Zip::TProgress& progress) override;
    bool ActivateAll();
    bool TablesReady() override;
    bool LoadContainer(const std::string& path, bool compressed) override;

    // Handlers for a container format's compression events (LZH "@LHC" blocks).
    void CompressTable(TDataSet* dataSet, TStream& unCompressed, TStream& compressed);
    void DecompressTable(TDataSet* dataSet, TStream& compressed, TStream& deCompressed);

    void UpgradeTable(TMemClient& client, const TTableDef& definition, const std::string& path);
    void RebuildIndexes(TMemClient& client, const TTableDef& definition);
    // Deletes duplicate SK3 rows in every table; tells the user when any were found.
    bool DeleteAllDuplicateSk3Records();

private:
    friend class TMemClientLoader;
    struct TLoaded; // one table as its member file was read (UMemLoad.cpp)

    void Report(const std::string& routine, const std::string& message);
    // The member file name of a client ("memNoteHdr" gives "vm_NoteHdr.vm2").
    std::string MemberFileOfClient(const std::string& clientName) const;
    // Copies the rows of `source` into the client's table, built empty from its definition (the
    // rows of an upgrade).
    void UpgradeRows(TMemClient& client, TMemClient& source);
    struct TSaved; // one table as its member file was written (UMemLoad.cpp)

    // Fresh clients, one per definition, for tables about to be read.
    std::vector<TLoaded> NewLoads();
    // Each definition's client name and member file name, in definition order.
    std::vector<std::string> LoadNames() const;
    // Reads one member into its client; a failure is kept in `load` for InstallTables. Safe beside
    // the reads of other members; raises only what is not an Exception (running out of memory).
    static void ReadMember(TLoaded& load, TStream& stream, const std::string& path, TWorkPool* pool);
    // Takes the tables read, in definition order: checks each against its definition, upgrades,
    // re-indexes or builds it empty as a load does, reports in that order, activates them.
    bool InstallTables(std::vector<TLoaded>& loads);
    void InstallEachTable(std::vector<TLoaded>& loads);
    // Writes every member file, the tables in parallel; with `packed`, deflates each on the way.
    // `progress` (may be empty) as for SavePackedTables.
    bool SaveMembers(std::vector<Zip::TPackedEntry>* packed, const Zip::TProgress& progress = {});
    // Writes one table's member file (file operations under `files`); safe beside other saves.
    // With `pack` (the pool of the save), deflates its bytes on the way, on the pool's threads.
    void SaveMember(TMemClient& client, TSaved& save, std::mutex& files, TWorkPool* pack);
    // Builds every table of the definitions empty (used before a container's rows are read).
    void BuildAllEmpty();
    // The steps of LoadContainer, which frees every table when memory runs out.
    bool LoadContainerTables(const std::string& path, bool compressed);

    TExceptionSet* FLog;
    std::string FName;
    TFileSystem& FFiles;
    std::vector<std::unique_ptr<TMemClient>> FClients;
    std::string FClientPrefix = "mem";
    std::string FFilePrefix = "vm_";
    std::string FExtension = "vm2";
    std::string FWorkFolder;
    const TTableSet* FTableSet = nullptr;
    int FThreads = 0;
};
