#include "ZipArchive.h"

#include "AsciiText.h"

#include <zip.h>

#include "LibZip.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace Zip
{

namespace
{

constexpr size_t CHUNK = 1 << 16;
// The end of central directory record: signature, disk numbers, entry counts, directory size
// and offset (4+2+2+2+2+4+4 bytes), then the 16-bit comment length and the comment.
constexpr size_t EOCD_SIZE = 22;
constexpr uint32_t EOCD_SIGNATURE = 0x06054b50;

struct TZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

struct TSourceFree {
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using TSourcePtr = std::unique_ptr<zip_source_t, TSourceFree>;

struct TFileCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};
using TZipFilePtr = std::unique_ptr<zip_file_t, TFileCloser>;

// A plain file name: no separator, no drive, no parent or current folder, no control bytes.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32;
    });
}

int WriteErrorCode(const TFileSystem& fs)
{
    return fs.LastError() == ENOSPC || fs.LastError() == EDQUOT ? ZIP_DISK_FULL : ZIP_CANNOT_WRITE;
}

// Opens an archive held in memory for reading. The bytes must outlive the archive.
TZipPtr OpenInMemory(const std::string& bytes, int flags)
{
    if (!LibZipLoaded())
        return nullptr;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!src)
        return nullptr;
    zip_error_init(&error);
    zip_t* za = zip_open_from_source(src, flags, &error);
    zip_error_fini(&error);
    if (!za) {
        zip_source_free(src);
        return nullptr;
    }
    return TZipPtr(za);
}

// A zip library source over a file opened for reading in parts: the archive is read from the disk
// as the library asks, never whole. Each archive object gets its own source (its own position);
// sources of one file may read from several threads at once.
struct TFileReader {
    TFileSource* File = nullptr;
    uint64_t Position = 0;
    zip_error_t Error{};
};

zip_int64_t ReadFromFile(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* reader = static_cast<TFileReader*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        reader->Position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const int64_t got = reader->File->ReadAt(reader->Position, static_cast<char*>(data), size_t(length));
        if (got < 0) {
            zip_error_set(&reader->Error, ZIP_ER_READ, errno);
            return -1;
        }
        reader->Position += uint64_t(got);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t position = zip_source_seek_compute_offset(reader->Position, reader->File->Size(),
                                                                    data, length, &reader->Error);
        if (position < 0)
            return -1;
        reader->Position = uint64_t(position);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(reader->Position);
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = reader->File->Size();
        return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&reader->Error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&reader->Error);
        delete reader; // handed to the source by OpenFromFile
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&reader->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Opens an archive read in parts from the file. The file must outlive the archive.
TZipPtr OpenFromFile(TFileSource& file, int flags)
{
    if (!LibZipLoaded())
        return nullptr;
    auto reader = std::make_unique<TFileReader>();
    reader->File = &file;
    zip_error_init(&reader->Error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(ReadFromFile, reader.get(), &error);
    zip_error_fini(&error);
    if (!src) {
        zip_error_fini(&reader->Error);
        return nullptr;
    }
    reader.release(); // the source frees it (ZIP_SOURCE_FREE)
    zip_error_init(&error);
    zip_t* za = zip_open_from_source(src, flags, &error);
    zip_error_fini(&error);
    if (!za) {
        zip_source_free(src);
        return nullptr;
    }
    return TZipPtr(za);
}

// Reads the whole contents of a source that a closed archive wrote into.
bool ReadSource(zip_source_t* src, std::string& out)
{
    out.clear();
    if (zip_source_open(src) < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        out.reserve(st.size);
    std::string chunk(CHUNK, '\0');
    for (;;) {
        zip_int64_t got = zip_source_read(src, chunk.data(), chunk.size());
        if (got < 0) {
            zip_source_close(src);
            return false;
        }
        if (got == 0)
            break;
        out.append(chunk.data(), static_cast<size_t>(got));
    }
    zip_source_close(src);
    return true;
}

// Writes the bytes to the file, created anew, and flushes it to the disk; a failure deletes the
// file. Reports progress when asked, ending with 100.
int WriteSynced(TFileSystem& fs, const std::string& path, const std::string& bytes, const TProgress& progress)
{
    auto sink = fs.Create(path);
    if (!sink)
        return WriteErrorCode(fs);
    int code = ZIP_OK;
    for (size_t done = 0; done < bytes.size() && code == ZIP_OK;) {
        size_t size = std::min(CHUNK, bytes.size() - done);
        if (!sink->Write(bytes.data() + done, size))
            code = WriteErrorCode(fs);
        done += size;
        // 100 waits for the bytes to be on the disk.
        if (progress && code == ZIP_OK)
            progress(static_cast<int>(std::min<size_t>(99, done * 100 / bytes.size())));
    }
    if (code == ZIP_OK && !sink->Sync())
        code = WriteErrorCode(fs);
    if (!sink->Close() && code == ZIP_OK)
        code = WriteErrorCode(fs);
    if (code != ZIP_OK) {
        fs.Delete(path);
        return code;
    }
    if (progress)
        progress(100);
    return ZIP_OK;
}

// Writes the bytes to a file beside the target and renames it over the target, so that the
// target is either the old file or the new one. Reports progress when asked.
int WriteReplacing(TFileSystem& fs, const std::string& path, const std::string& bytes,
                   const TProgress& progress)
{
    const std::string temporary = path + ".part";
    int code = WriteSynced(fs, temporary, bytes, progress);
    if (code == ZIP_OK && !fs.Rename(temporary, path)) {
        code = WriteErrorCode(fs);
        fs.Delete(temporary);
    }
    return code;
}

void ReportProgress(zip_t*, double done, void* state)
{
    const auto* progress = static_cast<const TProgress*>(state);
    (*progress)(static_cast<int>(done * 100));
}

// What a member entry holds and where it goes.
struct TMemberEntry {
    zip_uint64_t Index = 0;
    std::string Name; // the member's own name
    uint64_t Size = 0;
};

bool IsLink(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0)
        return true;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Checks what an entry's directory record declares: a link, encryption, a method that cannot be
// read, a size past what its compressed bytes can hold or past what a member may hold. ZIP_OK, or
// the code with `why` (after the entry's name) set.
int CheckMemberEntry(zip_t* za, zip_uint64_t index, zip_stat_t& st, std::string& why)
{
    zip_stat_init(&st);
    const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(za, index, 0, &st) != 0 || (st.valid & need) != need) {
        why = kRefusedUnreadable;
        return ZIP_NOT_AN_ARCHIVE;
    }
    const std::string declares = " declares " + std::to_string(st.size) + " bytes";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        why = kRefusedEncrypted;
    else if (!zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0))
        why = kRefusedMethod;
    else if (IsLink(za, index))
        why = kRefusedLink;
    else if (static_cast<unsigned __int128>(st.size) >
             static_cast<unsigned __int128>(st.comp_size) * MAX_EXPANSION_RATIO)
        why = declares + kRefusedRatio;
    else if (st.size > MAX_MEMBER_SIZE)
        why = declares + kRefusedOverCap;
    else
        return ZIP_OK;
    return ZIP_UNSAFE_ENTRY;
}

// Finds the member entries and checks them, before anything is written. On a refusal `why`
// tells the reason.
int SelectMembers(TFileSystem& fs, zip_t* za, const std::string& folder,
                  const std::vector<std::string>& memberNames, const TExtractOptions& options,
                  bool writeFiles, std::vector<TMemberEntry>& selected, std::string& why)
{
    zip_int64_t count = zip_get_num_entries(za, 0);
    uint64_t total = 0;
    std::vector<bool> taken(memberNames.size(), false);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
        if (!raw)
            return ZIP_NOT_AN_ARCHIVE;
        const std::string name = raw;
        auto member = std::find_if(memberNames.begin(), memberNames.end(),
                                   [&](const std::string& m) { return AsciiSameText(m, name); });
        if (!IsPlainName(name) || member == memberNames.end()) {
            if (options.Skipped)
                options.Skipped(name);
            continue;
        }
        const auto position = static_cast<size_t>(member - memberNames.begin());
        if (taken[position]) {
            why = name + kRefusedTwice;
            return ZIP_UNSAFE_ENTRY;
        }
        taken[position] = true;

        zip_stat_t st;
        const int code = CheckMemberEntry(za, index, st, why);
        if (code != ZIP_OK) {
            why = name + why;
            return code;
        }
        // Each size is at most MAX_MEMBER_SIZE, so the total cannot wrap.
        total += st.size;
        selected.push_back({index, *member, st.size});
    }
    // The total bounds every member too. Free space is measured once: what else fills the disk
    // meanwhile ends the extraction with a failed write.
    const std::string declare = kRefusedMembersDeclare + std::to_string(total) + " bytes, more than the ";
    const int64_t freeBytes = writeFiles ? fs.FreeSpace(folder) : -1;
    if (freeBytes >= 0 && total > static_cast<uint64_t>(freeBytes)) {
        why = declare + std::to_string(freeBytes) + " bytes" + kRefusedNoRoom + folder;
        return ZIP_DISK_FULL;
    }
    if (total > options.MaxBytes) {
        why = declare + std::to_string(options.MaxBytes) + " bytes" + kRefusedTooLarge;
        return ZIP_TOO_LARGE;
    }
    return ZIP_OK;
}

// File operations of an extraction whose members are written on several threads: one at a time,
// each failure's error code taken before another operation can replace it.
class TSharedFiles
{
public:
    explicit TSharedFiles(TFileSystem& fs) : FFs(fs) {}

    std::unique_ptr<TFileSink> Create(const std::string& path, int& code)
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto sink = FFs.Create(path);
        if (!sink)
            code = WriteErrorCode(FFs);
        return sink;
    }
    bool Write(TFileSink& sink, const char* data, size_t size, int& code)
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (sink.Write(data, size))
            return true;
        code = WriteErrorCode(FFs);
        return false;
    }
    void Close(TFileSink& sink, int& code)
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (!sink.Close() && code == ZIP_OK)
            code = WriteErrorCode(FFs);
    }

private:
    TFileSystem& FFs;
    std::mutex FLock;
};

// One member entry being extracted: every byte inflated is written to the member file as it
// passes (unless `path` is empty: then nothing is written), never more than the entry's declared
// size.
class TMemberRun
{
public:
    TMemberRun(TSharedFiles& files, zip_t* za, const TMemberEntry& entry, const std::string& path,
               std::atomic<uint64_t>& done, const std::function<void()>& report)
        : FFiles(files), FLeft(entry.Size), FDone(done), FReport(report)
    {
        FFile.reset(zip_fopen_index(za, entry.Index, 0));
        if (!FFile) {
            FCode = ZIP_CORRUPT_ENTRY;
            return;
        }
        if (!path.empty())
            FSink = FFiles.Create(path, FCode);
    }

    // The next bytes of the member (0 at its end, or after a failure).
    size_t Read(char* buffer, size_t size)
    {
        if (FCode != ZIP_OK || FLeft == 0 || size == 0)
            return 0;
        const auto want = static_cast<zip_uint64_t>(std::min<uint64_t>(FLeft, size));
        const zip_int64_t got = zip_fread(FFile.get(), buffer, want);
        if (got <= 0) {
            FCode = ZIP_CORRUPT_ENTRY;
            return 0;
        }
        if (FSink && !FFiles.Write(*FSink, buffer, static_cast<size_t>(got), FCode))
            return 0;
        FLeft -= static_cast<uint64_t>(got);
        FDone += static_cast<uint64_t>(got);
        if (FReport)
            FReport();
        return static_cast<size_t>(got);
    }

    // Extracts what the reader left, checks the entry's end and checksum, closes the file. Without
    // `complete` (an extraction given up) it only closes.
    int Finish(bool complete = true)
    {
        std::string chunk(complete && FCode == ZIP_OK && FLeft > 0 ? CHUNK : 0, '\0');
        while (complete && FCode == ZIP_OK && FLeft > 0)
            Read(chunk.data(), chunk.size());
        // The entry must end exactly at its declared size and pass its checksum.
        if (complete && FCode == ZIP_OK) {
            char extra = 0;
            if (zip_fread(FFile.get(), &extra, 1) != 0)
                FCode = ZIP_CORRUPT_ENTRY;
        }
        if (FFile && zip_fclose(FFile.release()) != 0 && FCode == ZIP_OK)
            FCode = ZIP_CORRUPT_ENTRY;
        if (FSink)
            FFiles.Close(*FSink, FCode);
        return FCode;
    }

    void Report() const
    {
        if (FReport)
            FReport();
    }

private:
    TSharedFiles& FFiles;
    TZipFilePtr FFile;
    std::unique_ptr<TFileSink> FSink;
    uint64_t FLeft;
    int FCode = ZIP_OK;
    std::atomic<uint64_t>& FDone;
    const std::function<void()>& FReport;
};

// Inflates a member ahead of its reader on another thread, so that inflating, checking and
// writing overlap with reading. Pieces are read in the order they were inflated. The reader never
// waits for a thread that has not started: when nothing is ready and nobody is inflating, it
// inflates the next piece itself, so the ahead task may start late or only after the reader ended.
class TReadAhead
{
public:
    explicit TReadAhead(TMemberRun& run) : FRun(run) {}

    // The reader's side.
    size_t Read(char* buffer, size_t size)
    {
        if (FOffset == FCurrent.size()) {
            std::unique_lock<std::mutex> lock(FLock);
            for (;;) {
                if (!FReady.empty()) {
                    FSpare.push_back(std::move(FCurrent));
                    FCurrent = std::move(FReady.front());
                    FReady.pop_front();
                    FOffset = 0;
                    FChanged.notify_all();
                    break;
                }
                if (FEnded)
                    return 0;
                if (!FInflating) {
                    FInflating = true;
                    lock.unlock();
                    const size_t got = FRun.Read(buffer, size);
                    lock.lock();
                    FInflating = false;
                    FEnded = got == 0;
                    FChanged.notify_all();
                    FRun.Report();
                    return got;
                }
                FChanged.wait(lock);
            }
        }
        const size_t n = std::min(size, FCurrent.size() - FOffset);
        std::memcpy(buffer, FCurrent.data() + FOffset, n);
        FOffset += n;
        FRun.Report();
        return n;
    }

    // The reader has ended (also after a failure): the ahead task stops.
    void Close()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FClosed = true;
        FChanged.notify_all();
    }

    // The ahead task: inflates pieces while the reader has not caught up with kAhead of them.
    void InflateAhead()
    {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FClosed && !FEnded) {
            if (FInflating || FReady.size() >= kAhead) {
                FChanged.wait(lock);
                continue;
            }
            FInflating = true;
            std::string piece;
            if (!FSpare.empty()) {
                piece = std::move(FSpare.back());
                FSpare.pop_back();
            }
            lock.unlock();
            piece.resize(kPiece);
            piece.resize(FRun.Read(piece.data(), piece.size()));
            lock.lock();
            FInflating = false;
            if (piece.empty())
                FEnded = true;
            else
                FReady.push_back(std::move(piece));
            FChanged.notify_all();
        }
    }

private:
    static constexpr size_t kPiece = size_t(1) << 18;
    static constexpr size_t kAhead = 4;

    TMemberRun& FRun;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::string> FReady;
    std::vector<std::string> FSpare;
    bool FInflating = false;
    bool FEnded = false;
    bool FClosed = false;
    std::string FCurrent; // the reader's piece (the reader's thread only)
    size_t FOffset = 0;
};

// Members this large are inflated ahead of their reader when a pool has threads to spare.
constexpr uint64_t kReadAheadSize = uint64_t(4) << 20;

} // namespace

namespace
{

// The archive's bytes, its entries added by `add` (the first pass of the progress). `add` returns
// a result code; the contents it hands over must live until this returns.
int BuildBytes(const std::function<int(zip_t*)>& add, const TProgress& progress, std::string& bytes)
{
    if (!LibZipLoaded())
        return ZIP_BUILD_FAILED;
    zip_error_t error;
    zip_error_init(&error);
    TSourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        return ZIP_BUILD_FAILED;
    zip_error_init(&error);
    zip_t* raw = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!raw)
        return ZIP_BUILD_FAILED;
    // The archive takes a reference of the target; ours keeps it readable after the close.
    zip_source_keep(target.get());
    TZipPtr za(raw);

    const int code = add(za.get());
    if (code != ZIP_OK)
        return code;
    // The pass ends with one 100, whether the zip library reported it or not.
    int last = -1;
    const TProgress reported = [&](int percent) {
        last = percent;
        progress(percent);
    };
    if (progress)
        zip_register_progress_callback_with_state(za.get(), 0.01, ReportProgress, nullptr,
                                                  const_cast<TProgress*>(&reported));
    if (zip_close(za.get()) != 0)
        return ZIP_BUILD_FAILED;
    za.release();
    if (progress && last != 100)
        progress(100);

    if (!ReadSource(target.get(), bytes))
        return ZIP_BUILD_FAILED;
    return ZIP_OK;
}

// The archive's bytes from the files, deflated at level 6.
int BuildBytes(TFileSystem& fs, const std::vector<std::string>& files, const TProgress& progress,
               std::string& bytes)
{
    if (files.empty())
        return ZIP_NOTHING_TO_ZIP;
    // libzip reads the contents while it closes the archive, so they live until then.
    std::vector<std::unique_ptr<std::string>> contents;
    for (const auto& file : files) {
        contents.push_back(std::make_unique<std::string>());
        if (!fs.ReadFile(file, *contents.back()))
            return ZIP_CANNOT_READ_FILE;
        if (contents.back()->size() > MAX_MEMBER_SIZE)
            return ZIP_TOO_LARGE;
    }
    const auto add = [&](zip_t* za) {
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string name = FileNameOfPath(files[i]);
            zip_source_t* src = zip_source_buffer(za, contents[i]->data(), contents[i]->size(), 0);
            if (!src)
                return ZIP_BUILD_FAILED;
            zip_int64_t index = zip_file_add(za, name.c_str(), src, 0);
            if (index < 0) {
                zip_source_free(src);
                return ZIP_BUILD_FAILED;
            }
            if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                         DEFLATE_LEVEL) != 0)
                return ZIP_BUILD_FAILED;
        }
        return ZIP_OK;
    };
    return BuildBytes(add, progress, bytes);
}

// A source of an entry's data deflated already: it tells the zip library the deflate method,
// the CRC-32 and both sizes, so the library copies the bytes instead of compressing them again.
struct TPackedSource {
    const TPackedEntry* Entry = nullptr;
    size_t Offset = 0;
    zip_error_t Error{};
};

zip_int64_t ReadPacked(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<TPackedSource*>(state);
    const std::string& deflated = source->Entry->Deflated;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->Offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const size_t n = std::min<size_t>(static_cast<size_t>(length), deflated.size() - source->Offset);
        std::memcpy(data, deflated.data() + source->Offset, n);
        source->Offset += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = source->Entry->Size;
        st->comp_size = deflated.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = source->Entry->Crc;
        return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->Error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->Error);
        delete source; // handed to the source by BuildPacked
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

int Create(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& files,
           const TProgress& progress)
{
    std::string bytes;
    const int code = BuildBytes(fs, files, progress, bytes);
    return code == ZIP_OK ? WriteReplacing(fs, archivePath, bytes, progress) : code;
}

int Build(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& files,
          const TProgress& progress)
{
    std::string bytes;
    const int code = BuildBytes(fs, files, progress, bytes);
    return code == ZIP_OK ? WriteSynced(fs, archivePath, bytes, progress) : code;
}

int BuildPacked(TFileSystem& fs, const std::string& archivePath, const std::vector<TPackedEntry>& entries,
                const TProgress& progress)
{
    if (entries.empty())
        return ZIP_NOTHING_TO_ZIP;
    for (const TPackedEntry& entry : entries)
        if (entry.Size > MAX_MEMBER_SIZE)
            return ZIP_TOO_LARGE;
    const auto add = [&](zip_t* za) {
        for (const TPackedEntry& entry : entries) {
            auto state = std::make_unique<TPackedSource>();
            state->Entry = &entry;
            zip_error_init(&state->Error);
            zip_source_t* src = zip_source_function(za, ReadPacked, state.get());
            if (!src) {
                zip_error_fini(&state->Error);
                return ZIP_BUILD_FAILED;
            }
            state.release(); // the source frees it (ZIP_SOURCE_FREE)
            if (zip_file_add(za, FileNameOfPath(entry.Name).c_str(), src, 0) < 0) {
                zip_source_free(src);
                return ZIP_BUILD_FAILED;
            }
        }
        return ZIP_OK;
    };
    std::string bytes;
    const int code = BuildBytes(add, progress, bytes);
    return code == ZIP_OK ? WriteSynced(fs, archivePath, bytes, progress) : code;
}

int Extract(TFileSystem& fs, const std::string& archivePath, const std::string& folder,
            const std::vector<std::string>& memberNames, const TExtractOptions& options)
{
    const TProgress& progress = options.Progress;
    for (const auto& name : memberNames)
        if (!IsPlainName(name))
            return ZIP_BAD_MEMBER_NAME;
    // Without a reader every member goes to its file.
    const bool writeFiles = options.WriteFiles || !options.Consume;
    // Member files of an earlier project must never be mistaken for this one's.
    for (const auto& name : memberNames) {
        if (!writeFiles && folder.empty())
            break;
        const std::string path = JoinPath(folder, name);
        if (fs.Exists(path) && !fs.Delete(path))
            return ZIP_CANNOT_WRITE;
    }

    // The archive is read in parts as the members are inflated, not held whole in memory.
    const std::unique_ptr<TFileSource> archive = fs.OpenRead(archivePath);
    if (!archive)
        return ZIP_CANNOT_READ_FILE;
    // The zip library takes an empty file for an empty archive; a project file never is one.
    TZipPtr za = archive->Size() == 0 ? nullptr : OpenFromFile(*archive, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!za)
        return ZIP_NOT_AN_ARCHIVE;

    std::vector<TMemberEntry> selected;
    std::string why;
    int code = SelectMembers(fs, za.get(), folder, memberNames, options, writeFiles, selected, why);
    if (code != ZIP_OK) {
        if (options.Refused && code != ZIP_NOT_AN_ARCHIVE)
            options.Refused(why);
        return code;
    }

    // The largest member first: with a pool, the calling thread takes it and reports the progress.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const TMemberEntry& a, const TMemberEntry& b) { return a.Size > b.Size; });
    uint64_t total = 0;
    for (const auto& entry : selected)
        total += entry.Size;
    std::atomic<uint64_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    const std::function<void()> report = [&] {
        if (progress && total > 0 && std::this_thread::get_id() == caller)
            progress(static_cast<int>(done.load() * 100 / total));
    };
    TSharedFiles files(fs);
    const bool readAhead = options.Pool && options.Pool->Threads() > 1;
    const bool parallel = readAhead && selected.size() > 1;
    std::vector<int> codes(selected.size(), ZIP_OK);
    // An archive object serves one thread: each other member reads the same bytes through its own,
    // opened here (opening converts dates through the C library, which is best left to one thread).
    std::vector<TZipPtr> own(selected.size());
    for (size_t i = 1; parallel && i < selected.size(); ++i)
        if (!(own[i] = OpenFromFile(*archive, ZIP_RDONLY)))
            return ZIP_NOT_AN_ARCHIVE;
    // After a reader raised (out of memory, say) members not yet started are left alone.
    std::atomic<bool> abandoned{false};
    std::vector<TWorkPool::TTask> tasks;
    for (size_t i = 0; i < selected.size(); ++i) {
        tasks.push_back([&, i] {
            if (abandoned)
                return;
            const TMemberEntry& entry = selected[i];
            TMemberRun run(files, own[i] ? own[i].get() : za.get(), entry,
                           writeFiles ? JoinPath(folder, entry.Name) : std::string(), done, report);
            try {
                if (options.Consume && readAhead && entry.Size >= kReadAheadSize) {
                    TReadAhead ahead(run);
                    std::vector<TWorkPool::TTask> both{
                        [&] {
                            try {
                                options.Consume(entry.Name, entry.Size, [&ahead](char* buffer, size_t size) {
                                    return ahead.Read(buffer, size);
                                });
                            } catch (...) {
                                ahead.Close();
                                throw;
                            }
                            ahead.Close();
                        },
                        [&] { ahead.InflateAhead(); }};
                    options.Pool->Run(both);
                } else if (options.Consume) {
                    options.Consume(entry.Name, entry.Size,
                                    [&run](char* buffer, size_t size) { return run.Read(buffer, size); });
                }
            } catch (...) {
                abandoned = true;
                run.Finish(false);
                throw;
            }
            codes[i] = run.Finish();
        });
    }
    std::exception_ptr error;
    try {
        if (parallel) {
            options.Pool->Run(tasks);
        } else {
            for (auto& task : tasks)
                task();
        }
    } catch (...) {
        error = std::current_exception();
    }
    for (size_t i = 0; i < codes.size() && code == ZIP_OK; ++i) {
        code = codes[i];
        if (code == ZIP_CORRUPT_ENTRY && options.Refused && !error)
            options.Refused(selected[i].Name + kRefusedCorrupt);
    }
    if (code != ZIP_OK || error) {
        for (const auto& entry : selected) {
            if (!writeFiles)
                break;
            const std::string path = JoinPath(folder, entry.Name);
            if (fs.Exists(path))
                fs.Delete(path);
        }
        if (error)
            std::rethrow_exception(error);
        return code;
    }
    if (options.Extracted) {
        options.Extracted->clear();
        for (const auto& entry : selected)
            options.Extracted->push_back(entry.Name);
    }
    if (progress)
        progress(100);
    return ZIP_OK;
}

bool IsComplete(TFileSystem& fs, const std::string& archivePath, const std::vector<std::string>& memberNames)
{
    const std::unique_ptr<TFileSource> archive = fs.OpenRead(archivePath);
    if (!archive || archive->Size() == 0)
        return false;
    TZipPtr za = OpenFromFile(*archive, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!za)
        return false;
    std::vector<bool> found(memberNames.size(), false);
    std::string chunk(CHUNK, '\0');
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_RAW);
        if (!raw)
            return false;
        const std::string name = raw;
        const auto member = std::find_if(memberNames.begin(), memberNames.end(),
                                         [&](const std::string& m) { return AsciiSameText(m, name); });
        if (!IsPlainName(name) || member == memberNames.end())
            continue;
        const auto position = static_cast<size_t>(member - memberNames.begin());
        zip_stat_t st;
        std::string why;
        if (found[position] || CheckMemberEntry(za.get(), index, st, why) != ZIP_OK)
            return false;
        found[position] = true;
        // Every byte inflates and the checksum at the end matches.
        TZipFilePtr file(zip_fopen_index(za.get(), index, 0));
        if (!file)
            return false;
        uint64_t size = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
            if (got < 0)
                return false;
            if (got == 0)
                break;
            size += static_cast<uint64_t>(got);
            if (size > st.size)
                return false;
        }
        if (size != st.size || zip_fclose(file.release()) != 0)
            return false;
    }
    return std::all_of(found.begin(), found.end(), [](bool f) { return f; });
}

int SetComment(TFileSystem& fs, const std::string& archivePath, const std::string& comment)
{
    // The archive is read in parts: its directory to check it, then its end.
    const std::unique_ptr<TFileSource> archive = fs.OpenRead(archivePath);
    if (!archive)
        return ZIP_CANNOT_READ_FILE;
    int oldLength = 0;
    {
        TZipPtr za = archive->Size() == 0 ? nullptr : OpenFromFile(*archive, ZIP_RDONLY | ZIP_CHECKCONS);
        if (!za)
            return ZIP_NOT_AN_ARCHIVE;
        zip_get_archive_comment(za.get(), &oldLength, ZIP_FL_ENC_RAW);
    }
    // The comment closes the archive: the end record's last field is its length, the comment
    // follows. Only that tail changes; the entries and directories are not written at all.
    const uint64_t tail = EOCD_SIZE + static_cast<uint64_t>(oldLength);
    const uint64_t size = archive->Size();
    if (size < tail)
        return ZIP_NOT_AN_ARCHIVE;
    const uint64_t end = size - tail;
    std::string old(static_cast<size_t>(tail), '\0');
    if (archive->ReadAt(end, old.data(), old.size()) != static_cast<int64_t>(old.size()))
        return ZIP_CANNOT_READ_FILE;
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(old[i]); };
    const uint32_t signature =
        byteAt(0) | byteAt(1) << 8 | byteAt(2) << 16 | static_cast<uint32_t>(byteAt(3)) << 24;
    const int storedLength = byteAt(EOCD_SIZE - 2) | byteAt(EOCD_SIZE - 1) << 8;
    if (signature != EOCD_SIGNATURE || storedLength != oldLength)
        return ZIP_NOT_AN_ARCHIVE;
    const std::string kept = comment.substr(0, MAX_COMMENT_LENGTH);
    std::string fresh;
    fresh.push_back(static_cast<char>(kept.size() & 0xFF));
    fresh.push_back(static_cast<char>(kept.size() >> 8));
    fresh += kept;
    const uint64_t lengthAt = end + EOCD_SIZE - 2;
    if (fs.RewriteEnd(archivePath, lengthAt, fresh))
        return ZIP_OK;
    // A rewrite that failed part way would leave the length and the comment at odds, which no
    // extraction takes: the old end goes back.
    const int code = WriteErrorCode(fs);
    fs.RewriteEnd(archivePath, lengthAt, old.substr(EOCD_SIZE - 2));
    return code;
}

std::string Comment(TFileSystem& fs, const std::string& archivePath)
{
    std::string bytes;
    if (!fs.ReadFile(archivePath, bytes))
        return {};
    TZipPtr za = OpenInMemory(bytes, ZIP_RDONLY);
    if (!za)
        return {};
    int length = 0;
    const char* text = zip_get_archive_comment(za.get(), &length, ZIP_FL_ENC_RAW);
    return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

std::vector<std::string> EntryNames(TFileSystem& fs, const std::string& archivePath)
{
    std::vector<std::string> names;
    std::string bytes;
    if (!fs.ReadFile(archivePath, bytes))
        return names;
    TZipPtr za = OpenInMemory(bytes, ZIP_RDONLY);
    if (!za)
        return names;
    zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names.push_back(name ? name : "");
    }
    return names;
}

} // namespace Zip
