#pragma once

#include "document/ZTOwnedList.h"

#include <algorithm>
#include <memory>

// Handler body of an owner's deferred delete event: the object is deleted only while it is still
// pending with this owner (an owner that died first has deleted it already), and the argument is nulled.
template <class T>
bool ZTDeletePending(ZTOwnedList<T>& pending, T*& object)
{
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const std::unique_ptr<T>& owned) { return owned.get() == object; });
    if (it != pending.end())
        pending.erase(it);
    object = nullptr;
    return true;
}
