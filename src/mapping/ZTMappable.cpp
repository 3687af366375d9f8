/*
 * Keeps a process-wide set of the addresses of living mappables, filled by the constructor,
 * emptied by the destructor and guarded by one mutex, so IsLive can judge a stored address without
 * dereferencing it. The base versions of the virtual functions give fixed names, ignore writes and
 * read 0.
 */
#include "mapping/ZTMappable.h"

#include "app/ZTApplicationServices.h"
#include "mapping/ZTMapping.h"

#include <Poco/Mutex.h>

#include <unordered_set>

namespace {

struct LiveSet {
    Poco::FastMutex mMutex;
    std::unordered_set<const ZTMappable*> mMappables;
};

// Never destroyed: mappables may die during static destruction.
LiveSet& Live()
{
    static LiveSet* live = new LiveSet;
    return *live;
}

} // namespace

ZTMappable::ZTMappable()
{
    LiveSet& live = Live();
    Poco::FastMutex::ScopedLock lock(live.mMutex);
    live.mMappables.insert(this);
}

// No mapping may keep pointing at a dead target.
ZTMappable::~ZTMappable()
{
    // Done before taking the lock: the removal notifies listeners, and one that called IsLive
    // would deadlock on this non-recursive mutex.
    if (ZTMapping* mapping = ZTApplicationServices::Get().GetMapping())
        mapping->RemoveMappable(this);
    LiveSet& live = Live();
    Poco::FastMutex::ScopedLock lock(live.mMutex);
    live.mMappables.erase(this);
}

bool ZTMappable::IsLive(const ZTMappable* mappable)
{
    LiveSet& live = Live();
    Poco::FastMutex::ScopedLock lock(live.mMutex);
    return mappable && live.mMappables.contains(mappable);
}

std::string ZTMappable::GetMappableTargetName()
{
    return "MappableTarget";
}

std::string ZTMappable::GetMappableFunctionName(const signed char&)
{
    return "MappableFunction";
}

void ZTMappable::SetMappableFunctionValue(const signed char&, float) {}

float ZTMappable::GetMappableFunctionValue(const signed char&)
{
    return 0.0f;
}
