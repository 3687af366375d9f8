#pragma once

namespace v {

// Makes a new object of one concrete class, owned by the caller. Factories live for the whole run
// and are never deleted through this base.
template <class T>
class FactoryBase {
public:
    virtual T* Create() = 0;

protected:
    ~FactoryBase() = default;
};

} // namespace v
