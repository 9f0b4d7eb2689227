/*
 * Keeps the texts in one vector ordered by UtlStr::CompareText and searched by binary search. The
 * vector exists only while the list has texts. Add and IndexOf share the same lower_bound search,
 * so both rely on the vector staying in that order.
 */
#include "outline/SortedStrings.h"

#include "UtlStr.h"

#include <algorithm>

namespace
{

bool Before(const std::string& a, const std::string& b)
{
    return UtlStr::CompareText(a, b) < 0;
}

} // namespace

const std::vector<std::string>& TSortedStrings::None()
{
    static const std::vector<std::string> none;
    return none;
}

TSortedStrings& TSortedStrings::operator=(const TSortedStrings& other)
{
    if (this != &other)
        FItems = other.FItems ? std::make_unique<std::vector<std::string>>(*other.FItems) : nullptr;
    return *this;
}

bool TSortedStrings::Add(const std::string& text)
{
    if (!FItems)
        FItems = std::make_unique<std::vector<std::string>>();
    std::vector<std::string>& items = *FItems;
    // lower_bound gives the first text not before this one, and an equal text, if there is one,
    // stands exactly there, so one comparison decides whether it is a duplicate.
    const auto at = std::lower_bound(items.begin(), items.end(), text, Before);
    if (at != items.end() && UtlStr::CompareText(*at, text) == 0)
        return false;
    items.insert(at, text);
    return true;
}

int TSortedStrings::IndexOf(const std::string& text) const
{
    const std::vector<std::string>& items = Strings();
    const auto at = std::lower_bound(items.begin(), items.end(), text, Before);
    if (at != items.end() && UtlStr::CompareText(*at, text) == 0)
        return static_cast<int>(at - items.begin());
    return -1;
}

void TSortedStrings::Delete(int index)
{
    FItems->erase(FItems->begin() + index);
    // Freeing the vector keeps Empty(), which tests only the pointer, true once the last text is
    // gone.
    if (FItems->empty())
        FItems.reset();
}
