/*
 * Turns stage texts into GL shader objects, links those into programs and tracks the value each
 * declared uniform holds. A stage is compiled either by CompileShaderObject, which checks the
 * result and hands back the log, or by PdrShader, whose failures show up later as a PdrProgram
 * that is not linked. Linking first makes a record for each parameter the stages declare, then
 * asks GL for locations and sampler elements, so records must exist before samplers are matched to
 * them. Values then travel from a setter into a record, which is marked dirty, and UploadUniform
 * sends the dirty ones to GL. The GL calls need a current context.
 */
#include "v/gpu/gl/v_Shader_GL.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/resources/v_Resource.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace v::V_GL_NAMESPACE {

GLenum GetShaderType(int stage)
{
    switch (ShaderStage::TypeOfSlot(stage)) {
    case ShaderStage::VERTEX:
        return GL_VERTEX_SHADER;
    case ShaderStage::FRAGMENT:
        return GL_FRAGMENT_SHADER;
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    // Builds for ES2 and GL2 leave these cases out, so the stages fall through to 0, which callers
    // test before they create a shader.
    case ShaderStage::TESS_CONTROL:
        return GL_TESS_CONTROL_SHADER;
    case ShaderStage::TESS_EVAL:
        return GL_TESS_EVALUATION_SHADER;
    case ShaderStage::GEOMETRY:
        return GL_GEOMETRY_SHADER;
    case ShaderStage::COMPUTE:
        return GL_COMPUTE_SHADER;
#endif
    default:
        return 0;
    }
}

std::string PrepareShaderSource(const std::string& source)
{
#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
    // Just a text that begins with these eight characters counts as having its own version line.
    // It is passed on unchanged, so on ES2 it must also enable the derivatives extension itself if
    // it needs it.
    if (source.compare(0, 8, "#version") == 0)
        return source;
    // The text's first line is line 1 again: GLSL ES 1.00 numbers the line after "#line N" N, GLSL 1.20
    // N + 1. Errors found in the text as drawn then point at the lines as written.
#if defined(V_GL_API_ES2)
    return "#version 100\n#extension GL_OES_standard_derivatives : enable\n#line 1\n" + source;
#else
    return "#version 120\n#line 0\n" + source;
#endif
#else
    return source;
#endif
}

const char* UnsupportedStageMessage(const RenderDeviceCapabilities& caps, int stage)
{
    // Vertex and fragment stages match none of the tests below and give null whatever the
    // capabilities say.
    const ShaderStage::Type type = ShaderStage::TypeOfSlot(stage);
    if (type == ShaderStage::GEOMETRY && !caps.SHADER_GEOMETRY)
        return kNoGeometry;
    if ((type == ShaderStage::TESS_CONTROL || type == ShaderStage::TESS_EVAL) && !caps.SHADER_TESSELLATION)
        return kNoTessellation;
    if (type == ShaderStage::COMPUTE && !caps.SHADER_COMPUTE)
        return kNoCompute;
    return nullptr;
}

bool AcceptsShaderSource(const RenderDeviceCapabilities& caps, int stage, const std::string& source, std::string& log)
{
    // Tested before the stage number, so an empty text with an invalid stage still gets the fixed
    // log.
    if (source.empty()) {
        log = kEmptySource;
        return false;
    }
    // Stage numbers come from callers' documents: anything outside the six stages is refused.
    if (stage < 0 || stage >= STAGE_COUNT)
        return false;
    // Must follow the range check, which ensures that only a valid slot number is turned into a
    // stage type.
    if (const char* message = UnsupportedStageMessage(caps, stage)) {
        log = message;
        return false;
    }
    return true;
}

namespace {

// The info log of a shader or program, up to its first NUL; false when GL reports none.
template <class GetIv, class GetLog>
bool ReadInfoLog(GLuint object, GetIv getIv, GetLog getLog, std::string& log)
{
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating NUL in the length, so 0 means there is no log at all. The caller's
    // string then keeps what it held.
    if (length <= 0)
        return false;
    std::vector<char> buffer(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, buffer.data());
    // Guarantees an end for the assignment below whatever the driver wrote: with a length of 12,
    // at most 11 characters are taken.
    buffer.back() = '\0';
    log = buffer.data();
    return true;
}

} // namespace

// The caller owns the returned name and must delete it. The log is written on a failed compile
// alone: a success leaves it untouched even if the driver had warnings, and so does a stage this
// back end lacks.
GLuint CompileShaderObject(int stage, const std::string& source, std::string& log)
{
    const GLenum type = GetShaderType(stage);
    if (!type)
        return 0;
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    // With no lengths given, GL reads the text up to its first NUL.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    // The log belongs to the shader object, so it has to be read before the object is deleted.
    ReadInfoLog(shader, glGetShaderiv, glGetShaderInfoLog, log);
    glDeleteShader(shader);
    return 0;
}

bool ReadProgramInfoLog(GLuint program, std::string& log)
{
    return ReadInfoLog(program, glGetProgramiv, glGetProgramInfoLog, log);
}

GLShaderObject::~GLShaderObject()
{
    // GL only flags a shader that is still attached to a program and frees it when it is detached
    // or the program goes, so a linked program outlives its stages' owners.
    if (mName)
        glDeleteShader(mName);
}

GLProgramObject::~GLProgramObject()
{
    // A program still in use on a context is likewise flagged, and freed once no context uses it.
    if (mName)
        glDeleteProgram(mName);
}

PdrShader::PdrShader(PdrRenderDevice*, const ShaderResource* resource)
    : mResource(resource)
    , mText(std::make_shared<const std::string>(PrepareShaderSource(resource->GetSource(""))))
{
    // For a stage this back end lacks, the object stays null and the name 0, and nothing is
    // compiled. The resource is kept as a plain pointer and read again when a program links, so it
    // must live at least that long.
    const int stage = ShaderStage::SlotOf(resource->mType);
    if (const GLenum type = GetShaderType(stage)) {
        mObject = std::make_shared<GLShaderObject>(glCreateShader(type));
        mName = mObject->mName;
    }
    Poco::Logger& logger = GetLogger("v");
    if (logger.debug())
        logger.debug(Poco::format("v.gl.PdrShader: CONSTRUCT: ID[%?d] RES['%s']", mName, resource->mId));
    // On the drawing path failures are not reported: a broken stage gives a program that fails to link.
    if (mName == 0)
        return;
    const GLchar* text = mText->c_str();
    glShaderSource(mName, 1, &text, nullptr);
    glCompileShader(mName);
}

PdrShader::PdrShader(const ShaderResource* resource, std::shared_ptr<const std::string> text,
                     std::shared_ptr<GLShaderObject> compiled)
    : mName(compiled ? compiled->mName : 0)
    , mResource(resource)
    , mText(std::move(text))
    , mObject(std::move(compiled))
{
}

namespace {
// The ES external-image sampler, which the type table lacks.
constexpr GLenum kSamplerExternal = 0x8D66;
} // namespace

// The kind is written only when the answer is true.
bool GetSamplerKind(GLenum type, SamplerKind& kind)
{
    switch (type) {
    case GL_SAMPLER_2D:
        kind = SamplerKind::PLAIN_2D;
        return true;
    case GL_SAMPLER_CUBE:
        kind = SamplerKind::CUBE;
        return true;
    case GL_SAMPLER_3D:
        kind = SamplerKind::PLAIN_3D;
        return true;
    case GL_SAMPLER_2D_ARRAY:
        kind = SamplerKind::ARRAY_2D;
        return true;
    case GL_SAMPLER_2D_SHADOW:
        kind = SamplerKind::SHADOW_2D;
        return true;
    case GL_SAMPLER_CUBE_SHADOW:
        kind = SamplerKind::SHADOW_CUBE;
        return true;
    case GL_SAMPLER_2D_ARRAY_SHADOW:
        kind = SamplerKind::SHADOW_ARRAY_2D;
        return true;
    case GL_INT_SAMPLER_2D:
        kind = SamplerKind::INT_2D;
        return true;
    case GL_INT_SAMPLER_CUBE:
        kind = SamplerKind::INT_CUBE;
        return true;
    case GL_INT_SAMPLER_3D:
        kind = SamplerKind::INT_3D;
        return true;
    case GL_INT_SAMPLER_2D_ARRAY:
        kind = SamplerKind::INT_ARRAY_2D;
        return true;
    case GL_UNSIGNED_INT_SAMPLER_2D:
        kind = SamplerKind::UINT_2D;
        return true;
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        kind = SamplerKind::UINT_CUBE;
        return true;
    case GL_UNSIGNED_INT_SAMPLER_3D:
        kind = SamplerKind::UINT_3D;
        return true;
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
        kind = SamplerKind::UINT_ARRAY_2D;
        return true;
    // These are still samplers and must answer true: AddSamplerSlots would otherwise record no
    // slot for them.
    case GL_SAMPLER_1D:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_1D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
    case kSamplerExternal:
    case GL_INT_SAMPLER_1D:
    case GL_INT_SAMPLER_1D_ARRAY:
    case GL_INT_SAMPLER_2D_RECT:
    case GL_INT_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_INT_SAMPLER_CUBE_MAP_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_1D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_RECT:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY:
        kind = SamplerKind::OTHER;
        return true;
    default:
        return false;
    }
}

// A negative count becomes 0 and gives an empty value. The buffer's size is computed from mCount,
// so mCount must stay declared before mValue. Records start zeroed and dirty, so even an untouched
// one is uploaded once.
PdrUniform::PdrUniform(int32_t type, const std::string& name, int32_t count)
    : mType(type)
    , mName(name)
    , mCount(std::max(count, 0))
    , mValue(static_cast<size_t>(mCount) * static_cast<size_t>(ShaderParameter::GetElementSize(type)), 0)
{
}

void PdrUniform::SetFromParameter(const ShaderParameter& parameter)
{
    // A parameter of another type is ignored and the earlier value stays.
    if (parameter.mType != mType)
        return;
    // A shorter parameter replaces just the front: with a 48-byte record and 16 bytes given, the
    // last 32 bytes keep their earlier value.
    const size_t size = std::min(mValue.size(), parameter.mValue.size());
    // The comparison is skipped for a dirty record, since it will be uploaded anyway and needs the
    // newest bytes.
    if (!mDirty && std::memcmp(mValue.data(), parameter.mValue.data(), size) == 0)
        return;
    if (size)
        std::memcpy(mValue.data(), parameter.mValue.data(), size);
    mDirty = true;
}

void PdrUniform::SetUnit(int32_t unit)
{
    if (mType != ShaderParameter::SAMPLER && mType != ShaderParameter::IMAGE && mType != ShaderParameter::INT1)
        return;
    // A record declared with count 0 still holds the one unit it uploads.
    if (mValue.size() < sizeof(int32_t))
        mValue.resize(sizeof(int32_t), 0);
    int32_t current = 0;
    std::memcpy(&current, mValue.data(), sizeof(current));
    // An unchanged unit leaves the dirty flag as it is, so an upload still pending is not lost.
    if (current == unit)
        return;
    std::memcpy(mValue.data(), &unit, sizeof(unit));
    mDirty = true;
}

// A record too short to hold a unit answers 0, which cannot be told apart from a stored unit 0.
int32_t PdrUniform::GetUnit() const
{
    int32_t unit = 0;
    if (mValue.size() >= sizeof(unit))
        std::memcpy(&unit, mValue.data(), sizeof(unit));
    return unit;
}

PdrProgram::PdrProgram(const Stages& stages, std::shared_ptr<GLProgramObject> linked)
    : mStages(stages)
    , mObject(std::move(linked))
{
    // Must be read before the next step, after which the object is set in both cases. A taken
    // program is neither attached to nor linked again, but its stages are still needed for the
    // parameters they declare.
    const bool taken = mObject != nullptr;
    if (!taken)
        mObject = std::make_shared<GLProgramObject>(glCreateProgram());
    mName = mObject->mName;
    Link(taken);
}

PdrProgram::PdrProgram(PdrShader* vertex, PdrShader* fragment, PdrShader* geometry)
    : mObject(std::make_shared<GLProgramObject>(glCreateProgram()))
{
    // The indices are the stage slots: vertex 0, geometry 3, fragment 4. A null stage is skipped
    // when linking.
    mStages[0] = vertex;
    mStages[3] = geometry;
    mStages[4] = fragment;
    mName = mObject->mName;
    Link(false);
}

PdrProgram::PdrProgram(PdrShader* compute)
    : mObject(std::make_shared<GLProgramObject>(glCreateProgram()))
{
    mStages[5] = compute;
    mName = mObject->mName;
    Link(false);
}

void PdrProgram::Link(bool linked)
{
    for (PdrShader* shader : mStages) {
        // A stage without a resource is not attached either, since the loop moves on before
        // reaching that call.
        if (!shader || !shader->mResource)
            continue;
        const ShaderResource* resource = shader->mResource;
        for (int32_t i = 0; const ShaderResourceParameter* declaration = resource->GetParameter(i); ++i) {
            // A later stage declaring the same id decides its type and count.
            mUniforms[declaration->mId] =
                std::make_unique<PdrUniform>(declaration->mType, declaration->mId, declaration->mCount);
        }
        if (!linked)
            glAttachShader(mName, shader->mName);
    }
    if (!linked)
        glLinkProgram(mName);
    // Asked for a taken program too, so mLinked reflects GL's answer on both paths.
    GLint status = GL_FALSE;
    glGetProgramiv(mName, GL_LINK_STATUS, &status);
    mLinked = status == GL_TRUE;

    char name[256];
    GLint count = 0;
    glGetProgramiv(mName, GL_ACTIVE_UNIFORMS, &count);
    for (GLint j = 0; j < count; ++j) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        // Leaves an empty name, not the previous uniform's, if GL writes nothing.
        name[0] = '\0';
        glGetActiveUniform(mName, static_cast<GLuint>(j), sizeof(name), &length, &size, &type, name);
        // Arrays are reported as name[0]; the declaration names the bare array.
        const std::string reported(name);
        // "uBones[0]" becomes "uBones". Without a bracket, find gives npos and the whole name is
        // kept.
        const std::string uniform = reported.substr(0, reported.find('['));
        mUniformLocations[uniform] = glGetUniformLocation(mName, uniform.c_str());
        AddSamplerSlots(reported, uniform, type, size);
    }
#if defined(V_GL_API_ES3)
    // GLSL ES gives an image its unit in the shader's binding and refuses to set it by glUniform: the
    // record holds the binding, and the image is bound to that unit.
    for (auto& [id, record] : mUniforms) {
        const GLint location = GetUniformLocation(record->mName);
        if (!mLinked || record->mType != ShaderParameter::IMAGE || location < 0)
            continue;
        GLint binding = 0;
        // Reading the uniform's value from a freshly linked program yields the unit its binding
        // assigned.
        glGetUniformiv(mName, location, &binding);
        record->SetUnit(binding);
    }
#endif
    count = 0;
    glGetProgramiv(mName, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint j = 0; j < count; ++j) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveAttrib(mName, static_cast<GLuint>(j), sizeof(name), &length, &size, &type, name);
        // Built-in inputs such as gl_VertexID may be listed as active, but their location is -1.
        mAttributeLocations[name] = glGetAttribLocation(mName, name);
    }
}

// For "uMaps[0]" of size 3 the bare name is "uMaps", and slots are looked up for uMaps[0],
// uMaps[1] and uMaps[2]. For "lights[1].map" the bare name is "lights", which is not the sampler
// itself, so no declaration is matched and the full name gives one slot.
void PdrProgram::AddSamplerSlots(const std::string& reported, const std::string& bare, GLenum type, GLint size)
{
    SamplerKind kind = SamplerKind::OTHER;
    if (!mLinked || !GetSamplerKind(type, kind))
        return;
    PdrUniform* declared = nullptr;
    const bool array = reported.size() > 3 && reported.compare(reported.size() - 3, 3, "[0]") == 0;
    // True when the bare name differs from the reported one by no more than a final "[0]", so that
    // a struct member is not paired with a parameter named like its struct.
    if (reported == bare || (array && reported.size() == bare.size() + 3)) {
        auto it = mUniforms.find(bare);
        if (it != mUniforms.end()) {
            // With a mismatched record erased, FindUniform answers null for that id and nothing
            // can be uploaded through it.
            if (it->second->mType == ShaderParameter::SAMPLER)
                declared = it->second.get();
            else
                // A value of another type would put the sampler on a unit of the document's choosing.
                mUniforms.erase(it);
        }
    }
    const std::string base = array ? reported.substr(0, reported.size() - 3) : reported;
    const GLint elements = array ? std::max(size, 1) : 1;
    for (GLint e = 0; e < elements; ++e) {
        const GLint location =
            array ? glGetUniformLocation(mName, (base + "[" + std::to_string(e) + "]").c_str())
                  : glGetUniformLocation(mName, base.c_str());
        // Elements without a location get no slot. The slot points into a record owned by
        // mUniforms: growing the map does not move it, but replacing or erasing it after linking
        // would leave the pointer dangling.
        if (location >= 0)
            mSamplers.push_back({location, kind, e == 0 ? declared : nullptr});
    }
}

// The program keeps ownership of the record; an undeclared id gives null.
PdrUniform* PdrProgram::FindUniform(const std::string& id)
{
    auto it = mUniforms.find(id);
    return it == mUniforms.end() ? nullptr : it->second.get();
}

GLint PdrProgram::GetUniformLocation(const std::string& name) const
{
    auto it = mUniformLocations.find(name);
    // GL silently ignores uniform uploads to -1, so a name the linker dropped needs no special
    // care there.
    return it == mUniformLocations.end() ? -1 : it->second;
}

GLint PdrProgram::GetAttributeLocation(const std::string& name) const
{
    auto it = mAttributeLocations.find(name);
    // Attribute calls take an unsigned index, so callers must test for -1 before using the result.
    return it == mAttributeLocations.end() ? -1 : it->second;
}

void PdrProgram::UploadUniform(PdrUniform& uniform)
{
    if (!uniform.mDirty)
        return;
    // Cleared before the empty test, so an empty record is not looked at again until something
    // marks it dirty.
    uniform.mDirty = false;
    const GLint location = GetUniformLocation(uniform.mName);
    const GLsizei count = uniform.mCount;
    const void* value = uniform.mValue.data();
    const auto* i = static_cast<const GLint*>(value);
    const auto* f = static_cast<const GLfloat*>(value);
    if (uniform.mValue.empty())
        return;
    switch (uniform.mType) {
    case ShaderParameter::INT1:
        glUniform1iv(location, count, i);
        break;
    case ShaderParameter::INT2:
        glUniform2iv(location, count, i);
        break;
    case ShaderParameter::INT3:
        glUniform3iv(location, count, i);
        break;
    case ShaderParameter::INT4:
        glUniform4iv(location, count, i);
        break;
    case ShaderParameter::FLOAT1:
        glUniform1fv(location, count, f);
        break;
    case ShaderParameter::FLOAT2:
        glUniform2fv(location, count, f);
        break;
    case ShaderParameter::FLOAT3:
        glUniform3fv(location, count, f);
        break;
    case ShaderParameter::FLOAT4:
        glUniform4fv(location, count, f);
        break;
    case ShaderParameter::FLOAT_MAT22:
        // GL_FALSE means the matrices are stored column by column; OpenGL ES 2 accepts no other
        // value here.
        glUniformMatrix2fv(location, count, GL_FALSE, f);
        break;
    case ShaderParameter::FLOAT_MAT33:
        glUniformMatrix3fv(location, count, GL_FALSE, f);
        break;
    case ShaderParameter::FLOAT_MAT44:
        glUniformMatrix4fv(location, count, GL_FALSE, f);
        break;
    case ShaderParameter::SAMPLER:
        // One element is sent whatever the declared count, so a record declared with count 0 still
        // uploads its unit. Further elements of a sampler array have slots of their own in
        // mSamplers.
        glUniform1iv(location, 1, i);
        break;
    case ShaderParameter::IMAGE:
#if !defined(V_GL_API_ES3)
        glUniform1iv(location, 1, i);
#endif
        break;
    default:
        break;
    }
}

} // namespace v::V_GL_NAMESPACE
