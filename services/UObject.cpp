/*
 * Keeps a process-wide set of live TObject addresses behind one mutex: every constructor, the copy
 * constructor included, inserts this, the destructor erases it, and IsLive only looks the address
 * up.
 */
#include "UObject.h"

#include <mutex>
#include <unordered_set>

namespace
{

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_set<const TObject*>& Live()
{
    static std::unordered_set<const TObject*> live;
    return live;
}

} // namespace

TObject::TObject()
{
    std::lock_guard<std::mutex> guard(Lock());
    Live().insert(this);
}

TObject::TObject(const TObject&) : TObject() {}

TObject::~TObject()
{
    std::lock_guard<std::mutex> guard(Lock());
    Live().erase(this);
}

bool TObject::IsLive(const TObject* object)
{
    if (!object)
        return false;
    std::lock_guard<std::mutex> guard(Lock());
    return Live().count(object) != 0;
}
