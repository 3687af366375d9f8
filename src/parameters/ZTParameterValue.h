#pragma once

#include "parameters/ZTParameter.h"

#include <glm/vec2.hpp>

// A constant vector of N floats whose components are also mappable functions 1..N; a mapped value
// from 0 to 1 spreads over the component's range, (-1, 1) unless the property map holds another.
class ZTParameterFloatN : public ZTParameter {
public:
    std::string GetMappableFunctionName(const signed char& function) override;
    void SetMappableFunctionValue(const signed char& function, float value) override;
    float GetMappableFunctionValue(const signed char& function) override;
    void Update() override;

    glm::vec2 GetRange(int component) const;

protected:
    ZTParameterFloatN(const std::string& displayName, const std::string& variableName, int type, int uniformType, int count);

private:
    bool IsComponent(signed char function) const { return function >= 1 && function <= mCount; }

    int mCount;
};

class ZTParameterFloat1 : public ZTParameterFloatN {
public:
    ZTParameterFloat1(const std::string& displayName, const std::string& variableName);
};

class ZTParameterFloat2 : public ZTParameterFloatN {
public:
    ZTParameterFloat2(const std::string& displayName, const std::string& variableName);
};

class ZTParameterFloat3 : public ZTParameterFloatN {
public:
    ZTParameterFloat3(const std::string& displayName, const std::string& variableName);
};

class ZTParameterFloat4 : public ZTParameterFloatN {
public:
    ZTParameterFloat4(const std::string& displayName, const std::string& variableName);
};
