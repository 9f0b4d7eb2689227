#pragma once
// A sorted list of texts that ignores duplicates, texts compared ignoring ASCII letter case: the
// reference keys an item keeps, one list per kind of reference.

#include <string>
#include <vector>

class TSortedStrings
{
public:
    // Inserts the text in order; false (nothing added) when an equal text is there already.
    bool Add(const std::string& text);
    // The position of an equal text, -1 when there is none.
    int IndexOf(const std::string& text) const;
    // REQUIRES: 0 <= index < Count().
    void Delete(int index);
    void Clear() { FItems.clear(); }

    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    const std::string& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
    const std::vector<std::string>& Strings() const { return FItems; }
    std::vector<std::string>::const_iterator begin() const { return FItems.begin(); }
    std::vector<std::string>::const_iterator end() const { return FItems.end(); }

private:
    std::vector<std::string> FItems;
};
