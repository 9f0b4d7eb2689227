#pragma once
// Notes with named table cells for the cell engine's tests, built through the document API, and a
// project whose items' notes hold them, with the program's cell set installed over it.

#include "ModelProject.h"
#include "Seam.h"
#include "cells/UWqCells.h"

#include <string>
#include <vector>

class TWPRichText;

// A table as rows of cells, each cell "name|command|text" (missing parts are empty: "RATE||2",
// "COST|RATE*3", "" an unnamed empty cell).
using TNoteTable = std::vector<std::vector<std::string>>;

// A note: an opening line, then each table followed by a line of its own.
void BuildCellNote(TWPRichText& note, const std::vector<TNoteTable>& tables);
std::string CellNoteRtf(const std::vector<TNoteTable>& tables);
// The table cells of a text, "table:row:column=text" each, tables counted from 0.
std::vector<std::string> CellTexts(const TWPRichText& note);

// A model project with the program's cell set installed for the fixture's lifetime.
class TCellProject
{
public:
    TCellProject() = default;
    TCellProject(const TCellProject&) = delete;
    TCellProject& operator=(const TCellProject&) = delete;

    // A new item whose stored note holds the tables.
    TSubdoc& AddNoteItem(TView& view, const std::string& caption, const std::vector<TNoteTable>& tables,
                         TSubdoc* parent = nullptr);
    // The stored note's table cells (CellTexts of a check-out).
    std::vector<std::string> StoredCells(TSubdoc& item);
    // The item's cell named so (the last of them); nil when none.
    static TWqCell* Cell(const TSubdoc& item, const std::string& name);

    TModelProject Project;
    TWqCellSet Set{&Project.Log};

private:
    TSeamGuard<TWqCellSet> FGuard{&Set, InstallWqCellSet};
};
