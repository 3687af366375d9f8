/*
 * Plays the part of a GPU for tests: the context turns uploads, read-backs and draws into records,
 * and the device accepts every shader and lists the textures and shaders it is told to release.
 * Install arms a factory registered as "Null", has RenderDevice create the default device through
 * it and disarms it again. Pixels, indices and vertex bytes are copied into the records, but
 * textures and shaders are kept as plain pointers, which the records do not keep alive.
 */
#include "tests/support/NullRenderDevice.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"

#include <algorithm>
#include <cstring>

namespace v::test {

namespace {

// Registered once; makes a device only while Install asks, so code that may create the default
// device sees none after Uninstall.
class NullFactory : public FactoryBase<RenderDevice> {
public:
    RenderDevice* Create() override { return mArmed ? new NullRenderDevice(mName, mShadingVersion) : nullptr; }

    bool mArmed = false;
    std::string mName;
    int mShadingVersion = 0;
};

// Both statics are set up on the first call, so the "Null" entry exists before any caller gets the
// factory. The entry is the address of a static object and so outlives every Install.
NullFactory& Factory()
{
    static NullFactory sFactory;
    static const bool sRegistered = [] {
        RenderDevice::GetFactories()["Null"] = &sFactory;
        return true;
    }();
    (void)sRegistered;
    return sFactory;
}

} // namespace

NullRenderContext::NullRenderContext(RenderDevice* device)
    : RenderContext(device, RenderContextSettings())
{
}

NullRenderContext::~NullRenderContext()
{
    // Another context may have become current since, and that one must stay. Without this check
    // and reset the current pointer would dangle or be lost.
    if (GetCurrent() == this)
        SetCurrent(nullptr);
}

Poco::Buffer<char>* NullRenderContext::ReadTexture(TextureResource* texture)
{
    // Noted before the check, so a read that yields null counts as a request too.
    mReads.push_back(texture);
    if (!texture || texture->mData.empty())
        return nullptr;
    // The context keeps no pointer to this copy, so freeing it falls to the caller.
    auto* buffer = new Poco::Buffer<char>(texture->mData.size());
    std::memcpy(buffer->begin(), texture->mData.data(), texture->mData.size());
    return buffer;
}

void NullRenderContext::UpdateTexture(TextureResource* texture, int level, int x, int y, int width, int height,
                                      TextureFormat format, const void* pixels)
{
    Upload upload{texture, level, x, y, width, height, format, false, {}};
    // Pixels are taken as tightly packed: 4 x 2 at 4 bytes per pixel is 32 bytes. Null pixels
    // still record an upload, with no bytes.
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(TextureResource::GetBytesPerPixel(format));
    if (pixels)
        upload.mPixels.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + size);
    mUploads.push_back(std::move(upload));
}

void NullRenderContext::UpdateTextureRegion(TextureResource* texture, int level, int x, int y, int width,
                                            int height, TextureFormat format, const void* image)
{
    Upload upload{texture, level, x, y, width, height, format, true, {}};
    const size_t bpp = static_cast<size_t>(TextureResource::GetBytesPerPixel(format));
    const auto* bytes = static_cast<const uint8_t*>(image);
    // The way a GL unpack with the resource's row length reads the rectangle.
    for (int r = 0; bytes && r < height; ++r) {
        // In a texture 8 wide at 4 bytes per pixel, a rectangle at x 2, y 1 starts at (1 * 8 + 2)
        // * 4 = 40, and its next row at 72.
        const size_t offset = (static_cast<size_t>(y + r) * static_cast<size_t>(texture->mWidth) +
                               static_cast<size_t>(x)) * bpp;
        upload.mPixels.insert(upload.mPixels.end(), bytes + offset, bytes + offset + static_cast<size_t>(width) * bpp);
    }
    mUploads.push_back(std::move(upload));
}

void NullRenderContext::Draw(PrimitiveType primitiveType, int first, int count, DrawState* state, int instances)
{
    ++mDrawCalls;
    if (!mRecordDraws)
        return;
    DrawRecord record{primitiveType, first, count, instances, false, false, {0, 0, 0, 0}, nullptr, nullptr,
                      nullptr, {}, {}, {}};
    // A draw without state keeps the defaults above: flags off, null pointers, empty arrays.
    if (!state) {
        mDraws.push_back(std::move(record));
        return;
    }
    const ScissorState& scissor = state->mRenderState.mScissor;
    record.mBlend = state->mRenderState.mBlend.enabled;
    record.mScissorEnabled = scissor.enabled;
    record.mScissor = {scissor.x, scissor.y, scissor.width, scissor.height};
    record.mVertexShader = state->mShaders[ShaderStage::SlotOf(ShaderStage::VERTEX)];
    record.mFragmentShader = state->mShaders[ShaderStage::SlotOf(ShaderStage::FRAGMENT)];
    if (Shader* fragment = record.mFragmentShader) {
        for (const auto& [name, parameter] : fragment->mParameters) {
            if (name == "texture0")
                record.mTexture = parameter->mTexture.Get();
            // Relies on the enum listing the float types in one run from FLOAT1 to FLOAT_MAT44. A
            // 16-byte value becomes four floats.
            if (parameter->mType >= ShaderParameter::FLOAT1 && parameter->mType <= ShaderParameter::FLOAT_MAT44) {
                std::vector<float> values(parameter->mValue.size() / sizeof(float));
                std::memcpy(values.data(), parameter->mValue.data(), values.size() * sizeof(float));
                record.mParameters[name] = std::move(values);
            }
        }
    }
    // Indices are read the way the device reads them: 1, 2 or 4 bytes each, only inside the buffer.
    uint32_t highest = 0;
    const IndexBuffer* indices = state->mIndexBuffer;
    // A negative first or a count of zero or less leaves the indices empty, and with them the
    // vertex bytes.
    if (indices && indices->mData && first >= 0 && count > 0) {
        const uint64_t size = static_cast<uint64_t>(indices->mElementSize);
        for (uint64_t i = static_cast<uint64_t>(first); i < static_cast<uint64_t>(first) + static_cast<uint64_t>(count);
             ++i) {
            // With 2-byte indices in a 10-byte buffer, i = 4 ends at byte 10 and is read, while i
            // = 5 would need 12 and stops the loop. Indices read so far stay in the record.
            if ((i + 1) * size > indices->mSize)
                break;
            uint32_t value = 0;
            if (size == 1)
                value = indices->mData[i];
            else if (size == 2)
                value = reinterpret_cast<const uint16_t*>(indices->mData)[i];
            else if (size == 4)
                value = reinterpret_cast<const uint32_t*>(indices->mData)[i];
            record.mIndices.push_back(value);
            highest = std::max(highest, value);
        }
    }
    const VertexBuffer* vertices = state->mVertexBuffers[0];
    if (vertices && vertices->mData && !record.mIndices.empty()) {
        // Highest index 5 with 20-byte vertices gives 6 * 20 = 120 bytes, or the whole buffer if
        // it is shorter. The sum is done in 64 bits, so index 0xFFFFFFFF does not wrap to zero.
        const uint64_t bytes = std::min<uint64_t>(vertices->mSize, (uint64_t(highest) + 1) *
                                                                       static_cast<uint64_t>(vertices->mElementSize));
        record.mVertexBytes.assign(vertices->mData, vertices->mData + bytes);
    }
    mDraws.push_back(std::move(record));
}

bool NullRenderContext::MakeCurrent()
{
    SetCurrent(this);
    return true;
}

void NullRenderContext::ClearCurrent()
{
    SetCurrent(nullptr);
}

NullRenderDevice::NullRenderDevice(const std::string& name, int shadingVersion)
    : RenderDevice(name)
{
    if (shadingVersion >= 0)
        mProperties["shadingversion"] = shadingVersion;
}

NullRenderDevice* NullRenderDevice::Install(const std::string& name, int shadingVersion)
{
    // Fetched first, because this registers "Null" before the default device is asked for by that
    // name. Name and version must be set before the creation, since Create reads them then.
    NullFactory& factory = Factory();
    RenderDevice::DestroyDefaultRenderDevice();
    factory.mName = name;
    factory.mShadingVersion = shadingVersion;
    factory.mArmed = true;
    RenderDevice* device = RenderDevice::CreateDefaultRenderDevice("Null");
    factory.mArmed = false;
    // The cast is unchecked and relies on "Null" leading to this factory, whose Create makes no
    // other type.
    return static_cast<NullRenderDevice*>(device);
}

void NullRenderDevice::Uninstall()
{
    // Called for its registration alone: even without an earlier Install, "Null" then names a
    // disarmed factory that gives no device.
    Factory();
    RenderDevice::DestroyDefaultRenderDevice();
}

RenderContext* NullRenderDevice::CreateRenderContext(const RenderContextSettings&)
{
    return new NullRenderContext(this);
}

bool NullRenderDevice::CompileShader(int, const std::string&, std::string& log)
{
    log.clear();
    return true;
}

bool NullRenderDevice::CompileProgram(const std::string (&)[6], std::string (&logs)[6], std::string& programLog)
{
    // Emptied so that a caller reusing its strings does not take old messages for this result.
    for (std::string& log : logs)
        log.clear();
    programLog.clear();
    return true;
}

int NullRenderDevice::CountReleases(const TextureResource* texture) const
{
    // Compares addresses only, so a later texture at the same address adds to the count.
    return static_cast<int>(std::count(mReleasedTextures.begin(), mReleasedTextures.end(), texture));
}

int NullRenderDevice::CountReleases(const ShaderResource* shader) const
{
    return static_cast<int>(std::count(mReleasedShaders.begin(), mReleasedShaders.end(), shader));
}

} // namespace v::test
