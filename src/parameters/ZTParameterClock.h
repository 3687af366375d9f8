#pragma once

#include "parameters/ZTClock.h"
#include "parameters/ZTParameter.h"

#include <Poco/LocalDateTime.h>

// Running time in seconds from a controllable clock; mappable speed, pause, direction and loop.
class ZTParameterClock : public ZTParameter {
public:
    ZTParameterClock(const std::string& displayName, const std::string& variableName);
    ~ZTParameterClock() override;

    std::string GetMappableFunctionName(const signed char& function) override;
    void SetMappableFunctionValue(const signed char& function, float value) override;
    float GetMappableFunctionValue(const signed char& function) override;
    void Update() override;

    ZTClock& GetClock() { return mClock; }

    bool OnClockChanged(void* sender, v::VoidEventArg& arg);

private:
    ZTClock mClock;
};

// Local date: year, month, day and seconds since midnight.
class ZTParameterDate : public ZTParameter {
public:
    ZTParameterDate(const std::string& displayName, const std::string& variableName);
    void Update() override;
    static void Compose(const Poco::LocalDateTime& now, float value[4]);
};

// Local time of day: hour, minute, second and millisecond.
class ZTParameterTime : public ZTParameter {
public:
    ZTParameterTime(const std::string& displayName, const std::string& variableName);
    void Update() override;
    static void Compose(const Poco::LocalDateTime& now, float value[4]);
};
