#pragma once
// The project that the benchmarks of opening, loading and showing a project share: items in one
// view, in an outline of random depth (each item's parent one of the hundred items before it, or
// none one time in twenty), each with a 1 KiB note. It is made either as a real ".QPK" file written
// by the program's own model and store (WriteModelProject), or as NoteHdr and NoteIndx rows filled
// straight into tables in memory (FillItemRows). Include in one source file of a benchmark program.

#include "BenchNotes.h"
#include "QZip.h"
#include "Streams.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace BenchProject
{

constexpr int kItems = 100000;
constexpr size_t kNoteBytes = 1024;

// A folder of its own under the temporary folder, removed with all it holds.
class TTempFolder
{
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        FPath = pattern;
    }
    ~TTempFolder() { std::filesystem::remove_all(FPath); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// A word of 4 to 9 letters beginning with `first`, the rest lower-case letters.
inline std::string RandomWord(std::mt19937& random, char first)
{
    std::string word(1, first);
    const size_t length = 4 + random() % 6;
    while (word.size() < length)
        word += static_cast<char>('a' + random() % 26);
    return word;
}

// The parent of item `index` of the outline (-1: a root): one of the hundred items before it, or a
// root one time in twenty and always for the first.
inline int PickParent(int index, std::mt19937& random)
{
    if (index == 0 || random() % 20 == 0)
        return -1;
    return index - 1 - static_cast<int>(random() % static_cast<unsigned>(std::min(index, 100)));
}

// The folders of a list of projects under a root ("Projects", "work", "Backups"), the project
// tables' definitions, and new lists of projects over them.
struct TProjectFolders {
    std::filesystem::path Root;
    TTableSet TableSet{"td", nullptr};

    explicit TProjectFolders(std::filesystem::path root) : Root(std::move(root))
    {
        std::filesystem::create_directories(Root / "work");
        std::filesystem::create_directories(Root / "Projects");
        DefineProjectTables(TableSet);
    }
    std::string ProjectPath(const std::string& name = "Bench") const
    {
        return (Root / "Projects" / (name + ".QPK")).string();
    }
    std::unique_ptr<TMultiDoc> NewList()
    {
        auto list = std::make_unique<TMultiDoc>(nullptr, false, TStartupRecord{}, nullptr, &TableSet, nullptr,
                                                nullptr, nullptr);
        list->ProjectDefn().Define((Root / "Projects").string(), (Root / "work").string(),
                                   (Root / "Backups").string(), "", "", "", QZip::kFilter, QZip::kDefaultExt,
                                   QZip::ProjectMemberFiles(), false);
        return list;
    }
};

// Stores the bytes as the item's note, through the item's own note writer.
inline void StoreNote(TSubdoc& item, const std::string& bytes)
{
    item.ReleaseWpStream(std::make_unique<TMemoryStream>(bytes), true);
}

// Writes a new project of `items` items (captions "Item 0", "Item 1", ...) in one view "Bench" to
// path, through a project of the maker's list that is closed again afterwards. The items' rows are
// stored first, then their notes into those rows, as notes written in the editor reach stored items.
inline void WriteModelProject(TMultiDoc& maker, const std::string& path, int items, std::mt19937& random)
{
    TComDoc* document = maker.NewDocument();
    if (!document->ProjectManager().NewProject())
        std::abort();
    TView* view = document->ViewSet().AddView();
    view->ShortId = view->LongId = "Bench";
    std::vector<TSubdoc*> made;
    made.reserve(static_cast<size_t>(items));
    for (int i = 0; i < items; ++i) {
        const int parent = PickParent(i, random);
        TSubdoc* item = view->Items.AddItemUnder(parent < 0 ? nullptr : made[static_cast<size_t>(parent)],
                                                 "Item " + std::to_string(i));
        made.push_back(item);
    }
    document->ProjectManager().SetFileName(path);
    if (!document->ProjectManager().StoreToCurrentPath())
        std::abort();
    for (TSubdoc* item : made)
        StoreNote(*item, BenchNoteText(random, kNoteBytes));
    if (!document->ProjectManager().StoreToCurrentPath())
        std::abort();
    maker.CloseDocument(document);
}

// The keys of the view that FillViewRows made.
struct TViewKeys {
    std::string SK1, SK3;
};

// The project's row and one view row ("Bench") in the tables.
inline TViewKeys FillViewRows(TMemClientSet& tables)
{
    TmtxMemTable& project = tables.ClientByName("memProjView")->Table();
    project.Append();
    for (int k = 0; k < 3; ++k)
        project.Fields(k)->SetAsString(NewSerialKey());
    project.Post();
    TmtxMemTable& views = tables.ClientByName("memNoteView")->Table();
    views.Append();
    for (int k = 0; k < 3; ++k)
        views.Fields(k)->SetAsString(NewSerialKey());
    views.FieldByName("ViewIndex")->SetAsInteger(0);
    views.FieldByName("ShortID")->SetAsString("Bench");
    views.FieldByName("LongID")->SetAsString("The benchmark's view");
    TViewKeys keys{views.FieldByName("ViewHdrSK1")->AsString(), views.FieldByName("ViewHdrSK3")->AsString()};
    views.Post();
    return keys;
}

// A NoteHdr row and a NoteIndx row for each of `items` items of the view, as a save writes them in
// the parent layout: row keys, the view's keys, the parent's key and the place among its siblings,
// the tree numbers, and in NoteHdr the caption, the flags a new item has and the note.
inline void FillItemRows(TMemClientSet& tables, const TViewKeys& view, int items, std::mt19937& random)
{
    TmtxMemTable& hdr = tables.ClientByName("memNoteHdr")->Table();
    TmtxMemTable& indx = tables.ClientByName("memNoteIndx")->Table();
    std::vector<std::string> keys;
    std::vector<int> children, levels;
    for (int i = 0; i < items; ++i) {
        const int parent = PickParent(i, random);
        const std::string parentKey = parent < 0 ? "" : keys[static_cast<size_t>(parent)];
        const int childIndex = parent < 0 ? i : children[static_cast<size_t>(parent)]++;
        keys.push_back(NewSerialKey());
        children.push_back(0);
        levels.push_back(parent < 0 ? 0 : levels[static_cast<size_t>(parent)] + 1);
        for (TmtxMemTable* table : {&hdr, &indx}) {
            table->Append();
            table->FieldByName("NoteHdrSK1")->SetAsString(NewSerialKey());
            table->FieldByName("NoteHdrSK2")->SetAsString(NewSerialKey());
            table->FieldByName("NoteHdrSK3")->SetAsString(keys.back());
            table->FieldByName("NoteHdrSK4")->SetAsString("");
            table->FieldByName("NoteHdrSK6")->SetAsString("USER");
            table->FieldByName("ViewHdrSK1")->SetAsString(view.SK1);
            table->FieldByName("ViewHdrSK3")->SetAsString(view.SK3);
            table->FieldByName("Parent_SK3")->SetAsString(parentKey);
            table->FieldByName("ChildIndex")->SetAsInteger(childIndex);
            table->FieldByName("TreeIndex")->SetAsInteger(i);
            table->FieldByName("TreeLevel")->SetAsInteger(levels.back());
            if (table == &hdr) {
                table->FieldByName("TreeText")->SetAsString("Item " + std::to_string(i));
                table->FieldByName("AutoTrim")->SetAsString("Y");
                table->FieldByName("Header")->SetAsString("Y");
                table->FieldByName("RichText")->SetBlobBytes(BenchNoteText(random, kNoteBytes));
            }
            table->Post();
        }
    }
}

} // namespace BenchProject
