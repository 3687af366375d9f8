#pragma once

#include <Poco/Buffer.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Stopwatch.h>
#include <Poco/ThreadLocal.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace v {

class RenderDevice;
class RenderTarget;
class Texture2D;
class TextureResource;
class VertexBuffer;
class IndexBuffer;
class DrawState;
class ClearState;
class ComputeState;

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
    virtual void UpdateTexture(TextureResource* texture, int level, int x, int y, int width, int height, int format,
                               const void* pixels) = 0;
    virtual void UpdateTextureRegion(TextureResource* texture, int level, int x, int y, int width, int height,
                                     int format, const void* image) = 0;
    virtual bool MakeCurrent();
    virtual void FinishFrame();
    virtual void SwapBuffers() = 0;
    virtual void Draw(int primitiveType, int first, int count, DrawState* state, int instances) = 0;
    virtual void Clear(const ClearState& state) = 0;
    virtual void Dispatch(ComputeState* state);

    // Starts a frame: resets the counters and the frame clock; true when the caller may draw.
    bool BeginFrame();
    // Ends a frame and records its time; call SwapBuffers afterwards.
    void EndFrame();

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
    uint64_t mVertexCount = 0;
    uint64_t mDrawCount = 0;
    double mFrameTime = 0.0;
    Poco::Stopwatch mStopwatch;

protected:
    static void SetCurrent(RenderContext* context);

private:
    static Poco::ThreadLocal<RenderContext*> sCurrent;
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
