#pragma once
// A project for model tests: the ten project tables, built empty by the project table set in a
// temporary work folder, and a view set over them with an exception log of its own. Verbs add
// views and items and store and read notes through the item operations.

#include "TempDir.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UTableSet.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <string>
#include <vector>

class TModelProject
{
public:
    TModelProject();
    ~TModelProject();
    TModelProject(const TModelProject&) = delete;
    TModelProject& operator=(const TModelProject&) = delete;

    TViewSet& Project() { return FViewSet; }
    TmtxMemTable& Table(const std::string& clientName) { return FTables.ClientByName(clientName)->Table(); }
    TMemClientSet& Tables() { return FTables; }

    TView& AddView(const std::string& longId);
    // A new item (TSubDocSet::AddItem) linked as the last child of the parent, or as the last root.
    TSubdoc& AddItem(TView& view, const std::string& caption, TSubdoc* parent = nullptr);
    // Stores a note of plain text paragraphs ("\n" between them) through SaveWpBuffer.
    void StoreNote(TSubdoc& item, const std::string& text);
    // Stores the bytes as the item's RichText as they stand (ReleaseWpStream).
    void StoreBytes(TSubdoc& item, const std::string& bytes);
    // The note's plain text, read through a check-out.
    std::string NoteText(TSubdoc& item);
    // The number of rows of a table.
    int RowCount(const std::string& clientName);
    // Captions of the view's outline, one line per item, indented two blanks a level.
    static std::string Outline(const TView& view);

    TExceptionSet Log;

private:
    TTempDir FDir;
    TTableSet FTableSet{"td", nullptr};
    TMemClientSet FTables{nullptr, "Test"};
    TViewSet FViewSet{nullptr, &Log, nullptr};
};
