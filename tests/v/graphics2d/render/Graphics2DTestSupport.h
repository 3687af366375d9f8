/*
 * Builds a fresh drawing context for each test, 200 by 100 with a batch already begun, so a test
 * can draw at once and read the vertices and indices straight from the buffers' memory. The
 * shaders load once per suite, before the first context is made. A test that wants another batch
 * calls Begin again, and the counts start over.
 */
#pragma once

// A drawing context on the null render device with the framework's shaders loaded, and readers for
// what its batch holds.
#include "tests/support/NullRenderDevice.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <VShaders.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace g2dtest {

class Graphics2DTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    }

    void SetUp() override
    {
        mContext.reset(static_cast<v::test::NullRenderContext*>(
            v::RenderDevice::GetDefaultRenderDevice(false)->CreateRenderContext({})));
        mContext->MakeCurrent();
        mGraphics = std::make_unique<v::Graphics2D>(200, 100, 16384, 65536);
        mGraphics->Begin();
    }

    void TearDown() override
    {
        // The drawing object goes first, while its context is still current. The context is then
        // unset before it is destroyed, so no current pointer outlives it.
        mGraphics.reset();
        v::test::NullRenderContext::ClearCurrent();
        mContext.reset();
    }

    const v::Graphics2D::Vertex* Vertices() const
    {
        return reinterpret_cast<const v::Graphics2D::Vertex*>(mGraphics->mVertexBuffer->mData);
    }
    const uint16_t* Indices() const { return reinterpret_cast<const uint16_t*>(mGraphics->mIndexBuffer->mData); }
    // The batch's vertices from number first on.
    std::vector<v::Graphics2D::Vertex> BatchVertices(uint32_t first = 0) const
    {
        // first must not pass mVertexCount, or the range runs backwards.
        return {Vertices() + first, Vertices() + mGraphics->mVertexCount};
    }

    std::unique_ptr<v::test::NullRenderContext> mContext;
    std::unique_ptr<v::Graphics2D> mGraphics;
};

inline const v::ColorRGBA kRed = {1.0f, 0.0f, 0.0f, 1.0f};

} // namespace g2dtest
