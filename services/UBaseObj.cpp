#include "UBaseObj.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

// A hash map from nonzero 64-bit keys to values in one array: open addressing with linear
// probing, erasing by shifting the following entries back. A load of a large project enters a
// hundred thousand objects, and frees as many, under the registry's lock.
// Keys are mixed before they choose their slot: handles count up, and taken as they are they
// would fill one long run of neighbouring slots, which every erase then walks to its end (freeing
// a large project's items would take time growing with the square of their number).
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

uint64_t KeyOf(const TBaseObj* object)
{
    return reinterpret_cast<uintptr_t>(object);
}

struct TLiveRegistry {
    std::mutex Lock;
    TFlatMap<TObjHandle> Live;    // object address -> handle
    TFlatMap<TBaseObj*> ByHandle; // handle -> object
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
    registry.Live.Insert(KeyOf(object), handle);
    registry.ByHandle.Insert(handle, object);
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
        if (const TObjHandle* handle = registry.Live.Find(KeyOf(this))) {
            registry.ByHandle.Erase(*handle);
            registry.Live.Erase(KeyOf(this));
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
    return registry.Live.Find(KeyOf(object)) != nullptr;
}

TBaseObj* TBaseObj::FromHandle(TObjHandle handle)
{
    if (handle == 0)
        return nullptr;
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    TBaseObj* const* object = registry.ByHandle.Find(handle);
    return object ? *object : nullptr;
}

std::function<void()> TBaseObj::SetDefectHook(std::function<void()> hook)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::swap(registry.DefectHook, hook);
    return hook;
}
