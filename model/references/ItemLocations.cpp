/*
 * Writes folder and web-address texts as rows into a project's reference tables, and turns items'
 * plain-text key-list entries into such rows. AddReferenceRow does the table work for one kind. It
 * looks the text up through the value-column index, reuses a found row's first and third keys, and
 * posts the keys and value. If any write fails, it cancels the edit. MigrateItemTexts walks every
 * view's items and feeds their non-key entries to it. The public wrappers only fix the kind, and
 * InstallItemLocationMigration registers both conversions as one callback.
 */
#include "references/ItemLocations.h"

#include "Exception.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "Variant.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "references/DataStore.h"

#include <algorithm>
#include <unordered_set>

namespace
{

void AddReferenceRow(TViewSet& viewSet, int kind, const std::string& text)
{
    // Only the trimmed copy is tested; the untrimmed text is what gets searched and stored.
    if (UtlStr::Trim(text).empty() || viewSet.ReadOnly)
        return;
    const UDataStore::TKindTable columns = UDataStore::KindTable(kind);
    // The client name comes from the kind's column set; a project without Tables or without that
    // client raises kNoTable followed by that name.
    TMemClient* client = viewSet.Tables ? viewSet.Tables->ClientByName(columns.Client) : nullptr;
    if (!client)
        throw Exception(std::string(UDataStore::kNoTable) + columns.Client);
    TmtxMemTable& table = client->Table();
    const std::string stem = columns.KeyStem;
    // Keys for a new row; k2 stays fresh on both paths, since a found row replaces only k1 and k3.
    std::string k1 = EnsureSK1Key("");
    const std::string k2 = EnsureSK2Key("");
    std::string k3 = MakeUniqueKey("", client, viewSet.ExceptionSet);
    // FindKey searches the current index, so the index must be switched to the value column first.
    table.SetIndexName(columns.ValueColumn);
    const bool found = table.FindKey({TVariant(text)});
    if (found) {
        // A found row keeps its own first and third keys, passed again through the helpers, and is
        // edited in place rather than appended.
        k1 = EnsureSK1Key(table.FieldByName(stem + "1")->AsString());
        k3 = MakeUniqueKey(table.FieldByName(stem + "3")->AsString(), client, viewSet.ExceptionSet);
        table.Edit();
    } else {
        table.Append();
    }
    // If a field write or Post throws, Cancel drops the pending insert or edit before the
    // exception goes on, so the table is not left in edit mode.
    try {
        table.FieldByName(stem + "1")->SetAsString(k1);
        table.FieldByName(stem + "2")->SetAsString(k2);
        table.FieldByName(stem + "3")->SetAsString(k3);
        table.FieldByName(columns.ValueColumn)->SetAsString(text);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

void MigrateItemTexts(TViewSet& viewSet, int kind)
{
    for (const auto& view : viewSet.Views) {
        for (int i = 0; i < view->Items.Count(); ++i) {
            TSubdoc* item = view->Items.Item(i);
            // A reference to the item's own list, so clearing it below empties the item's list.
            TSortedStrings& keys = *UDataStore::KeyList(item, kind);
            bool converted = false;
            for (const std::string& entry : keys) {
                // Entries that are already serial keys stay; only plain texts become rows.
                if (TRWUtils::IsSerialKey(entry))
                    continue;
                AddReferenceRow(viewSet, kind, entry);
                converted = true;
            }
            // Cleared after the loop, because clearing inside it would invalidate the range being
            // iterated; the whole list goes, keys included.
            if (converted)
                keys.Clear();
        }
    }
}

} // namespace

void AddLocationRow(TViewSet& viewSet, const std::string& folder)
{
    AddReferenceRow(viewSet, rkLocation, folder);
}

void AddWebAddressRow(TViewSet& viewSet, const std::string& address)
{
    AddReferenceRow(viewSet, rkWebAddress, address);
}

void ListLocations(TViewSet& viewSet, std::vector<std::string>& list)
{
    const UDataStore::TKindTable columns = UDataStore::KindTable(rkLocation);
    TMemClient* client = viewSet.Tables ? viewSet.Tables->ClientByName(columns.Client) : nullptr;
    if (!client)
        throw Exception(std::string(UDataStore::kNoTable) + columns.Client);
    // Upper-cased copies of what the list already holds; insert's second is false for a repeat, so
    // "C:\Docs" and "c:\docs" are listed once.
    std::unordered_set<std::string> listed;
    for (const std::string& entry : list)
        listed.insert(UtlStr::UpperCase(entry));
    TmtxMemTable& table = client->Table();
    table.SetIndexName(columns.ValueColumn);
    TField* location = table.FieldByName(columns.ValueColumn);
    for (table.First(); !table.Eof(); table.Next()) {
        std::string folder = UtlStr::Trim(location->AsString());
        if (!folder.empty() && listed.insert(UtlStr::UpperCase(folder)).second)
            list.push_back(std::move(folder));
    }
}

void ListScopeLocations(TMultiDoc& docs, std::vector<std::string>& list, int scope)
{
    list.clear();
    // Scope 2 and any other value leave the list empty.
    if (scope == 0 || scope == 1) {
        if (TViewSet* current = docs.CurrentViewSet())
            ListLocations(*current, list);
    } else if (scope == 3) {
        for (int i = 0; i < docs.DocumentCount(); ++i)
            if (TComDoc* project = docs.GetDocument(i))
                ListLocations(project->ViewSet(), list);
    }
}

void MigrateItemLocations(TViewSet& viewSet)
{
    MigrateItemTexts(viewSet, rkLocation);
}

void MigrateItemWebAddresses(TViewSet& viewSet)
{
    MigrateItemTexts(viewSet, rkWebAddress);
}

void InstallItemLocationMigration()
{
    // One callback runs the location conversion before the web-address one.
    InstallReferenceMigration([](TViewSet& viewSet) {
        MigrateItemLocations(viewSet);
        MigrateItemWebAddresses(viewSet);
    });
}
