#include "UBaseObj.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace
{

struct TLiveRegistry {
    std::mutex Lock;
    std::unordered_map<const TBaseObj*, TObjHandle> Live;
    std::unordered_map<TObjHandle, TBaseObj*> ByHandle;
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
    registry.Live[object] = handle;
    registry.ByHandle[handle] = object;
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
        const auto found = registry.Live.find(this);
        if (found == registry.Live.end())
            hook = registry.DefectHook;
        else {
            registry.ByHandle.erase(found->second);
            registry.Live.erase(found);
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
    return registry.Live.count(object) != 0;
}

TBaseObj* TBaseObj::FromHandle(TObjHandle handle)
{
    if (handle == 0)
        return nullptr;
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    const auto found = registry.ByHandle.find(handle);
    return found == registry.ByHandle.end() ? nullptr : found->second;
}

std::function<void()> TBaseObj::SetDefectHook(std::function<void()> hook)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::swap(registry.DefectHook, hook);
    return hook;
}
