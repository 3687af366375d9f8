#pragma once

#include <algorithm>
#include <vector>

// Handler body of an owner's deferred delete event: the object is deleted only while it is still
// pending with this owner (an owner that died first has deleted it already), and the argument is nulled.
template <class T>
bool ZTDeletePending(std::vector<T*>& pending, T*& object)
{
    auto it = std::find(pending.begin(), pending.end(), object);
    if (it != pending.end()) {
        pending.erase(it);
        delete object;
    }
    object = nullptr;
    return true;
}
