#pragma once

#include "v/core/events/v_Link.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class Texture;
class ShaderResource;

struct ShaderStage {
    enum class Type : int32_t {
        UNKNOWN = 0,
        VERTEX = 1,
        TESS_CONTROL = 2,
        TESS_EVAL = 3,
        GEOMETRY = 4,
        FRAGMENT = 5,
        COMPUTE = 6,
    };
    using enum Type;

    // Stages a pass or the render device holds; every per-stage table has this length.
    static constexpr int32_t COUNT = 6;

    // Per-stage tables keep vertex in slot 0 .. compute in slot 5; UNKNOWN gives -1.
    static constexpr int32_t SlotOf(Type type) { return static_cast<int32_t>(type) - 1; }
    // A slot outside 0 .. COUNT - 1 gives UNKNOWN.
    static constexpr Type TypeOfSlot(int64_t slot)
    {
        return slot >= 0 && slot < COUNT ? static_cast<Type>(slot + 1) : UNKNOWN;
    }

    // Names as shader documents and project files write them; any other text gives UNKNOWN.
    static Type TypeFromString(const std::string& text);
    static const std::string& TypeToString(Type type);
};

// The value of one uniform: a typed byte buffer, or a texture link for samplers and images.
class ShaderParameter {
public:
    enum Type : int32_t {
        NONE = 0,
        INT1 = 1,
        INT2 = 2,
        INT3 = 3,
        INT4 = 4,
        FLOAT1 = 5,
        FLOAT2 = 6,
        FLOAT3 = 7,
        FLOAT4 = 8,
        FLOAT_MAT22 = 9,
        FLOAT_MAT33 = 10,
        FLOAT_MAT44 = 11,
        SAMPLER = 12,
        IMAGE = 13,
    };

    ShaderParameter(Type type, const std::string& name, int32_t count);
    ShaderParameter(const ShaderParameter&) = delete;
    ShaderParameter& operator=(const ShaderParameter&) = delete;
    ~ShaderParameter();

    // Names as shader documents write them ("" for NONE); any other text gives NONE.
    static Type TypeFromString(const std::string& text);
    static const std::string& TypeToString(int32_t type);
    // Bytes of one element of the type; 0 for types outside the table.
    static int32_t GetElementSize(int32_t type);
    bool HasValueBuffer() const { return mType != SAMPLER && mType != IMAGE; }

    // Each setter acts only on its own type. A clean value given equal bytes stays clean, so an
    // unchanged uniform is not copied onward.
    void SetInt(int32_t value);
    void SetInt2(const int32_t* values);
    void SetInt3(const int32_t* values);
    void SetInt4(const int32_t* values);
    void SetFloat(float value);
    void SetFloat2(const float* values);
    void SetFloat3(const float* values);
    void SetFloat4(const float* values);
    void SetMat2(const float* values);
    void SetMat3(const float* values);
    void SetMat4(const float* values);
    // Any type with a value buffer; count elements are read.
    void SetData(const void* data);
    // Samplers and images only.
    void SetTexture(Texture* texture);
    // The other's value or texture when the types match. A source with fewer elements fills only
    // the leading elements.
    void CopyValue(const ShaderParameter& other);

    Type mType;
    std::string mName;
    int32_t mCount;
    std::vector<uint8_t> mValue;
    bool mDirty = true;
    Link<Texture> mTexture;

private:
    void Write(const void* data, size_t size);
};

// One parameter declaration of a shader resource.
struct ShaderResourceParameter {
    std::string mId;
    std::string mName;
    ShaderParameter::Type mType = ShaderParameter::NONE;
    int32_t mCount = 1;

    bool operator==(const ShaderResourceParameter&) const = default;
};

// One stage's shader instance for drawing: its resource and the values set for each declared uniform.
class Shader {
public:
    explicit Shader(ShaderResource* resource);
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    ShaderParameter* GetParameter(const ShaderResourceParameter& declaration) const;
    // Null unless the parameter of that name has that type.
    ShaderParameter* FindParameter(const std::string& name, ShaderParameter::Type type) const;

    // False, with nothing changed, when no parameter has that name and type.
    bool SetInt(const std::string& name, int32_t value);
    bool SetInt2(const std::string& name, const int32_t* values);
    bool SetInt3(const std::string& name, const int32_t* values);
    bool SetInt4(const std::string& name, const int32_t* values);
    bool SetFloat(const std::string& name, float value);
    bool SetFloat2(const std::string& name, const float* values);
    bool SetFloat3(const std::string& name, const float* values);
    bool SetFloat4(const std::string& name, const float* values);
    bool SetMat2(const std::string& name, const float* values);
    bool SetMat3(const std::string& name, const float* values);
    bool SetMat4(const std::string& name, const float* values);
    // The sampler or image of that name.
    bool SetTexture(const std::string& name, Texture* texture);
    // Copies into the parameter of the same name and type.
    bool SetParameter(const ShaderParameter& parameter);

    ShaderStage::Type mType;
    ShaderResource* mShaderResource;
    std::unordered_map<std::string, std::unique_ptr<ShaderParameter>> mParameters;
};

} // namespace v
