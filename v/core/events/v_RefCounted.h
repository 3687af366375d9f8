#pragma once

#include <Poco/AtomicCounter.h>

namespace v {

// Intrusive reference count; the creator holds the first reference.
class RefCounted {
public:
    RefCounted() : mRefCount(1) {}
    RefCounted(const RefCounted&) : mRefCount(1) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

    void Retain() const { ++mRefCount; }
    void Release() const
    {
        if (--mRefCount == 0)
            delete this;
    }
    int GetRefCount() const { return mRefCount.value(); }

private:
    mutable Poco::AtomicCounter mRefCount;
};

} // namespace v
