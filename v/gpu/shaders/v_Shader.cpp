/*
 * Keeps the values set for one shader stage's uniforms and marks those that changed. A Shader
 * makes a ShaderParameter for each declaration of its resource; its setters find one by name and
 * type and pass the value on. Values with a byte buffer go through Write, which raises mDirty,
 * while samplers and images hold a texture link. Nothing here lowers mDirty: that is left to the
 * reader of the values.
 */
#include "v/gpu/shaders/v_Shader.h"

#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <algorithm>
#include <cstring>

namespace v {

ShaderParameter::ShaderParameter(Type type, const std::string& name, int32_t count)
    : mType(type)
    , mName(name)
    , mCount(count)
{
    // FLOAT3 with a count of 4 gets 12 * 4 = 48 zeroed bytes. A negative count is raised to 0
    // first, since the cast to size_t would make it huge. NONE gets an empty buffer, so writes to
    // it do nothing.
    if (HasValueBuffer())
        mValue.assign(static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(GetElementSize(type)), 0);
}

ShaderParameter::~ShaderParameter() = default;

int32_t ShaderParameter::GetElementSize(int32_t type)
{
    // Indexed by Type, so the order follows the enum. Elements are packed without padding:
    // FLOAT_MAT33, at 10, takes 9 floats, 36 bytes.
    static constexpr int32_t sSizes[] = {0, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4};
    if (type < 0 || type >= static_cast<int32_t>(std::size(sSizes)))
        return 0;
    return sSizes[type];
}

void ShaderParameter::Write(const void* data, size_t size)
{
    size = std::min(size, mValue.size());
    if (size == 0 || !data)
        return;
    // Compared only while clean, since a dirty value is marked already. The test is on bytes, so
    // -0.0f over 0.0f counts as a change.
    if (!mDirty && std::memcmp(mValue.data(), data, size) == 0)
        return;
    std::memcpy(mValue.data(), data, size);
    mDirty = true;
}

// The single-value setters write the first element only: the caller holds one value, not count.
void ShaderParameter::SetInt(int32_t value)
{
    if (mType == INT1)
        Write(&value, sizeof(value));
}

void ShaderParameter::SetFloat(float value)
{
    if (mType == FLOAT1)
        Write(&value, sizeof(value));
}

// These read the whole buffer from values, not one element: SetFloat4 on a parameter with a count
// of 3 reads 48 bytes, so the caller must supply that many.
#define V_SHADER_PARAMETER_SETTER(Name, Element, TypeCode)                                                         \
    void ShaderParameter::Name(const Element* values)                                                              \
    {                                                                                                              \
        if (mType == TypeCode)                                                                                     \
            Write(values, mValue.size());                                                                          \
    }

V_SHADER_PARAMETER_SETTER(SetInt2, int32_t, INT2)
V_SHADER_PARAMETER_SETTER(SetInt3, int32_t, INT3)
V_SHADER_PARAMETER_SETTER(SetInt4, int32_t, INT4)
V_SHADER_PARAMETER_SETTER(SetFloat2, float, FLOAT2)
V_SHADER_PARAMETER_SETTER(SetFloat3, float, FLOAT3)
V_SHADER_PARAMETER_SETTER(SetFloat4, float, FLOAT4)
V_SHADER_PARAMETER_SETTER(SetMat2, float, FLOAT_MAT22)
V_SHADER_PARAMETER_SETTER(SetMat3, float, FLOAT_MAT33)
V_SHADER_PARAMETER_SETTER(SetMat4, float, FLOAT_MAT44)

#undef V_SHADER_PARAMETER_SETTER

void ShaderParameter::SetData(const void* data)
{
    Write(data, mValue.size());
}

void ShaderParameter::SetTexture(Texture* texture)
{
    if (HasValueBuffer() || texture == mTexture.Get())
        return;
    mTexture.Set(texture);
    mDirty = true;
}

void ShaderParameter::CopyValue(const ShaderParameter& other)
{
    if (other.mType != mType)
        return;
    // For FLOAT4, a source with a count of 2 over a count of 4 writes the first 32 bytes and
    // leaves the other 32.
    if (!HasValueBuffer())
        SetTexture(other.mTexture.Get());
    else
        Write(other.mValue.data(), std::min(mValue.size(), other.mValue.size()));
}

Shader::Shader(ShaderResource* resource)
    : mType(resource->mType)
    , mShaderResource(resource)
{
    // The resource is read once, here, and must not be null. GetParameter gives null past the end,
    // which stops the loop. The declaration's mId serves as both map key and parameter name; its
    // mName is not used.
    for (int32_t i = 0; const ShaderResourceParameter* declaration = resource->GetParameter(i); ++i)
        mParameters[declaration->mId] =
            std::make_unique<ShaderParameter>(declaration->mType, declaration->mId, declaration->mCount);
}

ShaderParameter* Shader::GetParameter(const ShaderResourceParameter& declaration) const
{
    // Matched by id alone; the type is not compared as in FindParameter.
    auto it = mParameters.find(declaration.mId);
    return it == mParameters.end() ? nullptr : it->second.get();
}

ShaderParameter* Shader::FindParameter(const std::string& name, ShaderParameter::Type type) const
{
    auto it = mParameters.find(name);
    if (it == mParameters.end() || it->second->mType != type)
        return nullptr;
    return it->second.get();
}

// True means that a parameter matched, not that its value changed: equal bytes or a null pointer
// also give true.
#define V_SHADER_SETTER(Name, Argument, TypeCode)                                                                  \
    bool Shader::Name(const std::string& name, Argument value)                                                     \
    {                                                                                                              \
        ShaderParameter* parameter = FindParameter(name, ShaderParameter::TypeCode);                               \
        if (!parameter)                                                                                            \
            return false;                                                                                          \
        parameter->Name(value);                                                                                    \
        return true;                                                                                               \
    }

V_SHADER_SETTER(SetInt, int32_t, INT1)
V_SHADER_SETTER(SetInt2, const int32_t*, INT2)
V_SHADER_SETTER(SetInt3, const int32_t*, INT3)
V_SHADER_SETTER(SetInt4, const int32_t*, INT4)
V_SHADER_SETTER(SetFloat, float, FLOAT1)
V_SHADER_SETTER(SetFloat2, const float*, FLOAT2)
V_SHADER_SETTER(SetFloat3, const float*, FLOAT3)
V_SHADER_SETTER(SetFloat4, const float*, FLOAT4)
V_SHADER_SETTER(SetMat2, const float*, FLOAT_MAT22)
V_SHADER_SETTER(SetMat3, const float*, FLOAT_MAT33)
V_SHADER_SETTER(SetMat4, const float*, FLOAT_MAT44)

#undef V_SHADER_SETTER

bool Shader::SetTexture(const std::string& name, Texture* texture)
{
    // A name maps to one parameter, so at most one of the two lookups succeeds.
    ShaderParameter* parameter = FindParameter(name, ShaderParameter::SAMPLER);
    if (!parameter)
        parameter = FindParameter(name, ShaderParameter::IMAGE);
    if (!parameter)
        return false;
    parameter->SetTexture(texture);
    return true;
}

bool Shader::SetParameter(const ShaderParameter& parameter)
{
    ShaderParameter* own = FindParameter(parameter.mName, parameter.mType);
    if (!own)
        return false;
    own->CopyValue(parameter);
    return true;
}

} // namespace v
