#include "UBaseObj.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

// A hash map from nonzero 64-bit keys to values in one array: open addressing with linear
// probing, erasing by shifting the following entries back.
// Keys are mixed before they choose their slot: neighbouring keys taken as they are would fill
// one long run of neighbouring slots, which every erase then walks to its end.
template <class TValue> class TFlatMap
{
public:
    TFlatMap() : FSlots(64) {}

    void Insert(uint64_t key, TValue value)
    {
        if ((FCount + 1) * 2 > FSlots.size())
            Grow();
        size_t i = Home(key);
        while (FSlots[i].Key != 0 && FSlots[i].Key != key)
            i = Next(i);
        if (FSlots[i].Key == 0)
            ++FCount;
        FSlots[i] = {key, value};
    }

    const TValue* Find(uint64_t key) const
    {
        for (size_t i = Home(key); FSlots[i].Key != 0; i = Next(i))
            if (FSlots[i].Key == key)
                return &FSlots[i].Value;
        return nullptr;
    }

    bool Erase(uint64_t key)
    {
        size_t i = Home(key);
        while (FSlots[i].Key != key) {
            if (FSlots[i].Key == 0)
                return false;
            i = Next(i);
        }
        // Every later entry of the run that may live at i moves back into the hole.
        for (size_t j = Next(i); FSlots[j].Key != 0; j = Next(j)) {
            const size_t home = Home(FSlots[j].Key);
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!between) {
                FSlots[i] = FSlots[j];
                i = j;
            }
        }
        FSlots[i] = {};
        --FCount;
        return true;
    }

private:
    struct TSlot {
        uint64_t Key = 0;
        TValue Value{};
    };

    size_t Home(uint64_t key) const
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<size_t>(key) & (FSlots.size() - 1);
    }
    size_t Next(size_t i) const { return (i + 1) & (FSlots.size() - 1); }

    void Grow()
    {
        std::vector<TSlot> old(FSlots.size() * 2);
        old.swap(FSlots);
        FCount = 0;
        for (const TSlot& slot : old)
            if (slot.Key != 0)
                Insert(slot.Key, slot.Value);
    }

    std::vector<TSlot> FSlots; // a power of two, at most half full
    size_t FCount = 0;
};

// The objects by handle. Handles count up and are never given twice, so each names a place in
// pages of consecutive handles: objects made one after another sit side by side, and freeing
// them in the order they were made walks the pages in order. A page goes once every handle it
// covers was given out and every object of it freed.
class THandleTable
{
public:
    void Enter(TObjHandle handle, TBaseObj* object)
    {
        const size_t page = handle >> kPageBits;
        // The page before is complete now: it goes if its objects went while it was filling.
        if ((handle & kPageMask) == 0 && page > 0 && page - 1 < FPages.size() && FPages[page - 1] &&
            FPages[page - 1]->Live == 0)
            FPages[page - 1].reset();
        if (page >= FPages.size())
            FPages.resize(page + 1);
        if (!FPages[page])
            FPages[page] = std::make_unique<TPage>();
        FPages[page]->Objects[handle & kPageMask] = object;
        ++FPages[page]->Live;
    }

    TBaseObj* Find(TObjHandle handle) const
    {
        const size_t page = handle >> kPageBits;
        return page < FPages.size() && FPages[page] ? FPages[page]->Objects[handle & kPageMask] : nullptr;
    }

    // REQUIRES: Find(handle) is not null; lastHandle is the newest handle given.
    void Erase(TObjHandle handle, TObjHandle lastHandle)
    {
        const size_t page = handle >> kPageBits;
        TPage& entries = *FPages[page];
        entries.Objects[handle & kPageMask] = nullptr;
        if (--entries.Live == 0 && (lastHandle >> kPageBits) > page)
            FPages[page].reset();
    }

private:
    static constexpr unsigned kPageBits = 12;
    static constexpr TObjHandle kPageMask = (TObjHandle(1) << kPageBits) - 1;
    struct TPage {
        std::array<TBaseObj*, size_t(1) << kPageBits> Objects{};
        size_t Live = 0;
    };
    std::vector<std::unique_ptr<TPage>> FPages; // one per run of handles, null once emptied
};

// The addresses of live objects: for each 4 KiB page of memory that holds some, one bit for every
// 8-byte place in it (an object with virtual functions stands at a multiple of 8). Objects made
// one after another stand mostly in the same few pages, so entering and freeing them reads the
// same few cache lines; a hash over every address would put each in a slot of its own anywhere
// in a table of megabytes.
class TAddressSet
{
public:
    void Insert(uintptr_t address)
    {
        const uint64_t page = PageOf(address);
        const uint32_t* found = FindPage(page);
        uint32_t index;
        if (found) {
            index = *found;
        } else {
            if (FFree.empty()) {
                index = static_cast<uint32_t>(FBits.size());
                FBits.emplace_back();
            } else {
                index = FFree.back();
                FFree.pop_back();
                FBits[index] = {};
            }
            FPageOf.Insert(page, index);
            Remember(page, index);
        }
        TPageBits& bits = FBits[index];
        const size_t place = PlaceOf(address);
        bits.Words[place / 64] |= uint64_t(1) << (place % 64);
        ++bits.Count;
    }

    bool Contains(uintptr_t address) const
    {
        if (address % kPlace != 0)
            return false;
        const uint32_t* found = FindPage(PageOf(address));
        const size_t place = PlaceOf(address);
        return found && (FBits[*found].Words[place / 64] >> (place % 64) & 1) != 0;
    }

    // REQUIRES: Contains(address).
    void Erase(uintptr_t address)
    {
        const uint64_t page = PageOf(address);
        const uint32_t index = *FindPage(page);
        TPageBits& bits = FBits[index];
        const size_t place = PlaceOf(address);
        bits.Words[place / 64] &= ~(uint64_t(1) << (place % 64));
        if (--bits.Count == 0) {
            FPageOf.Erase(page);
            FFree.push_back(index);
            if (FLastPage == page)
                FLastPage = 0;
        }
    }

private:
    static constexpr uintptr_t kPage = 4096, kPlace = 8;
    // The page's number plus one: the map takes no key 0.
    static uint64_t PageOf(uintptr_t address) { return address / kPage + 1; }
    static size_t PlaceOf(uintptr_t address) { return (address % kPage) / kPlace; }

    // The bits of the page, as the map gives them. Objects made or freed one after another
    // mostly stand in the page of the one before, so the last page looked up is remembered.
    const uint32_t* FindPage(uint64_t page) const
    {
        if (page == FLastPage)
            return &FLastIndex;
        const uint32_t* found = FPageOf.Find(page);
        if (found)
            Remember(page, *found);
        return found;
    }
    void Remember(uint64_t page, uint32_t index) const
    {
        FLastPage = page;
        FLastIndex = index;
    }

    struct TPageBits {
        uint64_t Words[kPage / kPlace / 64] = {};
        uint32_t Count = 0;
    };
    // The page last looked up (0: none) and its entry in FBits; forgotten when the page goes.
    mutable uint64_t FLastPage = 0;
    mutable uint32_t FLastIndex = 0;
    TFlatMap<uint32_t> FPageOf; // page -> its bits in FBits
    std::vector<TPageBits> FBits;
    std::vector<uint32_t> FFree; // entries of FBits no page uses
};

uintptr_t AddressOf(const TBaseObj* object)
{
    return reinterpret_cast<uintptr_t>(object);
}

struct TLiveRegistry {
    std::mutex Lock;
    TAddressSet Live;      // where live objects stand
    THandleTable ByHandle; // handle -> object
    TObjHandle LastHandle = 0;
    std::function<void()> DefectHook;
};

TLiveRegistry& Registry()
{
    // Never destroyed: model objects held in globals may be freed after static destruction began.
    static auto* registry = new TLiveRegistry;
    return *registry;
}

TObjHandle Enter(TBaseObj* object)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    const TObjHandle handle = ++registry.LastHandle;
    registry.Live.Insert(AddressOf(object));
    registry.ByHandle.Enter(handle, object);
    return handle;
}

} // namespace

TBaseObj::TBaseObj() : FHandle(Enter(this)) {}

TBaseObj::TBaseObj(const TBaseObj&) : FHandle(Enter(this)) {}

TBaseObj::~TBaseObj()
{
    auto& registry = Registry();
    std::function<void()> hook;
    {
        std::lock_guard guard(registry.Lock);
        // The object's own handle names it while it is registered; a destructor run twice, or on
        // memory that never held a registered object, finds something else there.
        if (registry.ByHandle.Find(FHandle) == this) {
            registry.ByHandle.Erase(FHandle, registry.LastHandle);
            registry.Live.Erase(AddressOf(this));
        } else {
            hook = registry.DefectHook;
        }
    }
    if (hook)
        hook();
}

bool TBaseObj::IsValid(const TBaseObj* object)
{
    if (object == nullptr)
        return false;
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    return registry.Live.Contains(AddressOf(object));
}

TBaseObj* TBaseObj::FromHandle(TObjHandle handle)
{
    if (handle == 0)
        return nullptr;
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    return registry.ByHandle.Find(handle);
}

std::function<void()> TBaseObj::SetDefectHook(std::function<void()> hook)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::swap(registry.DefectHook, hook);
    return hook;
}
