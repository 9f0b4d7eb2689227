#pragma once
// A set of object handles for one walk over a project's items (which items were met, which got a
// node). Handles are given out counting up, so the items of one project lie close together: the
// set is a bitmap over the span of the handles met, one bit a handle, grown at either end as
// needed. Should the span grow much wider than the handles held (items made at very different
// times), the set moves its handles into a hash set and goes on there. Handles are run numbers,
// far below the top of their range. One thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

class THandleSet
{
public:
    // Adds the handle; true when it was not held yet.
    bool Insert(uint64_t handle)
    {
        if (FSparse) {
            const bool fresh = FHashed.insert(handle).second;
            FCount += fresh;
            return fresh;
        }
        if (!Cover(handle))
            return Insert(handle); // gone sparse
        uint64_t& word = FWords[WordOf(handle)];
        const uint64_t bit = uint64_t(1) << (handle % 64);
        if (word & bit)
            return false;
        word |= bit;
        ++FCount;
        return true;
    }

    bool Contains(uint64_t handle) const
    {
        if (FSparse)
            return FHashed.count(handle) != 0;
        if (FWords.empty() || handle < FBase)
            return false;
        const uint64_t word = (handle - FBase) / 64;
        return word < FWords.size() && (FWords[word] >> (handle % 64) & 1) != 0;
    }

    size_t Count() const { return FCount; }

private:
    // A bitmap of at most this many bits, or of 64 bits a handle held, never goes sparse.
    static constexpr uint64_t kDenseBits = uint64_t(1) << 20;

    size_t WordOf(uint64_t handle) const { return static_cast<size_t>((handle - FBase) / 64); }

    // Widens the bitmap to take the handle, with as much room again on the side it grows to, so
    // that handles met in any order cost amortised constant time; false when the set went sparse
    // instead.
    bool Cover(uint64_t handle)
    {
        const uint64_t first = handle - handle % 64;
        if (FWords.empty()) {
            FBase = first;
            FWords.assign(1, 0);
            return true;
        }
        const uint64_t end = FBase + 64 * uint64_t(FWords.size());
        if (handle >= FBase && handle < end)
            return true;
        const uint64_t slack = 64 * uint64_t(FWords.size());
        const uint64_t limit = std::max<uint64_t>(kDenseBits, 64 * (uint64_t(FCount) + 1));
        if (handle < FBase) {
            const uint64_t base = first > slack ? first - slack : 0;
            if (end - first > limit)
                return GoSparse();
            const uint64_t newBase = std::max(base, end > limit ? end - limit : 0);
            FWords.insert(FWords.begin(), static_cast<size_t>((FBase - newBase) / 64), 0);
            FBase = newBase;
        } else {
            if (first + 64 - FBase > limit)
                return GoSparse();
            const uint64_t newEnd = std::min(first + 64 + slack, FBase + limit);
            FWords.resize(static_cast<size_t>((newEnd - FBase) / 64), 0);
        }
        return true;
    }

    bool GoSparse()
    {
        FHashed.reserve(FCount * 2);
        for (size_t i = 0; i < FWords.size(); ++i)
            for (uint64_t bits = FWords[i]; bits; bits &= bits - 1)
                FHashed.insert(FBase + 64 * uint64_t(i) + static_cast<uint64_t>(__builtin_ctzll(bits)));
        FWords.clear();
        FWords.shrink_to_fit();
        FSparse = true;
        return false;
    }

    uint64_t FBase = 0; // the handle of the first bit, a multiple of 64
    std::vector<uint64_t> FWords;
    std::unordered_set<uint64_t> FHashed;
    size_t FCount = 0;
    bool FSparse = false;
};
