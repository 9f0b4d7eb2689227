#pragma once
// Zip archives of project member files: create or replace an archive from a list of files,
// extract an archive's member files into a folder, set an archive's comment. Every file
// written goes through a TFileSystem. Results are 0 on success or one of the codes below.
//
// Archives are untrusted input. Extraction writes only the entries whose names equal one of
// the given member names (ASCII letter case ignored), under the member's own name, into the
// given folder, and nothing else anywhere:
// - entries with any other name are skipped (among them every name holding "/", "\", "..",
//   a drive letter or starting with a separator);
// - a member entry that is a link, encrypted, stored twice, declared larger than 1,100 times
//   its compressed size (more than deflate can reach, so the size is a lie) or larger than any
//   member may be (MAX_MEMBER_SIZE) refuses the archive before anything is written;
// - the declared sizes of the members, each and together, are capped at the folder's free space
//   (ZIP_DISK_FULL) and at the caller's limit of what can be loaded (ZIP_TOO_LARGE), before
//   anything is written;
// - no entry is written past its declared size, so writing stops at the caps, and an entry
//   whose data is shorter, longer or corrupt refuses the archive;
// - every other entry is skipped, and its name handed to the caller;
// - the folder's member files are deleted before extraction, and every member file written
//   is deleted again when the extraction fails, so a failed extraction leaves none behind;
// - a refusal tells the caller why (TExtractOptions::Refused).
// A caller may read each member while it is extracted (TExtractOptions::Consume), on several
// threads at once, instead of reading the member files back afterwards, and may then have no
// member file written at all (TExtractOptions::WriteFiles).

#include "FileSystem.h"
#include "WorkPool.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Zip
{

// Result codes. 140 and 150 keep the meanings the project store shows to the user.
constexpr int ZIP_OK = 0;
constexpr int ZIP_NOTHING_TO_ZIP = 140;
constexpr int ZIP_DISK_FULL = 150;
constexpr int ZIP_CANNOT_READ_FILE = 301; // an input file or the archive cannot be read
constexpr int ZIP_NOT_AN_ARCHIVE = 302;   // the archive is not a readable zip archive
constexpr int ZIP_BUILD_FAILED = 303;     // the zip library could not build the archive
constexpr int ZIP_CANNOT_WRITE = 304;     // a file could not be written, renamed or deleted
constexpr int ZIP_UNSAFE_ENTRY = 305;     // a member entry was refused (see above)
constexpr int ZIP_CORRUPT_ENTRY = 306;    // a member entry's data is truncated or corrupt
constexpr int ZIP_BAD_MEMBER_NAME = 307;  // a member name given by the caller is not a plain name
constexpr int ZIP_TOO_LARGE = 308;        // the members are larger than the caller can load, or a
                                          // member to archive is larger than MAX_MEMBER_SIZE

// The compression level of every member an archive is built with.
constexpr int DEFLATE_LEVEL = 6;
// Bytes out per compressed byte beyond which an entry counts as a decompression bomb.
constexpr uint64_t MAX_EXPANSION_RATIO = 1100;
// The longest archive comment kept; longer ones are cut.
constexpr size_t MAX_COMMENT_LENGTH = 255;
// The most bytes one member may declare. A member file is one table, read whole into memory and
// written whole by every store; none that this program writes comes near 2 GiB (a single value
// of a table cannot reach it either), so a member declaring more is taken for a damaged or
// forged archive, however well its data deflates.
constexpr uint64_t MAX_MEMBER_SIZE = (uint64_t(1) << 31) - 1;

// Why an extraction refused an archive, as TExtractOptions::Refused hands it on: a member entry's
// name followed by one of the first texts, or what the members declare together followed by
// one of the last two.
inline constexpr const char* kRefusedLink = " is a link";
inline constexpr const char* kRefusedTwice = " is stored twice";
inline constexpr const char* kRefusedEncrypted = " is encrypted";
inline constexpr const char* kRefusedMethod = " is compressed by a method that cannot be read";
inline constexpr const char* kRefusedUnreadable = " cannot be read from the archive's directory";
// After the member's name and " declares N bytes".
inline constexpr const char* kRefusedRatio = ", more than its compressed bytes can hold";
inline constexpr const char* kRefusedOverCap = ", more than a member may hold";
inline constexpr const char* kRefusedCorrupt = " is cut short or corrupt";
inline constexpr const char* kRefusedMembersDeclare = "the members declare ";
// After kRefusedMembersDeclare, their total and " bytes, more than the N bytes".
inline constexpr const char* kRefusedTooLarge = " that can be loaded";
inline constexpr const char* kRefusedNoRoom = " free in ";

// Progress in percent, 0 to 100. Create and Build report two passes (building the archive, then writing
// it), each rising and ending with one 100 (the writing's once the archive is on the disk); Extract
// reports one.
using TProgress = std::function<void(int percent)>;

// Creates the archive, or replaces it, from the files listed (each stored under its file name
// alone, deflated at level 6). A member larger than MAX_MEMBER_SIZE, which no extraction
// would take back, makes no archive (ZIP_TOO_LARGE). The new archive is written beside the target and renamed
// over it, so a failure leaves any previous archive as it was.
int Create(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& files,
           const TProgress& progress = {});

// Creates the archive from the files as Create does, but at the path itself: the file is
// created anew and flushed to the disk, and a failure deletes it. For a caller that moves the
// finished archive into place itself.
int Build(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& files,
          const TProgress& progress = {});

// Reads a member while it is extracted: each call inflates the next bytes (at most `size`), writes
// them to the member file and returns how many; 0 at the member's end or when it cannot go on.
using TMemberSource = std::function<size_t(char* buffer, size_t size)>;

// A member's bytes deflated already (raw deflate, no zlib header), with what the archive records
// of them: the member's own name, its size and the CRC-32 of its bytes.
struct TPackedEntry {
    std::string Name;
    uint64_t Size = 0;
    uint32_t Crc = 0;
    std::string Deflated;
};

// Creates the archive at the path itself, as Build does, from members deflated already: their
// bytes are stored as they are, in the order given, without compressing them again.
int BuildPacked(TFileSystem& fs, const std::string& archivePath, const std::vector<TPackedEntry>& entries,
                const TProgress& progress = {});

// What an extraction may write and whom it tells.
struct TExtractOptions {
    // Reported on the calling thread only.
    TProgress Progress;
    // The most bytes the members may hold, each and together (beside the folder's free space).
    uint64_t MaxBytes = UINT64_MAX;
    // Called with the raw name of every entry that is not a member file, in archive order.
    std::function<void(const std::string& name)> Skipped;
    // When set, receives every member entry while it is extracted: the member's own name, its
    // declared size and a source of its bytes, so that a reader needs neither the whole member in
    // memory nor to read the file back. What it leaves unread is extracted after it returns. An
    // exception it raises ends the extraction as a failed one does (no member file is left) and
    // goes on to the caller of Extract.
    std::function<void(const std::string& member, uint64_t size, const TMemberSource& read)> Consume;
    // Called once with why the archive was refused (see the kRefused texts) when Extract returns
    // ZIP_UNSAFE_ENTRY, ZIP_CORRUPT_ENTRY, ZIP_TOO_LARGE or ZIP_DISK_FULL for the members' sizes;
    // on the calling thread.
    std::function<void(const std::string& why)> Refused;
    // Threads to extract on (not owned): with more than one, members are extracted at once, the
    // largest on the calling thread, and Consume is called from several threads (each call with
    // another member); file operations are still made one at a time. Null: one after another.
    TWorkPool* Pool = nullptr;
    // False (with Consume set): the members are read by Consume alone and no member file is
    // written; the folder's member files are still deleted first (an empty folder then names
    // none: nothing at all is deleted), and the folder's free space is not asked for. Every other
    // check and refusal is the same.
    bool WriteFiles = true;
    // When set, receives the member names (as the caller gave them) whose entries the archive
    // held and that were extracted completely; filled only when Extract returns ZIP_OK.
    std::vector<std::string>* Extracted = nullptr;
};

// Extracts the member entries of the archive into the folder, overwriting (see above).
int Extract(TFileSystem& fs, const std::string& archivePath, const std::string& folder,
            const std::vector<std::string>& memberNames, const TExtractOptions& options = {});

// True when the archive is what a store wrote whole: it opens, holds every member entry once,
// each passes the checks an extraction makes of what it declares, and each inflates to its
// declared size with a matching checksum. Reads the archive in parts and writes nothing.
bool IsComplete(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& memberNames);

// Sets the archive's comment (cut to MAX_COMMENT_LENGTH bytes) in place: only the archive's end
// (the comment's length and the comment) is written (TFileSystem::RewriteEnd), never its entries,
// so the archive is neither copied nor renamed. A rewrite that fails puts the old end back.
int SetComment(TFileSystem& fs, const std::string& archivePath, const std::string& comment);

// The archive's comment; empty when it has none or cannot be read.
std::string Comment(TFileSystem& fs, const std::string& archivePath);

// Entry names of the archive in order; empty when it cannot be read.
std::vector<std::string> EntryNames(TFileSystem& fs, const std::string& archivePath);

} // namespace Zip
