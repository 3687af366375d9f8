#pragma once

#include "v/gpu/gl/v_GL.h"

#include "v/gpu/device/v_RenderContext.h"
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
// Source as this back end compiles it: ES2 and GL2 put their version line in front when it is missing,
// with a "#line" that keeps the compiler's line numbers those of the text as written.
std::string PrepareShaderSource(const std::string& source);

// The fixed logs of the validation path, in the form of compiler error lines.
inline constexpr char kEmptySource[] = "ERROR: 0:0: empty source string!";
inline constexpr char kNoTessellation[] = "ERROR: 0:0: tessellation shader stages not supported!";
inline constexpr char kNoGeometry[] = "ERROR: 0:0: geometry shader stage not supported!";
inline constexpr char kNoCompute[] = "ERROR: 0:0: compute shader stage not supported!";
// The fixed log for a stage that the capabilities rule out, or null.
const char* UnsupportedStageMessage(const RenderDeviceCapabilities& caps, int stage);
// Whether a stage's text goes to the compiler at all: an empty text, and a stage the capabilities rule
// out, are refused with their fixed log; a stage number outside the six with none.
bool AcceptsShaderSource(const RenderDeviceCapabilities& caps, int stage, const std::string& source, std::string& log);
// Compiles one stage's text as given; 0 on failure, with the compiler's text in log when it gave one.
GLuint CompileShaderObject(int stage, const std::string& source, std::string& log);
// The program's info log up to its first NUL; false, with log untouched, when GL reports none.
bool ReadProgramInfoLog(GLuint program, std::string& log);

// A shader or program name that several owners share: the device's objects and what a compile context
// built. Deleted with its last owner, on the context of the device's share group that the owner's
// thread has current.
class GLShaderObject {
public:
    explicit GLShaderObject(GLuint name) : mName(name) {}
    GLShaderObject(const GLShaderObject&) = delete;
    GLShaderObject& operator=(const GLShaderObject&) = delete;
    ~GLShaderObject();

    const GLuint mName;
};

class GLProgramObject {
public:
    explicit GLProgramObject(GLuint name) : mName(name) {}
    GLProgramObject(const GLProgramObject&) = delete;
    GLProgramObject& operator=(const GLProgramObject&) = delete;
    ~GLProgramObject();

    const GLuint mName;
};

// One compiled stage, made from the resource's source for the device's profile.
class PdrShader {
public:
    PdrShader(PdrRenderDevice* device, const ShaderResource* resource);
    // The stage as a compile context compiled it from text.
    PdrShader(const ShaderResource* resource, std::shared_ptr<const std::string> text,
              std::shared_ptr<GLShaderObject> compiled);
    PdrShader(const PdrShader&) = delete;
    PdrShader& operator=(const PdrShader&) = delete;

    GLuint mName = 0;
    const ShaderResource* mResource;
    // The text compiled, as this back end prepared it; a kept program is taken only when linked from it.
    // Shared with the build it came from: a long text is not copied on the drawing thread.
    std::shared_ptr<const std::string> mText;

private:
    std::shared_ptr<GLShaderObject> mObject;
};

// What an unfed sampler reads: each kind has an empty texture, or an empty unit, of its own, since GL
// refuses a draw whose samplers of different types share a unit.
enum class SamplerKind : int32_t {
    PLAIN_2D,
    CUBE,
    PLAIN_3D,
    ARRAY_2D,
    SHADOW_2D,
    SHADOW_CUBE,
    SHADOW_ARRAY_2D,
    INT_2D,
    INT_CUBE,
    INT_3D,
    INT_ARRAY_2D,
    UINT_2D,
    UINT_CUBE,
    UINT_3D,
    UINT_ARRAY_2D,
    // 1D, rectangle, buffer, multisample, cube array and external samplers.
    OTHER,
    COUNT
};
constexpr int SAMPLER_KIND_COUNT = static_cast<int>(SamplerKind::COUNT);
// The kind of a GL uniform type; false when the type is no sampler.
bool GetSamplerKind(GLenum type, SamplerKind& kind);

// The value of one declared parameter inside a program, uploaded only when it changed.
class PdrUniform {
public:
    PdrUniform(int32_t type, const std::string& name, int32_t count);

    // Takes the parameter's bytes when its type matches; never reads past either buffer.
    void SetFromParameter(const ShaderParameter& parameter);
    // Sampler, image and INT1 records hold a unit in their first element.
    void SetUnit(int32_t unit);
    int32_t GetUnit() const;

    int32_t mType;
    std::string mName;
    int32_t mCount;
    bool mDirty = true;
    // Set when this draw's texture plan gave the sampler a unit.
    bool mFed = false;
    std::vector<uint8_t> mValue;
};

// One element of an active sampler uniform of a linked program.
struct PdrSamplerSlot {
    GLint mLocation;
    SamplerKind mKind;
    // The declared sampler parameter that sets element 0, or null: such an element keeps its unit there.
    PdrUniform* mUniform;
    // The unit last set here while unfed; -1 before the first set.
    GLint mUnit = -1;
};

// One linked combination of stages, shared by every context of the device.
class PdrProgram {
public:
    using Stages = std::array<PdrShader*, STAGE_COUNT>;

    // Links the stages; with linked, takes that program a compile context linked from their texts instead.
    explicit PdrProgram(const Stages& stages, std::shared_ptr<GLProgramObject> linked = nullptr);
    PdrProgram(PdrShader* vertex, PdrShader* fragment, PdrShader* geometry);
    explicit PdrProgram(PdrShader* compute);
    PdrProgram(const PdrProgram&) = delete;
    PdrProgram& operator=(const PdrProgram&) = delete;

    PdrUniform* FindUniform(const std::string& id);
    GLint GetUniformLocation(const std::string& name) const;
    GLint GetAttributeLocation(const std::string& name) const;
    // The program must be in use on the current context.
    void UploadUniform(PdrUniform& uniform);
    // The GL program, which a context that drew with it may keep alive beyond this record.
    const std::shared_ptr<GLProgramObject>& GetObject() const { return mObject; }

    GLuint mName = 0;
    // GL keeps the program in use before when asked to use one that failed to link: such a program draws nothing.
    bool mLinked = false;
    Stages mStages{};
    std::unordered_map<std::string, GLint> mUniformLocations;
    std::unordered_map<std::string, GLint> mAttributeLocations;
    std::unordered_map<std::string, std::unique_ptr<PdrUniform>> mUniforms;
    // Every element of every active sampler, whether or not a parameter is declared for it.
    std::vector<PdrSamplerSlot> mSamplers;

private:
    // Declares the uniforms, links unless the program came linked, and reads the locations.
    void Link(bool linked);
    // Records every element of one active uniform when it is a sampler.
    void AddSamplerSlots(const std::string& reported, const std::string& bare, GLenum type, GLint size);

    std::shared_ptr<GLProgramObject> mObject;
};

} // namespace v::V_GL_NAMESPACE
