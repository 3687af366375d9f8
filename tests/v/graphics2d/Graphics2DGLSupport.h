#pragma once

// For the 2D pixel tests compiled once per back end: one device and context for the whole program, and
// textures to draw into and sample from.
#include "v/gpu/gl/v_RenderContext_GL.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"

#include <GLFW/glfw3.h>
#include <VShaders.h>
#include <gtest/gtest.h>

#include <string>

namespace zt::test {

namespace b = v::V_GL_NAMESPACE;

inline b::PdrRenderContext*& Graphics2DContext()
{
    static b::PdrRenderContext* context = nullptr;
    return context;
}

// The font system, whose atlas is a texture of the device, ends before the device.
class Graphics2DEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        b::CheckAndRegisterRenderDevice(true);
        v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY);
        ASSERT_NE(device, nullptr);
        Graphics2DContext() = static_cast<b::PdrRenderContext*>(device->CreateRenderContext({}));
        ASSERT_NE(Graphics2DContext(), nullptr);
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    }

    void TearDown() override
    {
        if (Graphics2DContext() && Graphics2DContext()->HasWindow()) {
            Graphics2DContext()->MakeNativeCurrent();
            b::glFinish();
        }
        v::Graphics2DResources::DestroyInstance();
        delete Graphics2DContext();
        Graphics2DContext() = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }
};

// A texture on a resource of its own, sampled without filtering.
struct Graphics2DTexture {
    Graphics2DTexture(int32_t width, int32_t height, v::TextureFormat format, int32_t channels)
        : mResource(NextId(), format, width, height, channels, 0)
    {
        mTexture.mSamplerState.minFilter = 0;
        mTexture.mSamplerState.magFilter = 0;
    }
    v::TextureResource mResource;
    v::Texture2D mTexture{&mResource};

private:
    // An address may come back after a texture dies, a counter never does.
    static std::string NextId()
    {
        static int sCount = 0;
        return "g2dtest.texture." + std::to_string(++sCount);
    }
};

} // namespace zt::test
