/*
 * Appends lines to one log file through a TAppendFile handle, tracking an open flag, the last
 * line, an optional copy of every line and the code of the last I/O failure. Writes go through
 * WriteLn, wrapped in shared mode by InternalOpen and InternalClose around each line. Failures go
 * through Report to the linked TExceptionSet as category 6, which counts them without writing them
 * back here.
 */
#include "UFileWriter.h"

#include "Clock.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "TempFolder.h"
#include "TextFiles.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "UVersion.h"

#include <cstdlib>

namespace
{

// Input/output error codes the stop block of the log reports.
constexpr int kIOFileNotFound = 2;
constexpr int kIOAccessDenied = 5;
constexpr int kIODiskWrite = 101;
constexpr int kIOFileNotOpen = 103;

// A text as one line of the file: a line break inside a message would start a line of its own
// that reads like a report, so each CR and LF is written as the two characters \r or \n.
std::string OneLine(const std::string& text)
{
    // Example: "a\nb" becomes the four characters a, \, n, b; text without CR or LF is returned as
    // it is.
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    std::string line;
    line.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

} // namespace

TFileWriter::TFileWriter(std::string fileName, bool shared) : FFileName(std::move(fileName)), FShared(shared)
{
}

TFileWriter::~TFileWriter()
{
    // Only the log's forward link is cleared, directly, so nothing about the unlinking is written;
    // errors from the final close are dropped.
    if (TBaseObj::IsValid(FExceptions))
        if (auto* log = dynamic_cast<TExceptionSet*>(FExceptions); log && log->Log == this)
            log->Log = nullptr;
    if (FFile) {
        std::string error;
        FFile->Close(error);
    }
}

std::string TFileWriter::Stamp()
{
    return FormatDateTime(kStampFormat, Now());
}

void TFileWriter::Report(const std::string& procedure, const std::string& message)
{
    // A back link to a log that no longer exists counts as none.
    if (!TBaseObj::IsValid(FExceptions))
        return;
    auto* log = dynamic_cast<TExceptionSet*>(FExceptions);
    // A back link to a live object that is not a log is a coding error, shown as a dialog because
    // no log can count it.
    if (!log) {
        MessageDlg(kCodingError, mtError, mbOK);
        return;
    }
    log->Add(kUnit, procedure, message, ecShare);
}

int TFileWriter::TakeIOError()
{
    const int code = FIOError;
    FIOError = 0;
    return code;
}

bool TFileWriter::InternalOpen()
{
    // Opening while flagged open is reported, and the old handle is closed before the file is
    // opened again.
    if (FIsOpen) {
        Report(kInternalOpen, kAlreadyOpen);
        if (FFile) {
            std::string ignored;
            FFile->Close(ignored);
            FFile.reset();
        }
    }
    FIsOpen = false;
    TTextFiles& files = TextFiles();
    const std::string folder = LogFolder();
    // Folder and file are created only with more than 2097152 bytes free; an existing file is
    // still opened below when space is short.
    if (std::llabs(FileSystem().FreeSpace(folder)) > kMinFreeSpace) {
        std::string error;
        if (!files.ForceFolders(folder, error)) {
            // The code stays until TakeIOError takes it; later successful operations do not clear
            // it.
            FIOError = kIOAccessDenied;
            Report(kInternalOpen, kUnableToCreate + folder + ": " + error);
        } else if (files.FolderExists(folder) && !files.FileExists(FFileName) &&
                   !files.CreateEmpty(FFileName, error)) {
            FIOError = kIOAccessDenied;
            Report(kInternalOpen, kUnableToCreate + FFileName + ": " + error);
        }
    }
    if (files.FileExists(FFileName)) {
        FIsOpen = true;
        std::string error;
        FFile = files.OpenAppend(FFileName, error);
        if (!FFile) {
            FIsOpen = false;
            FIOError = kIOFileNotFound;
            Report(kInternalOpen, error);
        }
    }
    return FIsOpen;
}

bool TFileWriter::InternalClose()
{
    if (!FIsOpen) {
        Report(kInternalClose, kAlreadyClosed);
        return false;
    }
    FIsOpen = false;
    std::string error;
    const bool closed = FFile && FFile->Close(error);
    FFile.reset();
    if (!closed) {
        FIOError = kIOFileNotOpen;
        Report(kInternalClose, error);
        return false;
    }
    return true;
}

void TFileWriter::CloseIfOpen()
{
    if (FIsOpen)
        InternalClose();
}

bool TFileWriter::WriteLn(const std::string& text)
{
    const std::string line = OneLine(text);
    if (FIsOpen) {
        std::string error;
        if (!FFile || !FFile->Write(line + kLineEnd, error)) {
            // After a failed write the writer counts as closed, so later lines skip the file until
            // it is reopened. In shared mode, the InternalClose that follows then reports the file
            // as already closed.
            FIsOpen = false;
            FIOError = kIODiskWrite;
            if (FFile) {
                std::string ignored;
                FFile->Close(ignored);
                FFile.reset();
            }
            Report(kWriteLn, kAppendFailed);
        }
    }
    // The kept copy and LastLine follow every call, including lines that never reached the file.
    if (FKeepLines)
        FKeptLines.push_back(line);
    FLastLine = line;
    return FIsOpen;
}

bool TFileWriter::StampLine(const std::string& text)
{
    return WriteLn(Stamp() + " " + text);
}

bool TFileWriter::WriteStamped(const std::string& text)
{
    if (!FShared)
        return StampLine(text);
    // The open's result is ignored; whether the line reached the file shows in WriteLn's result.
    InternalOpen();
    const bool written = StampLine(text);
    InternalClose();
    return written;
}

bool TFileWriter::WriteLine(const std::string& text)
{
    if (!FShared)
        return WriteLn(text);
    InternalOpen();
    const bool written = WriteLn(text);
    InternalClose();
    return written;
}

bool TFileWriter::Open()
{
    if (FShared) {
        Report(kWriteRoutine, kNoOpenInShared);
        return true;
    }
    if (FIsOpen)
        return true;
    return InternalOpen();
}

bool TFileWriter::Close()
{
    if (FShared)
        Report(kWriteRoutine, kNoCloseInShared);
    // Always returns true; when the file is not open, InternalClose reports it as already closed.
    InternalClose();
    return true;
}

std::string TFileWriter::LogFolder() const
{
    return TPathFileExt::ExtractFilePathNoSlash(FFileName);
}

std::string TFWUtils::DefaultLogName()
{
    try {
        return TPathFileExt::TempDir() + TVersionInformation::ExeBaseName() + kLogExtension;
    } catch (const ETempFolderError&) {
        return "";
    }
}
