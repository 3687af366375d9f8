#pragma once

#include "v/gpu/gl/v_GL.h"

#include "v/gpu/shaders/v_Shader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class ShaderResource;
}

namespace v::V_GL_NAMESPACE {

class PdrRenderDevice;

constexpr int STAGE_COUNT = ShaderStage::COUNT;
// Every program has these two stages.
constexpr int VERTEX_SLOT = ShaderStage::SlotOf(ShaderStage::VERTEX);
constexpr int FRAGMENT_SLOT = ShaderStage::SlotOf(ShaderStage::FRAGMENT);

// GL shader type of a stage index (vertex 0 .. compute 5); 0 where this back end has no such stage.
GLenum GetShaderType(int stage);
// Source as this back end compiles it: ES2 and GL2 put their version line in front when it is missing.
std::string PrepareShaderSource(const std::string& source);

// One compiled stage, made from the resource's source for the device's profile.
class PdrShader {
public:
    PdrShader(PdrRenderDevice* device, const ShaderResource* resource);
    PdrShader(const PdrShader&) = delete;
    PdrShader& operator=(const PdrShader&) = delete;
    ~PdrShader();

    GLuint mName = 0;
    const ShaderResource* mResource;
};

// The value of one declared parameter inside a program, uploaded only when it changed.
class PdrUniform {
public:
    PdrUniform(int32_t type, const std::string& name, int32_t count);

    // Takes the parameter's bytes when its type matches; never reads past either buffer.
    void SetFromParameter(const ShaderParameter& parameter);
    // Sampler, image and INT1 records hold a unit in their first element.
    void SetUnit(int32_t unit);

    int32_t mType;
    std::string mName;
    int32_t mCount;
    bool mDirty = true;
    std::vector<uint8_t> mValue;
};

// One linked combination of stages, shared by every context of the device.
class PdrProgram {
public:
    using Stages = std::array<PdrShader*, STAGE_COUNT>;

    explicit PdrProgram(const Stages& stages);
    PdrProgram(PdrShader* vertex, PdrShader* fragment, PdrShader* geometry);
    explicit PdrProgram(PdrShader* compute);
    PdrProgram(const PdrProgram&) = delete;
    PdrProgram& operator=(const PdrProgram&) = delete;
    ~PdrProgram();

    PdrUniform* FindUniform(const std::string& id);
    GLint GetUniformLocation(const std::string& name) const;
    GLint GetAttributeLocation(const std::string& name) const;
    // The program must be in use on the current context.
    void UploadUniform(PdrUniform& uniform);

    GLuint mName = 0;
    // GL keeps the program in use before when asked to use one that failed to link: such a program draws nothing.
    bool mLinked = false;
    Stages mStages{};
    std::unordered_map<std::string, GLint> mUniformLocations;
    std::unordered_map<std::string, GLint> mAttributeLocations;
    std::unordered_map<std::string, std::unique_ptr<PdrUniform>> mUniforms;

private:
    void Link();
};

} // namespace v::V_GL_NAMESPACE
