#pragma once
// A multimap from handles (run-unique numbers given out counting up) to values, in arrays of
// (handle, value) pairs: a large run sorted by handle, a small sorted run of recent additions that
// is merged into the large one when it grows, and the additions since the last lookup, which the
// next lookup sorts into the small run. A lookup after each of many additions (filling a tree) so
// costs little, handles added in rising order go straight to the end of the large run, and a
// lookup first guesses where the handle lies between the ends of a run, since handles lie nearly
// evenly. A removed pair is blanked; blanks are dropped once they are many. Values are pointers;
// nullptr marks a blank and is never a value. One thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename TValue> class THandleIndex
{
public:
    void Add(uint64_t key, TValue value)
    {
        if (FSmall.empty() && FAdded.empty() && (FLarge.empty() || FLarge.back().first <= key))
            FLarge.emplace_back(key, value);
        else
            FAdded.emplace_back(key, value);
    }
    // Removes one pair of the key and value; false when there is none.
    bool Remove(uint64_t key, TValue value)
    {
        bool removed = false;
        Visit(key, [&](TEntry& entry) {
            if (entry.second != value)
                return false;
            entry.second = nullptr;
            removed = true;
            return true;
        });
        if (removed && ++FBlanks > 64 && FBlanks * 4 > Count() + FBlanks)
            Compact();
        return removed;
    }
    // The first value of the key (nullptr for none), and every value of the key in no particular
    // order.
    TValue First(uint64_t key) const
    {
        TValue found = nullptr;
        Visit(key, [&](const TEntry& entry) {
            found = entry.second;
            return found != nullptr;
        });
        return found;
    }
    void Find(uint64_t key, std::vector<TValue>& values) const
    {
        Visit(key, [&](const TEntry& entry) {
            if (entry.second)
                values.push_back(entry.second);
            return false;
        });
    }
    size_t Count() const { return FLarge.size() + FSmall.size() + FAdded.size() - FBlanks; }
    void Clear()
    {
        for (auto* run : {&FLarge, &FSmall, &FAdded}) {
            run->clear();
            run->shrink_to_fit();
        }
        FBlanks = 0;
    }
    // Calls function(key, value) for every pair, in no particular order.
    template <typename F> void ForEach(const F& function) const
    {
        for (const auto* run : {&FLarge, &FSmall, &FAdded})
            for (const auto& [key, value] : *run)
                if (value)
                    function(key, value);
    }

private:
    using TEntry = std::pair<uint64_t, TValue>;
    // The small run is merged into the large one when it passes this size or a sixty-fourth of
    // the large one, whichever is more.
    static constexpr size_t kSmallRun = 1024;

    // Sorts the additions in; calls entry(pair) for every pair of the key until it returns true.
    template <typename F> void Visit(uint64_t key, const F& entry) const
    {
        if (!FAdded.empty()) {
            std::sort(FAdded.begin(), FAdded.end());
            const size_t middle = FSmall.size();
            FSmall.insert(FSmall.end(), FAdded.begin(), FAdded.end());
            FAdded.clear();
            std::inplace_merge(FSmall.begin(), FSmall.begin() + static_cast<std::ptrdiff_t>(middle),
                               FSmall.end());
            if (FSmall.size() > std::max(kSmallRun, FLarge.size() / 64)) {
                const size_t large = FLarge.size();
                FLarge.insert(FLarge.end(), FSmall.begin(), FSmall.end());
                FSmall.clear();
                std::inplace_merge(FLarge.begin(), FLarge.begin() + static_cast<std::ptrdiff_t>(large),
                                   FLarge.end());
            }
        }
        for (auto* run : {&FLarge, &FSmall})
            for (size_t i = LowerBound(*run, key); i < run->size() && (*run)[i].first == key; ++i)
                if (entry((*run)[i]))
                    return;
    }

    // The first place in the sorted run whose key is not below the key. A few guesses from where
    // the key falls between the ends of the range narrow it before a binary search ends it.
    static size_t LowerBound(const std::vector<TEntry>& run, uint64_t key)
    {
        size_t lo = 0, hi = run.size();
        for (int guess = 0; guess < 3 && hi - lo > 32; ++guess) {
            const uint64_t first = run[lo].first, last = run[hi - 1].first;
            if (key <= first)
                return lo;
            if (key > last)
                return hi;
            const auto at = lo + static_cast<size_t>(static_cast<double>(key - first) /
                                                     static_cast<double>(last - first) *
                                                     static_cast<double>(hi - 1 - lo));
            // The place is below, above or within a margin around the guess.
            const size_t below = at > lo + 8 ? at - 8 : lo, above = std::min(hi, at + 9);
            if (run[below].first >= key) {
                hi = below + 1;
            } else if (run[above - 1].first < key) {
                lo = above;
            } else {
                lo = below;
                hi = above;
            }
        }
        return static_cast<size_t>(
            std::lower_bound(run.begin() + static_cast<std::ptrdiff_t>(lo),
                             run.begin() + static_cast<std::ptrdiff_t>(hi), TEntry(key, nullptr),
                             [](const TEntry& a, const TEntry& b) { return a.first < b.first; }) -
            run.begin());
    }

    void Compact()
    {
        for (auto* run : {&FLarge, &FSmall}) // removing keeps the order
            run->erase(
                std::remove_if(run->begin(), run->end(), [](const TEntry& entry) { return !entry.second; }),
                run->end());
        FBlanks = 0;
    }

    mutable std::vector<TEntry> FLarge, FSmall, FAdded;
    size_t FBlanks = 0;
};
