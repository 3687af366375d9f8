#pragma once

// A 2D context on the null render device with the framework's shaders and the fixture font (every
// glyph advances one em), a display without a window to act as the current display, and readers for
// what the batch holds.
#include "tests/support/NullRenderDevice.h"

#include "v/app/displays/v_Display.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUIView.h"

#include <VShaders.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace widgettest {

class TestDisplay : public v::Display {
public:
    TestDisplay() : v::Display(400, 300) {}
    void Recreate() override {}
};

// The smallest box around a set of vertices.
struct Box {
    float left = std::numeric_limits<float>::max();
    float top = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    float bottom = std::numeric_limits<float>::lowest();

    void Add(const v::Graphics2D::Vertex& vertex)
    {
        left = std::min(left, vertex.x);
        top = std::min(top, vertex.y);
        right = std::max(right, vertex.x);
        bottom = std::max(bottom, vertex.y);
    }
    v::Rectangle<float> Rect() const { return {left, top, right - left, bottom - top}; }
};

class WidgetTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        sFixtureFont = v::Graphics2DResources::GetInstance().OpenFont(ZT_FIXTURE_FONT);
    }

    void SetUp() override
    {
        ASSERT_GT(sFixtureFont, 0);
        mContext.reset(static_cast<v::test::NullRenderContext*>(
            v::RenderDevice::GetDefaultRenderDevice(false)->CreateRenderContext({})));
        mContext->MakeCurrent();
        mGraphics = std::make_unique<v::Graphics2D>(400, 300, 16384, 65536);
        mGraphics->Begin();
        mDisplay = std::make_unique<TestDisplay>();
        v::Display::SetCurrentDisplay(mDisplay.get());
    }

    void TearDown() override
    {
        v::Display::SetCurrentDisplay(nullptr);
        mDisplay.reset();
        mGraphics.reset();
        v::test::NullRenderContext::ClearCurrent();
        mContext.reset();
    }

    std::vector<v::Graphics2D::Vertex> BatchVertices(uint32_t first = 0) const
    {
        const auto* vertices = reinterpret_cast<const v::Graphics2D::Vertex*>(mGraphics->mVertexBuffer->mData);
        return {vertices + first, vertices + mGraphics->mVertexCount};
    }
    // The box of the batch's fully opaque vertices (fringes left out).
    Box OpaqueBox(uint32_t first = 0) const
    {
        Box box;
        for (const v::Graphics2D::Vertex& vertex : BatchVertices(first))
            if (vertex.color.a == 255)
                box.Add(vertex);
        return box;
    }

    inline static int32_t sFixtureFont = -1;
    std::unique_ptr<v::test::NullRenderContext> mContext;
    std::unique_ptr<v::Graphics2D> mGraphics;
    std::unique_ptr<TestDisplay> mDisplay;
};

// Layout passes as successive frames would run them: each pass lays out children before their parent,
// so a size handed down a chain of stretched views settles one level per pass.
inline void Settle(v::GUIView& view)
{
    for (int pass = 0; pass < 4; ++pass)
        view.UpdateLayout();
}

// One pointer sample in window coordinates.
inline std::vector<v::Pointer> Sample(int32_t type, float x, float y)
{
    v::Pointer pointer;
    pointer.type = type;
    pointer.x = x;
    pointer.y = y;
    return {pointer};
}

} // namespace widgettest
