#pragma once

#include "v/core/system/v_Factory.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_ShaderCompileContext.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {

class VertexBuffer;
class IndexBuffer;
class TextureResource;
class ShaderResource;
class RenderTarget;
class VertexFormat;

// Key-to-factory map of the registered back ends. Iteration runs from the newest registration to the
// oldest; the order is kept here, not left to a hash map, because it decides the fallback device.
class RenderDeviceRegistry {
public:
    using Entry = std::pair<std::string, FactoryBase<class RenderDevice>*>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // The factory under key; a new key is added as the newest entry, an existing one keeps its place.
    FactoryBase<RenderDevice>*& operator[](const std::string& key);
    const_iterator find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != end(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); }

private:
    std::vector<Entry> mEntries;
};

// The framework's GPU device. One default device exists at a time, made by a registered back end.
class RenderDevice {
public:
    explicit RenderDevice(const std::string& name);
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;
    virtual ~RenderDevice();

    virtual RenderContext* CreateRenderContext(const RenderContextSettings& settings) = 0;
    virtual void ReleaseAll() = 0;
    virtual void ReleaseVertexBuffer(VertexBuffer* buffer) = 0;
    virtual void ReleaseIndexBuffer(IndexBuffer* buffer) = 0;
    virtual void ReleaseTexture(TextureResource* texture) = 0;
    // The picture of a file-backed or sliced resource is read again. A device may show the one it has until
    // the new one is complete; this one drops it.
    virtual void RenewTexture(TextureResource* texture);
    virtual void ReleaseShader(ShaderResource* shader) = 0;
    // The resource leaves the registry: nothing made or built from it is drawn again. This one releases it.
    virtual void DropShader(ShaderResource* shader);
    virtual void ReleaseRenderTarget(RenderTarget* target) = 0;
    virtual void ReleaseVertexFormat(VertexFormat* format) = 0;
    virtual bool CompileShader(int stage, const std::string& source, std::string& log) = 0;
    virtual bool CompileProgram(const std::string (&sources)[ShaderStage::COUNT],
                                std::string (&logs)[ShaderStage::COUNT], std::string& programLog) = 0;
    // A context that compiles for this device. This one works through CompileShader on the calling
    // thread and checks no link; back ends that can compile on another thread give their own.
    virtual std::unique_ptr<ShaderCompileContext> CreateShaderCompileContext();
    // Keeps what a compile context of this device built for the stages of these resources (by slot, null
    // where none): drawing such a stage takes it while its resource holds the source it holds now. This
    // one keeps nothing.
    virtual void AddShaderBuild(std::unique_ptr<ShaderBuild> build,
                                const ShaderResource* const (&resources)[ShaderStage::COUNT]);
    virtual void BeginFrame();
    virtual void EndFrame();

    // The GPU objects the device holds now: what a closed or replaced document leaves behind shows here.
    struct LiveObjects {
        uint64_t textures = 0;
        uint64_t programs = 0;
        uint64_t shaders = 0;
        uint64_t buffers = 0;
    };
    // This one holds none.
    virtual LiveObjects CountLiveObjects() const;

    // The default device, made first from the preferred keys (then any registered back end) when create is set.
    static RenderDevice* GetDefaultRenderDevice(bool create);
    // Makes the default device with the factory under key only; an existing default device is returned as is.
    static RenderDevice* CreateDefaultRenderDevice(const std::string& key);
    static void DestroyDefaultRenderDevice();
    static RenderDeviceRegistry& GetFactories();
    // Takes the first "--general.renderer.noprobe=true" out of the arguments; true when there was one.
    static bool TakeNoProbeArgument(std::vector<std::string>& arguments);

    void LogCapabilities(Poco::Logger& logger) const;

    // The back end's key, which is also its default shader profile.
    const std::string& GetName() const { return mRendererName; }
    // A typed fact of mProperties ("shadingversion", "api" ...); empty when the device has none.
    Poco::Dynamic::Var GetInfo(const std::string& key) const;

    // Pixel bytes that pictures from files may send to the GPU in one frame, over all textures: a large
    // picture arrives over several frames instead of stopping one. One slice of this size costs a few
    // milliseconds on a software rasteriser.
    static constexpr uint64_t UPLOAD_BYTES_PER_FRAME = 8ull << 20;
    // Of rows of rowBytes each, how many the current frame may still upload, counted as uploaded. One row
    // at least while nothing was uploaded in the frame, so that every picture progresses.
    int32_t ClaimUploadRows(int32_t rows, uint64_t rowBytes);
    // Bytes claimed in the current frame, and the most in one frame since ResetUploadCounts.
    uint64_t GetFrameUploadBytes() const;
    uint64_t GetMostFrameUploadBytes() const { return mMostFrameUpload; }
    void ResetUploadCounts();

    RenderDeviceCapabilities mCapabilities;
    std::unordered_map<std::string, std::string> mInfo;
    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;
    std::list<RenderContext*> mRenderContexts;
    std::string mRendererName;
    int32_t mFrame = 1;
    // Different for every device the process makes: what keeps GPU results across frames checks it.
    const uint64_t mSerial;

    static std::vector<std::string> sPreferredKeys;
    static RenderContextSettings sDefaultContextSettings;

private:
    void StartUploadFrame();

    int32_t mUploadFrame = 0;
    uint64_t mFrameUpload = 0;
    uint64_t mMostFrameUpload = 0;

    static RenderDevice* sDefaultDevice;
    static Poco::Mutex sMutex;
};

} // namespace v
