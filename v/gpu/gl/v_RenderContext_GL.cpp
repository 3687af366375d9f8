/*
 * Turns draws, clears, dispatches and texture transfers into GL calls for the back end it is
 * compiled for, sending GL only what differs from the state cached in the context. A draw converts
 * the viewport, binds the render target, applies the render state, fetches the linked program,
 * uploads uniforms and buffers, spreads the textures over the units and then issues the GL call.
 * The caches compare record pointers, so the Forget methods must run before a record dies, or a
 * later record at the same address would pass for one already bound. Texture reads are numbered
 * entries that StartTextureRead makes and TakeTextureRead polls until the pixels have arrived. The
 * GL work needs this context current on the calling thread.
 */
#include "v/gpu/gl/v_RenderContext_GL.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/buffers/v_VertexFormat.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>

namespace v::V_GL_NAMESPACE {

namespace {

// The array size is deduced from the table, so adding an entry widens the accepted range by
// itself. Only the code is checked: the fallback must be a valid index of the same table.
template <size_t N>
GLenum Pick(const GLenum (&table)[N], int32_t code, int32_t fallback)
{
    return table[code >= 0 && static_cast<size_t>(code) < N ? code : fallback];
}

// Codes outside a table fall back to the record's default, so a bad document cannot index past it.
GLenum SrcBlend(int32_t code)
{
    // The position in the table is the code, so entries cannot be reordered. Source and
    // destination factors have separate tables because the same code means different things: 2 is
    // GL_DST_COLOR here and GL_SRC_COLOR in DstBlend.
    static const GLenum table[] = {GL_ZERO,          GL_ONE,       GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,     GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    return Pick(table, code, BLEND_SRC_ALPHA);
}

GLenum DstBlend(int32_t code)
{
    // Eight entries against nine for the source: code 8, GL_SRC_ALPHA_SATURATE as a source, lies
    // outside this table and gives the fallback.
    static const GLenum table[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR,          GL_ONE_MINUS_SRC_COLOR,
                                   GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    return Pick(table, code, BLEND_ONE_MINUS_SRC_ALPHA);
}

GLenum Equation(int32_t code)
{
    static const GLenum table[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return Pick(table, code, BLEND_ADD);
}

GLenum Compare(int32_t code)
{
    static const GLenum table[] = {GL_NEVER, GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER,
                                   GL_NOTEQUAL};
    return Pick(table, code, COMPARE_ALWAYS);
}

GLenum StencilOp(int32_t code)
{
    static const GLenum table[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP,
                                   GL_INVERT};
    return Pick(table, code, STENCIL_KEEP);
}

// Attribute types are numbered in groups of four per component type, so the division drops the
// component count: type 9 gives 9 / 4 = 2, GL_UNSIGNED_BYTE. There is no fallback here;
// ApplyDrawState refuses types outside 0 to VAT_USHORT4 before it calls this.
GLenum AttributeType(int32_t type)
{
    static const GLenum table[] = {GL_FLOAT, GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT};
    return table[type / 4];
}

// Binds without touching mBoundFramebuffer. Callers either set that cache themselves or bind the
// cached framebuffer again when they are done.
void BindFramebufferGL(GLuint name)
{
#if defined(V_GL_API_GL2)
    glBindFramebufferEXT(GL_FRAMEBUFFER, name);
#else
    glBindFramebuffer(GL_FRAMEBUFFER, name);
#endif
}

// Works on whichever framebuffer is bound at the moment, at mip level 0. Texture name 0 detaches
// what was there.
void FramebufferTexture2DGL(GLenum attachment, GLenum target, GLuint texture)
{
#if defined(V_GL_API_GL2)
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, target, texture, 0);
#else
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, texture, 0);
#endif
}

// ES has only the float form of this call, so the doubles are narrowed there; desktop GL gets them
// unchanged.
void DepthRangeGL(double nearValue, double farValue)
{
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    glDepthRangef(static_cast<GLfloat>(nearValue), static_cast<GLfloat>(farValue));
#else
    glDepthRange(nearValue, farValue);
#endif
}

void ClearDepthGL(double depth)
{
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    glClearDepthf(static_cast<GLfloat>(depth));
#else
    glClearDepth(depth);
#endif
}

void EnableGL(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// The enable rule: the flag is sent when it changes; the group's values only while it is on.
bool UpdateEnable(bool& cached, bool wanted, GLenum cap)
{
    // Returning the wanted flag lets callers skip the group's values while it is off. Their cache
    // then still holds what GL last received, so when the group is switched on again the
    // comparison finds the difference and sends it.
    if (cached != wanted) {
        cached = wanted;
        EnableGL(cap, wanted);
    }
    return wanted;
}

// NaN fails every comparison, so the negated test below sends it to the minimum together with
// values that are too small.
GLint ToGL(float value)
{
    // Clamped before the conversion so that no rectangle value is undefined behaviour.
    if (!(value > static_cast<float>(std::numeric_limits<GLint>::min())))
        return std::numeric_limits<GLint>::min();
    // The largest GLint becomes 2147483648 as a float. Anything below that, at most 2147483520 in
    // float steps, still fits the cast.
    if (!(value < static_cast<float>(std::numeric_limits<GLint>::max())))
        return std::numeric_limits<GLint>::max();
    return static_cast<GLint>(value);
}

// Errors left by earlier calls must not be taken for a read's own.
void DropEarlierErrors()
{
    // The loop is bounded because a context that is lost or not current can go on reporting
    // errors, and waiting for GL_NO_ERROR alone might not end.
    for (int i = 0; i < 16; ++i)
        if (glGetError() == GL_NO_ERROR)
            break;
}

} // namespace

// Patches exist only in the GL3 and ES3 tables; the others hold GL_POINTS in that place so that
// the length still matches PRIMITIVE_COUNT.
GLenum PrimitiveMode(PrimitiveType primitive)
{
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    static const GLenum table[] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_TRIANGLES,
                                   GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_PATCHES};
#else
    static const GLenum table[] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_TRIANGLES,
                                   GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_POINTS};
#endif
    static_assert(std::size(table) == PRIMITIVE_COUNT);
    // A negative value turns into a huge index here, so the single comparison below catches both
    // ends of the range.
    const auto index = static_cast<size_t>(primitive);
    return index < std::size(table) ? table[index] : GL_TRIANGLES;
}

// ---------------------------------------------------------------------------------------------------------
// Buffers

PdrBuffer::PdrBuffer(PdrRenderDevice* device, const Buffer* buffer)
    : mDevice(device)
    , mSize(buffer->mSize)
{
    // Only the name is made here; the storage follows with the first Upload, which is why that
    // call goes through even when the buffer is not marked as written.
    glGenBuffers(1, &mName);
}

PdrBuffer::~PdrBuffer()
{
    if (mName)
        glDeleteBuffers(1, &mName);
}

// Expects this record's GL buffer to be bound to target already, since the data calls work on the
// binding and not on the name. Returns early when storage exists and nothing was written since the
// last upload. Afterwards mName may be a different GL buffer, still bound to target, so callers
// read the name only after this call.
void PdrBuffer::Upload(Buffer* buffer, GLenum target)
{
    if (!buffer->mWritten && mStorageCreated)
        return;
    // Never read past the framework buffer, whose size may have shrunk since the record was made.
    const uint64_t size = std::min(mSize, buffer->mData ? buffer->mSize : 0);
    // With no data pointer the size is 0. Otherwise the smaller of the recorded and the present
    // size counts: a record made for 4096 bytes whose buffer now holds 1000 sends 1000.
    const auto glSize = static_cast<GLsizeiptr>(size);
#if defined(V_GL_API_GL3)
    if (mDevice && mDevice->mCapabilities.BUFFER_STORAGE) {
        if (mStorageCreated && !mStorageDynamic) {
            // Static immutable storage takes no new data: the record gets a new GL buffer.
            mDevice->ForgetBufferEverywhere(this);
            // The old name was let go by the contexts first, as their caches would otherwise go on
            // treating the deleted buffer as bound. The new one is bound at once because the
            // storage call below needs it on target.
            glDeleteBuffers(1, &mName);
            glGenBuffers(1, &mName);
            glBindBuffer(target, mName);
            mStorageCreated = false;
        }
        if (mStorageCreated) {
            // Declaring the old contents dead lets the driver hand out fresh memory instead of
            // waiting for draws that still read the previous data.
            glInvalidateBufferData(mName);
            glBufferSubData(target, 0, glSize, buffer->mData);
        } else {
            // The usage at creation decides for the life of the storage: without
            // GL_DYNAMIC_STORAGE_BIT, GL refuses glBufferSubData, and the next write has to take
            // the path that makes a new buffer.
            mStorageDynamic = buffer->mUsage == BUFFER_USAGE_DYNAMIC;
            glBufferStorage(target, glSize, buffer->mData, mStorageDynamic ? GL_DYNAMIC_STORAGE_BIT : 0);
        }
        mStorageCreated = true;
        buffer->mWritten = false;
        return;
    }
#endif
    const GLenum usage = buffer->mUsage == BUFFER_USAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    // The call without data drops the old storage first, so draws still reading it keep their copy
    // and the upload that follows need not wait for them.
    glBufferData(target, glSize, nullptr, usage);
    glBufferData(target, glSize, buffer->mData, usage);
    mStorageCreated = true;
    buffer->mWritten = false;
}

// ---------------------------------------------------------------------------------------------------------
// Framebuffers

PdrFramebuffer::PdrFramebuffer(int32_t colorSlots)
    : mColorSlots(std::clamp(colorSlots, 0, RenderTarget::MAX_COLOR_TEXTURES))
    , mColor(static_cast<size_t>(mColorSlots), nullptr)
{
#if defined(V_GL_API_GL2)
    glGenFramebuffersEXT(1, &mName);
#else
    glGenFramebuffers(1, &mName);
#endif
}

PdrFramebuffer::~PdrFramebuffer()
{
#if defined(V_GL_API_GL2)
    glDeleteFramebuffersEXT(1, &mName);
#else
    glDeleteFramebuffers(1, &mName);
#endif
}

// The framebuffer must be bound, as the attachment goes to the bound one. Slots outside the range
// are ignored. The cached pointer saves repeated attachments.
void PdrFramebuffer::AttachColor(int slot, PdrTexture* texture)
{
    if (slot < 0 || slot >= mColorSlots)
        return;
    PdrTexture*& entry = mColor[static_cast<size_t>(slot)];
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(slot);
    if (texture) {
        // A match of pointers is not enough while mSamplerDirty is set: the texture is then
        // attached again even though the record is the same. BindTextures clears that flag.
        if (texture->mSamplerDirty || entry != texture) {
            entry = texture;
            FramebufferTexture2DGL(attachment, texture->mTarget, texture->mName);
        }
    } else if (entry) {
        entry = nullptr;
        FramebufferTexture2DGL(attachment, GL_TEXTURE_2D, 0);
    }
}

// Same rule as for a colour slot: attach on a change or while the texture is flagged dirty, detach
// once when the target has no depth texture any more.
void PdrFramebuffer::AttachDepth(PdrTexture* texture)
{
    if (texture) {
        if (texture->mSamplerDirty || mDepth != texture) {
            mDepth = texture;
            FramebufferTexture2DGL(GL_DEPTH_ATTACHMENT, texture->mTarget, texture->mName);
        }
    } else if (mDepth) {
        mDepth = nullptr;
        FramebufferTexture2DGL(GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle

PdrRenderContext::PdrRenderContext(PdrRenderDevice* device, const RenderContextSettings& settings)
    : RenderContext(device, settings)
    , mPdrDevice(device)
    , mLogger(GetLogger(std::string("v.") + backend::NAMESPACE + ".PdrRenderContext"))
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    Init();
}

// Creates the native context, then puts GL and the cached fields into the same state. Everything
// later relies on that agreement, because the Apply and Set methods send differences only.
void PdrRenderContext::Init()
{
    mLogger.notice("Init...");
    SetCurrent(this);
    mNativeContext = new PdrNativeRenderContext(mSettings, mPdrDevice->mNativeContext);
    mProperties["window"] = static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(mNativeContext->mWindow));
    // Without a window there is no GL context to set up; the device refuses the context.
    if (!mNativeContext->mWindow)
        return;
    mLogger.notice("Init pipeline state...");
    // Kept because leaving a render target means going back to this framebuffer, which the native
    // context chose, and not simply to name 0.
    mDefaultFramebuffer = mNativeContext->mFramebuffer;
#if defined(V_GL_API_GL3)
    // A core profile draws only with a vertex array object bound. One is made here and stays
    // bound, so attribute pointers and the element buffer binding belong to it.
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
#endif
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // Desktop GL takes the point size from the vertex shader only when this is on; ES does so
    // without a switch.
    glEnable(GL_PROGRAM_POINT_SIZE);
#endif
    // Rows are handed over without padding. With GL's default alignment of 4, a row of three RGB
    // byte pixels would be taken as 12 bytes instead of 9 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // These values are sent outright, without comparison, since nothing is known yet about what GL
    // holds. After this the cached state is the truth for the later difference checks.
    const RenderState& s = mState;
    glColorMask(s.mColorMask.r, s.mColorMask.g, s.mColorMask.b, s.mColorMask.a);
    EnableGL(GL_BLEND, s.mBlend.enabled);
    glBlendFuncSeparate(SrcBlend(s.mBlend.srcBlendRGB), DstBlend(s.mBlend.dstBlendRGB), SrcBlend(s.mBlend.srcBlendA),
                        DstBlend(s.mBlend.dstBlendA));
    glBlendEquationSeparate(Equation(s.mBlend.equationRGB), Equation(s.mBlend.equationA));
    EnableGL(GL_DEPTH_TEST, s.mDepthTest.enabled);
    glDepthFunc(Compare(s.mDepthTest.func));
    glDepthMask(s.mDepthWrite);
    DepthRangeGL(s.mDepthNear, s.mDepthFar);
    EnableGL(GL_CULL_FACE, s.mCull.enabled);
    glCullFace(s.mCull.ccw ? GL_BACK : GL_FRONT);
    EnableGL(GL_SCISSOR_TEST, s.mScissor.enabled);
    glScissor(mScissorCache[0], mScissorCache[1], mScissorCache[2], mScissorCache[3]);
    EnableGL(GL_POLYGON_OFFSET_FILL, s.mPolygonOffset.enabled);
    glPolygonOffset(s.mPolygonOffset.factor, s.mPolygonOffset.units);

    mProgram = nullptr;
    glUseProgram(0);
    const int total = std::max(mCapabilities.MAX_TEXTURE_UNITS, 0);
    // The reserved units come off the top, and the caches cover only what is left. With 16 units
    // on desktop GL, 8 are reserved, so units 0 to 7 carry pictures and 8 to 15 stay with the
    // empty textures.
    const auto units = static_cast<size_t>(total - MakeEmptyTextures(total));
    mUnitTextures.assign(units, nullptr);
    mUnitSamplers.assign(units, nullptr);
    for (size_t i = 0; i < units; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // The loop above and MakeEmptyTextures switched units directly. The value -1 matches no unit,
    // so the next SetActiveTextureUnit is certain to reach GL.
    mActiveUnit = -1;
    // Read from GL rather than assumed, so the first ApplyViewport compares with the rectangle
    // really in force.
    glGetIntegerv(GL_VIEWPORT, mViewportCache);
    glClearColor(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
    ClearDepthGL(mClearDepth);
    glClearStencil(mClearStencil);
    // Attribute locations from this limit upward are refused later by the size of these lists.
    const auto attributes = static_cast<size_t>(std::max(mCapabilities.MAX_VERTEX_ATTRIBUTES, 0));
    mEnabledArrays.assign(attributes, false);
    mUsedArrays.assign(attributes, false);
    for (size_t i = 0; i < attributes; ++i)
        glDisableVertexAttribArray(static_cast<GLuint>(i));
    mBoundFramebuffer = nullptr;
    mLogger.notice("Init... DONE!");
}

// Leaves the device first, then deletes the GL objects with this context current, then the native
// context. The order matters: once the context is gone, its framebuffers and vertex state can no
// longer be named.
PdrRenderContext::~PdrRenderContext()
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    if (mPdrDevice)
        mPdrDevice->UnregisterContext(this);
    if (HasWindow()) {
        // Framebuffer objects exist only in this context: they are deleted with it current.
        GLFWwindow* previous = glfwGetCurrentContext();
        mNativeContext->MakeCurrent();
        for (auto& [number, read] : mPendingReads)
            DeletePendingRead(read);
        mPendingReads.clear();
#if !defined(V_GL_API_ES2)
        if (mSparePackBuffer)
            glDeleteBuffers(1, &mSparePackBuffer);
#endif
        mSparePackBuffer = 0;
        // Framebuffers are destroyed in here, which has to happen before the native context goes.
        ReleaseAll();
        mDrawTimer.reset();
        // Deleted here, while this context still uses them: the driver lets go of them with the context.
        mLastDrawnProgram.reset();
        mLastDispatchedProgram.reset();
        for (GLuint& name : mEmptyTextures) {
            if (name)
                glDeleteTextures(1, &name);
            name = 0;
        }
        // The window pointer is saved because the native context is deleted before the comparison
        // that decides whether to restore the previous one.
        GLFWwindow* own = mNativeContext->mWindow;
        delete mNativeContext;
        mNativeContext = nullptr;
        // Another window's context stays current for whoever was drawing with it.
        if (previous && previous != own)
            glfwMakeContextCurrent(previous);
    }
    // Reached with a live pointer only when there was no window; after the block above it is null
    // and deleting it does nothing.
    delete mNativeContext;
    mNativeContext = nullptr;
}

// Sets both the framework's current context and GL's. The result is true even when there is no
// native context.
bool PdrRenderContext::MakeCurrent()
{
    SetCurrent(this);
    if (mNativeContext)
        mNativeContext->MakeCurrent();
    return true;
}

// Changes only GL's current context, not the one recorded by SetCurrent, and skips the switch when
// the window is current already, since a switch can flush queued work.
void PdrRenderContext::MakeNativeCurrent()
{
    if (mNativeContext && glfwGetCurrentContext() != mNativeContext->mWindow)
        mNativeContext->MakeCurrent();
}

// Binds whatever mRenderTarget says now, so once the target is cleared the default framebuffer is
// back before the swap.
void PdrRenderContext::FinishFrame()
{
    BindRenderTarget();
}

void PdrRenderContext::SwapBuffers()
{
    if (mNativeContext)
        mNativeContext->SwapBuffers();
}

// Arms the timer without starting it; BeginArmedTimer starts it from Draw or Dispatch. The timer
// object is made on first use and kept. The rasterizer thread clock exists only beside a timer
// that cannot time whole targets.
void PdrRenderContext::StartDrawTimer(bool threadWork)
{
    RenderContext::StartDrawTimer(threadWork);
    if (!mDrawTimer) {
        mDrawTimer = std::make_unique<PdrDrawTimer>();
        if (!mDrawTimer->TimesWholeTargets())
            mRasterizerThreads = std::make_unique<PdrRasterizerThreads>();
    }
    // The query begins right before the first draw or dispatch, once its program and state are set: a driver
    // that stamps the time when its queued work runs would otherwise count its preparation of that work too,
    // since a switch to another context (to build a program) runs what was queued. A timer that times only
    // part of a target cannot time a pass.
    mTimerArmed = mDrawTimer->IsAvailable() && mDrawTimer->TimesWholeTargets() && !mTimerRunning;
}

void PdrRenderContext::BeginArmedTimer()
{
    // The exchange disarms while it tests, so only the first draw or dispatch after arming begins
    // the query and later ones pass straight through.
    if (!std::exchange(mTimerArmed, false))
        return;
    mDrawTimer->Begin();
    mTimerRunning = true;
}

// Works out the time of the draws since StartDrawTimer. It ends the query, waits for GL to finish,
// computes the wall time less what should not count, and prefers the device's own figure when a
// query ran and could be read.
uint64_t PdrRenderContext::StopDrawTimer()
{
    // If no draw came, the timer is still armed; left so, a later draw outside the timed stretch
    // would begin the query.
    mTimerArmed = false;
    if (mTimerRunning)
        mDrawTimer->End();
    // Taken before glFinish, so that the difference afterwards covers only the wait inside it.
    const ThreadTimes handedOver = CallingThreadTimes();
    if (mRasterizerThreads)
        mRasterizerThreads->Mark();
    // The draws end here: a frame that they hold up is held up while they are timed, not later at the swap.
    glFinish();
    // What the machine's other work kept from the threads that drew is not the draws' own time.
    std::chrono::nanoseconds loadWait = CallingThreadTimes().mWaited - handedOver.mWaited;
    if (mRasterizerThreads)
        loadWait += mRasterizerThreads->LeastWaitSinceMark();
    const uint64_t wall = DrawTimeWithoutThreadWork(NotCounted(handedOver), loadWait);
    // Without a running query the wall time is all there is. The exchange also resets the flag, so
    // the next StartDrawTimer can arm again.
    if (!std::exchange(mTimerRunning, false))
        return wall;
    // A device that lost track of time meanwhile leaves the wall time.
    const std::optional<std::chrono::nanoseconds> timed = mDrawTimer->Read(true);
    if (!timed)
        return wall;
    // A negative reading counts as 0 before it becomes unsigned. With thread work included the
    // larger figure wins: 3 ms on the device and 5 ms of wall time give 5 ms.
    const auto device = static_cast<uint64_t>(std::max<int64_t>(timed->count(), 0));
    // The device's timer does not see the stages the driver ran on this thread.
    return mDrawTimerThreadWork ? std::max(device, wall) : device;
}

// Lets go of all bindings and destroys the framebuffers, setting each cache entry to match. The
// textures on the reserved units are not touched, as the unit lists do not cover them.
void PdrRenderContext::ReleaseAll()
{
    if (mLogger.debug())
        mLogger.debug("ReleaseAll...");
    std::fill(mEnabledArrays.begin(), mEnabledArrays.end(), false);
    // Disabled directly and not through SetAttribArrayEnabled, whose cache was just cleared and
    // would skip every call.
    for (size_t i = 0; i < mEnabledArrays.size(); ++i)
        glDisableVertexAttribArray(static_cast<GLuint>(i));
    if (mArrayBuffer) {
        mArrayBuffer = nullptr;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (mElementBuffer) {
        mElementBuffer = nullptr;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (mProgram) {
        mProgram = nullptr;
        glUseProgram(0);
    }
    // Sampler objects are only forgotten here, not unbound, so the next BindTextures binds them
    // afresh.
    for (size_t i = 0; i < mUnitTextures.size(); ++i) {
        mUnitTextures[i] = nullptr;
        mUnitSamplers[i] = nullptr;
        SetActiveTextureUnit(static_cast<int>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Goes back to the default framebuffer before the records are destroyed: deleting a bound
    // framebuffer makes GL fall back to name 0, which need not be the default one here.
    if (mBoundFramebuffer) {
        mBoundFramebuffer = nullptr;
        BindFramebufferGL(mDefaultFramebuffer);
    }
    mFramebuffers.clear();
    if (mLogger.debug())
        mLogger.debug("ReleaseAll... DONE!");
}

// To be called before the record or its GL name goes away. A stale pointer would make a later
// BindArrayBuffer or BindElementBuffer believe that a new buffer at the same address is bound.
void PdrRenderContext::ForgetBuffer(PdrBuffer* buffer)
{
    if (mArrayBuffer == buffer) {
        mArrayBuffer = nullptr;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (mElementBuffer == buffer) {
        mElementBuffer = nullptr;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void PdrRenderContext::ForgetProgram(PdrProgram* program)
{
    if (mProgram == program) {
        mProgram = nullptr;
        glUseProgram(0);
    }
}

void PdrRenderContext::ForgetTexture(PdrTexture* texture)
{
    // A texture made on the scratch unit is bound there and on its plan unit: every unit lets go of it.
    for (size_t unit = 0; unit < mUnitTextures.size(); ++unit) {
        if (mUnitTextures[unit] != texture)
            continue;
        SetActiveTextureUnit(static_cast<int>(unit));
        // A record whose target is still 0 was not given a kind yet, and GL would refuse 0 as a
        // target; GL_TEXTURE_2D stands in for it.
        glBindTexture(texture->mTarget ? texture->mTarget : GL_TEXTURE_2D, 0);
        mUnitTextures[unit] = nullptr;
    }
    // A framebuffer must not compare a later texture at the same address with this one.
    for (auto& [target, framebuffer] : mFramebuffers) {
        // Only the pointers are cleared, with no GL call, so the framebuffers need not be bound
        // one after another. The next AttachColor sees a different pointer and attaches its
        // texture.
        for (PdrTexture*& color : framebuffer->mColor) {
            if (color == texture)
                color = nullptr;
        }
        if (framebuffer->mDepth == texture)
            framebuffer->mDepth = nullptr;
    }
}

// Does nothing for a target that was not drawn to in this context, as GetFramebuffer makes the
// records on first use.
void PdrRenderContext::ForgetRenderTarget(const RenderTarget* target)
{
    auto it = mFramebuffers.find(target);
    if (it == mFramebuffers.end())
        return;
    // The default framebuffer is bound before erase, which destroys the record and deletes its GL
    // name.
    if (mBoundFramebuffer == it->second.get()) {
        mBoundFramebuffer = nullptr;
        BindFramebufferGL(mDefaultFramebuffer);
    }
    mFramebuffers.erase(it);
}

// ---------------------------------------------------------------------------------------------------------
// Buffers, clear

void PdrRenderContext::UpdateVertexBuffer(VertexBuffer* buffer)
{
    if (!mPdrDevice || !buffer)
        return;
    PdrBuffer* r = mPdrDevice->GetBuffer(buffer);
    // The binding comes first because Upload sends its data to whatever is bound to the target.
    BindArrayBuffer(r);
    r->Upload(buffer, GL_ARRAY_BUFFER);
}

void PdrRenderContext::UpdateIndexBuffer(IndexBuffer* buffer)
{
    if (!mPdrDevice || !buffer)
        return;
    PdrBuffer* r = mPdrDevice->GetBuffer(buffer);
    BindElementBuffer(r);
    r->Upload(buffer, GL_ELEMENT_ARRAY_BUFFER);
}

// Applies the target and the states that limit a clear, then clears the buffers named by the
// flags. A clear counts as a draw in mDrawCount, even with no flag set.
void PdrRenderContext::Clear(const ClearState& state)
{
    if (!mPdrDevice)
        return;
    ApplyViewport();
    BindRenderTarget();
    // glClear obeys the scissor, the colour mask and the depth mask, so they are set to the
    // clear's own values and not left as the last draw had them.
    ApplyClearState(state);
    GLbitfield mask = 0;
    if (state.mFlags & ClearState::CLEAR_COLOR)
        mask |= GL_COLOR_BUFFER_BIT;
    if (state.mFlags & ClearState::CLEAR_DEPTH)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (state.mFlags & ClearState::CLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    ++mDrawCount;
}

// ---------------------------------------------------------------------------------------------------------
// State cache

void PdrRenderContext::ConvertRect(const int32_t in[4], GLint out[4]) const
{
    // Turns a rectangle measured from the top left into GL's, measured from the bottom left, in
    // pixels. The height comes from the first source that applies: the render target, the surface
    // being rendered, or the window. Only the surface brings a scale. With none of them the height
    // stays 0.
    int64_t targetHeight = 0;
    float scale = 1.0f;
    if (mRenderTarget) {
        int32_t width = 0;
        int32_t height = 0;
        mRenderTarget->GetSize(width, height);
        targetHeight = height;
    } else if (const RenderSurface* surface = RenderSurface::GetRendering()) {
        targetHeight = surface->GetSurfaceHeight();
        scale = surface->GetSurfaceScale();
    } else if (HasWindow()) {
        // Outside the application's frame step the window itself is the measure.
        int width = 0;
        int height = 0;
        glfwGetWindowSize(mNativeContext->mWindow, &width, &height);
        targetHeight = height;
    }
    out[0] = ToGL(static_cast<float>(in[0]) * scale);
    // The lower edge counts from below: height 600, y 10, rectangle height 100 and scale 2 give
    // (600 - 110) * 2 = 980. The sum is made in 64 bits so that extreme values do not overflow.
    out[1] = ToGL(static_cast<float>(targetHeight - (static_cast<int64_t>(in[1]) + in[3])) * scale);
    out[2] = ToGL(static_cast<float>(in[2]) * scale);
    out[3] = ToGL(static_cast<float>(in[3]) * scale);
}

// Compared after the conversion, so the same viewport is sent again when a target of another
// height or scale gives it different GL numbers.
void PdrRenderContext::ApplyViewport()
{
    GLint rect[4];
    ConvertRect(mViewport, rect);
    if (std::equal(rect, rect + 4, mViewportCache))
        return;
    std::copy(rect, rect + 4, mViewportCache);
    glViewport(rect[0], rect[1], rect[2], rect[3]);
}

// While blending is off, new factors and equations are neither sent nor cached; see UpdateEnable.
void PdrRenderContext::ApplyBlendState(const BlendState& b)
{
    BlendState& c = mState.mBlend;
    if (!UpdateEnable(c.enabled, b.enabled, GL_BLEND))
        return;
    // One GL call sets all four factors, so a difference in any of them sends the whole set.
    if (c.srcBlendRGB != b.srcBlendRGB || c.dstBlendRGB != b.dstBlendRGB || c.srcBlendA != b.srcBlendA ||
        c.dstBlendA != b.dstBlendA) {
        c.srcBlendRGB = b.srcBlendRGB;
        c.dstBlendRGB = b.dstBlendRGB;
        c.srcBlendA = b.srcBlendA;
        c.dstBlendA = b.dstBlendA;
        glBlendFuncSeparate(SrcBlend(c.srcBlendRGB), DstBlend(c.dstBlendRGB), SrcBlend(c.srcBlendA),
                            DstBlend(c.dstBlendA));
    }
    if (c.equationRGB != b.equationRGB || c.equationA != b.equationA) {
        c.equationRGB = b.equationRGB;
        c.equationA = b.equationA;
        glBlendEquationSeparate(Equation(c.equationRGB), Equation(c.equationA));
    }
}

void PdrRenderContext::ApplyDepthTest(const DepthTestState& d)
{
    DepthTestState& c = mState.mDepthTest;
    // The short circuit keeps the function out of both the cache and GL while the test is
    // disabled.
    if (UpdateEnable(c.enabled, d.enabled, GL_DEPTH_TEST) && c.func != d.func) {
        c.func = d.func;
        glDepthFunc(Compare(c.func));
    }
}

// The flag picks which face is culled, GL_BACK when ccw is set and GL_FRONT otherwise; the winding
// that GL takes for the front is not changed.
void PdrRenderContext::ApplyCullState(const CullState& cull)
{
    CullState& c = mState.mCull;
    if (UpdateEnable(c.enabled, cull.enabled, GL_CULL_FACE) && c.ccw != cull.ccw) {
        c.ccw = cull.ccw;
        glCullFace(c.ccw ? GL_BACK : GL_FRONT);
    }
}

void PdrRenderContext::ApplyScissor(const ScissorState& s)
{
    if (!UpdateEnable(mState.mScissor.enabled, s.enabled, GL_SCISSOR_TEST))
        return;
    // The scissor shares the viewport's conversion, so both flip against the same target height.
    // The cache holds converted numbers, which lets a change of target send the rectangle again
    // although the state's own values are equal.
    const int32_t in[4] = {s.x, s.y, s.width, s.height};
    GLint rect[4];
    ConvertRect(in, rect);
    if (std::equal(rect, rect + 4, mScissorCache))
        return;
    std::copy(rect, rect + 4, mScissorCache);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
}

void PdrRenderContext::ApplyPolygonOffset(const PolygonOffsetState& p)
{
    PolygonOffsetState& c = mState.mPolygonOffset;
    if (UpdateEnable(c.enabled, p.enabled, GL_POLYGON_OFFSET_FILL) && (c.factor != p.factor || c.units != p.units)) {
        c.factor = p.factor;
        c.units = p.units;
        glPolygonOffset(c.factor, c.units);
    }
}

// Operations and function are compared apart, as GL sets them by separate calls, and each face has
// its own cache.
void PdrRenderContext::ApplyStencilFace(const StencilFace& f, bool front)
{
    StencilFace& c = front ? mState.mStencil.front : mState.mStencil.back;
    const GLenum face = front ? GL_FRONT : GL_BACK;
    if (c.fail != f.fail || c.depthFail != f.depthFail || c.pass != f.pass) {
        c.fail = f.fail;
        c.depthFail = f.depthFail;
        c.pass = f.pass;
        glStencilOpSeparate(face, StencilOp(c.fail), StencilOp(c.depthFail), StencilOp(c.pass));
    }
    // Reference and mask travel with the function in one call. A mask of -1 becomes all ones in
    // the cast, meaning that every stencil bit takes part.
    if (c.func != f.func || c.ref != f.ref || c.mask != f.mask) {
        c.func = f.func;
        c.ref = f.ref;
        c.mask = f.mask;
        glStencilFuncSeparate(face, Compare(c.func), c.ref, static_cast<GLuint>(c.mask));
    }
}

void PdrRenderContext::ApplyStencilState(const StencilState& s)
{
    if (!UpdateEnable(mState.mStencil.enabled, s.enabled, GL_STENCIL_TEST))
        return;
    ApplyStencilFace(s.front, true);
    ApplyStencilFace(s.back, false);
}

// Draws and clears share this cache, so a mask set by a clear is put right by the next draw's
// state, and the other way round.
void PdrRenderContext::SetColorMask(bool r, bool g, bool b, bool a)
{
    ColorMask& c = mState.mColorMask;
    if (c.r == r && c.g == g && c.b == b && c.a == a)
        return;
    c = ColorMask{r, g, b, a};
    glColorMask(r, g, b, a);
}

void PdrRenderContext::SetDepthMask(bool write)
{
    if (mState.mDepthWrite == write)
        return;
    mState.mDepthWrite = write;
    glDepthMask(write);
}

// Exact comparison is enough: it only asks whether the same numbers were sent before.
void PdrRenderContext::SetDepthRange(double nearValue, double farValue)
{
    if (mState.mDepthNear == nearValue && mState.mDepthFar == farValue)
        return;
    mState.mDepthNear = nearValue;
    mState.mDepthFar = farValue;
    DepthRangeGL(nearValue, farValue);
}

// Each part compares with mState and sends only its own differences, so repeating a state costs
// comparisons and no GL calls. The scissor is converted for the present render target, which
// therefore has to be set by now.
void PdrRenderContext::ApplyRenderState(const RenderState& s)
{
    ApplyBlendState(s.mBlend);
    ApplyDepthTest(s.mDepthTest);
    ApplyCullState(s.mCull);
    ApplyScissor(s.mScissor);
    ApplyPolygonOffset(s.mPolygonOffset);
    ApplyStencilState(s.mStencil);
    SetColorMask(s.mColorMask.r, s.mColorMask.g, s.mColorMask.b, s.mColorMask.a);
    SetDepthMask(s.mDepthWrite);
    SetDepthRange(s.mDepthNear, s.mDepthFar);
}

// Covers just what influences glClear: blending, depth test and culling do not affect it and stay
// as the last draw left them.
void PdrRenderContext::ApplyClearState(const ClearState& s)
{
    ApplyScissor(s.mScissor);
    SetColorMask(s.mColorMask.r, s.mColorMask.g, s.mColorMask.b, s.mColorMask.a);
    SetDepthMask(s.mDepthWrite);
    // The clear values are cached and sent whichever flags are set, so the cache agrees with GL
    // for the next clear that does use them.
    const float color[4] = {s.mColor.r, s.mColor.g, s.mColor.b, s.mColor.a};
    if (!std::equal(color, color + 4, mClearColor)) {
        std::copy(color, color + 4, mClearColor);
        glClearColor(color[0], color[1], color[2], color[3]);
    }
    if (mClearDepth != s.mDepth) {
        mClearDepth = s.mDepth;
        ClearDepthGL(mClearDepth);
    }
    if (mClearStencil != s.mStencil) {
        mClearStencil = s.mStencil;
        glClearStencil(mClearStencil);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Bindings

void PdrRenderContext::UseProgram(PdrProgram* program)
{
    // The uniform uploads that follow go to the program in use, so both Draw and Dispatch call
    // this before they upload any.
    if (mProgram == program)
        return;
    mProgram = program;
    glUseProgram(program ? program->mName : 0);
}

// Skips the GL call on a pointer match. The match says nothing about the contents, so callers run
// Upload in either case.
void PdrRenderContext::BindArrayBuffer(PdrBuffer* buffer)
{
    if (mArrayBuffer == buffer)
        return;
    mArrayBuffer = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer ? buffer->mName : 0);
}

// On GL3 the element binding is part of the vertex array object; as the one from Init stays bound,
// a single cached pointer is enough.
void PdrRenderContext::BindElementBuffer(PdrBuffer* buffer)
{
    if (mElementBuffer == buffer)
        return;
    mElementBuffer = buffer;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->mName : 0);
}

// Texture binds act on the active unit, so this comes before each of them; the cache drops
// repeated switches.
void PdrRenderContext::SetActiveTextureUnit(int unit)
{
    if (mActiveUnit == unit)
        return;
    mActiveUnit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void PdrRenderContext::SetAttribArrayEnabled(int index, bool on)
{
    // Indices outside the list are dropped, so callers need not know how many attributes the
    // context has.
    if (index < 0 || static_cast<size_t>(index) >= mEnabledArrays.size() || mEnabledArrays[index] == on)
        return;
    mEnabledArrays[static_cast<size_t>(index)] = on;
    if (on)
        glEnableVertexAttribArray(static_cast<GLuint>(index));
    else
        glDisableVertexAttribArray(static_cast<GLuint>(index));
}

// Searches the picture units only, lowest first, and returns -1 when the texture is on none of
// them. Textures on the reserved units are not found here.
int PdrRenderContext::FindBoundTexture(const PdrTexture* texture) const
{
    for (size_t i = 0; i < mUnitTextures.size(); ++i) {
        if (mUnitTextures[i] == texture)
            return static_cast<int>(i);
    }
    return -1;
}

// Makes a texture's storage by binding it, on the last picture unit: with 8 such units that is
// unit 7. A plan fills units from 0 up, so that one is the least likely to be in use.
void PdrRenderContext::EnsureTextureCreated(PdrTexture* texture)
{
    if (texture->mCreated || mUnitTextures.empty())
        return;
    const int scratch = static_cast<int>(mUnitTextures.size()) - 1;
    SetActiveTextureUnit(scratch);
    texture->Bind();
    // Recorded so that BindTextures notices when its own texture on this unit was displaced and
    // binds it again.
    mUnitTextures[static_cast<size_t>(scratch)] = texture;
}

// ---------------------------------------------------------------------------------------------------------
// Render targets

PdrFramebuffer* PdrRenderContext::GetFramebuffer(const RenderTarget* target)
{
    // One framebuffer per render target, looked up by the target's address and made on first use.
    // ForgetRenderTarget removes the entry, or a later target at that address would inherit it.
    auto it = mFramebuffers.find(target);
    if (it != mFramebuffers.end())
        return it->second.get();
    auto framebuffer = std::make_unique<PdrFramebuffer>(mCapabilities.MAX_DRAW_BUFFERS);
    return mFramebuffers.emplace(target, std::move(framebuffer)).first->second.get();
}

// Null stands for the default framebuffer, both as the argument and in the cache.
void PdrRenderContext::BindFramebuffer(PdrFramebuffer* framebuffer)
{
    if (mBoundFramebuffer == framebuffer)
        return;
    mBoundFramebuffer = framebuffer;
    BindFramebufferGL(framebuffer ? framebuffer->mName : mDefaultFramebuffer);
}

// Binds the framebuffer of the current target and brings its attachments, draw buffers and sRGB
// writing up to date. This runs for every draw and clear, because a target's textures can change
// between them while the framebuffer record stays the same.
void PdrRenderContext::BindRenderTarget()
{
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // Switched off first and on again only by an SRGBA8 colour texture below, so the setting of an
    // earlier target does not carry over to this one or to the window.
    glDisable(GL_FRAMEBUFFER_SRGB);
#endif
    if (!mRenderTarget || !mPdrDevice) {
        BindFramebuffer(nullptr);
        return;
    }
    PdrFramebuffer* fb = GetFramebuffer(mRenderTarget);
    BindFramebuffer(fb);
    [[maybe_unused]] GLenum drawBuffers[RenderTarget::MAX_COLOR_TEXTURES];
    GLsizei drawCount = 0;
    for (int i = 0; i < fb->mColorSlots; ++i) {
        Texture2D* texture = mRenderTarget->GetColorTexture(i);
        TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
        if (!resource) {
            // An empty slot is detached, otherwise the texture of an earlier use would still be
            // drawn into.
            fb->AttachColor(i, nullptr);
            continue;
        }
        if (mRenderTarget->GetDraw(i)) {
            // Bound for a draw or a clear: its pixels are about to change.
            resource->MarkContentChanged();
#if defined(V_GL_API_ES3)
            // ES takes attachment i only at position i of the list; the gaps are GL_NONE.
            while (drawCount < i)
                drawBuffers[drawCount++] = GL_NONE;
#endif
            // With slots 0 and 2 drawn, ES3 gets the list 0, none, 2. Desktop GL gets the dense
            // list 0, 2, so there the shader's output 1 lands in slot 2.
            drawBuffers[drawCount++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        }
        PdrTexture2D* g = mPdrDevice->GetTexture2D(resource);
        // A texture without storage would leave the framebuffer incomplete. Creating it may use
        // the scratch unit, but not the framebuffer binding.
        EnsureTextureCreated(g);
        fb->AttachColor(i, g);
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
        if (resource->mFormat == TextureFormat::SRGBA8)
            glEnable(GL_FRAMEBUFFER_SRGB);
#endif
    }
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // With no colour slot to draw, as for a target with depth alone, colour output is turned off
    // explicitly. The choice is stored in the framebuffer object.
    if (drawCount > 0)
        glDrawBuffers(drawCount, drawBuffers);
    else
        glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
#elif defined(V_GL_API_ES3)
    glDrawBuffers(drawCount, drawBuffers);
    glReadBuffer(GL_NONE);
#endif
    Texture2D* depth = mRenderTarget->GetDepthTexture();
    TextureResource* depthResource = depth ? depth->mResource.Get() : nullptr;
    // Removes a depth texture of an earlier use. A target that has one on a context without
    // TEXTURE_DEPTH gets no attachment.
    if (!depthResource) {
        fb->AttachDepth(nullptr);
    } else if (mCapabilities.TEXTURE_DEPTH) {
        depthResource->MarkContentChanged();
        PdrTexture2D* g = mPdrDevice->GetTexture2D(depthResource);
        EnsureTextureCreated(g);
        fb->AttachDepth(g);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Draw and dispatch

void PdrRenderContext::Draw(PrimitiveType primitiveType, int first, int count, DrawState* state, int instances)
{
    // Vertex and fragment shader are the least a draw needs. From here each step either prepares
    // the GL call or gives the draw up, and a draw given up leaves the counters unchanged.
    if (!state || !state->mShaders[VERTEX_SLOT] || !state->mShaders[FRAGMENT_SLOT]) {
        if (mLogger.debug())
            mLogger.debug("Draw: No vertex/fragment shader set. Bailing!", __FILE__, __LINE__);
        return;
    }
    // Codes and counts come from documents: refuse what has no GL meaning.
    if (!mPdrDevice || static_cast<int32_t>(primitiveType) < 0 ||
        static_cast<int32_t>(primitiveType) >= PRIMITIVE_COUNT || first < 0 || count < 0 || !state->mVertexFormat)
        return;
    // The viewport is worked out from mRenderTarget itself, so it does not matter that the
    // framebuffer is bound only on the next line.
    ApplyViewport();
    BindRenderTarget();

    // Stages without a shader or resource stay null, and the device finds or builds the program
    // from the whole set.
    PdrProgram::Stages stages{};
    for (int i = 0; i < STAGE_COUNT; ++i) {
        Shader* shader = state->mShaders[i];
        if (shader && shader->mShaderResource)
            stages[static_cast<size_t>(i)] = mPdrDevice->GetShader(shader->mShaderResource);
    }
    ApplyRenderState(state->mRenderState);
    PdrProgram* program = mPdrDevice->GetProgram(stages);
    if (!program->mLinked) {
        if (mLogger.debug())
            mLogger.debug("Draw: The program did not link. Bailing!", __FILE__, __LINE__);
        return;
    }
    // In use before ApplyDrawState, whose uniform uploads act on the current program.
    UseProgram(program);
    ApplyDrawState(state, program);
    // Placed after all uploads and binds, so that their cost stays out of the timed stretch.
    BeginArmedTimer();

    const GLenum mode = PrimitiveMode(primitiveType);
    [[maybe_unused]] const bool instanced = mCapabilities.INSTANCING_DRAW;
    // Zero or negative instance counts draw one instance.
    instances = std::max(instances, 1);
    IndexBuffer* indices = state->mIndexBuffer;
    // An index buffer without elements counts as none, and first and count then refer to vertices.
    if (!indices || indices->mElementCount == 0) {
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
        glDrawArraysInstanced(mode, first, count, instances);
#elif defined(V_GL_API_GL2)
        if (instanced)
            glDrawArraysInstancedARB(mode, first, count, instances);
        else
            glDrawArrays(mode, first, count);
#else
        if (instanced)
            glDrawArraysInstancedEXT(mode, first, count, instances);
        else
            glDrawArrays(mode, first, count);
#endif
    } else {
        GLenum type = 0;
        switch (indices->mElementSize) {
        case 1:
            type = GL_UNSIGNED_BYTE;
            break;
        case 2:
            type = GL_UNSIGNED_SHORT;
            break;
        case 4:
            type = GL_UNSIGNED_INT;
            break;
        // Gives up after the state was applied; that does no harm to the caches, which were
        // updated together with GL.
        default:
            mLogger.error("Index buffer elements of unsupported size!", __FILE__, __LINE__);
            return;
        }
        // With an element buffer bound, GL reads this pointer as a byte offset: first 6 with
        // two-byte indices gives 12.
        const auto* offset =
            reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * static_cast<uintptr_t>(indices->mElementSize));
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
        glDrawElementsInstanced(mode, count, type, offset, instances);
#elif defined(V_GL_API_GL2)
        if (instanced)
            glDrawElementsInstancedARB(mode, count, type, offset, instances);
        else
            glDrawElements(mode, count, type, offset);
#else
        if (instanced)
            glDrawElementsInstancedEXT(mode, count, type, offset, instances);
        else
            glDrawElements(mode, count, type, offset);
#endif
    }
    // The context holds on to the last program it drew with, so the GL object outlives a record
    // that the device drops meanwhile.
    KeepProgram(mLastDrawnProgram, *program);
    // Vertices are counted once, not multiplied by the instances.
    mVertexCount += static_cast<uint64_t>(count);
    ++mDrawCount;
}

// Comparing first leaves the reference counts alone in the common case of the same program drawing
// again.
void PdrRenderContext::KeepProgram(std::shared_ptr<GLProgramObject>& kept, const PdrProgram& program)
{
    if (kept != program.GetObject())
        kept = program.GetObject();
}

// Feeds the program in use: plain uniforms at once, samplers through the texture plan, then the
// index buffer and the vertex attributes. Textures wait until all stages have been read, so that
// stages sharing a texture can share a unit.
void PdrRenderContext::ApplyDrawState(DrawState* state, PdrProgram* program)
{
    // Indexed by stage, so the order must follow the stage slots. The assertion below checks only
    // the length, not the order.
    const int32_t limits[] = {
        mCapabilities.MAX_TEXTURE_UNITS_VERTEX,   mCapabilities.MAX_TEXTURE_UNITS_TESS_CONTROL,
        mCapabilities.MAX_TEXTURE_UNITS_TESS_EVAL, mCapabilities.MAX_TEXTURE_UNITS_GEOMETRY,
        mCapabilities.MAX_TEXTURE_UNITS_FRAGMENT, mCapabilities.MAX_TEXTURE_UNITS_COMPUTE};
    static_assert(std::size(limits) == STAGE_COUNT);
    mTexturePlan.clear();
    for (int i = 0; i < STAGE_COUNT; ++i) {
        Shader* shader = state->mShaders[i];
        if (!shader || !shader->mShaderResource)
            continue;
        // Counted anew for each stage, since each has a limit of its own.
        int samplers = 0;
        const ShaderResource* resource = shader->mShaderResource;
        for (int32_t p = 0; const ShaderResourceParameter* declaration = resource->GetParameter(p); ++p) {
            ShaderParameter* value = shader->GetParameter(*declaration);
            PdrUniform* uniform = program->FindUniform(declaration->mId);
            // Skipped when the shader holds no value for the declaration or the program has no
            // record of it; the uniform then keeps what it has.
            if (!value || !uniform)
                continue;
            if (value->mType == ShaderParameter::SAMPLER) {
                // A sampler the linked program does not use reads nothing: its texture needs no storage.
                if (program->GetUniformLocation(uniform->mName) < 0 || ++samplers >= limits[i])
                    continue;
                PlanSampler(*value, uniform);
            } else if (value->mType != ShaderParameter::IMAGE) {
                // The value goes into the uniform's record first and is uploaded from there.
                uniform->SetFromParameter(*value);
                program->UploadUniform(*uniform);
            }
        }
    }
    // The order matters: BindTextures marks the uniforms it has served, and BindEmptyTextures
    // serves the samplers left unmarked.
    BindTextures();
    BindEmptyTextures(program);

    if (IndexBuffer* indices = state->mIndexBuffer) {
        PdrBuffer* r = mPdrDevice->GetBuffer(indices);
        BindElementBuffer(r);
        r->Upload(indices, GL_ELEMENT_ARRAY_BUFFER);
    } else if (mElementBuffer) {
        // Without indices the old element buffer is released, so the vertex state does not refer
        // to a buffer this draw has nothing to do with.
        BindElementBuffer(nullptr);
    }

    // Kept as a member so that a draw does not allocate a new list each time.
    std::vector<bool>& used = mUsedArrays;
    std::fill(used.begin(), used.end(), false);
    const VertexFormat* format = state->mVertexFormat;
    for (int32_t a = 0; a < format->GetAttributeCount(); ++a) {
        const VertexAttribute& attribute = format->GetAttribute(a);
        const GLint location = program->GetAttributeLocation(attribute.mName);
        // A location of -1 means that the linked program does not read the attribute.
        if (location < 0 || static_cast<size_t>(location) >= used.size())
            continue;
        const int32_t type = attribute.mType;
        if (type < 0 || type > VAT_USHORT4 || attribute.mStream < 0 || attribute.mStream >= DrawState::STREAM_COUNT)
            continue;
        VertexBuffer* buffer = state->mVertexBuffers[attribute.mStream];
        // A stream without a buffer leaves its array disabled, and the shader then reads the
        // attribute's constant value.
        if (!buffer)
            continue;
        used[static_cast<size_t>(location)] = true;
        PdrBuffer* r = mPdrDevice->GetBuffer(buffer);
        BindArrayBuffer(r);
        // Upload may swap in a new GL buffer but leaves it bound, and glVertexAttribPointer stores
        // whichever buffer is bound at that moment. Bind, upload and pointer must therefore stay
        // in this order.
        r->Upload(buffer, GL_ARRAY_BUFFER);
        glVertexAttribPointer(static_cast<GLuint>(location), VertexFormat::GetComponentCount(attribute.mType),
                              AttributeType(type), attribute.mNormalized, buffer->mElementSize,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(std::max(attribute.mOffset, 0))));
    }
    // Also switches off arrays that an earlier draw left on: GL would still fetch from them, out
    // of buffers that may be too short or gone.
    for (size_t i = 0; i < used.size(); ++i)
        SetAttribArrayEnabled(static_cast<int>(i), used[i]);
}

void PdrRenderContext::PlanSampler(const ShaderParameter& value, PdrUniform* uniform)
{
    Texture* texture = value.mTexture.Get();
    PdrTexture* gpu = texture ? mPdrDevice->GetTexture(texture) : nullptr;
    // Nothing is planned without a texture; BindEmptyTextures then points the sampler at an empty
    // one.
    if (!gpu)
        return;
    // Records the device's frame in which the resource was last sampled. Only 2D textures have
    // such a resource here.
    if (texture->mKind == Texture::KIND_2D)
        if (TextureResource* resource = static_cast<const Texture2D*>(texture)->mResource.Get())
            resource->mSampledFrame = mPdrDevice->mFrame;
    // Binding makes, or goes on making, the picture; until it is complete the name holds nothing to sample.
    EnsureTextureCreated(gpu);
    if (gpu->mCreated)
        AddToTexturePlan(gpu, texture, uniform);
}

void PdrRenderContext::AddToTexturePlan(PdrTexture* gpu, const Texture* texture, PdrUniform* uniform)
{
    // The position in the plan serves as the last sort key, which keeps the textures of one group
    // in the order they were added.
    const auto order = static_cast<uint32_t>(mTexturePlan.size());
    mTexturePlan.push_back({gpu, texture->mSamplerState.GetHash(), order, texture, uniform});
}

// Gives each distinct pair of texture and sampler state one unit, counting from 0. Entries A/s1,
// B/s1, A/s1 and A/s2 sort into three groups and take three units instead of four; both A/s1
// uniforms get the same number. The program must be in use, as the uniforms are uploaded to
// mProgram.
void PdrRenderContext::BindTextures()
{
    std::sort(mTexturePlan.begin(), mTexturePlan.end(), [](const TexturePlanEntry& a, const TexturePlanEntry& b) {
        return std::tie(a.mGPU, a.mSamplerHash, a.mOrder) < std::tie(b.mGPU, b.mSamplerHash, b.mOrder);
    });
    const int units = static_cast<int>(mUnitTextures.size());
    int unit = 0;
    for (size_t begin = 0, end = 0; begin < mTexturePlan.size(); begin = end) {
        PdrTexture* g = mTexturePlan[begin].mGPU;
        const uint64_t hash = mTexturePlan[begin].mSamplerHash;
        // Sorting put equal pairs side by side, so a group ends at the first entry that differs.
        end = begin + 1;
        while (end < mTexturePlan.size() && mTexturePlan[end].mGPU == g && mTexturePlan[end].mSamplerHash == hash)
            ++end;
        // Entries beyond the units this context has stay unbound.
        if (unit >= units) {
            // Uniforms of the entries left over are not marked as fed, so BindEmptyTextures still
            // gives them a unit.
            if (mLogger.warning())
                mLogger.warning("More textures than texture units; the rest are not bound.");
            break;
        }
        SetActiveTextureUnit(unit);
        // Bound again when the unit holds another texture or this one is flagged dirty; a clean
        // texture already in place costs nothing.
        if (g->mSamplerDirty || mUnitTextures[static_cast<size_t>(unit)] != g) {
            mUnitTextures[static_cast<size_t>(unit)] = g;
            g->Bind();
        }
        for (size_t i = begin; i < end; ++i) {
            PdrUniform* uniform = mTexturePlan[i].mUniform;
            uniform->SetUnit(unit);
            // Tells BindEmptyTextures to leave this sampler alone; that method resets the mark for
            // the next draw.
            uniform->mFed = true;
            mProgram->UploadUniform(*uniform);
        }
        // The group's first texture decides the unit's sampler state.
        const Texture& texture = *mTexturePlan[begin].mTexture;
        g->ApplySamplerState(texture);
        // A sampler object bound to the unit takes precedence over the texture's own parameters,
        // which lets one texture be sampled in different ways on different units.
        if (mCapabilities.TEXTURE_SAMPLER) {
            PdrSampler* sampler = mPdrDevice->GetSampler(texture.mSamplerState);
            if (mUnitSamplers[static_cast<size_t>(unit)] != sampler) {
                mUnitSamplers[static_cast<size_t>(unit)] = sampler;
                sampler->Bind(unit);
            }
        }
        // Cleared only after the bind and the sampler state, both of which may depend on it.
        g->mSamplerDirty = false;
        ++unit;
    }
    // Emptied because the entries hold bare pointers that are not meant to outlive this draw.
    mTexturePlan.clear();
}

// Points every sampler that got no texture at the reserved unit for its kind. Left alone, it would
// keep an old unit number, or 0, and read another sampler's picture; GL also refuses a draw in
// which samplers of different types name the same unit.
void PdrRenderContext::BindEmptyTextures(PdrProgram* program)
{
    for (PdrSamplerSlot& slot : program->mSamplers) {
        PdrUniform* uniform = slot.mUniform;
        if (uniform && uniform->mFed) {
            uniform->mFed = false;
            continue;
        }
        const GLint unit = mEmptyUnits[static_cast<size_t>(slot.mKind)];
        // No unit could be reserved at all, so the sampler stays as it is.
        if (unit < 0)
            continue;
        if (uniform) {
            // Through the parameter's record, so that its cached unit stays what the program holds.
            uniform->SetUnit(unit);
            program->UploadUniform(*uniform);
        } else if (slot.mUnit != unit) {
            // Samplers without a uniform record cache their unit in the slot, which saves setting
            // it again for each draw.
            slot.mUnit = unit;
            glUniform1i(slot.mLocation, unit);
        }
    }
}

// Reserves units from the top down, puts 1x1 black textures on those whose kind has a target here,
// and returns how many were taken so that Init can leave them out of the picture units.
int PdrRenderContext::MakeEmptyTextures(int units)
{
    // In the order the kinds get a unit of their own when units are few; the rest read OTHER's, or 2D's.
    static constexpr SamplerKind order[] = {
        SamplerKind::PLAIN_2D, SamplerKind::CUBE, SamplerKind::OTHER,
#if !defined(V_GL_API_ES2)
        SamplerKind::PLAIN_3D, SamplerKind::ARRAY_2D, SamplerKind::SHADOW_2D, SamplerKind::SHADOW_CUBE,
        SamplerKind::SHADOW_ARRAY_2D, SamplerKind::INT_2D, SamplerKind::INT_CUBE, SamplerKind::INT_3D,
        SamplerKind::INT_ARRAY_2D, SamplerKind::UINT_2D, SamplerKind::UINT_CUBE, SamplerKind::UINT_3D,
        SamplerKind::UINT_ARRAY_2D,
#endif
    };
#if defined(V_GL_API_ES2)
    constexpr GLint internalFormat = GL_RGBA;
#else
    constexpr GLint internalFormat = GL_RGBA8;
#endif
    static const uint8_t black[4] = {0, 0, 0, 255};
    mEmptyUnits.fill(-1);
    int reserved = 0;
    for (SamplerKind kind : order) {
        // Half of the units at most: a context with few keeps most of them for pictures.
        if (reserved + 1 > units / 2)
            break;
        // With 16 units, 2D gets unit 15, cube 14 and OTHER 13. Desktop GL and ES3 go on down to
        // unit 8, where half of the units are used up; ES2 stops after these three.
        const GLint unit = units - 1 - reserved++;
        mEmptyUnits[static_cast<size_t>(kind)] = unit;
        GLenum target = 0;
        if (kind == SamplerKind::PLAIN_2D)
            target = GL_TEXTURE_2D;
        else if (kind == SamplerKind::CUBE)
            target = GL_TEXTURE_CUBE_MAP;
#if !defined(V_GL_API_ES2)
        else if (kind == SamplerKind::PLAIN_3D)
            target = GL_TEXTURE_3D;
        else if (kind == SamplerKind::ARRAY_2D && mCapabilities.TEXTURE_ARRAY)
            target = GL_TEXTURE_2D_ARRAY;
#endif
        // Shadow and integer kinds, and OTHER, keep their unit but get no texture. The unit still
        // matters, because no picture of another type can be bound there.
        if (!target)
            continue;
        GLuint& name = mEmptyTextures[static_cast<size_t>(kind)];
        glGenTextures(1, &name);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(target, name);
        // One level, so no mipmap chain is needed for the texture to be complete.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // The filters are set on the texture itself, as no sampler object is bound to the reserved
        // units here.
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (target == GL_TEXTURE_CUBE_MAP) {
            for (GLenum face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, 1, 1, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, black);
        } else if (target == GL_TEXTURE_2D) {
            // One opaque black pixel, so an unfed sampler reads 0, 0, 0, 1.
            glTexImage2D(target, 0, internalFormat, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
        }
#if !defined(V_GL_API_ES2)
        else {
            glTexImage3D(target, 0, internalFormat, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
        }
#endif
    }
    const GLint other = mEmptyUnits[static_cast<size_t>(SamplerKind::OTHER)];
    // Kinds without a unit of their own share one: with 4 units only 2D and cube are served, so
    // the rest read 2D's unit 3. With a single unit nothing is reserved, the value stays -1 and
    // BindEmptyTextures skips the slots.
    const GLint fallback = other >= 0 ? other : mEmptyUnits[static_cast<size_t>(SamplerKind::PLAIN_2D)];
    for (GLint& unit : mEmptyUnits) {
        if (unit < 0)
            unit = fallback;
    }
    return reserved;
}

void PdrRenderContext::Dispatch([[maybe_unused]] ComputeState* state)
{
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    // Does nothing without a compute shader or on a context that cannot dispatch. The parameters
    // are fed as for a draw, with images and storage buffers added.
    if (!mPdrDevice || !mCapabilities.SHADER_COMPUTE || !state || !state->mShader || !state->mShader->mShaderResource)
        return;
    Shader* shader = state->mShader;
    PdrProgram::Stages stages{};
    // Slot 5 is the compute stage, the last one in the stage order; all others stay null.
    stages[5] = mPdrDevice->GetShader(shader->mShaderResource);
    PdrProgram* program = mPdrDevice->GetProgram(stages);
    if (!program->mLinked)
        return;
    UseProgram(program);

    mTexturePlan.clear();
    int samplers = 0;
#if !defined(V_GL_API_ES3)
    // Image units are numbered apart from texture units, so counting starts at 0 for each dispatch
    // and goes up by one for each image bound.
    GLuint imageUnit = 0;
#endif
    const ShaderResource* resource = shader->mShaderResource;
    for (int32_t p = 0; const ShaderResourceParameter* declaration = resource->GetParameter(p); ++p) {
        ShaderParameter* value = shader->GetParameter(*declaration);
        PdrUniform* uniform = program->FindUniform(declaration->mId);
        if (!value || !uniform)
            continue;
        if (value->mType == ShaderParameter::SAMPLER) {
            if (program->GetUniformLocation(uniform->mName) < 0 || ++samplers >= mCapabilities.MAX_TEXTURE_UNITS_COMPUTE)
                continue;
            PlanSampler(*value, uniform);
        } else if (value->mType == ShaderParameter::IMAGE) {
            if (!mCapabilities.TEXTURE_SHADER_STORE)
                continue;
            Texture* texture = value->mTexture.Get();
            PdrTexture* gpu = texture ? mPdrDevice->GetTexture(texture) : nullptr;
            if (!gpu)
                continue;
            EnsureTextureCreated(gpu);
            static const GLenum access[] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};
            // Access codes outside 0 to 2 bind for reading and writing, which permits whatever the
            // shader does.
            const GLenum mode = texture->mImageAccess >= 0 && texture->mImageAccess <= 2
                                    ? access[texture->mImageAccess]
                                    : GL_READ_WRITE;
#if defined(V_GL_API_ES3)
            // The shader's binding, read when the program linked.
            const GLuint unit = static_cast<GLuint>(std::max(uniform->GetUnit(), 0));
#else
            const GLuint unit = imageUnit++;
#endif
            glBindImageTexture(unit, gpu->mName, std::max(texture->mImageLevel, 0), GL_FALSE, 0, mode,
                               GetTextureFormat(texture->mFormat).mInternalFormat);
            if (texture->mKind == Texture::KIND_2D) {
                if (TextureResource* r = static_cast<Texture2D*>(texture)->mResource.Get()) {
                    r->mSampledFrame = mPdrDevice->mFrame;
                    // A shader that can write counts as a change of the contents, whether or not
                    // it does write.
                    if (mode != GL_READ_ONLY)
                        r->MarkContentChanged();
                }
            }
            uniform->SetUnit(static_cast<int32_t>(unit));
            program->UploadUniform(*uniform);
        } else {
            uniform->SetFromParameter(*value);
            program->UploadUniform(*uniform);
        }
    }
    BindTextures();
    BindEmptyTextures(program);
    if (mCapabilities.BUFFER_SHADER_STORE) {
        for (int i = 0; i < ComputeState::BUFFER_COUNT; ++i) {
            Buffer* buffer = state->mBuffers[i];
            if (!buffer)
                continue;
            PdrBuffer* r = mPdrDevice->GetBuffer(buffer);
            // The array buffer binding serves only as a place to upload through; the shader sees
            // the buffer by the indexed binding made below.
            BindArrayBuffer(r);
            r->Upload(buffer, GL_ARRAY_BUFFER);
            // The name is read after Upload, which may have replaced the GL buffer. The position
            // in mBuffers is the binding number in the shader.
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(i), r->mName);
        }
    }
    BeginArmedTimer();
    glDispatchCompute(state->mGroups[0], state->mGroups[1], state->mGroups[2]);
    // Kept apart from the last drawn program, so alternating draws and dispatches do not release
    // each other's.
    KeepProgram(mLastDispatchedProgram, *program);
    // Later draws, dispatches and read-backs see what the dispatch wrote. The barrier comes with image
    // load/store, which a driver can lack while it still dispatches.
    if (glMemoryBarrier)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
#endif
}

// ---------------------------------------------------------------------------------------------------------
// Texture transfers

PdrTexture* PdrRenderContext::PrepareTransfer(TextureResource* resource)
{
    // Returns the texture's record with the texture bound on the active unit, ready for calls that
    // work on the bound texture, or null. Binding also gives it storage if it had none.
    if (!mPdrDevice || !resource)
        return nullptr;
    PdrTexture* g = mPdrDevice->GetTexture2D(resource);
    if (g->mKind != Texture::KIND_2D) {
        mLogger.error("Trying to update texture of wrong type!", __FILE__, __LINE__);
        return nullptr;
    }
    // A texture already on a unit is used where it is, which leaves the other units undisturbed.
    const int unit = FindBoundTexture(g);
    if (unit >= 0) {
        SetActiveTextureUnit(unit);
        return g;
    }
    if (mUnitTextures.empty())
        return nullptr;
    // Otherwise the last picture unit takes it, and the cache records that so a later draw can put
    // its own texture back.
    const int scratch = static_cast<int>(mUnitTextures.size()) - 1;
    SetActiveTextureUnit(scratch);
    g->Bind();
    mUnitTextures[static_cast<size_t>(scratch)] = g;
    return g;
}

// Tells whether the texture can be sampled, and moves a running upload on by one bind for each
// call. False means that it should be asked again later or cannot be prepared at all.
bool PdrRenderContext::PrepareTexture(TextureResource* texture)
{
    if (!mPdrDevice || !texture || mUnitTextures.empty())
        return false;
    PdrTexture2D* g = mPdrDevice->GetTexture2D(texture);
    if (!g->IsUploading())
        return g->mCreated;
    // Bound on the scratch unit, as a transfer is: binding moves the upload on.
    const int scratch = static_cast<int>(mUnitTextures.size()) - 1;
    SetActiveTextureUnit(scratch);
    g->Bind();
    mUnitTextures[static_cast<size_t>(scratch)] = g;
    return !g->IsUploading() && g->mCreated;
}

void PdrRenderContext::UpdateTexture(TextureResource* texture, int level, int x, int y, int width, int height,
                                     TextureFormat format, const void* pixels)
{
    // The upload goes to the texture that PrepareTransfer left bound on the active unit.
    if (!PrepareTransfer(texture))
        return;
    texture->MarkContentChanged();
    const GLTextureFormat& f = GetTextureFormat(format);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.mFormat, f.mType, pixels);
}

void PdrRenderContext::UpdateTextureRegion(TextureResource* texture, int level, int x, int y, int width, int height,
                                           TextureFormat format, const void* image)
{
    // The rectangle is read from an image of the resource's size: one outside it would read past the image.
    if (!texture || !image || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        static_cast<int64_t>(x) + width > texture->mWidth || static_cast<int64_t>(y) + height > texture->mHeight)
        return;
    if (!PrepareTransfer(texture))
        return;
    texture->MarkContentChanged();
    const GLTextureFormat& f = GetTextureFormat(format);
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // The skips and the row length let GL pick the rectangle out of the full image by itself.
    glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, texture->mWidth);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.mFormat, f.mType, image);
    // Set back to 0 because these settings hold for every later upload, and the others hand over
    // tightly packed pixels.
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
#else
    // Rows are stepped by the format's real pixel size, not by the channel count.
    int64_t pixelSize = GetPixelSize(f.mFormat, f.mType);
    // An unknown size falls back to one byte per channel.
    if (pixelSize == 0)
        pixelSize = texture->mChannelCount;
    // For a four-byte format 100 pixels wide the stride is 400, so x 10 and y 2 start at byte 2 *
    // 400 + 10 * 4 = 840.
    const int64_t stride = static_cast<int64_t>(texture->mWidth) * pixelSize;
    const auto* row = static_cast<const uint8_t*>(image) + y * stride + x * pixelSize;
    // The rectangle's rows are not adjacent in the image, so each is sent by a call of its own.
    for (int r = y; r < y + height; ++r, row += stride)
        glTexSubImage2D(GL_TEXTURE_2D, level, x, r, width, 1, f.mFormat, f.mType, row);
#endif
}

// Waits for GL, returns the pixels as bytes with the top row first, and hands the new buffer to
// the caller to delete. Null means that the texture could not be prepared or read; an empty
// texture gives an empty buffer.
Poco::Buffer<char>* PdrRenderContext::ReadTexture(TextureResource* texture)
{
    PdrTexture* g = PrepareTransfer(texture);
    if (!g)
        return nullptr;
    const GLTextureFormat& f = GetTextureFormat(texture->mFormat);
    // Sized for what GL writes: one byte per component of the pixel format, whatever the channel count.
    const int64_t pixelSize = GetPixelSize(f.mFormat, GL_UNSIGNED_BYTE);
    const int64_t width = std::max(texture->mWidth, 0);
    const int64_t height = std::max(texture->mHeight, 0);
    const auto row = static_cast<size_t>(width * pixelSize);
    const size_t size = row * static_cast<size_t>(height);
    std::vector<char> block(size);
    if (size > 0) {
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
        // Writes rows without padding because Init set the pack alignment to 1; the size worked
        // out above depends on that.
        glGetTexImage(GL_TEXTURE_2D, 0, f.mFormat, GL_UNSIGNED_BYTE, block.data());
#else
        if (!ReadThroughFramebuffer(g, f, static_cast<GLsizei>(width), static_cast<GLsizei>(height), block.data()))
            return nullptr;
#endif
    }
    auto* result = new Poco::Buffer<char>(size);
    // GL's first row is the bottom one, so the rows are turned over: in a picture of height 4, row
    // 0 comes from row 3.
    for (int64_t i = 0; i < height; ++i)
        std::memcpy(result->begin() + static_cast<size_t>(i) * row, block.data() + static_cast<size_t>(height - 1 - i) * row,
                    row);
    return result;
}

#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
namespace {

// Where each component of a pixel format comes from in an RGBA pixel, as glGetTexImage orders them.
struct ReadBackLayout {
    GLenum mFormat;
    int mCount;
    int mSource[4];
};

// ES reads back as RGBA, and the list says which of the four to keep: GL_BGRA takes 2, 1, 0, 3,
// while luminance with alpha takes red and alpha, 0 and 3. Only the first mCount sources count.
constexpr ReadBackLayout kReadBackLayouts[] = {
    {GL_RED, 1, {0}},
    {GL_LUMINANCE, 1, {0}},
    {GL_ALPHA, 1, {3}},
    {GL_RG, 2, {0, 1}},
    {GL_LUMINANCE_ALPHA, 2, {0, 3}},
    {GL_RGB, 3, {0, 1, 2}},
    {GL_RGBA, 4, {0, 1, 2, 3}},
    {GL_BGRA, 4, {2, 1, 0, 3}},
};

// Null for a format not in the table, which the callers report as unreadable.
const ReadBackLayout* FindReadBackLayout(GLenum format)
{
    for (const ReadBackLayout& layout : kReadBackLayouts)
        if (layout.mFormat == format)
            return &layout;
    return nullptr;
}

// Float targets are read as floats, the one type ES gives for them besides its own choice.
bool IsFloatRead(const GLTextureFormat& format)
{
    return format.mType == GL_FLOAT || format.mType == GL_HALF_FLOAT || format.mType == GL_HALF_FLOAT_OES;
}

// As GL turns a float into a normalised byte.
uint8_t FloatToByte(float value)
{
    // Written as a negation so that NaN gives 0 too, together with negative values. Above that,
    // 0.5 becomes 127.5 and rounds to 128, and anything over 1 gives 255.
    if (!(value > 0.0f))
        return 0;
    return static_cast<uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
}

} // namespace

bool PdrRenderContext::ReadThroughFramebuffer(PdrTexture* texture, const GLTextureFormat& format, GLsizei width,
                                              GLsizei height, char* out)
{
    const ReadBackLayout* layout = FindReadBackLayout(format.mFormat);
    // The caller sized its output by the format's byte size, so a layout with another number of
    // components would write too much or too little.
    if (!layout || GetPixelSize(format.mFormat, GL_UNSIGNED_BYTE) != layout->mCount) {
        mLogger.error(Poco::format("%s cannot read back a texture of pixel format 0x%04X", std::string(backend::KEY),
                                   format.mFormat));
        return false;
    }
    const bool floats = IsFloatRead(format);
    const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Just one of the two blocks gets a size; it holds four components for each pixel whatever the
    // format has.
    std::vector<uint8_t> bytes(floats ? 0 : pixels * 4);
    std::vector<float> values(floats ? pixels * 4 : 0);
    if (!ReadPixelsThroughFramebuffer(texture, format, width, height, floats,
                                      floats ? static_cast<void*>(values.data()) : bytes.data()))
        return false;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < layout->mCount; ++c) {
            // For luminance with alpha, pixel 2 takes its second component from 2 * 4 + 3 = 11.
            const size_t from = i * 4 + static_cast<size_t>(layout->mSource[c]);
            *out++ = static_cast<char>(floats ? FloatToByte(values[from]) : bytes[from]);
        }
    return true;
}

// Attaches the texture to a temporary framebuffer and reads RGBA from it, since ES has no
// glGetTexImage. With a pixel pack buffer bound, out is an offset into that buffer, and null means
// its start.
bool PdrRenderContext::ReadPixelsThroughFramebuffer(PdrTexture* texture, const GLTextureFormat& format, GLsizei width,
                                                    GLsizei height, bool floats, void* out)
{
    DropEarlierErrors();
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    BindFramebufferGL(framebuffer);
    FramebufferTexture2DGL(GL_COLOR_ATTACHMENT0, texture->mTarget, texture->mName);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    GLenum error = GL_NO_ERROR;
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // Only tried on a complete framebuffer; otherwise the status is what gets reported.
        glReadPixels(0, 0, width, height, GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE, out);
        error = glGetError();
    }
    glDeleteFramebuffers(1, &framebuffer);
    // Deleting the bound framebuffer leaves GL on name 0, so the one the cache believes in is
    // bound again. That is why mBoundFramebuffer needs no change here.
    BindFramebufferGL(mBoundFramebuffer ? mBoundFramebuffer->mName : mDefaultFramebuffer);
    if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
        mLogger.error(Poco::format("%s cannot read back a texture of pixel format 0x%04X: %s 0x%04X",
                                   std::string(backend::KEY), format.mFormat,
                                   std::string(status != GL_FRAMEBUFFER_COMPLETE ? "framebuffer status" : "GL error"),
                                   status != GL_FRAMEBUFFER_COMPLETE ? status : error));
        return false;
    }
    return true;
}
#endif

// Chooses between the two ways of StartTextureRead: straight into memory, or into a pixel buffer
// with a fence. Without fences there is no way to ask whether a pixel buffer is ready.
bool PdrRenderContext::ReadsAtOnce()
{
    if (!HasReadFences())
        return true;
    // A driver that draws on the processor has the pixels when the read returns, with or without a pixel
    // buffer; and a new pixel buffer's storage is memory that it clears on the calling thread, over a hundred
    // milliseconds for one 1920x1080 float picture on a loaded machine.
    if (mSoftwareDriver < 0) {
        // Asked once: mSoftwareDriver is negative until then, and 0 or 1 afterwards. A missing
        // renderer string counts as not software.
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        mSoftwareDriver = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
    }
    return mSoftwareDriver > 0;
}

bool PdrRenderContext::HasReadFences() const
{
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    return true;
#elif defined(V_GL_API_GL2)
    // Fences are an extension on this back end, known only once the entry points have been loaded.
    return gl::ext::GL_ARB_sync.mLoaded;
#else
    return false;
#endif
}

// Fills in the size and layout of a read before any pixel is moved, so that GetTextureReadSize and
// StartTextureRead agree on the number of bytes. False means an unreadable format or an empty
// picture.
bool PdrRenderContext::DescribeRead(TextureResource* texture, PendingRead& pending) const
{
    const GLTextureFormat& f = GetTextureFormat(texture->mFormat);
    TextureReadBack& pixels = pending.mPixels;
    pixels.mWidth = std::max(texture->mWidth, 0);
    pixels.mHeight = std::max(texture->mHeight, 0);
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // Float pixels are read as they are held: a software driver turns them into bytes on the calling thread,
    // which takes far longer than a frame for a large picture. The writer turns them into bytes instead.
    pixels.mFloats = f.mType == GL_FLOAT || f.mType == GL_HALF_FLOAT;
    // At one byte per component the pixel size equals the number of components, which is what the
    // stride counts here.
    pixels.mStride = static_cast<int32_t>(GetPixelSize(f.mFormat, GL_UNSIGNED_BYTE));
    pixels.mCount = pixels.mStride;
#else
    const ReadBackLayout* layout = FindReadBackLayout(f.mFormat);
    if (!layout || GetPixelSize(f.mFormat, GL_UNSIGNED_BYTE) != layout->mCount)
        return false;
    pixels.mFloats = IsFloatRead(f);
    // The read delivers all four RGBA components, so the stride is 4 even where the format has
    // fewer; mSource tells the receiver which to keep.
    pixels.mStride = 4;
    pixels.mCount = layout->mCount;
    std::copy(layout->mSource, layout->mSource + layout->mCount, pixels.mSource);
#endif
    if (pixels.mStride < 1 || pixels.mStride > 4)
        return false;
    const int64_t valueSize = pixels.mFloats ? 4 : 1;
    // Multiplied in 64 bits. A 1920x1080 picture of four float components takes 1920 * 1080 * 4 *
    // 4 = 33177600 bytes.
    pending.mSize = static_cast<size_t>(int64_t(pixels.mWidth) * pixels.mHeight * pixels.mStride * valueSize);
    return pending.mSize > 0;
}

// Lets a caller prepare a buffer of the right size ahead of the read. Returns 0 when there is
// nothing to read.
size_t PdrRenderContext::GetTextureReadSize(TextureResource* texture)
{
    PendingRead pending;
    return texture && DescribeRead(texture, pending) ? pending.mSize : 0;
}

// Starts a read and returns its number for TakeTextureRead, or 0 when it could not be started.
// Read at once, the pixels are already in the entry; otherwise a pixel buffer receives them and a
// fence tells when.
uint64_t PdrRenderContext::StartTextureRead(TextureResource* texture)
{
    PdrTexture* g = PrepareTransfer(texture);
    if (!g)
        return 0;
    const GLTextureFormat& f = GetTextureFormat(texture->mFormat);
    PendingRead pending;
    TextureReadBack& pixels = pending.mPixels;
    if (!DescribeRead(texture, pending)) {
        mLogger.error(Poco::format("%s cannot read back a texture of pixel format 0x%04X", std::string(backend::KEY),
                                   f.mFormat));
        return 0;
    }
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    const GLenum readType = pixels.mFloats ? GL_FLOAT : GL_UNSIGNED_BYTE;
#endif

    DropEarlierErrors();
    if (ReadsAtOnce()) {
        // Read at once, as cheaply as the back end allows: no conversion here, into a buffer whose pages the
        // caller had touched beforehand where it could (PrepareReadBuffer).
        pixels.mData = TakeReadBuffer(pending.mSize);
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
        glGetTexImage(GL_TEXTURE_2D, 0, f.mFormat, readType, pixels.mData->begin());
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            mLogger.error(Poco::format("%s cannot read back a texture of pixel format 0x%04X: GL error 0x%04X",
                                       std::string(backend::KEY), f.mFormat, error));
        const bool read = error == GL_NO_ERROR;
#else
        const bool read =
            ReadPixelsThroughFramebuffer(g, f, pixels.mWidth, pixels.mHeight, pixels.mFloats, pixels.mData->begin());
#endif
        if (!read) {
            // The buffer goes back for reuse instead of being freed with the failed entry.
            RecycleReadBuffer(std::move(pixels.mData));
            return 0;
        }
    } else {
#if !defined(V_GL_API_ES2)
        // The buffer of the last read of this size is taken again: a driver may clear a new one's storage.
        if (mSparePackBuffer && mSparePackSize == pending.mSize) {
            // Ownership moves from the spare to this read; clearing the spare keeps two reads from
            // sharing one buffer.
            pending.mBuffer = mSparePackBuffer;
            mSparePackBuffer = 0;
            glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.mBuffer);
        } else {
            glGenBuffers(1, &pending.mBuffer);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.mBuffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(pending.mSize), nullptr, GL_STREAM_READ);
        }
        // Catches a failed allocation, as for a very large picture, before the read would write
        // into missing storage.
        bool read = glGetError() == GL_NO_ERROR;
#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
        if (read) {
            // With a pack buffer bound, null is not a pointer but offset 0 in that buffer, and the
            // call need not wait for the pixels.
            glGetTexImage(GL_TEXTURE_2D, 0, f.mFormat, readType, nullptr);
            read = glGetError() == GL_NO_ERROR;
        }
#else
        read = read && ReadPixelsThroughFramebuffer(g, f, pixels.mWidth, pixels.mHeight, pixels.mFloats, nullptr);
#endif
        // Has to be unbound before anything else reads: a memory address passed to a later read
        // would be taken for an offset into this buffer.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (read)
            pending.mFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // No fence means that either the read or the fence itself failed; both end here, and the
        // buffer is deleted.
        if (!pending.mFence) {
            mLogger.error(Poco::format("%s cannot read back a texture of %dx%d into a pixel buffer",
                                       std::string(backend::KEY), pixels.mWidth, pixels.mHeight));
            DeletePendingRead(pending);
            return 0;
        }
        // Without a flush the fence may wait for the next frame's to be seen.
        glFlush();
#endif
    }
    const uint64_t number = NextReadNumber();
    // The entry owns its buffer and fence until it is taken, cancelled or the context ends.
    mPendingReads.emplace(number, std::move(pending));
    return number;
}

// Asks for the result of a numbered read. Pending keeps the entry for the next call, Done and
// Failed remove it, and an unknown number gives Failed. With wait set the call returns only once
// the outcome is settled. An entry that was read at once has neither fence nor buffer and goes
// straight to Done.
RenderContext::ReadState PdrRenderContext::TakeTextureRead(uint64_t read, TextureReadBack& out, bool wait)
{
    const auto it = mPendingReads.find(read);
    if (it == mPendingReads.end())
        return ReadState::Failed;
    PendingRead& pending = it->second;
#if !defined(V_GL_API_ES2)
    if (pending.mFence) {
        // A timeout of 0 only asks for the state. No flush is requested, as StartTextureRead has
        // flushed already.
        GLenum status = glClientWaitSync(pending.mFence, 0, 0);
        // A wait that times out is taken again: the driver may be slow, not stuck.
        constexpr GLuint64 kWaitNanoseconds = 100'000'000;
        while (wait && status == GL_TIMEOUT_EXPIRED)
            status = glClientWaitSync(pending.mFence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
        if (status == GL_TIMEOUT_EXPIRED)
            return ReadState::Pending;
        glDeleteSync(pending.mFence);
        // A null fence tells later calls that the GPU is done and only the copying is left.
        pending.mFence = nullptr;
        if (status == GL_WAIT_FAILED) {
            DeletePendingRead(pending);
            mPendingReads.erase(it);
            return ReadState::Failed;
        }
        // The memory is taken only now, so waiting reads do not hold any.
        pending.mPixels.mData = TakeReadBuffer(pending.mSize);
    }
    if (pending.mBuffer) {
        // A frame copies a bounded slice: a very large picture is copied over several frames.
        constexpr size_t kCopyPerFrame = size_t{32} << 20;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.mBuffer);
        bool mapped = true;
        while (mapped && pending.mCopied < pending.mSize) {
            // A slice is at most 33554432 bytes. A 1920x1080 read of four floats fits into one; 80
            // MiB takes three, of 32, 32 and 16.
            const size_t slice = std::min(pending.mSize - pending.mCopied, kCopyPerFrame);
#if defined(V_GL_API_GL2)
            // This back end maps the whole buffer, so the part already copied is skipped by hand;
            // the others map just the slice.
            void* data = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
            const char* from = data ? static_cast<const char*>(data) + pending.mCopied : nullptr;
#else
            void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, static_cast<GLintptr>(pending.mCopied),
                                          static_cast<GLsizeiptr>(slice), GL_MAP_READ_BIT);
            const char* from = static_cast<const char*>(data);
#endif
            mapped = data != nullptr;
            if (mapped) {
                std::memcpy(pending.mPixels.mData->begin() + pending.mCopied, from, slice);
                // A false result means that the buffer's contents were lost while it was mapped,
                // so the slice just copied cannot be used and the read fails.
                mapped = glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
                pending.mCopied += slice;
            }
            // A caller that does not wait gets one slice for each call; mCopied remembers where to
            // go on.
            if (!wait)
                break;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (!mapped) {
            mLogger.error(Poco::format("%s cannot map the pixel buffer of a read-back", std::string(backend::KEY)));
            DeletePendingRead(pending);
            mPendingReads.erase(it);
            return ReadState::Failed;
        }
        if (pending.mCopied < pending.mSize)
            return ReadState::Pending;
    }
#else
    (void)wait;
#endif
    out = std::move(pending.mPixels);
#if !defined(V_GL_API_ES2)
    constexpr size_t kKeptPackBytes = size_t{96} << 20;
    // One buffer of up to 96 MiB is kept for the next read of the same size. Setting the entry's
    // name to 0 passes the ownership on, so DeletePendingRead leaves the buffer alone.
    if (pending.mBuffer && !mSparePackBuffer && pending.mSize <= kKeptPackBytes) {
        mSparePackBuffer = pending.mBuffer;
        mSparePackSize = pending.mSize;
        pending.mBuffer = 0;
    }
#endif
    DeletePendingRead(pending);
    mPendingReads.erase(it);
    return ReadState::Done;
}

// For a read whose result is no longer wanted. The GPU may still be writing: GL keeps a deleted
// buffer's storage until the commands that use it are done. Unknown numbers are ignored.
void PdrRenderContext::CancelTextureRead(uint64_t read)
{
    const auto it = mPendingReads.find(read);
    if (it == mPendingReads.end())
        return;
    DeletePendingRead(it->second);
    mPendingReads.erase(it);
}

// Copies level 0 on the GPU by reading from a framebuffer that holds the source. Both textures
// must have the same format and size, and be two different resources; otherwise nothing happens
// and the result is false.
bool PdrRenderContext::CopyTexture(TextureResource* source, TextureResource* destination)
{
    if (!mPdrDevice || !source || !destination || source == destination || source->mFormat != destination->mFormat ||
        source->mWidth != destination->mWidth || source->mHeight != destination->mHeight || source->mWidth <= 0 ||
        source->mHeight <= 0)
        return false;
    // Each bound in turn, which makes its storage when it has none.
    PdrTexture* from = PrepareTransfer(source);
    // The destination comes last because the copy writes to the texture on the active unit. Should
    // it push the source off the scratch unit, nothing is lost, as the source is read through the
    // framebuffer by name.
    PdrTexture* to = from && from->mCreated ? PrepareTransfer(destination) : nullptr;
    if (!to)
        return false;
    DropEarlierErrors();
    GLenum status = 0;
    GLenum error = GL_NO_ERROR;
    {
        // Lives only in this block, and the cached framebuffer is bound again before its
        // destructor deletes the name.
        PdrFramebuffer framebuffer(1);
        // Bound directly, past the cache, so mBoundFramebuffer still names the one to go back to.
        BindFramebufferGL(framebuffer.mName);
        framebuffer.AttachColor(0, from);
#if defined(V_GL_API_GL2)
        status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER);
#else
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
#endif
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, source->mWidth, source->mHeight);
            error = glGetError();
        }
        BindFramebufferGL(mBoundFramebuffer ? mBoundFramebuffer->mName : mDefaultFramebuffer);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
        mLogger.error(Poco::format("%s cannot copy a texture of %dx%d: %s 0x%04X", std::string(backend::KEY),
                                   source->mWidth, source->mHeight,
                                   std::string(status != GL_FRAMEBUFFER_COMPLETE ? "framebuffer status" : "GL error"),
                                   status != GL_FRAMEBUFFER_COMPLETE ? status : error));
        return false;
    }
    // Marked only after a copy that worked, so a failed one does not pass for new contents.
    destination->MarkContentChanged();
    return true;
}

// Frees the GL objects but leaves the entry in the map for the caller to erase. The fields are
// cleared, so a second call does nothing.
void PdrRenderContext::DeletePendingRead(PendingRead& read)
{
#if !defined(V_GL_API_ES2)
    if (read.mFence)
        glDeleteSync(read.mFence);
    if (read.mBuffer)
        glDeleteBuffers(1, &read.mBuffer);
#endif
    read.mFence = nullptr;
    read.mBuffer = 0;
}

} // namespace v::V_GL_NAMESPACE
