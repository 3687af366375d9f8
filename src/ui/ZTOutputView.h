#pragma once

#include "v/core/notifications/v_Notification.h"
#include "v/gui/widgets/v_GUIImage.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace Poco {
class Logger;
}
struct ZTOutputPointer;

// The current document's rendered picture, scaled into the frame as the settings ask. The main
// window's instances also turn the pointer into shader input and let Shift-drag and the wheel turn and
// zoom the selected render pass's model.
class ZTOutputView : public v::GUIImage {
public:
    // Image kinds of the output window.
    static constexpr int32_t KIND_DISABLED = 0;
    static constexpr int32_t KIND_OUTPUT = 1;
    static constexpr int32_t KIND_EDITOR = 2;
    static constexpr int32_t KIND_COMBINED = 3;

    explicit ZTOutputView(bool outputWindow);
    ~ZTOutputView() override;

    void OnConfigNotification(v::ConfigNotification* notification);
    void HandlePointers(const std::vector<v::Pointer>& pointers) override;
    void OnScroll(float x, float y, float dx, float dy) override;
    void DrawContent(v::Graphics2D& g) override;
    // The document's picture changes every frame.
    bool IsLive() const override { return true; }

    bool IsOutputWindow() const { return mOutputWindow; }
    int32_t GetImageKind() const { return mImageKind; }
    const glm::vec2& GetPointerTexel() const { return mPointerTexel; }

    // Texture pixels under a point in view-local coordinates (y down) for a fit mode; (0, 0) for an
    // empty texture.
    static glm::vec2 MapToTexel(int32_t fitMode, float textureWidth, float textureHeight, float viewWidth,
                                float viewHeight, const glm::vec2& local);

    // Where the pointer state goes that the mouse parameters read; null keeps none.
    static void SetPointerState(ZTOutputPointer* state);
    // Registers the makers of the main window's and the output window's instances.
    static void Install();

private:
    void ApplyScaling();
    void ReadBackground();
    int32_t ReadInt(const std::string& key, int32_t fallback);

    bool mOutputWindow;
    int32_t mImageKind = KIND_DISABLED;
    glm::vec2 mPointerTexel{0.0f};
    glm::vec2 mLastPointer{0.0f};
    Poco::Logger& mLogger;
};
