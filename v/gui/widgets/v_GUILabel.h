#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {

// One line of UTF-8 text in the frame less the padding: font, size, alignment, direction, optional
// clipping and shadow; it can fit its width to its text. Measuring is lazy: changes made through the
// setters only mark the label, and the next draw measures (and fits) it.
class GUILabel : public GUIView {
public:
    // The GUI's default font size, aligned to the start and centred vertically.
    GUILabel();
    explicit GUILabel(const std::string& text);
    GUILabel(const std::string& text, int32_t fontSize, const Alignment& alignment);

    void SetText(const std::string& text);
    void SetFontSize(int32_t fontSize);
    void SetFont(int32_t font);
    // Top, bottom, left, right.
    void SetPadding(float top, float bottom, float left, float right);
    void SetFitWidth(bool fit);
    void SetTextAlignment(const Alignment& alignment) { mTextAlignment = alignment; }
    void SetClipping(bool clip) { mClip = clip; }
    void SetShadow(bool shadow, const ColorRGBA& color);
    // 0 left to right; 1 and 3 run vertically; 2 upside down.
    void SetDirection(int32_t direction) { mDirection = direction; }

    const std::string& GetText() const { return mText; }
    int32_t GetFontSize() const { return mFontSize; }
    int32_t GetFont() const { return mFont; }
    const Alignment& GetTextAlignment() const { return mTextAlignment; }
    const float* GetPadding() const { return mPadding; }
    bool GetFitWidth() const { return mFitWidth; }
    float GetTextWidth() const { return mTextWidth; }
    float GetTextHeight() const { return mTextHeight; }

    void DrawContent(Graphics2D& g) override;
    // Scales the padding and the font size (truncated) with the view.
    void SetScale(float scale) override;

    bool mShadow = false;
    ColorRGBA mShadowColor{0.0f, 0.0f, 0.0f, 0.11f};

private:
    bool mMetricsDirty = true;
    float mTextHeight = 0.0f;
    float mTextWidth = 0.0f;
    int32_t mFontSize;
    int32_t mFont;
    std::string mText;
    Alignment mTextAlignment;
    int32_t mDirection = 0;
    float mPadding[4] = {0.0f, 0.0f, 2.0f, 2.0f};
    bool mFitWidth = false;
    bool mClip = true;
    bool mSizeDirty = true;
};

// A label that opens its URL through the platform opener and fires its click event on a release
// inside it; the pointer shows the pointing hand while over it.
class GUIHyperlink : public GUILabel {
public:
    static constexpr int32_t CURSOR_HAND = 6;

    GUIHyperlink();
    // The text is also the URL.
    GUIHyperlink(const std::string& text, int32_t fontSize, const Alignment& alignment);

    void SetURL(const std::string& url) { mURL = url; }
    const std::string& GetURL() const { return mURL; }

    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    void OnPointerEnter() override;
    void OnPointerExit() override;

    Event<VoidEventArg> mClickEvent;

private:
    std::string mURL;
};

class labelViewFactory final : public GUIFactory<GUIView, GUILabel> {
public:
    labelViewFactory() : GUIFactory("label") {}
};

class hyperlinkViewFactory final : public GUIFactory<GUIView, GUIHyperlink> {
public:
    hyperlinkViewFactory() : GUIFactory("hyperlink") {}
};

} // namespace v
