/*
 * Lets the components of float uniforms be driven one by one as mappable functions. Function
 * numbers start at 1, so function 1 is x and indexes component 0. Values pass through a range per
 * component, taken from the properties, that maps 0 to its lower end and 1 to its upper end.
 */
#include "parameters/ZTParameterValue.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kComponentKeys[4] = {"x", "y", "z", "w"};
const char* const kComponentNames[4] = {"X", "Y", "Z", "W"};

} // namespace

ZTParameterFloatN::ZTParameterFloatN(const std::string& displayName, const std::string& variableName, int type, int uniformType,
                                     int count)
    : ZTParameter(displayName, variableName, type, uniformType), mCount(count)
{
}

glm::vec2 ZTParameterFloatN::GetRange(int component) const
{
    auto it = mProperties.find(kComponentKeys[component]);
    // A missing property, or one of another type, falls back to -1 to 1; the type is checked
    // before extracting.
    if (it == mProperties.end() || it->second.type() != typeid(glm::vec2))
        return glm::vec2(-1.0f, 1.0f);
    return it->second.extract<glm::vec2>();
}

std::string ZTParameterFloatN::GetMappableFunctionName(const signed char& function)
{
    if (!IsComponent(function))
        return ZTParameter::GetMappableFunctionName(function);
    return kComponentNames[function - 1];
}

void ZTParameterFloatN::SetMappableFunctionValue(const signed char& function, float value)
{
    if (!IsComponent(function))
        return;
    const glm::vec2 range = GetRange(function - 1);
    float values[4] = {};
    const std::vector<uint8_t>& bytes = mUniforms[0]->mValue;
    // The other components are read back first, because SetData takes the whole vector and would
    // otherwise reset them to 0.
    std::memcpy(values, bytes.data(), std::min(bytes.size(), sizeof(values)));
    // With the range -1 to 1, 0.75 becomes 2 * 0.75 - 1 = 0.5, and the getter turns 0.5 back into
    // 0.75. Nothing is clamped, so 1.5 becomes 2.
    values[function - 1] = (range.y - range.x) * value + range.x;
    mUniforms[0]->SetData(values);
    FireValueChangedIfDirty();
}

float ZTParameterFloatN::GetMappableFunctionValue(const signed char& function)
{
    if (!IsComponent(function))
        return 0.0f;
    const glm::vec2 range = GetRange(function - 1);
    const std::vector<uint8_t>& bytes = mUniforms[0]->mValue;
    const size_t offset = sizeof(float) * static_cast<size_t>(function - 1);
    float component = 0.0f;
    // A component beyond the stored bytes reads as 0 before it is mapped.
    if (offset + sizeof(float) <= bytes.size())
        std::memcpy(&component, bytes.data() + offset, sizeof(float));
    return (component - range.x) / (range.y - range.x);
}

void ZTParameterFloatN::Update()
{
    if (!mUniforms[0]->mDirty)
        return;
    // The dirty flag covers the whole uniform, so every component is announced, even if only one
    // changed.
    for (signed char function = 1; function <= mCount; ++function)
        mFunctionChangedEvent.Notify(this, function);
}

ZTParameterFloat1::ZTParameterFloat1(const std::string& displayName, const std::string& variableName)
    : ZTParameterFloatN(displayName, variableName, CONSTANT_FLOAT1, v::ShaderParameter::FLOAT1, 1)
{
}

ZTParameterFloat2::ZTParameterFloat2(const std::string& displayName, const std::string& variableName)
    : ZTParameterFloatN(displayName, variableName, CONSTANT_FLOAT2, v::ShaderParameter::FLOAT2, 2)
{
}

ZTParameterFloat3::ZTParameterFloat3(const std::string& displayName, const std::string& variableName)
    : ZTParameterFloatN(displayName, variableName, CONSTANT_FLOAT3, v::ShaderParameter::FLOAT3, 3)
{
}

ZTParameterFloat4::ZTParameterFloat4(const std::string& displayName, const std::string& variableName)
    : ZTParameterFloatN(displayName, variableName, CONSTANT_FLOAT4, v::ShaderParameter::FLOAT4, 4)
{
}
