#pragma once

// A view of the running application drawn by itself into a texture and read back, to test what it
// draws rather than what it stores.
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/views/v_GUIView.h"

#include <Poco/Buffer.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace zt_test {

struct ViewReadback {
    // The view at its frame, in its parent's coordinates, in a texture reaching the frame's far corner.
    ViewReadback(v::GUIView* view, v::RenderContext* context)
    {
        const v::Rectangle<float>& frame = view->GetFrame();
        mWidth = static_cast<int32_t>(std::ceil(frame.x + frame.width));
        mHeight = static_cast<int32_t>(std::ceil(frame.y + frame.height));
        v::Resources& resources = v::Resources::GetInstance();
        const std::string id = "ViewReadback";
        resources.CreateTextureResource(id, v::TextureFormat::RGBA8, mWidth, mHeight, 4, 1, false, 52);
        v::Texture2D* texture = resources.GetTexture2D(id);
        context->MakeCurrent();
        view->RenderToTexture(texture, false, context, nullptr);
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(texture->mResource.Get()));
        resources.RemoveResource(id);
        if (pixels && pixels->size() >= static_cast<size_t>(mWidth) * mHeight * 4)
            mRGBA.assign(pixels->begin(), pixels->begin() + static_cast<size_t>(mWidth) * mHeight * 4);
    }

    bool IsValid() const { return !mRGBA.empty(); }

    // White text; backgrounds, line bands, selections and grey texts are darker.
    bool IsWhite(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || mRGBA.empty())
            return false;
        const char* p = &mRGBA[(static_cast<size_t>(y) * mWidth + x) * 4];
        return static_cast<unsigned char>(p[0]) + static_cast<unsigned char>(p[1]) + static_cast<unsigned char>(p[2]) > 600;
    }

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Rows from the top.
    std::vector<char> mRGBA;
};

} // namespace zt_test
