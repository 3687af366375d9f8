#pragma once

#include "v_GL.h"
#include "v_NativeRenderContext_GLFW.h"

#include "v/v_RenderDevice.h"

#include <Poco/Logger.h>

#include <string>
#include <vector>

namespace v::V_GL_NAMESPACE {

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
    void ReleaseShader(ShaderResource* shader) override;
    void ReleaseRenderTarget(RenderTarget* target) override;
    void ReleaseVertexFormat(VertexFormat* format) override;
    bool CompileShader(int stage, const std::string& source, std::string& log) override;
    bool CompileProgram(const std::string (&sources)[6], std::string (&logs)[6], std::string& programLog) override;

    PdrNativeRenderContext* mNativeContext = nullptr;
    Poco::Logger& mLogger;

private:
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
