/*
 * Keeps one counted entry per distinct report, ignoring letter case, and writes a stamped line for
 * each report through the linked TFileWriter; StartSession and EndSession frame a run with blocks
 * of plain lines. The log and the writer point at each other, and each destructor clears the other
 * side's link. Every use of the writer goes through LinkedLog, which checks the registry first.
 * One recursive lock serialises the entries and every write.
 */
#include "UExceptions.h"

#include "ClassExceptions.h"
#include "Clock.h"
#include "Gateway.h"
#include "UFileWriter.h"
#include "UVersion.h"
#include "UtlStr.h"

#include <atomic>

namespace
{

// The log that HandleUncaught and Hooked hand out; atomic so any thread can read it without taking
// the log's lock.
std::atomic<TExceptionSet*> gHooked{nullptr};

} // namespace

std::string TException::CategoryName(uint8_t category)
{
    // The table holds 14 names, so categories 0 to 13 are named; category 20, for example, gives
    // kUnnamed.
    if (category < sizeof kCategoryNames / sizeof kCategoryNames[0])
        return kCategoryNames[category];
    return kUnnamed;
}

std::string TException::AsLine() const
{
    return Unit + ":" + Procedure + " " + Message + " x" + std::to_string(Count) + " (" + CategoryName() +
           ")";
}

TExceptionSet::TExceptionSet() : Started(Now()) {}

TExceptionSet::~TExceptionSet()
{
    TExceptionSet* self = this;
    // Clears the hook only while it still names this log, so a log hooked later stays hooked.
    gHooked.compare_exchange_strong(self, nullptr);
    // The writer outlives the log: it must not report into a log that no longer exists.
    if (TBaseObj::IsValid(Log) && Log->GetExceptions() == this)
        Log->SetExceptions(nullptr);
}

TException* TExceptionSet::Add(const std::string& unit, const std::string& procedure,
                               const std::string& message, uint8_t category)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The key ignores case, but the entry keeps the first report's text and category:
    // "Io:Open:Fail" after "IO:open:fail" raises Count to 2, and the line reads "IO:open fail x2
    // (...)".
    const std::string key = UtlStr::UpperCase(unit + ":" + procedure + ":" + message);
    TException* entry;
    const auto found = FIndex.find(key);
    if (found != FIndex.end()) {
        entry = found->second;
        ++entry->Count;
    } else {
        FItems.push_back(std::make_unique<TException>(unit, procedure, message, category));
        entry = FItems.back().get();
        FIndex.emplace(key, entry);
    }
    // A report that arrives while a line is being written comes from the writer itself: it is
    // counted, but writing it could only fail the same way again.
    TFileWriter* log = LinkedLog();
    // The gate uses this call's category, so a category 6 report is never written, even when it
    // adds to an entry first recorded under another category.
    if (log && category != ecShare && FWriting == 0) {
        ++FWriting;
        log->WriteStamped(entry->AsLine());
        --FWriting;
    }
    return entry;
}

TException* TExceptionSet::Items(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // A negative index becomes a huge size_t, so at throws std::out_of_range for it too.
    return FItems.at(static_cast<size_t>(index)).get();
}

int TExceptionSet::Count() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return static_cast<int>(FItems.size());
}

void TExceptionSet::FillGrid(TGridTarget& grid) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Row 0 holds the headers and entry i sits in row i + 1, so an empty log still gets one row.
    grid.SetRowCount(static_cast<int>(FItems.size()) + 1);
    for (int column = 0; column < 5; ++column)
        grid.SetCell(column, 0, kGridHeaders[column]);
    int row = 1;
    for (const auto& entry : FItems) {
        grid.SetCell(0, row, entry->Unit);
        grid.SetCell(1, row, entry->Procedure);
        grid.SetCell(2, row, entry->Message);
        grid.SetCell(3, row, entry->CategoryName());
        grid.SetCell(4, row, std::to_string(entry->Count));
        ++row;
    }
}

TFileWriter* TExceptionSet::LinkedLog() const
{
    // A writer linked without its back link cannot unlink itself when it goes first.
    return TBaseObj::IsValid(Log) ? Log : nullptr;
}

std::string TExceptionSet::BlockPrefix() const
{
    return kBlockPrefix + TVersionInformation::ExeBaseName() + "(" + SessionTag + ")";
}

void TExceptionSet::StartSession(const std::string& tag)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    SessionTag = tag;
    const std::string prefix = BlockPrefix();
    const TVersionInformation version;
    // Each WriteRaw takes the lock again, which the recursive mutex allows, and does nothing
    // without a linked writer.
    WriteRaw("");
    WriteRaw(prefix + kBlockVersion + version.VersionString() + " " + version.BuildStamp());
    WriteRaw(prefix + kBlockStarted + FormatDateTime(TFileWriter::kStampFormat, Started));
    WriteRaw(prefix + kBlockLogfile + LogFileName());
    WriteRaw("");
}

void TExceptionSet::EndSession(const std::string& message)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Stopped = Now();
    TFileWriter* log = LinkedLog();
    if (!log)
        return;
    const std::string prefix = BlockPrefix();
    if (!UtlStr::Trim(log->LastLine()).empty())
        WriteRaw("");
    // Taking the code clears it, so a pending I/O error appears in at most one stop block.
    if (const int code = log->TakeIOError()) {
        WriteRaw(kIOErrorLead + std::to_string(code) + kIOErrorTail);
        WriteRaw("");
    }
    WriteRaw(prefix + kBlockMessage + (message.empty() ? std::string(kNormalTermination) : message));
    WriteRaw(prefix + kBlockStopped + FormatDateTime(TFileWriter::kStampFormat, Stopped));
    WriteRaw("");
}

bool TExceptionSet::HasLog() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return LinkedLog() != nullptr;
}

void TExceptionSet::SetExceptionLog(TBaseObj* writer)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto* fileWriter = dynamic_cast<TFileWriter*>(writer);
    // These reports go through Add while Log still names the old writer, so the old file records
    // its replacement; the coding report below is written there too.
    if (LinkedLog()) {
        Add(kUnit, kSetExceptionLog, kLoggingTerminated, ecWarning);
        if (fileWriter)
            Add(kUnit, kSetExceptionLog, kNewLog, ecWarning);
    }
    // Only the forward link is set here; LinkToExceptionLog also sets the writer's back link,
    // through which its failures and its destructor reach this log.
    if (!writer) {
        Log = nullptr;
    } else if (fileWriter) {
        Log = fileWriter;
    } else {
        Add(kUnit, kSetExceptionLog, kMustBeFileWriter, ecCoding);
        Log = nullptr;
    }
}

void TExceptionSet::LinkToExceptionLog(TBaseObj* writer)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    SetExceptionLog(writer);
    // A nullptr writer also lands here and is reported as a coding error after being unlinked.
    if (auto* fileWriter = dynamic_cast<TFileWriter*>(writer))
        fileWriter->SetExceptions(this);
    else
        Add(kUnit, kLinkToExceptionLog, kRequiresFileWriter, ecCoding);
}

void TExceptionSet::WriteRaw(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TFileWriter* log = LinkedLog();
    if (!log)
        return;
    // While FWriting is raised, reports the writer makes are counted by Add but not written.
    ++FWriting;
    log->WriteLine(text);
    --FWriting;
}

void TExceptionSet::WriteStamped(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TFileWriter* log = LinkedLog();
    if (!log)
        return;
    ++FWriting;
    log->WriteStamped(text);
    --FWriting;
}

std::string TExceptionSet::LogFileName() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const TFileWriter* log = LinkedLog();
    return log ? log->FileName() : std::string();
}

void TExceptionSet::HookApplication()
{
    gHooked.store(this);
}

void TExceptionSet::KeepSessionLines(TBaseObj* writer)
{
    if (auto* fileWriter = dynamic_cast<TFileWriter*>(writer))
        fileWriter->SetKeepLines(true);
}

void TExceptionSet::OnException(const void* sender, const std::exception& exception)
{
    OnException(sender, std::string(exception.what()));
}

void TExceptionSet::OnException(const void*, const std::string& message)
{
    // Recorded and written before any dialog, so the file holds the report even if the program
    // then ends.
    Add(kSystemUnit, kOnException, message, ecUnscoped);
    Gateway().SetBusyCursor(false);
    bool firstTime = false;
    bool forceNow = false;
    {
        // The flags are decided under the lock and the dialogs are shown outside it. The first
        // uncaught exception only warns, the second alone forces termination, and later ones are
        // only counted.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        if (!ErrorSeen) {
            ErrorSeen = true;
            firstTime = true;
        } else if (!TerminateForced) {
            TerminateForced = true;
            forceNow = true;
        }
    }
    if (firstTime) {
        MessageDlg(kFirstWarning, mtWarning, mbOK);
    } else if (forceNow) {
        Add(kSystemUnit, kOnException, kForcedTermination, ecUnscoped);
        // No buttons are passed; pending messages are processed before termination is requested.
        MessageDlg(kMustTerminate, mtWarning, 0);
        Gateway().ProcessMessages();
        Gateway().Terminate();
    }
}

TExceptionSet* TExceptionSet::Hooked()
{
    return gHooked.load();
}

bool TExceptionSet::HandleUncaught(const void* sender, const std::exception& exception)
{
    TExceptionSet* hooked = gHooked.load();
    if (!hooked)
        return false;
    hooked->OnException(sender, exception);
    return true;
}

void UExceptions::RaiseTestIOError()
{
    // Closing a file that was never opened is I/O error 103 (file not open).
    throw EInOutError(103);
}
