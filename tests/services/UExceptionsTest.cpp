/*
 * Tests the exception log TExceptionSet and its TFileWriter. Each outside service is swapped in
 * through seam guards: a fixed clock, text files held in memory, a set free-space figure, a
 * scripted gateway that records dialogs, and a fixed version resource. A new report is merged with
 * any earlier one that has the same unit, procedure and message, ignoring case. It is counted and
 * written by the linked writer as one stamped line, and the writer's own failures come back to the
 * log as reports. Session calls write start and stop blocks, and the hooked handler turns uncaught
 * exceptions into reports, warnings and a forced termination.
 */
#include "UExceptions.h"

#include "ClassExceptions.h"
#include "Clock.h"
#include "FileSystem.h"
#include "ProgramFile.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "TempFolder.h"
#include "TextFiles.h"
#include "UFileWriter.h"
#include "VersionResource.h"
#include "FixedClock.h"
#include "FixedFreeSpace.h"
#include "MemoryTextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace
{

const std::string kLogFile = "/logs/Tallowin.LOG";
// The fixed clock's time in the writer's stamp format, which begins every stamped line.
const std::string kStamp = "05-Mar-24 14:07:09";

// A log with a fixed clock, files in memory, plenty of free space and a scripted gateway.
class ExceptionLogTest : public ::testing::Test
{
protected:
    // A 2048-byte program file gives the start block its modified date and its 2KB size.
    ExceptionLogTest()
    {
        WriteFileBytes(FProgram, std::string(2048, 'x'));
        OverrideProgramFilePath(FProgram);
    }
    ~ExceptionLogTest() override { OverrideProgramFilePath(""); }

    void Link() { FLog.LinkToExceptionLog(&FWriter); }
    std::string LogText() { return FFiles.Files[kLogFile]; }
    // Each expected line ends in CR LF, as the log writes them.
    std::string Lines(std::initializer_list<std::string> lines)
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        return text;
    }

    // Members are built in declaration order: FDir comes before FProgram, and every seam guard
    // comes before FWriter and FLog. So the writer and the log are built, and in reverse order
    // destroyed, while the seams are installed.
    TTempDir FDir;
    std::string FProgram = FDir.File("Tallowin.exe");
    TFixedClock FClock{EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0)};
    TMemoryTextFiles FFiles;
    // One GiB of free space. The low-space test drops this to 2097152 bytes, 2 MiB, where no new
    // log file is made.
    TFixedFreeSpace FSpace{int64_t(1) << 30};
    TScriptedGateway FGateway;
    // The first value carries 2 in its upper 16 bits, which the start block shows as Version:
    // 2.0.0 (Build 0).
    TVersionResource FResource{(2u << 16), 0, 0, 0x3F, {}};
    TFixedVersionResource FVersion{true, FResource};
    TSeamGuard<TClock> FClockGuard{&FClock, InstallClock};
    TSeamGuard<TTextFiles> FFilesGuard{&FFiles, InstallTextFiles};
    TSeamGuard<TFileSystem> FSpaceGuard{&FSpace, InstallFileSystem};
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TSeamGuard<TVersionResourceSource> FVersionGuard{&FVersion, InstallVersionResource};
    // Shared mode opens the file for each line and closes it afterwards.
    TFileWriter FWriter{kLogFile, FW_SHARED};
    TExceptionSet FLog;
};

TEST_F(ExceptionLogTest, RepeatedReportsCountUpAndWriteOneLineEach)
{
    Link();
    TException* first = FLog.Add("UMem", "Post", "Disk full", ecSystem);
    // The merged report keeps the first spelling and category, so this ecStorage call still writes
    // System. Each Add writes a line with the running count.
    EXPECT_EQ(FLog.Add("umem", "POST", "disk FULL", ecStorage), first);
    EXPECT_EQ(FLog.Add("UMem", "Post", "Disk full", ecSystem), first);
    EXPECT_EQ(FLog.Count(), 1);
    EXPECT_EQ(first->Count, 3);
    EXPECT_EQ(LogText(),
              Lines({kStamp + " UMem:Post Disk full x1 (System)", kStamp + " UMem:Post Disk full x2 (System)",
                     kStamp + " UMem:Post Disk full x3 (System)"}));
    EXPECT_EQ(FFiles.OpenFiles, 0); // shared mode holds nothing open between lines
}

TEST_F(ExceptionLogTest, CategoryNames)
{
    const struct {
        uint8_t Number;
        TExceptionCategory Category;
        const char* Name;
    } cases[] = {
        {0, ecCoding, "Coding"},    {1, ecSQL, "SQL"},
        {2, ecData, "Data"},        {3, ecConnect, "Connect"},
        {4, ecLogical, "Logical"},  {5, ecStorage, "Storage"},
        {6, ecShare, "Share"},      {7, ecThread, "Thread"},
        {8, ecModular, "Modular"},  {9, ecSystem, "System"},
        {10, ecFormula, "Formula"}, {11, ecWarning, "Warning"},
        {12, ecFatal, "Fatal"},     {13, ecUnscoped, "Unscoped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Category numbers run from 0 to 13 in the order listed; any number past 13 is named
        // Unnamed, and it is logged that way too.
        EXPECT_EQ(c.Category, c.Number);
        EXPECT_EQ(TException::CategoryName(c.Number), c.Name);
    }
    EXPECT_EQ(TException::CategoryName(14), "Unnamed");
    EXPECT_EQ(TException::CategoryName(255), "Unnamed");
    Link();
    FLog.Add("U", "P", "M", 14);
    EXPECT_EQ(LogText(), Lines({kStamp + " U:P M x1 (Unnamed)"}));
}

// The texts the log and its writer show or write, byte for byte.
TEST(ExceptionLogTexts, FixedTextsAreTheSystemsOwn)
{
    const std::pair<const char*, const char*> texts[] = {
        {TExceptionSet::kUnit, "UExceptions"},
        {TExceptionSet::kSetExceptionLog, "SetExceptionLog"},
        {TExceptionSet::kLinkToExceptionLog, "LinkToExceptionLog"},
        {TExceptionSet::kSystemUnit, "System"},
        {TExceptionSet::kOnException, "OnException"},
        {TExceptionSet::kLoggingTerminated, "Exception logging terminated."},
        {TExceptionSet::kNewLog, "New exception log introduced."},
        {TExceptionSet::kMustBeFileWriter, "TObject must be TFileWriter"},
        {TExceptionSet::kRequiresFileWriter, "TExceptionSet requires a TFileWriter."},
        {TExceptionSet::kNormalTermination, "Normal Termination."},
        {TExceptionSet::kForcedTermination, "Forced termination."},
        {TExceptionSet::kFirstWarning, "This application has encountered an error and must close.\r\n\r\n"
                                       "Please exit manually if you can.\r\n\r\n"
                                       "You may save your work if prompted."},
        {TExceptionSet::kMustTerminate, "This application must terminate.  Any unsaved data will be lost."},
        {TExceptionSet::kIOErrorLead, "N.B. I/O Error "},
        {TExceptionSet::kIOErrorTail, " encountered."},
        {TFileWriter::kUnit, "UFileWriter"},
        {TFileWriter::kInternalOpen, "InternalOpen"},
        {TFileWriter::kInternalClose, "InternalClose"},
        {TFileWriter::kWriteLn, "WriteLn"},
        {TFileWriter::kWriteRoutine, "Write..."},
        {TFileWriter::kStampFormat, "DD-MMM-YY HH:NN:SS"},
        {TFileWriter::kAlreadyOpen, "File already flagged as open!"},
        {TFileWriter::kUnableToCreate, "Unable to create "},
        {TFileWriter::kAlreadyClosed, "Attempt to close file flagged as already closed."},
        {TFileWriter::kAppendFailed, "Failed to append line to physical file."},
        {TFileWriter::kNoOpenInShared, "Do not use TFileWriter.Open in FW_SHARED mode."},
        {TFileWriter::kNoCloseInShared, "Do not use TFileWriter.Close in FW_SHARED mode."},
        {TFileWriter::kCodingError, "FileWriter Coding Error: TExceptionSet(Exceptions) not assigned!"},
        {TFWUtils::kLogExtension, ".LOG"},
    };
    // EXPECT_STREQ compares the characters, not the pointers.
    for (const auto& [constant, text] : texts)
        EXPECT_STREQ(constant, text);
}

TEST_F(ExceptionLogTest, LineBreaksInsideALineAreWrittenEscaped)
{
    // A message that carries a line break must not be able to add a line that reads like a report.
    Link();
    // CR and LF are written as backslash escapes, so the forged stamp stays inside the first line,
    // followed by that report's own count. Raw and stamped writes escape the same way, and
    // LastLine holds the escaped text.
    FLog.Add("U", "P", "first\r\n" + kStamp + " UStartup:Startup forged x1 (System)", ecSystem);
    FLog.WriteRaw("raw\nline\r");
    FLog.WriteStamped("stamped\n");
    EXPECT_EQ(LogText(), Lines({kStamp + " U:P first\\r\\n" + kStamp +
                                    " UStartup:Startup forged x1 (System) x1 (System)",
                                "raw\\nline\\r", kStamp + " stamped\\n"}));
    EXPECT_EQ(FWriter.LastLine(), kStamp + " stamped\\n");
}

TEST_F(ExceptionLogTest, ShareReportsAreCountedButNeverWritten)
{
    Link();
    // Share reports are counted but never reach the file.
    FLog.Add("UFileWriter", "InternalOpen", "oops", ecShare);
    EXPECT_EQ(FLog.Count(), 1);
    EXPECT_EQ(LogText(), "");
    FFiles.Files.clear();
    FLog.Add("X", "Y", "not linked yet", ecSystem); // recorded even when nothing is written
    EXPECT_EQ(FLog.Count(), 2);
}

TEST_F(ExceptionLogTest, StartAndStopBlocks)
{
    Link();
    // The start block is framed by blank lines and tagged with 4242. The build stamp is the
    // program file's modified date plus its 2048 bytes shown as 2KB.
    FLog.StartSession("4242");
    const std::string buildStamp = FormatDateTime("DD-MMM-YY", FileFacts(FProgram).Modified) + " (2KB)";
    const std::string prefix = "** Tallowin(4242)";
    EXPECT_EQ(LogText(), Lines({"", prefix + " Version: 2.0.0 (Build 0) " + buildStamp,
                                prefix + " Started: " + kStamp, prefix + " Logfile: " + kLogFile, ""}));

    FFiles.Files[kLogFile] = "";
    FLog.Add("UStartup", "Shutdown", "x", ecSystem);
    FClock.Set(EncodeDate(2024, 3, 6) + EncodeTime(1, 2, 3, 0));
    // After a report line the stop block opens with a blank line; Stopped shows the clock as
    // moved, not the time of the report.
    FLog.EndSession("Normal termination.");
    EXPECT_EQ(LogText(),
              Lines({kStamp + " UStartup:Shutdown x x1 (System)", "",
                     prefix + " Message: Normal termination.", prefix + " Stopped: 06-Mar-24 01:02:03", ""}));

    // After a blank last line no extra blank line; an empty message reads "Normal Termination.".
    FFiles.Files[kLogFile] = "";
    FLog.EndSession("");
    EXPECT_EQ(LogText(),
              Lines({prefix + " Message: Normal Termination.", prefix + " Stopped: 06-Mar-24 01:02:03", ""}));
}

TEST_F(ExceptionLogTest, StopBlockReportsAPendingIOError)
{
    Link();
    FLog.WriteRaw("line");
    // The failed write leaves an I/O error pending, and EndSession writes it ahead of the stop
    // block once writing works again.
    FFiles.FailWrite = true;
    FLog.WriteRaw("lost");
    FFiles.FailWrite = false;
    FFiles.Files[kLogFile] = "";
    FLog.SessionTag = "1";
    FLog.EndSession("Normal termination.");
    EXPECT_EQ(LogText(),
              Lines({"", "N.B. I/O Error 101 encountered.", "", "** Tallowin(1) Message: Normal termination.",
                     "** Tallowin(1) Stopped: " + kStamp, ""}));
}

TEST_F(ExceptionLogTest, WriterFailuresComeBackAsCountedShareReports)
{
    Link();
    FFiles.FailWrite = true;
    FLog.Add("UMem", "Post", "Disk full", ecSystem);
    FLog.Add("UMem", "Post", "Disk full", ecSystem);
    // Two Adds give three reports: the one added, the writer's append failure under WriteLn, and
    // the close of a file no longer open. Each is counted twice because both Adds failed the same
    // way.
    ASSERT_EQ(FLog.Count(), 3);
    EXPECT_EQ(FLog.Items(0)->Count, 2);
    EXPECT_EQ(FLog.Items(1)->Unit, TFileWriter::kUnit);
    EXPECT_EQ(FLog.Items(1)->Procedure, TFileWriter::kWriteLn);
    EXPECT_EQ(FLog.Items(1)->Message, TFileWriter::kAppendFailed);
    EXPECT_EQ(FLog.Items(1)->Category, ecShare);
    EXPECT_EQ(FLog.Items(1)->Count, 2);
    // Each failed line then meets the close of a file that is no longer open.
    EXPECT_EQ(FLog.Items(2)->Message, TFileWriter::kAlreadyClosed);
    EXPECT_EQ(FLog.Items(2)->Count, 2);
    EXPECT_EQ(LogText(), "");
    // No lines are kept, because KeepSessionLines was never called.
    EXPECT_EQ(FWriter.KeptLines().size(), 0u);
}

TEST_F(ExceptionLogTest, LowFreeSpaceCreatesNoFileButAnExistingOneIsAppended)
{
    Link();
    // With 2 MiB free, StartSession creates no file, yet a file that already exists still has the
    // report appended after its old line.
    FSpace.Set(2097152);
    FLog.StartSession("1");
    EXPECT_EQ(FFiles.Files.count(kLogFile), 0u);
    FFiles.Files[kLogFile] = "old\r\n";
    FLog.Add("U", "P", "M", ecSystem);
    EXPECT_EQ(LogText(), "old\r\n" + kStamp + " U:P M x1 (System)\r\n");
    // The free space is asked about the log's own folder; a negative answer counts by its size.
    EXPECT_EQ(FSpace.LastFolder(), "/logs");
    FFiles.Files.clear();
    // The negative figure counts as 1 GiB, enough to create the file again; the report is the same
    // one, so it reads x2.
    FSpace.Set(-int64_t(1) << 30);
    FLog.Add("U", "P", "M", ecSystem);
    EXPECT_EQ(LogText(), kStamp + " U:P M x2 (System)\r\n");
}

TEST_F(ExceptionLogTest, KeptLinesHoldEveryLineEvenWhenTheFileFails)
{
    Link();
    // KeepSessionLines makes the writer hold each line in memory, so the stamped line survives the
    // failed create.
    FLog.KeepSessionLines(&FWriter);
    FFiles.FailCreate = true;
    FLog.WriteStamped("Regraded td:vm_NoteHdr.vm2");
    EXPECT_EQ(FWriter.KeptLines(), (std::vector<std::string>{kStamp + " Regraded td:vm_NoteHdr.vm2"}));
    // The create failure becomes a report that names the path and gives the reason reported by the
    // in-memory files.
    EXPECT_EQ(FLog.Items(0)->Message, TFileWriter::kUnableToCreate + kLogFile + ": cannot create file");
}

TEST_F(ExceptionLogTest, LinkingChecksTheWritersClass)
{
    TBaseObj notAWriter;
    // A plain TBaseObj fails the class check: two reports are added and no log is linked.
    FLog.LinkToExceptionLog(&notAWriter);
    EXPECT_FALSE(FLog.HasLog());
    ASSERT_EQ(FLog.Count(), 2);
    EXPECT_EQ(FLog.Items(0)->Message, TExceptionSet::kMustBeFileWriter);
    EXPECT_EQ(FLog.Items(1)->Message, TExceptionSet::kRequiresFileWriter);
    EXPECT_EQ(FLog.Items(1)->Category, ecCoding);

    Link();
    EXPECT_TRUE(FLog.HasLog());
    EXPECT_EQ(FLog.LogFileName(), kLogFile);
    EXPECT_EQ(FWriter.GetExceptions(), &FLog);
    TFileWriter other("/logs/other.LOG", FW_SHARED);
    // Replacing the writer first writes two warnings, and both land in the old log's file, not the
    // new one; a null writer then unlinks.
    FLog.SetExceptionLog(&other);
    EXPECT_EQ(FLog.Items(2)->Message, TExceptionSet::kLoggingTerminated);
    EXPECT_EQ(FLog.Items(3)->Message, TExceptionSet::kNewLog);
    EXPECT_EQ(FFiles.Files[kLogFile],
              kStamp + " UExceptions:SetExceptionLog Exception logging terminated. x1 (Warning)\r\n" +
                  kStamp + " UExceptions:SetExceptionLog New exception log introduced. x1 (Warning)\r\n");
    FLog.SetExceptionLog(nullptr);
    EXPECT_FALSE(FLog.HasLog());
}

TEST_F(ExceptionLogTest, UncaughtExceptionsWarnThenForceTermination)
{
    Link();
    // Before HookApplication the handler declines and returns false.
    EXPECT_FALSE(TExceptionSet::HandleUncaught(nullptr, Exception("before hook")));
    FLog.HookApplication();
    FGateway.SetBusyCursor(true);
    try {
        // The first uncaught exception is logged under System:OnException as Unscoped. It shows
        // the first warning with an OK button, clears the busy cursor and sets ErrorSeen without
        // forcing termination.
        UExceptions::RaiseTestIOError();
    } catch (const std::exception& e) {
        EXPECT_TRUE(TExceptionSet::HandleUncaught(nullptr, e));
    }
    EXPECT_TRUE(FLog.ErrorSeen);
    EXPECT_FALSE(FLog.TerminateForced);
    EXPECT_FALSE(FGateway.Busy);
    EXPECT_EQ(FGateway.TerminateCount, 0);
    EXPECT_EQ(FLog.Items(0)->Message, "I/O error 103");
    EXPECT_EQ(FLog.Items(0)->Category, ecUnscoped);

    // The second exception forces termination: it adds a Forced termination. report, shows the
    // must-terminate message with no buttons and asks the gateway to terminate. The third is only
    // logged, so termination is asked for once.
    FLog.OnException(nullptr, Exception("second"));
    EXPECT_TRUE(FLog.TerminateForced);
    EXPECT_EQ(FGateway.TerminateCount, 1);
    FLog.OnException(nullptr, Exception("third"));
    EXPECT_EQ(FGateway.TerminateCount, 1);

    EXPECT_EQ(FGateway.Messages(),
              (std::vector<std::string>{TExceptionSet::kFirstWarning, TExceptionSet::kMustTerminate}));
    EXPECT_EQ(FGateway.Calls[0].Buttons, mbOK);
    EXPECT_EQ(FGateway.Calls[1].Buttons, 0u);
    EXPECT_EQ(LogText(), Lines({kStamp + " System:OnException I/O error 103 x1 (Unscoped)",
                                kStamp + " System:OnException second x1 (Unscoped)",
                                kStamp + " System:OnException Forced termination. x1 (Unscoped)",
                                kStamp + " System:OnException third x1 (Unscoped)"}));
}

TEST_F(ExceptionLogTest, ConcurrentReportsAreAllCountedAndWritten)
{
    Link();
    constexpr int kThreads = 4, kReports = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // i % 10 + t % 2 * 10 gives threads 0 and 2 the messages hit 0 to hit 9, and threads 1
            // and 3 hit 10 to hit 19. That makes 20 reports, 400 counts in total and 400 written
            // lines.
            for (int i = 0; i < kReports; ++i)
                FLog.Add("USearch", "Run", "hit " + std::to_string(i % 10 + t % 2 * 10), ecSystem);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(FLog.Count(), 20);
    int total = 0;
    for (int i = 0; i < FLog.Count(); ++i)
        total += FLog.Items(i)->Count;
    EXPECT_EQ(total, kThreads * kReports);
    const std::string text = LogText();
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), kThreads * kReports);
}

class TRecordingGrid : public TGridTarget
{
public:
    void SetRowCount(int rows) override
    {
        // Each row gets five empty cells, one for each grid column.
        Cells.assign(static_cast<size_t>(rows), std::vector<std::string>(5));
    }
    void SetCell(int column, int row, const std::string& text) override
    {
        // at() throws for a cell outside the grid set by SetRowCount, which fails the test; the
        // column argument comes first.
        Cells.at(static_cast<size_t>(row)).at(static_cast<size_t>(column)) = text;
    }
    std::vector<std::vector<std::string>> Cells;
};

TEST_F(ExceptionLogTest, FillGrid)
{
    FLog.Add("UMem", "Post", "Disk full", ecStorage);
    FLog.Add("UMem", "Post", "Disk full", ecStorage);
    FLog.Add("UWqCells", "Scan", "Redundant Cell", ecCoding);
    TRecordingGrid grid;
    // The grid gets a header row, then one row for each distinct report with its category name and
    // count.
    FLog.FillGrid(grid);
    EXPECT_EQ(grid.Cells,
              (std::vector<std::vector<std::string>>{{"Unit", "Procedure", "Message", "Type", "Count"},
                                                     {"UMem", "Post", "Disk full", "Storage", "2"},
                                                     {"UWqCells", "Scan", "Redundant Cell", "Coding", "1"}}));
}

TEST_F(ExceptionLogTest, NonSharedWriterOpensExplicitly)
{
    TFileWriter writer("/logs/own.LOG", false);
    FLog.LinkToExceptionLog(&writer);
    // Before Open, a non-shared writer writes nothing and returns false, though LastLine still
    // records the stamped text.
    EXPECT_FALSE(writer.WriteStamped("not open")); // not open: kept nowhere but the last line
    EXPECT_EQ(writer.LastLine(), kStamp + " not open");
    EXPECT_TRUE(writer.Open());
    EXPECT_TRUE(writer.WriteLine("a"));
    EXPECT_TRUE(writer.Open()); // already open
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(FFiles.Files["/logs/own.LOG"], "a\r\n");
    // A second close reports kAlreadyClosed to the linked log.
    writer.Close();
    EXPECT_EQ(FLog.Items(FLog.Count() - 1)->Message, TFileWriter::kAlreadyClosed);

    FWriter.SetExceptions(&FLog);
    // In shared mode Open still succeeds but reports the misuse under the Write... procedure.
    EXPECT_TRUE(FWriter.Open());
    EXPECT_EQ(FLog.Items(FLog.Count() - 1)->Message, TFileWriter::kNoOpenInShared);
    EXPECT_EQ(FLog.Items(FLog.Count() - 1)->Procedure, TFileWriter::kWriteRoutine);
}

TEST_F(ExceptionLogTest, WriterWithAForeignBackLinkShowsTheCodingError)
{
    TBaseObj foreign;
    FWriter.SetExceptions(&foreign);
    // A back link that is not a TExceptionSet makes the writer show the coding-error text through
    // the gateway.
    FWriter.Close();
    EXPECT_EQ(FGateway.Messages().at(0), TFileWriter::kCodingError);
    TFileWriter silent(kLogFile, FW_SHARED);
    silent.Close(); // no back link: dropped
    EXPECT_EQ(FGateway.Messages().size(), 2u);
}

TEST(TFileWriter, OutlivesItsLogSafely)
{
    TMemoryTextFiles files;
    TSeamGuard<TTextFiles> guard(&files, InstallTextFiles);
    TFileWriter writer("/logs/x.LOG", FW_SHARED);
    {
        TExceptionSet log;
        log.LinkToExceptionLog(&writer);
    }
    // Destroying the log clears the writer's back link.
    EXPECT_EQ(writer.GetExceptions(), nullptr);
    writer.Close(); // its report now has nowhere to go and is dropped

    TExceptionSet log;
    {
        TFileWriter shortLived("/logs/y.LOG", FW_SHARED);
        log.LinkToExceptionLog(&shortLived);
    }
    // Destroying the writer unlinks it from the log, yet Add still records reports.
    EXPECT_FALSE(log.HasLog());
    log.Add("U", "P", "still recorded", ecSystem);
    EXPECT_EQ(log.Count(), 1);
}

TEST(TFileWriter, LinkedWithoutBackLinkAndFreedFirstIsNoLongerUsed)
{
    TMemoryTextFiles files;
    TSeamGuard<TTextFiles> guard(&files, InstallTextFiles);
    TExceptionSet log;
    auto writer = std::make_unique<TFileWriter>("/logs/x.LOG", FW_SHARED);
    log.SetExceptionLog(writer.get());
    EXPECT_TRUE(log.HasLog());
    writer.reset();
    // Even when linked without a back link, the freed writer is noticed. Later writes go nowhere,
    // and only the Add is counted.
    EXPECT_FALSE(log.HasLog());
    EXPECT_EQ(log.LogFileName(), "");
    log.Add("U", "P", "after the writer", ecSystem);
    log.WriteRaw("raw");
    log.WriteStamped("stamped");
    log.EndSession("");
    EXPECT_EQ(log.Count(), 1);
}

TEST(TFWUtils, DefaultLogNameIsInThePrivateTemporaryFolder)
{
    TTempDir dir;
    TPrivateTempFolder folder(dir.Path());
    TSeamGuard<TTempFolder> guard(&folder, InstallTempFolder);
    OverrideProgramFilePath("/opt/t/Tallowin.bin");
    // The program's base name, with its extension replaced by .LOG, inside the private temporary
    // folder.
    EXPECT_EQ(TFWUtils::DefaultLogName(), folder.Path() + "/Tallowin.LOG");
    OverrideProgramFilePath("");
}

} // namespace

namespace
{

TEST(TFileWriter, CreatesTheLogOnDiskOwnerOnlyAndAppends)
{
    TTempDir dir;
    // Neither folder exists yet, so the first write must create them.
    const std::string path = dir.File("logs/deeper/Tallowin.LOG");
    TFileWriter writer(path, FW_SHARED);
    EXPECT_TRUE(writer.WriteLine("first"));
    EXPECT_TRUE(writer.WriteLine("second"));
    // Shared mode leaves the file closed after each line.
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadFileBytes(path), "first\r\nsecond\r\n");
    const auto perms = std::filesystem::status(path).permissions();
    // Only the owner may read and write the new log.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
