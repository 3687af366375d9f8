/*
 * Implements the device-independent half of the render device: choosing and owning the
 * process-wide default device, budgeting texture uploads per frame, and supplying fallback
 * behaviour for hooks a back end need not override. Back ends place factories in the registry; the
 * default-device functions walk it under one mutex and keep the first device a factory returns.
 * Upload accounting is driven by mFrame: a claim made after that number has changed starts a fresh
 * budget.
 */
#include "v/gpu/device/v_RenderDevice.h"

#include <Poco/Format.h>

#include <algorithm>
#include <atomic>

namespace v {

namespace {

// The atomic pre-increment gives devices made on different threads distinct serials, starting at
// 1, so 0 can stand for no device.
uint64_t NextSerial()
{
    static std::atomic<uint64_t> sSerial{0};
    return ++sSerial;
}

} // namespace

// Read only while a default device is being made, so changing the keys once one exists has no
// effect until it is destroyed.
std::vector<std::string> RenderDevice::sPreferredKeys;
RenderContextSettings RenderDevice::sDefaultContextSettings;
RenderDevice* RenderDevice::sDefaultDevice = nullptr;
Poco::Mutex RenderDevice::sMutex;

// Looking up an unknown key inserts it with a null factory, which must be filled in before a
// device is requested. The reference points into the vector, so it is good only until the next
// insertion or clear.
FactoryBase<RenderDevice>*& RenderDeviceRegistry::operator[](const std::string& key)
{
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.first == key; });
    if (it == mEntries.end())
        it = mEntries.insert(mEntries.begin(), Entry(key, nullptr));
    return it->second;
}

RenderDeviceRegistry::const_iterator RenderDeviceRegistry::find(const std::string& key) const
{
    return std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.first == key; });
}

RenderDevice::RenderDevice(const std::string& name)
    : mRendererName(name)
    , mSerial(NextSerial())
{
}

RenderDevice::~RenderDevice() = default;

void RenderDevice::StartUploadFrame()
{
    // mUploadFrame starts at 0 and mFrame at 1, so the first claim already counts as a new frame.
    if (mUploadFrame == mFrame)
        return;
    mUploadFrame = mFrame;
    mFrameUpload = 0;
}

int32_t RenderDevice::ClaimUploadRows(int32_t rows, uint64_t rowBytes)
{
    if (rows <= 0 || rowBytes == 0)
        return 0;
    StartUploadFrame();
    // A single oversized row can push the count past the budget; without this test the unsigned
    // subtraction would wrap to a huge allowance.
    const uint64_t left = mFrameUpload < UPLOAD_BYTES_PER_FRAME ? UPLOAD_BYTES_PER_FRAME - mFrameUpload : 0;
    // With rows of 16384 bytes the 8 MiB budget covers 512: a request for 4096 rows gets 512, and
    // a further one in that frame gets 0. The result never exceeds rows, so the cast back to
    // int32_t fits.
    uint64_t granted = std::min<uint64_t>(static_cast<uint64_t>(rows), left / rowBytes);
    // A 10 MiB row divides to 0 but is still granted when it comes first in the frame; otherwise
    // such a picture would never finish.
    if (granted == 0 && mFrameUpload == 0)
        granted = 1;
    mFrameUpload += granted * rowBytes;
    mMostFrameUpload = std::max(mMostFrameUpload, mFrameUpload);
    return static_cast<int32_t>(granted);
}

uint64_t RenderDevice::GetFrameUploadBytes() const
{
    // The counter is cleared only by a claim, so a value left from an earlier frame has to read as
    // 0 here.
    return mUploadFrame == mFrame ? mFrameUpload : 0;
}

void RenderDevice::ResetUploadCounts()
{
    // Leaves the current frame's count alone, so the budget still holds; the next claim in this
    // frame brings the earlier bytes back into the maximum.
    mMostFrameUpload = 0;
}

Poco::Dynamic::Var RenderDevice::GetInfo(const std::string& key) const
{
    auto it = mProperties.find(key);
    return it == mProperties.end() ? Poco::Dynamic::Var() : it->second;
}

namespace {

// Holds a plain reference to the device, so it must be destroyed before the device is.
class CallerThreadCompileContext : public ShaderCompileContext {
public:
    explicit CallerThreadCompileContext(RenderDevice& device) : mDevice(device) {}

    bool IsThreaded() const override { return false; }
    bool LinksPrograms() const override { return false; }
    void Attach() override {}
    void Detach() override {}
    bool CompileShader(int stage, const std::string& source, std::string& log) override
    {
        return mDevice.CompileShader(stage, source, log);
    }
    std::unique_ptr<ShaderBuild> LinkProgram(const std::string (&)[ShaderStage::COUNT], std::string&) override
    {
        // An empty build rather than null, because null would report a failed link.
        return std::make_unique<ShaderBuild>();
    }

private:
    RenderDevice& mDevice;
};

} // namespace

std::unique_ptr<ShaderCompileContext> RenderDevice::CreateShaderCompileContext()
{
    return std::make_unique<CallerThreadCompileContext>(*this);
}

// The build is taken by value, so it is destroyed when the call ends.
void RenderDevice::AddShaderBuild(std::unique_ptr<ShaderBuild>, const ShaderResource* const (&)[ShaderStage::COUNT])
{
}

void RenderDevice::RenewTexture(TextureResource* texture)
{
    ReleaseTexture(texture);
}

void RenderDevice::DropShader(ShaderResource* shader)
{
    ReleaseShader(shader);
}

RenderDevice::LiveObjects RenderDevice::CountLiveObjects() const
{
    return {};
}

void RenderDevice::BeginFrame()
{
}

void RenderDevice::EndFrame()
{
}

RenderDeviceRegistry& RenderDevice::GetFactories()
{
    // Built on the first call, so the registry is ready even for code that registers during static
    // initialisation. sMutex does not cover changes made through the returned reference.
    static RenderDeviceRegistry sFactories;
    return sFactories;
}

bool RenderDevice::TakeNoProbeArgument(std::vector<std::string>& arguments)
{
    // Only the exact text matches, and later duplicates stay in the list.
    auto it = std::find(arguments.begin(), arguments.end(), "--general.renderer.noprobe=true");
    if (it == arguments.end())
        return false;
    arguments.erase(it);
    return true;
}

RenderDevice* RenderDevice::GetDefaultRenderDevice(bool create)
{
    // Poco::Mutex is recursive, so a factory running under this lock may call back into these
    // functions on the same thread.
    Poco::Mutex::ScopedLock lock(sMutex);
    if (sDefaultDevice || !create)
        return sDefaultDevice;

    const RenderDeviceRegistry& factories = GetFactories();
    // Order in sPreferredKeys decides: unregistered keys are skipped, and a factory returning null
    // passes the turn to the next key.
    for (const std::string& key : sPreferredKeys) {
        auto it = factories.find(key);
        if (it == factories.end())
            continue;
        sDefaultDevice = it->second->Create();
        if (sDefaultDevice)
            return sDefaultDevice;
    }
    // A copy, so a factory that registers something cannot disturb the walk.
    std::vector<RenderDeviceRegistry::Entry> fallback(factories.begin(), factories.end());
    // Walks from the newest registration and includes preferred factories that have just returned
    // null. If all return null, nothing is remembered and the next creating call tries again.
    for (const auto& [key, factory] : fallback) {
        sDefaultDevice = factory->Create();
        if (sDefaultDevice)
            break;
    }
    return sDefaultDevice;
}

RenderDevice* RenderDevice::CreateDefaultRenderDevice(const std::string& key)
{
    Poco::Mutex::ScopedLock lock(sMutex);
    // Without a fallback, an unknown key or a factory returning null leaves the result null.
    if (!sDefaultDevice) {
        const RenderDeviceRegistry& factories = GetFactories();
        auto it = factories.find(key);
        if (it != factories.end())
            sDefaultDevice = it->second->Create();
    }
    return sDefaultDevice;
}

void RenderDevice::DestroyDefaultRenderDevice()
{
    // Pointers handed out earlier dangle after this; a later creating call makes a new device with
    // a new serial.
    Poco::Mutex::ScopedLock lock(sMutex);
    if (sDefaultDevice) {
        delete sDefaultDevice;
        sDefaultDevice = nullptr;
    }
}

void RenderDevice::LogCapabilities(Poco::Logger& logger) const
{
    // Leaves early so that no line is formatted when notices are disabled.
    if (!logger.notice())
        return;
    const RenderDeviceCapabilities& c = mCapabilities;
    const std::string path = __FILE__;
    auto line = [&](const std::string& text) { logger.notice(text, path.c_str(), __LINE__); };
    // Poco::format checks each argument against its specifier at run time, %i for int and %b for
    // bool, so a capability that changes type needs its specifier changed too.
    line(Poco::format("MAX_VIEWPORT_DIMS              : %ix%i", c.MAX_VIEWPORT_DIMS[0], c.MAX_VIEWPORT_DIMS[1]));
    line(Poco::format("MAX_RENDERBUFFER_SIZE          : %i", c.MAX_RENDERBUFFER_SIZE));
    line(Poco::format("MAX_TEXTURE_SIZE               : %i", c.MAX_TEXTURE_SIZE));
    line(Poco::format("MAX_CUBE_MAP_TEXTURE_SIZE      : %i", c.MAX_CUBE_MAP_TEXTURE_SIZE));
    line(Poco::format("MAX_TEXTURE_UNITS              : %i", c.MAX_TEXTURE_UNITS));
    line(Poco::format("MAX_TEXTURE_UNITS_VERTEX       : %i", c.MAX_TEXTURE_UNITS_VERTEX));
    line(Poco::format("MAX_TEXTURE_UNITS_TESS_CONTROL : %i", c.MAX_TEXTURE_UNITS_TESS_CONTROL));
    line(Poco::format("MAX_TEXTURE_UNITS_TESS_EVAL    : %i", c.MAX_TEXTURE_UNITS_TESS_EVAL));
    line(Poco::format("MAX_TEXTURE_UNITS_GEOMETRY     : %i", c.MAX_TEXTURE_UNITS_GEOMETRY));
    line(Poco::format("MAX_TEXTURE_UNITS_FRAGMENT     : %i", c.MAX_TEXTURE_UNITS_FRAGMENT));
    line(Poco::format("MAX_TEXTURE_UNITS_COMPUTE      : %i", c.MAX_TEXTURE_UNITS_COMPUTE));
    line(Poco::format("MAX_VERTEX_ATTRIBUTES          : %i", c.MAX_VERTEX_ATTRIBUTES));
    line(Poco::format("MAX_DRAW_BUFFERS               : %i", c.MAX_DRAW_BUFFERS));
    line(Poco::format("MAX_SAMPLES                    : %i", c.MAX_SAMPLES));
    line(Poco::format("TEXTURE_DEPTH                  : %b", c.TEXTURE_DEPTH));
    line(Poco::format("TEXTURE_ARRAY                  : %b", c.TEXTURE_ARRAY));
    line(Poco::format("TEXTURE_ARRAY_MAX_LAYERS       : %i", c.TEXTURE_ARRAY_MAX_LAYERS));
    line(Poco::format("TEXTURE_SWIZZLE                : %b", c.TEXTURE_SWIZZLE));
    line(Poco::format("TEXTURE_SAMPLER                : %b", c.TEXTURE_SAMPLER));
    line(Poco::format("TEXTURE_STORAGE                : %b", c.TEXTURE_STORAGE));
    line(Poco::format("TEXTURE_SHADER_STORE           : %b", c.TEXTURE_SHADER_STORE));
    line(Poco::format("BUFFER_STORAGE                 : %b", c.BUFFER_STORAGE));
    line(Poco::format("BUFFER_SHADER_STORE            : %b", c.BUFFER_SHADER_STORE));
    line(Poco::format("INSTANCING_DRAW                : %b", c.INSTANCING_DRAW));
    line(Poco::format("SHADER_GEOMETRY                : %b", c.SHADER_GEOMETRY));
    line(Poco::format("SHADER_TESSELLATION            : %b", c.SHADER_TESSELLATION));
    line(Poco::format("SHADER_COMPUTE                 : %b", c.SHADER_COMPUTE));
    line(Poco::format("SHADER_SPIRV                   : %b", c.SHADER_SPIRV));
    line(Poco::format("TIMER_QUERY                    : %b", c.TIMER_QUERY));
    line(Poco::format("DEBUG_MARKER                   : %b", c.DEBUG_MARKER));
    line(Poco::format("DEBUG_LABEL                    : %b", c.DEBUG_LABEL));
    line(Poco::format("DEBUG_OUTPUT                   : %b", c.DEBUG_OUTPUT));
}

} // namespace v
