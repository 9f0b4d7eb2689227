#pragma once
// A list of items that the search thread may read while the user-interface thread fills it (the
// items of every open project, say, as TMultiDoc::CollectAllItems gathers them for a calculation
// or a search). The items are borrowed: whoever fills the list keeps them alive while it is read.
// Readers and the filler take Lock around every access to Items.

#include <mutex>
#include <vector>

class TSubdoc;

struct TItemList {
    std::mutex Lock;
    std::vector<TSubdoc*> Items;
};
