/*
 * Builds the resources that drawing code refers to by id, and keeps a shader's declared parameters
 * in step with what the render device compiled from them.
 */
#include "v_Resource.h"

#include "v_RenderDevice.h"

namespace v {

Resource::Resource(const std::string& id, Type type)
    : mId(id)
    , mResourceType(type)
{
}

TextureResource::TextureResource(const std::string& id, int32_t format, int32_t width, int32_t height,
                                 int32_t channelCount, uint32_t usage)
    : Resource(id, TEXTURE)
    , mFormat(format)
    , mWidth(width)
    , mHeight(height)
    , mChannelCount(channelCount)
    , mUsage(usage)
{
}

ShaderResource::ShaderResource(const std::string& id, ShaderStage::Type type)
    : Resource(id, SHADER)
    , mType(type)
{
}

// The returned pointer leads into mParameters, so a later AddParameter may leave it dangling.
// Shader's constructor counts up from 0 and relies on the null to stop.
const ShaderResource::Parameter* ShaderResource::GetParameter(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(mParameters.size()))
        return nullptr;
    return &mParameters[static_cast<size_t>(index)];
}

void ShaderResource::AddParameter(const Parameter& parameter)
{
    mParameters.push_back(parameter);
    // With no default device the release is skipped and the append still stands.
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false))
        device->ReleaseShader(this);
}

} // namespace v
