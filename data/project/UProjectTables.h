#pragma once
// What the project file manager asks of one project's table set: load the member files of the
// work folder, save the tables into them, read a single-file container, and say whether every
// table is ready. TMemClientSet is the program's table set; tests give the manager others.

#include "ZipArchive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TWorkPool;

// Receives a failure report: unit, routine, message, category (as the exception log's Add).
using TReporter = std::function<void(const std::string& unit, const std::string& routine,
                                     const std::string& message, uint8_t category)>;
// Receives an activity line, written with a time stamp into the log file.
using TActivityWriter = std::function<void(const std::string& text)>;

// Tables read from their member files while an archive is extracted: a table set makes one
// before the extraction (TProjectTables::NewMemberLoader), the extraction hands it every member
// as it inflates it, and LoadTablesFrom takes the tables afterwards, so no member file is read
// back from the disk.
class TMemberLoader
{
public:
    virtual ~TMemberLoader() = default;
    // Reads one member file from its bytes as they are extracted: `read` fills a buffer and
    // returns how many bytes it filled (0 at the end). May run on several threads at once, each
    // with another member. A table that cannot be read is kept for LoadTablesFrom to report;
    // only what no table load can report (running out of memory) is raised.
    virtual void Load(const std::string& member, uint64_t size, const Zip::TMemberSource& read) = 0;
    // The threads the extraction may use (not owned); null: the caller's alone.
    virtual TWorkPool* Pool() = 0;
};

class TProjectTables
{
public:
    virtual ~TProjectTables() = default;
    // Replaces every table by the one of its member file in the work folder, or by an empty
    // table built from its definition when the file is missing. False when a table is not ready.
    virtual bool LoadTables() = 0;
    // Writes every table into its member file in the work folder. False when any failed.
    virtual bool SaveTables() = 0;
    // True when every table exists, matches its definition, is open and loaded completely.
    virtual bool TablesReady() = 0;
    // Reads the tables from a single-file container (compressed or not). False on failure.
    virtual bool LoadContainer(const std::string& path, bool compressed) = 0;
    // The name used in log texts (the project file's title).
    virtual void SetName(const std::string& name) = 0;

    // A reader of the member files for an extraction about to run, or null (the default) when
    // the tables read the member files after it.
    virtual std::unique_ptr<TMemberLoader> NewMemberLoader() { return nullptr; }
    // As LoadTables, with the tables that `loaded` (made by NewMemberLoader) read while the member
    // files were extracted.
    virtual bool LoadTablesFrom(TMemberLoader& loaded)
    {
        (void)loaded;
        return LoadTables();
    }
    // As SaveTables, and keeps every member's bytes deflated for the store, so that it need not
    // read the member files back; `packed` gets one entry per member file written. Tables that
    // cannot pack (the default) leave it empty: the store then zips the member files.
    // `progress` (may be empty) hears how much of the tables is written, in percent, rising, from
    // the saving threads one call at a time; the tables need not report at all.
    virtual bool SavePackedTables(std::vector<Zip::TPackedEntry>& packed, const Zip::TProgress& progress)
    {
        (void)progress;
        packed.clear();
        return SaveTables();
    }
};
