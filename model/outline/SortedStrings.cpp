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

bool TSortedStrings::Add(const std::string& text)
{
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), text, Before);
    if (at != FItems.end() && UtlStr::CompareText(*at, text) == 0)
        return false;
    FItems.insert(at, text);
    return true;
}

int TSortedStrings::IndexOf(const std::string& text) const
{
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), text, Before);
    if (at != FItems.end() && UtlStr::CompareText(*at, text) == 0)
        return static_cast<int>(at - FItems.begin());
    return -1;
}

void TSortedStrings::Delete(int index)
{
    FItems.erase(FItems.begin() + index);
}
