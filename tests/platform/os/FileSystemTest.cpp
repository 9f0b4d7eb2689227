/*
 * Exercises the file system layer against a fresh temporary folder in each test. It covers the
 * real file system's file, folder and link handling, the path helpers, path resolution, rewriting
 * a file's end in place, and the seam through which callers reach an installed file system.
 * TFaultyFileSystem wraps the real one, logs each mutating operation and fails the Nth, counted
 * from its FailAt call, with a chosen error, so tests can check what is left on disk after each
 * failure point. TCrossDeviceFileSystem builds on it to make renames between folders fail as
 * between devices, which sends Move down its copying path.
 */
#include "FileSystem.h"

#include "FaultyFileSystem.h"
#include "ScriptedFolders.h"
#include "Seam.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each test gets its own temporary folder, and FFs refers to the object RealFileSystem returns,
// the one the seam test compares by address.
class FileSystemTest : public ::testing::Test
{
protected:
    TTempDir FDir;
    TFileSystem& FFs = RealFileSystem();
};

TEST_F(FileSystemTest, WritesReadsRenamesAndDeletes)
{
    const std::string a = FDir.File("a.bin"), b = FDir.File("b.bin");
    // The length is given so the embedded NUL stays in the string, checking that writing and
    // reading keep every byte.
    const std::string bytes("one\0two", 7);
    ASSERT_TRUE(FFs.WriteFile(a, bytes));
    EXPECT_TRUE(FFs.Exists(a));
    EXPECT_EQ(FFs.Size(a), 7);
    std::string back;
    ASSERT_TRUE(FFs.ReadFile(a, back));
    EXPECT_EQ(back, bytes);

    ASSERT_TRUE(FFs.WriteFile(b, "old"));
    ASSERT_TRUE(FFs.Rename(a, b)); // replaces the target
    EXPECT_FALSE(FFs.Exists(a));
    EXPECT_EQ(ReadFileBytes(b), bytes);

    ASSERT_TRUE(FFs.Copy(b, a));
    EXPECT_EQ(ReadFileBytes(a), bytes);
    ASSERT_TRUE(FFs.Delete(a));
    EXPECT_FALSE(FFs.Exists(a));
    // A missing file reports size -1 rather than zero, and a second Delete fails with ENOENT in
    // LastError.
    EXPECT_EQ(FFs.Size(a), -1);
    EXPECT_FALSE(FFs.Delete(a));
    EXPECT_EQ(FFs.LastError(), ENOENT);
    EXPECT_FALSE(FFs.ReadFile(a, back));
    EXPECT_FALSE(FFs.Exists(FDir.Path())) << "a folder is not a file";
    EXPECT_TRUE(FFs.FolderExists(FDir.Path()));
    EXPECT_FALSE(FFs.FolderExists(b));
}

TEST_F(FileSystemTest, NeverWritesThroughALink)
{
    const std::string outside = FDir.File("outside.txt"), link = FDir.File("member.vm2");
    ASSERT_TRUE(WriteFileBytes(outside, "keep"));
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_TRUE(FFs.Exists(link));
    // Create and WriteFile refuse a path that is a symbolic link even though Exists follows it to
    // a real file; Delete then removes the link and not its target, as the final read shows.
    EXPECT_EQ(FFs.Create(link), nullptr);
    EXPECT_FALSE(FFs.WriteFile(link, "evil"));
    ASSERT_TRUE(FFs.Delete(link));
    EXPECT_EQ(ReadFileBytes(outside), "keep");
}

TEST_F(FileSystemTest, FileWithoutWriteBitsIsReadOnly)
{
    const std::string path = FDir.File("p.QPK");
    ASSERT_TRUE(WriteFileBytes(path, "x"));
    EXPECT_FALSE(FFs.IsReadOnly(path));
    // Mode 0444 clears every write bit; a missing path is reported as not read-only.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(FFs.IsReadOnly(path));
    EXPECT_FALSE(FFs.IsReadOnly(FDir.File("missing")));
    EXPECT_GT(FFs.FreeSpace(FDir.Path()), 0);
}

TEST_F(FileSystemTest, FilesFoldersAndLinksAreToldApart)
{
    const std::string file = FDir.File("manual.DLL"), folder = FDir.File("folder.DLL");
    const std::string fileLink = FDir.File("file-link"), folderLink = FDir.File("folder-link");
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    ASSERT_TRUE(FFs.CreateFolder(folder));
    ASSERT_EQ(::symlink(file.c_str(), fileLink.c_str()), 0);
    ASSERT_EQ(::symlink(folder.c_str(), folderLink.c_str()), 0);
    struct TCase {
        std::string Path;
        // IsFile and FolderExists follow a link to its target while IsLink looks at the path
        // itself, so a link to a folder is both a link and a folder.
        bool IsFile, IsLink, IsFolder;
    } cases[] = {
        {file, true, false, false},
        {folder, false, false, true},
        {fileLink, true, true, false},
        {folderLink, false, true, true},
        {FDir.File("missing"), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(FFs.IsFile(c.Path), c.IsFile);
        EXPECT_EQ(FFs.IsLink(c.Path), c.IsLink);
        EXPECT_EQ(FFs.FolderExists(c.Path), c.IsFolder);
    }
}

// A folder's entries as a walk sees them: links to folders, FIFOs and dangling links are neither
// files nor folders, and the default listing of a wrapped file system agrees with the real one.
TEST_F(FileSystemTest, FolderEntriesTellWhatAWalkMayEnterOrRead)
{
    ASSERT_TRUE(WriteFileBytes(FDir.File("file"), "x"));
    ASSERT_TRUE(FFs.CreateFolder(FDir.File("folder")));
    ASSERT_EQ(::symlink(FDir.File("file").c_str(), FDir.File("file-link").c_str()), 0);
    ASSERT_EQ(::symlink(FDir.File("folder").c_str(), FDir.File("folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(FDir.File("gone").c_str(), FDir.File("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(FDir.File("fifo").c_str(), 0600), 0);
    // A link to a file counts as a file, but a link to a folder counts as Other, so a walk never
    // enters a folder through a link; a dangling link and a FIFO are Other as well.
    const std::map<std::string, TFolderEntry::TKind> expected = {
        {"file", TFolderEntry::File},      {"folder", TFolderEntry::Folder},
        {"file-link", TFolderEntry::File}, {"folder-link", TFolderEntry::Other},
        {"dangling", TFolderEntry::Other}, {"fifo", TFolderEntry::Other}};
    // A wrapper that leaves the listing to the default built on the other calls.
    class TPlainListing : public TFileSystemWrapper
    {
    public:
        TPlainListing() : TFileSystemWrapper(RealFileSystem()) {}
        bool ListFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries) override
        {
            // Calling the base class by name takes the default listing, which must give the same
            // kinds as the real file system's own.
            return TFileSystem::ListFolderEntries(folder, entries);
        }
    } plain;
    for (TFileSystem* files : {&FFs, static_cast<TFileSystem*>(&plain)}) {
        std::vector<TFolderEntry> entries;
        ASSERT_TRUE(files->ListFolderEntries(FDir.Path(), entries));
        std::map<std::string, TFolderEntry::TKind> kinds;
        for (const TFolderEntry& entry : entries)
            kinds[entry.Name] = entry.Kind;
        EXPECT_EQ(kinds, expected);
    }
    std::vector<TFolderEntry> entries;
    EXPECT_FALSE(FFs.ListFolderEntries(FDir.File("missing"), entries));
    // Opening the FIFO for reading neither waits for a writer nor succeeds.
    EXPECT_EQ(FFs.OpenRead(FDir.File("fifo")), nullptr);
}

TEST_F(FileSystemTest, FoldersAreMadeListedAndEntered)
{
    // CreateFolder makes only the last level and fails with ENOENT when its parent is missing,
    // while ForceFolders makes every missing level.
    EXPECT_FALSE(FFs.CreateFolder(FDir.File("a/b"))) << "one level only";
    EXPECT_EQ(FFs.LastError(), ENOENT);
    ASSERT_TRUE(FFs.ForceFolders(FDir.File("a/b/c")));
    EXPECT_TRUE(FFs.FolderExists(FDir.File("a/b/c")));
    EXPECT_TRUE(FFs.ForceFolders(FDir.File("a/b/c/"))) << "an existing folder is fine";
    ASSERT_TRUE(WriteFileBytes(FDir.File("a/file"), ""));
    // A file standing where a folder must go makes ForceFolders fail.
    EXPECT_FALSE(FFs.ForceFolders(FDir.File("a/file/sub")));

    std::vector<std::string> names;
    ASSERT_TRUE(FFs.ListFolder(FDir.File("a"), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "file"}));
    // names still held the two entries listed above, so a failed listing clears its output rather
    // than leaving stale names.
    EXPECT_FALSE(FFs.ListFolder(FDir.File("missing"), names));
    EXPECT_TRUE(names.empty());

    const std::string before = FFs.CurrentFolder();
    ASSERT_TRUE(FFs.SetCurrentFolder(FDir.File("a/b")));
    // Compared by equivalence, since CurrentFolder may spell the same folder differently, for
    // instance through a link in the temporary path.
    EXPECT_TRUE(std::filesystem::equivalent(FFs.CurrentFolder(), FDir.File("a/b")));
    EXPECT_FALSE(FFs.SetCurrentFolder(FDir.File("missing")));
    // The current folder belongs to the whole process, so it is put back before later tests
    // resolve relative paths.
    ASSERT_TRUE(FFs.SetCurrentFolder(before));
}

TEST_F(FileSystemTest, FreeSpaceOfAFolderNotMadeYetIsItsAncestors)
{
    const int64_t here = FFs.FreeSpace(FDir.Path());
    EXPECT_GT(here, 0);
    // A path not made yet reports the space of its nearest existing ancestor, and a relative one
    // is taken against the current folder.
    EXPECT_GT(FFs.FreeSpace(FDir.File("not/yet/there")), 0);
    EXPECT_GT(FFs.FreeSpace("relative/not/there"), 0);
}

TEST_F(FileSystemTest, InstalledFileSystemIsWhatCallersReach)
{
    EXPECT_EQ(&FileSystem(), &RealFileSystem());
    TScriptedFolders folders;
    {
        // The guard installs folders for its scope only; once it ends callers reach the real file
        // system again.
        TSeamGuard<TFileSystem> guard(&folders, InstallFileSystem);
        EXPECT_EQ(&FileSystem(), &folders);
        folders.Existing.insert("/scripted");
        EXPECT_TRUE(FileSystem().FolderExists("/scripted"));
    }
    EXPECT_EQ(&FileSystem(), &RealFileSystem());
}

TEST_F(FileSystemTest, WrapperTakesOverTheErrorsOfWhatItWraps)
{
    TScriptedFolders wrapper; // passes file calls to the real file system
    EXPECT_FALSE(wrapper.Delete(FDir.File("missing")));
    // The wrapper's LastError holds the code the wrapped real file system set, whether the call
    // failed to delete, to create under a missing folder or to read a folder.
    EXPECT_EQ(wrapper.LastError(), ENOENT);
    EXPECT_EQ(wrapper.Create(FDir.File("no/such/folder/file")), nullptr);
    EXPECT_EQ(wrapper.LastError(), ENOENT);
    std::string bytes;
    EXPECT_FALSE(wrapper.ReadFile(FDir.Path(), bytes));
    EXPECT_EQ(wrapper.LastError(), EISDIR);
}

TEST_F(FileSystemTest, PathHelpers)
{
    EXPECT_EQ(FileNameOfPath("/a/b/vm_NoteHdr.vm2"), "vm_NoteHdr.vm2");
    EXPECT_EQ(FileNameOfPath("C:\\x\\Plan.QPK"), "Plan.QPK");
    EXPECT_EQ(FileNameOfPath("Plan.QPK"), "Plan.QPK");
    EXPECT_EQ(FolderOfPath("/a/b/vm_NoteHdr.vm2"), "/a/b");
    EXPECT_EQ(FolderOfPath("C:\\x\\Plan.QPK"), "C:\\x");
    EXPECT_EQ(FolderOfPath("Plan.QPK"), "");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    // A separator is added only when the folder does not end with one, and an empty folder leaves
    // the name alone.
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

// Every caller that splits a path comes here, paths from stored data included: either separator,
// the root kept, an extension only in the last part.
TEST_F(FileSystemTest, PathSplittingTakesEitherSeparator)
{
    struct TCase {
        std::string Path, Name, Folder, Extension; // Extension: from ExtensionStart, "" for none
    };
    // A dot in a folder part, as in a.d, gives no extension; a root keeps its separator as the
    // folder; a trailing separator leaves an empty name; and a name starting with a dot is all
    // extension.
    const std::vector<TCase> cases = {
        {"/a/b/vm_NoteHdr.vm2", "vm_NoteHdr.vm2", "/a/b", ".vm2"},
        {"C:\\x\\Plan.QPK", "Plan.QPK", "C:\\x", ".QPK"},
        {"docs\\2024/Plan.v2.QPK", "Plan.v2.QPK", "docs\\2024", ".QPK"},
        {"docs/2024\\Plan", "Plan", "docs/2024", ""},
        {"a.d/Plan", "Plan", "a.d", ""},
        {"a.d\\Plan", "Plan", "a.d", ""},
        {"/Plan.QPK", "Plan.QPK", "/", ".QPK"},
        {"\\Plan.QPK", "Plan.QPK", "\\", ".QPK"},
        {"/", "", "/", ""},
        {"folder/", "", "folder", ""},
        {"Plan", "Plan", "", ""},
        {".hidden", ".hidden", "", ".hidden"},
        {"", "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(FileNameOfPath(c.Path), c.Name);
        EXPECT_EQ(FolderOfPath(c.Path), c.Folder);
        const size_t dot = ExtensionStart(c.Path);
        // npos from ExtensionStart means no extension and is compared as the empty string.
        EXPECT_EQ(dot == std::string::npos ? std::string() : c.Path.substr(dot), c.Extension);
    }
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_FALSE(IsPathSeparator(':'));
}

// Two paths that lead to one place resolve alike, through links, "." and "..", relative to the
// current folder, and past the end of what exists.
TEST_F(FileSystemTest, ResolvePathLeadsThroughLinksDotsAndTheCurrentFolder)
{
    ASSERT_TRUE(FFs.ForceFolders(FDir.File("a/b")));
    std::filesystem::create_directory_symlink(FDir.File("a/b"), FDir.File("link"));
    // canonical resolves every link, the temporary folder's own included, so the expected paths
    // are spelled the way ResolvePath resolves them.
    const std::string b = std::filesystem::canonical(FDir.File("a/b")).string();
    const std::string before = FFs.CurrentFolder();
    ASSERT_TRUE(FFs.SetCurrentFolder(FDir.File("a")));
    // The last cases run past what exists: in link/new/../Plan.QPK the .. cancels new and Plan.QPK
    // is kept as written, and not/yet is kept after b although neither part exists.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {FDir.File("a/./b/"), b},
        {FDir.File("a/b/../b"), b},
        {FDir.File("link"), b},
        {FDir.File("link/new/../Plan.QPK"), b + "/Plan.QPK"},
        {"b", b},
        {"./b/not/yet", b + "/not/yet"},
    };
    for (const auto& [path, resolved] : cases)
        EXPECT_EQ(FFs.ResolvePath(path), resolved) << path;
    ASSERT_TRUE(FFs.SetCurrentFolder(before));

    TScriptedFolders folders; // no links: against its own current folder, as written
    folders.Current = "/start";
    // With /start as the current folder, x/../y/ loses x through .. and drops the trailing
    // separator, giving /start/y.
    EXPECT_EQ(folders.ResolvePath("x/../y/"), "/start/y");
    EXPECT_EQ(folders.ResolvePath("/abs/./p"), "/abs/p");
    EXPECT_EQ(folders.ResolvePath("/"), "/");
    TFaultyFileSystem faulty(folders); // a wrapper asks what it wraps
    EXPECT_EQ(faulty.ResolvePath("z"), "/start/z");
}

// Rewriting a file's end changes that file itself, from the offset on, and nothing before it: a
// second name sees the change, the file grows or is cut to the new end, and what it cannot
// rewrite (a link, an offset past its end, a file that is not there) it refuses untouched.
TEST_F(FileSystemTest, RewritingAFilesEndChangesOnlyItsEndInPlace)
{
    const std::string file = FDir.File("archive.zip"), second = FDir.File("archive.~");
    const struct {
        const char* What;
        uint64_t Offset;
        std::string Bytes;
        std::string After;
    } cases[] = {
        {"a longer end", 6, "WXYZ", "012345WXYZ"},        {"a shorter end", 2, "ab", "01ab"},
        {"an end of the same length", 4, "ab", "0123ab"}, {"bytes added at the end", 6, "+", "012345+"},
        {"the file cut at the offset", 3, "", "012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // link fails on a name that exists, so the second name left by the previous case is
        // removed first.
        unlink(second.c_str());
        ASSERT_TRUE(WriteFileBytes(file, "012345"));
        ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
        // Rewriting through the hard link must change the shared file; writing a new file and
        // renaming it over the second name would leave the first name with the old bytes.
        ASSERT_TRUE(FFs.RewriteEnd(second, c.Offset, c.Bytes));
        EXPECT_EQ(ReadFileBytes(file), c.After) << "the same file under its other name";
    }

    ASSERT_TRUE(WriteFileBytes(file, "012345"));
    // Offset 7 lies past the end of the six-byte file, so it is refused with EINVAL; an offset
    // equal to the length appends, as the bytes-added case shows.
    EXPECT_FALSE(FFs.RewriteEnd(file, 7, "x"));
    EXPECT_EQ(FFs.LastError(), EINVAL);
    EXPECT_FALSE(FFs.RewriteEnd(FDir.File("missing.zip"), 0, "x"));
    EXPECT_EQ(FFs.LastError(), ENOENT);
    // A missing file is refused with ENOENT and is not created.
    EXPECT_FALSE(FFs.Exists(FDir.File("missing.zip")));
    const std::string link = FDir.File("link.zip");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    // A symbolic link is refused, and the file it points at keeps its bytes.
    EXPECT_FALSE(FFs.RewriteEnd(link, 0, "x"));
    EXPECT_EQ(ReadFileBytes(file), "012345");

    // The faulty file system fails it as any other operation, after writing half the bytes.
    TFaultyFileSystem faulty;
    // FailAt counts from the call, so 1 fails the next mutating operation; the whole rewrite
    // counts as one, and it still lands two of its four bytes, leaving 01ab.
    faulty.FailAt(1, ENOSPC);
    EXPECT_FALSE(faulty.RewriteEnd(file, 2, "abcd"));
    EXPECT_EQ(faulty.FailedOperation(), "rewrite end " + file);
    EXPECT_EQ(faulty.LastError(), ENOSPC);
    EXPECT_EQ(ReadFileBytes(file), "01ab");
    ASSERT_TRUE(faulty.RewriteEnd(file, 2, "abcd"));
    EXPECT_EQ(faulty.BytesWritten(file), 4);
    EXPECT_EQ(ReadFileBytes(file), "01abcd");
}

TEST_F(FileSystemTest, FaultyFileSystemFailsTheNthMutatingOperation)
{
    TFaultyFileSystem faulty;
    const std::string a = FDir.File("a"), b = FDir.File("b");
    ASSERT_TRUE(faulty.WriteFile(a, "0123456789")); // create, write, close
    EXPECT_EQ(faulty.Operations(), 3);

    // The three operations already run do not count, so 2 hits the write step of this WriteFile,
    // which puts 5 of its 10 bytes down before failing.
    faulty.FailAt(2, ENOSPC);
    EXPECT_FALSE(faulty.WriteFile(b, "0123456789"));
    EXPECT_TRUE(faulty.Fired());
    EXPECT_EQ(faulty.LastError(), ENOSPC);
    EXPECT_EQ(ReadFileBytes(b), "01234") << "a failing write leaves half its bytes";

    faulty.FailAt(1);
    // The failed rename leaves the source where it was.
    EXPECT_FALSE(faulty.Rename(a, b));
    EXPECT_TRUE(faulty.Exists(a));
    EXPECT_TRUE(faulty.Rename(a, b)) << "only the Nth operation fails";

    // A second name of a file: the same bytes under both until one is replaced; never over a name
    // that exists, and failed by the faulty file system like any other operation.
    const std::string second = FDir.File("second");
    faulty.FailAt(1);
    EXPECT_FALSE(faulty.Link(b, second));
    EXPECT_EQ(faulty.FailedOperation(), "link " + b + " -> " + second);
    EXPECT_FALSE(faulty.Exists(second));
    ASSERT_TRUE(faulty.Link(b, second));
    EXPECT_EQ(ReadFileBytes(second), "0123456789");
    ASSERT_TRUE(WriteFileBytes(a, "new"));
    ASSERT_TRUE(faulty.Rename(a, b));
    EXPECT_EQ(ReadFileBytes(second), "0123456789") << "the second name keeps the file it was given";
    EXPECT_FALSE(faulty.Link(b, second));
    // A second name is never made over a name that exists, and the refusal sets EEXIST.
    EXPECT_EQ(faulty.LastError(), EEXIST);
    ASSERT_TRUE(faulty.Delete(second));

    faulty.FailAt(1);
    EXPECT_FALSE(faulty.Delete(b));
    EXPECT_TRUE(faulty.Exists(b));
    // The log starts afresh with each FailAt, so the failed delete is its first entry, and the
    // file it was to delete remains.
    EXPECT_EQ(faulty.Log().front(), "delete " + b);

    faulty.FailAt(1, EACCES);
    EXPECT_FALSE(faulty.ForceFolders(FDir.File("made/below")));
    // ForceFolders creates each missing level in turn, top first, so failing the first operation
    // stops at the made folder and leaves nothing created.
    EXPECT_EQ(faulty.FailedOperation(), "create folder " + FDir.File("made"));
    EXPECT_EQ(faulty.LastError(), EACCES);
    EXPECT_FALSE(faulty.FolderExists(FDir.File("made")));

    // These fix the answers IsReadOnly and FreeSpace give afterwards.
    faulty.SetReadOnly(b);
    EXPECT_TRUE(faulty.IsReadOnly(b));
    faulty.SetFreeSpace(10);
    EXPECT_EQ(faulty.FreeSpace(FDir.Path()), 10);
}

// Renames between two folders fail as between two file systems.
class TCrossDeviceFileSystem : public TFaultyFileSystem
{
public:
    bool Rename(const std::string& from, const std::string& to) override
    {
        // Renames within one folder pass through. Any other is recorded with Strike, so it appears
        // in the log and can itself be the operation FailAt picks, and it then fails with EXDEV.
        if (FolderOfPath(from) == FolderOfPath(to))
            return TFaultyFileSystem::Rename(from, to);
        Strike("rename " + from + " -> " + to);
        SetLastError(EXDEV);
        return false;
    }
};

// Across file systems a move copies under a temporary name, flushes, renames the copy into
// place, flushes the folder and only then deletes the original: whatever step fails, the
// original or a whole copy is there, and the target's name never holds a copy cut short.
TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesWholeThenDeletesAndAFailedCopyLeavesTheOriginal)
{
    ASSERT_TRUE(FFs.CreateFolder(FDir.File("other")));
    const std::string from = FDir.File("from.bin"), to = FDir.File("other/to.bin");
    // PartPath names the temporary copy that the move writes before renaming it over the target.
    const std::string part = TFileSystem::PartPath(to);
    const std::string bytes(200000, 'x');
    TCrossDeviceFileSystem devices;
    // Each round fails the next step of the move, n from 1 up; the bound of 20 stops the loop
    // should no round ever run fault-free, and the round where nothing fires ends it.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 20);
        ASSERT_TRUE(FFs.WriteFile(from, bytes));
        // Clears the target a previous round may have left.
        unlink(to.c_str());
        devices.FailAt(n);
        const bool moved = devices.Move(from, to);
        EXPECT_FALSE(FFs.Exists(part)) << "no temporary copy is left";
        // Failing the first rename changes nothing, since across folders it fails with EXDEV
        // anyway and the move goes on to copy.
        if (!devices.Fired() || devices.FailedOperation() == "rename " + from + " -> " + to) {
            // Only the rename itself failed (with the cross-device error): the copy went through.
            ASSERT_TRUE(moved);
            EXPECT_FALSE(FFs.Exists(from));
            EXPECT_EQ(ReadFileBytes(to), bytes);
            if (!devices.Fired())
                break;
            continue;
        }
        EXPECT_FALSE(moved);
        EXPECT_EQ(ReadFileBytes(from), bytes) << devices.FailedOperation();
        if (FFs.Exists(to)) {
            EXPECT_EQ(ReadFileBytes(to), bytes) << "only a whole copy: " << devices.FailedOperation();
        }
        // Once the copy has been renamed into place, a failure at the folder sync or the delete
        // leaves both the original and a whole target; any earlier failure leaves no target.
        const bool copyInPlace = devices.FailedOperation() == "delete " + from ||
                                 devices.FailedOperation().rfind("sync folder ", 0) == 0;
        EXPECT_EQ(FFs.Exists(to), copyInPlace) << devices.FailedOperation();
    }
    const std::vector<std::string> steps = {"rename " + from + " -> " + to,
                                            "create " + part,
                                            "write " + part,
                                            "sync " + part,
                                            "close " + part,
                                            "rename " + part + " -> " + to,
                                            "sync folder " + FDir.File("other"),
                                            "delete " + from};
    // The log holds only the last, fault-free round because FailAt starts it afresh.
    EXPECT_EQ(devices.Log(), steps);

    // On one file system a move is a rename.
    ASSERT_TRUE(FFs.WriteFile(from, bytes));
    // Within one file system the move is a single rename with no temporary copy.
    ASSERT_TRUE(FFs.Move(from, to));
    EXPECT_FALSE(FFs.Exists(from));
    EXPECT_TRUE(FFs.SyncFolder(FDir.Path()));
    // SyncFolder fails on a folder that does not exist.
    EXPECT_FALSE(FFs.SyncFolder(FDir.File("missing")));
}

} // namespace
