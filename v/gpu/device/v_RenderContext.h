#pragma once

#include "v/core/math/v_Color.h"
#include "v/gpu/device/v_PrimitiveType.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_TextureFormat.h"

#include <Poco/Buffer.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Stopwatch.h>
#include <Poco/ThreadLocal.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class RenderDevice;
class RenderTarget;
class Texture;
class Texture2D;
class TextureResource;
class VertexBuffer;
class IndexBuffer;
class VertexFormat;
class Buffer;
class Shader;

using RenderContextSettings = std::unordered_map<std::string, Poco::Dynamic::Var>;

// Limits and feature flags of a device, filled once by the back end's initialisation.
struct RenderDeviceCapabilities {
    int32_t MAX_VIEWPORT_DIMS[2] = {0, 0};
    int32_t MAX_TEXTURE_SIZE = 0;
    int32_t MAX_CUBE_MAP_TEXTURE_SIZE = 0;
    int32_t MAX_TEXTURE_UNITS = 0;
    int32_t MAX_TEXTURE_UNITS_VERTEX = 0;
    int32_t MAX_TEXTURE_UNITS_TESS_CONTROL = 0;
    int32_t MAX_TEXTURE_UNITS_TESS_EVAL = 0;
    int32_t MAX_TEXTURE_UNITS_GEOMETRY = 0;
    int32_t MAX_TEXTURE_UNITS_FRAGMENT = 0;
    int32_t MAX_TEXTURE_UNITS_COMPUTE = 0;
    int32_t MAX_VERTEX_ATTRIBUTES = 0;
    bool FRAMEBUFFER_OBJECT = false;
    int32_t MAX_SAMPLES = 0;
    int32_t MAX_DRAW_BUFFERS = 0;
    int32_t MAX_RENDERBUFFER_SIZE = 0;
    bool TEXTURE_DEPTH = false;
    bool TEXTURE_ARRAY = false;
    int32_t TEXTURE_ARRAY_MAX_LAYERS = 0;
    bool TEXTURE_SWIZZLE = false;
    bool TEXTURE_SAMPLER = false;
    bool TEXTURE_STORAGE = false;
    bool TEXTURE_SHADER_STORE = false;
    bool BUFFER_STORAGE = false;
    bool BUFFER_SHADER_STORE = false;
    bool INSTANCING_DRAW = false;
    bool SHADER_GEOMETRY = false;
    bool SHADER_TESSELLATION = false;
    bool SHADER_COMPUTE = false;
    bool SHADER_SPIRV = false;
    bool TIMER_QUERY = false;
    bool DEBUG_MARKER = false;
    bool DEBUG_LABEL = false;
    bool DEBUG_OUTPUT = false;
};

// Source factors; destination factors share the numbers, with 2 and 3 naming the source colour.
enum BlendFactor : int32_t {
    BLEND_ZERO = 0,
    BLEND_ONE = 1,
    BLEND_DST_COLOR = 2,
    BLEND_SRC_COLOR = 2,
    BLEND_ONE_MINUS_DST_COLOR = 3,
    BLEND_ONE_MINUS_SRC_COLOR = 3,
    BLEND_SRC_ALPHA = 4,
    BLEND_ONE_MINUS_SRC_ALPHA = 5,
    BLEND_DST_ALPHA = 6,
    BLEND_ONE_MINUS_DST_ALPHA = 7,
    BLEND_SRC_ALPHA_SATURATE = 8,
};

enum BlendEquation : int32_t {
    BLEND_ADD = 0,
    BLEND_SUBTRACT = 1,
    BLEND_REVERSE_SUBTRACT = 2,
    BLEND_MIN = 3,
    BLEND_MAX = 4,
};

// Depth and stencil comparison, in the project file's order (not GL's).
enum CompareFunction : int32_t {
    COMPARE_NEVER = 0,
    COMPARE_ALWAYS = 1,
    COMPARE_LESS = 2,
    COMPARE_LESS_EQUAL = 3,
    COMPARE_EQUAL = 4,
    COMPARE_GREATER_EQUAL = 5,
    COMPARE_GREATER = 6,
    COMPARE_NOT_EQUAL = 7,
};

enum StencilOperation : int32_t {
    STENCIL_KEEP = 0,
    STENCIL_ZERO = 1,
    STENCIL_REPLACE = 2,
    STENCIL_INCR = 3,
    STENCIL_INCR_WRAP = 4,
    STENCIL_DECR = 5,
    STENCIL_DECR_WRAP = 6,
    STENCIL_INVERT = 7,
};

struct BlendState {
    bool enabled = false;
    int32_t srcBlendRGB = BLEND_SRC_ALPHA;
    int32_t dstBlendRGB = BLEND_ONE_MINUS_SRC_ALPHA;
    int32_t srcBlendA = BLEND_ONE;
    int32_t dstBlendA = BLEND_ONE_MINUS_SRC_ALPHA;
    int32_t equationRGB = BLEND_ADD;
    int32_t equationA = BLEND_ADD;
};

struct DepthTestState {
    bool enabled = false;
    int32_t func = COMPARE_LESS;
};

struct CullState {
    bool enabled = false;
    // True culls back faces, false front faces; the winding stays counter-clockwise.
    bool ccw = true;
};

// A rectangle with the origin at the top left of the target, y downwards.
struct ScissorState {
    bool enabled = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct PolygonOffsetState {
    bool enabled = false;
    float factor = 0.0f;
    float units = 0.0f;
};

struct StencilFace {
    int32_t fail = STENCIL_KEEP;
    int32_t depthFail = STENCIL_KEEP;
    int32_t pass = STENCIL_KEEP;
    int32_t func = COMPARE_ALWAYS;
    int32_t ref = 0;
    int32_t mask = 255;
};

struct StencilState {
    bool enabled = false;
    StencilFace front;
    StencilFace back;
};

struct ColorMask {
    bool r = true;
    bool g = true;
    bool b = true;
    bool a = true;
};

// How fragments are tested, blended and written.
struct RenderState {
    BlendState mBlend;
    DepthTestState mDepthTest;
    CullState mCull;
    ScissorState mScissor;
    PolygonOffsetState mPolygonOffset;
    StencilState mStencil;
    ColorMask mColorMask;
    bool mDepthWrite = false;
    double mDepthNear = 0.0;
    double mDepthFar = 1.0;
};

// What a clear clears and with which values.
struct ClearState {
    enum Flags : int32_t {
        CLEAR_COLOR = 1,
        CLEAR_DEPTH = 2,
        CLEAR_STENCIL = 4,
    };

    ScissorState mScissor;
    int32_t mFlags = CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL;
    ColorRGBA mColor{0.0f, 0.0f, 0.0f, 1.0f};
    double mDepth = 1.0;
    int32_t mStencil = 0;
    ColorMask mColorMask;
    // A depth clear writes only with this set.
    bool mDepthWrite = true;
    uint32_t mStencilMask = 0xFFFFFFFFu;
};

// One draw: render state, vertex format, buffers and the shaders of the six stages (vertex .. compute).
struct DrawState {
    static constexpr int STAGE_COUNT = ShaderStage::COUNT;
    static constexpr int STREAM_COUNT = 8;

    RenderState mRenderState;
    VertexFormat* mVertexFormat = nullptr;
    IndexBuffer* mIndexBuffer = nullptr;
    Shader* mShaders[STAGE_COUNT] = {};
    VertexBuffer* mVertexBuffers[STREAM_COUNT] = {};
};

// One compute dispatch; storage buffer slot i is bound at binding point i.
struct ComputeState {
    static constexpr int BUFFER_COUNT = 8;

    uint32_t mGroups[3] = {1, 1, 1};
    // The local size the compute pass writes into its own shader text; the back ends do not read it.
    uint32_t mThreads[3] = {1, 1, 1};
    Shader* mShader = nullptr;
    Buffer* mBuffers[BUFFER_COUNT] = {};
};

// The window being drawn in the application's frame step: the measure of viewports and scissor rectangles
// when no offscreen target is bound. Set by the application's displays; the back ends only read it.
class RenderSurface {
public:
    virtual int32_t GetSurfaceHeight() const = 0;
    virtual float GetSurfaceScale() const = 0;

    static RenderSurface* GetRendering();
    // Null outside the frame step.
    static void SetRendering(RenderSurface* surface);

protected:
    ~RenderSurface() = default;
};

// Pixels of a texture as a read-back left them. Turning them into the texture's own layout (FinishTextureRead)
// is left to whoever takes them, so that it can run off the frame loop.
struct TextureReadBack {
    std::unique_ptr<Poco::Buffer<char>> mData;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Components per pixel in mData; 0 when mData is final as it stands.
    int32_t mStride = 0;
    // Components are 4-byte floats rather than bytes.
    bool mFloats = false;
    // Rows as GL gives them, the first row of the texture's buffer first.
    bool mBottomUp = true;
    // Components per pixel of the result, and where each comes from in a pixel of mData.
    int32_t mCount = 0;
    int32_t mSource[4] = {0, 1, 2, 3};
};

// Read-back buffers handed back once their pixels are used, taken again by the next read-back of the same
// size: memory that stays mapped spares the frame loop faulting a large picture's pages in at every export.
// A few tens of MiB are kept; both may be called on any thread.
std::unique_ptr<Poco::Buffer<char>> TakeReadBuffer(size_t size);
void RecycleReadBuffer(std::unique_ptr<Poco::Buffer<char>> buffer);
// A buffer of the size made and its pages touched, kept for the next TakeReadBuffer of that size whatever its
// size: a large picture's pages take a hundred milliseconds and more to fault in, which a read on the frame loop
// must not pay. Slow; called off the frame loop. False when the memory cannot be had.
bool PrepareReadBuffer(size_t size);
bool HasReadBuffer(size_t size);

// What ReadTexture gives for the same texture: bytes, mCount per pixel, the buffer's last row first. Null when
// the data is shorter than its size says.
std::unique_ptr<Poco::Buffer<char>> FinishTextureRead(TextureReadBack& read);

// Through a render context one window is drawn. Each back end derives its own.
class RenderContext {
public:
    RenderContext(RenderDevice* device, const RenderContextSettings& settings);
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;
    virtual ~RenderContext();

    virtual void UpdateVertexBuffer(VertexBuffer* buffer) = 0;
    virtual void UpdateIndexBuffer(IndexBuffer* buffer) = 0;
    // The texture's pixels read back; owned by the caller. Null where the back end cannot read back.
    virtual Poco::Buffer<char>* ReadTexture(TextureResource* texture);
    // A read-back that the device finishes while frames go on: started in one frame and taken in a later one,
    // so the frame loop never waits for the device. StartTextureRead gives 0 where nothing can be read.
    // TakeTextureRead gives Pending until the pixels are there; with wait it waits for them. A read that is
    // Done or Failed is forgotten; one that will not be taken is cancelled. Reads are numbered across contexts,
    // so a number never names another context's read.
    enum class ReadState { Pending, Done, Failed };
    virtual uint64_t StartTextureRead(TextureResource* texture);
    // The bytes of the buffer that StartTextureRead takes with TakeReadBuffer for the texture; 0 where it takes
    // none of that pool.
    virtual size_t GetTextureReadSize(TextureResource* texture);
    virtual ReadState TakeTextureRead(uint64_t read, TextureReadBack& out, bool wait);
    virtual void CancelTextureRead(uint64_t read);
    // The source's pixels copied on the device into the destination, of the same size and format, as they stand
    // in this frame: a read-back of the destination later gives this frame's picture. False where the back end
    // cannot copy them.
    virtual bool CopyTexture(TextureResource* source, TextureResource* destination);
    virtual void UpdateTexture(TextureResource* texture, int level, int x, int y, int width, int height,
                               TextureFormat format, const void* pixels) = 0;
    virtual void UpdateTextureRegion(TextureResource* texture, int level, int x, int y, int width, int height,
                                     TextureFormat format, const void* image) = 0;
    // Moves the texture of a sliced resource on by the frame's slice; true once it holds complete pixels
    // (storage alone for a resource without a pixel buffer). Back ends that upload at once are always ready.
    virtual bool PrepareTexture(TextureResource* texture);
    virtual bool MakeCurrent();
    virtual void FinishFrame();
    virtual void SwapBuffers() = 0;
    virtual void Draw(PrimitiveType primitiveType, int first, int count, DrawState* state, int instances) = 0;
    virtual void Clear(const ClearState& state) = 0;
    virtual void Dispatch(ComputeState* state);

    // Starts a frame: resets the counters and the frame clock; true when the caller may draw.
    bool BeginFrame();
    // Ends a frame and records its time; call SwapBuffers afterwards.
    void EndFrame();
    // The same as Dispatch, under the name the document renderer uses.
    void DispatchCompute(ComputeState* state) { Dispatch(state); }

    // Times the device's work for what is drawn between the two calls. The stop waits until that work has
    // ended, so that a frame held up by it is held up there, and gives its time in nanoseconds: the device's
    // own where the back end has a timer query that times a whole target; elsewhere the wall time less the
    // time this thread ran, or waited to run, before it waited for the work. Neither counts what the driver
    // does on this thread before it draws (preparing a program at its first draw, the fixed cost of a draw),
    // however busy the machine, unless threadWork asks for it: a driver that runs vertex, geometry and
    // tessellation stages on the calling thread does a pass's own work there. Its waits to run never count.
    virtual void StartDrawTimer(bool threadWork = false);
    virtual uint64_t StopDrawTimer();

    // Makes target current, keeping the previous non-null target on the stack.
    void PushRenderTarget(RenderTarget* target);
    // Makes the top of the stack current again; the window when the stack is empty.
    void PopRenderTarget();

    // The render context last made current on the calling thread.
    static RenderContext* GetCurrent();

    uint32_t mDefaultFramebuffer = 0;
    RenderDevice* mDevice;
    RenderDeviceCapabilities mCapabilities;
    RenderContextSettings mSettings;
    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;
    // x, y, width, height with the origin at the top left.
    int32_t mViewport[4] = {0, 0, 0, 0};
    RenderTarget* mRenderTarget = nullptr;
    std::vector<RenderTarget*> mRenderTargetStack;
    uint64_t mVertexCount = 0;
    uint64_t mDrawCount = 0;
    double mFrameTime = 0.0;
    Poco::Stopwatch mStopwatch;

protected:
    static void SetCurrent(RenderContext* context);
    // How long the calling thread has run and waited to run: Linux's scheduler statistics, or its processor
    // time alone (and no wait) where they cannot be read.
    struct ThreadTimes {
        std::chrono::nanoseconds mRan{0};
        std::chrono::nanoseconds mWaited{0};
        std::chrono::nanoseconds Busy() const { return mRan + mWaited; }
    };
    static ThreadTimes CallingThreadTimes();
    // The wall time since StartDrawTimer less the thread's busy time from then until it began to wait, less the
    // time the threads that drew waited for a processor after that (loadWait), and less the time other
    // contexts' draws held the device meanwhile.
    uint64_t DrawTimeWithoutThreadWork(std::chrono::nanoseconds busyUntilWait,
                                       std::chrono::nanoseconds loadWait = std::chrono::nanoseconds::zero()) const;

public:
    // The compile worker's test draws, on a device that may draw one context at a time: a frame's draws that
    // wait behind them (and behind their thread's waits for a processor) are not slow for it. BeginSideDraw gives
    // what EndSideDraw takes, with the draw's own time; both are called on the thread that draws.
    static uint64_t BeginSideDraw();
    static void EndSideDraw(uint64_t ticket, std::chrono::nanoseconds own);
    // How long side draws that ended after that moment of the steady clock may have held the device since.
    static std::chrono::nanoseconds SideDrawTimeSince(int64_t since);

protected:
    static uint64_t NextReadNumber();

private:
    static Poco::ThreadLocal<RenderContext*> sCurrent;
    // Reads of back ends that read at once, kept until they are taken.
    std::unordered_map<uint64_t, std::unique_ptr<Poco::Buffer<char>>> mFinishedReads;
    std::chrono::steady_clock::time_point mDrawTimerStart;
    std::chrono::nanoseconds mDrawTimerBusyStart{0};
    int64_t mDrawTimerSince = 0;

protected:
    bool mDrawTimerThreadWork = false;
    // What the stop takes out of the wall time of this thread's times: what it waited to run, and what it ran
    // unless its work counts.
    std::chrono::nanoseconds NotCounted(const ThreadTimes& times) const
    {
        return mDrawTimerThreadWork ? times.mWaited : times.Busy();
    }
};

// An offscreen target: a depth texture and up to 16 colour textures, none owned.
class RenderTarget {
public:
    static constexpr int MAX_COLOR_TEXTURES = 16;

    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget();

    void SetColorTexture(int index, Texture2D* texture, bool draw);
    Texture2D* GetColorTexture(int index) const { return mColorTextures[index]; }
    void SetDepthTexture(Texture2D* texture) { mDepthTexture = texture; }
    Texture2D* GetDepthTexture() const { return mDepthTexture; }
    bool GetDraw(int index) const { return mDraw[static_cast<size_t>(index)]; }
    void SetDraw(int index, bool draw) { mDraw[static_cast<size_t>(index)] = draw; }
    void SetDrawAll(bool draw);
    bool HasColorTexture() const;
    bool HasDepthTexture() const { return mDepthTexture != nullptr; }
    // The smallest width and the smallest height of the attachments, taken independently; 0 x 0 when empty.
    void GetSize(int32_t& width, int32_t& height) const;

    Texture2D* mDepthTexture = nullptr;
    Texture2D* mColorTextures[MAX_COLOR_TEXTURES] = {};
    std::bitset<MAX_COLOR_TEXTURES> mDraw;
};

} // namespace v
