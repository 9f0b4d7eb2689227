#pragma once
// The program-wide exception log: one entry per distinct report (unit, routine, message; letter
// case ignored) with a repeat count, a time-stamped line in the log file for every report, the
// start and stop blocks of each run, and the handler of exceptions that nobody caught.

#include "DateTime.h"
#include "UBaseObj.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TFileWriter;

// The category of a report. The log takes any number from 0 to 255; those without a name here
// show as "Unnamed".
enum TExceptionCategory : uint8_t {
    ecCoding = 0, // misuse of the log's own interfaces
    ecSQL = 1,
    ecData = 2,
    ecConnect = 3,
    ecLogical = 4,
    ecStorage = 5, // file and storage failures
    ecShare = 6,   // the log writer's own failures: counted, never written to the log file
    ecThread = 7,
    ecModular = 8,
    ecSystem = 9,   // most reports
    ecFormula = 10, // cell formula failures
    ecWarning = 11,
    ecFatal = 12,
    ecUnscoped = 13, // exceptions that nobody caught
};

class TException
{
public:
    TException(std::string unit, std::string procedure, std::string message, uint8_t category)
        : Unit(std::move(unit)), Procedure(std::move(procedure)), Category(category),
          Message(std::move(message))
    {
    }
    static constexpr const char* kCategoryNames[] = {"Coding",  "SQL",     "Data",   "Connect", "Logical",
                                                     "Storage", "Share",   "Thread", "Modular", "System",
                                                     "Formula", "Warning", "Fatal",  "Unscoped"};
    static constexpr const char* kUnnamed = "Unnamed";

    // kCategoryNames for categories 0 to 13, kUnnamed for any other.
    static std::string CategoryName(uint8_t category);
    std::string CategoryName() const { return CategoryName(Category); }
    // unit + ":" + procedure + " " + message + " x" + count + " (" + category name + ")".
    std::string AsLine() const;

    std::string Unit;
    std::string Procedure;
    uint8_t Category;
    std::string Message;
    int32_t Count = 1;
};

// The receiving side of TExceptionSet::FillGrid: a grid of text cells.
class TGridTarget
{
public:
    virtual ~TGridTarget() = default;
    virtual void SetRowCount(int rows) = 0;
    virtual void SetCell(int column, int row, const std::string& text) = 0;
};

class TExceptionSet : public TBaseObj
{
public:
    static constexpr const char* kUnit = "UExceptions";
    static constexpr const char* kSetExceptionLog = "SetExceptionLog";
    static constexpr const char* kLinkToExceptionLog = "LinkToExceptionLog";
    static constexpr const char* kSystemUnit = "System";
    static constexpr const char* kOnException = "OnException";
    static constexpr const char* kLoggingTerminated = "Exception logging terminated.";
    static constexpr const char* kNewLog = "New exception log introduced.";
    static constexpr const char* kMustBeFileWriter = "TObject must be TFileWriter";
    static constexpr const char* kRequiresFileWriter = "TExceptionSet requires a TFileWriter.";
    static constexpr const char* kNormalTermination = "Normal Termination.";
    static constexpr const char* kForcedTermination = "Forced termination.";
    static constexpr const char* kFirstWarning =
        "This application has encountered an error and must close.\r\n\r\n"
        "Please exit manually if you can.\r\n\r\n"
        "You may save your work if prompted.";
    static constexpr const char* kMustTerminate =
        "This application must terminate.  Any unsaved data will be lost.";
    static constexpr const char* kGridHeaders[5] = {"Unit", "Procedure", "Message", "Type", "Count"};
    // The start and stop blocks: kBlockPrefix + program name + "(" + tag + ")" + one of the
    // block texts + its value.
    static constexpr const char* kBlockPrefix = "** ";
    static constexpr const char* kBlockVersion = " Version: ";
    static constexpr const char* kBlockStarted = " Started: ";
    static constexpr const char* kBlockLogfile = " Logfile: ";
    static constexpr const char* kBlockMessage = " Message: ";
    static constexpr const char* kBlockStopped = " Stopped: ";
    static constexpr const char* kIOErrorLead = "N.B. I/O Error ";
    static constexpr const char* kIOErrorTail = " encountered.";

    TExceptionSet(); // Started := now
    ~TExceptionSet() override;
    TExceptionSet(const TExceptionSet&) = delete;
    TExceptionSet& operator=(const TExceptionSet&) = delete;

    // Records a report and returns its entry (owned by the log). Writes the entry's line to the
    // linked log unless the category is 6. Safe to call from any thread and from the writer's
    // own failure reports while a line is being written.
    TException* Add(const std::string& unit, const std::string& procedure, const std::string& message,
                    uint8_t category);
    // Entry by position and number of entries, each under the list's lock.
    TException* Items(int index) const;
    int Count() const;
    void FillGrid(TGridTarget& grid) const;

    void StartSession(const std::string& tag);
    void EndSession(const std::string& message);

    bool HasLog() const;
    // Link a writer (nullptr unlinks). Only a TFileWriter can be the log.
    void SetExceptionLog(TBaseObj* writer);
    void LinkToExceptionLog(TBaseObj* writer);
    void WriteRaw(const std::string& text);
    void WriteStamped(const std::string& text);
    // The linked writer's file name ("" without one).
    std::string LogFileName() const;
    // Makes OnException the program's handler of uncaught exceptions (see HandleUncaught).
    void HookApplication();
    void KeepSessionLines(TBaseObj* writer);
    // The handler of an exception that nobody caught. Never throws.
    void OnException(const void* sender, const std::exception& exception);
    void OnException(const void* sender, const std::string& message);

    // Hands an uncaught exception to the hooked log; false when no log is hooked (the caller then
    // applies its default handling). The desktop's event loop calls this.
    static bool HandleUncaught(const void* sender, const std::exception& exception);
    // The log hooked as the program's handler (see HookApplication); nullptr before start-up
    // hooks one and after it is freed. Code without a log of its own reports here.
    static TExceptionSet* Hooked();

    TDateTime Started;
    TDateTime Stopped = 0;
    std::string SessionTag;
    TFileWriter* Log = nullptr; // not owned
    bool ErrorSeen = false;
    bool TerminateForced = false;

private:
    std::string BlockPrefix() const;
    // The linked writer while it exists; nullptr otherwise.
    TFileWriter* LinkedLog() const;

    // Guards the entries, the index, the flags and every write to the log; recursive so that the
    // writer's own failure reports can come back in while a line is written.
    mutable std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TException>> FItems;
    std::map<std::string, TException*> FIndex; // upper-cased key -> entry
    int FWriting = 0;                          // depth of log writes in progress
};

namespace UExceptions
{
// Raises the input/output failure of closing a file that was never opened (I/O error 103), to
// try the uncaught-exception handler.
[[noreturn]] void RaiseTestIOError();
} // namespace UExceptions
