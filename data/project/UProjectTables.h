#pragma once
// What the project file manager asks of one project's table set: load the member files of the
// work folder, save the tables into them, read a single-file container, and say whether every
// table is ready. TMemClientSet is the program's table set; tests give the manager others.

#include <cstdint>
#include <functional>
#include <string>

// Receives a failure report: unit, routine, message, category (as the exception log's Add).
using TReporter = std::function<void(const std::string& unit, const std::string& routine,
                                     const std::string& message, uint8_t category)>;
// Receives an activity line, written with a time stamp into the log file.
using TActivityWriter = std::function<void(const std::string& text)>;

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
};
