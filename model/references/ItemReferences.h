#pragma once
// The references of the item a view window shows: which reference pages and tabs the window shows,
// and the lines of its lists, one list per kind and the combined listing of the References page.
// The model decides; the window only puts the lines into its list boxes, each line keeping its
// reference's handle.

#include "references/DataStore.h"

#include <array>
#include <vector>

class TSubdoc;

struct TItemReferences {
    // The page control under the note: shown when the item uses references of any kind.
    bool PagesVisible = false;
    // The bar with "Open" and "&Select": shown for folders, web addresses and documents (e-mail
    // addresses alone do not show it).
    bool NotesBarVisible = false;
    // By kind (index 0 unused): the item uses references of the kind, so its tab is shown.
    std::array<bool, 5> KindShown{};
    // By kind (index 0 unused): the lines of the list under the note.
    std::array<std::vector<TReferenceLine>, 5> Lists;
    // The lines of the References page's listing: the references of the kind of its current tab.
    std::vector<TReferenceLine> Listing;
};

// Reloads the window's set from the item's project for the item (emptied when there is no item or
// its project is not open, so that it never keeps references of a closed project) and lists the
// references the item uses. `listingKind` is the kind of the References page's current tab.
TItemReferences LoadItemReferences(TDataStoreSet& references, TSubdoc* item, int listingKind);
