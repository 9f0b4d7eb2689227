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
//   its compressed size, or larger in total than the folder's free space refuses the archive
//   before anything is written;
// - no entry is written past its declared size, and an entry whose data is shorter, longer
//   or corrupt refuses the archive;
// - the folder's member files are deleted before extraction, and every member file written
//   is deleted again when the extraction fails, so a failed extraction leaves none behind.

#include "FileSystem.h"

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

// Bytes out per compressed byte beyond which an entry counts as a decompression bomb.
constexpr uint64_t MAX_EXPANSION_RATIO = 1100;
// The longest archive comment kept; longer ones are cut.
constexpr size_t MAX_COMMENT_LENGTH = 255;

// Progress in percent, 0 to 100. Create reports two passes (building the archive, then writing
// it), each ending with 100; Extract reports one.
using TProgress = std::function<void(int percent)>;

// Creates the archive, or replaces it, from the files listed (each stored under its file name
// alone, deflated at level 6). The new archive is written beside the target and renamed over
// it, so a failure leaves any previous archive as it was.
int Create(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& files,
           const TProgress& progress = {});

// Extracts the member entries of the archive into the folder, overwriting (see above).
int Extract(TFileSystem& fs, const std::string& archivePath, const std::string& folder,
            const std::vector<std::string>& memberNames, const TProgress& progress = {});

// Sets the archive's comment (cut to MAX_COMMENT_LENGTH bytes), rewriting the archive beside
// itself and renaming it into place.
int SetComment(TFileSystem& fs, const std::string& archivePath, const std::string& comment);

// The archive's comment; empty when it has none or cannot be read.
std::string Comment(TFileSystem& fs, const std::string& archivePath);

// Entry names of the archive in order; empty when it cannot be read.
std::vector<std::string> EntryNames(TFileSystem& fs, const std::string& archivePath);

} // namespace Zip
