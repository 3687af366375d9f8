#include "v/gpu/gl/v_Shader_GL.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/resources/v_Resource.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstring>

namespace v::V_GL_NAMESPACE {

GLenum GetShaderType(int stage)
{
    switch (ShaderStage::TypeOfSlot(stage)) {
    case ShaderStage::VERTEX:
        return GL_VERTEX_SHADER;
    case ShaderStage::FRAGMENT:
        return GL_FRAGMENT_SHADER;
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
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
    if (source.compare(0, 8, "#version") == 0)
        return source;
#if defined(V_GL_API_ES2)
    return "#version 100\n#extension GL_OES_standard_derivatives : enable\n" + source;
#else
    return "#version 120\n" + source;
#endif
#else
    return source;
#endif
}

PdrShader::PdrShader(PdrRenderDevice*, const ShaderResource* resource)
    : mResource(resource)
{
    const std::string source = PrepareShaderSource(resource->GetSource(""));
    const int stage = ShaderStage::SlotOf(resource->mType);
    if (const GLenum type = GetShaderType(stage))
        mName = glCreateShader(type);
    Poco::Logger& logger = GetLogger("v");
    if (logger.debug())
        logger.debug(Poco::format("v.gl.PdrShader: CONSTRUCT: ID[%?d] RES['%s']", mName, resource->mId));
    // On the drawing path failures are not reported: a broken stage gives a program that fails to link.
    if (mName == 0)
        return;
    const GLchar* text = source.c_str();
    glShaderSource(mName, 1, &text, nullptr);
    glCompileShader(mName);
}

PdrShader::~PdrShader()
{
    if (mName)
        glDeleteShader(mName);
}

PdrUniform::PdrUniform(int32_t type, const std::string& name, int32_t count)
    : mType(type)
    , mName(name)
    , mCount(std::max(count, 0))
    , mValue(static_cast<size_t>(mCount) * static_cast<size_t>(ShaderParameter::GetElementSize(type)), 0)
{
}

void PdrUniform::SetFromParameter(const ShaderParameter& parameter)
{
    if (parameter.mType != mType)
        return;
    const size_t size = std::min(mValue.size(), parameter.mValue.size());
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
    if (current == unit)
        return;
    std::memcpy(mValue.data(), &unit, sizeof(unit));
    mDirty = true;
}

PdrProgram::PdrProgram(const Stages& stages)
    : mStages(stages)
{
    mName = glCreateProgram();
    Link();
}

PdrProgram::PdrProgram(PdrShader* vertex, PdrShader* fragment, PdrShader* geometry)
{
    mStages[0] = vertex;
    mStages[3] = geometry;
    mStages[4] = fragment;
    mName = glCreateProgram();
    Link();
}

PdrProgram::PdrProgram(PdrShader* compute)
{
    mStages[5] = compute;
    mName = glCreateProgram();
    Link();
}

PdrProgram::~PdrProgram()
{
    if (mName)
        glDeleteProgram(mName);
}

void PdrProgram::Link()
{
    for (PdrShader* shader : mStages) {
        if (!shader || !shader->mResource)
            continue;
        const ShaderResource* resource = shader->mResource;
        for (int32_t i = 0; const ShaderResourceParameter* declaration = resource->GetParameter(i); ++i) {
            // A later stage declaring the same id decides its type and count.
            mUniforms[declaration->mId] =
                std::make_unique<PdrUniform>(declaration->mType, declaration->mId, declaration->mCount);
        }
        glAttachShader(mName, shader->mName);
    }
    glLinkProgram(mName);
    GLint linked = GL_FALSE;
    glGetProgramiv(mName, GL_LINK_STATUS, &linked);
    mLinked = linked == GL_TRUE;

    char name[256];
    GLint count = 0;
    glGetProgramiv(mName, GL_ACTIVE_UNIFORMS, &count);
    for (GLint j = 0; j < count; ++j) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveUniform(mName, static_cast<GLuint>(j), sizeof(name), &length, &size, &type, name);
        // Arrays are reported as name[0]; the declaration names the bare array.
        std::string uniform(name);
        uniform = uniform.substr(0, uniform.find('['));
        mUniformLocations[uniform] = glGetUniformLocation(mName, uniform.c_str());
    }
    count = 0;
    glGetProgramiv(mName, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint j = 0; j < count; ++j) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveAttrib(mName, static_cast<GLuint>(j), sizeof(name), &length, &size, &type, name);
        mAttributeLocations[name] = glGetAttribLocation(mName, name);
    }
}

PdrUniform* PdrProgram::FindUniform(const std::string& id)
{
    auto it = mUniforms.find(id);
    return it == mUniforms.end() ? nullptr : it->second.get();
}

GLint PdrProgram::GetUniformLocation(const std::string& name) const
{
    auto it = mUniformLocations.find(name);
    return it == mUniformLocations.end() ? -1 : it->second;
}

GLint PdrProgram::GetAttributeLocation(const std::string& name) const
{
    auto it = mAttributeLocations.find(name);
    return it == mAttributeLocations.end() ? -1 : it->second;
}

void PdrProgram::UploadUniform(PdrUniform& uniform)
{
    if (!uniform.mDirty)
        return;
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
        glUniformMatrix2fv(location, count, GL_FALSE, f);
        break;
    case ShaderParameter::FLOAT_MAT33:
        glUniformMatrix3fv(location, count, GL_FALSE, f);
        break;
    case ShaderParameter::FLOAT_MAT44:
        glUniformMatrix4fv(location, count, GL_FALSE, f);
        break;
    case ShaderParameter::SAMPLER:
    case ShaderParameter::IMAGE:
        glUniform1iv(location, 1, i);
        break;
    default:
        break;
    }
}

} // namespace v::V_GL_NAMESPACE
