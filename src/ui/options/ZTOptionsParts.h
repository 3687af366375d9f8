#pragma once

#include "v/core/math/v_Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {
class GUICheckbox;
class GUIColorChooser;
class GUILabel;
class GUIPopup;
class GUISection;
class GUIView;
template <class T>
class GUIStepper;
} // namespace v

// Builders of the preferences pages' parts. Each adds the new view to parent, which keeps it alive,
// and returns a plain pointer. Controls get rounded corners.

// A section at the end of the page; an empty title hides its header.
v::GUISection* ZTAddOptionsSection(v::GUIView* page, const std::string& title);
// A row with a horizontal layout.
v::GUIView* ZTAddOptionsRow(v::GUIView* parent, const v::Sizing& sizing, float spacing);
// A caption on a transparent background.
v::GUILabel* ZTAddOptionsLabel(v::GUIView* parent, const std::string& text, float width, float height,
                               const v::Alignment& alignment);
// Items in index order with empty names; fixed size.
v::GUIPopup* ZTAddOptionsPopup(v::GUIView* parent, const std::vector<std::string>& items, float width, float height);
v::GUICheckbox* ZTAddOptionsCheckbox(v::GUIView* parent, const std::string& caption, float width, float height);
v::GUIColorChooser* ZTAddOptionsColorChooser(v::GUIView* parent, float width, float height, bool alphaEditable);
template <class T>
v::GUIStepper<T>* ZTAddOptionsStepper(v::GUIView* parent, T minimum, T maximum, float width, float height);
