#pragma once

#include "v/core/math/v_Color.h"

#include <string>
#include <unordered_map>

namespace v {

// The GUI's colours by dotted key ("button.background.off"). Widget constructors copy the colours
// they need, so a change reaches only views built after it. Main thread only.
class GUITheme {
public:
    // A table holding the built-in colours.
    GUITheme();

    // The process-wide table, built on the first call.
    static GUITheme& Get();

    // A missing key is added as transparent black, and that entry is returned.
    ColorRGBA& GetColor(const std::string& key);
    // Overwrites the key's colour or adds the key.
    void SetColor(const std::string& key, const ColorRGBA& color);

    const std::unordered_map<std::string, ColorRGBA>& GetColors() const { return mColors; }

private:
    std::unordered_map<std::string, ColorRGBA> mColors;
};

} // namespace v
