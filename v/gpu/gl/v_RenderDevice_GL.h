#pragma once

#include "v/gpu/gl/v_GL.h"
#include "v/gpu/gl/native/v_NativeRenderContext_GLFW.h"
#include "v/gpu/gl/v_RenderContext_GL.h"
#include "v/gpu/gl/v_ShaderCompileContext_GL.h"
#include "v/gpu/gl/v_Shader_GL.h"
#include "v/gpu/gl/v_Texture_GL.h"

#include "v/gpu/device/v_RenderDevice.h"

#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v::V_GL_NAMESPACE {

// The GL buffers kept for one framework buffer, used in turn as the buffer is rewritten.
struct PdrBufferRing {
    std::vector<std::unique_ptr<PdrBuffer>> mRing;
    uint64_t mCount = 0;
    uint64_t mCurrent = 0;
};

// Orders stage combinations by their six addresses.
struct ProgramKeyLess {
    bool operator()(const PdrProgram::Stages& a, const PdrProgram::Stages& b) const
    {
        for (size_t i = 0; i < a.size(); ++i) {
            const auto x = reinterpret_cast<uintptr_t>(a[i]);
            const auto y = reinterpret_cast<uintptr_t>(b[i]);
            if (x != y)
                return x < y;
        }
        return false;
    }
};

// The back end's render device. Its constructor initialises it completely or ends the process.
class PdrRenderDevice : public RenderDevice {
public:
    PdrRenderDevice();
    ~PdrRenderDevice() override;

    RenderContext* CreateRenderContext(const RenderContextSettings& settings) override;
    void ReleaseAll() override;
    void ReleaseVertexBuffer(VertexBuffer* buffer) override;
    void ReleaseIndexBuffer(IndexBuffer* buffer) override;
    void ReleaseTexture(TextureResource* texture) override;
    void RenewTexture(TextureResource* texture) override;
    // Pictures on their way are bound again in this frame, so that each moves on by a slice.
    void BeginFrame() override;
    void ReleaseShader(ShaderResource* shader) override;
    void DropShader(ShaderResource* shader) override;
    void ReleaseRenderTarget(RenderTarget* target) override;
    void ReleaseVertexFormat(VertexFormat* format) override;
    bool CompileShader(int stage, const std::string& source, std::string& log) override;
    bool CompileProgram(const std::string (&sources)[ShaderStage::COUNT], std::string (&logs)[ShaderStage::COUNT],
                        std::string& programLog) override;
    // A context of this device's share group for another thread; the caller's thread when GLFW makes no window.
    std::unique_ptr<ShaderCompileContext> CreateShaderCompileContext() override;
    void AddShaderBuild(std::unique_ptr<ShaderBuild> build,
                        const ShaderResource* const (&resources)[ShaderStage::COUNT]) override;
    // Programs and shaders that compile contexts built count with those the device made.
    LiveObjects CountLiveObjects() const override;

    // Get-or-create of the GPU objects that stand for framework objects; each stays valid until its release.
    PdrBuffer* GetBuffer(const Buffer* buffer);
    PdrShader* GetShader(const ShaderResource* resource);
    PdrProgram* GetProgram(const PdrProgram::Stages& stages);
    PdrTexture2D* GetTexture2D(TextureResource* resource);
    PdrTextureCube* GetTextureCube(TextureCube* texture);
    PdrTexture2DArray* GetTexture2DArray(Texture2DArray* texture);
    PdrTexture* GetTexture(Texture* texture);
    PdrSampler* GetSampler(const SamplerState& state);
    // The thread that makes the storage of large textures, made on first use when create is set; null
    // otherwise. Drawing thread only.
    PdrTextureStorageMaker* GetStorageMaker(bool create);

    // Runs fn for every registered context with that context's GL context current, then makes the
    // device's own context current for the deletions that follow; restored by RestoreCurrent.
    void ForEachContext(const std::function<void(PdrRenderContext*)>& fn);
    // Makes a context of the share group current: previous when it is one, else the device's own.
    void MakeShareGroupCurrent(GLFWwindow* previous);
    // Drops a buffer record from every context's bindings, keeping the current GL context.
    void ForgetBufferEverywhere(PdrBuffer* buffer);
    void RegisterContext(PdrRenderContext* context);
    void UnregisterContext(PdrRenderContext* context);

    PdrNativeRenderContext* mNativeContext = nullptr;
    std::unordered_map<const Buffer*, PdrBufferRing> mBuffers;
    std::map<PdrProgram::Stages, std::unique_ptr<PdrProgram>, ProgramKeyLess> mPrograms;
    std::unordered_map<const ShaderResource*, std::unique_ptr<PdrShader>> mShaders;
    std::unordered_map<const TextureResource*, std::unique_ptr<PdrTexture2D>> mTextures2D;
    std::unordered_map<const TextureCube*, std::unique_ptr<PdrTextureCube>> mTexturesCube;
    std::unordered_map<const Texture2DArray*, std::unique_ptr<PdrTexture2DArray>> mTextures2DArray;
    std::unordered_map<uint64_t, std::unique_ptr<PdrSampler>> mSamplers;
    Poco::Logger& mLogger;
    std::unique_ptr<PdrTextureStorageMaker> mStorageMaker;

    // What compile contexts built, kept for drawing. Per resource the stage last built from it, with the
    // source the resource held then; and the programs linked from such stages, one per resource at most.
    // Texts are held shared, not copied: the same objects mostly, compared by content only when not.
    struct BuiltShader {
        std::shared_ptr<const std::string> mSource;
        std::shared_ptr<const std::string> mText;
        std::shared_ptr<GLShaderObject> mShader;
    };
    struct BuiltProgram {
        std::array<const ShaderResource*, STAGE_COUNT> mResources{};
        std::array<std::shared_ptr<const std::string>, STAGE_COUNT> mTexts;
        std::shared_ptr<GLProgramObject> mProgram;
    };
    std::unordered_map<const ShaderResource*, BuiltShader> mBuiltShaders;
    std::vector<BuiltProgram> mBuiltPrograms;

private:
    // Drops what was built from a resource and the programs that hold it.
    void DropBuilt(const ShaderResource* resource);
    // Drops the shader the device made for a resource and the programs that use it.
    void ForgetShader(const ShaderResource* shader);

    void ReleaseBuffer(const Buffer* buffer);
    void DropTexture(PdrTexture* texture);

    void Init();
    // The limit queries of this back end, in its order.
    void QueryLimits();
};

// Capability flags from the context version and the loaded extension flags (ES: the advertised token list).
// Reads no GL state.
void DetectCapabilities(RenderDeviceCapabilities& caps, int major, int minor,
                        const std::vector<std::string>& esExtensions);
// Stores the back end's factory in the registry the first time it is called.
void RegisterFactory();

// Registers the back end's factory, after testing that GLFW can make a context of its API unless noProbe.
bool CheckAndRegisterRenderDevice(bool noProbe);

// Version texts as the drivers format them; a part that does not parse gives 0.
// "OpenGL ES 3.2 Mesa ..." -> 3, 2.
void ParseESVersion(const std::string& version, int& major, int& minor);
// "4.60 vendor" -> 460, after dropping the first prefixLength characters (the ES shading-language prefix).
int ParseShadingVersion(const std::string& text, size_t prefixLength);

} // namespace v::V_GL_NAMESPACE
