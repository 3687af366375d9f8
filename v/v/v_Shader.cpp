/*
 * Gives each Shader its own set of parameter values, built once from the declarations of its
 * ShaderResource and looked up by declaration id.
 */
#include "v_Shader.h"

#include "v_Resource.h"
#include "v_Texture.h"

#include <algorithm>

namespace v {

ShaderParameter::ShaderParameter(Type type, const std::string& name, int32_t count)
    : mType(type)
    , mName(name)
    , mCount(count)
{
    // An element size of 36 and a count of 3 give 108 zeros; a negative count gives an empty
    // buffer.
    if (HasValueBuffer())
        mValue.assign(static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(GetElementSize(type)), 0);
}

ShaderParameter::~ShaderParameter() = default;

int32_t ShaderParameter::GetElementSize(int32_t type)
{
    // Indexed by the type's numeric value, so the order must match the Type enumeration: type 11
    // gives 64.
    static constexpr int32_t sSizes[] = {0, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4};
    if (type < 0 || type >= static_cast<int32_t>(std::size(sSizes)))
        return 0;
    return sSizes[type];
}

Shader::Shader(ShaderResource* resource)
    : mType(resource->mType)
    , mShaderResource(resource)
{
    // A repeated id replaces and destroys the earlier parameter. Declarations added to the
    // resource afterwards do not reach this shader.
    for (int32_t i = 0; const ShaderResourceParameter* declaration = resource->GetParameter(i); ++i)
        mParameters[declaration->mId] =
            std::make_unique<ShaderParameter>(declaration->mType, declaration->mId, declaration->mCount);
}

ShaderParameter* Shader::GetParameter(const ShaderResourceParameter& declaration) const
{
    auto it = mParameters.find(declaration.mId);
    return it == mParameters.end() ? nullptr : it->second.get();
}

} // namespace v
