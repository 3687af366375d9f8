#pragma once

#include <Poco/AtomicCounter.h>

#include <memory>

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

// Gives up the owner's reference instead of deleting, for a reference-counted object held by one owner.
struct ReleaseRef {
    void operator()(const RefCounted* object) const
    {
        if (object)
            object->Release();
    }
};
template <class T>
using RefOwner = std::unique_ptr<T, ReleaseRef>;

} // namespace v
