/*
 * Builds what a view window shows for one item. The kind flags come from the item's own key lists
 * before any project lookup, so they hold even when the project is not open. The lists come from
 * the set reloaded from the item's project. The set is cleared first and stays empty for a null
 * item or an unfound project.
 */
#include "references/ItemReferences.h"

#include "outline/Subdoc.h"
#include "projects/MultiDoc.h"

TItemReferences LoadItemReferences(TDataStoreSet& references, TSubdoc* item, int listingKind)
{
    TItemReferences shown;
    references.Clear();
    if (!item)
        return shown;
    // Kinds run from rkLocation to rkEmail; index 0 of each array is left unset.
    for (int kind = rkLocation; kind <= rkEmail; ++kind) {
        shown.KindShown[static_cast<size_t>(kind)] = !UDataStore::KeyList(item, kind)->Empty();
        shown.PagesVisible = shown.PagesVisible || shown.KindShown[static_cast<size_t>(kind)];
    }
    shown.NotesBarVisible =
        shown.KindShown[rkLocation] || shown.KindShown[rkWebAddress] || shown.KindShown[rkDocument];
    TMultiDoc* docs = TheMultiDoc();
    TComDoc* project = docs ? docs->DocumentOfViewSet(item->ViewSet()) : nullptr;
    if (!project)
        return shown;
    references.LoadFromProject(project, item);
    for (int kind = rkLocation; kind <= rkEmail; ++kind)
        references.ListLinked(shown.Lists[static_cast<size_t>(kind)], kind, item);
    references.ListLinked(shown.Listing, listingKind, item);
    return shown;
}
