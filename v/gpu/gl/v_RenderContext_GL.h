#pragma once

#include "v/gpu/gl/v_DrawTimer_GL.h"
#include "v/gpu/gl/v_GL.h"
#include "v/gpu/gl/v_Shader_GL.h"
#include "v/gpu/gl/native/v_NativeRenderContext_GLFW.h"

#include "v/gpu/device/v_RenderContext.h"

#include <Poco/Logger.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v::V_GL_NAMESPACE {

// The GL mode of a primitive; a type out of range draws triangles, and GL2 and ES2 draw no patches.
GLenum PrimitiveMode(PrimitiveType primitive);

class PdrRenderDevice;
class PdrProgram;
class PdrTexture;
class PdrSampler;
class PdrUniform;
struct GLTextureFormat;

// One GL buffer of the device; a framework buffer has a ring of them.
class PdrBuffer {
public:
    PdrBuffer(PdrRenderDevice* device, const Buffer* buffer);
    PdrBuffer(const PdrBuffer&) = delete;
    PdrBuffer& operator=(const PdrBuffer&) = delete;
    ~PdrBuffer();

    // Copies the whole buffer when it was written or has no storage yet; the record is bound to target.
    void Upload(Buffer* buffer, GLenum target);

    PdrRenderDevice* mDevice;
    GLuint mName = 0;
    uint64_t mSize;
    bool mStorageCreated = false;
    // Immutable storage without the dynamic flag cannot take new data; such a record is remade.
    bool mStorageDynamic = false;
};

// A framebuffer object of one context for one render target, with what it has attached.
class PdrFramebuffer {
public:
    explicit PdrFramebuffer(int32_t colorSlots);
    PdrFramebuffer(const PdrFramebuffer&) = delete;
    PdrFramebuffer& operator=(const PdrFramebuffer&) = delete;
    ~PdrFramebuffer();

    void AttachColor(int slot, PdrTexture* texture);
    void AttachDepth(PdrTexture* texture);

    int32_t mColorSlots;
    GLuint mName = 0;
    std::vector<PdrTexture*> mColor;
    PdrTexture* mDepth = nullptr;
};

// The back end's render context: one window, its GL context and the cache of what it has set.
class PdrRenderContext : public RenderContext {
public:
    PdrRenderContext(PdrRenderDevice* device, const RenderContextSettings& settings);
    ~PdrRenderContext() override;

    void UpdateVertexBuffer(VertexBuffer* buffer) override;
    void UpdateIndexBuffer(IndexBuffer* buffer) override;
    Poco::Buffer<char>* ReadTexture(TextureResource* texture) override;
    uint64_t StartTextureRead(TextureResource* texture) override;
    size_t GetTextureReadSize(TextureResource* texture) override;
    ReadState TakeTextureRead(uint64_t read, TextureReadBack& out, bool wait) override;
    void CancelTextureRead(uint64_t read) override;
    bool CopyTexture(TextureResource* source, TextureResource* destination) override;
    void UpdateTexture(TextureResource* texture, int level, int x, int y, int width, int height,
                       TextureFormat format, const void* pixels) override;
    void UpdateTextureRegion(TextureResource* texture, int level, int x, int y, int width, int height,
                             TextureFormat format, const void* image) override;
    bool PrepareTexture(TextureResource* texture) override;
    bool MakeCurrent() override;
    void FinishFrame() override;
    void SwapBuffers() override;
    void Draw(PrimitiveType primitiveType, int first, int count, DrawState* state, int instances) override;
    void Clear(const ClearState& state) override;
    void Dispatch(ComputeState* state) override;
    void StartDrawTimer(bool threadWork = false) override;
    uint64_t StopDrawTimer() override;

    // False when the native context got no window; the device refuses such a context.
    bool HasWindow() const { return mNativeContext && mNativeContext->mWindow; }
    // Makes this context's GL context current without touching the current render context.
    void MakeNativeCurrent();
    // The device is going away: nothing of it is touched any more.
    void DetachDevice() { mPdrDevice = nullptr; }

    // Release hooks of the device; the context's own GL context must be current.
    void ForgetBuffer(PdrBuffer* buffer);
    void ForgetProgram(PdrProgram* program);
    void ForgetTexture(PdrTexture* texture);
    void ForgetRenderTarget(const RenderTarget* target);
    void ReleaseAll();

    // State cache: each issues its GL call only when the value differs from what this context last set.
    void ApplyRenderState(const RenderState& state);
    void ApplyClearState(const ClearState& state);
    void ApplyViewport();
    void ApplyBlendState(const BlendState& state);
    void ApplyDepthTest(const DepthTestState& state);
    void ApplyCullState(const CullState& state);
    void ApplyScissor(const ScissorState& state);
    void ApplyPolygonOffset(const PolygonOffsetState& state);
    void ApplyStencilState(const StencilState& state);
    void ApplyStencilFace(const StencilFace& face, bool front);
    void SetColorMask(bool r, bool g, bool b, bool a);
    void SetDepthMask(bool write);
    void SetDepthRange(double nearValue, double farValue);
    // A framework rectangle in GL window coordinates of the current target.
    void ConvertRect(const int32_t in[4], GLint out[4]) const;

    void UseProgram(PdrProgram* program);
    void BindArrayBuffer(PdrBuffer* buffer);
    void BindElementBuffer(PdrBuffer* buffer);
    void SetActiveTextureUnit(int unit);
    void SetAttribArrayEnabled(int index, bool on);
    int FindBoundTexture(const PdrTexture* texture) const;
    // Gives a texture its storage on the scratch unit when it has none yet.
    void EnsureTextureCreated(PdrTexture* texture);

    void BindRenderTarget();
    PdrFramebuffer* GetFramebuffer(const RenderTarget* target);
    void BindFramebuffer(PdrFramebuffer* framebuffer);

    PdrRenderDevice* mPdrDevice;
    Poco::Logger& mLogger;
    PdrNativeRenderContext* mNativeContext = nullptr;
    GLuint mVertexArray = 0;

    // Binding cache.
    PdrProgram* mProgram = nullptr;
    PdrBuffer* mArrayBuffer = nullptr;
    PdrBuffer* mElementBuffer = nullptr;
    int mActiveUnit = -1;
    std::vector<PdrTexture*> mUnitTextures;
    std::vector<PdrSampler*> mUnitSamplers;
    std::vector<bool> mEnabledArrays;
    std::vector<bool> mUsedArrays; // scratch of the draw's attribute setup, kept to spare an allocation per draw
    // Render-state cache; the scissor is held after conversion.
    GLint mViewportCache[4] = {0, 0, 0, 0};
    GLint mScissorCache[4] = {0, 0, 0, 0};
    float mClearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    double mClearDepth = 1.0;
    int32_t mClearStencil = 0;
    RenderState mState;
    // Framebuffer cache.
    std::unordered_map<const RenderTarget*, std::unique_ptr<PdrFramebuffer>> mFramebuffers;
    PdrFramebuffer* mBoundFramebuffer = nullptr;

private:
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    // ES has no glGetTexImage: the texture is attached to a framebuffer of its own and read with
    // glReadPixels, which every ES framebuffer serves in RGBA bytes. Writes the components of the format,
    // bottom row first, as glGetTexImage does; false, logged, where the texture cannot be read.
    bool ReadThroughFramebuffer(PdrTexture* texture, const GLTextureFormat& format, GLsizei width, GLsizei height,
                                char* out);
    // The glReadPixels of it, in RGBA bytes or floats as GL gives them, into out or, with null, into the bound
    // pixel-pack buffer.
    bool ReadPixelsThroughFramebuffer(PdrTexture* texture, const GLTextureFormat& format, GLsizei width,
                                      GLsizei height, bool floats, void* out);
#endif

    // A read-back in flight: the pixels go into a pixel-pack buffer and are copied out once its fence has
    // signalled. Without buffers and fences (ES2) the pixels are read at once, and only their conversion is
    // left for later.
    struct PendingRead {
        GLuint mBuffer = 0;
        GLsync mFence = nullptr;
        size_t mSize = 0;
        // Bytes already copied out of the buffer: a large picture is copied over several frames.
        size_t mCopied = 0;
        TextureReadBack mPixels;
    };
    // The layout and size of the texture's read-back; false where it cannot be read.
    bool DescribeRead(TextureResource* texture, PendingRead& pending) const;
    bool HasReadFences() const;
    // Reads straight into memory, without a pixel buffer and a fence.
    bool ReadsAtOnce();
    // -1 until asked.
    int mSoftwareDriver = -1;
    void DeletePendingRead(PendingRead& read);
    std::unordered_map<uint64_t, PendingRead> mPendingReads;
    // The pixel-pack buffer of the last read, kept for the next of its size.
    GLuint mSparePackBuffer = 0;
    size_t mSparePackSize = 0;

    // One sampler uniform of a draw or dispatch. Entries that share a GPU texture and sampler state share
    // a unit; the order number keeps units and uniforms in a stable order after sorting.
    struct TexturePlanEntry {
        PdrTexture* mGPU;
        uint64_t mSamplerHash;
        uint32_t mOrder;
        const Texture* mTexture;
        PdrUniform* mUniform;
    };

    void Init();
    void ApplyDrawState(DrawState* state, PdrProgram* program);
    // Plans a sampler parameter's texture when it has a picture to sample; otherwise the sampler stays unfed.
    void PlanSampler(const ShaderParameter& value, PdrUniform* uniform);
    void AddToTexturePlan(PdrTexture* gpu, const Texture* texture, PdrUniform* uniform);
    // Binds and empties the plan.
    void BindTextures();
    // Reserves the highest units for the empty textures and makes them; returns how many units it took.
    int MakeEmptyTextures(int units);
    // Points every sampler of the program that the plan did not feed at the empty unit of its kind.
    void BindEmptyTextures(PdrProgram* program);

    // Keeps the program of the draw or dispatch that just ran in place of the one before it.
    static void KeepProgram(std::shared_ptr<GLProgramObject>& kept, const PdrProgram& program);

    // The programs of the last draw and of the last dispatch, kept from deletion until another takes their
    // place or the context goes. Mesa's software driver holds on to them after they are unbound (a dispatch's
    // until the next dispatch), with the code that each context of the share group made for them; a program
    // deleted meanwhile is no longer seen when another of those contexts (the compile worker's) goes, and
    // its code is later handed back to that destroyed context, which wrote into freed memory.
    std::shared_ptr<GLProgramObject> mLastDrawnProgram;
    std::shared_ptr<GLProgramObject> mLastDispatchedProgram;
    // Kept between draws so that planning the texture units allocates nothing per frame.
    std::vector<TexturePlanEntry> mTexturePlan;
    // The unit each sampler kind reads when nothing feeds it: above the plan's units and the scratch unit,
    // so nothing else is ever bound there. -1 when the context has no unit to spare.
    std::array<GLint, SAMPLER_KIND_COUNT> mEmptyUnits{};
    // 1x1 opaque black textures of the kinds that have a texture target; the other kinds' units hold
    // nothing, and GL defines an incomplete texture to read the same black (0 for a shadow lookup).
    std::array<GLuint, SAMPLER_KIND_COUNT> mEmptyTextures{};
    // Finds or makes the 2-D texture of a transfer and makes it current; null for the wrong kind.
    PdrTexture* PrepareTransfer(TextureResource* resource);
    // Begins the timer's query when it waits for the first draw or dispatch of what it times.
    void BeginArmedTimer();
    // Made at its first use, with this context current.
    std::unique_ptr<PdrDrawTimer> mDrawTimer;
    // Where the timer times no whole target: the software rasterizer's threads.
    std::unique_ptr<PdrRasterizerThreads> mRasterizerThreads;
    bool mTimerArmed = false;
    bool mTimerRunning = false;
};

} // namespace v::V_GL_NAMESPACE
