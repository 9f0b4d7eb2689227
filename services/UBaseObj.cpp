#include "UBaseObj.h"

#include <mutex>
#include <unordered_set>
#include <utility>

namespace
{

struct TLiveRegistry {
    std::mutex Lock;
    std::unordered_set<const TBaseObj*> Live;
    std::function<void()> DefectHook;
};

TLiveRegistry& Registry()
{
    // Never destroyed: model objects held in globals may be freed after static destruction began.
    static auto* registry = new TLiveRegistry;
    return *registry;
}

void Enter(const TBaseObj* object)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    registry.Live.insert(object);
}

} // namespace

TBaseObj::TBaseObj()
{
    Enter(this);
}

TBaseObj::TBaseObj(const TBaseObj&)
{
    Enter(this);
}

TBaseObj::~TBaseObj()
{
    auto& registry = Registry();
    std::function<void()> hook;
    {
        std::lock_guard guard(registry.Lock);
        if (registry.Live.erase(this) == 0)
            hook = registry.DefectHook;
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

std::function<void()> TBaseObj::SetDefectHook(std::function<void()> hook)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::swap(registry.DefectHook, hook);
    return hook;
}
