#pragma once
// The project named on the command line, read while the program builds its window: the archive
// is extracted into tables of its own on a thread of its own (no member file is written), and the
// open of that path on the user-interface thread takes what was read instead of reading the file
// again (TProjectManager::UnzipProject). Everything the open tells or logs is still told there,
// on the user-interface thread, in the order a read of its own would tell it.

#include "FileSystem.h"
#include "UMem.h"
#include "UTableSet.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TEarlyOpen
{
public:
    // How the program names its tables, clients and member files (as the project's tables do).
    struct TNaming {
        std::string TablePrefix;
        std::string ClientPrefix;
        std::string FilePrefix;
        std::string Extension;
    };
    // What the read gave: the extraction's result code, why it refused the archive, the entries
    // it skipped (archive order), the members it read, the tables it read (only with code 0), and
    // what a table's read raised (running out of memory, say).
    struct TResult {
        int Code = 0;
        std::string Refused;
        std::vector<std::string> Skipped;
        std::vector<std::string> Extracted;
        std::unique_ptr<TMemberLoader> Loaded;
        std::exception_ptr Error;
    };

    // Starts reading the project file at `path` (the members named by QZip::ProjectMemberFiles,
    // at most `loadLimit` bytes together). `files` must outlive the tables read (they keep it).
    TEarlyOpen(std::string path, const TNaming& naming, uint64_t loadLimit,
               TFileSystem& files = FileSystem());
    // Waits for the read and frees whatever was not taken.
    ~TEarlyOpen();
    TEarlyOpen(const TEarlyOpen&) = delete;
    TEarlyOpen& operator=(const TEarlyOpen&) = delete;

    // True when the read is of this very path, with this limit and these members, and has not
    // been taken yet.
    bool Serves(const std::string& path, uint64_t loadLimit, const std::vector<std::string>& members) const;
    // Waits for the read and hands over its result, once. The tables in it must be installed (or
    // freed) before this object ends.
    TResult Take();

private:
    void Read();

    std::string FPath;
    uint64_t FLoadLimit;
    std::vector<std::string> FMembers;
    TFileSystem& FFiles;
    // The disk read through a file system of the read's own, so that its errors never mix with
    // those of the user-interface thread's operations meanwhile.
    TRealFileSystem FDisk;
    TTableSet FTableSet;
    TMemClientSet FSet;
    TResult FResult;
    bool FTaken = false;
    std::thread FThread;
};

// The early read that the next open of its path may take (user-interface thread only; not owned).
// Returns the one installed before.
TEarlyOpen* InstallEarlyOpen(TEarlyOpen* early);
TEarlyOpen* EarlyOpen();
