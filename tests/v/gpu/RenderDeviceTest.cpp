/*
 * Checks the rendering layer's shared logic without a graphics back end: how the default device is
 * chosen and remade, how contexts count and time frames, and how render targets, buffers,
 * samplers, shaders and vertex formats keep their data. Fake factories placed in the registry
 * produce fake devices when a default device is asked for, and those devices record the objects
 * whose release reaches them. The default device, the registry and the preferred keys are static,
 * so the fixture resets them around each test. The later tests need no device and build their
 * objects directly.
 */
#include "tests/support/LogCapture.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/buffers/v_VertexFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Records what reaches it; stands in for a back end.
class FakeDevice : public v::RenderDevice {
public:
    // The name ends up in mRendererName, which is how the tests tell which factory's device was
    // chosen.
    explicit FakeDevice(const std::string& name) : RenderDevice(name) {}

    v::RenderContext* CreateRenderContext(const v::RenderContextSettings&) override { return nullptr; }
    void ReleaseAll() override {}
    // This and the other release overrides append to one list, so the order across different kinds
    // of object is kept.
    void ReleaseVertexBuffer(v::VertexBuffer* b) override { mReleased.push_back(b); }
    void ReleaseIndexBuffer(v::IndexBuffer* b) override { mReleased.push_back(b); }
    void ReleaseTexture(v::TextureResource* t) override { mReleased.push_back(t); }
    void ReleaseShader(v::ShaderResource* s) override { mReleased.push_back(s); }
    void ReleaseRenderTarget(v::RenderTarget* t) override { mReleased.push_back(t); }
    void ReleaseVertexFormat(v::VertexFormat* f) override { mReleased.push_back(f); }
    bool CompileShader(int, const std::string&, std::string&) override { return false; }
    bool CompileProgram(const std::string (&)[6], std::string (&)[6], std::string&) override { return false; }

    // Addresses only, for comparison. The objects behind them may be gone by the time the list is
    // read, so they must not be dereferenced.
    std::vector<const void*> mReleased;
};

// A factory whose behaviour is fixed by its mode: it makes a device named after its key, returns
// null, or throws. It also notes what a nested request for the default device sees during the
// making.
class FakeFactory : public v::FactoryBase<v::RenderDevice> {
public:
    enum Mode { MAKE, FAIL, THROW };

    FakeFactory(const std::string& key, Mode mode = MAKE) : mKey(key), mMode(mode) {}
    v::RenderDevice* Create() override
    {
        // Counted before the mode is looked at, so failed and throwing attempts count too.
        ++mCalls;
        if (mMode == THROW)
            throw std::runtime_error("no device");
        // A release call made while the device is built sees no device yet, without dead-locking.
        mNestedDefault = v::RenderDevice::GetDefaultRenderDevice(false);
        return mMode == MAKE ? new FakeDevice(mKey) : nullptr;
    }

    std::string mKey;
    Mode mMode;
    int mCalls = 0;
    // Starts as a pointer that is neither null nor real, so finding null afterwards proves that
    // Create ran and that the nested call returned null.
    v::RenderDevice* mNestedDefault = reinterpret_cast<v::RenderDevice*>(1);
};

class RenderDeviceTest : public testing::Test {
protected:
    // Reset both before and after: before, in case other code in the process left a device or
    // factories, and after, because the registry must not keep pointers to factories that die with
    // the fixture.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Static state only. The factories in mFactories stay alive, so a test may reset in the middle
    // and register new ones under the same keys.
    static void Reset()
    {
        v::RenderDevice::DestroyDefaultRenderDevice();
        v::RenderDevice::GetFactories().clear();
        v::RenderDevice::sPreferredKeys.clear();
    }

    // The fixture owns the factory and the registry gets a bare pointer. Growing the vector moves
    // only the owning pointers, so the returned address stays valid for the whole test, even after
    // another factory takes the key.
    FakeFactory* Register(const std::string& key, FakeFactory::Mode mode = FakeFactory::MAKE)
    {
        mFactories.push_back(std::make_unique<FakeFactory>(key, mode));
        v::RenderDevice::GetFactories()[key] = mFactories.back().get();
        return mFactories.back().get();
    }

    std::vector<std::unique_ptr<FakeFactory>> mFactories;
};

// Four keys are registered from ES2 to GL3 and iterate in the reverse order. Registering ES3 again
// changes its factory but not its position.
TEST_F(RenderDeviceTest, RegistryIteratesNewestFirstAndReplacesInPlace)
{
    for (const char* key : {"ES2", "ES3", "GL2", "GL3"})
        Register(key);
    FakeFactory* replacement = Register("ES3");
    std::vector<std::string> keys;
    for (const auto& [key, factory] : v::RenderDevice::GetFactories())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"GL3", "GL2", "ES3", "ES2"}));
    EXPECT_EQ(v::RenderDevice::GetFactories().find("ES3")->second, replacement);
    // Four and not five: the second ES3 took over the existing entry.
    EXPECT_EQ(v::RenderDevice::GetFactories().size(), 4u);
}

// Preferred keys are tried in their own order first; when none gives a device, the registered
// factories are tried from a fixed fallback order.
TEST_F(RenderDeviceTest, DefaultDeviceFollowsPreferredKeysThenFallback)
{
    struct Case {
        std::vector<std::string> registered;
        std::vector<std::string> preferred;
        std::string expected; // empty: no device
    };
    // An empty preferred key and one that is not registered are passed over. With ES2 and ES3
    // registered and MTL, GL3, GL2 preferred, no preferred key matches, and the fallback reaches
    // ES3 before ES2.
    const Case cases[] = {
        {{}, {}, ""},
        {{"ES2", "ES3", "GL2", "GL3"}, {"", "GL3", "GL2"}, "GL3"},
        {{"ES2", "ES3", "GL2", "GL3"}, {"ES2", "GL3", "GL2"}, "ES2"},
        {{"ES2", "ES3", "GL2", "GL3"}, {"MTL", "GL3", "GL2"}, "GL3"},
        // Fallback order GL3, GL2, ES3, ES2 restricted to what is registered.
        {{"ES2", "ES3"}, {"MTL", "GL3", "GL2"}, "ES3"},
        {{"GL3"}, {""}, "GL3"},
        {{"ES2", "GL2"}, {}, "GL2"},
    };
    for (const Case& c : cases) {
        // Without this the device made for the previous case would simply be returned again.
        Reset();
        for (const std::string& key : c.registered)
            Register(key);
        v::RenderDevice::sPreferredKeys = c.preferred;
        // Asking with false only looks: registered factories and preferred keys are in place, yet
        // no device is made.
        EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
        v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
        SCOPED_TRACE(c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(device, nullptr);
            // An attempt that found nothing leaves no default device behind.
            EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
        } else {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->mRendererName, c.expected);
        }
    }
}

TEST_F(RenderDeviceTest, FactoryThatFailsMakesTheNextKeyBeTried)
{
    FakeFactory* es2 = Register("ES2");
    // Registered, but its Create returns null, which must be treated like a key that gave no
    // device and not as the end of the search.
    FakeFactory* gl3 = Register("GL3", FakeFactory::FAIL);
    v::RenderDevice::sPreferredKeys = {"GL3"};
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->mRendererName, "ES2");
    // GL3 is tried as a preferred key and again in the fallback.
    EXPECT_EQ(gl3->mCalls, 2);
    // The order of calls is GL3 as preferred, GL3 again in the fallback, then ES2, which succeeds
    // the first time.
    EXPECT_EQ(es2->mCalls, 1);
    EXPECT_EQ(es2->mNestedDefault, nullptr);
}

TEST_F(RenderDeviceTest, DefaultDeviceIsMadeOnceAndRemadeAfterDestroy)
{
    Register("ES2");
    FakeFactory* gl3 = Register("GL3");
    v::RenderDevice* first = v::RenderDevice::GetDefaultRenderDevice(true);
    // The second request returns the device already made, and the call count below shows that the
    // factory was not asked again.
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(true), first);
    EXPECT_EQ(gl3->mCalls, 1);

    v::RenderDevice::DestroyDefaultRenderDevice();
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
    // Changing the preference makes the new device recognisable by name. Comparing addresses would
    // not do, as the new one may be placed where the old one was.
    v::RenderDevice::sPreferredKeys = {"ES2"};
    v::RenderDevice* second = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mRendererName, "ES2");
}

// Unlike the search for a default, this takes one key and does not fall back to another registered
// factory.
TEST_F(RenderDeviceTest, CreateDefaultUsesOnlyTheGivenKey)
{
    Register("GL3");
    // GL3 is registered and could make a device, but it is not the key asked for.
    EXPECT_EQ(v::RenderDevice::CreateDefaultRenderDevice("MTL"), nullptr);
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("GL3");
    ASSERT_NE(device, nullptr);
    Register("ES2");
    // Once a default device exists it is returned whatever key is given, so ES2 is not used
    // although it is registered by now.
    EXPECT_EQ(v::RenderDevice::CreateDefaultRenderDevice("ES2"), device);
}

TEST_F(RenderDeviceTest, ThrowingFactoryLeavesNoDeviceAndReleasesTheMutex)
{
    Register("GL3", FakeFactory::THROW);
    // The exception passes through to the caller unchanged.
    EXPECT_THROW(v::RenderDevice::GetDefaultRenderDevice(true), std::runtime_error);
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
    // Another thread can take the mutex, so it was not left locked.
    std::thread other([] { v::RenderDevice::GetDefaultRenderDevice(false); });
    // This thread could not tell by itself, since the nested request in Create shows that the
    // holder may enter again. If the mutex were still held, this join would not return.
    other.join();
}

// The argument must match in full, a trailing space or another value is left alone, and only the
// first match is removed: with two of them, one remains in the list.
TEST_F(RenderDeviceTest, NoProbeArgumentIsTakenOnce)
{
    struct Case {
        std::vector<std::string> arguments;
        bool found;
        std::vector<std::string> left;
    };
    const std::string noProbe = "--general.renderer.noprobe=true";
    const Case cases[] = {
        {{"zentrope", noProbe, "a.ztproj"}, true, {"zentrope", "a.ztproj"}},
        {{"zentrope", noProbe, noProbe}, true, {"zentrope", noProbe}},
        {{"zentrope", "--general.renderer.noprobe=false"}, false, {"zentrope", "--general.renderer.noprobe=false"}},
        {{"zentrope", noProbe + " "}, false, {"zentrope", noProbe + " "}},
    };
    // A copy, because the call removes the argument from the vector it is given while the cases
    // are constant.
    for (Case c : cases) {
        EXPECT_EQ(v::RenderDevice::TakeNoProbeArgument(c.arguments), c.found);
        EXPECT_EQ(c.arguments, c.left);
    }
}

TEST_F(RenderDeviceTest, FrameworkObjectsReleaseThroughTheDefaultDevice)
{
    // Without a device nothing is called and nothing fails.
    {
        // Both objects are destroyed at the end of this block while no default device exists.
        v::VertexBuffer vb(4, 16, v::BUFFER_USAGE_STATIC);
        v::RenderTarget target;
    }
    Register("GL3");
    // The cast holds because the only factory registered is a FakeFactory, which makes nothing but
    // FakeDevice.
    auto* device = static_cast<FakeDevice*>(v::RenderDevice::GetDefaultRenderDevice(true));
    std::vector<const void*> expected;
    {
        // The order of these declarations matters: locals are destroyed in reverse, so the shader
        // is released first and the vertex buffer last, which is the order in the expected list.
        v::VertexBuffer vb(4, 16, v::BUFFER_USAGE_STATIC);
        v::IndexBuffer ib(6, 2, v::BUFFER_USAGE_DYNAMIC, 3);
        v::VertexFormat format;
        v::RenderTarget target;
        v::ShaderResource shader("s", v::ShaderStage::FRAGMENT);
        shader.AddParameter({"texture0", "", v::ShaderParameter::SAMPLER, 1});
        // Taken while the objects are alive; the comparison after the block uses only the
        // addresses.
        expected = {&shader, &target, &format, &ib, &vb};
    }
    EXPECT_EQ(device->mReleased, expected);
}

TEST_F(RenderDeviceTest, CapabilityLogFormat)
{
    FakeDevice device("GL3");
    zt::test::ScopedLogCapture log;
    Poco::Logger& logger = v::GetLogger("test.Capabilities");
    device.LogCapabilities(logger);
    std::vector<std::string> lines = log->Texts("test.Capabilities");
    // The number of lines is part of the format, and the fixed positions checked below rely on it.
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "MAX_VIEWPORT_DIMS              : 0x0");
    EXPECT_EQ(lines[14], "TEXTURE_DEPTH                  : 0");
    EXPECT_EQ(lines[31], "DEBUG_OUTPUT                   : 0");

    // The values differ from one another, so a line that printed the wrong field would show.
    device.mCapabilities.MAX_VIEWPORT_DIMS[0] = 16384;
    device.mCapabilities.MAX_VIEWPORT_DIMS[1] = 8192;
    device.mCapabilities.MAX_RENDERBUFFER_SIZE = 4096;
    device.mCapabilities.MAX_DRAW_BUFFERS = 8;
    device.mCapabilities.MAX_SAMPLES = 4;
    device.mCapabilities.TEXTURE_ARRAY = true;
    // Set although no line may mention it: the loop below checks that this capability is left out
    // even when it is true.
    device.mCapabilities.FRAMEBUFFER_OBJECT = true;
    // Drops the first 32 lines, so that the next count covers only the second call.
    log->Clear();
    device.LogCapabilities(logger);
    lines = log->Texts("test.Capabilities");
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "MAX_VIEWPORT_DIMS              : 16384x8192");
    EXPECT_EQ(lines[1], "MAX_RENDERBUFFER_SIZE          : 4096");
    EXPECT_EQ(lines[12], "MAX_DRAW_BUFFERS               : 8");
    EXPECT_EQ(lines[13], "MAX_SAMPLES                    : 4");
    EXPECT_EQ(lines[15], "TEXTURE_ARRAY                  : 1");
    for (const std::string& line : lines) {
        // Names are padded to 31 columns: MAX_VIEWPORT_DIMS has 17 characters and is followed by
        // 14 spaces, then the colon.
        EXPECT_EQ(line.substr(31, 2), ": ") << line;
        EXPECT_EQ(line.find("FRAMEBUFFER_OBJECT"), std::string::npos);
    }
    for (const zt::test::LogCapture::Entry& e : log->Entries())
        EXPECT_EQ(e.mPriority, Poco::Message::PRIO_NOTICE);

    // Notices are less severe than warnings, so at this level the whole listing is suppressed.
    logger.setLevel(Poco::Message::PRIO_WARNING);
    log->Clear();
    device.LogCapabilities(logger);
    EXPECT_TRUE(log->Entries().empty());
}

// A context without a back end that keeps only the counters of the base class up to date, so the
// tests can see when the frame calls reset them.
class CountingContext : public v::RenderContext {
public:
    using RenderContext::RenderContext;
    void UpdateVertexBuffer(v::VertexBuffer*) override {}
    void UpdateIndexBuffer(v::IndexBuffer*) override {}
    void UpdateTexture(v::TextureResource*, int, int, int, int, int, v::TextureFormat, const void*) override {}
    void UpdateTextureRegion(v::TextureResource*, int, int, int, int, int, v::TextureFormat, const void*) override {}
    void SwapBuffers() override {}
    // Adds the vertices to one counter and one draw to the other, so a draw of nothing still
    // counts as a draw.
    void Draw(v::PrimitiveType, int, int count, v::DrawState*, int) override
    {
        mVertexCount += static_cast<uint64_t>(count);
        ++mDrawCount;
    }
    // A clear raises the draw count too, but adds no vertices.
    void Clear(const v::ClearState&) override { ++mDrawCount; }
};

TEST_F(RenderDeviceTest, ContextFrameBracketCountsAndTimes)
{
    FakeDevice device("GL3");
    device.mCapabilities.MAX_TEXTURE_SIZE = 2048;
    v::RenderContextSettings settings{{"depth", 24}};
    CountingContext context(&device, settings);
    // The limit was set on the device before the context was built, and the context shows the same
    // value.
    EXPECT_EQ(context.mCapabilities.MAX_TEXTURE_SIZE, 2048);
    EXPECT_EQ(context.mSettings.at("depth").convert<int>(), 24);
    EXPECT_EQ(context.mRenderTarget, nullptr);

    // Ending a frame that was never begun must give a time of zero and not one measured from an
    // unset start.
    context.EndFrame();
    EXPECT_EQ(context.mFrameTime, 0.0);

    // The base MakeCurrent refuses, and the counters are still reset.
    context.mDrawCount = 5;
    // The 5 written just before has to be gone afterwards even though the call returns false, so a
    // caller cannot take the result as a sign that the counters were left alone.
    EXPECT_FALSE(context.BeginFrame());
    EXPECT_EQ(context.mDrawCount, 0u);
    context.Draw(v::PrimitiveType::POINTS, 0, 6, nullptr, 1);
    context.Draw(v::PrimitiveType::POINTS, 0, 0, nullptr, 1);
    // Two draws of 6 and 0 vertices: the vertex count is 6 and the draw count is 2.
    EXPECT_EQ(context.mVertexCount, 6u);
    EXPECT_EQ(context.mDrawCount, 2u);
    context.EndFrame();
    // The real duration varies from run to run, so only a plausible range is checked.
    EXPECT_GE(context.mFrameTime, 0.0);
    EXPECT_LT(context.mFrameTime, 1000.0);
    // The result is not looked at, as the base class refuses again; what matters is that the
    // vertex count restarts.
    context.BeginFrame();
    EXPECT_EQ(context.mVertexCount, 0u);
}

// The current target is held apart from the stack, which stores only the targets to come back to.
// Pushing a and then b leaves b current with a stored; the first pop restores a and the second the
// window, shown as null.
TEST_F(RenderDeviceTest, RenderTargetStackKeepsEarlierTargets)
{
    FakeDevice device("GL3");
    CountingContext context(&device, {});
    v::RenderTarget a, b;
    // From the window nothing is kept; a target under another one comes back when that one is done.
    context.PushRenderTarget(&a);
    EXPECT_TRUE(context.mRenderTargetStack.empty());
    context.PushRenderTarget(&b);
    EXPECT_EQ(context.mRenderTarget, &b);
    context.PopRenderTarget();
    EXPECT_EQ(context.mRenderTarget, &a);
    context.PopRenderTarget();
    EXPECT_EQ(context.mRenderTarget, nullptr);
    // One pop more than there were pushes is harmless and leaves the window current.
    context.PopRenderTarget();
    EXPECT_EQ(context.mRenderTarget, nullptr);

    device.mProperties["shadingversion"] = 330;
    EXPECT_EQ(device.GetName(), "GL3");
    EXPECT_EQ(device.GetInfo("shadingversion").convert<int>(), 330);
    // An unknown name gives an empty value instead of an exception.
    EXPECT_TRUE(device.GetInfo("missing").isEmpty());
}

// Width and height are reduced separately, so the result may be the size of none of the textures.
TEST_F(RenderDeviceTest, RenderTargetSizeIsTheSmallestOfEachSide)
{
    // Each resource comes with a reference that the test has to release itself, one per resource,
    // at the end.
    auto resource = [](int w, int h) { return new v::TextureResource("t", v::TextureFormat::RGBA8, w, h, 4, 0); };
    v::TextureResource* r640 = resource(640, 480);
    v::TextureResource* r320 = resource(320, 720);
    v::TextureResource* r256 = resource(256, 128);
    v::TextureResource* r512 = resource(512, 512);
    v::TextureResource* r1024 = resource(1024, 256);
    v::Texture2D t640(r640), t320(r320), t256(r256), t512(r512), t1024(r1024);

    struct Case {
        std::vector<std::pair<int, v::Texture2D*>> colors;
        v::Texture2D* depth;
        int width, height;
    };
    // Textures of 640 x 480 and 320 x 720 give 320 x 480. The depth texture counts like a colour
    // one: 512 x 512 with a depth of 1024 x 256 gives 512 x 256. With no texture at all the size
    // is 0 x 0.
    const Case cases[] = {
        {{}, nullptr, 0, 0},
        {{{0, &t640}, {3, &t320}}, nullptr, 320, 480},
        {{}, &t256, 256, 128},
        {{{0, &t512}}, &t1024, 512, 256},
        {{{15, &t640}}, nullptr, 640, 480},
    };
    for (const Case& c : cases) {
        v::RenderTarget target;
        for (const auto& [index, texture] : c.colors)
            target.SetColorTexture(index, texture, true);
        target.SetDepthTexture(c.depth);
        // Started at -1, so a size that was never written cannot be mistaken for the expected 0.
        int32_t width = -1, height = -1;
        target.GetSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }

    // A texture whose resource is gone counts as 0 x 0.
    v::RenderTarget target;
    target.SetColorTexture(0, &t640, true);
    // The texture object remains and is still attached, but it does not keep its resource alive.
    // After this the pointer must not be used, which is why the loop below leaves it out.
    r640->RefCounted::Release();
    int32_t width = -1, height = -1;
    target.GetSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    for (v::TextureResource* r : {r320, r256, r512, r1024})
        r->RefCounted::Release();
}

TEST_F(RenderDeviceTest, RenderTargetSlotsAndDrawFlags)
{
    v::TextureResource* resource = new v::TextureResource("t", v::TextureFormat::RGBA8, 4, 4, 4, 0);
    v::Texture2D texture(resource);
    v::RenderTarget target;
    EXPECT_FALSE(target.HasColorTexture());
    // Draw flags and textures are independent: every slot may be drawn to while none has a
    // texture.
    target.SetDrawAll(true);
    EXPECT_FALSE(target.HasColorTexture());
    EXPECT_TRUE(target.GetDraw(0));
    EXPECT_TRUE(target.GetDraw(15));

    target.SetDrawAll(false);
    target.SetColorTexture(2, &texture, false);
    EXPECT_TRUE(target.HasColorTexture());
    EXPECT_EQ(target.GetColorTexture(2), &texture);
    EXPECT_FALSE(target.GetDraw(2));
    // The flag can be changed later without attaching the texture again.
    target.SetDraw(2, true);
    EXPECT_TRUE(target.GetDraw(2));
    // A null texture empties the slot, and as it was the only one filled, the target has no colour
    // texture any more.
    target.SetColorTexture(2, nullptr, false);
    EXPECT_FALSE(target.HasColorTexture());
    EXPECT_FALSE(target.HasDepthTexture());
    resource->RefCounted::Release();
}

TEST(FrameworkTypes, BufferLockMarksWritesOnly)
{
    v::VertexBuffer buffer(3, 20, v::BUFFER_USAGE_DYNAMIC, 0);
    // Three elements of 20 bytes each.
    EXPECT_EQ(buffer.mSize, 60u);
    EXPECT_EQ(buffer.mBufferCount, 1);
    // A new buffer counts as written before it was ever locked.
    EXPECT_TRUE(buffer.mWritten);
    struct Case {
        int32_t mode;
        bool written;
    };
    // Only modes 1 and 2 mark a write. Each lock sets the mark anew, so mode 0 clears the one from
    // construction and mode 7 the one left by mode 2.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{7, false}}) {
        EXPECT_NE(buffer.Lock(c.mode), nullptr);
        EXPECT_TRUE(buffer.mLocked);
        EXPECT_EQ(buffer.mWritten, c.written) << c.mode;
        buffer.Unlock();
        EXPECT_FALSE(buffer.mLocked);
    }
    // With no elements there is no memory, and locking gives null even for writing, so callers of
    // Lock have to expect that.
    v::IndexBuffer empty(0, 2, v::BUFFER_USAGE_STATIC);
    EXPECT_EQ(empty.mData, nullptr);
    EXPECT_EQ(empty.Lock(1), nullptr);
}

TEST(FrameworkTypes, LockingALockedBufferLogsOncePerExtraLock)
{
    zt::test::ScopedLogCapture log;
    v::IndexBuffer buffer(4, 2, v::BUFFER_USAGE_DYNAMIC);
    void* data = buffer.Lock(1);
    // A second lock is not refused: it returns the same memory and leaves a message.
    EXPECT_EQ(buffer.Lock(1), data);
    EXPECT_EQ(buffer.Lock(0), data);
    // The last lock decides: mode 0 cleared the mark that the two locks with mode 1 had set.
    EXPECT_FALSE(buffer.mWritten);
    // Three locks give two messages, as the first found the buffer unlocked.
    EXPECT_EQ(log->Texts("v"), (std::vector<std::string>(2, "v::Buffer::Lock: Locking buffer that is already locked!")));
}

TEST(FrameworkTypes, SamplerStateHash)
{
    // The documented mixing, worked by hand for the default state.
    const uint64_t k = 2654435761ull, c = 2654435769ull;
    // The first field seeds the hash and the other four are mixed in one after another. Since each
    // step shifts the running value, the order of the fields matters. The arithmetic is 64 bits
    // wide and wraps, so 32-bit constants would give other results.
    uint64_t h = 1 * k + c;
    for (uint64_t x : {1ull, 1ull, 1ull, 0ull})
        h ^= x * k + c + (h << 6) + (h >> 2);
    v::SamplerState state;
    EXPECT_EQ(state.GetHash(), h);
    v::SamplerState other;
    // Zero and -1 must not fall together in the hash.
    other.compareFunc = -1;
    EXPECT_NE(other.GetHash(), state.GetHash());
    EXPECT_EQ(v::SamplerState(other).GetHash(), other.GetHash());
}

TEST(FrameworkTypes, ShaderInstanceHoldsOneValuePerDeclaration)
{
    v::ShaderResource* resource = new v::ShaderResource("fs", v::ShaderStage::FRAGMENT);
    resource->AddParameter({"u_mvp", "MVP", v::ShaderParameter::FLOAT_MAT44, 2});
    resource->AddParameter({"texture0", "", v::ShaderParameter::SAMPLER, 1});
    // Two parameters are at 0 and 1; an index equal to the count and a negative one both give
    // null.
    EXPECT_EQ(resource->GetParameter(2), nullptr);
    EXPECT_EQ(resource->GetParameter(-1), nullptr);
    v::Shader shader(resource);
    EXPECT_EQ(shader.mType, v::ShaderStage::FRAGMENT);
    v::ShaderParameter* mvp = shader.GetParameter(*resource->GetParameter(0));
    ASSERT_NE(mvp, nullptr);
    // A 4 x 4 matrix of floats takes 64 bytes and the declaration asks for two of them, so 128
    // bytes are reserved.
    EXPECT_EQ(mvp->mValue.size(), 128u);
    v::ShaderParameter* sampler = shader.GetParameter(*resource->GetParameter(1));
    ASSERT_NE(sampler, nullptr);
    // A sampler has no bytes of its own, yet the shader still holds an entry for it.
    EXPECT_TRUE(sampler->mValue.empty());
    // A declaration the resource does not have is answered with null and not added.
    EXPECT_EQ(shader.GetParameter({"missing", "", v::ShaderParameter::INT1, 1}), nullptr);
    resource->RefCounted::Release();
}

// Attributes are packed in the order they are added, with a separate running offset and stride for
// each stream.
TEST(FrameworkTypes, VertexFormatLaysOutStreams)
{
    v::VertexFormat format;
    format.AddAttribute("a_position", v::VAT_FLOAT2, 0);
    format.AddAttribute("a_color", v::VAT_UBYTE4, 5, 0, true);
    format.AddAttribute("a_texcoord", v::VAT_FLOAT2, 4);
    format.AddAttribute("a_normal", v::VAT_SHORT3, 1, 1);
    ASSERT_EQ(format.GetAttributeCount(), 4);
    // Stream 0 holds 8 + 4 + 8 = 20 bytes, with offsets 0, 8 and 12. Stream 1 holds three shorts,
    // 6 bytes without padding, and starts again at offset 0.
    EXPECT_EQ(format.mStrides[0], 20);
    EXPECT_EQ(format.mStrides[1], 6);
    EXPECT_EQ(format.GetAttribute(1).mOffset, 8);
    EXPECT_EQ(format.GetAttribute(1).mComponentCount, 4);
    EXPECT_TRUE(format.GetAttribute(1).mNormalized);
    EXPECT_EQ(format.GetAttribute(2).mOffset, 12);
    EXPECT_EQ(format.GetAttribute(3).mOffset, 0);
}

TEST(FrameworkTypes, VertexFormatFindsTheFirstAttributeOfExactlyThatName)
{
    v::VertexFormat format;
    format.AddAttribute("a_position", v::VAT_FLOAT2, 0);
    format.AddAttribute("a_color", v::VAT_UBYTE4, 5);
    format.AddAttribute("a_color", v::VAT_FLOAT4, 5, 2);
    // Neither a shorter beginning of a name nor a longer name that starts with it may match.
    EXPECT_EQ(format.FindAttribute("a_col"), nullptr);
    EXPECT_EQ(format.FindAttribute("a_colorx"), nullptr);
    // Two attributes share this name; the one added first wins even though the other is in a
    // different stream.
    EXPECT_EQ(format.FindAttribute("a_color"), &format.GetAttribute(1));
    // The later duplicate is still laid out: four floats make 16 bytes at the start of stream 2.
    EXPECT_EQ(format.mStrides[2], 16);
    EXPECT_EQ(format.GetAttribute(2).mOffset, 0);
}

} // namespace
