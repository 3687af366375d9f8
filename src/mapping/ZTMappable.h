#pragma once

#include "v/core/events/v_Event.h"

#include <string>

// Base of everything an input mapping can drive: a named target with numbered functions
// whose float values can be read and set from outside. Function index -1 means none.
class ZTMappable {
public:
    ZTMappable();
    ZTMappable(const ZTMappable&) = delete;
    ZTMappable& operator=(const ZTMappable&) = delete;
    virtual ~ZTMappable();

    virtual std::string GetMappableTargetName();
    virtual std::string GetMappableFunctionName(const signed char& function);
    virtual void SetMappableFunctionValue(const signed char& function, float value);
    virtual float GetMappableFunctionValue(const signed char& function);

    // Whether the object at that address is a mappable that has not been destroyed; views name their
    // targets by address, and a view may outlive its target.
    static bool IsLive(const ZTMappable* mappable);

    // Fired with a function's index whenever that function's value changes; immediate delivery.
    v::Event<signed char> mFunctionChangedEvent;
};
