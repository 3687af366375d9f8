#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

namespace v {

// A small vector symbol chosen by number, drawn with the 2D shapes into the frame less the insets, in
// the foreground colour (so a parent that recolours its children recolours the icon).
class GUIStandardIcon : public GUIView {
public:
    enum Type : int32_t {
        NONE = 0,
        SQUARE_OUTLINE = 1,
        SQUARE = 2,
        RING = 3,
        DISC = 4,
        PLUS = 5,
        MINUS = 6,
        CROSS = 7,
        TICK = 8,
        TRIANGLE_UP = 9,
        TRIANGLE_DOWN = 10,
        TRIANGLE_LEFT = 11,
        TRIANGLE_RIGHT = 12,
        PLUS_BOX = 13,
        MINUS_BOX = 14,
        CIRCULAR_ARROWS = 15,
        SPEAKER = 16,
        SPEAKER_ONE_WAVE = 17,
        SPEAKER_TWO_WAVES = 18,
        SPEAKER_THREE_WAVES = 19,
        WARNING = 20,
        DOCUMENT = 21,
        FOLDER = 22,
        SPINNER = 23,
        PADLOCK = 24,
        ARROW_HEAD_LEFT = 25,
        ARROW_HEAD_RIGHT = 26,
        MAGNIFIER = 27,
        EYE = 28,
        BARS = 29,
        BARS_LEFT = 30,
        BARS_RIGHT = 31,
        CHEVRON_DOWN = 32,
        CHEVRON_UP = 33,
        CHEVRON_LEFT = 34,
        CHEVRON_RIGHT = 35,
        RUNE = 36,
    };

    GUIStandardIcon() : GUIStandardIcon(NONE) {}
    explicit GUIStandardIcon(int32_t type);

    void DrawContent(Graphics2D& g) override;

    // Read at every draw; types outside 1..36 draw nothing.
    int32_t mType;
    // Top, bottom, left, right, in logical units (times the scale when drawn).
    float mInsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    // The frame less the insets at the view's scale; every symbol is drawn relative to it.
    Rectangle<float> GetInnerRect() const;
    void DrawSpeaker(Graphics2D& g, int32_t waves, const ColorRGBA& color) const;
};

class standardIconViewFactory final : public GUIFactory<GUIView, GUIStandardIcon> {
public:
    standardIconViewFactory() : GUIFactory("standardIcon") {}
};

} // namespace v
