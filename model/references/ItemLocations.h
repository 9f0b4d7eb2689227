#pragma once
// Folder and web-address rows written straight into a project's reference tables, and the one-time
// conversion of the folders and web addresses that items of older projects keep as plain texts in
// their key lists into such rows. The conversion is the last step of every project load; install
// it with InstallItemLocationMigration.

#include <string>
#include <vector>

class TMultiDoc;
class TViewSet;

// Adds a row of memNoteLocs for the folder, or refreshes the row that holds it already (found
// ignoring letter case; it keeps its SK1 and SK3 and gets a new SK2). Nothing for a blank folder or
// a read-only project. Raises when the project lacks the table.
void AddLocationRow(TViewSet& viewSet, const std::string& folder);
// The same for a web address in memNoteWebs.
void AddWebAddressRow(TViewSet& viewSet, const std::string& address);

// Appends to the list the project's folder locations in the order of memNoteLocs's Location index,
// each trimmed, leaving out blank ones and those the list holds already (letter case ignored). The
// list is not emptied first. Raises when the project lacks the table.
void ListLocations(TViewSet& viewSet, std::vector<std::string>& list);
// The folder locations of a search scope: the list is emptied, then scope 0 and 1 give the current
// project's (ListLocations), scope 3 those of every open project in order; any other scope none.
void ListScopeLocations(TMultiDoc& docs, std::vector<std::string>& list, int scope);

// Every entry of an item's folder list that is not a key (20 digits) becomes a row through
// AddLocationRow, view by view and item by item; an item that had such an entry has its whole
// folder list emptied, keys included. A read-only project gets no rows, but the lists are emptied
// all the same.
void MigrateItemLocations(TViewSet& viewSet);
// The same for the web-address lists and AddWebAddressRow.
void MigrateItemWebAddresses(TViewSet& viewSet);

// Makes both conversions run at the end of every project load (InstallReferenceMigration).
void InstallItemLocationMigration();
