#include "v/gpu/gl/v_ShaderCompileContext_GL.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/gpu/gl/v_Texture_GL.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <sched.h>
#include <unistd.h>

namespace v::V_GL_NAMESPACE {

namespace {

// Enough for every stage of a pass and the text before the last edit of one.
constexpr size_t kKeptCompiles = 12;

// The renderer's full-target quad: position x, y; normal; texture coordinate u, v.
constexpr float kTileQuad[6][7] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},  {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
};
constexpr const char* kTileAttributeNames[] = {"a_position", "a_normal", "a_texcoord"};
constexpr GLint kTileAttributeSizes[] = {2, 3, 2};
constexpr size_t kTileAttributeOffsets[] = {0, 2 * sizeof(float), 5 * sizeof(float)};
static_assert(std::size(kTileAttributeNames) == std::size(kTileAttributeSizes) &&
              std::size(kTileAttributeNames) == std::size(kTileAttributeOffsets));

void BindTileFramebuffer(GLuint name)
{
#if defined(V_GL_API_GL2)
    glBindFramebufferEXT(GL_FRAMEBUFFER, name);
#else
    glBindFramebuffer(GL_FRAMEBUFFER, name);
#endif
}

// Attaches the texture to the bound framebuffer; false when the device cannot draw into it.
bool AttachTileTexture(GLuint texture)
{
#if defined(V_GL_API_GL2)
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
#else
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
#endif
}

std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// The processors this process may run on.
int32_t UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int32_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

void MakeTileTexture(GLuint texture, const GLTextureFormat& format, int32_t width, int32_t height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.mInternalFormat), width, height, 0, format.mFormat,
                 format.mType, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

PdrShaderCompileContext::PdrShaderCompileContext(PdrRenderDevice& device)
    : mCapabilities(device.mCapabilities)
{
    GLFWwindow* previous = glfwGetCurrentContext();
    mNative = std::make_unique<PdrNativeRenderContext>(RenderContextSettings(), device.mNativeContext);
#if defined(V_GL_API_ES2)
    mTileNative = std::make_unique<PdrNativeRenderContext>(RenderContextSettings(), nullptr);
    if (!mTileNative->mWindow)
        mTileNative.reset();
#endif
    glfwMakeContextCurrent(previous);
}

PdrShaderCompileContext::~PdrShaderCompileContext()
{
    // The kept objects are deleted in the contexts that made them, then the calling thread gets its own back.
    GLFWwindow* previous = glfwGetCurrentContext();
    if (mNative->mWindow) {
        mNative->MakeCurrent();
        mCompiled.clear();
        mLastTileProgram.reset();
        if (!mTileNative) {
            mTimer.reset();
            DeleteTileObjects();
        }
    }
    if (mTileNative) {
        mTileNative->MakeCurrent();
        mTileProgram.reset();
        mTimer.reset();
        DeleteTileObjects();
    }
    const bool ours = previous == mNative->mWindow || (mTileNative && previous == mTileNative->mWindow);
    glfwMakeContextCurrent(ours ? nullptr : previous);
}

void PdrShaderCompileContext::DeleteTileObjects()
{
    if (mTileFramebuffer) {
#if defined(V_GL_API_GL2)
        glDeleteFramebuffersEXT(1, &mTileFramebuffer);
#else
        glDeleteFramebuffers(1, &mTileFramebuffer);
#endif
    }
    if (mTileTexture)
        glDeleteTextures(1, &mTileTexture);
    if (mTileQuad)
        glDeleteBuffers(1, &mTileQuad);
    if (mTileIndices)
        glDeleteBuffers(1, &mTileIndices);
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    if (mTileVertexArray)
        glDeleteVertexArrays(1, &mTileVertexArray);
#endif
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
        built.mText = std::make_shared<const std::string>(PrepareShaderSource(sources[stage]));
        // Stages this back end has no shader type for are left out, as the drawing path leaves them out.
        if (!GetShaderType(stage))
            continue;
        const Compiled& compiled = Compile(stage, *built.mText);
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

bool PdrShaderCompileContext::StartTileDraw(const ShaderBuild& build, const Tile& tile)
{
    const auto* built = dynamic_cast<const PdrShaderBuild*>(&build);
    if (!built || !built->mProgram || tile.mWidth <= 0 || tile.mHeight <= 0)
        return false;
    // A program without both ends draws nothing over a tile.
    const auto has = [built](ShaderStage::Type type) { return built->mStages[ShaderStage::SlotOf(type)].mShader != nullptr; };
    if (!has(ShaderStage::VERTEX) || !has(ShaderStage::FRAGMENT))
        return false;
    if (tile.mSample && tile.mVertices <= 0)
        return false;
#if defined(V_GL_API_ES2)
    // Without a context of its own, no tile is drawn beside the device's draws.
    if (!mTileNative)
        return false;
#endif
    if (mTileNative) {
        mTileNative->MakeCurrent();
        if (!MakeTileProgram(*built)) {
            LeaveTileContext();
            return false;
        }
    }

    if (!mTileFramebuffer) {
#if defined(V_GL_API_GL2)
        glGenFramebuffersEXT(1, &mTileFramebuffer);
#else
        glGenFramebuffers(1, &mTileFramebuffer);
#endif
        glGenTextures(1, &mTileTexture);
        glGenBuffers(1, &mTileQuad);
        glBindBuffer(GL_ARRAY_BUFFER, mTileQuad);
        glBufferData(GL_ARRAY_BUFFER, sizeof(kTileQuad), kTileQuad, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
        glGenVertexArrays(1, &mTileVertexArray);
#endif
    }
    BindTileFramebuffer(mTileFramebuffer);
    // Every tile is drawn into one target of the largest tile's size, which a software rasterizer draws as one
    // bin, so that its timer times the whole draw.
    constexpr int32_t side = kLargestTile;
    if (tile.mFormat != mTileFormat) {
        mTileFormat = tile.mFormat;
        MakeTileTexture(mTileTexture, GetTextureFormat(tile.mFormat), side, side);
        // A format this device cannot draw into (float targets on some ES devices) is timed in plain bytes.
        if (!AttachTileTexture(mTileTexture)) {
            MakeTileTexture(mTileTexture, GetTextureFormat(TextureFormat::RGBA8), side, side);
            if (!AttachTileTexture(mTileTexture)) {
                mTileFormat = TextureFormat::NONE;
                BindTileFramebuffer(0);
                LeaveTileContext();
                return false;
            }
        }
    }
    if (!mTimer)
        mTimer = std::make_unique<PdrDrawTimer>();

    const GLuint program = mTileNative ? mTileProgram->mName : built->mProgram->mName;
    glUseProgram(program);
    // The renderer's quad through the matrix it draws a full target with; what else the program reads stays
    // at its initial value.
    static constexpr GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (const GLint mvp = glGetUniformLocation(program, "mvp"); mvp >= 0)
        glUniformMatrix4fv(mvp, 1, GL_FALSE, kIdentity);
    if (const GLint resolution = glGetUniformLocation(program, "resolution"); resolution >= 0)
        glUniform2f(resolution, static_cast<GLfloat>(tile.mTargetWidth), static_cast<GLfloat>(tile.mTargetHeight));
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    glBindVertexArray(mTileVertexArray);
#endif
    glBindBuffer(GL_ARRAY_BUFFER, mTileQuad);
    for (size_t i = 0; i < std::size(kTileAttributeNames); ++i) {
        // A sample's vertices reach past the quad: they read the attributes' defaults.
        mTileAttributes[i] = tile.mSample ? -1 : glGetAttribLocation(program, kTileAttributeNames[i]);
        if (mTileAttributes[i] < 0)
            continue;
        const auto location = static_cast<GLuint>(mTileAttributes[i]);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, kTileAttributeSizes[i], GL_FLOAT, GL_FALSE, sizeof(kTileQuad[0]),
                              reinterpret_cast<const void*>(kTileAttributeOffsets[i]));
    }
    glViewport(0, 0, std::min(tile.mWidth, side), std::min(tile.mHeight, side));
    // Tessellation takes patches of the default three vertices, as the renderer draws them.
    GLenum mode = GL_TRIANGLES;
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    if (has(ShaderStage::TESS_CONTROL) || has(ShaderStage::TESS_EVAL))
        mode = GL_PATCHES;
    else if (tile.mSample)
        mode = PrimitiveMode(tile.mPrimitive);
#else
    if (tile.mSample)
        mode = PrimitiveMode(tile.mPrimitive);
#endif
    const GLsizei vertices = tile.mSample ? tile.mVertices : GLsizei(std::size(kTileQuad));
    const GLsizei instances = tile.mSample ? std::max(tile.mInstances, 1) : 1;
    const bool indexed = tile.mSample && tile.mIndices && !tile.mIndices->empty() && BindTileIndices(tile.mIndices);
    mDrawStart = std::chrono::steady_clock::now();
    mDrawProcessorStart = ThreadProcessorTime();
    mTimer->Begin();
    if (indexed)
        DrawTileElements(mode, std::min<GLsizei>(vertices, GLsizei(tile.mIndices->size())), instances);
    else
        DrawTileArrays(mode, vertices, instances);
    mTimer->End();
    if (!mTileNative)
        mLastTileProgram = built->mProgram;
    return true;
}

bool PdrShaderCompileContext::BindTileIndices([[maybe_unused]] const std::shared_ptr<const std::vector<uint32_t>>& indices)
{
#if defined(V_GL_API_ES2)
    // Without 32-bit indices the sample draws its vertices in order.
    return false;
#else
    if (!mTileIndices)
        glGenBuffers(1, &mTileIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mTileIndices);
    if (mTileIndicesOf.lock() != indices) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices->size() * sizeof(uint32_t)),
                     indices->data(), GL_STATIC_DRAW);
        mTileIndicesOf = indices;
    }
    return true;
#endif
}

void PdrShaderCompileContext::DrawTileArrays(GLenum mode, GLsizei vertices, GLsizei instances)
{
    if (instances == 1) {
        glDrawArrays(mode, 0, vertices);
        return;
    }
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    glDrawArraysInstanced(mode, 0, vertices, instances);
#elif defined(V_GL_API_GL2)
    if (mCapabilities.INSTANCING_DRAW)
        glDrawArraysInstancedARB(mode, 0, vertices, instances);
    else
        glDrawArrays(mode, 0, vertices);
#else
    if (mCapabilities.INSTANCING_DRAW)
        glDrawArraysInstancedEXT(mode, 0, vertices, instances);
    else
        glDrawArrays(mode, 0, vertices);
#endif
}

void PdrShaderCompileContext::DrawTileElements([[maybe_unused]] GLenum mode, [[maybe_unused]] GLsizei indices,
                                               [[maybe_unused]] GLsizei instances)
{
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    glDrawElementsInstanced(mode, indices, GL_UNSIGNED_INT, nullptr, instances);
#elif defined(V_GL_API_GL2)
    if (mCapabilities.INSTANCING_DRAW)
        glDrawElementsInstancedARB(mode, indices, GL_UNSIGNED_INT, nullptr, instances);
    else
        glDrawElements(mode, indices, GL_UNSIGNED_INT, nullptr);
#endif
}

bool PdrShaderCompileContext::MakeTileProgram(const PdrShaderBuild& build)
{
    if (mTileProgram && mTileProgramOf.lock() == build.mProgram)
        return true;
    auto program = std::make_shared<GLProgramObject>(glCreateProgram());
    for (int stage = 0; stage < STAGE_COUNT; ++stage) {
        const PdrShaderBuild::Stage& built = build.mStages[static_cast<size_t>(stage)];
        if (!built.mShader)
            continue;
        std::string ignored;
        const GLuint shader = CompileShaderObject(stage, built.mText ? *built.mText : std::string(), ignored);
        if (!shader)
            return false;
        // Goes with the program.
        glAttachShader(program->mName, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program->mName);
    GLint status = GL_FALSE;
    glGetProgramiv(program->mName, GL_LINK_STATUS, &status);
    if (status != GL_TRUE)
        return false;
    // The one before goes once the new one is in use.
    glUseProgram(program->mName);
    mTileProgram = std::move(program);
    mTileProgramOf = build.mProgram;
    return true;
}

void PdrShaderCompileContext::LeaveTileContext()
{
    if (mTileNative)
        mNative->MakeCurrent();
}

void PdrShaderCompileContext::LearnRenderer()
{
    if (mRendererKnown)
        return;
    mRendererKnown = true;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "";
    if (name.find("softpipe") != std::string::npos) {
        mDrawsOnCallingThread = true;
        return;
    }
    if (name.find("llvmpipe") == std::string::npos)
        return;
    mVertexWorkOnCallingThread = true;
    // As llvmpipe counts its threads: one per online processor unless told otherwise, none meaning that the
    // calling thread draws. Only as many as the process may run on draw at once.
    const char* setting = std::getenv("LP_NUM_THREADS");
    const long threads = setting ? std::strtol(setting, nullptr, 10) : ::sysconf(_SC_NPROCESSORS_ONLN);
    mDrawsOnCallingThread = threads <= 0;
    mDrawThreads = static_cast<int32_t>(std::clamp<long>(threads, 1, UsableProcessors()));
}

PdrShaderCompileContext::TileTime PdrShaderCompileContext::FinishTileDraw()
{
    LearnRenderer();
    // From the flush on, not from the draw call: the driver's preparation of the program there holds up no
    // other context's drawing.
    const uint64_t sideDraw = RenderContext::BeginSideDraw();
    // The fence comes here, not with the draw: a software driver draws when the fence flushes the draw.
    GLsync fence = nullptr;
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
#elif defined(V_GL_API_GL2)
    if (gl::ext::GL_ARB_sync.mLoaded)
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
#endif
    if (fence) {
#if !defined(V_GL_API_ES2)
        // The first wait flushes the draw; a wait that times out is taken again.
        constexpr GLuint64 kWaitNanoseconds = 100'000'000;
        GLenum status = GL_TIMEOUT_EXPIRED;
        while (status == GL_TIMEOUT_EXPIRED)
            status = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
        glDeleteSync(fence);
#endif
    } else {
        glFinish();
    }
    TileTime time;
    time.mThreads = mDrawThreads;
    // A driver that draws on this thread draws one context at a time: its processor time leaves out the wait
    // for the frame loop's drawing, and, unlike its timer, the time others took the processor from it.
    const std::chrono::nanoseconds processor = ThreadProcessorTime() - mDrawProcessorStart;
    if (mDrawsOnCallingThread) {
        time.mTime = processor;
        time.mOwn = true;
    } else if (const std::optional<std::chrono::nanoseconds> timed = mTimer->Read(true)) {
        // A software driver's timer times only its threads' rasterizing: the stages before the fragments ran
        // on this thread, at the draw call.
        time.mTime = *timed + (mVertexWorkOnCallingThread ? processor : std::chrono::nanoseconds::zero());
        time.mOwn = true;
    } else {
        time.mTime = std::chrono::steady_clock::now() - mDrawStart;
    }
    RenderContext::EndSideDraw(sideDraw, time.mTime);
    for (GLint location : mTileAttributes)
        if (location >= 0)
            glDisableVertexAttribArray(static_cast<GLuint>(location));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
#if !defined(V_GL_API_ES2)
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
#endif
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    glBindVertexArray(0);
#endif
    glUseProgram(0);
    BindTileFramebuffer(0);
    LeaveTileContext();
    return time;
}

} // namespace v::V_GL_NAMESPACE
