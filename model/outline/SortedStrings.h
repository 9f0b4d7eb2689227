#pragma once
// A sorted list of texts that ignores duplicates, texts compared ignoring ASCII letter case: the
// reference keys an item keeps, one list per kind of reference. Most items keep none, so the list
// is held on the heap only while it has texts, and an empty one costs a pointer.

#include <memory>
#include <string>
#include <vector>

class TSortedStrings
{
public:
    TSortedStrings() = default;
    TSortedStrings(const TSortedStrings& other) { *this = other; }
    TSortedStrings(TSortedStrings&&) noexcept = default;
    TSortedStrings& operator=(const TSortedStrings& other);
    TSortedStrings& operator=(TSortedStrings&&) noexcept = default;

    // Inserts the text in order; false (nothing added) when an equal text is there already.
    bool Add(const std::string& text);
    // The position of an equal text, -1 when there is none.
    int IndexOf(const std::string& text) const;
    // REQUIRES: 0 <= index < Count().
    void Delete(int index);
    void Clear() { FItems.reset(); }

    int Count() const { return static_cast<int>(Strings().size()); }
    bool Empty() const { return !FItems; }
    const std::string& operator[](int index) const { return Strings().at(static_cast<size_t>(index)); }
    const std::vector<std::string>& Strings() const { return FItems ? *FItems : None(); }
    std::vector<std::string>::const_iterator begin() const { return Strings().begin(); }
    std::vector<std::string>::const_iterator end() const { return Strings().end(); }

private:
    static const std::vector<std::string>& None();
    std::unique_ptr<std::vector<std::string>> FItems; // nil while empty
};
