#include "v/gpu/gl/v_ShaderCompileContext_GL.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

#include <algorithm>

namespace v::V_GL_NAMESPACE {

namespace {

// Enough for every stage of a pass and the text before the last edit of one.
constexpr size_t kKeptCompiles = 12;

} // namespace

PdrShaderCompileContext::PdrShaderCompileContext(PdrRenderDevice& device)
    : mCapabilities(device.mCapabilities)
{
    GLFWwindow* previous = glfwGetCurrentContext();
    mNative = std::make_unique<PdrNativeRenderContext>(RenderContextSettings(), device.mNativeContext);
    glfwMakeContextCurrent(previous);
}

PdrShaderCompileContext::~PdrShaderCompileContext()
{
    // The kept objects are deleted in this context's share group, then the calling thread gets its own back.
    GLFWwindow* previous = glfwGetCurrentContext();
    if (mNative->mWindow) {
        mNative->MakeCurrent();
        mCompiled.clear();
    }
    glfwMakeContextCurrent(previous == mNative->mWindow ? nullptr : previous);
}

void PdrShaderCompileContext::Attach()
{
    mPrevious = glfwGetCurrentContext();
    mNative->MakeCurrent();
}

void PdrShaderCompileContext::Detach()
{
    glfwMakeContextCurrent(mPrevious);
    mPrevious = nullptr;
}

const PdrShaderCompileContext::Compiled& PdrShaderCompileContext::Compile(int stage, const std::string& text)
{
    auto found = std::find_if(mCompiled.begin(), mCompiled.end(),
                              [&](const Compiled& c) { return c.mStage == stage && c.mText == text; });
    if (found != mCompiled.end()) {
        mCompiled.splice(mCompiled.begin(), mCompiled, found);
        return mCompiled.front();
    }
    Compiled compiled;
    compiled.mStage = stage;
    compiled.mText = text;
    if (const GLuint name = CompileShaderObject(stage, text, compiled.mLog))
        compiled.mShader = std::make_shared<GLShaderObject>(name);
    mCompiled.push_front(std::move(compiled));
    if (mCompiled.size() > kKeptCompiles)
        mCompiled.pop_back();
    return mCompiled.front();
}

bool PdrShaderCompileContext::CompileShader(int stage, const std::string& source, std::string& log)
{
    if (!AcceptsShaderSource(mCapabilities, stage, source, log))
        return false;
    const Compiled& compiled = Compile(stage, PrepareShaderSource(source));
    if (!compiled.mShader && !compiled.mLog.empty())
        log = compiled.mLog;
    return compiled.mShader != nullptr;
}

std::unique_ptr<ShaderBuild> PdrShaderCompileContext::LinkProgram(const std::string (&sources)[STAGE_COUNT],
                                                                  std::string& log)
{
    auto build = std::make_unique<PdrShaderBuild>();
    auto program = std::make_shared<GLProgramObject>(glCreateProgram());
    for (int stage = 0; stage < STAGE_COUNT; ++stage) {
        if (sources[stage].empty())
            continue;
        PdrShaderBuild::Stage& built = build->mStages[static_cast<size_t>(stage)];
        built.mText = PrepareShaderSource(sources[stage]);
        // Stages this back end has no shader type for are left out, as the drawing path leaves them out.
        if (!GetShaderType(stage))
            continue;
        const Compiled& compiled = Compile(stage, built.mText);
        if (!compiled.mShader) {
            log = compiled.mLog;
            return nullptr;
        }
        built.mShader = compiled.mShader;
        glAttachShader(program->mName, built.mShader->mName);
    }
    glLinkProgram(program->mName);
    GLint status = GL_FALSE;
    glGetProgramiv(program->mName, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        ReadProgramInfoLog(program->mName, log);
        return nullptr;
    }
    // Complete before another context of the share group uses it.
    glFinish();
    build->mProgram = std::move(program);
    return build;
}

} // namespace v::V_GL_NAMESPACE
