#pragma once

#include "v_Link.h"
#include "v_RefCounted.h"
#include "v_Shader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

// Something the program draws with, kept under a string id; reference-counted.
class Resource : public RefCounted {
public:
    enum Type : int32_t {
        SHADER = 2,
        TEXTURE = 3,
    };

    Resource(const std::string& id, Type type);

    std::string mId;
    Type mResourceType;
};

// One image: what a GPU texture is made from. The render device keys its textures by the address.
class TextureResource : public Resource, public LinkTarget<TextureResource> {
public:
    // Usage bit that allows immutable GPU storage.
    static constexpr uint32_t USAGE_IMMUTABLE_STORAGE = 4;

    TextureResource(const std::string& id, int32_t format, int32_t width, int32_t height, int32_t channelCount,
                    uint32_t usage);

    int32_t mFormat;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mChannelCount;
    uint32_t mUsage;
};

// One shader stage's declarations. The render device keys its compiled shaders by the address.
class ShaderResource : public Resource {
public:
    using Parameter = ShaderResourceParameter;

    ShaderResource(const std::string& id, ShaderStage::Type type);

    // The declaration at index; null past the end.
    const Parameter* GetParameter(int32_t index) const;
    // A changed declaration list invalidates what the render device compiled for this resource.
    void AddParameter(const Parameter& parameter);

    ShaderStage::Type mType;
    std::vector<Parameter> mParameters;
};

} // namespace v
