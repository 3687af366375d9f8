#pragma once

#include "v/gpu/gl/native/v_NativeRenderContext_GLFW.h"
#include "v/gpu/gl/v_DrawTimer_GL.h"
#include "v/gpu/gl/v_Shader_GL.h"

#include "v/gpu/device/v_ShaderCompileContext.h"

#include <array>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace v::V_GL_NAMESPACE {

class PdrRenderDevice;

// A program a compile context linked, with the texts and compiled stages it was linked from.
class PdrShaderBuild : public ShaderBuild {
public:
    struct Stage {
        // As prepared for this back end, shared with what the device keeps of it; null where the program
        // has no such stage.
        std::shared_ptr<const std::string> mText;
        // Null for a stage this back end draws without.
        std::shared_ptr<GLShaderObject> mShader;
    };

    std::array<Stage, STAGE_COUNT> mStages;
    std::shared_ptr<GLProgramObject> mProgram;
};

// A hidden window whose GL context shares programs with the device's, for compiling on another thread.
// Mesa compiles on the calling thread, so the thread that attaches it does the driver's work.
class PdrShaderCompileContext : public ShaderCompileContext {
public:
    // The calling thread keeps its current context.
    explicit PdrShaderCompileContext(PdrRenderDevice& device);
    ~PdrShaderCompileContext() override;

    bool HasWindow() const { return mNative->mWindow != nullptr; }

    bool IsThreaded() const override { return true; }
    void Attach() override;
    void Detach() override;
    bool CompileShader(int stage, const std::string& source, std::string& log) override;
    std::unique_ptr<ShaderBuild> LinkProgram(const std::string (&sources)[STAGE_COUNT], std::string& log) override;
    bool StartTileDraw(const ShaderBuild& build, const Tile& tile) override;
    TileTime FinishTileDraw() override;

private:
    struct Compiled {
        int mStage = 0;
        std::string mText;
        std::string mLog;
        std::shared_ptr<GLShaderObject> mShader;
    };

    // The compile of a prepared text: one of the last few, or made now.
    const Compiled& Compile(int stage, const std::string& text);
    // Deletes what tile draws draw into and with, in the context that is current.
    void DeleteTileObjects();
    // Makes mTileProgram from the build's texts in mTileNative, unless it was made for this build already.
    bool MakeTileProgram(const PdrShaderBuild& build);
    // Binds the sample's indices, uploaded once per sample; false where 32-bit indices cannot be drawn.
    bool BindTileIndices(const std::shared_ptr<const std::vector<uint32_t>>& indices);
    void DrawTileArrays(GLenum mode, GLsizei vertices, GLsizei instances);
    void DrawTileElements(GLenum mode, GLsizei indices, GLsizei instances);
    // Back to this context after a tile draw in mTileNative.
    void LeaveTileContext();
    // Reads, at the first tile draw, how the driver draws.
    void LearnRenderer();

    std::unique_ptr<PdrNativeRenderContext> mNative;
    RenderDeviceCapabilities mCapabilities;
    GLFWwindow* mPrevious = nullptr;
    // Newest first. A pass's other stages are linked with every edit of one: each compiles once.
    std::list<Compiled> mCompiled;
    // What tile draws draw into and with, made at the first and kept while tiles keep their format.
    GLuint mTileTexture = 0;
    GLuint mTileFramebuffer = 0;
    GLuint mTileQuad = 0;
    GLuint mTileVertexArray = 0;
    GLuint mTileIndices = 0;
    std::weak_ptr<const std::vector<uint32_t>> mTileIndicesOf;
    TextureFormat mTileFormat = TextureFormat::NONE;
    GLint mTileAttributes[3] = {-1, -1, -1};
    // The program drawn last stays alive until another is drawn: on OpenGL ES, where nothing stands in for
    // program 0, Mesa's state keeps pointing at it, and its deletion on another thread crashed the next draw.
    std::shared_ptr<GLProgramObject> mLastTileProgram;
    // On OpenGL ES 2 tiles are drawn in a hidden context of their own that shares nothing, with a program
    // compiled there from the build's texts: Mesa's software driver crashed draws of a context sharing with
    // the device's while that one drew on another thread. Null on the other back ends, which draw tiles here
    // with the build's own program. The tile objects above then live in it.
    std::unique_ptr<PdrNativeRenderContext> mTileNative;
    std::shared_ptr<GLProgramObject> mTileProgram;
    std::weak_ptr<GLProgramObject> mTileProgramOf;
    // Times tile draws in the context that draws them, made at the first.
    std::unique_ptr<PdrDrawTimer> mTimer;
    // When the draw started, on the clock and in the calling thread's processor time.
    std::chrono::steady_clock::time_point mDrawStart;
    std::chrono::nanoseconds mDrawProcessorStart{};
    // Read at the first tile draw: a software driver without threads of its own draws on the caller's thread,
    // and one with threads draws a target's tiles on each of them.
    bool mRendererKnown = false;
    bool mDrawsOnCallingThread = false;
    bool mVertexWorkOnCallingThread = false;
    int32_t mDrawThreads = 1;
};

} // namespace v::V_GL_NAMESPACE
