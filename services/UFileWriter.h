#pragma once
// The log file writer: appends lines (plain or time-stamped) to a text file with CR LF line ends.
// In shared mode (FW_SHARED) it opens and closes the file around every line, so the file is never
// held open between lines. Its own failures go to the exception log linked back to it, as
// category 6 reports that are counted there but never written to the file.

#include "UBaseObj.h"

#include <memory>
#include <string>
#include <vector>

class TAppendFile;

constexpr bool FW_SHARED = true;

class TFileWriter : public TBaseObj
{
public:
    static constexpr const char* kUnit = "UFileWriter";
    static constexpr const char* kInternalOpen = "InternalOpen";
    static constexpr const char* kInternalClose = "InternalClose";
    static constexpr const char* kWriteLn = "WriteLn";
    static constexpr const char* kWriteRoutine = "Write...";
    static constexpr const char* kStampFormat = "DD-MMM-YY HH:NN:SS";
    static constexpr const char* kLineEnd = "\r\n";
    static constexpr const char* kAlreadyOpen = "File already flagged as open!";
    static constexpr const char* kUnableToCreate = "Unable to create ";
    static constexpr const char* kAlreadyClosed = "Attempt to close file flagged as already closed.";
    static constexpr const char* kAppendFailed = "Failed to append line to physical file.";
    static constexpr const char* kNoOpenInShared = "Do not use TFileWriter.Open in FW_SHARED mode.";
    static constexpr const char* kNoCloseInShared = "Do not use TFileWriter.Close in FW_SHARED mode.";
    static constexpr const char* kCodingError =
        "FileWriter Coding Error: TExceptionSet(Exceptions) not assigned!";
    // A new file is created only with more free space than this on the log's file system.
    static constexpr long long kMinFreeSpace = 2097152;

    TFileWriter(std::string fileName, bool shared);
    ~TFileWriter() override;

    // A stamped line / the line unchanged; in shared mode around an open and a close. True when
    // the writer was open after the write (in shared mode: the line reached the file).
    bool WriteStamped(const std::string& text);
    bool WriteLine(const std::string& text);
    // Explicit open and close for non-shared use.
    bool Open();
    bool Close();
    // The write itself: to the file when open, to the kept lines when keeping is on. A CR or LF
    // inside the text is written as \r or \n, so one call writes exactly one line.
    bool WriteLn(const std::string& text);
    bool StampLine(const std::string& text);
    bool InternalOpen();
    bool InternalClose();
    void CloseIfOpen();
    // The file's folder without trailing separator.
    std::string LogFolder() const;
    TBaseObj* GetExceptions() const { return FExceptions; }
    void SetExceptions(TBaseObj* exceptions) { FExceptions = exceptions; }

    // The time stamp of a line: the current local time as "DD-MMM-YY HH:NN:SS".
    static std::string Stamp();

    const std::string& FileName() const { return FFileName; }
    bool IsOpen() const { return FIsOpen; }
    bool Shared() const { return FShared; }
    const std::string& LastLine() const { return FLastLine; }
    const std::vector<std::string>& KeptLines() const { return FKeptLines; }
    bool KeepLines() const { return FKeepLines; }
    void SetKeepLines(bool keep) { FKeepLines = keep; }
    // The input/output error code of the last failed file operation not yet taken (0: none);
    // taking it clears it.
    int TakeIOError();

private:
    void Report(const std::string& procedure, const std::string& message);

    std::string FFileName;
    bool FIsOpen = false;
    bool FShared;
    std::string FLastLine;
    std::unique_ptr<TAppendFile> FFile;
    TBaseObj* FExceptions = nullptr; // not owned
    std::vector<std::string> FKeptLines;
    bool FKeepLines = false;
    int FIOError = 0;
};

class TFWUtils
{
public:
    TFWUtils() = delete;
    static constexpr const char* kLogExtension = ".LOG";
    // The private temporary folder + "/" + the program file's name up to its first "." + ".LOG";
    // the folder is created when missing. "" when the temporary folder is refused.
    static std::string DefaultLogName();
};
