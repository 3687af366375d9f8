#pragma once

#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace v::test {

// A render context without a GPU: remembers every texture upload, read-back and draw it is asked for.
class NullRenderContext : public RenderContext {
public:
    struct Rect {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;

        bool operator==(const Rect&) const = default;
    };
    // One draw as the state stood when it was asked for; the arrays are copies, so they stay readable
    // after the caller reuses its buffers.
    struct DrawRecord {
        PrimitiveType mPrimitive;
        int mFirst;
        int mCount;
        int mInstances;
        bool mBlend;
        bool mScissorEnabled;
        Rect mScissor;
        Shader* mVertexShader;
        Shader* mFragmentShader;
        // The fragment shader's "texture0".
        Texture* mTexture;
        // The drawn indices, and the bytes of stream 0 up to the highest vertex they name.
        std::vector<uint32_t> mIndices;
        std::vector<uint8_t> mVertexBytes;
        // The fragment shader's float parameters by name.
        std::map<std::string, std::vector<float>> mParameters;

        // The vertices as the caller's vertex type.
        template <class Vertex>
        std::vector<Vertex> GetVertices() const
        {
            std::vector<Vertex> vertices(mVertexBytes.size() / sizeof(Vertex));
            if (!vertices.empty())
                std::memcpy(vertices.data(), mVertexBytes.data(), vertices.size() * sizeof(Vertex));
            return vertices;
        }
    };

    struct Upload {
        TextureResource* mTexture;
        int mLevel;
        int mX;
        int mY;
        int mWidth;
        int mHeight;
        TextureFormat mFormat;
        bool mRegion;
        // Region uploads: the rectangle's bytes taken out of the full-width buffer.
        std::vector<uint8_t> mPixels;
    };

    explicit NullRenderContext(RenderDevice* device);
    ~NullRenderContext() override;

    void UpdateVertexBuffer(VertexBuffer*) override {}
    void UpdateIndexBuffer(IndexBuffer*) override {}
    // A copy of the resource's pixel buffer (null when it has none).
    Poco::Buffer<char>* ReadTexture(TextureResource* texture) override;
    void UpdateTexture(TextureResource* texture, int level, int x, int y, int width, int height,
                       TextureFormat format, const void* pixels) override;
    void UpdateTextureRegion(TextureResource* texture, int level, int x, int y, int width, int height,
                             TextureFormat format, const void* image) override;
    bool MakeCurrent() override;
    void SwapBuffers() override {}
    void Draw(PrimitiveType primitiveType, int first, int count, DrawState* state, int instances) override;
    void Clear(const ClearState&) override { ++mClearCalls; }
    // No context is current on this thread afterwards.
    static void ClearCurrent();

    std::vector<Upload> mUploads;
    std::vector<TextureResource*> mReads;
    std::vector<DrawRecord> mDraws;
    // Off: draws are only counted (benchmarks, where the copies would be the cost measured).
    bool mRecordDraws = true;
    int mDrawCalls = 0;
    int mClearCalls = 0;
};

// A render device without a GPU that records which objects it was told to release.
class NullRenderDevice : public RenderDevice {
public:
    // A negative shading version leaves "shadingversion" unset, as the ES2 device does.
    NullRenderDevice(const std::string& name, int shadingVersion);

    // Makes a device of that name the default device, replacing any default device there was.
    static NullRenderDevice* Install(const std::string& name = "GL3", int shadingVersion = 330);
    // Destroys the default device; afterwards there is none (and asking to create one gives none).
    static void Uninstall();

    RenderContext* CreateRenderContext(const RenderContextSettings& settings) override;
    void ReleaseAll() override { ++mReleaseAllCount; }
    void ReleaseVertexBuffer(VertexBuffer*) override {}
    void ReleaseIndexBuffer(IndexBuffer*) override {}
    void ReleaseTexture(TextureResource* texture) override { mReleasedTextures.push_back(texture); }
    void ReleaseShader(ShaderResource* shader) override { mReleasedShaders.push_back(shader); }
    void ReleaseRenderTarget(RenderTarget*) override {}
    void ReleaseVertexFormat(VertexFormat*) override {}
    bool CompileShader(int, const std::string&, std::string& log) override;
    bool CompileProgram(const std::string (&)[6], std::string (&)[6], std::string& programLog) override;

    int CountReleases(const TextureResource* texture) const;
    int CountReleases(const ShaderResource* shader) const;

    int mReleaseAllCount = 0;
    std::vector<TextureResource*> mReleasedTextures;
    std::vector<ShaderResource*> mReleasedShaders;
};

} // namespace v::test
